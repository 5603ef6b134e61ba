#pragma once

#include <juce_events/juce_events.h>

#include <xcb/xcb.h>

#include <functional>
#include <memory>

namespace plinket::x11
{
/** An X connection of this process's own, beside JUCE's and the host's.

    Windows that may be gone at any moment (another process's window, or a
    child of a window that may go first) are touched only on a connection like
    this: xcb hands the error of a request on a window that is already gone
    back as an event, which is dropped, where on JUCE's or the host's Xlib
    connection it would reach the process-wide error handler (a GTK host ends
    the process there). No error handler is ever installed.

    Its events are read on the message thread, by the handler given: whenever
    the connection's descriptor is ready, and after every flush, since a round
    trip may already have queued events that the descriptor no longer
    announces. Deleting the connection stops both at once, even for a
    callback that JUCE's loop has already collected. */
class OwnConnection final : private juce::AsyncUpdater
{
public:
    /** Connects to the display; isOpen() tells whether that worked. */
    explicit OwnConnection (std::function<void()> readEvents);
    ~OwnConnection() override;

    bool isOpen() const noexcept { return connection != nullptr; }

    /** Only while open. */
    xcb_connection_t& get() const noexcept { return *connection; }
    const xcb_screen_t& screen() const noexcept { return *firstScreen; }

    /** The atom of that name, made if need be; XCB_ATOM_NONE on failure. */
    xcb_atom_t atom (const char* name) const;

    /** Sends what is queued, and has the events read soon after. */
    void flush();

    /** A round trip: everything sent before has been carried out by the
        server once this returns, before anything the caller sends on another
        connection. */
    void sync() const;

private:
    void handleAsyncUpdate() override;

    xcb_connection_t* connection = nullptr;
    const xcb_screen_t* firstScreen = nullptr;
    std::function<void()> readEvents;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (OwnConnection)
};
} // namespace plinket::x11
