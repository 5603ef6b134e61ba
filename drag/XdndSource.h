#pragma once

#include <juce_events/juce_events.h>

#include <xcb/xcb.h>

#include <optional>
#include <string>

// A standard X cursor from the server's cursor font (glyph numbers as in X11/cursorfont.h).
xcb_cursor_t createFontCursor (xcb_connection_t&, uint16_t glyph);

// The dragging end of X drag-and-drop (the XDND protocol, versions 3 to 5):
// offers a URI list as a copy to whatever window under the pointer accepts
// drops, and hands the list over when it is dropped there.
//
// It speaks on a connection that its owner reads: the owner passes every event
// to handleEvent first, and dispatches the events that it does not take.
class XdndSource final : private juce::Timer
{
public:
    explicit XdndSource (xcb_connection_t&);
    ~XdndSource() override;

    // Grabs the pointer on `grabWindow` (which must be viewable; it may belong
    // to another client) and starts dragging `uriList` ("uri CRLF" lines). Does
    // nothing and returns false unless the left button is held and the pointer
    // could be taken; an earlier drag ends first.
    bool start (xcb_window_t grabWindow, const std::string& uriList, xcb_timestamp_t time);

    // Ends a drag that holds the pointer on `window`, which is going away.
    void cancelIfHeldBy (xcb_window_t window);

    // Returns true when the event belonged to the drag.
    bool handleEvent (const xcb_generic_event_t&);

private:
    enum class State
    {
        idle,
        dragging,  // the pointer is ours and follows the drag
        dropping   // released: waiting for the target's answer, then for its end of the drop
    };

    struct Target
    {
        xcb_window_t window = XCB_NONE;  // the window that accepts drops
        xcb_window_t proxy = XCB_NONE;   // where the messages go (the window itself unless it names a proxy)
        uint32_t version = 0;
    };

    struct Position
    {
        int16_t x, y;
        xcb_timestamp_t time;
    };

    struct Atoms
    {
        xcb_atom_t aware, proxy, selection, enter, position, status, leave, drop, finished,
            actionCopy, uriList, targets;
    };

    xcb_connection_t& connection;
    xcb_window_t root = XCB_NONE, sourceWindow = XCB_NONE, grabWindow = XCB_NONE;
    Atoms atoms {};
    xcb_cursor_t acceptCursor = XCB_NONE, refuseCursor = XCB_NONE;
    std::optional<xcb_keycode_t> escapeKey;

    State state = State::idle;
    std::string data;
    Target target;
    bool waitingForStatus = false, accepted = false, dropAsked = false;
    std::optional<Position> nextPosition;
    xcb_timestamp_t lastTime = XCB_CURRENT_TIME;

    xcb_atom_t intern (const char* name);
    std::optional<xcb_keycode_t> findEscapeKey();
    std::optional<uint32_t> readProperty (xcb_window_t, xcb_atom_t property, xcb_atom_t type);
    bool buttonHeld();

    Target findTarget (int16_t x, int16_t y);
    std::optional<Target> targetFor (xcb_window_t);

    void moved (Position);
    void released (xcb_timestamp_t);
    void statusArrived (const xcb_client_message_event_t&);
    void dropOrLeave();
    void answer (const xcb_selection_request_event_t&);

    void send (xcb_atom_t type, uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4);
    void sendPosition (Position);
    void showAcceptance (bool);
    void releasePointer();
    void cancel();
    void finish();

    void timerCallback() override;
};
