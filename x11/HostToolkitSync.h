#pragma once

namespace plinket::x11
{
/** Has the X server carry out every request a GTK host has queued on its own
    connection, such as a key suil forwards to the plug-in's window.

    Called before the plug-in's window goes. Xlib only queues such a request;
    the window is destroyed on the plug-in's own connection, so without this
    the destroy can reach the server first, the queued request then fails, and
    GDK's error handler ends the host (a key that closes the host's window,
    Ctrl+Q or Alt+F4, does exactly that).

    Does nothing in a process without GDK on X11, or while another thread runs
    GLib's main loop: the host's connection is only touched from its own
    thread. The request it sends (a round trip) cannot fail. */
void syncHostToolkit();
} // namespace plinket::x11
