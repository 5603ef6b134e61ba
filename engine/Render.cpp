/*
 * Renders a lead-in by cutting the selected slice from the source, bringing it to the output rate
 * as the word, and writing one faded, scaled copy of it for each hit that makeSequence lays out.
 * The length limit is checked before any audio is allocated. Copies overwrite a zeroed buffer
 * instead of being mixed, which works because each one is cut at the end of its own slot.
 */
#include "Plinket.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace plinket
{

namespace
{
    constexpr double sampleLimit = 16000000.0;
    constexpr int resampleBlock = 1024;

    struct Slice
    {
        int first = 0;
        int length = 1;
    };

    // NaN passes jlimit and has no integer to become: it stands for `fallback`.
    double toFraction (double value, double fallback) noexcept
    {
        return std::isnan (value) ? fallback : juce::jlimit (0.0, 1.0, value);
    }

    Slice selectSlice (double start, double end, int sourceLength) noexcept
    {
        // Needs at least one source sample. With 1000 samples, 0.25 to 0.5 gives first 250 and
        // length 250, while a start of 1.0 is held to sample 999. An end at or before the start
        // still selects one sample.
        const auto first = std::min ((int) (toFraction (start, 0.0) * sourceLength), sourceLength - 1);
        const auto selectionEnd = (int) (toFraction (end, 1.0) * sourceLength);
        const auto last = first >= selectionEnd ? first + 1 : selectionEnd;
        return { first, last - first };
    }

    juce::AudioBuffer<float> copySlice (const juce::AudioBuffer<float>& source, Slice slice, int channels)
    {
        juce::AudioBuffer<float> scratch (channels, slice.length);

        if (source.hasBeenCleared())
        {
            scratch.clear();
            return scratch;
        }

        for (int channel = 0; channel < channels; ++channel)
            scratch.copyFrom (channel, 0, source, channel, slice.first, slice.length);

        return scratch;
    }

    juce::AudioBuffer<float> resample (juce::AudioBuffer<float>& slice, double sourceRate, double rate, int wordLength)
    {
        const auto channels = slice.getNumChannels();
        juce::AudioBuffer<float> word (channels, wordLength);

        // The two flags mean no copy and no looping, so slice must outlive this source, and
        // reading past its end gives silence.
        juce::MemoryAudioSource memory (slice, false, false);
        juce::ResamplingAudioSource resampler (&memory, false, channels);
        // Source samples used per output sample: 44.1 kHz rendered at 88.2 kHz gives 0.5.
        resampler.setResamplingRatio (sourceRate / rate);
        resampler.prepareToPlay (resampleBlock, rate);

        for (int position = 0; position < wordLength; position += resampleBlock)
        {
            // The last block may be shorter: 2500 samples are made as 1024, 1024 and 452.
            const juce::AudioSourceChannelInfo block (&word, position, std::min (resampleBlock, wordLength - position));
            resampler.getNextAudioBlock (block);
        }

        resampler.releaseResources();
        return word;
    }

    // Writes one enveloped, gain-scaled copy of the word; returns false when the copy was cut short.
    bool placeHit (juce::AudioBuffer<float>& audio, const juce::AudioBuffer<float>& word, const Hit& hit,
        double secondsPerBeat, double rate, int fadeCap)
    {
        // Both edges are rounded from absolute beats. The next hit's beat is this same sum, so
        // neighbouring slots meet without overlap or gap.
        const auto start = juce::roundToInt (hit.beat * secondsPerBeat * rate);
        const auto end = juce::roundToInt ((hit.beat + hit.availableBeats) * secondsPerBeat * rate);
        const auto wordLength = word.getNumSamples();
        // The slot, the word or the buffer's end, whichever comes first, ends the copy. A
        // 24000-sample slot cuts a 30000-sample word to 24000.
        const auto length = std::min ({ end - start, wordLength, audio.getNumSamples() - start });

        // Nothing fits (a slot that rounds to no samples): the copy is cut to nothing.
        if (length <= 0)
            return false;

        // Half the copy at most, so the two fades never overlap.
        auto fade = std::min (length / 2, fadeCap);

        // A fade of 0 would divide by zero below; a fade of 1 silences just the first and last
        // sample.
        if (fade < 2)
            fade = 1;

        const auto fadeLength = (float) fade;
        const auto gain = hit.gain;

        // Between the fades the envelope is exactly 1, so those samples are a plain scaled copy.
        const auto middleStart = std::min (fade, length);
        // For a one-sample copy, length - fade is 0 but middleStart is 1; the max makes the middle
        // empty rather than negative.
        const auto middleEnd = std::max (middleStart, length - fade);

        const auto enveloped = [&] (const float* in, float* out, int from, int to)
        {
            for (int m = from; m < to; ++m)
            {
                const auto envelope = std::min (std::min ((float) m / fadeLength, 1.0f),
                    (float) (length - 1 - m) / fadeLength);
                out[m] = (in[m] * gain) * envelope;
            }
        };

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            const auto* in = word.getReadPointer (channel);
            auto* out = audio.getWritePointer (channel, start);

            enveloped (in, out, 0, middleStart);
            juce::FloatVectorOperations::copyWithMultiply (out + middleStart, in + middleStart, gain, middleEnd - middleStart);
            enveloped (in, out, middleEnd, length);
        }

        return length >= wordLength;
    }
} // namespace

RenderResult render (const RenderRequest& request)
{
    RenderResult result;

    const auto& source = request.source.audio;

    // Comes before the rate check, so an empty source gives an empty result and never throws.
    if (source.getNumSamples() == 0 || source.getNumChannels() == 0)
        return result;

    if (! isSupportedRate (request.sampleRate) || ! isSupportedRate (request.source.sampleRate))
        throw std::runtime_error ("Unsupported sample rate");

    const auto rate = request.sampleRate;
    result.sampleRate = rate;
    result.sequence = makeSequence (request.settings);

    const auto total = result.sequence.seconds * rate;

    // NaN passes the first comparison, so the finite test is needed before total is rounded to an
    // int.
    if (total > sampleLimit || ! std::isfinite (total))
        throw std::runtime_error ("Sequence exceeds the render limit. Reduce repeats or increase tempo.");

    const auto slice = selectSlice (request.start, request.end, source.getNumSamples());
    const auto channels = source.getNumChannels() >= 2 ? 2 : 1;
    // 22050 samples at 44.1 kHz become 24000 at 48 kHz; a tiny slice still yields one sample.
    const auto wordLength = std::max (1, juce::roundToInt (rate * slice.length / request.source.sampleRate));

    auto scratch = copySlice (source, slice, channels);

    if (rate == request.source.sampleRate)
        result.word = std::move (scratch);
    else
        result.word = resample (scratch, request.source.sampleRate, rate, wordLength);

    // Allocated zeroed rather than cleared afterwards: for long lead-ins the pages
    // that no hit touches are never written at all.
    result.audio.setSize (channels, std::max (1, juce::roundToInt (total)), false, true);

    // Taken from the sequence, not from settings.bpm, because makeSequence clamps the tempo.
    const auto secondsPerBeat = result.sequence.seconds / result.sequence.beats;
    // Fades last at most 5 ms, which is 240 samples at 48 kHz.
    const auto fadeCap = juce::roundToInt (rate * 0.005);

    for (int i = 0; i < result.sequence.hitCount; ++i)
        if (! placeHit (result.audio, result.word, result.sequence.hits[(size_t) i], secondsPerBeat, rate, fadeCap))
            result.trimmed = true;

    return result;
}

} // namespace plinket
