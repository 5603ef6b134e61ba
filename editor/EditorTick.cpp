#include "editor/Editor.h"

namespace
{
PlinketEditor::RenderWork renderInBackground (const plinket::RenderRequest& request, const std::atomic<bool>& cancelled)
{
    PlinketEditor::RenderWork work;

    if (cancelled)
        return work;

    try
    {
        work.result = plinket::render (request);
    }
    catch (const std::exception& e)
    {
        work.error = e.what();
    }

    return work;
}

/** At or below -60 dBFS throughout: the selection holds no audible word. */
bool isSilent (const juce::AudioBuffer<float>& word)
{
    const auto threshold = juce::Decibels::decibelsToGain (-60.0f);

    for (int channel = 0; channel < word.getNumChannels(); ++channel)
        if (word.getMagnitude (channel, 0, word.getNumSamples()) > threshold)
            return false;

    return word.getNumSamples() > 0;
}
} // namespace

// Keys compare entry by entry as doubles (std::vector's ==), so a NaN entry
// never matches and forces a fresh render.

void PlinketEditor::timerCallback()
{
    if (! runQueuedCommands())
        tick();
}

void PlinketEditor::tick()
{
    collectLoad();
    collectReveal();

    if ((std::int64_t) processorRef.sourceVersion.load() != lastSourceVersion)
        takeSourceSnapshot();

    // One key a tick: it reads every parameter the render depends on.
    if (auto key = renderKey(); key != currentKey)
    {
        currentKey = std::move (key);
        processorRef.stopAudition();
        message = {};
    }

    collectRender();

    if (! renderTask.isActive() && source.audio.getNumSamples() > 0
        && outputKey != currentKey && openGestures.empty())
        startRender();

    publishState (false, isRenderedFor (currentKey));
}

void PlinketEditor::collectLoad()
{
    if (! loadTask.isFinished())
        return;

    auto work = loadTask.take();

    if (! work.has_value())
        message = "Could not read this audio file.";
    else if (work->error.isNotEmpty())
        message = work->error;
    else
        processorRef.replaceSource (std::move (work->source), true);
}

void PlinketEditor::takeSourceSnapshot()
{
    source = processorRef.sourceSnapshot();
    lastSourceVersion = (std::int64_t) source.version;
    sourcePeaks = plinket::measure (source.audio);
    output = plinket::RenderResult {};
    outputKey.clear();
}

void PlinketEditor::collectRender()
{
    if (! renderTask.isFinished())
        return;

    auto work = renderTask.take();

    if (pendingKey != currentKey)
        return;

    if (! work.has_value())
        work.emplace().error = "Could not render the lead-in.";

    output = std::move (work->result);
    outputWordSilent = isSilent (output.word);
    outputPeaks = plinket::measure (output.audio);
    outputKey = pendingKey;
    message = work->error;
}

void PlinketEditor::startRender()
{
    pendingKey = currentKey;

    plinket::RenderRequest request;
    request.source = source;
    request.settings = processorRef.settings();
    request.start = (double) processorRef.selectionStart();
    request.end = (double) processorRef.selectionEnd();
    request.sampleRate = processorRef.hostSampleRate.load();

    renderTask = plinket::BackgroundJob<RenderWork>::start ([request = std::move (request)] (const std::atomic<bool>& cancelled)
                                                            { return renderInBackground (request, cancelled); });
}

std::vector<double> PlinketEditor::renderKey() const
{
    const auto settings = processorRef.settings();

    // The version of the copy the render uses, not the processor's: a source
    // restored on another thread since the copy was taken must not pass its
    // version on to a render of the old audio.
    return {
        (double) source.version,
        processorRef.hostSampleRate.load(),
        source.sampleRate,
        (double) processorRef.selectionStart(),
        (double) processorRef.selectionEnd(),
        (double) settings.pattern,
        (double) settings.repeats,
        (double) settings.division,
        (double) settings.build,
        (double) settings.acceleration,
        (double) settings.rhythm,
        settings.bpm,
        settings.beatsPerBar,
    };
}

bool PlinketEditor::renderReady() const
{
    return isRenderedFor (renderKey());
}

bool PlinketEditor::isRenderedFor (const std::vector<double>& key) const
{
    return source.audio.getNumSamples() > 0 && output.audio.getNumSamples() > 0 && key == outputKey;
}
