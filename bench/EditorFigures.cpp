// Figures of the open plug-in window with the real page in the web view, on a
// virtual display, each next to an anchor measured in the same run: a bare
// window of the web view's helper showing an empty page. The ratios (ours ÷
// bare) hold on a busy machine where the absolute figures drift. Prints
// figures; never fails on them.
//
//   open       editor created → the page shows the first native state
//   reopen     the same, for a window opened again in the same process a
//              moment (two seconds) after it was closed
//   idle CPU   window open, lead-in ready, transport stopped: the host's
//              process (every thread of it but the audio thread: the message
//              thread and the web view's writer among them) + the page's
//              processes
//   playing    a looping preview: the page's processes
//   memory     PSS of the page's processes and what the process itself grew
//              by, for one window and for a second instance's window; and what
//              the second window's page processes hold alone (private)

#include "tests/drag/PluginSession.h"

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace
{
// User + system CPU time, in clock ticks, of one /proc stat file.
long cpuTicks (const juce::File& stat)
{
    juce::StringArray fields;
    fields.addTokens (stat.loadFileAsString().fromLastOccurrenceOf (")", false, false), " ", "");
    fields.removeEmptyStrings();
    return fields.size() > 12 ? fields[11].getLargeIntValue() + fields[12].getLargeIntValue() : 0;
}

std::vector<int> processTree (int pid)
{
    std::vector<int> tree { pid };

    for (size_t i = 0; i < tree.size(); ++i)
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
            if (entry.getFileName().containsOnly ("0123456789")
                && entry.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false)
                       .trim().fromFirstOccurrenceOf (" ", false, false).getIntValue() == tree[i])
                tree.push_back (entry.getFileName().getIntValue());

    return tree;
}

/** The sum of the processes' smaps_rollup fields that begin with the prefix, in MB. */
double smapsMegabytes (const std::vector<int>& pids, const juce::String& prefix)
{
    long kilobytes = 0;

    for (auto pid : pids)
    {
        juce::StringArray lines;
        lines.addLines (juce::File ("/proc/" + juce::String (pid) + "/smaps_rollup").loadFileAsString());

        for (const auto& line : lines)
            if (line.startsWith (prefix))
                kilobytes += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    }

    return (double) kilobytes / 1024.0;
}

/** Proportional set size of the processes, in MB. */
double pssMegabytes (const std::vector<int>& pids)
{
    return smapsMegabytes (pids, "Pss:");
}

/** Memory only these processes hold (unshared), in MB: unlike PSS, it does
    not change with other processes on the machine that map the same files. */
double privateMegabytes (const std::vector<int>& pids)
{
    return smapsMegabytes (pids, "Private_");
}

struct Load
{
    double host = 0.0, pages = 0.0;  // per cent of one core

    double total() const { return host + pages; }
};

// CPU of this process's threads but its audio thread, whose work is the
// processor's and not the window's.
long hostTicks()
{
    long sum = 0;

    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() != PluginSession::audioThreadName)
            sum += cpuTicks (task.getChildFile ("stat"));

    return sum;
}

// CPU of the host's process (as hostTicks) and of the page processes over
// some seconds of running the message loop.
Load measureLoad (int helperPid, int seconds)
{
    const auto helpers = processTree (helperPid);

    auto pageTicks = [&]
    {
        long sum = 0;

        for (auto pid : helpers)
            sum += cpuTicks (juce::File ("/proc/" + juce::String (pid) + "/stat"));

        return sum;
    };

    const auto selfBefore = hostTicks(), pagesBefore = pageTicks();
    desktop::pumpAsAHost (seconds * 1000);
    const auto selfAfter = hostTicks(), pagesAfter = pageTicks();

    const auto perCent = 100.0 / ((double) sysconf (_SC_CLK_TCK) * seconds);
    return { (double) (selfAfter - selfBefore) * perCent, (double) (pagesAfter - pagesBefore) * perCent };
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

juce::String ratio (double ours, double bare)
{
    return bare > 0.0 ? juce::String (ours / bare, 2) + " x bare" : juce::String ("bare measured 0");
}

// The anchor ----------------------------------------------------------------

class BareView final : public PlinketWebView
{
public:
    BareView()
        : PlinketWebView (Options().withResourceProvider ([] (const juce::String&) -> std::optional<Resource>
          {
              const juce::String page ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body></body></html>");
              Resource resource { {}, "text/html" };
              resource.data.resize (page.getNumBytesAsUTF8());
              std::memcpy (resource.data.data(), page.toRawUTF8(), resource.data.size());
              return resource;
          }))
    {
    }

    void pageFinishedLoading (const juce::String&) override { loaded = true; }

    bool loaded = false;
};

/** A top-level window holding only the web view, at the editor's size. */
class BareWindow final : public juce::Component
{
public:
    BareWindow (int width, int height)
    {
        setOpaque (true);
        addAndMakeVisible (view);
        setSize (width, height);
        addToDesktop (0);
        setVisible (true);
        view.goToURL (PlinketWebView::getResourceProviderRoot());
    }

    ~BareWindow() override { removeFromDesktop(); }

    void resized() override { view.setBounds (getLocalBounds()); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    BareView view;
};

struct Figures
{
    double firstOpen = 0.0, reopen = 0.0;
    Load idle, playing;
    double pssFirst = 0.0, pssSecond = 0.0, privateSecond = 0.0;
    int width = 0, height = 0;
};

constexpr int openRuns = 5;

// Between closing a window and opening it again: a user's moment.
constexpr int reopenPause = 2000;

Figures measureBare (int width, int height)
{
    Figures bare;
    std::vector<double> opens;

    for (int run = 0; run < openRuns + 1; ++run)
    {
        if (run > 0)
            desktop::pump (reopenPause);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        BareWindow window (width, height);

        if (! desktop::pumpUntil ([&] { return window.view.loaded; }, 15000))
            return bare;

        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

        if (run == 0)
            bare.firstOpen = elapsed;
        else
            opens.push_back (elapsed);

        if (run == openRuns)
        {
            desktop::pump (1000);
            const auto first = processTree (window.view.getHelperProcessId());
            bare.pssFirst = pssMegabytes (first);

            // What the second window adds: a second helper also shares pages
            // with the first, so both are counted again.
            BareWindow second (width, height);
            desktop::pumpUntil ([&] { return second.view.loaded; }, 15000);
            desktop::pump (1000);
            const auto secondPages = processTree (second.view.getHelperProcessId());
            auto both = secondPages;
            both.insert (both.end(), first.begin(), first.end());
            bare.pssSecond = pssMegabytes (both) - bare.pssFirst;
            bare.privateSecond = privateMegabytes (secondPages);

            bare.idle = measureLoad (window.view.getHelperProcessId(), 5);
        }
    }

    bare.reopen = median (opens);
    return bare;
}

// Ours -----------------------------------------------------------------------

/** Opens the session's window and waits for the page's first state; the
    time taken, or a negative value when the page did not come up. */
double timeOpen (PluginSession& session)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    return session.openEditor() ? juce::Time::getMillisecondCounterHiRes() - start : -1.0;
}

/** Closes the window and opens it again, a user's moment later. */
bool measureReopens (PluginSession& session, Figures& ours)
{
    std::vector<double> opens;

    for (int run = 0; run < openRuns; ++run)
    {
        session.closeEditor();
        desktop::pump (reopenPause);
        opens.push_back (timeOpen (session));

        if (opens.back() < 0.0)
            return false;
    }

    ours.reopen = median (opens);
    return true;
}

double processPss()
{
    return pssMegabytes ({ (int) getpid() });
}

void report (const Figures& ours, const Figures& bare)
{
    auto line = [] (const juce::String& what, double value, const char* unit, double anchor)
    {
        std::cout << what << ": " << juce::String (value, 1) << " " << unit << " (bare " << juce::String (anchor, 1)
                  << " " << unit << ", " << ratio (value, anchor) << ")" << std::endl;
    };

    line ("window open -> page shows the first state, first window in the process", ours.firstOpen, "ms", bare.firstOpen);
    line ("window reopened in the same process, median of " + juce::String (openRuns), ours.reopen, "ms", bare.reopen);
    std::cout << "CPU, window open, result ready, transport stopped: host process " << juce::String (ours.idle.host, 1)
              << " %, page processes " << juce::String (ours.idle.pages, 1) << " % of a core" << std::endl;
    line ("  in all", ours.idle.total(), "% of a core", bare.idle.total());
    std::cout << "  (bare window idle: host process " << juce::String (bare.idle.host, 1) << " %, page processes "
              << juce::String (bare.idle.pages, 1) << " %; the CPU ratios are to the bare window's total)" << std::endl;
    std::cout << "CPU while a looping preview plays: host process " << juce::String (ours.playing.host, 1) << " %" << std::endl;
    line ("  page processes", ours.playing.pages, "% of a core", bare.idle.total());
    line ("memory (PSS) of the first window: page processes + the process's growth", ours.pssFirst, "MB", bare.pssFirst);
    line ("memory (PSS) of a second instance's window, both open", ours.pssSecond, "MB", bare.pssSecond);
    line ("  of which its page processes hold alone (private)", ours.privateSecond, "MB", bare.privateSecond);
}
} // namespace

int main()
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plinket-figures", "");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    {
        juce::ScopedJuceInitialiser_GUI gui;

        const auto phrase = Phrase::make (home.getChildFile ("phrase"));
        Figures ours;

        // The anchor first, at the editor's own size: nothing of ours has run
        // yet, so no page of ours shares (and so shrinks) its memory figures.
        {
            PluginSession sizing;
            const PlinketEditor withoutPage (sizing.processor, [] (const juce::Identifier&, const juce::var&) {});
            ours.width = withoutPage.getWidth();
            ours.height = withoutPage.getHeight();
        }

        const auto bare = measureBare (ours.width, ours.height);
        desktop::pump (500);

        PluginSession session;
        const auto before = processPss();
        ours.firstOpen = timeOpen (session);

        // The dialog's answer, straight into the load path.
        if (! phrase || ours.firstOpen < 0.0 || (session.editor()->sourceChosen (phrase->wav), ! session.waitForLeadIn()))
        {
            std::cout << "no lead-in to measure with" << std::endl;
            return 1;
        }

        desktop::pump (1000);
        ours.idle = measureLoad (session.page()->getHelperProcessId(), 5);
        ours.pssFirst = pssMegabytes (processTree (session.page()->getHelperProcessId())) + processPss() - before;

        session.processor.setValue ("loop", 1.0f);
        session.waitForLeadIn();
        session.editor()->receiveCommand (juce::JSON::parse (R"({ "type": "listen" })"));
        desktop::pump (500);
        ours.playing = measureLoad (session.page()->getHelperProcessId(), 5);
        session.editor()->receiveCommand (juce::JSON::parse (R"({ "type": "listen" })"));

        {
            const auto firstPages = processTree (session.page()->getHelperProcessId());
            const auto withOne = processPss() + pssMegabytes (firstPages);
            PluginSession second;

            if (second.openEditor() && (second.editor()->sourceChosen (phrase->wav), second.waitForLeadIn()))
            {
                desktop::pump (1000);
                const auto secondPages = processTree (second.page()->getHelperProcessId());
                auto pages = secondPages;
                pages.insert (pages.end(), firstPages.begin(), firstPages.end());
                ours.pssSecond = processPss() + pssMegabytes (pages) - withOne;
                ours.privateSecond = privateMegabytes (secondPages);
            }
        }

        // Last, since a closed window leaves a spare page behind.
        if (! measureReopens (session, ours))
        {
            std::cout << "the editor's page did not come up again" << std::endl;
            return 1;
        }

        report (ours, bare);
    }

    home.deleteRecursively();
    return 0;
}
