#include "editor/Editor.h"

#include <chrono>

namespace
{
template <typename T>
bool isReady (const std::future<T>& task)
{
    return task.wait_until (std::chrono::steady_clock::now()) == std::future_status::ready;
}

PlinketEditor::RenderWork renderInBackground (const plinket::RenderRequest& request)
{
    PlinketEditor::RenderWork work;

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
    collectLoad();
    collectReveal();

    if ((std::int64_t) processorRef.sourceVersion.load() != lastSourceVersion)
        takeSourceSnapshot();

    auto key = renderKey();

    if (key != currentKey)
    {
        currentKey = std::move (key);
        processorRef.stopAudition();
        message = {};
    }

    collectRender();

    if (! renderTask.valid() && source.audio.getNumSamples() > 0
        && outputKey != currentKey && openGestures.empty())
        startRender();

    publishState (false);
}

void PlinketEditor::collectLoad()
{
    if (! loadTask.valid() || ! isReady (loadTask))
        return;

    auto work = loadTask.get();

    if (work.error.isNotEmpty())
        message = work.error;
    else
        processorRef.replaceSource (std::move (work.source), true);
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
    if (! renderTask.valid() || ! isReady (renderTask))
        return;

    auto work = renderTask.get();

    if (pendingKey != currentKey)
        return;

    output = std::move (work.result);
    outputWordSilent = isSilent (output.word);
    outputPeaks = plinket::measure (output.audio);
    outputKey = pendingKey;
    message = work.error;
}

void PlinketEditor::startRender()
{
    pendingKey = currentKey;

    plinket::RenderRequest request;
    request.source = source;
    request.settings = processorRef.settings();
    request.start = (double) processorRef.value ("start");
    request.end = (double) processorRef.value ("end");
    request.sampleRate = processorRef.hostSampleRate.load();

    renderTask = std::async (std::launch::async,
                             [request = std::move (request)] { return renderInBackground (request); });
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
        (double) processorRef.value ("start"),
        (double) processorRef.value ("end"),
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
    return source.audio.getNumSamples() > 0 && output.audio.getNumSamples() > 0
        && renderKey() == outputKey;
}
