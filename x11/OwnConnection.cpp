#include "x11/OwnConnection.h"

#include <cstdlib>
#include <cstring>

namespace plinket::x11
{
OwnConnection::OwnConnection (std::function<void()> handler)
    : readEvents (std::move (handler))
{
    connection = xcb_connect (nullptr, nullptr);

    if (xcb_connection_has_error (connection) != 0)
    {
        xcb_disconnect (connection);
        connection = nullptr;
        return;
    }

    firstScreen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;

    // JUCE's own loop collects the callbacks of every ready descriptor before
    // it runs any: one that runs earlier may delete this connection (and its
    // owner) while its callback is still due.
    auto token = alive;
    auto* self = this;
    juce::LinuxEventLoop::registerFdCallback (xcb_get_file_descriptor (connection), [token, self] (int)
    {
        if (*token)
            self->readEvents();
    });
}

OwnConnection::~OwnConnection()
{
    *alive = false;
    cancelPendingUpdate();

    if (connection == nullptr)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (xcb_get_file_descriptor (connection));
    xcb_disconnect (connection);
}

xcb_atom_t OwnConnection::atom (const char* name) const
{
    auto* reply = xcb_intern_atom_reply (connection, xcb_intern_atom (connection, 0, (uint16_t) std::strlen (name), name), nullptr);
    const auto result = reply != nullptr ? reply->atom : (xcb_atom_t) XCB_ATOM_NONE;
    std::free (reply);
    return result;
}

void OwnConnection::flush()
{
    xcb_flush (connection);
    triggerAsyncUpdate();
}

void OwnConnection::sync() const
{
    std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr));
}

void OwnConnection::handleAsyncUpdate()
{
    readEvents();
}
} // namespace plinket::x11
