#pragma once

#include "x11/ComponentWindow.h"
#include "x11/OwnConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace plinket::webview
{
/** Shows another process's X window, an XEmbed client such as a GtkPlug,
    inside this component.

    The client's process may end at any moment, and with it the client
    window. Every request that names the client, or the window that holds it,
    therefore goes through an X connection of this object's own: a request on
    a window that is already gone fails there, where xcb hands the error back
    as an event that is dropped. JUCE's connection, whose errors reach the
    host's process-wide error handler, never hears of either window.

    The holder window is a child of the peer's window and follows this
    component. Deleting the component destroys it at once, on the calling
    thread: no message is left behind for a later thread to run. The holder
    takes the client down with it, so whoever owns the client's process
    should end it first.
*/
class XEmbedSocket final : public juce::Component,
                           private juce::ComponentMovementWatcher
{
public:
    XEmbedSocket (std::uint32_t clientWindow, juce::Colour background);
    ~XEmbedSocket() override;

    /** Places the windows again, for a change that moved this component on
        screen without changing its bounds (a new transform above it), which
        no movement callback reports. */
    void updatePlacement() { update(); }

private:
    std::unique_ptr<x11::OwnConnection> connection;
    xcb_atom_t xembed = XCB_ATOM_NONE, xembedInfo = XCB_ATOM_NONE;
    std::uint32_t client = 0;
    std::uint32_t holder = 0, holderParent = 0;
    std::uint32_t backgroundPixel = 0;
    x11::WindowPlacer placer;
    bool clientMapped = false, clientFocused = false;

    void componentMovedOrResized (bool, bool) override { update(); }
    void componentPeerChanged() override { update(); }
    void componentVisibilityChanged() override { update(); }

    xcb_connection_t* xcb() const noexcept { return &connection->get(); }

    void update();
    void createHolder (std::uint32_t parent);
    void embedClient();
    void updateClientMapping();
    void focusClient();
    void focusLeftClient (const void* focusOutEvent);
    void sendToClient (long message, long detail = 0, long data1 = 0, long data2 = 0);
    void flush();

    void dispatchEvents();
    void handleEvent (const void* event);

    JUCE_DECLARE_NON_COPYABLE (XEmbedSocket)
};
} // namespace plinket::webview
