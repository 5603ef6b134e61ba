// Hostile saved states handed to the built .vst3 through JUCE's VST3 hosting,
// as a host loading someone else's project hands them over. Each restore runs
// in a child process with a time limit: a crash or a hang of the plug-in is a
// failed case, never a dead or stuck test program.

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/HostileStates.h"
#include "tests/support/BuiltVst3.h"
#include "tests/support/InChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace
{

/** A state whose JUCE wrapper trailer claims more private data than the
    whole block holds. */
juce::MemoryBlock claimingPrivateData (std::uint64_t claimed)
{
    auto block = plinket::test::stateBlock();
    {
        juce::MemoryOutputStream out (block, true);
        out.writeInt64 ((juce::int64) claimed);
        out.writeString ("JUCEPrivateData");
    }
    block.removeSection (block.getSize() - 1, 1); // writeString's terminating zero
    return block;
}

/** The host-side state JUCE's VST3 hosting writes for the instance, with the
    given block as the component's state: what a project file holds. */
juce::MemoryBlock hostState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& component)
{
    juce::MemoryBlock own;
    instance.getStateInformation (own);
    auto head = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    jassert (head != nullptr && head->getChildByName ("IComponent") != nullptr);

    auto* componentState = head->getChildByName ("IComponent");
    componentState->deleteAllTextElements();
    componentState->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}

void restore (juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    instance.setStateInformation (state.getData(), (int) state.getSize());
}

/** What the plug-in saves now: its tempo, then its source's name. */
std::string savedSummary (juce::AudioPluginInstance& instance)
{
    return plinket::test::stateSummary (vst3ComponentState (instance));
}

/** True when a block of noise leaves the instance unchanged, as it does
    while nothing is auditioned. */
bool passesAudioThrough (juce::AudioPluginInstance& instance)
{
    juce::Random random (5);
    juce::AudioBuffer<float> block (2, 512);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 512; ++i)
            block.setSample (channel, i, random.nextFloat() - 0.5f);

    const juce::AudioBuffer<float> input (block);
    juce::MidiBuffer midi;
    instance.processBlock (block, midi);

    for (int channel = 0; channel < 2; ++channel)
        if (std::memcmp (block.getReadPointer (channel), input.getReadPointer (channel), 512 * sizeof (float)) != 0)
            return false;

    return true;
}

/** In a fresh instance holding `before`, restores `hostile` and reports
    whether audio still passes, what the plug-in then saves, and the seconds
    the restore took. */
std::string restoreInFreshInstance (const juce::MemoryBlock& before, const juce::MemoryBlock& hostile)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto instance = instantiateBuiltVst3();

    if (instance == nullptr)
        return "no instance";

    instance->prepareToPlay (48000.0, 512);
    restore (*instance, hostState (*instance, before));

    if (savedSummary (*instance) != "90|before.wav")
        return "setup failed: " + savedSummary (*instance);

    const auto state = hostState (*instance, hostile);
    const auto start = std::chrono::steady_clock::now();
    restore (*instance, state);
    const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    return std::string (passesAudioThrough (*instance) ? "processes " : "silent ") + savedSummary (*instance) + "\n" + std::to_string (took);
}

TEST (Vst3State, HostileStatesAreRefusedOrCut)
{
    const auto source = plinket::test::savedSourceWav (2, 4800, 48000).toBase64Encoding();
    const auto before = plinket::test::stateBlock (source, "before.wav", 90.0f);

    auto cases = plinket::test::hostileStates();
    // JUCE's VST3 wrapper reads its own trailer before the plug-in sees the block.
    cases.push_back ({ "private data claimed past the block's start", [] { return claimingPrivateData (1u << 20); }, plinket::test::Restored::parametersOnly });
    cases.push_back ({ "private data of 2^64 - 1 bytes", [] { return claimingPrivateData (~std::uint64_t {}); }, plinket::test::Restored::parametersOnly });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto hostile = c.block();

        // The limit tells a hang from a busy machine. The seconds each restore
        // took are recorded; the 50 MB row spends most of them in the host's
        // own reading of the project (JUCE's XML and base-64 of 67 MB of text).
        const auto run = plinket::test::runInChild ([&] { return restoreInFreshInstance (before, hostile); }, 20);
        EXPECT_TRUE (run.finished) << run.how();

        const auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (run.output.data(), (int) run.output.size()));
        const auto outcome = lines[0].toStdString();
        const auto expected = "processes " + plinket::test::summaryAfter (c, "90|before.wav");

        // Names can be megabytes long: report their size, not their text.
        EXPECT_TRUE (outcome == expected) << "got " << outcome.size() << " bytes starting \"" << outcome.substr (0, 40) << "\", expected \"" << expected.substr (0, 40) << "\"";
        RecordProperty (std::string ("seconds: ") + c.name, lines[1].toStdString());
    }
}

/** Bypasses one instance, saves it, restores that into a fresh one and
    reports the fresh one's bypass value. */
std::string bypassAfterRoundTrip()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto first = instantiateBuiltVst3();
    const auto second = instantiateBuiltVst3();

    if (first == nullptr || second == nullptr || first->getBypassParameter() == nullptr || second->getBypassParameter() == nullptr)
        return "no instances";

    first->getBypassParameter()->setValueNotifyingHost (1.0f);
    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    restore (*second, saved);
    return std::to_string (second->getBypassParameter()->getValue());
}

// The wrapper keeps the bypass in a private section at the end of the
// component's state, behind the size check for sections from others.
TEST (Vst3State, TheWrappersOwnSectionStillRestores)
{
    const auto run = plinket::test::runInChild (bypassAfterRoundTrip, 20);
    EXPECT_TRUE (run.finished) << run.how();
    EXPECT_EQ (run.output, std::to_string (1.0f));
}

} // namespace

// JUCE's GUI side starts in each child, never here: what it opens must not
// be shared by forked children. No restore needs a display, and with none
// named JUCE tries :0, which may be another test program's server that comes
// and goes under it: name one that cannot exist.
int main (int argc, char** argv)
{
    ::setenv ("DISPLAY", ":-1", 1);
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
