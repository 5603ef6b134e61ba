/*
 * Sets the processor's parameters and checks what comes back, both as single values from value()
 * and as the set that settings() derives for the active pattern. Values go in as plain numbers
 * through setValue, or straight into the raw store to get round its checks. The fixture prepares a
 * new processor for each test, while the rows of a table inside one test work on the same
 * instance. The metre comes in another way, from the play head, and needs a block to be processed.
 */
#include "ProcessorFixture.h"
#include "tests/support/ParameterTable.h"

#include <functional>
#include <limits>
#include <string>

namespace
{

using Parameters = ProcessorFixture;

// Compares each parameter with the table row at the same index, so a change of order fails as well
// as a change of content.
TEST_F (Parameters, TwentyInOrderWithNamesRangesAndDefaults)
{
    const auto& list = processor.getParameters();
    ASSERT_EQ (list.size(), 20);

    for (int i = 0; i < 20; ++i)
    {
        const auto& row = parameterTable[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (parameter, nullptr) << row.id;

        EXPECT_EQ (parameter->paramID, row.id);
        EXPECT_EQ (parameter->getVersionHint(), 1) << row.id;
        EXPECT_EQ (parameter->getName (100), row.name) << row.id;
        EXPECT_EQ (parameter->getLabel(), "") << row.id;
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().start, row.minimum) << row.id;
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().end, row.maximum) << row.id;
        EXPECT_FLOAT_EQ (processor.value (row.id), row.defaultValue) << row.id;
    }

    // The choices' positions are the values of "pattern": 0 is Straight, 1 is Roll and 2 is
    // Syncopated.
    auto* pattern = dynamic_cast<juce::AudioParameterChoice*> (list[0]);
    ASSERT_NE (pattern, nullptr);
    EXPECT_EQ (pattern->choices, (juce::StringArray { "Straight", "Roll", "Syncopated" }));
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (list[1]), nullptr);
}

TEST_F (Parameters, IdentityAnswers)
{
    EXPECT_EQ (processor.getName(), "ZOLV Plinket");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (processor.checkBusesLayoutSupported ({ { mono }, { mono } }));
    // An empty channel set stands for a disabled bus, so an output without an input is refused.
    EXPECT_FALSE (processor.checkBusesLayoutSupported ({ {}, { stereo } }));
    EXPECT_FALSE (processor.checkBusesLayoutSupported ({ { stereo }, { mono } }));
    EXPECT_FALSE (processor.checkBusesLayoutSupported ({ { juce::AudioChannelSet::create5point1() }, { juce::AudioChannelSet::create5point1() } }));
}

TEST_F (Parameters, FreshSettingsAreTheStraightDefaults)
{
    const auto s = processor.settings();
    EXPECT_EQ (s.pattern, 0);
    EXPECT_EQ (s.repeats, 2);
    EXPECT_EQ (s.division, 8);
    EXPECT_EQ (s.rhythm, 0);
    EXPECT_FLOAT_EQ (s.build, 30.0f);
    EXPECT_FLOAT_EQ (s.acceleration, 60.0f);
    EXPECT_DOUBLE_EQ (s.bpm, 140.0);
    EXPECT_DOUBLE_EQ (s.beatsPerBar, 4.0);
}

TEST_F (Parameters, SettingsFollowTheActivePatternOnly)
{
    // Values are stored for each pattern whichever one is active: straight.repeats keeps its 9
    // while Roll is selected and shows again after the switch back.
    processor.setValue ("straight.repeats", 9.0f);
    processor.setValue ("roll.build", 55.0f);
    processor.setValue ("roll.rhythm", 2.0f);
    processor.setValue ("pattern", 1.0f);

    auto s = processor.settings();
    EXPECT_EQ (s.pattern, 1);
    // The untouched roll.repeats, not the 9 stored for Straight.
    EXPECT_EQ (s.repeats, 6);
    EXPECT_FLOAT_EQ (s.build, 55.0f);
    EXPECT_EQ (s.rhythm, 2);

    processor.setValue ("pattern", 0.0f);
    s = processor.settings();
    EXPECT_EQ (s.repeats, 9);
    // roll.build still holds 55, but Straight doesn't read it and reports 30.
    EXPECT_FLOAT_EQ (s.build, 30.0f);
}

TEST_F (Parameters, DivisionIndexBecomesNoteValue)
{
    // The parameter stores a choice index n and settings() reports 4 times 2 to the power n, so
    // index 3 gives 32.
    const std::pair<float, int> cases[] = { { 0.0f, 4 }, { 1.0f, 8 }, { 2.0f, 16 }, { 3.0f, 32 } };

    for (const auto& [index, division] : cases)
    {
        processor.setValue ("syncopated.division", index);
        processor.setValue ("pattern", 2.0f);
        EXPECT_EQ (processor.settings().division, division) << index;
    }
}

TEST_F (Parameters, SetValueClampsSnapsAndIgnoresUnknownIds)
{
    // Covers both ends and the step of the ranges: 99.6 snaps to a whole 100, 10 rises to the
    // lower limit 40, 0.12344 falls to the nearest 0.0001 step, and choice 5 becomes the last
    // index, 2.
    const struct
    {
        const char* id;
        float asked, stored;
    } cases[] = {
        { "start", 2.0f, 0.9999f },
        { "tempo", 99.6f, 100.0f },
        { "tempo", 10.0f, 40.0f },
        { "end", 0.12344f, 0.1234f },
        { "roll.repeats", 7.4f, 7.0f },
        { "pattern", 5.0f, 2.0f },
    };

    for (const auto& c : cases)
    {
        processor.setValue (c.id, c.asked);
        EXPECT_NEAR (processor.value (c.id), c.stored, 1.0e-6f) << c.id << " " << c.asked;
    }

    // The whole tree is compared as text, so a value changed elsewhere or an entry added for the
    // unknown id would both show.
    const auto before = processor.parameters.copyState().toXmlString();
    processor.setValue ("nonsense", 1.0f);
    EXPECT_EQ (processor.parameters.copyState().toXmlString(), before);
}

// NaN passes the framework's clamping and snapping. Whichever way it arrives,
// the parameter keeps the value it had, and nothing counts it as a change.
TEST_F (Parameters, NonFiniteValuesLeaveTheParameterAsItWas)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    const std::pair<const char*, std::function<void (juce::RangedAudioParameter&, const juce::String&, float)>> routes[] = {
        { "setValue of the processor", [this] (auto&, auto& id, float v) { processor.setValue (id, v); } },
        { "host automation", [] (auto& parameter, auto&, float v) { parameter.setValueNotifyingHost (v); } },
        { "the wrapper while playing", [] (juce::AudioProcessorParameter& parameter, auto&, float v) { parameter.setValue (v); } },
    };

    // None of these is the parameter's default, so falling back to the default would be told apart
    // from keeping the value.
    const std::pair<const char*, float> kept[] = {
        { "pattern", 2.0f }, { "loop", 1.0f }, { "tempo", 99.0f }, { "start", 0.3f }, { "end", 0.7f }, { "roll.build", 55.0f },
    };

    for (const auto& [id, value] : kept)
        processor.setValue (id, value);

    runBlock();

    for (const auto& [route, apply] : routes)
    {
        for (const auto& [id, value] : kept)
        {
            for (const auto bad : { nan, infinity, -infinity })
            {
                // The framework clamps an infinite normalised value to the range's end itself.
                if (bad != nan && std::string (route) != "setValue of the processor")
                    continue;

                // Playback is started anew for each try because a parameter change stops it; still
                // playing after the block means that no change was noticed.
                processor.audition (rampBuffer (2, 48000), rate);
                auto& parameter = *processor.parameters.getParameter (id);
                apply (parameter, id, bad);
                runBlock();

                const auto what = std::string (route) + ": " + id + " = " + std::to_string (bad);
                EXPECT_FLOAT_EQ (processor.value (id), value) << what;
                // value() reads the raw store while getValue() asks the parameter object, so the
                // two are checked separately.
                EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (parameter.getValue()), value) << what;
                EXPECT_TRUE (processor.playing.load()) << what << " was taken for a change";
            }
        }
    }

    const auto settings = processor.settings();
    EXPECT_EQ (settings.pattern, 2);
    EXPECT_DOUBLE_EQ (settings.bpm, 99.0);
}

// Nothing non-finite gets into a parameter; should it all the same, readers get
// the default rather than a NaN to turn into counts and sample positions.
TEST_F (Parameters, ReadersTakeTheDefaultForANonFiniteRawValue)
{
    // Writes to the atomic behind the parameter directly, past setValue and the range's snapping.
    for (const auto* id : { "pattern", "start", "end", "straight.repeats", "straight.division", "straight.rhythm" })
        *processor.parameters.getRawParameterValue (id) = std::numeric_limits<float>::quiet_NaN();

    EXPECT_EQ (processor.value ("start"), 0.0f);
    EXPECT_EQ (processor.value ("end"), 0.25f);

    const auto s = processor.settings();
    EXPECT_EQ (s.pattern, 0);
    EXPECT_EQ (s.repeats, 2);
    EXPECT_EQ (s.division, 8);
    EXPECT_EQ (s.rhythm, 0);
}

TEST_F (Parameters, HostMetreGivesBeatsPerBar)
{
    // The result counts quarter notes, numerator * 4 / denominator: 7/8 gives 28 / 8 = 3.5, and
    // 3/4 and 6/8 both give 3.
    const std::tuple<int, int, double> cases[] = { { 7, 8, 3.5 }, { 3, 4, 3.0 }, { 6, 8, 3.0 }, { 4, 4, 4.0 } };

    for (const auto& [numerator, denominator, beats] : cases)
    {
        head.meter = juce::AudioPlayHead::TimeSignature { numerator, denominator };
        // JUCE lets a processor query the play head only from within processBlock, so the new
        // metre needs a block to arrive.
        runBlock();
        EXPECT_DOUBLE_EQ (processor.settings().beatsPerBar, beats) << numerator << "/" << denominator;
    }
}

} // namespace
