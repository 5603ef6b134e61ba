#include "Plinket.h"

#include <cmath>

namespace plinket
{

namespace
{
    // Written so that NaN lands on the lower bound.
    template <typename T>
    T clampTo (T x, T low, T high) noexcept
    {
        if (! (x >= low))
            return low;

        if (x > high)
            return high;

        return x;
    }

    // Syncopated lengths in steps, by rhythm and by hit index modulo 3.
    constexpr double syncopatedSteps[3][3] = {
        { 3.0, 3.0, 1.0 }, // Offbeat A
        { 1.0, 3.0, 2.0 }, // Push
        { 3.0, 1.0, 2.0 }, // Broken
    };

    constexpr int roll = 1;
    constexpr int syncopated = 2;

    double hitLength (const Settings& settings, int hit, double step, int rhythm) noexcept
    {
        if (settings.pattern == roll)
        {
            const auto acceleration = (double) clampTo (settings.acceleration, 0.0f, 100.0f);
            const auto ratio = 1.0 + (acceleration / -100.0) * 0.35;
            return std::pow (ratio, (double) hit) * step;
        }

        if (settings.pattern == syncopated)
            return syncopatedSteps[rhythm][hit % 3] * step;

        return step;
    }

    // Every step stays in float so the gains match bit for bit wherever they are computed.
    float hitGain (float build, int hit, int hitCount) noexcept
    {
        if (hitCount < 2)
            return 1.0f;

        const float offset = clampTo (build, 0.0f, 100.0f) / -100.0f;
        const float fraction = (float) hit / (float) (hitCount - 1);
        return (1.0f - fraction) * offset + 1.0f;
    }
} // namespace

Sequence makeSequence (Settings settings) noexcept
{
    Sequence sequence;

    const int count = clampTo (settings.repeats, 1, Sequence::maxHits);
    const double step = 4.0 / (double) clampTo (settings.division, 4, 32);
    const int rhythm = clampTo (settings.rhythm, 0, 2);

    sequence.hitCount = count;

    double sum = 0.0;

    for (int i = 0; i < count; ++i)
    {
        auto& hit = sequence.hits[(size_t) i];
        hit.availableBeats = hitLength (settings, i, step, rhythm);
        hit.gain = hitGain (settings.build, i, count);
        sum += hit.availableBeats;
    }

    if (settings.pattern == syncopated)
    {
        // Round up to whole bars so the last hit ends on the bar line where the phrase starts.
        const double bar = clampTo (settings.beatsPerBar, 0.25, 32.0);
        sequence.beats = std::ceil (sum / bar) * bar;
    }
    else
    {
        sequence.beats = sum;
    }

    double position = sequence.beats - sum;

    for (int i = 0; i < count; ++i)
    {
        auto& hit = sequence.hits[(size_t) i];
        hit.beat = position;
        position = position + hit.availableBeats;
    }

    sequence.seconds = sequence.beats * 60.0 / clampTo (settings.bpm, 20.0, 400.0);
    return sequence;
}

} // namespace plinket
