/*
 * Checks plinket::render, which cuts the selected part (the word) out of a source, brings it to
 * the requested rate and writes a faded copy of it at each hit of the sequence. The helpers build
 * sources whose samples are predictable, wrap them in a request and turn a thrown error into text.
 * Most expected samples are compared exactly, so the order of the float operations in the
 * expectations matters. Tests that leave the settings alone depend on the defaults: two hits with
 * gains 0.7 and 1.
 */
#include "engine/Plinket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace
{

using plinket::render;
using plinket::RenderRequest;

// Both texts are compared character for character with what render throws, so a change of wording
// there has to be made here too.
constexpr auto unsupportedRate = "Unsupported sample rate";
constexpr auto renderLimit = "Sequence exceeds the render limit. Reduce repeats or increase tempo.";

// A source whose every channel holds `value` (channel c holds value × (c + 1) when `distinct`).
plinket::Source constantSource (int channels, int samples, double rate, float value, bool distinct = false)
{
    plinket::Source source;
    source.audio.setSize (channels, samples);
    source.sampleRate = rate;

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (source.audio.getWritePointer (c), distinct ? value * (float) (c + 1) : value, samples);

    return source;
}

// A source whose sample i in channel c is (i + 1) / samples, negated in odd channels.
plinket::Source rampSource (int channels, int samples, double rate)
{
    plinket::Source source;
    source.audio.setSize (channels, samples);
    source.sampleRate = rate;

    // Starting at 1 / samples keeps every value away from zero, and within a channel each value
    // occurs once, so a sample's value reveals its position in the source.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            source.audio.setSample (c, i, (c % 2 == 0 ? 1.0f : -1.0f) * (float) (i + 1) / (float) samples);

    return source;
}

// The source is taken by value: a test can hand over its own with a move, or pass a shared one
// again and again and have it copied. The settings stay at their defaults until the caller changes
// them.
RenderRequest requestFor (plinket::Source source, double start, double end, double rate)
{
    RenderRequest request;
    request.source = std::move (source);
    request.start = start;
    request.end = end;
    request.sampleRate = rate;
    return request;
}

// An empty string means that the render succeeded. Only std::runtime_error is turned into text;
// another exception type would escape and fail the test.
std::string renderError (const RenderRequest& request)
{
    try
    {
        render (request);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }

    return {};
}

// At 20 bpm a beat lasts 3 s, and the sequence fills the whole bar of 32 beats, so the result is
// 96 s long.
plinket::Settings longestSettings()
{
    plinket::Settings settings;
    settings.pattern = 2;
    settings.repeats = 12;
    settings.division = 4;
    settings.beatsPerBar = 32.0;
    settings.bpm = 20.0;
    return settings;
}

TEST (Render, EmptySourceGivesTheDefaultResult)
{
    // The last two rates would be refused for a source with audio. Here they are not, so the check
    // for an empty source comes first, and the result reports the default 44100 Hz instead of the
    // requested rate.
    const double rates[] = { 48000.0, 1.0, std::numeric_limits<double>::quiet_NaN() };

    for (const auto rate : rates)
    {
        // Either missing channels or missing samples is enough to count as empty.
        for (const auto [channels, samples] : { std::pair { 0, 0 }, std::pair { 2, 0 }, std::pair { 0, 100 } })
        {
            plinket::Source source;
            source.audio.setSize (channels, samples);
            const auto result = render (requestFor (std::move (source), 0.0, 1.0, rate));

            EXPECT_EQ (result.audio.getNumChannels(), 0);
            EXPECT_EQ (result.audio.getNumSamples(), 0);
            EXPECT_EQ (result.word.getNumSamples(), 0);
            EXPECT_EQ (result.sequence.hitCount, 0);
            EXPECT_EQ (result.sampleRate, 44100.0);
            EXPECT_FALSE (result.trimmed);
        }
    }
}

TEST (Render, RejectsUnsupportedRates)
{
    struct Case
    {
        double sourceRate, rate;
        bool ok;
    };

    // Both rates have to lie between 8000 and 384000 Hz, limits included. NaN and infinity are
    // refused like any other value outside the range.
    const Case cases[] = {
        { 48000.0, 7999.0, false },
        { 48000.0, 384001.0, false },
        { 48000.0, std::numeric_limits<double>::quiet_NaN(), false },
        { 48000.0, std::numeric_limits<double>::infinity(), false },
        { 48000.0, 8000.0, true },
        { 48000.0, 384000.0, true },
        { 6000.0, 48000.0, false },
        { 384001.0, 48000.0, false },
        { 8000.0, 48000.0, true },
        { 384000.0, 48000.0, true },
    };

    for (const auto& c : cases)
    {
        const auto error = renderError (requestFor (constantSource (1, 4000, c.sourceRate, 0.5f), 0.0, 0.1, c.rate));
        EXPECT_EQ (error, c.ok ? "" : unsupportedRate) << "source " << c.sourceRate << " Hz, result " << c.rate << " Hz";
    }

    // The rate is checked before the length.
    auto request = requestFor (constantSource (1, 4000, 48000.0, 0.5f), 0.0, 0.1, 500000.0);
    // 96 s at 500 kHz would be 48 million samples, which is over the length limit as well, so the
    // error text tells which check ran first.
    request.settings = longestSettings();
    EXPECT_EQ (renderError (request), unsupportedRate);
}

TEST (Render, LongestLeadInAgainstTheLimit)
{
    struct Case
    {
        double rate;
        int samples; // 0 = over the limit
    };

    // 96 s take 4608000 samples at 48 kHz and 15936000 at 166 kHz, which is still allowed; at
    // 176.4 kHz they would take 16934400, which is not.
    const Case cases[] = { { 48000.0, 4608000 }, { 166000.0, 15936000 }, { 176400.0, 0 } };

    for (const auto& c : cases)
    {
        auto request = requestFor (constantSource (1, 12000, 48000.0, 0.5f), 0.0, 1.0, c.rate);
        request.settings = longestSettings();

        if (c.samples == 0)
        {
            EXPECT_EQ (renderError (request), renderLimit);
            continue;
        }

        const auto result = render (request);
        EXPECT_EQ (result.audio.getNumSamples(), c.samples) << c.rate;
        EXPECT_EQ (result.sampleRate, c.rate);
        EXPECT_EQ (result.sequence.hitCount, 12);

        // The first hit starts after the leading rest of four beats (12 s).
        const auto firstHit = juce::roundToInt (12.0 * c.rate);
        EXPECT_EQ (result.audio.getSample (0, firstHit - 1), 0.0f);
        // An offset of 1000 lies beyond the 5 ms fade-in at both rates (240 and 830 samples) and
        // well inside the word, which lasts a quarter of a second.
        EXPECT_GT (std::abs (result.audio.getSample (0, firstHit + 1000)), 0.0f);
    }
}

// Defaults at 48 kHz: two eighth-note slots of 12000 samples.
TEST (Render, PlacesEnvelopedCopiesAtEachHit)
{
    // The end selects 9000 samples of constant 1, so each output sample is simply the hit's gain
    // times the envelope. The word is shorter than its slot of 12000, so it is not trimmed.
    const auto result = render (requestFor (constantSource (1, 48000, 48000.0, 1.0f), 0.0, 9000.0 / 48000.0, 48000.0));

    ASSERT_EQ (result.audio.getNumChannels(), 1);
    ASSERT_EQ (result.audio.getNumSamples(), 24000);
    ASSERT_EQ (result.word.getNumSamples(), 9000);
    EXPECT_FALSE (result.trimmed);

    const auto at = [&] (int i)
    { return result.audio.getSample (0, i); };

    for (const auto [offset, gain] : { std::pair { 0, 0.7f }, std::pair { 12000, 1.0f } })
    {
        EXPECT_EQ (at (offset), 0.0f);
        // A fade is 5 ms long, 240 samples at 48 kHz, and rises by 1/240 per sample from zero.
        EXPECT_EQ (at (offset + 1), gain * (1.0f / 240.0f));
        EXPECT_EQ (at (offset + 120), gain * (120.0f / 240.0f));
        EXPECT_EQ (at (offset + 240), gain);
        EXPECT_EQ (at (offset + 4500), gain);
        // The fade-out counts back from the copy's last sample, 8999: offset 8759 is still 240
        // away and has full gain, 8760 is 239 away and is the first to drop.
        EXPECT_EQ (at (offset + 8759), gain);
        EXPECT_EQ (at (offset + 8760), gain * (239.0f / 240.0f));
        EXPECT_EQ (at (offset + 8998), gain * (1.0f / 240.0f));
        EXPECT_EQ (at (offset + 8999), 0.0f);
        // From here to the end of the slot nothing is written, so the buffer must have been
        // cleared.
        EXPECT_EQ (at (offset + 9000), 0.0f);
        EXPECT_EQ (at (offset + 11999), 0.0f);
    }
}

TEST (Render, CutsAWordLongerThanItsSlot)
{
    const auto result = render (requestFor (constantSource (1, 48000, 48000.0, 1.0f), 0.0, 15000.0 / 48000.0, 48000.0));

    // The word keeps its full 15000 samples; only the copies in the audio are cut to the slot.
    ASSERT_EQ (result.word.getNumSamples(), 15000);
    EXPECT_TRUE (result.trimmed);

    const auto at = [&] (int i)
    { return result.audio.getSample (0, i); };
    EXPECT_EQ (at (6000), 0.7f);
    EXPECT_EQ (at (11759), 0.7f);
    // The fade-out is measured from the cut at 12000, not from the end of the word, so it starts
    // at 11760 and reaches zero on the slot's last sample.
    EXPECT_EQ (at (11760), 0.7f * (239.0f / 240.0f));
    EXPECT_EQ (at (11999), 0.0f);
    EXPECT_EQ (at (12000), 0.0f);
    EXPECT_EQ (at (12240), 1.0f);
    EXPECT_EQ (at (23999), 0.0f);
}

// The whole lead-in against the envelope written out sample by sample, for slots
// shorter and longer than the word, fades of every length, and both channels.
TEST (Render, EverySampleFollowsTheEnvelope)
{
    struct Case
    {
        int pattern, repeats, division;
        double rate, end;
    };

    const Case cases[] = {
        { 1, 12, 32, 8000.0, 0.02 }, // short slots: word cut, fades of a few samples
        { 1, 12, 8, 48000.0, 0.005 }, // a 5 ms word: fades of half the copy
        { 2, 7, 16, 44100.0, 0.3 },
        { 0, 3, 4, 96000.0, 0.0001 }, // a word of a few samples
    };

    auto source = rampSource (2, 48000, 48000.0);

    // The ramp's second channel only mirrors the first. A sine gives it content of its own, so
    // that swapped or shared channels cannot go unnoticed.
    for (int i = 0; i < source.audio.getNumSamples(); ++i)
        source.audio.setSample (1, i, std::sin ((float) i * 0.37f));

    for (const auto& c : cases)
    {
        auto request = requestFor (source, 0.1, 0.1 + c.end, c.rate);
        request.settings.pattern = c.pattern;
        request.settings.repeats = c.repeats;
        request.settings.division = c.division;
        request.settings.bpm = 200.0;

        const auto result = render (request);
        const auto& sequence = result.sequence;
        // Taken from the result's own sequence, so this test checks where and how copies are
        // written, not the timing of the pattern itself.
        const auto secondsPerBeat = sequence.seconds / sequence.beats;
        const auto wordLength = result.word.getNumSamples();
        const auto fadeCap = juce::roundToInt (c.rate * 0.005);

        juce::AudioBuffer<float> expected (2, result.audio.getNumSamples());
        expected.clear();

        for (int h = 0; h < sequence.hitCount; ++h)
        {
            const auto& hit = sequence.hits[(size_t) h];
            // Both edges are rounded from their absolute position in beats. Rounding a slot length
            // and adding it up instead would drift by a sample over many hits.
            const auto s = juce::roundToInt (hit.beat * secondsPerBeat * c.rate);
            const auto e = juce::roundToInt ((hit.beat + hit.availableBeats) * secondsPerBeat * c.rate);
            // A copy ends at whichever comes first: the end of its slot, of the word or of the
            // buffer.
            const auto n = std::min ({ e - s, wordLength, expected.getNumSamples() - s });
            // The fades take at most half of the copy each, up to 5 ms. The floor of 1 avoids a
            // division by zero for a single sample: n = 1 gives n / 2 = 0, so f becomes 1 and the
            // sample gets weight 0.
            auto f = std::min (n / 2, fadeCap);
            f = f < 2 ? 1 : f;

            // The word is multiplied by the gain first and by the envelope second. Another
            // grouping could change the last bit and break the exact comparison below.
            for (int ch = 0; ch < 2; ++ch)
                for (int m = 0; m < n; ++m)
                    expected.setSample (ch, s + m, (result.word.getSample (ch, m) * hit.gain) * std::min (std::min ((float) m / (float) f, 1.0f), (float) (n - 1 - m) / (float) f));
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_EQ (result.audio.getSample (ch, i), expected.getSample (ch, i)) << "pattern " << c.pattern << " at " << c.rate << ", channel " << ch << ", sample " << i;
    }
}

TEST (Render, SelectionRules)
{
    // With 1000 samples a position of 0.25 is simply index 250, which keeps the cases below easy
    // to follow.
    const auto source = rampSource (1, 1000, 48000.0);
    const auto sample = [&] (int i)
    { return source.audio.getSample (0, i); };

    // Equal rates: the word is exactly the selected samples.
    {
        const auto result = render (requestFor (source, 0.25, 0.5, 48000.0));
        ASSERT_EQ (result.word.getNumSamples(), 250);

        for (int i = 0; i < 250; ++i)
            ASSERT_EQ (result.word.getSample (0, i), sample (250 + i)) << i;
    }

    // An empty or reversed selection keeps one sample at its start; start 1 gives the last sample.
    struct Case
    {
        double start, end;
        int sourceSample;
    };

    // In the fourth case 1.5 and -1 clamp to 1 and 0. Position 1 would be index 1000, one past the
    // end, so it is held at 999, and the reversed end leaves just that sample.
    const Case cases[] = { { 0.5, 0.5, 500 }, { 0.7, 0.2, 700 }, { 1.0, 1.0, 999 }, { 1.5, -1.0, 999 }, { -0.5, 0.0, 0 } };

    for (const auto& c : cases)
    {
        const auto result = render (requestFor (source, c.start, c.end, 48000.0));
        ASSERT_EQ (result.word.getNumSamples(), 1) << c.start << " " << c.end;
        EXPECT_EQ (result.word.getSample (0, 0), sample (c.sourceSample)) << c.start << " " << c.end;

        // A one-sample copy is all envelope: it is written as a zero.
        EXPECT_EQ (result.audio.getSample (0, 0), 0.0f);
        EXPECT_FALSE (result.trimmed);
    }

    // A NaN bound stands for the start or the end of the source; infinities clamp.
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<double>::infinity();

    // The infinite start in the last case clamps to 1 and so behaves like the cases above: the end
    // at 0.5 lies before it and one sample remains.
    const struct
    {
        double start, end;
        int first, length;
    } bounds[] = {
        { nan, 0.5, 0, 500 },
        { 0.25, nan, 250, 750 },
        { nan, nan, 0, 1000 },
        { -infinity, infinity, 0, 1000 },
        { infinity, 0.5, 999, 1 },
    };

    for (const auto& c : bounds)
    {
        const auto result = render (requestFor (source, c.start, c.end, 48000.0));
        ASSERT_EQ (result.word.getNumSamples(), c.length) << c.start << " " << c.end;
        EXPECT_EQ (result.word.getSample (0, 0), sample (c.first)) << c.start << " " << c.end;
    }
}

TEST (Render, ChannelRules)
{
    struct Case
    {
        int sourceChannels, resultChannels;
    };

    // Six channels are reduced to the first two and not mixed: the values stay 0.1 and 0.2, with
    // nothing added from the other four.
    for (const auto c : { Case { 1, 1 }, Case { 2, 2 }, Case { 6, 2 } })
    {
        const auto result = render (requestFor (constantSource (c.sourceChannels, 4800, 48000.0, 0.1f, true), 0.0, 1.0, 48000.0));

        ASSERT_EQ (result.audio.getNumChannels(), c.resultChannels);
        ASSERT_EQ (result.word.getNumChannels(), c.resultChannels);

        for (int channel = 0; channel < c.resultChannels; ++channel)
        {
            // Channel c of the source is 0.1 × (c + 1); the second hit has gain 1.
            const auto expected = 0.1f * (float) (channel + 1);
            // Sample 2000 lies between the two 240-sample fades of the 4800-sample word, so the
            // copy carries the same value as the word.
            EXPECT_EQ (result.word.getSample (channel, 2000), expected);
            EXPECT_EQ (result.audio.getSample (channel, 12000 + 2000), expected);
        }
    }
}

TEST (Render, ResamplesTheWordToTheResultRate)
{
    struct Case
    {
        double sourceRate, rate;
        int sourceSamples, wordSamples;
    };

    // The word length is the selected length times the ratio of the rates: 11025 * 48000 / 44100 =
    // 12000 and 160 * 48 = 7680.
    const Case cases[] = {
        { 44100.0, 48000.0, 11025, 12000 },
        { 96000.0, 48000.0, 9601, 4800 }, // 4800.5 rounds to even
        { 8000.0, 384000.0, 160, 7680 },
    };

    for (const auto& c : cases)
    {
        const auto result = render (requestFor (constantSource (2, c.sourceSamples, c.sourceRate, 0.5f), 0.0, 1.0, c.rate));

        ASSERT_EQ (result.word.getNumSamples(), c.wordSamples) << c.sourceRate << " -> " << c.rate;
        ASSERT_EQ (result.word.getNumChannels(), 2);
        EXPECT_EQ (result.sampleRate, c.rate);

        // A constant signal stays constant through the resampler away from its ends.
        EXPECT_NEAR (result.word.getSample (0, c.wordSamples / 2), 0.5f, 1.0e-3f);
        EXPECT_NEAR (result.word.getSample (1, c.wordSamples / 2), 0.5f, 1.0e-3f);
    }
}

TEST (Render, SilentSourceGivesSilence)
{
    auto source = constantSource (2, 4800, 44100.0, 0.5f);
    source.audio.clear();

    const auto result = render (requestFor (std::move (source), 0.0, 1.0, 48000.0));

    // Silence is not treated like an empty source: the word is still cut and resampled, and the
    // exact zeros below show that no step adds noise of its own.
    EXPECT_GT (result.word.getNumSamples(), 0);
    EXPECT_EQ (result.word.getMagnitude (0, result.word.getNumSamples()), 0.0f);
    EXPECT_EQ (result.audio.getMagnitude (0, result.audio.getNumSamples()), 0.0f);
}

} // namespace
