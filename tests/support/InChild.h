#pragma once

// Runs code that may crash or never return in a forked child, so that a fault
// in it ends as a failed expectation instead of a dead or stuck test program.

#include <chrono>
#include <csignal>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace plinket::test
{

struct ChildResult
{
    bool finished = false; // returned and exited normally
    bool timedOut = false;
    int signal = 0;
    std::string output; // what the work returned

    /** For failure messages. */
    std::string how() const
    {
        if (timedOut)
            return "did not finish in time (killed)";

        if (signal != 0)
            return "died with signal " + std::to_string (signal);

        return finished ? "finished" : "exited abnormally (an exception, or a failed write)";
    }
};

/** Runs `work` in a child process and hands back the text it returns. A child
    still running after `timeoutSeconds` is killed. The limit only tells a hang
    from a slow machine: keep it generous. */
inline ChildResult runInChild (const std::function<std::string()>& work, int timeoutSeconds = 30)
{
    int channel[2];

    if (::pipe (channel) != 0)
        return {};

    const auto pid = ::fork();

    if (pid == 0)
    {
        ::close (channel[0]);
        std::string text;

        // An exception must end the child here, never unwind into the test runner's copy.
        try
        {
            text = work();
        }
        catch (...)
        {
            ::_exit (4);
        }

        for (size_t done = 0; done < text.size();)
        {
            const auto wrote = ::write (channel[1], text.data() + done, text.size() - done);

            if (wrote <= 0)
                ::_exit (3);

            done += (size_t) wrote;
        }

        ::_exit (0);
    }

    ::close (channel[1]);

    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (timeoutSeconds);
    const auto remaining = [&] { return (int) std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count(); };

    for (;;)
    {
        pollfd ready { channel[0], POLLIN, 0 };
        const auto wait = remaining();

        if (wait <= 0 || ::poll (&ready, 1, wait) == 0)
        {
            result.timedOut = true;
            break;
        }

        char buffer[65536];
        const auto got = ::read (channel[0], buffer, sizeof (buffer));

        if (got <= 0)
            break;

        result.output.append (buffer, (size_t) got);
    }

    ::close (channel[0]);

    if (result.timedOut)
        ::kill (pid, SIGKILL);

    int status = 0;
    ::waitpid (pid, &status, 0);

    if (WIFSIGNALED (status) && ! result.timedOut)
        result.signal = WTERMSIG (status);

    result.finished = ! result.timedOut && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    return result;
}

} // namespace plinket::test
