#include "engine/Plinket.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using plinket::makeSequence;
using plinket::Settings;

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
    double sum = 0.0;

    for (int i = 0; i < sequence.hitCount; ++i)
        sum += sequence.hits[(size_t) i].availableBeats;

    EXPECT_EQ (sequence.hits[0].beat, sequence.beats - sum);

    for (int i = 1; i < sequence.hitCount; ++i)
    {
        const auto& previous = sequence.hits[(size_t) i - 1];
        EXPECT_EQ (sequence.hits[(size_t) i].beat, previous.beat + previous.availableBeats) << "hit " << i;
    }

    const auto& last = sequence.hits[(size_t) sequence.hitCount - 1];
    EXPECT_DOUBLE_EQ (last.beat + last.availableBeats, sequence.beats);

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
    for (const auto& hit : makeSequence (settings).hits)
        if (hit.availableBeats != 0.0)
            EXPECT_EQ (hit.availableBeats, 1.0);

    settings.acceleration = 100.0f;
    const auto fastest = makeSequence (settings);
    EXPECT_DOUBLE_EQ (fastest.hits[1].availableBeats, 0.65);
    EXPECT_DOUBLE_EQ (fastest.hits[3].availableBeats, 0.65 * 0.65 * 0.65);
}

struct SyncopatedCase
{
    int rhythm;
    std::vector<double> beats;
    std::vector<double> lengths;
};

TEST (Sequence, SyncopatedRhythmsEndOnTheBarLine)
{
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
    exact.rhythm = 1;
    exact.beatsPerBar = 6.0;
    const auto exactSequence = makeSequence (exact);
    EXPECT_EQ (exactSequence.beats, 6.0);
    EXPECT_EQ (exactSequence.hits[0].beat, 0.0);
    EXPECT_EQ (exactSequence.hits[2].availableBeats, 2.0);
}

TEST (Sequence, LongestLeadIn)
{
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

    for (size_t i = 1; i < 11; ++i)
        EXPECT_NEAR (sequence.hits[i].gain, (float) i / 11.0f, 1.0e-6f) << "hit " << i;

    // A single hit ignores the build.
    settings.repeats = 1;
    EXPECT_EQ (makeSequence (settings).hits[0].gain, 1.0f);
}

// Each pair of settings must give identical sequences: the out-of-range value and its clamp.
TEST (Sequence, ClampsOutOfRangeSettings)
{
    const auto same = [] (Settings a, Settings b, const char* what)
    {
        const auto x = makeSequence (a);
        const auto y = makeSequence (b);
        EXPECT_EQ (x.hitCount, y.hitCount) << what;
        EXPECT_EQ (x.beats, y.beats) << what;
        EXPECT_EQ (x.seconds, y.seconds) << what;

        for (size_t i = 0; i < x.hits.size(); ++i)
        {
            EXPECT_EQ (x.hits[i].beat, y.hits[i].beat) << what << " hit " << i;
            EXPECT_EQ (x.hits[i].availableBeats, y.hits[i].availableBeats) << what << " hit " << i;
            EXPECT_EQ (x.hits[i].gain, y.hits[i].gain) << what << " hit " << i;
        }
    };

    const auto with = [] (int pattern, auto change)
    {
        auto settings = patternSettings (pattern, 5, 8);
        change (settings);
        return settings;
    };

    same (with (0, [] (Settings& s) { s.repeats = 0; }), with (0, [] (Settings& s) { s.repeats = 1; }), "repeats 0");
    same (with (0, [] (Settings& s) { s.repeats = -3; }), with (0, [] (Settings& s) { s.repeats = 1; }), "repeats -3");
    same (with (0, [] (Settings& s) { s.repeats = 13; }), with (0, [] (Settings& s) { s.repeats = 12; }), "repeats 13");
    same (with (0, [] (Settings& s) { s.division = 2; }), with (0, [] (Settings& s) { s.division = 4; }), "division 2");
    same (with (0, [] (Settings& s) { s.division = 64; }), with (0, [] (Settings& s) { s.division = 32; }), "division 64");
    same (with (0, [] (Settings& s) { s.bpm = 10.0; }), with (0, [] (Settings& s) { s.bpm = 20.0; }), "bpm 10");
    same (with (0, [] (Settings& s) { s.bpm = 1000.0; }), with (0, [] (Settings& s) { s.bpm = 400.0; }), "bpm 1000");
    same (with (0, [] (Settings& s) { s.build = -20.0f; }), with (0, [] (Settings& s) { s.build = 0.0f; }), "build -20");
    same (with (0, [] (Settings& s) { s.build = 120.0f; }), with (0, [] (Settings& s) { s.build = 100.0f; }), "build 120");
    same (with (0, [] (Settings& s) { s.pattern = 7; }), with (0, [] (Settings& s) { s.pattern = 0; }), "pattern 7");
    same (with (1, [] (Settings& s) { s.acceleration = -5.0f; }), with (1, [] (Settings& s) { s.acceleration = 0.0f; }), "acceleration -5");
    same (with (1, [] (Settings& s) { s.acceleration = 150.0f; }), with (1, [] (Settings& s) { s.acceleration = 100.0f; }), "acceleration 150");
    same (with (2, [] (Settings& s) { s.beatsPerBar = 0.1; }), with (2, [] (Settings& s) { s.beatsPerBar = 0.25; }), "bar 0.1");
    same (with (2, [] (Settings& s) { s.beatsPerBar = 48.0; }), with (2, [] (Settings& s) { s.beatsPerBar = 32.0; }), "bar 48");
    same (with (2, [] (Settings& s) { s.rhythm = -1; }), with (2, [] (Settings& s) { s.rhythm = 0; }), "rhythm -1");
    same (with (2, [] (Settings& s) { s.rhythm = 7; }), with (2, [] (Settings& s) { s.rhythm = 2; }), "rhythm 7");

    EXPECT_EQ (makeSequence (with (0, [] (Settings& s) { s.repeats = 0; })).hits[0].gain, 1.0f);
    EXPECT_EQ (makeSequence (with (0, [] (Settings& s) { s.repeats = 40; })).hitCount, 12);
}

TEST (Sequence, DivisionsBetweenPowersOfTwoAreUsedAsGiven)
{
    const auto sequence = makeSequence (patternSettings (0, 3, 6));
    EXPECT_EQ (sequence.hits[0].availableBeats, 4.0 / 6.0);
    EXPECT_EQ (sequence.beats, 4.0 / 6.0 + 4.0 / 6.0 + 4.0 / 6.0);
}

TEST (Sequence, PatternsIgnoreFieldsTheyDoNotRead)
{
    auto straight = patternSettings (0, 4, 8);
    auto changed = straight;
    changed.rhythm = 2;
    changed.acceleration = 0.0f;
    changed.beatsPerBar = 7.0;
    EXPECT_EQ (makeSequence (straight).beats, makeSequence (changed).beats);

    auto syncopated = patternSettings (2, 4, 8);
    auto accelerated = syncopated;
    accelerated.acceleration = 100.0f;
    EXPECT_EQ (makeSequence (syncopated).hits[3].beat, makeSequence (accelerated).hits[3].beat);
}

} // namespace
