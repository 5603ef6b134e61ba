// Figures for the plug-in window's web view: time to the page's first event,
// event round trip, memory and CPU of the page's processes. Prints figures;
// never passes or fails. Runs itself under Xvfb when there is no display.

#include "WebViewTestHarness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace webviewtest;

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

std::vector<int> pageProcesses (ProbeView& view)
{
    auto helper = view.getHelperProcessId();
    auto pids = descendantsOf (helper);
    pids.push_back (helper);
    return pids;
}

juce::var emptyObject()
{
    return new juce::DynamicObject();
}

void measureStart()
{
    std::vector<double> times;

    for (int run = 0; run < 5; ++run)
    {
        auto start = Clock::now();
        auto window = openTestPage();

        if (window == nullptr)
        {
            std::printf ("start: the page did not come up\n");
            return;
        }

        times.push_back (millisecondsSince (start));
        window.reset();
        pumpFor (200);
    }

    std::sort (times.begin(), times.end());
    std::printf ("goToURL to first page event: median %.0f ms, best %.0f ms, worst %.0f ms (5 runs, helper start included)\n",
                 times[2], times.front(), times.back());
}

void measureRoundTrip (ProbeView& view)
{
    // Timed natively: the page's clock is coarsened to a millisecond. Each
    // trip runs from sending "rtPong" to receiving the page's next "rtPing".
    std::vector<double> trips;
    Clock::time_point sent {};

    view.onEvent ([&] (const juce::String& id, const juce::var&)
    {
        if (id != "rtPing")
            return;

        if (sent != Clock::time_point {})
            trips.push_back (millisecondsSince (sent));

        sent = Clock::now();
        view.emitEventIfBrowserIsVisible ("rtPong", emptyObject());
    });

    auto* request = new juce::DynamicObject();
    request->setProperty ("count", 500);
    auto result = view.ask ("rtStart", request, "rtResult", 60000);
    view.onEvent (nullptr);

    if (result.isVoid() || trips.empty())
    {
        std::printf ("round trip: no answer\n");
        return;
    }

    std::sort (trips.begin(), trips.end());
    std::printf ("native -> page -> native round trip: median %.3f ms, 90th percentile %.3f ms (%d trips)\n",
                 trips[trips.size() / 2], trips[trips.size() * 9 / 10], (int) trips.size());
}

juce::String processName (int pid)
{
    return juce::File ("/proc/" + juce::String (pid) + "/comm").loadFileAsString().trim();
}

void measureMemory (ProbeView& view)
{
    pumpFor (1000);
    long total = 0;
    juce::String parts;

    for (auto pid : pageProcesses (view))
    {
        auto pss = pssKilobytes (pid);
        total += pss;
        parts << processName (pid) << " " << juce::String (pss / 1024.0, 1) << " MB, ";
    }

    std::printf ("memory (PSS) of helper + WebKit processes: %.1f MB (%s)\n", total / 1024.0, parts.dropLastCharacters (2).toRawUTF8());
}

/** CPU of the page's processes and of this process, in % of one core, while
    the page gets `perSecond` ticks of `perTick` events of that id (0: none)
    for some seconds. Each page process is listed too: the helper, the web
    and the network process. */
void measureCpu (ProbeView& view, const char* label, const juce::String& eventId, int perSecond, int perTick = 1)
{
    auto processes = pageProcesses (view);
    auto ticksOf = [&processes]
    {
        std::vector<long> ticks;

        for (auto pid : processes)
            ticks.push_back (cpuTicks (pid));

        return ticks;
    };

    const int seconds = 15;
    auto pageBefore = ticksOf();
    auto hostBefore = cpuTicks (getpid());
    auto start = Clock::now();

    if (perSecond == 0)
    {
        // Sleeps rather than pumps, so the host figure is the view's own.
        for (int i = 0; i < seconds * 10; ++i)
        {
            usleep (100000);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
    }

    for (int i = 0; i < perSecond * seconds; ++i)
    {
        auto* payload = new juce::DynamicObject();
        payload->setProperty ("playing", true);
        payload->setProperty ("progress", i / (double) (perSecond * seconds));
        payload->setProperty ("capture", 0.0);
        juce::var event (payload);

        for (int k = 0; k < perTick; ++k)
            view.emitEventIfBrowserIsVisible (eventId, event);

        // Sleep until the next event is due, handling messages as they come.
        auto due = start + std::chrono::microseconds ((i + 1) * 1000000 / perSecond);

        while (Clock::now() < due)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            usleep (2000);
        }
    }

    auto wall = millisecondsSince (start) / 1000.0;
    auto ticksPerSecond = (double) sysconf (_SC_CLK_TCK);
    auto percent = [&] (long ticks) { return (double) ticks / ticksPerSecond / wall * 100.0; };
    auto pageAfter = ticksOf();
    long pageTicks = 0;
    juce::String parts;

    for (size_t i = 0; i < processes.size(); ++i)
    {
        pageTicks += pageAfter[i] - pageBefore[i];
        parts << processName (processes[i]) << " " << juce::String (percent (pageAfter[i] - pageBefore[i]), 1) << ", ";
    }

    std::printf ("CPU %s for %d s: page processes %.1f %% of a core (%s), this process %.1f %%\n",
                 label, seconds, percent (pageTicks), parts.dropLastCharacters (2).toRawUTF8(),
                 percent (cpuTicks (getpid()) - hostBefore));
}
} // namespace

int main (int argc, char** argv)
{
    if (std::getenv ("DISPLAY") == nullptr || *std::getenv ("DISPLAY") == 0)
    {
        auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        execl (PLINKET_ON_DISPLAY, PLINKET_ON_DISPLAY, self.toRawUTF8(), argc > 1 ? argv[1] : (char*) nullptr, (char*) nullptr);
        std::perror (PLINKET_ON_DISPLAY);
        return 1;
    }

    GuiEnvironment gui;

    measureStart();

    // "start": the start figure alone, for comparing builds quickly.
    if (argc > 1 && juce::String (argv[1]) == "start")
        return 0;

    auto window = openTestPage();

    if (window == nullptr)
        return 1;

    measureRoundTrip (window->view());
    measureMemory (window->view());
    measureCpu (window->view(), "of an idle open page", {}, 0);
    measureCpu (window->view(), "with 30 small events/s that redraw a line of text", "tick", 30);
    measureCpu (window->view(), "with 30 small events/s that no page listener takes", "unheard", 30);
    measureCpu (window->view(), "with 30 ticks/s of two events each that no page listener takes", "unheard", 30, 2);
    std::fflush (stdout);
    return 0;
}
