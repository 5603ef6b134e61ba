// Figures of the open plug-in window with the real page in the web view, on a
// virtual display: how long the page takes to show the native state after the
// editor opens, and what the open window costs in CPU when idle with a result
// ready and while a preview plays. Prints figures; never fails on them.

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

struct Load
{
    double messageThread = 0.0, webView = 0.0;  // per cent of one core
};

// CPU of the message thread (where the editor lives) and of the web view's
// processes over a few seconds of running the message loop.
Load measureLoad (PluginSession& session, int seconds)
{
    const auto self = juce::File ("/proc/self/task/" + juce::String ((int) getpid()) + "/stat");
    const auto helpers = processTree (session.page()->getPageHostProcessId());

    auto webViewTicks = [&]
    {
        long sum = 0;

        for (auto pid : helpers)
            sum += cpuTicks (juce::File ("/proc/" + juce::String (pid) + "/stat"));

        return sum;
    };

    const auto selfBefore = cpuTicks (self), webBefore = webViewTicks();
    desktop::pump (seconds * 1000);
    const auto selfAfter = cpuTicks (self), webAfter = webViewTicks();

    const auto perCent = 100.0 / ((double) sysconf (_SC_CLK_TCK) * seconds);
    return { (double) (selfAfter - selfBefore) * perCent, (double) (webAfter - webBefore) * perCent };
}

void print (const char* what, const Load& load)
{
    std::cout << what << ": editor (message thread) " << juce::String (load.messageThread, 1) << " %, web view processes "
              << juce::String (load.webView, 1) << " % of a core" << std::endl;
}
} // namespace

int main()
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plinket-figures", "");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    {
        juce::ScopedJuceInitialiser_GUI gui;

        PluginSession session;
        const auto phrase = Phrase::make (home.getChildFile ("phrase"));

        std::vector<double> openTimes;

        for (int run = 0; run < 5; ++run)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();

            if (! session.openEditor())
            {
                std::cout << "the editor's page did not come up" << std::endl;
                return 1;
            }

            openTimes.push_back (juce::Time::getMillisecondCounterHiRes() - start);
            session.closeEditor();
            desktop::pump (500);
        }

        std::sort (openTimes.begin(), openTimes.end());
        std::cout << "editor open to the page's first accepted state: median " << juce::roundToInt (openTimes[2])
                  << " ms (min " << juce::roundToInt (openTimes.front()) << ", max " << juce::roundToInt (openTimes.back())
                  << ", 5 runs)" << std::endl;

        // The dialog's answer, straight into the load path.
        if (! phrase || ! session.openEditor() || (session.editor()->sourceChosen (phrase->wav), ! session.waitForLeadIn()))
        {
            std::cout << "no lead-in to measure with" << std::endl;
            return 1;
        }

        desktop::pump (1000);
        print ("idle with a result ready", measureLoad (session, 5));

        session.processor.setValue ("loop", 1.0f);
        session.waitForLeadIn();
        session.editor()->receiveCommand (juce::JSON::parse (R"({ "type": "listen" })"));
        desktop::pump (500);
        print ("while a preview plays (looping)", measureLoad (session, 5));
        session.editor()->receiveCommand (juce::JSON::parse (R"({ "type": "listen" })"));
    }

    home.deleteRecursively();
    return 0;
}
