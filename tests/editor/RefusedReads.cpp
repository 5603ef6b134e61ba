#include "RefusedReads.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

// The test program defines open() and open64() itself, so every call in the
// program (JUCE's file streams included, as they are linked in statically)
// comes here first and goes on to the C library's functions.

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

int forward (const char* name, const char* path, int flags, va_list args)
{
    static std::atomic<OpenFunction> functions[2] {};
    auto& slot = functions[std::strcmp (name, "open") == 0 ? 0 : 1];
    auto function = slot.load();

    if (function == nullptr)
    {
        function = reinterpret_cast<OpenFunction> (::dlsym (RTLD_NEXT, name));
        slot = function;
    }

    const auto mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg (args, int) : 0;
    return function (path, flags, mode);
}
} // namespace

extern "C" int open (const char* path, int flags, ...)
{
    if (isRefused (path, flags))
    {
        errno = EACCES;
        return -1;
    }

    va_list args;
    va_start (args, flags);
    const auto result = forward ("open", path, flags, args);
    va_end (args);
    return result;
}

extern "C" int open64 (const char* path, int flags, ...)
{
    if (isRefused (path, flags))
    {
        errno = EACCES;
        return -1;
    }

    va_list args;
    va_start (args, flags);
    const auto result = forward ("open64", path, flags, args);
    va_end (args);
    return result;
}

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
