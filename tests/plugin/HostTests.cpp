// The built VST3 bundle, loaded through JUCE's own VST3 hosting the way a host
// scans and instantiates it.

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/BuiltVst3.h"
#include "tests/support/SavedParameters.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

/** The processor's own XML from the host-side state. */
std::unique_ptr<juce::XmlElement> processorState (juce::AudioPluginInstance& instance)
{
    // The host-side state wraps the plug-in's own, so the component part is taken out first.
    // getXmlFromBinary returns null for data that JUCE did not write, which is why callers assert
    // on the result before using it.
    const auto component = vst3ComponentState (instance);
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

// Looks a parameter up by the name the host sees, since the ids used inside the processor, such as
// "roll.repeats", are not what getName() returns. The instance keeps ownership of the result, and
// an unknown name gives null.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

// Reports a rolling transport from the first block on, so a fresh instance starts capturing
// without being armed.
struct PlayingHead final : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        return info;
    }
};

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    // nextFloat() lies in 0 to just under 1, so the samples run from -0.5 to just under 0.5.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, random.nextFloat() - 0.5f);
}

TEST (Host, DescriptionNamesOneStereoEffect)
{
    // These are the values a host reads when it scans the bundle, so a change to the plug-in's
    // name, version or category has to be made here as well.
    const auto description = describeBuiltVst3();
    EXPECT_EQ (description.name, "ZOLV Plinket");
    EXPECT_EQ (description.manufacturerName, "ZOLV Records");
    EXPECT_EQ (description.version, "0.2.1");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_FALSE (description.isInstrument);
}

TEST (Host, TwentyParametersInOrderThenBypass)
{
    const auto instance = instantiateBuiltVst3();
    ASSERT_NE (instance, nullptr);

    // Five shared parameters and five for each of the three patterns make twenty, followed by the
    // bypass. The comparison covers order and length, so a parameter that is added, moved or
    // renamed fails the test.
    const juce::StringArray expected {
        "Pattern", "Loop", "Fallback tempo", "Selection start", "Selection end",
        "straight repeats", "straight timing", "straight build", "straight acceleration", "straight rhythm",
        "roll repeats", "roll timing", "roll build", "roll acceleration", "roll rhythm",
        "syncopated repeats", "syncopated timing", "syncopated build", "syncopated acceleration", "syncopated rhythm",
        "Bypass"
    };

    juce::StringArray names;

    for (auto* parameter : instance->getParameters())
        names.add (parameter->getName (100));

    EXPECT_EQ (names, expected); // no program parameter either
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (instance->hasEditor());
}

TEST (Host, InputPassesThroughUnchangedWithoutAudition)
{
    const auto instance = instantiateBuiltVst3();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    // A fixed seed gives the same noise on every run, so a failing block can be reproduced.
    juce::Random random (3);
    juce::MidiBuffer midi;

    for (int b = 0; b < 8; ++b)
    {
        juce::AudioBuffer<float> block (2, 512);
        fillNoise (block, random);
        // processBlock() overwrites its buffer, so the input has to be copied beforehand.
        juce::AudioBuffer<float> input (block);
        instance->processBlock (block, midi);

        for (int channel = 0; channel < 2; ++channel)
            ASSERT_EQ (std::memcmp (block.getReadPointer (channel), input.getReadPointer (channel), 512 * sizeof (float)), 0)
                << "block " << b << " channel " << channel;
    }

    instance->releaseResources();
}

TEST (Host, ParameterChangeReachesTheProcessor)
{
    const auto instance = instantiateBuiltVst3();
    ASSERT_NE (instance, nullptr);

    auto* repeats = findParameter (*instance, "roll repeats");
    ASSERT_NE (repeats, nullptr);
    repeats->setValueNotifyingHost (10.0f / 11.0f); // 1..12 → 11

    // No block has been processed since the change, so the state must already contain it without
    // help from the audio path.
    const auto state = processorState (*instance);
    ASSERT_NE (state, nullptr);
    // Reads the processor's own value, in real units and under its own id, not the normalised one
    // the host set: 1 + 10/11 × 11 = 11.
    EXPECT_EQ (parameterValue (*state, "roll.repeats").getFloatValue(), 11.0f);
}

TEST (Host, ANaNFromTheHostLeavesTheParameterAsItWas)
{
    const auto instance = instantiateBuiltVst3();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    auto* repeats = findParameter (*instance, "roll repeats");
    ASSERT_NE (repeats, nullptr);
    // 11 is neither end of the range 1 to 12, so a NaN turned into a limit would show up below.
    // The block that follows delivers the value to the processor before the NaN is sent.
    repeats->setValueNotifyingHost (10.0f / 11.0f);
    instance->processBlock (block, midi);

    // The wrapper hands the value on twice: to its controller at once, and to
    // the processor with the next block.
    repeats->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    // Checked before the next block, so only the immediate hand-over can have had an effect yet.
    auto state = processorState (*instance);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (parameterValue (*state, "roll.repeats").getFloatValue(), 11.0f);

    block.clear();
    instance->processBlock (block, midi);
    // The state is read afresh, since the block just processed is the second way the NaN could
    // arrive.
    state = processorState (*instance);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (parameterValue (*state, "roll.repeats").getFloatValue(), 11.0f);

    instance->releaseResources();
}

TEST (Host, StateRestoresParametersAndSourceIntoAFreshInstance)
{
    const auto first = instantiateBuiltVst3();
    ASSERT_NE (first, nullptr);

    // Host values are normalised, so this is the middle of the range, and the 1.0 for the pattern
    // picks its last entry.
    findParameter (*first, "Selection end")->setValueNotifyingHost (0.5f);
    findParameter (*first, "Pattern")->setValueNotifyingHost (1.0f);

    // A playing transport starts a one-second capture at the host rate.
    PlayingHead head;
    first->setPlayHead (&head);
    first->prepareToPlay (48000.0, 512);
    juce::Random random (11);
    juce::MidiBuffer midi;

    // Runs 95 blocks, 48640 samples. A second at 48000 Hz needs 94, which leaves one block to
    // spare.
    for (int done = 0; done < 48000 + 512; done += 512)
    {
        juce::AudioBuffer<float> block (2, 512);
        fillNoise (block, random);
        first->processBlock (block, midi);
    }

    first->releaseResources();
    const auto saved = processorState (*first);
    ASSERT_NE (saved, nullptr);
    // Without a finished capture there would be no audio to restore, and the comparisons below
    // would prove nothing about the source.
    ASSERT_TRUE (saved->hasAttribute ("sourceWav")) << "the capture did not complete";
    EXPECT_EQ (saved->getStringAttribute ("sourceName"), "Captured audio");

    juce::MemoryBlock hostState;
    // Takes the complete state as a host would save it, whereas processorState() returns only the
    // processor's part.
    first->getStateInformation (hostState);

    const auto second = instantiateBuiltVst3();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (hostState.getData(), (int) hostState.getSize());

    const auto restored = processorState (*second);
    ASSERT_NE (restored, nullptr);
    // The audio is compared in its stored form, so the second instance has to load the recording
    // and write it out again identically.
    EXPECT_EQ (restored->getStringAttribute ("sourceWav"), saved->getStringAttribute ("sourceWav"));
    EXPECT_EQ (restored->getStringAttribute ("sourceName"), "Captured audio");
    EXPECT_EQ (parameterValue (*restored, "pattern"), parameterValue (*saved, "pattern"));
    EXPECT_EQ (parameterValue (*restored, "end"), parameterValue (*saved, "end"));
    // Asks the second instance's host-side parameters too, because a restore that reached only the
    // processor would leave the host showing old values.
    EXPECT_NEAR (findParameter (*second, "Selection end")->getValue(), 0.5f, 1.0e-3f);
    EXPECT_NEAR (findParameter (*second, "Pattern")->getValue(), 1.0f, 1.0e-6f);
}

TEST (Host, MonoToMonoIsAcceptedAndMonoToStereoRefused)
{
    const auto instance = instantiateBuiltVst3();
    ASSERT_NE (instance, nullptr);

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    // This call only asks about a layout, inputs first and outputs second; setBusesLayout()
    // further down applies one.
    EXPECT_TRUE (instance->checkBusesLayoutSupported ({ { mono }, { mono } }));
    EXPECT_TRUE (instance->checkBusesLayoutSupported ({ { stereo }, { stereo } }));
    EXPECT_FALSE (instance->checkBusesLayoutSupported ({ { mono }, { stereo } }));
    // Stereo to mono is refused as well: the input and output must have the same number of
    // channels.
    EXPECT_FALSE (instance->checkBusesLayoutSupported ({ { stereo }, { mono } }));

    EXPECT_TRUE (instance->setBusesLayout ({ { mono }, { mono } }));
    EXPECT_EQ (instance->getTotalNumInputChannels(), 1);
    // The refusal must also hold when the layout is really requested, here from an instance
    // already switched to mono.
    EXPECT_FALSE (instance->setBusesLayout ({ { mono }, { stereo } }));
}

} // namespace
