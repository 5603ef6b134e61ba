/*
 * Describes the editor and processor as JSON and sends it to the page. publishState first updates
 * the drag overlays, then, if the page is ready and showing, builds the state through makeState
 * and sends it when the text has changed or the caller forces it. Playback and capture progress go
 * out separately on every such call. tick passes in the readiness it has worked out from its key,
 * while other callers let renderReady derive it.
 */
#include "editor/Editor.h"

#include "webview/WebViewScript.h"

#include <cmath>
#include <cstring>

namespace
{
// Identifiers made once: making one from text searches JUCE's string pool.
namespace keys
{
const juce::Identifier availableBeats ("availableBeats");
const juce::Identifier beat ("beat");
const juce::Identifier beats ("beats");
const juce::Identifier bpm ("bpm");
const juce::Identifier canReveal ("canReveal");
const juce::Identifier capture ("capture");
const juce::Identifier gain ("gain");
const juce::Identifier hits ("hits");
const juce::Identifier hostTempo ("hostTempo");
const juce::Identifier hostTransport ("hostTransport");
const juce::Identifier loading ("loading");
const juce::Identifier message ("message");
const juce::Identifier meter ("meter");
const juce::Identifier outputPeaks ("outputPeaks");
const juce::Identifier parameters ("parameters");
const juce::Identifier playing ("playing");
const juce::Identifier progress ("progress");
const juce::Identifier ready ("ready");
const juce::Identifier sampleRate ("sampleRate");
const juce::Identifier schema ("schema");
const juce::Identifier seconds ("seconds");
const juce::Identifier sequence ("sequence");
const juce::Identifier silent ("silent");
const juce::Identifier sourceDuration ("sourceDuration");
const juce::Identifier sourceName ("sourceName");
const juce::Identifier sourcePeaks ("sourcePeaks");
const juce::Identifier sourcePreview ("sourcePreview");
const juce::Identifier stage ("stage");
const juce::Identifier trimmed ("trimmed");
} // namespace keys

// The state's text is tens of kilobytes: it is compared as bytes
// (juce::String's own operators go character by character, decoding UTF-8).
bool sameText (const juce::String& a, const juce::String& b)
{
    return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) == 0;
}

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
    // For example, 0.33334 and 0.33331 both become 0.3333, so the state text stays the same.
    return std::round (v * 10000.0) / 10000.0;
}

juce::var sequenceObject (const plinket::Sequence& sequence)
{
    juce::Array<juce::var> hits;

    // Only the first hitCount entries of the array are in use.
    for (int i = 0; i < sequence.hitCount; ++i)
    {
        const auto& hit = sequence.hits[(size_t) i];
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty (keys::beat, hit.beat);
        object->setProperty (keys::availableBeats, hit.availableBeats);
        object->setProperty (keys::gain, (double) hit.gain);
        // The var takes over the released object and keeps it alive by reference count.
        hits.add (object.release());
    }

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty (keys::beats, sequence.beats);
    object->setProperty (keys::seconds, sequence.seconds);
    object->setProperty (keys::hits, hits);
    return object.release();
}
} // namespace

// Builds the peaks as plain arrays; publishState uses the other overload to pass in cached text
// instead.
juce::var PlinketEditor::makeState() const
{
    return makeState (renderReady(), peaksArray (sourcePeaks), peaksArray (outputPeaks));
}

juce::var PlinketEditor::makeState (bool ready, const juce::var& sourcePeaksValue, const juce::var& outputPeaksValue) const
{
    auto parameters = std::make_unique<juce::DynamicObject>();

    for (const auto& p : parameterValues)
        parameters->setProperty (p.id, roundToFourDecimals (PlinketProcessor::finiteValue (*p.raw, *p.parameter)));

    const auto samples = source.audio.getNumSamples();

    auto state = std::make_unique<juce::DynamicObject>();
    state->setProperty (keys::schema, 1);
    state->setProperty (keys::parameters, parameters.release());
    state->setProperty (keys::stage, processorRef.stage.load());
    state->setProperty (keys::bpm, processorRef.bpm.load());
    state->setProperty (keys::sampleRate, processorRef.hostSampleRate.load());
    state->setProperty (keys::hostTempo, processorRef.hostTempo.load());
    state->setProperty (keys::hostTransport, processorRef.hostTransport.load());
    state->setProperty (keys::meter, juce::String (processorRef.meterNumerator.load()) + "/" + juce::String (processorRef.meterDenominator.load()));
    state->setProperty (keys::sourceName, source.name);
    // An empty source reports 0 without dividing; 96000 samples at 48 kHz give 2 seconds.
    state->setProperty (keys::sourceDuration, samples > 0 ? (double) samples / source.sampleRate : 0.0);
    state->setProperty (keys::sourcePeaks, sourcePeaksValue);
    state->setProperty (keys::outputPeaks, outputPeaksValue);
    // Computed from the present settings, not taken from the render, so the page can show a new
    // rhythm before its audio is finished.
    state->setProperty (keys::sequence, sequenceObject (plinket::makeSequence (processorRef.settings())));
    state->setProperty (keys::ready, ready);
    state->setProperty (keys::loading, loadTask.isActive());
    state->setProperty (keys::trimmed, output.trimmed);
    state->setProperty (keys::sourcePreview, sourcePreview);
    state->setProperty (keys::message, message);
    // Looks at the disk on each call, so a deleted export stops being offered.
    state->setProperty (keys::canReveal, exportedFile.existsAsFile());
    // outputWordSilent keeps its old value when a new source clears the output, so it counts only
    // while the render is ready.
    state->setProperty (keys::silent, ready && outputWordSilent);
    return state.release();
}

const juce::var& PlinketEditor::PeaksText::of (const std::array<float, plinket::peakCount>& peaks)
{
    // A void json marks the first call. After that the text is rebuilt only when a peak differs
    // from the copy it was made from, and the returned reference stays owned by this object.
    if (json.isVoid() || peaks != formatted)
    {
        json = plinket::webview::preformattedJson (plinket::webview::toJson (peaksArray (peaks)));
        formatted = peaks;
    }

    return json;
}

void PlinketEditor::publishState (bool force)
{
    publishState (force, renderReady());
}

void PlinketEditor::publishState (bool force, bool ready)
{
    // Done before the early return, so the overlays follow the render's readiness even while the
    // page receives nothing.
    updateDragOverlays (ready);

    // lastStateJson is left alone here, so a change made while the page is hidden still counts as
    // a difference at the next publish.
    if (! pageReady || ! pageIsShowing())
        return;

    // The peaks are most of the text: each set is written again only when
    // its values change. What is compared is what is sent.
    auto text = plinket::webview::toJson (makeState (ready, sourcePeaksText.of (sourcePeaks), outputPeaksText.of (outputPeaks)));

    if (force || ! sameText (text, lastStateJson))
    {
        // Stored before the event is sent, because the text is moved away in the next statement.
        lastStateJson = text;
        emitEvent ("plinketState", plinket::webview::preformattedJson (std::move (text)));
    }

    // These values change constantly during playback; keeping them out of the state avoids sending
    // the long peaks text again for each step.
    auto transport = std::make_unique<juce::DynamicObject>();
    transport->setProperty (keys::playing, processorRef.playing.load());
    transport->setProperty (keys::progress, (double) processorRef.auditionProgress.load());
    transport->setProperty (keys::capture, (double) processorRef.captureProgress.load());
    emitEvent ("plinketTransport", transport.release());
}
