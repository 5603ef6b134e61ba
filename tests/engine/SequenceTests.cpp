/*
 * Checks makeSequence, which turns a Settings record into hits with a beat, a length and a gain,
 * plus a total in beats and seconds. Tests build their input with patternSettings, adjust single
 * fields where needed and compare the result with worked numbers. expectContiguous adds the layout
 * rules that the three patterns share. The clamping test instead drives setField from a table and
 * compares two sequences with each other. Many comparisons of doubles are exact, so merely
 * reordering additions in the calculation can fail a test.
 */
#include "engine/Plinket.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{

using plinket::makeSequence;
using plinket::Settings;

// Sets three fields and leaves the rest at their defaults, which the expected numbers below depend
// on: 120 bpm, 4 beats per bar, build 30, acceleration 60 and rhythm 0.
Settings patternSettings (int pattern, int repeats, int division)
{
    Settings settings;
    settings.pattern = pattern;
    settings.repeats = repeats;
    settings.division = division;
    return settings;
}

// Positions and lengths of the valid hits, checked against each other: contiguous,
// ending exactly at the sequence's length.
void expectContiguous (const plinket::Sequence& sequence)
{
    // Summed from the first hit to the last: the comparison below is exact, and adding in another
    // order could round differently.
    double sum = 0.0;

    for (int i = 0; i < sequence.hitCount; ++i)
        sum += sequence.hits[(size_t) i].availableBeats;

    // Any lead-in sits before the first hit, so its beat is what the lengths leave over. With
    // lengths 1.5, 1.5 and 0.5 in a total of 4.0 it is 0.5. Reading hits[0] and the last hit needs
    // a hitCount of at least 1.
    EXPECT_EQ (sequence.hits[0].beat, sequence.beats - sum);

    for (int i = 1; i < sequence.hitCount; ++i)
    {
        const auto& previous = sequence.hits[(size_t) i - 1];
        EXPECT_EQ (sequence.hits[(size_t) i].beat, previous.beat + previous.availableBeats) << "hit " << i;
    }

    const auto& last = sequence.hits[(size_t) sequence.hitCount - 1];
    // Compared with a tolerance, because subtracting the sum and then adding the lengths back one
    // by one need not round to exactly the same total.
    EXPECT_DOUBLE_EQ (last.beat + last.availableBeats, sequence.beats);

    // Slots past hitCount must still hold their defaults, with a gain of 1 rather than 0, so
    // nothing stale is left in the fixed-size array.
    for (int i = sequence.hitCount; i < plinket::Sequence::maxHits; ++i)
    {
        EXPECT_EQ (sequence.hits[(size_t) i].beat, 0.0);
        EXPECT_EQ (sequence.hits[(size_t) i].availableBeats, 0.0);
        EXPECT_EQ (sequence.hits[(size_t) i].gain, 1.0f);
    }
}

TEST (Sequence, DefaultRecordsAreEmpty)
{
    const plinket::Sequence sequence;
    EXPECT_EQ (sequence.hitCount, 0);
    EXPECT_EQ (sequence.beats, 0.0);
    EXPECT_EQ (sequence.seconds, 0.0);

    const Settings settings;
    EXPECT_EQ (settings.repeats, 2);
    EXPECT_EQ (settings.division, 8);
    EXPECT_EQ (settings.rhythm, 0);
    EXPECT_EQ (settings.build, 30.0f);
    EXPECT_EQ (settings.acceleration, 60.0f);
    EXPECT_EQ (settings.bpm, 120.0);
    EXPECT_EQ (settings.beatsPerBar, 4.0);
}

TEST (Sequence, StraightDefaults)
{
    // A division of 8 gives 4 / 8 = 0.5 beat per hit, so two hits make 1 beat, or 0.5 s at 120
    // bpm. The default build of 30 starts the gain at 1 - 0.30 = 0.7.
    const auto sequence = makeSequence (patternSettings (0, 2, 8));

    ASSERT_EQ (sequence.hitCount, 2);
    EXPECT_EQ (sequence.hits[0].beat, 0.0);
    EXPECT_EQ (sequence.hits[1].beat, 0.5);
    EXPECT_EQ (sequence.hits[0].availableBeats, 0.5);
    EXPECT_EQ (sequence.hits[1].availableBeats, 0.5);
    EXPECT_EQ (sequence.hits[0].gain, 0.7f);
    EXPECT_EQ (sequence.hits[1].gain, 1.0f);
    EXPECT_EQ (sequence.beats, 1.0);
    EXPECT_EQ (sequence.seconds, 0.5);
    expectContiguous (sequence);
}

TEST (Sequence, RollShortensEachHit)
{
    auto settings = patternSettings (1, 6, 8);
    const auto sequence = makeSequence (settings);

    // Each length is the one before times 0.79, which is 1 - 0.35 * 0.60 at the default
    // acceleration of 60: 0.5, then 0.395, then 0.31205. Each beat is the sum of the lengths
    // before it. The gains climb from 0.7 to 1 in five steps of 0.06.
    const double lengths[] = { 0.5, 0.395, 0.31205, 0.2465195, 0.194750405, 0.15385281995 };
    const double beats[] = { 0.0, 0.5, 0.895, 1.20705, 1.4535695, 1.648319905 };
    const float gains[] = { 0.7f, 0.76f, 0.82f, 0.88f, 0.94f, 1.0f };

    ASSERT_EQ (sequence.hitCount, 6);

    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_DOUBLE_EQ (sequence.hits[i].availableBeats, lengths[i]) << "hit " << i;
        EXPECT_DOUBLE_EQ (sequence.hits[i].beat, beats[i]) << "hit " << i;
        EXPECT_EQ (sequence.hits[i].gain, gains[i]) << "hit " << i;
    }

    EXPECT_DOUBLE_EQ (sequence.beats, 1.80217272495);
    EXPECT_DOUBLE_EQ (sequence.seconds, 0.901086362475);
    expectContiguous (sequence);
}

TEST (Sequence, RollAccelerationBounds)
{
    auto settings = patternSettings (1, 4, 4);

    settings.acceleration = 0.0f;
    // The loop covers the whole array, so the slots after the fourth hit, whose length is 0, are
    // skipped. The temporary sequence lives until the loop ends, because the range binds to its
    // data member.
    for (const auto& hit : makeSequence (settings).hits)
        if (hit.availableBeats != 0.0)
            EXPECT_EQ (hit.availableBeats, 1.0);

    settings.acceleration = 100.0f;
    const auto fastest = makeSequence (settings);
    // Full acceleration multiplies by 0.65 per hit. Starting from 1 beat at division 4, the fourth
    // hit has been shortened three times.
    EXPECT_DOUBLE_EQ (fastest.hits[1].availableBeats, 0.65);
    EXPECT_DOUBLE_EQ (fastest.hits[3].availableBeats, 0.65 * 0.65 * 0.65);
}

// One rhythm with its expected start beats and lengths, for three hits at division 8 in a bar of 4
// beats.
struct SyncopatedCase
{
    int rhythm;
    std::vector<double> beats;
    std::vector<double> lengths;
};

TEST (Sequence, SyncopatedRhythmsEndOnTheBarLine)
{
    // In units of half a beat the rhythms are 3-3-1, 1-3-2 and 3-1-2. Rhythm 0 fills 3.5 beats, so
    // it starts at 0.5 to end on beat 4; the other two fill 3 beats and start at 1.
    const SyncopatedCase cases[] = {
        { 0, { 0.5, 2.0, 3.5 }, { 1.5, 1.5, 0.5 } },
        { 1, { 1.0, 1.5, 3.0 }, { 0.5, 1.5, 1.0 } },
        { 2, { 1.0, 2.5, 3.0 }, { 1.5, 0.5, 1.0 } },
    };

    for (const auto& c : cases)
    {
        auto settings = patternSettings (2, 3, 8);
        settings.rhythm = c.rhythm;
        const auto sequence = makeSequence (settings);

        ASSERT_EQ (sequence.hitCount, 3);

        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ (sequence.hits[i].beat, c.beats[i]) << "rhythm " << c.rhythm << " hit " << i;
            EXPECT_EQ (sequence.hits[i].availableBeats, c.lengths[i]) << "rhythm " << c.rhythm << " hit " << i;
        }

        EXPECT_EQ (sequence.beats, 4.0);
        EXPECT_EQ (sequence.seconds, 2.0);
        EXPECT_EQ (sequence.hits[0].gain, 0.7f);
        EXPECT_EQ (sequence.hits[1].gain, 0.85f);
        EXPECT_EQ (sequence.hits[2].gain, 1.0f);
        expectContiguous (sequence);
    }
}

TEST (Sequence, SyncopatedWrapsTheRhythmAndRoundsUpToBars)
{
    auto settings = patternSettings (2, 4, 16);
    settings.beatsPerBar = 3.0;
    settings.build = 0.0f;
    settings.bpm = 90.0;
    const auto sequence = makeSequence (settings);

    // The unit is 4 / 16 = 0.25 beat, and the fourth hit takes the first step of 3-3-1 again. The
    // lengths add up to 2.5 beats, which round up to one bar of 3 and leave a lead-in of 0.5. At
    // 90 bpm, 3 beats last 2 s.
    const double lengths[] = { 0.75, 0.75, 0.25, 0.75 };

    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (sequence.hits[i].availableBeats, lengths[i]);
        EXPECT_EQ (sequence.hits[i].gain, 1.0f);
    }

    EXPECT_EQ (sequence.beats, 3.0);
    EXPECT_EQ (sequence.hits[0].beat, 0.5);
    EXPECT_EQ (sequence.seconds, 2.0);
    expectContiguous (sequence);

    // An exact number of bars gets no extra bar.
    auto exact = patternSettings (2, 3, 4);
    // Rhythm 1 at division 4 takes 1 + 3 + 2 = 6 beats, exactly one bar here, so there is no
    // lead-in.
    exact.rhythm = 1;
    exact.beatsPerBar = 6.0;
    const auto exactSequence = makeSequence (exact);
    EXPECT_EQ (exactSequence.beats, 6.0);
    EXPECT_EQ (exactSequence.hits[0].beat, 0.0);
    EXPECT_EQ (exactSequence.hits[2].availableBeats, 2.0);
}

TEST (Sequence, LongestLeadIn)
{
    // Repeats, division, bar length and tempo each sit at an end of their clamped range. Four
    // rounds of 3-3-1 make 28 beats, the bar of 32 leaves 4 in front, and 32 beats at 20 bpm last
    // 96 s.
    auto settings = patternSettings (2, 12, 4);
    settings.beatsPerBar = 32.0;
    settings.bpm = 20.0;
    const auto sequence = makeSequence (settings);

    EXPECT_EQ (sequence.hitCount, 12);
    EXPECT_EQ (sequence.beats, 32.0);
    EXPECT_EQ (sequence.hits[0].beat, 4.0);
    EXPECT_EQ (sequence.seconds, 96.0);
    expectContiguous (sequence);
}

TEST (Sequence, GainsRiseLinearlyToOne)
{
    auto settings = patternSettings (0, 12, 8);
    settings.build = 100.0f;
    const auto sequence = makeSequence (settings);

    EXPECT_EQ (sequence.hits[0].gain, 0.0f);
    EXPECT_EQ (sequence.hits[11].gain, 1.0f);

    // Twelve hits have eleven steps between them, so hit i has a gain of i / 11. The ends are
    // checked exactly above, the inner ones within rounding.
    for (size_t i = 1; i < 11; ++i)
        EXPECT_NEAR (sequence.hits[i].gain, (float) i / 11.0f, 1.0e-6f) << "hit " << i;

    // A single hit ignores the build.
    settings.repeats = 1;
    EXPECT_EQ (makeSequence (settings).hits[0].gain, 1.0f);
}

// Names the setting a table row changes. Failure messages print its number, counted from 0, so
// "field 6" is bpm.
enum class Field
{
    pattern,
    repeats,
    division,
    rhythm,
    build,
    acceleration,
    bpm,
    beatsPerBar
};

// Writes the value into the chosen field, cast to that field's type. NaN may only go to the
// floating-point fields, as converting it to int is undefined. A new enumerator needs a case here:
// without one both sequences stay equal and its rows pass without testing anything.
void setField (Settings& settings, Field field, double value)
{
    switch (field)
    {
        case Field::pattern:
            settings.pattern = (int) value;
            break;
        case Field::repeats:
            settings.repeats = (int) value;
            break;
        case Field::division:
            settings.division = (int) value;
            break;
        case Field::rhythm:
            settings.rhythm = (int) value;
            break;
        case Field::build:
            settings.build = (float) value;
            break;
        case Field::acceleration:
            settings.acceleration = (float) value;
            break;
        case Field::bpm:
            settings.bpm = value;
            break;
        case Field::beatsPerBar:
            settings.beatsPerBar = value;
            break;
    }
}

// An out-of-range value must give exactly the sequence of the value it is clamped to.
TEST (Sequence, ClampsOutOfRangeSettings)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        // Must be a pattern that reads the field, or the row proves nothing: acceleration needs
        // pattern 1, while rhythm and beatsPerBar need pattern 2.
        int pattern;
        Field field;
        double outside, clamped;
    };

    // An unknown pattern falls back to 0 instead of going to the nearest end: 7 becomes 0, whereas
    // a rhythm of 7 becomes 2.
    const Case cases[] = {
        { 0, Field::repeats, 0, 1 },
        { 0, Field::repeats, -3, 1 },
        { 0, Field::repeats, 13, 12 },
        { 0, Field::division, 2, 4 },
        { 0, Field::division, 64, 32 },
        { 0, Field::bpm, 10, 20 },
        { 0, Field::bpm, 1000, 400 },
        { 0, Field::build, -20, 0 },
        { 0, Field::build, 120, 100 },
        { 0, Field::pattern, 7, 0 },
        { 1, Field::acceleration, -5, 0 },
        { 1, Field::acceleration, 150, 100 },
        { 2, Field::beatsPerBar, 0.1, 0.25 },
        { 2, Field::beatsPerBar, 48, 32 },
        { 2, Field::rhythm, -1, 0 },
        { 2, Field::rhythm, 7, 2 },
        // NaN takes the lower bound: it must not turn into NaN lengths or gains.
        { 0, Field::bpm, nan, 20 },
        { 0, Field::build, nan, 0 },
        { 1, Field::acceleration, nan, 0 },
        { 2, Field::beatsPerBar, nan, 0.25 },
    };

    for (const auto& c : cases)
    {
        auto outside = patternSettings (c.pattern, 5, 8);
        auto clamped = outside;
        setField (outside, c.field, c.outside);
        setField (clamped, c.field, c.clamped);

        const auto x = makeSequence (outside);
        const auto y = makeSequence (clamped);
        const auto what = "field " + std::to_string ((int) c.field) + " = " + std::to_string (c.outside);

        EXPECT_EQ (x.hitCount, y.hitCount) << what;
        EXPECT_EQ (x.beats, y.beats) << what;
        EXPECT_EQ (x.seconds, y.seconds) << what;

        // Compares unused slots too. NaN is not equal even to itself, so a NaN that reached both
        // sequences would still fail.
        for (size_t i = 0; i < x.hits.size(); ++i)
        {
            EXPECT_EQ (x.hits[i].beat, y.hits[i].beat) << what << " hit " << i;
            EXPECT_EQ (x.hits[i].availableBeats, y.hits[i].availableBeats) << what << " hit " << i;
            EXPECT_EQ (x.hits[i].gain, y.hits[i].gain) << what << " hit " << i;
        }
    }

    // Zero repeats still give one hit at full gain, so the result is not empty.
    auto none = patternSettings (0, 0, 8);
    EXPECT_EQ (makeSequence (none).hits[0].gain, 1.0f);
    none.repeats = 40;
    EXPECT_EQ (makeSequence (none).hitCount, 12);
}

TEST (Sequence, DivisionsBetweenPowersOfTwoAreUsedAsGiven)
{
    const auto sequence = makeSequence (patternSettings (0, 3, 6));
    EXPECT_EQ (sequence.hits[0].availableBeats, 4.0 / 6.0);
    // Written as repeated addition rather than 2.0, since the comparison is exact and 4 / 6 has no
    // exact binary form.
    EXPECT_EQ (sequence.beats, 4.0 / 6.0 + 4.0 / 6.0 + 4.0 / 6.0);
}

TEST (Sequence, PatternsIgnoreFieldsTheyDoNotRead)
{
    auto straight = patternSettings (0, 4, 8);
    auto changed = straight;
    changed.rhythm = 2;
    changed.acceleration = 0.0f;
    changed.beatsPerBar = 7.0;
    // Four hits of 0.5 give 2 beats in both. Rounding up to bars, as pattern 2 does, would have
    // made the second one 7.
    EXPECT_EQ (makeSequence (straight).beats, makeSequence (changed).beats);

    auto syncopated = patternSettings (2, 4, 8);
    auto accelerated = syncopated;
    accelerated.acceleration = 100.0f;
    // The lengths 1.5, 1.5, 0.5 and 1.5 add up to 5 beats, rounded up to two bars. The lead-in is
    // therefore 3 and the last hit falls on 6.5 in both.
    EXPECT_EQ (makeSequence (syncopated).hits[3].beat, makeSequence (accelerated).hits[3].beat);
}

} // namespace
