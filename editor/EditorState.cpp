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
    auto parameters = std::make_unique<juce::DynamicObject>();

    for (auto* parameter : processorRef.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            parameters->setProperty (withId->paramID, roundToFourDecimals (processorRef.value (withId->paramID)));

    const auto samples = source.audio.getNumSamples();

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
    state->setProperty ("sourcePeaks", peaksArray (sourcePeaks));
    state->setProperty ("outputPeaks", peaksArray (outputPeaks));
    state->setProperty ("sequence", sequenceObject (plinket::makeSequence (processorRef.settings())));
    state->setProperty ("ready", renderReady());
    state->setProperty ("loading", loadTask.valid());
    state->setProperty ("trimmed", output.trimmed);
    state->setProperty ("sourcePreview", sourcePreview);
    state->setProperty ("message", message);
    state->setProperty ("canReveal", exportedFile.existsAsFile());
    state->setProperty ("silent", renderReady() && outputWordSilent);
    return state.release();
}

void PlinketEditor::publishState (bool force)
{
    updateDragOverlays();

    if (! pageReady || ! pageIsShowing())
        return;

    const auto state = makeState();
    const auto text = juce::JSON::toString (state, true, 15);

    if (force || text != lastStateJson)
    {
        emitEvent ("plinketState", state);
        lastStateJson = text;
    }

    auto transport = std::make_unique<juce::DynamicObject>();
    transport->setProperty ("playing", processorRef.playing.load());
    transport->setProperty ("progress", (double) processorRef.auditionProgress.load());
    transport->setProperty ("capture", (double) processorRef.captureProgress.load());
    emitEvent ("plinketTransport", transport.release());
}
