#include "XErrorHandler.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

// The process-wide X error handler belongs to the host. Replacing it is how a
// GTK host traps errors on its GUI thread; a plug-in that replaces it as well,
// above all from another thread, decides for the host whether an error is
// fatal. Every replacement that this host did not make itself is recorded.
namespace
{
std::atomic<bool> handlerInstalled { false };
std::atomic<bool> hostIsSettingHandler { false };
std::mutex changesLock;
std::vector<std::string> changes;

int fatalXError (Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText (display, error->error_code, text, sizeof (text));
    std::fprintf (stderr,
                  "The host received an X Window System error: %s (error code %d, request code %d, minor code %d, "
                  "resource 0x%lx, serial %lu). A GTK host ends here.\n",
                  text, error->error_code, error->request_code, error->minor_code, error->resourceid, error->serial);
    std::fflush (stderr);
    _exit (1);
}

std::string threadName()
{
    char name[32] = {};
    std::FILE* file = std::fopen (("/proc/self/task/" + std::to_string (gettid()) + "/comm").c_str(), "r");

    if (file != nullptr)
    {
        if (std::fgets (name, sizeof (name), file) == nullptr)
            name[0] = 0;

        std::fclose (file);
    }

    std::string result (name);

    while (! result.empty() && result.back() == '\n')
        result.pop_back();

    return result + (gettid() == getpid() ? " (the host's GUI thread)" : " (not the host's GUI thread)");
}
} // namespace

extern "C" XErrorHandler XSetErrorHandler (XErrorHandler handler)
{
    using Function = XErrorHandler (*) (XErrorHandler);
    static const auto real = reinterpret_cast<Function> (dlsym (RTLD_NEXT, "XSetErrorHandler"));

    if (handlerInstalled && ! hostIsSettingHandler)
    {
        const std::lock_guard<std::mutex> guard (changesLock);
        changes.push_back ("the X error handler was replaced on thread " + threadName());
    }

    return real (handler);
}

namespace testhost
{
void installFatalXErrorHandler()
{
    hostIsSettingHandler = true;
    XSetErrorHandler (fatalXError);
    hostIsSettingHandler = false;
    handlerInstalled = true;
}

std::vector<std::string> foreignHandlerChanges()
{
    const std::lock_guard<std::mutex> guard (changesLock);
    return changes;
}
} // namespace testhost
