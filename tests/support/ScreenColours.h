#pragma once

// What a window shows, read from the root window so that no request names a
// window the test host does not own (the plug-in's may be gone).

#include <X11/Xlib.h>

#include <set>

namespace testhost
{
/** The distinct colours of every third pixel of the window's area on screen. */
std::set<unsigned long> coloursOnScreen (Display* display, ::Window window, int width, int height);
} // namespace testhost
