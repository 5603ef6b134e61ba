#include "x11/HostToolkitSync.h"

#include <dlfcn.h>

namespace plinket::x11
{
namespace
{
// The host's GTK, GLib and Xlib, looked up in the process: the plug-in links
// none of them.
template <typename Function>
Function lookUp (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_DEFAULT, name));
}

using Pointer = void*;
using GetPointer = Pointer (*)();
using GetType = unsigned long (*)();
using IsA = int (*) (Pointer, unsigned long);
using XDisplayOf = Pointer (*) (Pointer);
using Sync = int (*) (Pointer, int);
using Acquire = int (*) (Pointer);
using Release = void (*) (Pointer);

/** The host's Xlib connection, if GDK runs on X11 in this process. */
Pointer hostXDisplay()
{
    const auto defaultDisplay = lookUp<GetPointer> ("gdk_display_get_default");
    const auto xDisplayOf = lookUp<XDisplayOf> ("gdk_x11_display_get_xdisplay");

    if (defaultDisplay == nullptr || xDisplayOf == nullptr)
        return nullptr;

    auto* display = defaultDisplay();

    if (display == nullptr)
        return nullptr;

    // GTK 3 may run on Wayland, where a display has no Xlib connection.
    // (GTK 2 has no such type to ask about: it runs on X11 only.)
    const auto x11DisplayType = lookUp<GetType> ("gdk_x11_display_get_type");
    const auto isA = lookUp<IsA> ("g_type_check_instance_is_a");

    if (x11DisplayType != nullptr && (isA == nullptr || ! isA (display, x11DisplayType())))
        return nullptr;

    return xDisplayOf (display);
}
} // namespace

void syncHostToolkit()
{
    const auto sync = lookUp<Sync> ("XSync");
    const auto defaultContext = lookUp<GetPointer> ("g_main_context_default");
    const auto acquire = lookUp<Acquire> ("g_main_context_acquire");
    const auto release = lookUp<Release> ("g_main_context_release");

    if (sync == nullptr || defaultContext == nullptr || acquire == nullptr || release == nullptr)
        return;

    auto* context = defaultContext();

    // Taken only if no other thread is running GTK's loop right now.
    if (! acquire (context))
        return;

    if (auto* display = hostXDisplay())
        sync (display, 0);

    release (context);
}
} // namespace plinket::x11
