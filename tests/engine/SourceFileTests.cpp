#include "engine/SourceFile.h"
#include "engine/WavFile.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

namespace
{

using namespace plinket::test;

constexpr auto unreadable = "Could not read this audio file.";
constexpr auto outOfBounds = "Choose a vocal between 20 ms and 10 seconds (8-384 kHz).";

TEST (SourceFile, BoundsAreInclusive)
{
    TemporaryFolder temp;

    for (const auto& c : inputBounds)
    {
        const auto file = temp["bounds.wav"];
        ASSERT_TRUE (writeFixture (file, Format::wav, 1, c.rate, c.length));

        const auto loaded = plinket::loadSourceFile (file);
        EXPECT_EQ (loaded.error, c.accepted ? "" : outOfBounds) << c.rate << " Hz, " << c.length << " samples";

        if (c.accepted)
        {
            EXPECT_EQ (loaded.source.sampleRate, c.rate);
            EXPECT_EQ (loaded.source.audio.getNumSamples(), c.length);
        }
    }
}

TEST (SourceFile, KeepsTheFirstTwoChannels)
{
    struct Case
    {
        Format format;
        int channels, sourceChannels;
    };

    TemporaryFolder temp;

    for (const auto c : { Case { Format::wav, 1, 1 }, Case { Format::aiff, 2, 2 }, Case { Format::flac, 6, 2 }, Case { Format::wav, 6, 2 } })
    {
        const auto file = temp[juce::String ("take 3") + extensionOf (c.format)];
        ASSERT_TRUE (writeFixture (file, c.format, c.channels, 48000.0, 4800));

        const auto loaded = plinket::loadSourceFile (file);
        ASSERT_EQ (loaded.error, "");

        const auto& audio = loaded.source.audio;
        ASSERT_EQ (audio.getNumChannels(), c.sourceChannels) << file.getFileName();
        EXPECT_EQ (loaded.source.name, file.getFileName());
        EXPECT_EQ (loaded.source.version, 0u);

        for (int channel = 0; channel < c.sourceChannels; ++channel)
            for (const auto i : { 0, 2400, 4799 })
                EXPECT_NEAR (audio.getSample (channel, i), fixtureSample (channel, i, 4800), 1.0e-6f) << file.getFileName();
    }
}

TEST (SourceFile, ReportsUnreadableFiles)
{
    TemporaryFolder temp;

    const auto text = temp["notes.wav"];
    text.replaceWithText ("not audio at all");
    EXPECT_EQ (plinket::loadSourceFile (text).error, unreadable);
    EXPECT_EQ (plinket::loadSourceFile (temp["missing.wav"]).error, unreadable);
    EXPECT_EQ (plinket::loadSourceFile (temp.folder).error, unreadable);
}

TEST (WavFile, WritesCompleteFilesOrNothing)
{
    TemporaryFolder temp;
    const auto audio = fixtureAudio (2, 1000);

    const auto file = temp["out.wav"];
    file.replaceWithText (juce::String::repeatedString ("old content ", 10000));
    ASSERT_TRUE (plinket::writeWav (file, audio, 96000.0, 24));

    double rate = 0.0;
    int bits = 0;
    const auto back = readAudio (file, &rate, &bits);
    EXPECT_EQ (rate, 96000.0);
    EXPECT_EQ (bits, 24);
    ASSERT_EQ (back.getNumChannels(), 2);
    ASSERT_EQ (back.getNumSamples(), 1000);
    EXPECT_NEAR (back.getSample (1, 500), audio.getSample (1, 500), 1.0e-6f);

    // Failures report false and leave no file behind.
    EXPECT_FALSE (plinket::writeWav (temp["odd.wav"], audio, 48000.0, 12));
    EXPECT_FALSE (temp["odd.wav"].exists());
    EXPECT_FALSE (plinket::writeWav (temp["missing/out.wav"], audio, 48000.0, 24));
    EXPECT_FALSE (plinket::writeWav (temp["none.wav"], juce::AudioBuffer<float>(), 48000.0, 24));
    EXPECT_FALSE (temp["none.wav"].exists());
}

} // namespace
