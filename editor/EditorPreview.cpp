/*
 * Starts or stops listening to the finished render or to the selected word alone, handing the
 * processor its own copy of the audio.
 */
#include "editor/Editor.h"

#include <cmath>

namespace
{
/** Fades both ends of the word over 5 ms so the cut-out never clicks. */
void fadeEnds (juce::AudioBuffer<float>& word, double sampleRate)
{
    const auto samples = word.getNumSamples();
    // At 48 kHz this is 240 samples; a word of 100 samples gets 50, so the two fades never
    // overlap.
    const auto fade = juce::jmin ((int) std::nearbyint (sampleRate * 0.005), samples / 2);

    if (word.getNumChannels() < 1 || word.hasBeenCleared() || fade <= 0)
        return;

    const auto step = 1.0f / (float) fade;

    for (int channel = 0; channel < word.getNumChannels(); ++channel)
    {
        auto* data = word.getWritePointer (channel);

        auto gain = 0.0f;
        for (int i = 0; i < fade; ++i, gain += step)
            data[i] *= gain;

        gain = 1.0f;
        for (int i = samples - fade; i < samples; ++i, gain -= step)
            data[i] *= gain;
    }
}
} // namespace

void PlinketEditor::startPreview (bool sourceSelection)
{
    // While anything plays, either listen command only stops it.
    if (processorRef.playing.load())
    {
        processorRef.stopAudition();
        return;
    }

    if (! renderReady())
        return;

    sourcePreview = sourceSelection;

    // Fading works on this copy, so the render's own word stays intact.
    auto copy = sourceSelection ? output.word : output.audio;

    if (sourceSelection)
        fadeEnds (copy, output.sampleRate);

    processorRef.audition (std::move (copy), output.sampleRate);
}
