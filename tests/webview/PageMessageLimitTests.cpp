// A page message longer than the component accepts stops in the helper, where
// WebKit hands it over: it never crosses the channel, so the host's GUI thread
// neither reads nor holds it, and the messages after it arrive as usual.

#include "WebViewTestHarness.h"
#include "webview/WebViewScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace webviewtest;

namespace
{
const char* const dropLine = "plinket-webview-helper: dropped a page message of ";

/** Until stopCapturing(), standard error is a file: the helper started
    meanwhile keeps it as its own, the test gets its own back. */
class HelperErrorOutput
{
public:
    HelperErrorOutput()
    {
        ::fflush (stderr);
        saved = ::dup (2);
        const auto fd = ::open (file.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (fd, 2);
        ::close (fd);
    }

    ~HelperErrorOutput() { stopCapturing(); }

    void stopCapturing()
    {
        if (saved < 0)
            return;

        ::dup2 (saved, 2);
        ::close (saved);
        saved = -1;
    }

    /** The lines the helper wrote that start like `prefix`. */
    juce::StringArray linesStartingWith (const juce::String& prefix) const
    {
        juce::StringArray found;

        for (const auto& line : juce::StringArray::fromLines (file.getFile().loadFileAsString()))
            if (line.startsWith (prefix))
                found.add (line);

        return found;
    }

private:
    juce::TemporaryFile file;
    int saved = -1;
};

/** A value from /proc/self/status, in kB. */
long ownStatusKilobytes (const std::string& field)
{
    std::ifstream status ("/proc/self/status");

    for (std::string line; std::getline (status, line);)
        if (line.rfind (field + ":", 0) == 0)
            return std::stol (line.substr (field.size() + 1));

    return -1;
}

/** Lets VmHWM start again from the present resident size. */
void resetPeakMemory()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

/** A script that posts, straight to the channel, an "echo" message of exactly
    `bytes` bytes of UTF-8 whose payload is the string "<tag>:…", filled with
    "a" or, when `wide`, with "é" (two bytes, one UTF-16 unit). */
juce::String postEcho (const juce::String& tag, size_t bytes, bool wide = false)
{
    return "(() => { const head = '{\"eventId\":\"echo\",\"payload\":\"" + tag + ":'; const tail = '\"}';"
           " const fill = " + juce::String ((juce::int64) bytes) + " - head.length - tail.length;"
           + (wide ? " const body = '\\u00e9'.repeat (Math.floor (fill / 2)) + 'a'.repeat (fill % 2);"
                   : " const body = 'a'.repeat (fill);")
           + " window.webkit.messageHandlers.__plinket__.postMessage (head + body + tail); })();";
}

juce::String dropped (const juce::String& size)
{
    return dropLine + size + " (at most " + juce::String ((juce::int64) plinket::webview::maxScriptMessageBytes) + " bytes are passed on)";
}

class PageMessageLimit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = openTestPage();
        helperOutput.stopCapturing();
        ASSERT_NE (window, nullptr) << "the test page did not come up";
    }

    void TearDown() override
    {
        window.reset();
        pumpFor (20);
    }

    /** Whether the echo of that tag has arrived. */
    bool echoed (const juce::String& tag)
    {
        const auto& payloads = window->view().events ("echo");
        return std::any_of (payloads.begin(), payloads.end(), [&] (const juce::var& p) { return p.toString().upToFirstOccurrenceOf (":", false, false) == tag; });
    }

    HelperErrorOutput helperOutput;
    std::unique_ptr<TestWindow> window;
};
} // namespace

TEST_F (PageMessageLimit, ThirtyTwoMegabytesStopInTheHelperAndTheNextMessageArrives)
{
    auto& view = window->view();
    const auto residentBefore = ownStatusKilobytes ("VmRSS");
    resetPeakMemory();

    const auto start = std::chrono::steady_clock::now();
    view.evaluateJavascript (postEcho ("huge", 32 * 1024 * 1024) + postEcho ("after", 100), {});
    ASSERT_TRUE (pumpUntil ([&] { return echoed ("after"); })) << "the message after the long one never arrived";
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    RecordProperty ("seconds to the next message", std::to_string (seconds));

    EXPECT_FALSE (echoed ("huge"));

    // Had the message crossed the channel, the component would have held all
    // of it before refusing it: 32 MB at least.
    const auto peakGrowth = ownStatusKilobytes ("VmHWM") - residentBefore;
    EXPECT_LT (peakGrowth, 8 * 1024) << "kB more at the peak";

    EXPECT_EQ (helperOutput.linesStartingWith (dropLine), juce::StringArray (dropped (juce::String (32 * 1024 * 1024) + " UTF-16 units")));
}

TEST_F (PageMessageLimit, TheHelperPassesOnExactlyWhatTheComponentAccepts)
{
    const auto limit = plinket::webview::maxScriptMessageBytes;

    const struct
    {
        const char* tag;
        size_t bytes;
        bool wide;
        bool arrives;
    } messages[] = {
        { "longest", limit, false, true },
        { "longestWide", limit, true, true },
        { "over", limit + 1, false, false },     // more UTF-16 units than the limit has bytes
        { "overWide", limit + 1, true, false }, // fewer units, but too many bytes
    };

    juce::String script;

    for (const auto& m : messages)
        script << postEcho (m.tag, m.bytes, m.wide);

    window->view().evaluateJavascript (script + postEcho ("after", 100), {});
    ASSERT_TRUE (pumpUntil ([&] { return echoed ("after"); }));

    for (const auto& m : messages)
        EXPECT_EQ (echoed (m.tag), m.arrives) << m.tag;

    // The component refuses the longer ones too: only the helper's lines show
    // that they stopped there.
    EXPECT_EQ (helperOutput.linesStartingWith (dropLine),
               juce::StringArray (dropped (juce::String ((juce::int64) limit + 1) + " UTF-16 units"),
                                  dropped (juce::String ((juce::int64) limit + 1) + " bytes")));
}
