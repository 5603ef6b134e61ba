#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <xcb/xcb.h>

namespace plinket::x11
{
/** Physical pixels per logical pixel of the peer's component: the platform's
    scale times the component's own desktop scale (a host's content scale). */
double peerScale (juce::ComponentPeer& peer);

/** Where an X window that stands in for a component belongs: in its peer's
    window, over the component's area there in physical pixels (through every
    transform above the component), mapped while the component shows and
    has an area. */
struct Placement
{
    xcb_window_t parent = 0;  // none while the component has no peer
    juce::Rectangle<int> area;
    bool shown = false;
};

Placement placementOf (const juce::Component& component);

/** Keeps one X window, already in its parent, at a component's placement,
    sending only what changed. The caller flushes. */
class WindowPlacer
{
public:
    struct Changes
    {
        bool areaChanged = false;
        bool mapped = false;
        bool unmapped = false;
    };

    Changes apply (xcb_connection_t& connection, xcb_window_t window, const Placement& placement);

    /** The window is new, gone, or was unmapped behind the placer's back. */
    void forget() noexcept;

    /** The area last given to the window; empty before. */
    juce::Rectangle<int> area() const noexcept { return placedArea; }

private:
    juce::Rectangle<int> placedArea;
    bool isMapped = false;
};
} // namespace plinket::x11
