// Opens the real editor, with its web view and the page from the archive, on a
// real processor in a window, and checks the bridge from both ends:
//   - the page announces itself and receives a state whose parameters are the
//     processor's;
//   - a key pressed in the page changes a parameter, and the page computed the
//     new value from the state it received (every parameter starts away from
//     its default, so a page without that state would send something else);
//   - a click into the tempo field selects its whole text, so that what is
//     typed next replaces it (the click's mouse-up must not undo the
//     selection and leave a caret inside the old figures);
//   - the page reaches nothing outside its own files: a fetch, a socket, an
//     image, a style sheet or a script from another address is refused before
//     any connection is made;
//   - a page that floods the bridge, or posts messages nested too deeply or
//     too large to read, neither ends nor holds the window: the last command
//     of the flood wins and the page still answers;
//   - closing the editor leaves no page process behind.
// With --idle-cpu it instead measures the open editor's idle CPU use.
// Run on a virtual display with a window manager (tests/support/on-display.sh);
// xdotool drives the pointer and keyboard.

#include "editor/Editor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <iostream>
#include <set>

namespace
{
bool idleCpuMode = false;

void fail (const juce::String& why)
{
    std::cerr << "FAILED: " << why << std::endl;
    juce::JUCEApplicationBase::getInstance()->setApplicationReturnValue (1);
    juce::JUCEApplicationBase::quit();
}

int xdotool (const juce::StringArray& args)
{
    juce::ChildProcess process;
    juce::StringArray command { "xdotool" };
    command.addArray (args);

    if (! process.start (command, 0))
        return -1;

    process.waitForProcessToFinish (5000);
    return (int) process.getExitCode();
}

/** A process's parent id, or 0; a zombie counts as gone. */
int parentOf (int pid, bool& alive)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trim();
    const auto fields = juce::StringArray::fromTokens (afterName, " ", "");
    alive = fields.size() > 2 && fields[0] != "Z";
    return fields.size() > 2 ? fields[1].getIntValue() : 0;
}

bool isAlive (int pid)
{
    bool alive = false;
    parentOf (pid, alive);
    return alive;
}

std::set<int> descendantsOf (int root)
{
    std::set<int> found { root };
    bool grew = true;

    while (grew)
    {
        grew = false;

        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            const auto pid = entry.getFileName().getIntValue();
            bool alive = false;

            if (pid > 0 && found.count (pid) == 0 && found.count (parentOf (pid, alive)) > 0 && alive)
            {
                found.insert (pid);
                grew = true;
            }
        }
    }

    return found;
}

double cpuSeconds (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

    if (fields.size() < 13)
        return 0.0;

    return (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / (double) sysconf (_SC_CLK_TCK);
}

plinket::Source toneSource()
{
    plinket::Source source;
    source.name = "tone.wav";
    source.audio.setSize (2, 48000);
    source.sampleRate = 48000.0;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.audio.getNumSamples(); ++i)
            source.audio.setSample (c, i, 0.4f * std::sin ((float) i * 0.03f));

    return source;
}

/** Every parameter a little away from its default, on its own step. */
void moveAwayFromDefaults (PlinketProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto& range = ranged->getNormalisableRange();
        const auto fallback = ranged->convertFrom0to1 (ranged->getDefaultValue());
        auto target = range.snapToLegalValue (range.start + 0.37f * (range.end - range.start));

        if (std::abs (target - fallback) < 1.0e-6f)
            target = range.snapToLegalValue (range.start + 0.71f * (range.end - range.start));

        processor.setValue (ranged->paramID, target);
    }

    processor.setValue ("start", 0.1f);
    processor.setValue ("end", 0.4f);
}

/** A TCP port on this machine that counts the connections made to it: the
    stand-in for any address outside the page. */
class CountingListener
{
public:
    CountingListener()
    {
        fd = ::socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);

        if (fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&address), length) == 0 && ::listen (fd, 16) == 0
            && ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) == 0)
            port = ntohs (address.sin_port);
    }

    ~CountingListener()
    {
        if (fd >= 0)
            ::close (fd);
    }

    /** Connections made so far (each is closed at once). */
    int connections()
    {
        for (int client; (client = ::accept (fd, nullptr, nullptr)) >= 0;)
        {
            ::close (client);
            ++accepted;
        }

        return accepted;
    }

    int port = 0;

private:
    int fd = -1;
    int accepted = 0;
};

/** Every way the page could reach the address, and how each ended. */
juce::String reachOutScript (int port)
{
    return juce::String (R"js((async () => {
  const remote = "http://127.0.0.1:PORT/";
  const settle = (element, parent) => new Promise ((done) => {
    element.onload = () => done ("loaded");
    element.onerror = () => done ("refused");
    if (parent) parent.append (element);
    setTimeout (() => done ("no answer"), 5000);
  });
  const outcome = {};
  try { await fetch (remote + "data"); outcome.fetch = "fetched"; } catch (e) { outcome.fetch = "refused"; }
  outcome.socket = await new Promise ((done) => {
    try { const s = new WebSocket ("ws://127.0.0.1:PORT/"); s.onopen = () => done ("open"); s.onerror = () => done ("refused"); }
    catch (e) { done ("refused"); }
  });
  const image = new Image();
  const imageDone = settle (image);
  image.src = remote + "image.png";
  outcome.image = await imageDone;
  const sheet = Object.assign (document.createElement ("link"), { rel: "stylesheet", href: remote + "style.css" });
  outcome.style = await settle (sheet, document.head);
  outcome.script = await settle (Object.assign (document.createElement ("script"), { src: remote + "script.js" }), document.head);
  // A beacon is queued whatever the policy says: only the connection it
  // would make shows whether it got out.
  try { navigator.sendBeacon (remote + "beacon", "x"); } catch (e) {}
  return outcome;
}) ())js").replace ("PORT", juce::String (port));
}

/** Floods the bridge as a hostile page could, around one honest command. */
juce::String floodScript (int lastTempo)
{
    return juce::String (R"js((() => {
  const backend = window.__JUCE__.backend;
  const channel = window.webkit.messageHandlers.__plinket__;
  const command = (payload) => '{"eventId":"plinketCommand","payload":' + payload + '}';
  for (let i = 0; i < 20000; ++i) backend.emitEvent ("plinketCommand", { type: "set", id: "tempo", value: 40 + i % 200 });
  channel.postMessage (command ("[".repeat (60000) + "]".repeat (60000)));
  channel.postMessage (command ('{"type":"set","id":"tempo","value":41,"pad":"' + "x".repeat (32 << 20) + '"}'));
  backend.emitEvent ("plinketCommand", { type: "set", id: "tempo", value: LAST });
  return true;
}) ())js").replace ("LAST", juce::String (lastTempo));
}

class EndToEnd : public juce::Timer,
                 private juce::AudioProcessorListener
{
public:
    EndToEnd()
    {
        processor.prepareToPlay (48000.0, 512);
        processor.replaceSource (toneSource(), false);
        moveAwayFromDefaults (processor);

        // One block without a host play head puts the fallback tempo in use.
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        block.clear();
        processor.processBlock (block, midi);

        for (auto* parameter : processor.getParameters())
            presets[dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID] = parameter->getValue();

        processor.addListener (this);

        editor.reset (dynamic_cast<PlinketEditor*> (processor.createEditorIfNeeded()));
        window = std::make_unique<juce::DocumentWindow> ("ZOLV Plinket", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        window->setContentNonOwned (editor.get(), true);
        window->setTopLeftPosition (40, 40);
        window->setVisible (true);

        started = juce::Time::getMillisecondCounterHiRes();
        startTimer (50);
    }

    ~EndToEnd() override
    {
        processor.removeListener (this);
    }

    void timerCallback() override
    {
        const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        switch (step)
        {
            case Step::waitForPage: return waitForPage (elapsed);
            case Step::pressKeys: return pressKeys (elapsed);
            case Step::leaveField: return leaveField (elapsed);
            case Step::clickField: return clickField (elapsed);
            case Step::typeIntoField: return typeIntoField (elapsed);
            case Step::reachOut: return reachOut (elapsed);
            case Step::flood: return flood (elapsed);
            case Step::measureIdle: return measureIdle (elapsed);
            case Step::waitForExit: return waitForExit (elapsed);
        }
    }

private:
    enum class Step
    {
        waitForPage,
        pressKeys,
        leaveField,
        clickField,
        typeIntoField,
        reachOut,
        flood,
        measureIdle,
        waitForExit
    };

    void waitForPage (double elapsed)
    {
        if (elapsed > 30.0)
            return fail ("the page never sent \"ready\" and received a state");

        if (! editor->isPageReady() || editor->getPublishedState().isEmpty())
            return;

        const auto state = juce::JSON::parse (editor->getPublishedState());
        auto* parameters = state["parameters"].getDynamicObject();

        if (parameters == nullptr || parameters->getProperties().size() != processor.getParameters().size())
            return fail ("the state carries no complete parameter set");

        for (const auto& property : parameters->getProperties())
        {
            const auto expected = std::round (processor.value (property.name.toString()) * 10000.0) / 10000.0;

            if ((double) property.value != expected)
                return fail ("state parameter " + property.name.toString() + " is " + property.value.toString()
                             + ", the processor holds " + juce::String (expected));
        }

        helperPid = editor->getWebView()->getHelperProcessId();
        std::cout << "page ready after " << elapsed << " s; helper pid " << helperPid << std::endl;

        if (idleCpuMode)
        {
            step = Step::measureIdle;
            phaseStart = elapsed;
            return;
        }

        // Focus the page by clicking its top-left corner, away from any control.
        const auto corner = editor->getScreenPosition() + juce::Point<int> (3, 3);
        xdotool ({ "mousemove", juce::String (corner.x), juce::String (corner.y), "click", "1" });
        step = Step::pressKeys;
        phaseStart = elapsed;
    }

    void pressKeys (double elapsed)
    {
        if (! changedIds.empty())
            return checkChange();

        if (elapsed - phaseStart > 60.0 || presses > 60)
            return fail ("no key press in the page changed a parameter");

        if (elapsed - lastPress < 0.3)
            return;

        xdotool ({ "key", "Tab" });
        xdotool ({ "key", "Up" });
        ++presses;
        lastPress = elapsed;
    }

    void checkChange()
    {
        for (const auto& id : changedIds)
        {
            auto* parameter = processor.parameters.getParameter (id);
            const auto now = parameter->getValue();
            const auto step0to1 = parameter->getNormalisableRange().interval
                                / (parameter->getNormalisableRange().end - parameter->getNormalisableRange().start);

            std::cout << "page changed " << id << " from " << presets[id] << " to " << now << " (0..1)" << std::endl;

            if (std::abs (now - presets[id]) > step0to1 * 1.01f + 1.0e-6f)
                return fail (id + " moved by more than one step: the page did not start from the published state");
        }

        clickIntoTempoField();
    }

    /** The keys above may have left the focus in the tempo field, and a
        click on the page's bare surface keeps it there (nothing on the page
        is selectable): Escape leaves the field without a change, and the
        click comes once the page says no field has the focus. */
    void clickIntoTempoField()
    {
        changedIds.clear();
        step = Step::leaveField;
        phaseStart = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        xdotool ({ "key", "Escape" });
    }

    /** Asks the page which element has the focus; the answer arrives in
        focusedTag on a later turn of the loop. */
    void askForFocus()
    {
        if (focusQuestionOpen)
            return;

        focusQuestionOpen = true;
        editor->getWebView()->evaluateJavascript ("document.activeElement ? document.activeElement.tagName : ''",
                                                  [this] (const juce::var& tag)
                                                  {
                                                      focusedTag = tag.toString();
                                                      focusQuestionOpen = false;
                                                  });
    }

    void leaveField (double elapsed)
    {
        if (focusedTag == "INPUT" || focusedTag.isEmpty())
        {
            if (elapsed - phaseStart > 20.0)
                return fail ("Escape never took the focus out of the page's field");

            return askForFocus();
        }

        // Into the middle of the tempo field's figures (right-aligned in the
        // field at 574..607 by 8.5..28.5 of the 680 by 350 design).
        const auto scale = (double) editor->getWidth() / 680.0;
        const auto target = editor->getScreenPosition() + juce::Point<int> (juce::roundToInt (595.0 * scale),
                                                                             juce::roundToInt (18.5 * scale));
        xdotool ({ "mousemove", juce::String (target.x), juce::String (target.y), "click", "1" });
        focusedTag = {};
        step = Step::clickField;
        phaseStart = elapsed;
    }

    void clickField (double elapsed)
    {
        if (focusedTag != "INPUT")
        {
            if (elapsed - phaseStart > 20.0)
                return fail ("a click on the tempo field gave it no focus");

            return askForFocus();
        }

        xdotool ({ "type", "--delay", "50", "96" });
        xdotool ({ "key", "Return" });
        step = Step::typeIntoField;
        phaseStart = elapsed;
    }

    void typeIntoField (double elapsed)
    {
        if (changedIds.count ("tempo") == 0)
        {
            if (elapsed - phaseStart > 20.0)
                fail ("typing into the tempo field changed no tempo");

            return;
        }

        const auto tempo = processor.value ("tempo");
        std::cout << "typed 96 into the clicked tempo field: tempo " << tempo << std::endl;

        if (std::abs (tempo - 96.0f) > 1.0e-3f)
            return fail ("the tempo field kept part of its old text: the click did not leave it all selected");

        startReachingOut();
    }

    void startReachingOut()
    {
        step = Step::reachOut;
        phaseStart = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        answer = juce::var();

        if (listener.port == 0)
            return fail ("no local port to reach out to");

        editor->getWebView()->evaluateJavascript (reachOutScript (listener.port), [this] (const juce::var& outcome)
                                                  { answer = outcome.isObject() ? outcome : juce::var ("no outcome"); });
    }

    void reachOut (double elapsed)
    {
        // Taken (and closed) at once, so that a request which did get
        // through ends instead of waiting for an answer.
        listener.connections();

        if (answer.isVoid())
        {
            if (elapsed - phaseStart > 30.0)
                fail ("the page never told how its requests ended");

            return;
        }

        const auto outcome = juce::JSON::toString (answer, true);
        std::cout << "requests to another address: " << outcome << "; connections " << listener.connections() << std::endl;

        for (const auto* kind : { "fetch", "socket", "image", "style", "script" })
            if (answer[kind].toString() != "refused")
                return fail (juce::String ("the page's ") + kind + " to another address was not refused: " + outcome);

        // A beacon goes out after the script has returned: give it time to arrive.
        juce::Thread::sleep (500);

        if (listener.connections() > 0)
            return fail ("the page connected to another address");

        step = Step::flood;
        phaseStart = elapsed;
        answer = juce::var();
        editor->getWebView()->evaluateJavascript (floodScript (123), [this] (const juce::var& v) { answer = v; });
    }

    void flood (double elapsed)
    {
        if (! (bool) answer || std::abs (processor.value ("tempo") - 123.0f) > 1.0e-3f)
        {
            if (elapsed - phaseStart > 60.0)
                fail ("after a flood of messages the page's last command never arrived (tempo "
                      + juce::String (processor.value ("tempo")) + ")");

            return;
        }

        std::cout << "a flood and oversized messages later, tempo " << processor.value ("tempo") << " after "
                  << elapsed - phaseStart << " s" << std::endl;
        closeEditor();
    }

    void measureIdle (double elapsed)
    {
        constexpr double settle = 2.0, span = 10.0;

        if (elapsed - phaseStart < settle)
            return;

        if (cpuAtStart < 0.0)
        {
            idleProcesses = descendantsOf (helperPid);
            idleProcesses.insert (getpid());
            cpuAtStart = totalCpu();
            measureStart = elapsed;
            return;
        }

        if (elapsed - measureStart < span)
            return;

        const auto pluginCpu = cpuSeconds (getpid()) - ownCpuAtStart;
        const auto total = totalCpu() - cpuAtStart;
        std::cout << "idle CPU of the open editor over " << span << " s: " << 100.0 * total / span
                  << " % of a core (plug-in process " << 100.0 * pluginCpu / span << " %, page processes "
                  << 100.0 * (total - pluginCpu) / span << " %)" << std::endl;
        closeEditor();
    }

    double totalCpu()
    {
        double sum = 0.0;

        for (auto pid : idleProcesses)
            sum += cpuSeconds (pid);

        if (ownCpuAtStart < 0.0)
            ownCpuAtStart = cpuSeconds (getpid());

        return sum;
    }

    void closeEditor()
    {
        pageProcesses = descendantsOf (helperPid);
        window.reset();
        editor.reset();
        step = Step::waitForExit;
        phaseStart = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    }

    void waitForExit (double elapsed)
    {
        const auto left = std::count_if (pageProcesses.begin(), pageProcesses.end(), isAlive);

        if (left == 0)
        {
            std::cout << "closed; " << pageProcesses.size() << " page processes gone" << std::endl;
            juce::JUCEApplicationBase::quit();
        }
        else if (elapsed - phaseStart > 10.0)
        {
            fail (juce::String ((int) left) + " page processes outlived the editor");
        }
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (step == Step::pressKeys || step == Step::leaveField || step == Step::clickField
            || step == Step::typeIntoField)
            changedIds.insert (dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->paramID);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    PlinketProcessor processor;
    std::unique_ptr<PlinketEditor> editor;
    std::unique_ptr<juce::DocumentWindow> window;
    std::map<juce::String, float> presets;
    std::set<juce::String> changedIds;
    CountingListener listener;
    juce::var answer;
    juce::String focusedTag;
    bool focusQuestionOpen = false;
    std::set<int> pageProcesses, idleProcesses;
    Step step = Step::waitForPage;
    double started = 0.0, phaseStart = 0.0, lastPress = 0.0, measureStart = 0.0;
    double cpuAtStart = -1.0, ownCpuAtStart = -1.0;
    int helperPid = 0, presses = 0;
};

class EndToEndApp : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "plinket_editor_e2e"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override {}
    void resumed() override {}
    void systemRequestedQuit() override { quit(); }
    void unhandledException (const std::exception*, const juce::String&, int) override {}

    void initialise (const juce::String&) override
    {
        test = std::make_unique<EndToEnd>();
        watchdog = std::make_unique<Watchdog>();
    }

    void shutdown() override
    {
        test.reset();
        watchdog.reset();
    }

private:
    struct Watchdog : juce::Timer
    {
        Watchdog() { startTimer (150000); }
        void timerCallback() override { fail ("timed out"); }
    };

    std::unique_ptr<EndToEnd> test;
    std::unique_ptr<Watchdog> watchdog;
};
} // namespace

int main (int argc, char* argv[])
{
    idleCpuMode = argc > 1 && juce::String (argv[1]) == "--idle-cpu";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new EndToEndApp(); };
    return juce::JUCEApplicationBase::main();
}
