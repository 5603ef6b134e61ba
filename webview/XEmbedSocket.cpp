#include "XEmbedSocket.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace plinket::webview
{
namespace
{
    // XEmbed messages and flags (version 0 of the protocol).
    constexpr long embeddedNotify = 0;
    constexpr long windowActivate = 1;
    constexpr long windowDeactivate = 2;
    constexpr long requestFocus = 3;
    constexpr long focusIn = 4;
    constexpr long focusOut = 5;
    constexpr long focusCurrent = 0;
    constexpr std::uint32_t mappedFlag = 1;

    template <typename Reply>
    struct FreeReply
    {
        void operator() (Reply* reply) const noexcept { std::free (reply); }
    };

    template <typename Reply>
    using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;
} // namespace

//==============================================================================
XEmbedSocket::XEmbedSocket (std::uint32_t clientWindow, juce::Colour background)
    : juce::ComponentMovementWatcher (this),
      connection (std::make_unique<x11::OwnConnection> ([this] { dispatchEvents(); })),
      client (clientWindow),
      backgroundPixel (background.getARGB() & 0xffffffu)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);

    if (! connection->isOpen())
    {
        client = 0;
        return;
    }

    xembed = connection->atom ("_XEMBED");
    xembedInfo = connection->atom ("_XEMBED_INFO");
}

XEmbedSocket::~XEmbedSocket()
{
    if (! connection->isOpen())
        return;

    // Destroying the holder takes the client along if it is still inside.
    // The round trip makes sure the server has done both before the caller
    // goes on, so nothing the host sends later can meet a half-gone window.
    if (holder != 0)
        xcb_destroy_window (xcb(), holder);

    connection->sync();
    connection.reset();
}

//==============================================================================
// Follows the component: its peer's window holds the holder, its area in that
// window is the holder's area, and the holder is mapped only while it shows.
void XEmbedSocket::update()
{
    if (! connection->isOpen())
        return;

    auto* c = xcb();
    const auto placement = x11::placementOf (*this);

    if (placement.parent != holderParent)
    {
        if (holder == 0 && placement.parent != 0)
        {
            createHolder (placement.parent);
        }
        else if (holder != 0)
        {
            // A holder without a parent waits, hidden, on the root window.
            xcb_unmap_window (c, holder);
            xcb_reparent_window (c, holder, placement.parent != 0 ? placement.parent : connection->screen().root, 0, 0);
            placer.forget();
        }

        holderParent = placement.parent;
    }

    if (holder == 0)
        return;

    if (placer.apply (*c, holder, placement).areaChanged && client != 0)
    {
        const uint32_t size[] = { (uint32_t) placer.area().getWidth(), (uint32_t) placer.area().getHeight() };
        xcb_configure_window (c, client, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    }

    flush();
}

void XEmbedSocket::createHolder (std::uint32_t parent)
{
    auto& screen = connection->screen();
    auto* c = xcb();
    holder = xcb_generate_id (c);

    // The root's depth and visual, whatever the peer's window has: the client
    // was made for the root. The background shows until the client paints.
    const uint32_t values[] = { backgroundPixel, 0, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, screen.default_colormap };
    xcb_create_window (c, screen.root_depth, holder, parent, 0, 0, 1, 1, 0,
                       XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual,
                       XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);

    embedClient();
}

void XEmbedSocket::embedClient()
{
    if (client == 0)
        return;

    const uint32_t events[] = { XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE };
    xcb_change_window_attributes (xcb(), client, XCB_CW_EVENT_MASK, events);
    xcb_reparent_window (xcb(), client, holder, 0, 0);
    sendToClient (embeddedNotify, 0, (long) holder, 0);
    updateClientMapping();
}

// The client says in its _XEMBED_INFO whether it wants to be shown; a client
// without the property is shown.
void XEmbedSocket::updateClientMapping()
{
    if (client == 0)
        return;

    auto* c = xcb();
    const ReplyPtr<xcb_get_property_reply_t> reply (xcb_get_property_reply (
        c, xcb_get_property (c, 0, client, xembedInfo, XCB_GET_PROPERTY_TYPE_ANY, 0, 2), nullptr));

    // No reply at all: the client window is gone.
    if (reply == nullptr)
        return;

    auto shouldMap = true;

    if (reply->format == 32 && xcb_get_property_value_length (reply.get()) >= 8)
        shouldMap = (static_cast<const uint32_t*> (xcb_get_property_value (reply.get()))[1] & mappedFlag) != 0;

    if (shouldMap != clientMapped)
    {
        if (shouldMap)
            xcb_map_window (c, client);
        else
            xcb_unmap_window (c, client);

        clientMapped = shouldMap;
    }

    flush();
}

// Keys go straight to the client while it holds the X focus. The focus is set
// on this connection too: the client may be gone by the time it arrives.
void XEmbedSocket::focusClient()
{
    if (client == 0)
        return;

    // Asked again while it holds the focus (the page asks on every press):
    // setting it once more would stir focus events in the client mid-typing.
    if (clientFocused)
    {
        const ReplyPtr<xcb_get_input_focus_reply_t> focus (xcb_get_input_focus_reply (
            xcb(), xcb_get_input_focus (xcb()), nullptr));

        if (focus != nullptr && focus->focus == client)
            return;
    }

    xcb_set_input_focus (xcb(), XCB_INPUT_FOCUS_PARENT, client, XCB_CURRENT_TIME);
    sendToClient (windowActivate);
    sendToClient (focusIn, focusCurrent);
    clientFocused = true;
    flush();
}

// The host, the window manager or the editor's own window took the X focus:
// the client is told, so it shows no caret that no key reaches, and asks
// again on its next click. Keyboard grabs (menus, window switching) only
// borrow the focus and are left alone.
void XEmbedSocket::focusLeftClient (const void* e)
{
    const auto& event = *static_cast<const xcb_focus_out_event_t*> (e);

    if (event.event != client || client == 0 || ! clientFocused)
        return;

    if (event.mode == XCB_NOTIFY_MODE_GRAB || event.mode == XCB_NOTIFY_MODE_UNGRAB
        || event.detail == XCB_NOTIFY_DETAIL_INFERIOR || event.detail == XCB_NOTIFY_DETAIL_POINTER)
        return;

    clientFocused = false;
    sendToClient (focusOut);
    sendToClient (windowDeactivate);
    flush();
}

void XEmbedSocket::sendToClient (long message, long detail, long data1, long data2)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = client;
    event.type = xembed;
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = (uint32_t) message;
    event.data.data32[2] = (uint32_t) detail;
    event.data.data32[3] = (uint32_t) data1;
    event.data.data32[4] = (uint32_t) data2;
    xcb_send_event (xcb(), 0, client, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (&event));
}

void XEmbedSocket::flush()
{
    connection->flush();
}

//==============================================================================
void XEmbedSocket::dispatchEvents()
{
    if (connection == nullptr || ! connection->isOpen())
        return;

    while (auto* event = xcb_poll_for_event (xcb()))
    {
        handleEvent (event);
        std::free (event);
    }
}

void XEmbedSocket::handleEvent (const void* e)
{
    const auto& event = *static_cast<const xcb_generic_event_t*> (e);

    // Errors (response type 0) concern windows that are already gone.
    switch (event.response_type & 0x7f)
    {
        case XCB_CLIENT_MESSAGE:
        {
            const auto& message = *static_cast<const xcb_client_message_event_t*> (e);

            if (message.window == holder && message.type == xembed && message.format == 32
                && (long) message.data.data32[1] == requestFocus)
                focusClient();
            break;
        }

        case XCB_FOCUS_OUT:
            focusLeftClient (e);
            break;

        case XCB_PROPERTY_NOTIFY:
        {
            const auto& property = *static_cast<const xcb_property_notify_event_t*> (e);

            if (property.window == client && property.atom == xembedInfo)
                updateClientMapping();
            break;
        }

        case XCB_DESTROY_NOTIFY:
        {
            const auto& destroyed = *static_cast<const xcb_destroy_notify_event_t*> (e);

            if (destroyed.window == client && client != 0)
            {
                client = 0;
                clientMapped = clientFocused = false;
            }
            break;
        }

        case XCB_CONFIGURE_NOTIFY:
        {
            // The embedder decides the client's size: a client that resizes
            // itself (GTK to its minimum when it is scaled) is put back, or it
            // would be cut off by the holder.
            const auto& configured = *static_cast<const xcb_configure_notify_event_t*> (e);

            if (configured.window == client && client != 0 && ! placer.area().isEmpty()
                && (configured.width != placer.area().getWidth() || configured.height != placer.area().getHeight()))
            {
                const uint32_t size[] = { (uint32_t) placer.area().getWidth(), (uint32_t) placer.area().getHeight() };
                xcb_configure_window (xcb(), client, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                flush();
            }
            break;
        }

        case XCB_REPARENT_NOTIFY:
        {
            // A client that leaves the holder is no longer ours to show.
            const auto& reparented = *static_cast<const xcb_reparent_notify_event_t*> (e);

            if (reparented.window == client && client != 0 && reparented.parent != holder)
            {
                const uint32_t noEvents[] = { 0 };
                xcb_change_window_attributes (xcb(), client, XCB_CW_EVENT_MASK, noEvents);
                client = 0;
                clientMapped = clientFocused = false;
                flush();
            }
            break;
        }

        default:
            break;
    }
}
} // namespace plinket::webview
