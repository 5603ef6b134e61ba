/*
 * Runs a plug-in processor and its editor inside the test process, with an audio thread in the
 * host's role and page scripts in the user's. The constructor prepares the processor and starts
 * the thread, which processes blocks until the destructor stops it, whether or not an editor is
 * open. Atomic flags and a peak value carry state between that thread and the test. Page helpers
 * build a script, pass it to `evaluate` and pump the message loop until its answer arrives, so
 * they need an open editor. Clicks go through the desktop pointer, at positions measured in the
 * page.
 */
#include "PluginSession.h"

#include <pthread.h>

#include <chrono>

namespace
{
constexpr int blockSize = 480;
const juce::Point<int> windowPosition { 40, 40 };

// A JSON string is also a JavaScript string literal, so a selector containing quotes or
// backslashes can be pasted into a script.
juce::String quoted (const juce::String& text) { return juce::JSON::toString (text); }

// True only if the program starts, finishes within 30 seconds and exits with 0. The zero stream
// flags leave its output uncaptured.
bool run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    return process.start (command, 0) && process.waitForProcessToFinish (30000) && process.getExitCode() == 0;
}
} // namespace

std::optional<Phrase> Phrase::make (const juce::File& folder, const juce::String& words)
{
    Phrase phrase { folder.getChildFile ("phrase.wav"), folder.getChildFile ("phrase.flac"), folder.getChildFile ("phrase.aiff") };

    // The order matters: both conversions read the WAV that the first command writes. The first
    // failure skips the rest and yields no phrase, though files already written stay in the
    // folder.
    if (folder.createDirectory()
        && run ({ "espeak-ng", "-w", phrase.wav.getFullPathName(), words })
        && run ({ "sox", phrase.wav.getFullPathName(), phrase.flac.getFullPathName() })
        && run ({ "sox", phrase.wav.getFullPathName(), phrase.aiff.getFullPathName() }))
        return phrase;

    return std::nullopt;
}

// A host's play head: a steady tempo and 4/4, the transport as the test sets it.
class PluginSession::PlayHead final : public juce::AudioPlayHead
{
public:
    explicit PlayHead (const std::atomic<bool>& playingToUse) : playing (playingToUse) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (hostTempo);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (playing.load());
        return info;
    }

private:
    // Refers to the session's own flag, so a change by the test shows at the next position query.
    const std::atomic<bool>& playing;
};

// The host's window around the editor: follows the editor's size, as a host
// does when the plug-in asks for another, at the editor's scale.
class PluginSession::HostWindow final : public juce::Component
{
public:
    explicit HostWindow (juce::Component& content)
    {
        setOpaque (true);
        addAndMakeVisible (content);
        setSize (content.getBoundsInParent().getWidth(), content.getBoundsInParent().getHeight());
        addToDesktop (0);
        setTopLeftPosition (windowPosition);
        setVisible (true);
    }

    ~HostWindow() override
    {
        removeFromDesktop();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // Bounds in the parent include the editor's transform: an editor 680 wide at scale 1.5 makes
    // this window 1020 wide.
    void childBoundsChanged (juce::Component* child) override
    {
        if (child != nullptr)
            setSize (child->getBoundsInParent().getWidth(), child->getBoundsInParent().getHeight());
    }
};

PluginSession::PluginSession()
    : playHead (std::make_unique<PlayHead> (transportPlaying))
{
    processor.setPlayHead (playHead.get());
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    // Started last, because the thread calls `processBlock` at once and needs the play head and
    // the prepared processor.
    audioThread = std::thread ([this] { runAudio(); });
}

PluginSession::~PluginSession()
{
    closeEditor();
    // The thread must be joined before resources are released, as it may still be inside a block.
    // A thread left joinable would also terminate the program when destroyed.
    stopAudio = true;
    audioThread.join();
    processor.releaseResources();
}

void PluginSession::runAudio()
{
    // Named, so that figures of the window can leave the audio work out.
    pthread_setname_np (pthread_self(), PluginSession::audioThreadName);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const auto step = juce::MathConstants<double>::twoPi * 440.0 / sampleRate;
    // 480 samples at 48000 Hz give 10000 microseconds per block.
    const auto period = std::chrono::microseconds ((int) (1.0e6 * blockSize / sampleRate));
    auto next = std::chrono::steady_clock::now();

    while (! stopAudio)
    {
        const auto tone = testSignal.load();

        for (int i = 0; i < blockSize; ++i)
        {
            const auto sample = tone ? 0.5f * (float) std::sin (phase) : 0.0f;
            // The phase advances during silence too, and wraps at a full turn so that it stays
            // small and precise.
            phase = std::fmod (phase + step, juce::MathConstants<double>::twoPi);

            // Both channels are refilled for each block, since `processBlock` leaves its output in
            // the same buffer.
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.setSample (channel, i, sample);
        }

        {
            // Held for the block alone, so that other threads can take the callback lock while
            // this one sleeps.
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (buffer, midi);
        }

        // While the input is silent, whatever comes out is the plug-in's own.
        if (! tone)
        {
            const auto peak = buffer.getMagnitude (0, blockSize);

            if (peak > outputPeak.load())
                outputPeak = peak;
        }

        // Deadlines are counted from the previous deadline, not from the present time, so delays
        // don't add up. After a late block the sleep returns at once until the thread has caught
        // up.
        next += period;
        std::this_thread::sleep_until (next);
    }
}

bool PluginSession::openEditor (float scale)
{
    if (openedEditor != nullptr)
        return true;

    openedEditor = std::make_unique<PlinketEditor> (processor);

    // Set before the host window exists, because that window takes its first size from the
    // editor's scaled bounds.
    if (scale != 1.0f)
        openedEditor->setScaleFactor (scale);
    window = std::make_unique<HostWindow> (*openedEditor);

    // Scripts sent before the page has loaded are never answered, so the page's
    // own "ready" comes first. The first state the page accepts says the host
    // supplies the tempo; the page's default state does not.
    return desktop::pumpUntil ([this] { return page() != nullptr && page()->hasPageWindow() && openedEditor->isPageReady(); }, 15000)
        && waitForPage ("document.querySelector ('.tempo-caption')?.textContent === 'HOST SYNC'", 15000);
}

bool PluginSession::waitForPaint()
{
    // Two animation frames: the page has laid out and painted what it has.
    return (bool) evaluate ("new Promise (done => requestAnimationFrame (() => requestAnimationFrame (() => done (true))))");
}

void PluginSession::closeEditor()
{
    if (openedEditor == nullptr)
        return;

    // As a host does: the window goes, then the editor.
    window->removeChildComponent (openedEditor.get());
    window.reset();
    openedEditor.reset();
}

void PluginSession::setEditorScale (float scale)
{
    // What JUCE's VST3 wrapper does with a host's content scale: the editor
    // keeps its size in its own pixels and takes the scale as its transform.
    if (openedEditor == nullptr)
        return;

    const auto bounds = openedEditor->getLocalBounds();
    openedEditor->setScaleFactor (scale);
    openedEditor->setBounds (bounds);
}

PlinketWebView* PluginSession::page() const
{
    if (openedEditor == nullptr)
        return nullptr;

    for (auto* child : openedEditor->getChildren())
        if (auto* view = dynamic_cast<PlinketWebView*> (child))
            return view;

    return nullptr;
}

juce::var PluginSession::evaluate (const juce::String& script, int timeoutMs)
{
    auto* view = page();

    if (view == nullptr)
        return {};

    // Shared with the callback, so an answer that comes after the timeout still has somewhere to
    // be written.
    auto answer = std::make_shared<std::optional<juce::var>>();
    view->evaluateJavascript (script, [answer] (const juce::var& value) { *answer = value; });
    desktop::pumpUntil ([&] { return answer->has_value(); }, timeoutMs);
    return answer->value_or (juce::var());
}

bool PluginSession::waitForPage (const juce::String& condition, int timeoutMs)
{
    // Each try waits at most 2 seconds for its answer, so one lost script doesn't use up the whole
    // wait. `!!` turns results such as `undefined` into a plain false.
    return desktop::pumpUntil ([&] { return (bool) evaluate ("!! (" + condition + ")", 2000); }, timeoutMs);
}

std::optional<juce::Rectangle<int>> PluginSession::screenBoundsOf (const juce::String& selector)
{
    return screenBoundsOfElement ("document.querySelector (" + quoted (selector) + ")");
}

std::optional<juce::Rectangle<int>> PluginSession::screenBoundsOfElement (const juce::String& expression)
{
    const auto box = evaluate ("(() => { const e = " + expression + ";"
                               " if (! e) return null; const r = e.getBoundingClientRect();"
                               " return [r.x, r.y, r.width, r.height]; }) ()");

    // A missing element gives null and an unanswered script gives void; neither is an array of
    // four numbers.
    if (! box.isArray() || box.size() != 4 || openedEditor == nullptr)
        return std::nullopt;

    const auto topLeft = openedEditor->getScreenPosition();
    // Page units are added unscaled: a box at 10, 20 in an editor at 40, 40 lands at 50, 60.
    return juce::Rectangle<double> (box[0], box[1], box[2], box[3]).toNearestInt() + topLeft;
}

juce::String PluginSession::textOf (const juce::String& selector)
{
    return evaluate ("document.querySelector (" + quoted (selector) + ")?.textContent ?? ''").toString();
}

juce::String PluginSession::classOf (const juce::String& selector)
{
    return evaluate ("document.querySelector (" + quoted (selector) + ")?.className ?? ''").toString();
}

// True means the element was found and a click sent, not that the page reacted.
bool PluginSession::clickOn (const juce::String& selector)
{
    const auto bounds = screenBoundsOf (selector);

    if (! bounds)
        return false;

    desktop::click (bounds->getCentre());
    return true;
}

void PluginSession::sendFromPage (const juce::String& commandJson)
{
    // The command is pasted in as an object literal, so it must be valid JSON. The trailing `true`
    // makes the script's result a simple value.
    evaluate ("window.__JUCE__.backend.emitEvent ('plinketCommand', " + commandJson + "), true");
}

bool PluginSession::loadThroughPage (const juce::File& file)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // The answer has to be on disk before the click, as the dialog script reads it when it runs.
    if (! home.getChildFile ("dialog-answer").replaceWithText (file.getFullPathName()) || ! clickOn (".load-button"))
        return false;

    return desktop::pumpUntil ([&] { return editor() != nullptr && editor()->getSource().name == file.getFileName(); }, 15000)
        && waitForLeadIn();
}

bool PluginSession::waitForLeadIn (int timeoutMs)
{
    // The editor's render comes first, then the page's display of it. Each wait has the full
    // timeout, so the default can take about 30 seconds in all.
    return desktop::pumpUntil ([this] { return editor() != nullptr && editor()->renderReady(); }, timeoutMs)
        && waitForPage ("document.querySelector ('.timeline-track')?.classList.contains ('ready')", timeoutMs);
}
