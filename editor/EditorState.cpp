#include "editor/Editor.h"

#include <cmath>

namespace
{
juce::var peaksArray (const std::array<float, plinket::peakCount>& peaks)
{
    juce::Array<juce::var> values;
    values.ensureStorageAllocated ((int) peaks.size());

    for (auto peak : peaks)
        values.add ((double) peak);

    return values;
}

/** Four decimals keep tiny parameter movements from producing a new text. */
double roundToFourDecimals (double v)
{
    return std::round (v * 10000.0) / 10000.0;
}

juce::var sequenceObject (const plinket::Sequence& sequence)
{
    juce::Array<juce::var> hits;

    for (int i = 0; i < sequence.hitCount; ++i)
    {
        const auto& hit = sequence.hits[(size_t) i];
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("beat", hit.beat);
        object->setProperty ("availableBeats", hit.availableBeats);
        object->setProperty ("gain", (double) hit.gain);
        hits.add (object.release());
    }

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("beats", sequence.beats);
    object->setProperty ("seconds", sequence.seconds);
    object->setProperty ("hits", hits);
    return object.release();
}
} // namespace

juce::var PlinketEditor::makeState() const
{
    auto state = makeStateWithoutPeaks();
    state.getDynamicObject()->setProperty ("sourcePeaks", peaksArray (sourcePeaks));
    state.getDynamicObject()->setProperty ("outputPeaks", peaksArray (outputPeaks));
    return state;
}

juce::var PlinketEditor::makeStateWithoutPeaks() const
{
    auto parameters = std::make_unique<juce::DynamicObject>();

    for (auto* parameter : processorRef.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            parameters->setProperty (withId->paramID, roundToFourDecimals (processorRef.value (withId->paramID)));

    const auto samples = source.audio.getNumSamples();
    const auto ready = renderReady();

    // The peaks keep their places in the key order; their values are filled
    // in by whoever needs them.
    auto state = std::make_unique<juce::DynamicObject>();
    state->setProperty ("schema", 1);
    state->setProperty ("parameters", parameters.release());
    state->setProperty ("stage", processorRef.stage.load());
    state->setProperty ("bpm", processorRef.bpm.load());
    state->setProperty ("sampleRate", processorRef.hostSampleRate.load());
    state->setProperty ("hostTempo", processorRef.hostTempo.load());
    state->setProperty ("hostTransport", processorRef.hostTransport.load());
    state->setProperty ("meter", juce::String (processorRef.meterNumerator.load()) + "/" + juce::String (processorRef.meterDenominator.load()));
    state->setProperty ("sourceName", source.name);
    state->setProperty ("sourceDuration", samples > 0 ? (double) samples / source.sampleRate : 0.0);
    state->setProperty ("sourcePeaks", {});
    state->setProperty ("outputPeaks", {});
    state->setProperty ("sequence", sequenceObject (plinket::makeSequence (processorRef.settings())));
    state->setProperty ("ready", ready);
    state->setProperty ("loading", loadTask.valid());
    state->setProperty ("trimmed", output.trimmed);
    state->setProperty ("sourcePreview", sourcePreview);
    state->setProperty ("message", message);
    state->setProperty ("canReveal", exportedFile.existsAsFile());
    state->setProperty ("silent", ready && outputWordSilent);
    return state.release();
}

const juce::String& PlinketEditor::PeaksText::of (const std::array<float, plinket::peakCount>& peaks)
{
    if (! valid || peaks != formatted)
    {
        text = juce::JSON::toString (peaksArray (peaks), true, stateDecimals);
        formatted = peaks;
        valid = true;
    }

    return text;
}

// Writes what juce::JSON::toString (state, true) would, with the peaks taken
// from texts that are formatted again only when their values change.
juce::String PlinketEditor::stateText (const juce::var& state)
{
    static const juce::Identifier sourcePeaksId ("sourcePeaks"), outputPeaksId ("outputPeaks");

    juce::MemoryOutputStream out (8192);
    const auto& properties = state.getDynamicObject()->getProperties();
    out << '{';

    for (int i = 0; i < properties.size(); ++i)
    {
        const auto name = properties.getName (i);
        out << (i > 0 ? ", \"" : "\"") << juce::JSON::escapeString (name.toString()) << "\": ";

        if (name == sourcePeaksId)
            out << sourcePeaksText.of (sourcePeaks);
        else if (name == outputPeaksId)
            out << outputPeaksText.of (outputPeaks);
        else
            juce::JSON::writeToStream (out, properties.getValueAt (i), true, stateDecimals);
    }

    out << '}';
    return out.toUTF8();
}

void PlinketEditor::publishState (bool force)
{
    updateDragOverlays();

    if (! pageReady || ! pageIsShowing())
        return;

    auto state = makeStateWithoutPeaks();
    auto text = stateText (state);

    if (force || text != lastStateJson)
    {
        state.getDynamicObject()->setProperty ("sourcePeaks", peaksArray (sourcePeaks));
        state.getDynamicObject()->setProperty ("outputPeaks", peaksArray (outputPeaks));
        emitEvent ("plinketState", state);
        lastStateJson = std::move (text);
    }

    auto transport = std::make_unique<juce::DynamicObject>();
    transport->setProperty ("playing", processorRef.playing.load());
    transport->setProperty ("progress", (double) processorRef.auditionProgress.load());
    transport->setProperty ("capture", (double) processorRef.captureProgress.load());
    emitEvent ("plinketTransport", transport.release());
}
