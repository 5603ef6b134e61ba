#include "OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plinket::tool
{

juce::File createTemporarySibling (const juce::File& target)
{
    auto pattern = target.getSiblingFile ("." + target.getFileName() + ".partial-XXXXXX").getFullPathName().toStdString();
    const auto descriptor = ::mkstemp (pattern.data());

    if (descriptor < 0)
        return {};

    // mkstemp makes the file private; the finished WAV should carry the usual permissions.
    const auto mask = ::umask (0);
    ::umask (mask);
    ::fchmod (descriptor, 0666 & ~mask);
    ::close (descriptor);

    return juce::File (juce::String::fromUTF8 (pattern.c_str()));
}

Publication publish (const juce::File& temporary, const juce::File& target, bool replace)
{
    const auto from = temporary.getFullPathName().toStdString();
    const auto to = target.getFullPathName().toStdString();

    if (replace)
        return ::rename (from.c_str(), to.c_str()) == 0 ? Publication::done : Publication::failed;

    if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Publication::done;

    if (errno == EEXIST)
        return Publication::targetExists;

    if (errno != EINVAL && errno != ENOSYS)
        return Publication::failed;

    // The file system cannot rename without replacing: a hard link claims the name as safely.
    if (::link (from.c_str(), to.c_str()) == 0)
    {
        ::unlink (from.c_str());
        return Publication::done;
    }

    if (errno == EEXIST)
        return Publication::targetExists;

    // No hard links either: the best left is to look before renaming.
    if (target.exists())
        return Publication::targetExists;

    return ::rename (from.c_str(), to.c_str()) == 0 ? Publication::done : Publication::failed;
}

} // namespace plinket::tool
