/*
 * Saves the processor's state, restores it into another instance and checks which parameters,
 * samples and names come through. Blocks come from the processor itself through saveState, or from
 * stateWith, which puts chosen source text and edits into an otherwise valid tree. The table tests
 * share one path: restoreIntoUsedInstance restores a block over existing contents and returns the
 * outcome as lines of text, and expectRestored compares them with the row. Text is what a child
 * process can hand back, so the hostile rows use the same two functions. Both must agree on the
 * order of the lines.
 */
#include "ProcessorFixture.h"
#include "tests/engine/CraftedFiles.h"
#include "tests/support/HostileStates.h"
#include "tests/support/InChild.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>

namespace
{

using SavedState = ProcessorFixture;

juce::MemoryBlock saveState (PlinketProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (PlinketProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// At 32 bits JUCE writes WAV samples as floats, so they survive the file unrounded. The step of
// 1.0e-5 keeps even the longest ramp used here, 88,000 samples, below full scale at 0.88.
juce::MemoryBlock wavFile (int channels, int samples, double sampleRate)
{
    juce::MemoryBlock wav;
    {
        // The writer takes over the stream and deletes it. Leaving this scope completes the header
        // and trims the block to its size, so wav must not be read before then.
        auto* stream = new juce::MemoryOutputStream (wav, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream, sampleRate, (unsigned int) channels, 32, {}, 0));
        const auto audio = rampBuffer (channels, samples, 1.0e-5f);
        writer->writeFromAudioSampleBuffer (audio, 0, samples);
    }
    return wav;
}

using plinket::test::Restored;

/** A state block as saved by an instance whose tempo and roll.repeats are
    those of plinket::test::stateBlock, with the given sourceWav text (none
    when empty) and optional tweaks to the tree. */
juce::MemoryBlock stateWith (const juce::String& sourceWav, std::function<void (juce::XmlElement&)> tweak = {})
{
    PlinketProcessor author;
    author.setValue ("tempo", plinket::test::stateTempo);
    author.setValue ("roll.repeats", plinket::test::stateRollRepeats);
    auto xml = author.parameters.copyState().createXml();

    // Empty text adds neither attribute, which gives the same shape as a state saved without a
    // source.
    if (sourceWav.isNotEmpty())
    {
        xml->setAttribute ("sourceWav", sourceWav);
        xml->setAttribute ("sourceName", "take.wav");
    }

    // Runs last, so an edit can reach the source attributes and the root tag too.
    if (tweak)
        tweak (*xml);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

TEST_F (SavedState, FreshInstanceSavesTwentyDefaultsAndNoSource)
{
    const auto block = saveState (processor);
    // Nine bytes are the frame alone: four of magic number, four of length and a closing zero.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (block.getData()), 0x21324356u);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Plinket");
    // The source would be stored as attributes of the root, so none means no source.
    EXPECT_EQ (xml->getNumAttributes(), 0);
    EXPECT_EQ (xml->getNumChildElements(), 20);

    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        const auto id = child->getStringAttribute ("id");
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), processor.value (id)) << id;
    }

    PlinketProcessor other;
    // Defaults are saved as explicit values: the 200 set here is replaced by 140, not left alone.
    other.setValue ("tempo", 200.0f);
    restore (other, block);
    EXPECT_EQ (other.value ("tempo"), 140.0f);
    EXPECT_EQ (other.stage.load(), PlinketProcessor::stageWaiting);
}

TEST_F (SavedState, CapturedSourceAndParametersRoundTripBitExact)
{
    processor.setValue ("pattern", 2.0f);
    processor.setValue ("start", 0.3f);
    processor.setValue ("end", 0.4f);
    processor.setValue ("syncopated.rhythm", 1.0f);

    juce::Random random (7);
    processor.armCapture();
    setPlaying (true);

    // Runs 94 blocks, or 48,128 samples, so the capture of 48,000 ends inside the last one.
    for (int done = 0; done < 48000; done += blockSize)
    {
        juce::AudioBuffer<float> block (2, blockSize);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

        process (block);
    }

    ASSERT_EQ (processor.stage.load(), PlinketProcessor::stageReady);
    const auto saved = processor.sourceSnapshot();

    PlinketProcessor other;
    restore (other, saveState (processor));

    const auto restored = other.sourceSnapshot();
    EXPECT_EQ (other.stage.load(), PlinketProcessor::stageReady);
    EXPECT_EQ (restored.name, "Captured audio");
    EXPECT_DOUBLE_EQ (restored.sampleRate, 48000.0);
    ASSERT_EQ (restored.audio.getNumChannels(), 2);
    ASSERT_EQ (restored.audio.getNumSamples(), 48000);

    // Compares bits rather than values, so not even a rounding in the last place passes.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (restored.audio.getReadPointer (channel), saved.audio.getReadPointer (channel), 48000 * sizeof (float)), 0);

    for (const char* id : { "pattern", "start", "end", "syncopated.rhythm", "roll.repeats" })
        EXPECT_EQ (other.value (id), processor.value (id)) << id;

    // The parameter tree never keeps the source properties.
    EXPECT_FALSE (other.parameters.state.hasProperty ("sourceWav"));
    EXPECT_FALSE (other.parameters.state.hasProperty ("sourceName"));

    // Saving again keeps the name it was restored with.
    PlinketProcessor third;
    restore (third, saveState (other));
    EXPECT_EQ (third.sourceSnapshot().name, "Captured audio");
}

TEST_F (SavedState, LoadedSourceKeepsItsName)
{
    plinket::Source source;
    // One channel at 22,050 Hz in a processor prepared for 48,000: the source keeps its own
    // format.
    source.audio = rampBuffer (1, 22050);
    source.sampleRate = 22050.0;
    source.name = "vocal take.flac";
    processor.replaceSource (std::move (source), false);

    PlinketProcessor other;
    restore (other, saveState (processor));
    const auto restored = other.sourceSnapshot();
    EXPECT_EQ (restored.name, "vocal take.flac");
    EXPECT_EQ (restored.audio.getNumChannels(), 1);
    EXPECT_DOUBLE_EQ (restored.sampleRate, 22050.0);
}

TEST_F (SavedState, SavingWhileCapturingStoresNoSourceAndClearsTheReceiver)
{
    processor.armCapture();
    setPlaying (true);
    // 4096 samples are eight blocks, too few to complete the capture.
    runSamples (4096);
    ASSERT_EQ (processor.stage.load(), PlinketProcessor::stageCapturing);

    // The receiver starts with a source, so the test shows that a state without one removes it.
    PlinketProcessor other;
    plinket::Source source;
    source.audio = rampBuffer (2, 4800);
    source.sampleRate = 48000.0;
    other.replaceSource (std::move (source), false);
    ASSERT_EQ (other.stage.load(), PlinketProcessor::stageReady);

    restore (other, saveState (processor));
    EXPECT_EQ (other.stage.load(), PlinketProcessor::stageWaiting);
    EXPECT_EQ (other.sourceSnapshot().audio.getNumSamples(), 0);
}

TEST_F (SavedState, NonFiniteSamplesAreSilencedOnRestore)
{
    juce::AudioBuffer<float> audio (1, 100);
    audio.clear();
    // Only sample 10 is bad; its neighbour, 0.5, shows that the rest of the audio is kept.
    audio.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    audio.setSample (0, 11, 0.5f);
    juce::MemoryBlock wav;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (new juce::MemoryOutputStream (wav, false), 48000.0, 1, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, 100);
    }

    restore (processor, stateWith (wav.toBase64Encoding()));
    const auto restored = processor.sourceSnapshot();
    ASSERT_EQ (restored.audio.getNumSamples(), 100);
    EXPECT_EQ (restored.audio.getSample (0, 10), 0.0f);
    EXPECT_EQ (restored.audio.getSample (0, 11), 0.5f);
}

TEST_F (SavedState, NonFiniteValuesRestoreAsDefaults)
{
    // Each "before" value differs from the default, so a parameter left alone can't pass for one
    // that was reset: "end" starts at 0.75 and has to come back as 0.25.
    const struct
    {
        const char* id;
        const char* saved;
        float before, restored;
    } cases[] = {
        { "start", "nan", 0.5f, 0.0f },
        { "end", "inf", 0.75f, 0.25f },
        { "tempo", "-inf", 61.0f, 140.0f },
        { "pattern", "nan", 2.0f, 0.0f },
        { "loop", "nan", 1.0f, 0.0f },
        { "straight.repeats", "1e39", 5.0f, 2.0f }, // infinite as a float
        { "roll.build", "-nan", 70.0f, 30.0f },
    };

    // Puts the bad text into the saved tree itself, because setValue wouldn't store it.
    const auto writeCases = [&] (juce::XmlElement& xml)
    {
        for (auto* child : xml.getChildIterator())
            for (const auto& c : cases)
                if (child->getStringAttribute ("id") == c.id)
                    child->setAttribute ("value", c.saved);
    };

    const auto block = stateWith ({}, writeCases);

    for (const auto& c : cases)
        processor.setValue (c.id, c.before);

    restore (processor, block);

    for (const auto& c : cases)
        EXPECT_EQ (processor.value (c.id), c.restored) << c.id << " saved as " << c.saved;

    EXPECT_EQ (processor.value ("roll.repeats"), 9.0f); // the rest of the state still restores

    // A second save shows that no non-finite text gets back into a stored state.
    const auto again = saveState (processor);
    const auto saved = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
    ASSERT_NE (saved, nullptr);

    for (auto* child : saved->getChildIterator())
        EXPECT_TRUE (std::isfinite (child->getDoubleAttribute ("value"))) << child->getStringAttribute ("id");
}

juce::String wavText (int channels, int samples, double sampleRate)
{
    // toBase64Encoding() writes the byte count, a dot and then the data, the form that the
    // malformed rows below imitate.
    return wavFile (channels, samples, sampleRate).toBase64Encoding();
}

/** Restores `block` into an instance with tempo 61, roll.repeats 6 and a
    source of 1234 samples, and describes it afterwards, one line each: tempo,
    roll.repeats, stage, samples, channels, first sample, changes of the
    source's version, source name. */
std::string restoreIntoUsedInstance (const juce::MemoryBlock& block)
{
    PlinketProcessor receiver;
    receiver.setValue ("tempo", 61.0f);
    plinket::Source old;
    // No row in RestoreChecksInOrder has 1234 samples, so this count marks the old source. Its
    // first sample is 0.001, against 1.0e-5 in the files from wavFile.
    old.audio = rampBuffer (2, 1234);
    old.sampleRate = 48000.0;
    receiver.replaceSource (std::move (old), false);
    // Read after replaceSource, so that the difference counts the steps of the restore alone.
    const auto versionBefore = receiver.sourceVersion.load();

    restore (receiver, block);

    const auto source = receiver.sourceSnapshot();
    const auto samples = source.audio.getNumSamples();
    // The name goes last because it may contain line breaks, which would move fields that came
    // after it. Nine decimals keep a first sample of 0.00001 readable as text.
    return juce::StringArray { juce::String (juce::roundToInt (receiver.value ("tempo"))),
                               juce::String (juce::roundToInt (receiver.value ("roll.repeats"))),
                               juce::String (receiver.stage.load()),
                               juce::String (samples),
                               juce::String (source.audio.getNumChannels()),
                               juce::String (samples > 0 ? source.audio.getSample (0, 0) : 0.0f, 9),
                               juce::String ((int) (receiver.sourceVersion.load() - versionBefore)),
                               source.name }
        .joinIntoString ("\n")
        .toStdString();
}

void expectRestored (const std::string& description, const plinket::test::StateCase& c)
{
    const auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (description.data(), (int) description.size()));

    // The seven fixed fields must be there before they are indexed. A child that died early leaves
    // fewer lines, while an empty name may leave just seven.
    if (lines.size() < 7)
    {
        ADD_FAILURE() << "no outcome";
        return;
    }

    const auto &tempo = lines[0], &repeats = lines[1], &stage = lines[2], &samples = lines[3];
    const auto &channels = lines[4], &firstSample = lines[5], &versionSteps = lines[6];

    switch (c.outcome)
    {
        // Refused as a whole: the version hasn't moved, so the old source wasn't even replaced by
        // an equal one.
        case Restored::nothing:
            EXPECT_EQ (tempo, "61");
            EXPECT_EQ (repeats, "6");
            EXPECT_EQ (samples, "1234");
            EXPECT_EQ (versionSteps, "0");
            break;

        // The block's parameters are taken and the old source is dropped, not kept; that removal
        // is the single version step.
        case Restored::parametersOnly:
            EXPECT_EQ (tempo, juce::String (juce::roundToInt (plinket::test::stateTempo)));
            EXPECT_EQ (repeats, juce::String (juce::roundToInt (plinket::test::stateRollRepeats)));
            EXPECT_EQ (stage, juce::String (PlinketProcessor::stageWaiting));
            EXPECT_EQ (samples, "0");
            EXPECT_EQ (versionSteps, "1");
            break;

        case Restored::parametersAndSource:
        {
            EXPECT_EQ (repeats, juce::String (juce::roundToInt (plinket::test::stateRollRepeats)));
            EXPECT_EQ (stage, juce::String (PlinketProcessor::stageReady));
            EXPECT_GT (samples.getIntValue(), 0);
            EXPECT_EQ (channels, juce::String (c.channels));
            // The ramp's first sample tells the block's source from the old one.
            EXPECT_FLOAT_EQ (firstSample.getFloatValue(), 1.0e-5f);

            // Names can be megabytes long: report their size, not their text.
            const auto name = lines.size() > 7 ? lines[7] : juce::String();
            EXPECT_TRUE (name == c.sourceName) << "a name of " << name.getNumBytesAsUTF8() << " bytes starting \"" << name.substring (0, 20) << "\"";
            break;
        }
    }
}

TEST_F (SavedState, RestoreChecksInOrder)
{
    // Limits are tested from both sides: 4000 Hz and 384,001 Hz are refused, 8000 and 384,000
    // accepted; ten seconds pass and eleven don't. A fault in the source costs only the source,
    // while a fault in the frame or the root tag refuses the whole block. The functions build each
    // block when its row is reached, so the 64 MiB ones don't exist at once.
    const plinket::test::StateCase cases[] = {
        { "valid stereo", [] { return stateWith (wavText (2, 4800, 48000.0)); }, Restored::parametersAndSource, 2, "take.wav" },
        { "no source at all", [] { return stateWith ({}); }, Restored::parametersOnly },
        { "empty block", [] { return juce::MemoryBlock(); }, Restored::nothing },
        { "one byte over 64 MiB", []
          {
              auto block = stateWith ({});
              // The added bytes are zeros after an intact text, so the total size, 67,108,865
              // bytes, is the sole reason for refusal.
              block.setSize (64 * 1024 * 1024 + 1, true);
              return block;
          },
          Restored::nothing },
        { "exactly 64 MiB", []
          {
              auto block = stateWith ({});
              // One byte less than the row above: zeros after the text do no harm, since the
              // stored length ends it.
              block.setSize (64 * 1024 * 1024, true);
              return block;
          },
          Restored::parametersOnly },
        { "different magic", []
          {
              auto block = stateWith ({});
              // Flips the lowest bit of the first byte, 0x56, which makes it 0x57.
              static_cast<char*> (block.getData())[0] ^= 1;
              return block;
          },
          Restored::nothing },
        { "eight bytes only", []
          {
              auto block = stateWith ({});
              // Leaves the magic number and the length with no text behind them.
              block.setSize (8);
              return block;
          },
          Restored::nothing },
        { "text cut inside a multi-byte character", []
          {
              auto block = stateWith ({});
              auto* bytes = static_cast<unsigned char*> (block.getData());
              // Here the stored length leaves out the closing zero, so a text of 100 bytes has its
              // last one at index 107.
              const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
              bytes[8 + length - 1] = 0xf0; // the closing '>' becomes the lead of a 4-byte sequence
              return block;
          },
          Restored::nothing },
        { "foreign root tag", [] { return stateWith (wavText (2, 4800, 48000.0), [] (juce::XmlElement& xml) { xml.setTagName ("Plonket"); }); }, Restored::nothing },
        { "bad base-64", [] { return stateWith ("no dot here"); }, Restored::parametersOnly },
        { "base-64 claiming gigabytes", [] { return stateWith ("2000000000.ABCD"); }, Restored::parametersOnly },
        { "base-64 with a negative count", [] { return stateWith ("-5.ABCD"); }, Restored::parametersOnly },
        { "not a WAV", [] { return stateWith (juce::MemoryBlock ("hello, not a wave file", 22).toBase64Encoding()); }, Restored::parametersOnly },
        { "4000 Hz", [] { return stateWith (wavText (1, 4000, 4000.0)); }, Restored::parametersOnly },
        { "8000 Hz", [] { return stateWith (wavText (1, 800, 8000.0)); }, Restored::parametersAndSource, 1, "take.wav" },
        { "384 kHz", [] { return stateWith (wavText (1, 3840, 384000.0)); }, Restored::parametersAndSource, 1, "take.wav" },
        { "above 384 kHz", [] { return stateWith (wavText (1, 3840, 384001.0)); }, Restored::parametersOnly },
        { "11 seconds", [] { return stateWith (wavText (1, 8000 * 11, 8000.0)); }, Restored::parametersOnly },
        { "exactly 10 seconds", [] { return stateWith (wavText (1, 8000 * 10, 8000.0)); }, Restored::parametersAndSource, 1, "take.wav" },
        { "no samples", [] { return stateWith (wavText (2, 0, 48000.0)); }, Restored::parametersOnly },
        { "4 channels become 2", [] { return stateWith (wavText (4, 4800, 48000.0)); }, Restored::parametersAndSource, 2, "take.wav" },
        { "mono stays mono", [] { return stateWith (wavText (1, 4800, 48000.0)); }, Restored::parametersAndSource, 1, "take.wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Runs in this process, so a crash would end the whole test program.
        expectRestored (restoreIntoUsedInstance (c.block()), c);
    }
}

// Each restore runs in a child process, so a crash or a hang fails its row.
TEST_F (SavedState, HostileStatesAreRefusedOrCut)
{
    for (const auto& c : plinket::test::hostileStates())
    {
        SCOPED_TRACE (c.name);
        // Built in the parent, so that the child does nothing but restore and describe.
        const auto block = c.block();
        const auto run = plinket::test::runInChild ([&] { return restoreIntoUsedInstance (block); });
        // Not fatal, so the remaining rows still run after one fails.
        EXPECT_TRUE (run.finished) << run.how();
        expectRestored (run.output, c);
    }
}

} // namespace
