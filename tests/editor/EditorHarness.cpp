/*
 * Drives an editor without its page and keeps what it emits. Commands enter through send, which
 * hands them straight to the editor, or through post, which queues them until a tick. Events come
 * back through the tap into a list that count and lastEvent search. Work started in the background
 * finishes only through settle, so results that depend on a render or load are read after it.
 */
#include "EditorHarness.h"

#include "webview/WebViewScript.h"

EditorHarness::EditorHarness()
{
    editor = std::make_unique<PlinketEditor> (processor, recorder());
}

PlinketEditor::EventTap EditorHarness::recorder()
{
    return [this] (const juce::Identifier& id, const juce::var& payload)
    {
        // Preformatted text is parsed here so that tests can look up properties the same way for
        // both kinds of payload.
        if (auto* text = plinket::webview::preformattedText (payload))
            events.emplace_back (id.toString(), juce::JSON::parse (*text));
        else
            events.emplace_back (id.toString(), payload);
    };
}

EditorHarness::~EditorHarness()
{
    // The editor goes while the processor and the event list its tap writes to still exist.
    editor.reset();
}

void EditorHarness::send (const juce::String& json)
{
    send (juce::JSON::parse (json));
}

void EditorHarness::send (const juce::var& payload)
{
    editor->receiveCommand (payload);
}

void EditorHarness::post (const juce::String& messageText)
{
    // Text that does not parse, or that names another event, is dropped without a failure.
    if (auto message = plinket::webview::parseScriptMessage (messageText))
        if (message->first == "plinketCommand")
            editor->queueCommand (message->second);
}

void EditorHarness::settle()
{
    // A tick can start new work after the wait, so one round may not be enough; the limit of 100
    // stops an endless loop.
    for (int i = 0; i < 100; ++i)
    {
        editor->waitForBackgroundWork();
        tick();

        if (! editor->isRendering() && ! editor->isLoading())
            return;
    }

    // FAIL returns from this method only; the calling test carries on unless it checks for the
    // failure.
    FAIL() << "background work never settled";
}

void EditorHarness::installSource (double seconds, double sampleRate, int channels)
{
    processor.replaceSource (toneSource (seconds, sampleRate, channels), true);
    settle();
}

int EditorHarness::count (const juce::String& eventId) const
{
    return (int) std::count_if (events.begin(), events.end(), [&] (const auto& e) { return e.first == eventId; });
}

juce::var EditorHarness::lastEvent (const juce::String& eventId) const
{
    // Searches from the newest event back; a void var means none was recorded.
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->first == eventId)
            return it->second;

    return {};
}

juce::var EditorHarness::lastState() const
{
    return lastEvent ("plinketState");
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto result = std::make_unique<juce::DynamicObject>();

    for (const auto& [key, value] : properties)
        result->setProperty (key, value);

    // The returned var takes over the object by reference count.
    return result.release();
}

plinket::Source toneSource (double seconds, double sampleRate, int channels)
{
    plinket::Source source;
    source.sampleRate = sampleRate;
    source.name = "tone.wav";
    // 0.5 s at 48000 Hz gives 24000 samples per channel.
    source.audio.setSize (channels, juce::roundToInt (seconds * sampleRate));

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < source.audio.getNumSamples(); ++i)
            source.audio.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / sampleRate));

    return source;
}

HostLog::HostLog (juce::AudioProcessor& p) : processor (p)
{
    processor.addListener (this);
}

HostLog::~HostLog()
{
    processor.removeListener (this);
}

juce::String HostLog::idOf (int index) const
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
        return withId->paramID;

    return "?";
}

void HostLog::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    entries.push_back ("set " + idOf (index));
}

void HostLog::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    entries.push_back ("begin " + idOf (index));
}

void HostLog::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    entries.push_back ("end " + idOf (index));
}

TempFolder::TempFolder()
    : dir (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("plinket-editor-test", ""))
{
    dir.createDirectory();
}

TempFolder::~TempFolder()
{
    dir.deleteRecursively();
}
