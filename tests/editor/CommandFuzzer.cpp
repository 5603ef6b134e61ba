// Feeds arbitrary command payloads to the editor between ticks. An input is
// lines of text: each line is parsed as JSON and handed to receiveCommand
// followed by a tick; a line "~" waits for the background render and load
// first, so results arrive and the commands that need one (listen, export,
// drag) get past their guard. Each input gets a fresh editor on a processor
// that lives for the whole run, as a host keeps its instance.

#include "editor/Editor.h"
#include "webview/WebViewScript.h"

#include <cstddef>
#include <cstdint>

namespace
{
struct World
{
    World()
    {
        processor.prepareToPlay (48000.0, 512);
    }

    void installSourceIfNeeded()
    {
        if (processor.stage.load() == PlinketProcessor::stageReady)
            return;

        plinket::Source source;
        source.sampleRate = 44100.0;
        source.name = "fuzz.wav";
        source.audio.setSize (2, 11025);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < source.audio.getNumSamples(); ++i)
                source.audio.setSample (c, i, 0.5f * std::sin ((float) i * 0.05f * (float) (c + 1)));

        processor.replaceSource (std::move (source), true);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    PlinketProcessor processor;
};

World& world()
{
    static World w;
    return w;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& w = world();
    w.installSourceIfNeeded();

    PlinketEditor editor (w.processor, [] (const juce::Identifier&, const juce::var& payload)
                          { juce::ignoreUnused (juce::JSON::toString (payload, true)); });
    editor.revealFile = [] (const juce::File&) { return true; };

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        if (line == "~")
        {
            editor.waitForBackgroundWork();
            editor.timerCallback();
            continue;
        }

        // Read as the bridge reads what the page sends.
        juce::var payload;

        if (plinket::webview::parseJson (line, payload).failed())
            continue;

        // The file dialog needs a desktop; its answer is fuzzed through sourceChosen below.
        if (payload["type"].toString() == "load")
            continue;

        editor.receiveCommand (payload);
        editor.timerCallback();
    }

    editor.sourceChosen ({});

    // Exports land in $HOME/Music: keep the disk from filling up over the run.
    juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("ZOLV Plinket").deleteRecursively();
    return 0;
}
