// The page's process dies while the user holds a control: the page never sends
// its "end", so the editor must close the host gesture itself, render the
// change, and show its background where the page was.

#include "PluginSession.h"
#include "ScreenWindows.h"

#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <csignal>

namespace
{
enum class Victim
{
    helper,
    webProcess
};

struct Case
{
    const char* id;        // the parameter the gesture holds
    double value;          // a value set inside the gesture that changes the lead-in
    Victim victim;
};

std::ostream& operator<< (std::ostream& out, const Case& c)
{
    return out << c.id << (c.victim == Victim::helper ? ", helper killed" : ", web process killed");
}

// Records the gestures the host sees, as a VST3 host learns of them.
struct GestureLog final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begun.push_back (index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ended.push_back (index); }

    std::vector<int> begun, ended;
};

int parameterIndex (PlinketProcessor& processor, const juce::String& id)
{
    auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.parameters.getParameter (id));
    return parameter != nullptr ? parameter->getParameterIndex() : -1;
}

juce::String commName (int pid)
{
    return juce::File ("/proc/" + juce::String (pid) + "/comm").loadFileAsString().trim();
}

int webProcessOf (int helper)
{
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        const auto pid = entry.getFileName().getIntValue();
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto parent = stat.fromLastOccurrenceOf (")", false, false).trim()
                                .fromFirstOccurrenceOf (" ", false, false).getIntValue();

        if (pid > 0 && parent == helper && commName (pid).startsWith ("WebKitWebProces"))
            return pid;
    }

    return 0;
}

class PageEndTest : public testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        plinket::Source source;
        source.sampleRate = PluginSession::sampleRate;
        source.audio = plinket::test::fixtureAudio (2, (int) PluginSession::sampleRate);
        source.name = "fixture.wav";
        session.processor.replaceSource (std::move (source), true);
        session.processor.addListener (&log);
    }

    void TearDown() override
    {
        session.closeEditor();
        session.processor.removeListener (&log);
    }

    GestureLog log;
    ScreenWindows screen;
    PluginSession session;
};

TEST_P (PageEndTest, GestureEndsAndRenderGoesOn)
{
    const auto& c = GetParam();
    ASSERT_TRUE (session.openEditor());
    ASSERT_TRUE (session.waitForLeadIn());

    auto* editor = session.editor();
    const auto helper = session.page()->getHelperProcessId();
    const auto victim = c.victim == Victim::helper ? helper : webProcessOf (helper);
    ASSERT_GT (victim, 0);

    // The page opens a gesture and moves the control, as a drag does.
    session.sendFromPage (R"({ "type": "begin", "id": ")" + juce::String (c.id) + R"(" })");
    session.sendFromPage (R"({ "type": "set", "id": ")" + juce::String (c.id) + R"(", "value": )" + juce::String (c.value) + " }");
    const auto index = parameterIndex (session.processor, c.id);
    ASSERT_TRUE (desktop::pumpUntil ([&] { return ! log.begun.empty() && ! editor->renderReady(); }));
    EXPECT_EQ (log.begun, std::vector<int> { index });

    // While the gesture is open, no render starts.
    desktop::pump (300);
    EXPECT_FALSE (editor->renderReady());
    EXPECT_FALSE (editor->isRendering());

    ASSERT_EQ (::kill (victim, SIGKILL), 0);

    // The host sees the gesture end once, and the change is rendered.
    EXPECT_TRUE (desktop::pumpUntil ([&] { return ! log.ended.empty(); }, 10000));
    EXPECT_EQ (log.ended, std::vector<int> { index });
    EXPECT_TRUE (desktop::pumpUntil ([&] { return editor->renderReady(); }, 15000));
    EXPECT_EQ (editor->getOutput().sequence.hitCount, plinket::makeSequence (session.processor.settings()).hitCount);

    // The window shows its background where the page was.
    EXPECT_FALSE (session.page()->hasPageWindow());
    const auto middle = screen.area (editor->getPeer()->getNativeHandle()).getCentre();
    EXPECT_TRUE (desktop::pumpUntil ([&] { return screen.colourAt (middle) == juce::Colour (0xff151515); }, 5000))
        << screen.colourAt (middle).toDisplayString (false);
    desktop::screenshot ("page-ended-" + juce::String (c.id) + (c.victim == Victim::helper ? "-helper" : "-web"));
}

INSTANTIATE_TEST_SUITE_P (Gestures, PageEndTest,
                          testing::Values (Case { "straight.repeats", 7.0, Victim::helper },
                                           Case { "straight.repeats", 5.0, Victim::webProcess },
                                           Case { "start", 0.2, Victim::helper },
                                           Case { "end", 0.7, Victim::webProcess }),
                          [] (const testing::TestParamInfo<Case>& testInfo)
                          {
                              return juce::String (testInfo.param.id).removeCharacters (".").toStdString()
                                   + (testInfo.param.victim == Victim::helper ? "Helper" : "WebProcess");
                          });
} // namespace
