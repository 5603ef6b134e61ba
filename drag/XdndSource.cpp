/*
 * Acts as the source side of an X11 drag and drop, offering a URI list as a copy to whatever
 * window lies under the pointer. start() grabs the pointer and claims the selection; events of the
 * connection must then go through handleEvent(), which returns true for those the drag has used
 * up. Motion picks a target and sends it positions, its answers set the cursor, and the release
 * turns `dragging` into `dropping`, where the data is kept until the target reports that it is
 * done. Completed, refused, cancelled and timed-out drags all end in finish(), which resets the
 * shared state to `idle`.
 */
#include "XdndSource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace
{
// The newest protocol version spoken, and the oldest one accepted from a target.
constexpr uint32_t newestVersion = 5, oldestVersion = 3;

// Glyphs of the standard cursor font: over a window that takes the drop, and
// anywhere else.
constexpr uint16_t handGlyph = 60, crossGlyph = 0;

// How long a target may take to answer a drop before the drag gives up on it.
constexpr int statusTimeoutMs = 2000, finishTimeoutMs = 10000;

constexpr uint32_t escapeKeysym = 0xff1b;

// xcb hands out replies as malloc'd blocks that the caller must release with free(), so the
// default deleter would not do.
struct FreeReply
{
    void operator() (void* reply) const { std::free (reply); }
};

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;
} // namespace

// The caller owns the cursor and must free it. In the cursor font each shape is followed by its
// mask, hence `glyph + 1`: shape 60 is masked by 61. The font can be closed at once, since the
// cursor does not depend on it.
xcb_cursor_t createFontCursor (xcb_connection_t& connection, uint16_t glyph)
{
    const auto font = xcb_generate_id (&connection);
    const auto cursor = xcb_generate_id (&connection);
    static constexpr char name[] = "cursor";
    xcb_open_font (&connection, font, (uint16_t) (sizeof (name) - 1), name);
    xcb_create_glyph_cursor (&connection, cursor, font, font, glyph, (uint16_t) (glyph + 1),
                             0, 0, 0, 0xffff, 0xffff, 0xffff);
    xcb_close_font (&connection, font);
    return cursor;
}

XdndSource::XdndSource (xcb_connection_t& c) : connection (c)
{
    root = xcb_setup_roots_iterator (xcb_get_setup (&connection)).data->root;

    // Target windows answer to this window, and it owns the selection that
    // carries the data.
    sourceWindow = xcb_generate_id (&connection);
    // Never mapped, so it stays invisible. It needs no event mask: selection events go to the
    // owner regardless, and client messages sent with an empty mask reach the client that created
    // the window.
    xcb_create_window (&connection, XCB_COPY_FROM_PARENT, sourceWindow, root, -10, -10, 1, 1, 0,
                       XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);

    // Filled in by position, so the order here must match the order of the members. Each name
    // costs a blocking round trip, which is why they are looked up once and kept.
    atoms = { intern ("XdndAware"), intern ("XdndProxy"), intern ("XdndSelection"),
              intern ("XdndEnter"), intern ("XdndPosition"), intern ("XdndStatus"),
              intern ("XdndLeave"), intern ("XdndDrop"), intern ("XdndFinished"),
              intern ("XdndActionCopy"), intern ("text/uri-list"), intern ("TARGETS") };

    acceptCursor = createFontCursor (connection, handGlyph);
    refuseCursor = createFontCursor (connection, crossGlyph);
    escapeKey = findEscapeKey();
    xcb_flush (&connection);
}

XdndSource::~XdndSource()
{
    // A running drag has to end while the source window still exists, because the leave message
    // names that window as its sender.
    cancel();
    xcb_destroy_window (&connection, sourceWindow);
    xcb_free_cursor (&connection, acceptCursor);
    xcb_free_cursor (&connection, refuseCursor);
    xcb_flush (&connection);
}

xcb_atom_t XdndSource::intern (const char* name)
{
    const auto cookie = xcb_intern_atom (&connection, 0, (uint16_t) std::strlen (name), name);
    const ReplyPtr<xcb_intern_atom_reply_t> reply (xcb_intern_atom_reply (&connection, cookie, nullptr));
    return reply != nullptr ? reply->atom : XCB_NONE;
}

// Key events carry keycodes, which depend on the keyboard layout, so the Escape keysym is looked
// up in the server's table. Empty when the table cannot be read or has no Escape; the drag then
// works without a cancel key.
std::optional<xcb_keycode_t> XdndSource::findEscapeKey()
{
    const auto* setup = xcb_get_setup (&connection);
    const auto count = (uint8_t) (setup->max_keycode - setup->min_keycode + 1);
    const ReplyPtr<xcb_get_keyboard_mapping_reply_t> reply (xcb_get_keyboard_mapping_reply (
        &connection, xcb_get_keyboard_mapping (&connection, setup->min_keycode, count), nullptr));

    if (reply == nullptr || reply->keysyms_per_keycode == 0)
        return std::nullopt;

    const auto* keysyms = xcb_get_keyboard_mapping_keysyms (reply.get());
    const auto length = xcb_get_keyboard_mapping_keysyms_length (reply.get());

    // The table is flat, with a fixed number of keysyms for each keycode. With a lowest keycode of
    // 8 and 7 keysyms each, a match at index 7 gives 8 + 7 / 7 = keycode 9.
    for (int i = 0; i < length; ++i)
        if (keysyms[i] == escapeKeysym)
            return (xcb_keycode_t) (setup->min_keycode + i / reply->keysyms_per_keycode);

    return std::nullopt;
}

// Reads the first 32-bit value of a property. A window that has gone, a missing property, another
// type or an empty value all give nullopt, so callers need not tell them apart.
std::optional<uint32_t> XdndSource::readProperty (xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const ReplyPtr<xcb_get_property_reply_t> reply (xcb_get_property_reply (
        &connection, xcb_get_property (&connection, 0, window, property, type, 0, 1), nullptr));

    if (reply == nullptr || reply->type != type || reply->format != 32 || xcb_get_property_value_length (reply.get()) < 4)
        return std::nullopt;

    return *static_cast<const uint32_t*> (xcb_get_property_value (reply.get()));
}

// Asks the server for the state at this moment, which may be ahead of the events still queued on
// the connection.
bool XdndSource::buttonHeld()
{
    const ReplyPtr<xcb_query_pointer_reply_t> reply (xcb_query_pointer_reply (
        &connection, xcb_query_pointer (&connection, root), nullptr));
    return reply != nullptr && (reply->mask & XCB_BUTTON_MASK_1) != 0;
}

//==============================================================================
bool XdndSource::start (xcb_window_t windowToGrab, const std::string& uriList, xcb_timestamp_t time)
{
    // Checked before cancel(), so a call without the button held leaves an earlier drag as it was.
    if (! buttonHeld())
        return false;

    // A new press means any earlier drag has lost the pointer (the server ends
    // a grab whose window goes away) or is waiting on its target: it ends here.
    cancel();

    const uint16_t pointerEvents = XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_RELEASE;
    // With owner-events off, pointer events are reported relative to `windowToGrab`; handleEvent()
    // relies on this when it compares the event window with `grabWindow`. The cursor starts as the
    // refusing one because no target has been found yet.
    const ReplyPtr<xcb_grab_pointer_reply_t> grab (xcb_grab_pointer_reply (
        &connection,
        xcb_grab_pointer (&connection, 0, windowToGrab, pointerEvents, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                          XCB_NONE, refuseCursor, XCB_CURRENT_TIME),
        nullptr));

    if (grab == nullptr || grab->status != XCB_GRAB_STATUS_SUCCESS)
        return false;

    // The button may have come up while the pointer changed hands; its release
    // then went to the previous holder, and this drag would never end.
    if (! buttonHeld())
    {
        xcb_ungrab_pointer (&connection, XCB_CURRENT_TIME);
        xcb_flush (&connection);
        return false;
    }

    // Escape cancels. Without the keyboard (another client holds it) the drag
    // still works; it just cannot be cancelled that way.
    std::free (xcb_grab_keyboard_reply (&connection,
                                        xcb_grab_keyboard (&connection, 0, windowToGrab, XCB_CURRENT_TIME,
                                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                        nullptr));

    // State is set only once the grab has held, so the failures above leave the source idle. No
    // target is contacted here: the first motion event does that through moved().
    grabWindow = windowToGrab;
    data = uriList;
    lastTime = time;
    state = State::dragging;
    xcb_set_selection_owner (&connection, sourceWindow, atoms.selection, time);
    xcb_flush (&connection);
    return true;
}

// A drag that is already dropping has given up the pointer and no longer needs the window, so it
// is left to finish.
void XdndSource::cancelIfHeldBy (xcb_window_t window)
{
    if (state == State::dragging && grabWindow == window)
        cancel();
}

bool XdndSource::handleEvent (const xcb_generic_event_t& event)
{
    // The top bit marks events sent by another client with SendEvent. Targets' answers arrive that
    // way, so without the mask they would match no case.
    switch (event.response_type & 0x7f)
    {
        case XCB_MOTION_NOTIFY:
        {
            const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&> (event);

            if (state != State::dragging || motion.event != grabWindow)
                return false;

            moved ({ motion.root_x, motion.root_y, motion.time });
            return true;
        }

        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        {
            const auto& button = reinterpret_cast<const xcb_button_press_event_t&> (event);

            if (state != State::dragging || button.event != grabWindow)
                return false;

            if ((event.response_type & 0x7f) == XCB_BUTTON_RELEASE && button.detail == XCB_BUTTON_INDEX_1)
            {
                // The release may be at a spot no motion event reported, so the target is brought
                // up to date before the drop is decided. Other buttons are swallowed without
                // effect.
                moved ({ button.root_x, button.root_y, button.time });
                released (button.time);
            }

            return true;
        }

        case XCB_KEY_PRESS:
        {
            const auto& key = reinterpret_cast<const xcb_key_press_event_t&> (event);

            if (state != State::dragging)
                return false;

            // An empty `escapeKey` equals no keycode, so nothing cancels in that case. Other keys
            // are swallowed while the drag lasts.
            if (escapeKey == key.detail)
                cancel();

            return true;
        }

        case XCB_KEY_RELEASE:
            return state == State::dragging;

        case XCB_CLIENT_MESSAGE:
        {
            const auto& message = reinterpret_cast<const xcb_client_message_event_t&> (event);

            if (message.window != sourceWindow || message.format != 32)
                return false;

            // The first data word names the window that answers. Late answers from a target the
            // pointer has left do not match and are dropped, though still reported as handled.
            if (state != State::idle && message.data.data32[0] == target.window)
            {
                if (message.type == atoms.status)
                    statusArrived (message);
                else if (message.type == atoms.finished && state == State::dropping)
                    finish();
            }

            return true;
        }

        case XCB_SELECTION_REQUEST:
        {
            const auto& request = reinterpret_cast<const xcb_selection_request_event_t&> (event);

            if (request.owner != sourceWindow)
                return false;

            answer (request);
            return true;
        }

        case XCB_SELECTION_CLEAR:
            return reinterpret_cast<const xcb_selection_clear_event_t&> (event).owner == sourceWindow;

        default:
            return false;
    }
}

//==============================================================================
// The first window from the top of the stack down that takes drops is the
// target; a window manager's frames and the toolkits' inner windows do not.
XdndSource::Target XdndSource::findTarget (int16_t x, int16_t y)
{
    auto window = root;

    // Each step asks which child of `window` holds the point and goes one level down, starting
    // from the root. The walk ends at the first window that takes drops, at a window without a
    // child there, or after 32 levels.
    for (int depth = 0; depth < 32; ++depth)
    {
        const ReplyPtr<xcb_translate_coordinates_reply_t> reply (xcb_translate_coordinates_reply (
            &connection, xcb_translate_coordinates (&connection, root, window, x, y), nullptr));

        if (reply == nullptr || reply->child == XCB_NONE)
            return {};

        window = reply->child;

        if (auto found = targetFor (window))
            return *found;
    }

    return {};
}

std::optional<XdndSource::Target> XdndSource::targetFor (xcb_window_t window)
{
    // `window` stays the target's identity, while `messagesTo` is where messages are delivered;
    // they differ only with a valid proxy.
    auto messagesTo = window;

    // A proxy only counts when it names itself as its own proxy, which shows
    // that it is not left over from a client that has gone.
    if (const auto proxy = readProperty (window, atoms.proxy, XCB_ATOM_WINDOW))
        if (readProperty (*proxy, atoms.proxy, XCB_ATOM_WINDOW) == proxy)
            messagesTo = *proxy;

    const auto version = readProperty (messagesTo, atoms.aware, XCB_ATOM_ATOM);

    if (! version.has_value() || *version < oldestVersion)
        return std::nullopt;

    // Both sides speak the lower version: a target announcing 7 is addressed with 5, one
    // announcing 4 with 4, and one announcing 2 was refused above.
    return Target { window, messagesTo, std::min (*version, newestVersion) };
}

void XdndSource::moved (Position position)
{
    lastTime = position.time;
    const auto found = findTarget (position.x, position.y);

    if (found.window != target.window)
    {
        // Must go out before `target` is replaced, since send() addresses the current target.
        if (target.window != XCB_NONE)
            send (atoms.leave, 0, 0, 0, 0);

        target = found;
        // The old target's pending answer will be ignored, so waiting for it would block positions
        // to the new one. The new target counts as refusing until it answers.
        waitingForStatus = false;
        nextPosition.reset();
        showAcceptance (false);

        // The version sits in the top byte, so 5 becomes 0x05000000. The low bit stays clear,
        // which says that the types are listed in the message itself.
        if (target.window != XCB_NONE)
            send (atoms.enter, target.version << 24, atoms.uriList, XCB_NONE, XCB_NONE);
    }

    if (target.window == XCB_NONE)
        return;

    // One position at a time: the next goes out when the target has answered.
    if (waitingForStatus)
        nextPosition = position;
    else
        sendPosition (position);
}

void XdndSource::sendPosition (Position position)
{
    // x fills the upper half and y the lower: (300, 200) becomes 0x012C00C8. The 16-bit casts keep
    // a negative y from spreading its sign bits over x.
    send (atoms.position, 0, ((uint32_t) (uint16_t) position.x << 16) | (uint16_t) position.y,
          position.time, atoms.actionCopy);
    waitingForStatus = true;
}

void XdndSource::released (xcb_timestamp_t time)
{
    lastTime = time;
    // The pointer is given back before the target has answered, so a slow target does not hold up
    // the user's mouse.
    releasePointer();
    state = State::dropping;

    if (target.window == XCB_NONE)
    {
        finish();
        return;
    }

    // A release that comes before the target has answered the last position is
    // still a drop: the answer decides it.
    if (waitingForStatus)
    {
        dropAsked = true;
        startTimer (statusTimeoutMs);
        return;
    }

    dropOrLeave();
}

void XdndSource::statusArrived (const xcb_client_message_event_t& status)
{
    waitingForStatus = false;

    // This answer concerns an outdated position. Only the newest one was kept, and its answer will
    // decide, also for a drop that is already asked for.
    if (nextPosition.has_value())
    {
        sendPosition (*std::exchange (nextPosition, std::nullopt));
        return;
    }

    accepted = (status.data.data32[1] & 1) != 0;

    // Clearing `dropAsked` as it is read keeps a second status from sending the drop twice.
    if (state == State::dragging)
        showAcceptance (accepted);
    else if (std::exchange (dropAsked, false))
        dropOrLeave();
}

void XdndSource::dropOrLeave()
{
    if (! accepted)
    {
        send (atoms.leave, 0, 0, 0, 0);
        finish();
        return;
    }

    // The target uses this time to request the selection. The drag stays in `dropping` so that
    // answer() can still supply the data; the timer now runs for the finish instead of the status.
    send (atoms.drop, 0, lastTime, 0, 0);
    startTimer (finishTimeoutMs);
}

void XdndSource::answer (const xcb_selection_request_event_t& request)
{
    // Old clients may leave the property empty, in which case the target atom serves as the
    // property name.
    auto property = request.property != XCB_NONE ? request.property : request.target;

    if (request.selection == atoms.selection && state != State::idle && request.target == atoms.uriList)
    {
        xcb_change_property (&connection, XCB_PROP_MODE_REPLACE, request.requestor, property, atoms.uriList, 8,
                             (uint32_t) data.size(), data.data());
    }
    else if (request.selection == atoms.selection && request.target == atoms.targets)
    {
        const xcb_atom_t offered[] = { atoms.targets, atoms.uriList };
        xcb_change_property (&connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                             2, offered);
    }
    else
    {
        // An empty property in the notification tells the requestor that the conversion was
        // refused; it is sent even then, or the requestor would keep waiting.
        property = XCB_NONE;
    }

    xcb_selection_notify_event_t notify {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    xcb_send_event (&connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (&notify));
    xcb_flush (&connection);
}

//==============================================================================
void XdndSource::send (xcb_atom_t type, uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    // Names the target window even when the message is delivered to its proxy, so that the proxy
    // knows which window is meant.
    message.window = target.window;
    message.type = type;
    message.data.data32[0] = sourceWindow;
    message.data.data32[1] = d1;
    message.data.data32[2] = d2;
    message.data.data32[3] = d3;
    message.data.data32[4] = d4;

    xcb_send_event (&connection, 0, target.proxy, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (&message));
    xcb_flush (&connection);
}

void XdndSource::showAcceptance (bool accepts)
{
    accepted = accepts;

    if (state == State::dragging)
    {
        // The request replaces the grab's event mask along with its cursor, so the mask must
        // repeat the one from start() or motion and release would stop arriving.
        const uint16_t pointerEvents = XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_RELEASE;
        xcb_change_active_pointer_grab (&connection, accepts ? acceptCursor : refuseCursor, XCB_CURRENT_TIME, pointerEvents);
        xcb_flush (&connection);
    }
}

void XdndSource::releasePointer()
{
    xcb_ungrab_pointer (&connection, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard (&connection, XCB_CURRENT_TIME);
    xcb_flush (&connection);
}

void XdndSource::cancel()
{
    if (state == State::idle)
        return;

    if (state == State::dragging)
        releasePointer();

    // A target that has already been sent the drop gets no leave. The message precedes finish(),
    // which clears `target`.
    if (target.window != XCB_NONE && state == State::dragging)
        send (atoms.leave, 0, 0, 0, 0);

    finish();
}

void XdndSource::finish()
{
    stopTimer();

    // Giving up the selection needs `lastTime`, so that a newer owner is not displaced by this
    // older request.
    if (state != State::idle)
        xcb_set_selection_owner (&connection, XCB_NONE, atoms.selection, lastTime);

    state = State::idle;
    target = {};
    waitingForStatus = accepted = dropAsked = false;
    nextPosition.reset();
    data.clear();
    grabWindow = XCB_NONE;
    xcb_flush (&connection);
}

void XdndSource::timerCallback()
{
    // The target stopped answering: take the drag back from it.
    if (dropAsked && target.window != XCB_NONE)
        send (atoms.leave, 0, 0, 0, 0);

    finish();
}
