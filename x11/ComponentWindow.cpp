/*
 * Turns a component's position into an X window's geometry and sends the difference to the server.
 * placementOf computes the target afresh on each call, while WindowPlacer remembers what it last
 * sent, so repeating an unchanged placement costs no request. That memory holds for one window
 * only and must be cleared with forget when the window's real state changes elsewhere.
 */
#include "x11/ComponentWindow.h"

namespace plinket::x11
{
double peerScale (juce::ComponentPeer& peer)
{
    return peer.getPlatformScaleFactor() * (double) peer.getComponent().getDesktopScaleFactor();
}

Placement placementOf (const juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return {};

    Placement placement;
    placement.parent = (xcb_window_t) (juce::pointer_sized_uint) peer->getNativeHandle();

    auto& top = peer->getComponent();
    // Scaled as doubles and rounded last: at scale 1.5, a 101 pixel width gives 151.5 before
    // rounding, not a truncated factor.
    placement.area = (top.getLocalArea (&component, component.getLocalBounds()).toDouble() * peerScale (*peer)).toNearestInt();
    placement.shown = component.isShowing() && ! placement.area.isEmpty();
    return placement;
}

WindowPlacer::Changes WindowPlacer::apply (xcb_connection_t& c, xcb_window_t window, const Placement& placement)
{
    Changes changes;

    // A hidden window keeps its old area; the new one is sent before mapping, so it appears in
    // place.
    if (placement.shown && placement.area != placedArea)
    {
        const auto& area = placement.area;
        const uint32_t values[] = { (uint32_t) area.getX(), (uint32_t) area.getY(),
                                    (uint32_t) area.getWidth(), (uint32_t) area.getHeight() };
        xcb_configure_window (&c, window,
                              XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                              values);
        placedArea = area;
        changes.areaChanged = true;
    }

    if (placement.shown != isMapped)
    {
        if (placement.shown)
            xcb_map_window (&c, window);
        else
            xcb_unmap_window (&c, window);

        isMapped = placement.shown;
        changes.mapped = isMapped;
        changes.unmapped = ! isMapped;
    }

    return changes;
}

void WindowPlacer::forget() noexcept
{
    // A shown placement from placementOf is never empty, so the next one differs and is sent in
    // full.
    placedArea = {};
    isMapped = false;
}
} // namespace plinket::x11
