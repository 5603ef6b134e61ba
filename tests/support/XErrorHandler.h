#pragma once

// The X error handler of the test hosts: as in a GTK host, any X error in the
// process is fatal, and the process-wide handler belongs to the host. Linking
// this file makes the program's own XSetErrorHandler the one that a plug-in's
// code binds to (the program must export its symbols), so every replacement
// made by something else is recorded.

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace testhost
{
/** Installs the host's X error handler: any X error in this process prints
    what failed and ends the program with status 1, as GTK's handler does.
    From then on, a plug-in that replaces the handler is recorded. */
void installFatalXErrorHandler();

/** Descriptions of every replacement of the process-wide X error handler
    that did not come from this host, in order. */
std::vector<std::string> foreignHandlerChanges();
} // namespace testhost
