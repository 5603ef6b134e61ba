#include "editor/FileReveal.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
    // xdg-open hands the folder to the file browser and returns at once on
    // every common desktop; one that is still running after this long has
    // most likely become the browser itself.
    constexpr juce::uint32 openerPatienceMs = 10000;
}

PlinketFileReveal::~PlinketFileReveal()
{
    // A last chance to reap it; an opener that is still running is left to
    // finish on its own rather than holding the window's closing.
    if (child > 0)
        ::waitpid (child, nullptr, WNOHANG);
}

bool PlinketFileReveal::start (const juce::File& file)
{
    forget();

    const auto folder = file.getParentDirectory().getFullPathName();
    const char* const argv[] = { "xdg-open", folder.toRawUTF8(), nullptr };

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);

    // The host may block or ignore signals; the opener starts with the
    // defaults, in a session of its own so that it outlives nothing of ours.
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    pid_t pid = -1;
    const auto result = posix_spawnp (&pid, argv[0], nullptr, &attributes, const_cast<char* const*> (argv), environ);
    posix_spawnattr_destroy (&attributes);

    if (result != 0)
        return false;

    child = pid;
    startedAt = juce::Time::getMillisecondCounter();
    return true;
}

PlinketFileReveal::Outcome PlinketFileReveal::poll()
{
    if (child <= 0)
        return Outcome::none;

    int status = 0;
    const auto reaped = ::waitpid (child, &status, WNOHANG);

    if (reaped == 0)
    {
        if (juce::Time::getMillisecondCounter() - startedAt > openerPatienceMs)
            forget();

        return Outcome::none;
    }

    child = -1;

    if (reaped < 0)
        return Outcome::none; // reaped by the host's own SIGCHLD handling: nothing to learn

    const bool shown = WIFEXITED (status) && WEXITSTATUS (status) == 0;
    return shown ? Outcome::none : Outcome::failed;
}

void PlinketFileReveal::forget()
{
    if (child > 0)
        ::waitpid (child, nullptr, WNOHANG);

    child = -1;
}
