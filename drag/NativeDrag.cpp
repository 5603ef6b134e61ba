#include "NativeDrag.h"

#include "XdndSource.h"

#include "x11/ComponentWindow.h"
#include "x11/OwnConnection.h"

#include <map>

// The page lives in a foreign X window (the web view, embedded with XEmbed) that
// the X server stacks above everything JUCE paints, so a lightweight component
// over a drag zone would never see the pointer. Each surface therefore owns an
// input-only X window: it has no pixels, so the page shows through untouched,
// yet it takes the pointer. The window is a child of the editor's native window
// and is kept stacked above its siblings, the web view's window among them.
//
// The windows live on an xcb connection of their own. JUCE's connection only
// delivers events for its own peers, and an xcb connection reports errors as
// events instead of through Xlib's process-wide error handler, so a request on
// a window that already died with its parent can never take the host down.
// Drags out of the window run on the same connection: the press that starts
// one already gave this connection the pointer.

namespace
{
// File URIs must be escaped: the export folder's name holds a space.
juce::String uriListOf (const juce::File& file)
{
    return juce::URL (file).toString (false) + "\r\n";
}

// A press becomes a drag once the pointer has moved this far (physical pixels);
// below it, a shaky click stays a click.
constexpr int dragThreshold = 3;

// XC_hand2 of the standard cursor font.
constexpr uint16_t handCursorGlyph = 60;

class PointerWindows final
{
public:
    struct Client
    {
        virtual ~Client() = default;
        virtual void pointerEvent (const xcb_generic_event_t&) = 0;
        virtual void windowDestroyed() = 0;
        virtual void raise() = 0;
    };

    PointerWindows()
    {
        if (! connection.isOpen())
            return;

        cursor = createFontCursor (connection.get(), handCursorGlyph);
        drag = std::make_unique<XdndSource> (connection.get());
    }

    ~PointerWindows()
    {
        // The drag ends before the connection it runs on closes.
        drag.reset();
    }

    xcb_connection_t& xcb() const noexcept { return connection.get(); }

    // Returns 0 when there is no X server to talk to.
    xcb_window_t createWindow (xcb_window_t parent, Client& client)
    {
        if (! connection.isOpen())
            return 0;

        auto* c = &connection.get();
        const auto window = xcb_generate_id (c);
        const uint32_t events = XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW
                              | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
                              | XCB_EVENT_MASK_BUTTON_MOTION | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        const uint32_t values[] = { 1, events, cursor };  // override-redirect, event mask, cursor

        xcb_create_window (c, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 1, 1, 0,
                           XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                           XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);

        // Anything the web view or JUCE maps, reparents or restacks under the
        // same parent must not end up above the surfaces.
        const uint32_t parentEvents[] = { XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY };
        xcb_change_window_attributes (c, parent, XCB_CW_EVENT_MASK, parentEvents);

        clients[window] = { parent, &client };
        connection.flush();
        return window;
    }

    void destroyWindow (xcb_window_t window, bool stillExists)
    {
        // A surface leaves its window when the editor goes or moves to another
        // one: a drag held on that window goes with it.
        if (const auto found = clients.find (window); found != clients.end())
        {
            if (drag != nullptr)
                drag->cancelIfHeldBy (found->second.parent);

            clients.erase (found);
        }

        if (stillExists && connection.isOpen())
        {
            xcb_destroy_window (&connection.get(), window);
            connection.flush();
        }
    }

    void flush() { connection.flush(); }

    void raise (xcb_window_t window)
    {
        const uint32_t values[] = { XCB_STACK_MODE_ABOVE };
        xcb_configure_window (&connection.get(), window, XCB_CONFIG_WINDOW_STACK_MODE, values);
        connection.flush();
    }

    // Drags the URI list out of the window from `grabWindow`, which then
    // holds the pointer until the drop. Returns whether a drag started.
    bool startDrag (xcb_window_t grabWindow, const juce::String& uriList, xcb_timestamp_t time)
    {
        if (drag == nullptr)
            return false;

        const auto started = drag->start (grabWindow, uriList.toStdString(), time);

        // The round trips may have queued events that the descriptor no longer announces.
        connection.flush();
        return started;
    }

private:
    struct Entry
    {
        xcb_window_t parent;
        Client* client;
    };

    plinket::x11::OwnConnection connection { [this] { dispatchEvents(); } };
    xcb_cursor_t cursor = XCB_NONE;
    std::unique_ptr<XdndSource> drag;
    std::map<xcb_window_t, Entry> clients;

    void dispatchEvents()
    {
        if (! connection.isOpen())
            return;

        while (auto* event = xcb_poll_for_event (&connection.get()))
        {
            if (drag == nullptr || ! drag->handleEvent (*event))
                dispatch (*event);
            std::free (event);
        }
    }

    Client* clientFor (xcb_window_t window) const
    {
        const auto found = clients.find (window);
        return found != clients.end() ? found->second.client : nullptr;
    }

    void dispatch (const xcb_generic_event_t& event)
    {
        // Errors (response type 0) concern windows that are already gone.
        switch (event.response_type & 0x7f)
        {
            case XCB_ENTER_NOTIFY:
            case XCB_LEAVE_NOTIFY:
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE:
            case XCB_MOTION_NOTIFY:
                // These events share their layout up to the event window.
                if (auto* client = clientFor (reinterpret_cast<const xcb_button_press_event_t&> (event).event))
                    client->pointerEvent (event);
                break;

            case XCB_DESTROY_NOTIFY:
            {
                const auto& destroyed = reinterpret_cast<const xcb_destroy_notify_event_t&> (event);

                if (destroyed.event == destroyed.window)
                    if (auto* client = clientFor (destroyed.window))
                        client->windowDestroyed();
                break;
            }

            case XCB_MAP_NOTIFY:
            {
                const auto& mapped = reinterpret_cast<const xcb_map_notify_event_t&> (event);
                siblingChanged (mapped.event, mapped.window);
                break;
            }

            case XCB_CONFIGURE_NOTIFY:
            {
                const auto& configured = reinterpret_cast<const xcb_configure_notify_event_t&> (event);
                siblingChanged (configured.event, configured.window);
                break;
            }

            case XCB_REPARENT_NOTIFY:
            {
                const auto& reparented = reinterpret_cast<const xcb_reparent_notify_event_t&> (event);
                siblingChanged (reparented.event, reparented.window);
                break;
            }

            default:
                break;
        }
    }

    // Another child of a surface's parent was mapped, moved in or restacked:
    // put the surfaces back on top. Changes to the surfaces themselves are
    // skipped, or two surfaces would keep raising each other.
    void siblingChanged (xcb_window_t parent, xcb_window_t child)
    {
        if (clients.count (child) != 0)
            return;

        std::vector<Client*> toRaise;

        for (auto& [window, entry] : clients)
            if (entry.parent == parent)
                toRaise.push_back (entry.client);

        for (auto* client : toRaise)
            client->raise();
    }
};

class NativeDragOverlay final : public juce::Component,
                                private juce::ComponentMovementWatcher,
                                private PointerWindows::Client
{
public:
    NativeDragOverlay (std::function<juce::File (bool)> actionToUse, std::function<void (bool)> hoverToUse)
        : juce::ComponentMovementWatcher (this),
          action (std::move (actionToUse)),
          hover (std::move (hoverToUse))
    {
        setOpaque (false);
        setWantsKeyboardFocus (false);
        setMouseClickGrabsKeyboardFocus (false);

        // The pointer reaches the surface through its X window only; JUCE's own
        // pointer events (such as those it sees while it runs a drag) pass through.
        setInterceptsMouseClicks (false, false);
    }

    ~NativeDragOverlay() override
    {
        action = nullptr;
        hover = nullptr;
        removeWindow();
    }

    void bringToFront()
    {
        if (window != 0)
            windows->raise (window);
    }

    void refresh() { update(); }

private:
    juce::SharedResourcePointer<PointerWindows> windows;
    std::function<juce::File (bool)> action;
    std::function<void (bool)> hover;

    xcb_window_t window = 0, windowParent = 0;
    plinket::x11::WindowPlacer placer;

    bool hovering = false, pressed = false, dragged = false;
    juce::Point<int> pressPosition;

    //==========================================================================
    void componentMovedOrResized (bool, bool) override { update(); }
    void componentPeerChanged() override { update(); }
    void componentVisibilityChanged() override { update(); }

    void raise() override { bringToFront(); }

    // Follows the component: its peer's window is the X parent, its area in that
    // window the X window's area, and it is mapped only while the component shows.
    void update()
    {
        const auto placement = plinket::x11::placementOf (*this);

        if (placement.parent != windowParent)
        {
            removeWindow();

            if (placement.parent != 0)
            {
                window = windows->createWindow (placement.parent, *this);
                windowParent = window != 0 ? placement.parent : 0;
            }
        }

        if (window == 0)
            return;

        const auto changes = placer.apply (windows->xcb(), window, placement);
        windows->flush();

        if (changes.mapped)
            windows->raise (window);
        else if (changes.unmapped)
            pointerGone();
    }

    void removeWindow()
    {
        if (window != 0)
            windows->destroyWindow (window, true);

        window = windowParent = 0;
        placer.forget();
        pointerGone();
    }

    void windowDestroyed() override
    {
        // The parent went first and took the window along.
        windows->destroyWindow (window, false);
        window = windowParent = 0;
        placer.forget();
        pointerGone();
    }

    //==========================================================================
    void pointerEvent (const xcb_generic_event_t& event) override
    {
        switch (event.response_type & 0x7f)
        {
            case XCB_ENTER_NOTIFY: setHovering (true); break;
            case XCB_LEAVE_NOTIFY: setHovering (false); break;

            case XCB_BUTTON_PRESS:
            {
                const auto& press = reinterpret_cast<const xcb_button_press_event_t&> (event);

                if (press.detail == XCB_BUTTON_INDEX_1)
                {
                    pressed = true;
                    dragged = false;
                    pressPosition = { press.root_x, press.root_y };
                }
                break;
            }

            case XCB_MOTION_NOTIFY:
            {
                const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&> (event);

                if ((motion.state & XCB_BUTTON_MASK_1) != 0)
                    pointerDragged ({ motion.root_x, motion.root_y }, motion.time);
                break;
            }

            case XCB_BUTTON_RELEASE:
            {
                const auto& release = reinterpret_cast<const xcb_button_release_event_t&> (event);

                if (release.detail == XCB_BUTTON_INDEX_1)
                    pointerReleased();
                break;
            }

            default:
                break;
        }
    }

    void setHovering (bool isHovering)
    {
        if (hovering == isHovering)
            return;

        hovering = isHovering;

        if (hover)
            hover (isHovering);
    }

    void pointerGone()
    {
        pressed = false;
        setHovering (false);
    }

    // Only the first movement past the threshold of a press counts: it asks the
    // provider for the file once and starts the drag; the rest of the press
    // does nothing, and its release is no click.
    void pointerDragged (juce::Point<int> position, xcb_timestamp_t time)
    {
        if (! pressed || dragged || position.getDistanceFrom (pressPosition) < dragThreshold)
            return;

        dragged = true;

        if (! action)
            return;

        juce::Component::SafePointer<NativeDragOverlay> alive (this);
        const auto file = action (true);

        if (alive == nullptr || ! file.existsAsFile())
            return;

        // From here on the drag owns the pointer and this press is over; the
        // pointer is logically with the drag, no longer over the surface.
        // The drag holds the pointer on the editor's window, which outlives a
        // surface that hides while the drag goes on.
        if (window != 0 && windows->startDrag (windowParent, uriListOf (file), time))
            pointerGone();
    }

    void pointerReleased()
    {
        const auto wasClick = pressed && ! dragged;
        pressed = false;

        if (wasClick && action)
            action (false);
    }
};
} // namespace

std::unique_ptr<juce::Component> makeNativeDragOverlay (std::function<juce::File (bool)> action,
                                                        std::function<void (bool)> hover)
{
    return std::make_unique<NativeDragOverlay> (std::move (action), std::move (hover));
}

void bringNativeDragOverlayToFront (juce::Component& component)
{
    if (auto* overlay = dynamic_cast<NativeDragOverlay*> (&component))
        overlay->bringToFront();
}

void updateNativeDragOverlay (juce::Component& component)
{
    if (auto* overlay = dynamic_cast<NativeDragOverlay*> (&component))
        overlay->refresh();
}

bool startExternalFileDrag (const juce::File& file, juce::Component& source)
{
    auto* peer = source.getPeer();
    juce::SharedResourcePointer<PointerWindows> windows;

    // The drag runs on the surfaces' connection; with no surface alive it
    // would end as soon as it started.
    if (peer == nullptr || ! file.existsAsFile() || windows.getReferenceCount() < 2)
        return false;

    return windows->startDrag ((xcb_window_t) (juce::pointer_sized_uint) peer->getNativeHandle(), uriListOf (file), XCB_CURRENT_TIME);
}
