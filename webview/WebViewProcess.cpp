#include "WebViewProcess.h"

#include "WebViewFrames.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plinket::webview
{
namespace
{
    constexpr int helperChannelFd = 3;
    const char* const helperName = "plinket-webview-helper";

    void markerForThisBinary() {}

    juce::File thisBinary()
    {
        Dl_info info {};

        if (dladdr (reinterpret_cast<void*> (&markerForThisBinary), &info) != 0 && info.dli_fname != nullptr)
        {
            juce::String path (juce::CharPointer_UTF8 (info.dli_fname));

            // The main executable may be reported by the name it was started
            // with, which need not be a full path, and through a link (an
            // installed program in bin/ that points at its folder in lib/):
            // the helper sits beside the real file.
            if (juce::File::isAbsolutePath (path))
            {
                if (char* real = ::realpath (path.toRawUTF8(), nullptr))
                {
                    path = juce::String (juce::CharPointer_UTF8 (real));
                    ::free (real);
                }

                return juce::File (path);
            }
        }

        return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    }
} // namespace

WebViewProcess::~WebViewProcess()
{
    stop();
}

juce::File WebViewProcess::findHelper()
{
    return thisBinary().getParentDirectory().getChildFile (helperName);
}

bool WebViewProcess::start (const juce::File& executable)
{
    jassert (fd < 0 && pid == 0);

    if (! executable.existsAsFile())
        return false;

    int ends[2];

    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;

    // dup2 onto the same number would keep close-on-exec set.
    if (ends[1] == helperChannelFd)
    {
        auto moved = ::fcntl (ends[1], F_DUPFD_CLOEXEC, helperChannelFd + 1);
        ::close (ends[1]);
        ends[1] = moved;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, ends[1], helperChannelFd);
    // Descriptors the host leaked without close-on-exec stay out of the helper.
    posix_spawn_file_actions_addclosefrom_np (&actions, helperChannelFd + 1);

    // Hosts may ignore or block signals; the helper starts with the defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t all, none;
    sigfillset (&all);
    sigemptyset (&none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    auto path = executable.getFullPathName().toStdString();
    char* argv[] = { const_cast<char*> (path.c_str()), nullptr };
    pid_t child = 0;
    auto result = ends[1] >= 0 ? posix_spawn (&child, path.c_str(), &actions, &attributes, argv, environ) : -1;

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    if (ends[1] >= 0)
        ::close (ends[1]);

    if (result != 0)
    {
        ::close (ends[0]);
        return false;
    }

    fd = ends[0];
    pid = (int) child;
    stopping = false;
    writer = std::thread ([this] { writeLoop(); });
    return true;
}

void WebViewProcess::send (std::string bytes)
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (stopping || fd < 0)
            return;

        queue.push_back (std::move (bytes));
    }

    wake.notify_one();
}

void WebViewProcess::writeLoop()
{
    for (;;)
    {
        std::string next;

        {
            std::unique_lock<std::mutex> guard (lock);
            wake.wait (guard, [this] { return stopping || ! queue.empty(); });

            if (stopping)
                return;

            next = std::move (queue.front());
            queue.pop_front();
        }

        if (! writeAll (fd, next))
        {
            const std::lock_guard<std::mutex> guard (lock);
            queue.clear();
            stopping = true;
            return;
        }
    }
}

bool WebViewProcess::hasExited() const
{
    if (pid <= 0)
        return true;

    siginfo_t info {};
    const auto result = ::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT);
    return result == 0 ? info.si_pid == (pid_t) pid : errno != EINTR;
}

void WebViewProcess::stop()
{
    if (fd < 0 && pid == 0)
        return;

    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        queue.clear();
    }

    wake.notify_one();

    // Wakes a writer that is stuck in send because the helper stopped reading.
    if (fd >= 0)
        ::shutdown (fd, SHUT_RDWR);

    if (writer.joinable())
        writer.join();

    if (fd >= 0)
        ::close (fd);

    fd = -1;

    if (pid > 0)
    {
        // The helper leaves as soon as it sees the channel close; one that
        // does not answer within the bound is killed, so the host never hangs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
        bool reaped = false;

        while (! reaped && std::chrono::steady_clock::now() < deadline)
        {
            auto r = ::waitpid ((pid_t) pid, nullptr, WNOHANG);
            reaped = r == (pid_t) pid || (r < 0 && errno != EINTR);

            if (! reaped)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        if (! reaped)
        {
            ::kill ((pid_t) pid, SIGKILL);

            while (::waitpid ((pid_t) pid, nullptr, 0) < 0 && errno == EINTR)
            {
            }
        }
    }

    pid = 0;
}
} // namespace plinket::webview
