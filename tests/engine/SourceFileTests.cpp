/*
 * Checks loading an audio file into memory with loadSourceFile and writing one with writeWav. The
 * loading tests make a file in a temporary folder, load it and compare the error text, which is
 * empty on success, and often the audio as well. Inputs that could block or loop are loaded
 * through runInChild, so a hang becomes a failed check instead of stopping the whole run. The last
 * test writes a file, reads it back with readAudio and then tries writes that must fail.
 */
#include "engine/SourceFile.h"
#include "engine/WavFile.h"
#include "tests/engine/CraftedFiles.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/InChild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace
{

using namespace plinket::test;

// These texts are compared in full, so rewording a message in the loader means changing it here as
// well.
constexpr auto unreadable = "Could not read this audio file.";
constexpr auto outOfBounds = "Choose a vocal between 20 ms and 10 seconds (8-384 kHz).";
constexpr auto notRegular = "Could not read this audio file: it is not a regular file.";
constexpr auto damaged = "Could not read this audio file: it is damaged (a part of it runs past its end).";

// Builds the refusal for a given channel count. The limit of 8 is on what the file holds, not on
// the two channels that are kept.
juce::String channelsRefused (int channels)
{
    return "Could not read this audio file: it has " + juce::String (channels) + " channels, and at most 8 can be read.";
}

TEST (SourceFile, BoundsAreInclusive)
{
    TemporaryFolder temp;

    for (const auto& c : inputBounds)
    {
        // The same name is used for every case, so each fixture replaces the one before it.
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
        // channels is what the file holds, sourceChannels what must remain after loading: mono
        // stays mono, and six channels become the first two.
        int channels, sourceChannels;
    };

    TemporaryFolder temp;

    for (const auto c : { Case { Format::wav, 1, 1 }, Case { Format::aiff, 2, 2 }, Case { Format::flac, 6, 2 }, Case { Format::wav, 6, 2 } })
    {
        // The extension has to match the format, as the reader is picked by it.
        const auto file = temp[juce::String ("take 3") + extensionOf (c.format)];
        ASSERT_TRUE (writeFixture (file, c.format, c.channels, 48000.0, 4800));

        const auto loaded = plinket::loadSourceFile (file);
        ASSERT_EQ (loaded.error, "");

        const auto& audio = loaded.source.audio;
        ASSERT_EQ (audio.getNumChannels(), c.sourceChannels) << file.getFileName();
        EXPECT_EQ (loaded.source.name, file.getFileName());
        EXPECT_EQ (loaded.source.version, 0u);

        // Samples the start, middle and last frame of 4800. Comparing with the fixture of the same
        // channel number also catches swapped channels or an offset in time.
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
    // The .wav name alone is not enough, since the content is not audio. A missing file gets the
    // same message, while a folder exists and is refused as not regular.
    EXPECT_EQ (plinket::loadSourceFile (text).error, unreadable);
    EXPECT_EQ (plinket::loadSourceFile (temp["missing.wav"]).error, unreadable);
    EXPECT_EQ (plinket::loadSourceFile (temp.folder).error, notRegular);
}

// Each file is loaded in a child process: before these checks, several of them
// made JUCE's readers loop for ever or open a FIFO for good.
TEST (SourceFile, RefusesCraftedFilesAtOnce)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes; // written as the file, unless special
        juce::String error;      // empty: loads, as `channels` channels
        // Compared only when error is empty; a refused file must come back with 0 channels.
        int channels = 0;
    };

    const auto channels = [&] (unsigned count, unsigned bits) { return craftedWav (count, bits, 160); };

    // Rows that claim too much keep the real data small. For example, 800 frames of 16-bit mono
    // are 1600 bytes, so a data chunk claiming 1602 runs two bytes past the end. The row with 8
    // channels is accepted, yet loads as 2.
    const Case cases[] = {
        { "1500 channels of 32 bits", channels (1500, 32), channelsRefused (1500) },
        { "3000 channels of 16 bits", channels (3000, 16), channelsRefused (3000) },
        { "AIFF with 3000 channels", craftedAiff (3000, 160), channelsRefused (3000) },
        { "9 channels", channels (9, 16), channelsRefused (9) },
        { "8 channels, the most", channels (8, 16), {}, 2 },
        { "65-bit samples, 6000 bytes a frame", craftedWav (2, 65, 160, {}, 0, 8000 * 6000), unreadable },
        { "LIST/adtl claiming 0xfffffff0 bytes", craftedWav (1, 16, 800, adtlList (0xfffffff0)), damaged },
        { "LIST/adtl that fits", craftedWav (1, 16, 800, adtlList (20)), {}, 1 },
        { "data chunk longer than the file", craftedWav (1, 16, 800, {}, 1600 + 2), damaged },
        { "AIFF sound chunk longer than the file", craftedAiff (1, 800, 1 << 20), damaged },
        { "FLAC block longer than the file", flacWithBlockOf (1000), damaged },
        { "plain 16-bit stereo", channels (2, 16), {}, 2 },
    };

    TemporaryFolder temp;

    for (const auto& c : cases)
    {
        // Named as its format, as JUCE picks the reader by the file's extension.
        const auto* bytes = static_cast<const char*> (c.bytes.getData());
        // Reads the first four bytes, so each crafted file must have at least that many. Whatever
        // starts with neither "FORM" nor "fLaC" is named .wav.
        const auto extension = std::memcmp (bytes, "FORM", 4) == 0 ? ".aiff" : std::memcmp (bytes, "fLaC", 4) == 0 ? ".flac" : ".wav";
        const auto file = temp[juce::String ("crafted") + extension];
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        const auto run = runInChild ([&]
                                     {
                                         const auto loaded = plinket::loadSourceFile (file);
                                         // The child hands back a single string, so the error and
                                         // the channel count travel together: "|2" is a successful
                                         // stereo load.
                                         return (loaded.error + "|" + juce::String (loaded.source.audio.getNumChannels())).toStdString();
                                     });

        // Tells a child that hung or died from one that ran to its end with the wrong answer,
        // which the next check catches.
        EXPECT_TRUE (run.finished) << c.name << ": " << run.how();
        EXPECT_EQ (run.output, (c.error + "|" + juce::String (c.error.isEmpty() ? c.channels : 0)).toStdString()) << c.name;
    }
}

TEST (SourceFile, ReadsOnlyRegularFiles)
{
    TemporaryFolder temp;
    const auto fifo = temp["x.wav"];
    // Nothing ever writes to this FIFO, so simply opening it for reading would block. Its .wav
    // name keeps the extension from being the reason it is refused.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Three kinds of non-regular file: one that blocks on opening, a device that never reaches an
    // end, and a folder.
    for (const auto& file : { fifo, juce::File ("/dev/zero"), temp.folder })
    {
        const auto run = runInChild ([&] { return plinket::loadSourceFile (file).error.toStdString(); });
        EXPECT_TRUE (run.finished) << file.getFullPathName() << ": " << run.how();
        EXPECT_EQ (run.output, notRegular) << file.getFullPathName();
    }
}

TEST (WavFile, WritesCompleteFilesOrNothing)
{
    TemporaryFolder temp;
    const auto audio = fixtureAudio (2, 1000);

    const auto file = temp["out.wav"];
    // Puts 12 x 10000 = 120000 bytes of text in the way. If they stayed in front of the new data,
    // the file would not begin with a WAV header and could not be read back.
    file.replaceWithText (juce::String::repeatedString ("old content ", 10000));
    ASSERT_TRUE (plinket::writeWav (file, audio, 96000.0, 24));

    double rate = 0.0;
    int bits = 0;
    const auto back = readAudio (file, &rate, &bits);
    EXPECT_EQ (rate, 96000.0);
    EXPECT_EQ (bits, 24);
    ASSERT_EQ (back.getNumChannels(), 2);
    ASSERT_EQ (back.getNumSamples(), 1000);
    // One 24-bit step is about 1.2e-7, so this tolerance leaves room for the rounding of the
    // conversion.
    EXPECT_NEAR (back.getSample (1, 500), audio.getSample (1, 500), 1.0e-6f);

    // Failures report false and leave no file behind.
    EXPECT_FALSE (plinket::writeWav (temp["odd.wav"], audio, 48000.0, 12));
    EXPECT_FALSE (temp["odd.wav"].exists());
    // The folder is not there, and the write has to fail rather than create it.
    EXPECT_FALSE (plinket::writeWav (temp["missing/out.wav"], audio, 48000.0, 24));
    // A default buffer has no channels and no samples.
    EXPECT_FALSE (plinket::writeWav (temp["none.wav"], juce::AudioBuffer<float>(), 48000.0, 24));
    EXPECT_FALSE (temp["none.wav"].exists());
}

} // namespace
