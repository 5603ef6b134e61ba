/*
 * Swaps in a do-nothing X error handler around a callback, then puts the previous one back.
 */
#include "XErrorTrap.h"

#include <X11/Xlib.h>

namespace plinket::webview
{
namespace
{
    int ignoreError (Display*, XErrorEvent*) { return 0; }
} // namespace

void runIgnoringXErrors (const std::function<void()>& function)
{
    auto previous = XSetErrorHandler (ignoreError);
    function();
    XSetErrorHandler (previous);
}
} // namespace plinket::webview
