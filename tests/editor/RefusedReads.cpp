#include "RefusedReads.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

// The test program defines open() and open64() itself, so every call in the
// program (JUCE's file streams included, as they are linked in statically)
// comes here first and goes on to the C library's open().

namespace
{
using OpenFunction = int (*) (const char*, int, ...);

char refusedFolder[4096] = {};
std::atomic<bool> refusing { false };

bool isRefused (const char* path, int flags)
{
    if (! refusing.load() || path == nullptr || (flags & O_ACCMODE) != O_RDONLY)
        return false;

    const auto length = std::strlen (refusedFolder);
    return std::strncmp (path, refusedFolder, length) == 0 && path[length] == '/';
}

OpenFunction libraryOpen()
{
    static const auto function = reinterpret_cast<OpenFunction> (::dlsym (RTLD_NEXT, "open"));
    return function;
}
} // namespace

extern "C" int open (const char* path, int flags, ...)
{
    if (isRefused (path, flags))
    {
        errno = EACCES;
        return -1;
    }

    int mode = 0;

    if ((flags & (O_CREAT | O_TMPFILE)) != 0)
    {
        va_list args;
        va_start (args, flags);
        mode = va_arg (args, int);
        va_end (args);
    }

    return libraryOpen() (path, flags, mode);
}

// On 64-bit Linux the two are one function.
extern "C" int open64 (const char* path, int flags, ...) __attribute__ ((alias ("open")));

RefusedReads::RefusedReads (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    std::strncpy (refusedFolder, path.c_str(), sizeof (refusedFolder) - 1);
    refusing = true;
}

RefusedReads::~RefusedReads()
{
    refusing = false;
}
