// The built LV2 bundle, loaded through lilv the way Linux hosts load it, and
// compared with the built VST3 loaded through JUCE's VST3 hosting: a project
// saved in one format must restore in the other.

#include "Lv2Host.h"
#include "tests/plugin/AllocationGuard.h"
#include "tests/support/ParameterTable.h"
#include "tests/support/BuiltVst3.h"
#include "tests/support/SavedParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace
{

using namespace plinket::lv2test;

// One second at this rate is 93.75 blocks of 512 frames, so a one-second capture ends inside the
// 94th block and not on a block boundary.
constexpr double rate = 48000.0;
constexpr int block = 512;
const std::string pluginUri = PLINKET_LV2_URI;
// The key under which processorBlock() looks for the processor's data and lv2State() stores it, so
// both directions of a project exchange depend on this one string.
const std::string stateKey = pluginUri + ":StateString";

/** JUCE writes the parameter id into the Turtle as a name: '.' becomes '_'. */
std::string parameterUri (const std::string& id)
{
    // Works on a copy, so the caller keeps the dotted id for the saved XML: "roll.repeats" is
    // looked up there as it is, while its URI ends in ":roll_repeats".
    auto name = id;
    std::replace (name.begin(), name.end(), '.', '_');
    return pluginUri + ":" + name;
}

// An environment variable that is set but empty still counts as set, because getenv() then returns
// a pointer to an empty string and not null.
std::string bundleDirectory()
{
    // Lets the same cases run against another build of the plug-in.
    if (const char* other = std::getenv ("PLINKET_TEST_LV2"))
        return other;

    return PLINKET_LV2_BUNDLE;
}

std::string readFile (const std::string& path)
{
    // A file that cannot be opened gives an empty string and no error. The caller sees it as a
    // failed search for the text it expected.
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using Block = std::vector<std::vector<float>>;

// Samples lie from -0.5 up to, but not including, 0.5. The generator belongs to the caller and
// moves on with every sample, so successive blocks differ while a fixed seed repeats the whole
// sequence from run to run.
Block noise (juce::Random& random, int channels = 2, int frames = block)
{
    Block result ((std::size_t) channels, std::vector<float> ((std::size_t) frames));

    for (auto& channel : result)
        for (auto& sample : channel)
            sample = random.nextFloat() - 0.5f;

    return result;
}

/** The processor's own block inside the plug-in's LV2 state (JUCE's base-64 text). */
juce::MemoryBlock processorBlock (const std::vector<StateProperty>& state)
{
    // Without a property under the key the result is an empty block. processorXml() turns that
    // into null, so callers assert on the XML before they read from it.
    for (const auto& property : state)
    {
        if (property.key == stateKey)
        {
            juce::MemoryBlock result;
            // The length is bounded by the stored size, so a value without a closing zero is not
            // read past its end, and one with a zero is cut there.
            const auto length = strnlen (property.value.data(), property.value.size());
            result.fromBase64Encoding (juce::String::fromUTF8 (property.value.data(), (int) length));
            return result;
        }
    }

    return {};
}

/** An LV2 state holding the given processor block, as a host stores it in a project. */
std::vector<StateProperty> lv2State (const juce::MemoryBlock& processor)
{
    // This is JUCE's own text form, with the byte count in front of the data, so it has to be read
    // back with fromBase64Encoding() as processorBlock() does.
    const auto text = processor.toBase64Encoding().toStdString();
    StateProperty property { stateKey, LV2_ATOM__String, std::vector<char> (text.begin(), text.end()),
                             LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE };
    // An atom:String counts its closing zero in its size, so a text of 10 characters is stored as
    // 11 bytes.
    property.value.push_back (0);
    return { property };
}

std::unique_ptr<juce::XmlElement> processorXml (const juce::MemoryBlock& processor)
{
    // Returns null when the bytes do not start with the header JUCE puts before binary XML, or are
    // too few to hold it. The caller owns the element.
    return juce::AudioProcessor::getXmlFromBinary (processor.getData(), (int) processor.getSize());
}

/** The samples of the 32-bit float WAV embedded in the state, channel by channel. */
Block embeddedSource (const juce::XmlElement& state, double& sampleRate)
{
    juce::MemoryBlock wav;

    // The first 12 bytes of a WAV are the RIFF header, and chunks start after them. Text that does
    // not decode or is too short gives an empty result, which the caller's channel count check
    // catches.
    if (! wav.fromBase64Encoding (state.getStringAttribute ("sourceWav")) || wav.getSize() < 12)
        return {};

    const auto* bytes = static_cast<const char*> (wav.getData());
    int channels = 0;
    Block result;

    // Walks the chunks one by one, skipping those it does not know. The condition keeps the 8-byte
    // chunk header, a 4-byte id and a 4-byte size, inside the block before it is read.
    for (std::size_t at = 12; at + 8 <= wav.getSize();)
    {
        std::uint32_t size = 0;
        // memcpy avoids reading through a misaligned pointer. The bytes are taken in the machine's
        // own order, which matches the WAV's on a little-endian machine.
        std::memcpy (&size, bytes + at + 4, 4);
        const std::string id (bytes + at, 4);

        if (id == "fmt ")
        {
            // The chunk body starts at at + 8 with a 2-byte format tag, so the channel count sits
            // at at + 10 and the sample rate at at + 12.
            std::uint16_t count = 0;
            std::uint32_t hz = 0;
            std::memcpy (&count, bytes + at + 10, 2);
            std::memcpy (&hz, bytes + at + 12, 4);
            channels = count;
            sampleRate = hz;
        }
        else if (id == "data" && channels > 0)
        {
            // The body can only be divided into frames once "fmt " has given the channel count, so
            // a "data" chunk before it is skipped. One second of stereo at 48000 Hz has 384000
            // bytes: 384000 / 4 / 2 = 48000 frames.
            const auto frames = size / 4 / (std::uint32_t) channels;
            result.assign ((std::size_t) channels, std::vector<float> (frames));

            // The samples are interleaved by frame. In stereo, frame 1 of channel 1 is sample 1 *
            // 2 + 1 = 3, which lies 12 bytes into the body.
            for (std::uint32_t i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                    std::memcpy (&result[(std::size_t) c][i], bytes + at + 8 + (i * (std::uint32_t) channels + (std::uint32_t) c) * 4, 4);
        }

        // Chunks are padded to an even length, and the pad byte is not part of the size: a chunk
        // of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }

    return result;
}

// Every test gets its own world with the bundle loaded afresh. Instances refer to that world, so
// they have to be destroyed before the fixture; the tests hold them as locals, which takes care of
// it.
class Lv2Host : public testing::Test
{
protected:
    // Has to stay declared before `plugin`, whose initializer looks the plug-in up in this world.
    Lv2World world { bundleDirectory() };
    const LilvPlugin* plugin = world.plugin (pluginUri);

    std::unique_ptr<Lv2Instance> instantiate()
    {
        auto instance = std::make_unique<Lv2Instance> (world, plugin, rate, block);
        // ASSERT_ macros need a function returning void, so this records a failure and still hands
        // back the instance.
        EXPECT_TRUE (instance->valid());
        return instance;
    }

    /** Runs `seconds` of noise; the position, if any, goes with the first block only,
        as hosts send it when the transport changes. Returns the input it fed. */
    static Block feed (Lv2Instance& instance, juce::Random& random, double seconds,
                       const std::optional<TimePosition>& position = {})
    {
        Block fed (2);
        // Rounds up to whole blocks, so at least the time asked for is fed: 1.5 s is 140.625
        // blocks, which becomes 141 blocks or 72192 frames.
        const auto blocks = (int) std::ceil (seconds * rate / block);

        for (int b = 0; b < blocks; ++b)
        {
            const auto input = noise (random);
            // Blocks after the first carry no position, so the plug-in has to remember by itself
            // whether the transport rolls.
            instance.run (input, b == 0 ? position : std::nullopt);

            for (int c = 0; c < 2; ++c)
                fed[(std::size_t) c].insert (fed[(std::size_t) c].end(), input[(std::size_t) c].begin(), input[(std::size_t) c].end());
        }

        return fed;
    }

    static std::unique_ptr<juce::XmlElement> savedXml (Lv2Instance& instance)
    {
        // Reads the processor through its saved state, which is how these tests see parameter
        // values and captures. The result is null if the state has no usable processor block.
        return processorXml (processorBlock (instance.saveState()));
    }
};

//==============================================================================
TEST_F (Lv2Host, DiscoversOnePluginWithItsUriNameAndX11Ui)
{
    ASSERT_NE (world.onlyPlugin(), nullptr) << "the bundle must hold exactly one plug-in";
    ASSERT_NE (plugin, nullptr) << "no plug-in with the URI " << pluginUri;

    // lilv hands the name and the author over as new nodes, which the caller has to free after the
    // comparison.
    auto* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "ZOLV Plinket");
    lilv_node_free (name);

    auto* author = lilv_plugin_get_author_name (plugin);
    ASSERT_NE (author, nullptr);
    EXPECT_STREQ (lilv_node_as_string (author), "ZOLV Records");
    lilv_node_free (author);

    EXPECT_TRUE (lilv_plugin_verify (plugin));
    EXPECT_TRUE (lilv_plugin_has_extension_data (plugin, world.uri (LV2_STATE__interface)));
    // A plug-in with this feature could not be run with an input and an output sharing one buffer,
    // so its absence leaves hosts free to do that.
    EXPECT_FALSE (lilv_plugin_has_feature (plugin, world.uri (LV2_CORE__inPlaceBroken)));

    auto* uis = lilv_plugin_get_uis (plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    // The UI belongs to the collection, so everything read from it has to come before
    // lilv_uis_free().
    const auto* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    EXPECT_EQ (std::string (lilv_node_as_uri (lilv_ui_get_uri (ui))), pluginUri + ":UI");
    EXPECT_TRUE (lilv_ui_is_a (ui, world.uri (LV2_UI__X11UI)));
    lilv_uis_free (uis);
}

TEST_F (Lv2Host, PortsAreStereoAudioEventsLatencyAndTheHostsControls)
{
    ASSERT_NE (plugin, nullptr);

    // The position of a row is the port index. The checks at the end rely on this order too: index
    // 8 is "enabled" and index 4 is the events input "in".
    struct PortRow { const char* symbol; std::vector<const char*> classes; };
    const PortRow expected[] = {
        { "audio_in_1", { LV2_CORE__InputPort, LV2_CORE__AudioPort } },
        { "audio_in_2", { LV2_CORE__InputPort, LV2_CORE__AudioPort } },
        { "audio_out_1", { LV2_CORE__OutputPort, LV2_CORE__AudioPort } },
        { "audio_out_2", { LV2_CORE__OutputPort, LV2_CORE__AudioPort } },
        { "in", { LV2_CORE__InputPort, LV2_ATOM__AtomPort } },
        { "out", { LV2_CORE__OutputPort, LV2_ATOM__AtomPort } },
        { "latency", { LV2_CORE__OutputPort, LV2_CORE__ControlPort } },
        { "freeWheeling", { LV2_CORE__InputPort, LV2_CORE__ControlPort } },
        { "enabled", { LV2_CORE__InputPort, LV2_CORE__ControlPort } },
    };

    // Fatal on a mismatch, because the loop below asks lilv for a port at every index of the
    // table.
    ASSERT_EQ (lilv_plugin_get_num_ports (plugin), std::size (expected));

    for (uint32_t index = 0; index < std::size (expected); ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        // lilv_port_get_symbol() returns a node owned by the port, so it is not freed, unlike the
        // designation node further down.
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), expected[index].symbol) << "port " << index;

        for (const auto* portClass : expected[index].classes)
            EXPECT_TRUE (lilv_port_is_a (plugin, port, world.uri (portClass))) << expected[index].symbol << " is not a " << portClass;
    }

    // The host's bypass is the enabled port (JUCE maps it to processBlockBypassed);
    // the events input carries the transport and the parameters.
    const auto* enabled = lilv_plugin_get_port_by_index (plugin, 8);
    auto* designation = lilv_port_get (plugin, enabled, world.uri (LV2_CORE__designation));
    ASSERT_NE (designation, nullptr);
    EXPECT_STREQ (lilv_node_as_uri (designation), LV2_CORE_PREFIX "enabled");
    lilv_node_free (designation);

    const auto* events = lilv_plugin_get_port_by_index (plugin, 4);
    EXPECT_TRUE (lilv_port_supports_event (plugin, events, world.uri ("http://lv2plug.in/ns/ext/time#Position")));
    EXPECT_TRUE (lilv_port_supports_event (plugin, events, world.uri (LV2_PATCH__Message)));
    EXPECT_FALSE (lilv_port_supports_event (plugin, events, world.uri ("http://lv2plug.in/ns/ext/midi#MidiEvent")));
}

TEST_F (Lv2Host, TwentyParametersWithNamesRangesAndDefaultsInOrder)
{
    ASSERT_NE (plugin, nullptr);

    // lilv reads the plug-in's data on first use.
    auto* writable = lilv_plugin_get_value (plugin, world.uri (LV2_PATCH__writable));
    ASSERT_NE (writable, nullptr);
    // Counts the writable properties first, so an extra one that is not in the table fails here;
    // the loop below would not notice it.
    EXPECT_EQ (lilv_nodes_size (writable), std::size (parameterTable));
    lilv_nodes_free (writable);

    for (const auto& row : parameterTable)
    {
        SCOPED_TRACE (row.id);
        auto* parameter = world.uri (parameterUri (row.id));

        // A resource can have several types in RDF, so the whole list is searched and not just its
        // first entry.
        const auto types = world.getAll (parameter, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
        EXPECT_NE (std::find (types.begin(), types.end(), LV2_CORE_PREFIX "Parameter"), types.end());
        EXPECT_EQ (world.get (parameter, "http://www.w3.org/2000/01/rdf-schema#label"), row.name);
        EXPECT_EQ (world.get (parameter, "http://www.w3.org/2000/01/rdf-schema#range"), LV2_ATOM__Float);
        // std::stof throws on an empty string, so a missing minimum, maximum or default fails the
        // test instead of being read as 0.
        EXPECT_FLOAT_EQ (std::stof (world.get (parameter, LV2_CORE__minimum)), row.minimum);
        EXPECT_FLOAT_EQ (std::stof (world.get (parameter, LV2_CORE__maximum)), row.maximum);
        EXPECT_FLOAT_EQ (std::stof (world.get (parameter, LV2_CORE__default)), row.defaultValue);
    }

    // RDF has no order; hosts that list properties as written see the plug-in's order.
    const auto dsp = readFile (bundleDirectory() + "/dsp.ttl");
    std::size_t previous = 0;

    for (const auto& row : parameterTable)
    {
        // Cuts off the plug-in URI and the ':' after it, which leaves the name as the Turtle text
        // writes it after its "plug:" prefix.
        auto name = parameterUri (row.id).substr (pluginUri.size() + 1);
        // The line breaks on both sides match only the place where the parameter is defined: the
        // name in a list of properties does not match, nor does a longer name that starts the same
        // way. The test therefore depends on the exact layout of dsp.ttl, tab included.
        const auto at = dsp.find ("\nplug:" + name + "\n\ta lv2:Parameter");
        ASSERT_NE (at, std::string::npos) << row.id;
        EXPECT_GT (at, previous) << row.id << " out of order";
        previous = at;
    }
}

TEST_F (Lv2Host, ScalePointsOfTheChoicesSelectWhatTheyName)
{
    ASSERT_NE (plugin, nullptr);
    // Called only for its side effect: it makes lilv read the plug-in's data, so that the direct
    // query on the world below can find the scale points.
    lilv_nodes_free (lilv_plugin_get_value (plugin, world.uri (LV2_PATCH__writable)));

    struct Choice { const char* id; std::vector<std::string> labels; };
    const Choice choices[] = { { "pattern", { "Straight", "Roll", "Syncopated" } }, { "loop", { "Off", "On" } } };

    for (const auto& choice : choices)
    {
        auto* parameter = world.uri (parameterUri (choice.id));
        auto* points = lilv_world_find_nodes (world.world, parameter, world.uri (LV2_CORE__scalePoint), nullptr);
        ASSERT_EQ (lilv_nodes_size (points), choice.labels.size()) << choice.id;

        // The nodes come in no particular order, so the expected index is taken from the label and
        // not from the place in this loop.
        LILV_FOREACH (nodes, i, points)
        {
            const auto* point = lilv_nodes_get (points, i);
            const auto label = world.get (point, "http://www.w3.org/2000/01/rdf-schema#label");
            const auto value = std::stof (world.get (point, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value"));
            SCOPED_TRACE (std::string (choice.id) + " " + label);

            // For "Syncopated" this is 2. A label that is not in the list gives the size of the
            // list, which the next check rejects.
            const auto expectedIndex = std::find (choice.labels.begin(), choice.labels.end(), label) - choice.labels.begin();
            ASSERT_LT (expectedIndex, (long) choice.labels.size());

            // A host offering the scale point sends its value as the property's value.
            auto instance = instantiate();
            // A new instance for each scale point keeps the previous choice from hiding a value
            // that had no effect. One block is enough to deliver the event.
            juce::Random random (1);
            instance->run (noise (random), std::nullopt, { { parameterUri (choice.id), value } });

            const auto state = savedXml (*instance);
            ASSERT_NE (state, nullptr);
            EXPECT_EQ (parameterValue (*state, choice.id).getIntValue(), expectedIndex);
        }

        lilv_nodes_free (points);
    }
}

//==============================================================================
TEST_F (Lv2Host, InputPassesThroughUnchangedWithAndWithoutTimePosition)
{
    auto instance = instantiate();
    juce::Random random (3);

    // One instance goes through all three in turn: no transport, rolling, then stopped. The
    // rolling part lasts 4 * 512 = 2048 frames, so it runs while a capture is still far from its
    // full second.
    const std::optional<TimePosition> positions[] = { std::nullopt, TimePosition { true, 120.0 }, TimePosition { false, 90.0, 3.0f, 4 } };

    for (const auto& position : positions)
    {
        for (int b = 0; b < 4; ++b)
        {
            const auto input = noise (random);
            const auto output = instance->run (input, b == 0 ? position : std::nullopt);
            ASSERT_EQ (output.size(), 2u);

            // Compares the floats exactly, without a tolerance, so even a gain change or a delay
            // of one sample would fail.
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (output[(std::size_t) c], input[(std::size_t) c]) << "block " << b << " channel " << c;
        }
    }
}

/** The capture in the saved state is exactly the first second that was fed. */
void expectCaptured (Lv2Instance& instance, const Block& fed)
{
    // The ASSERT_ checks in this helper leave only the helper, so a test that calls it goes on
    // afterwards.
    const auto state = processorXml (processorBlock (instance.saveState()));
    ASSERT_NE (state, nullptr);
    ASSERT_TRUE (state->hasAttribute ("sourceWav")) << "no capture in the saved state";
    EXPECT_EQ (state->getStringAttribute ("sourceName"), "Captured audio");

    double sourceRate = 0.0;
    const auto source = embeddedSource (*state, sourceRate);
    EXPECT_EQ (sourceRate, rate);
    ASSERT_EQ (source.size(), 2u);

    for (int c = 0; c < 2; ++c)
    {
        // The length has to be settled before the samples are compared, since std::equal reads as
        // many frames from `fed` as the source has. Callers feed more than one second for that
        // reason.
        ASSERT_EQ (source[(std::size_t) c].size(), (std::size_t) rate);
        // The comparison starts at frame 0 of the input, so a capture that began even one block
        // after the transport started would fail.
        EXPECT_TRUE (std::equal (source[(std::size_t) c].begin(), source[(std::size_t) c].end(), fed[(std::size_t) c].begin()))
            << "channel " << c << " is not the first second of the input";
    }
}

TEST_F (Lv2Host, RollingTransportCapturesOneSecondOfTheInput)
{
    auto instance = instantiate();
    juce::Random random (5);

    // One position at the start, as a host sends it when the transport starts.
    const auto fed = feed (*instance, random, 1.5, TimePosition { true, 100.0, 3.0f, 4 });
    // The capture is complete in the 94th of the 141 blocks. The input after that must not change
    // it, and the tempo of 100 must not change its length.
    expectCaptured (*instance, fed);
}

TEST_F (Lv2Host, StoppingTheTransportMidCaptureAbandonsItAndTheNextStartCapturesAgain)
{
    auto instance = instantiate();
    juce::Random random (7);

    // Half a second is 47 blocks or 24064 frames, about half of a capture.
    feed (*instance, random, 0.5, TimePosition { true });
    // The stopped part adds 94 blocks. Together with the first part that is 72192 frames, so a
    // capture that ignored the stop would be complete by now and show up in the state.
    feed (*instance, random, 1.0, TimePosition { false, 120.0, 4.0f, 4, 24000 });

    auto state = savedXml (*instance);
    ASSERT_NE (state, nullptr);
    EXPECT_FALSE (state->hasAttribute ("sourceWav")) << "a stopped transport must give up the capture";

    // 1.1 s is 53248 frames, enough for a whole new capture that uses nothing from the abandoned
    // one.
    feed (*instance, random, 1.1, TimePosition { true, 120.0, 4.0f, 4, 24000 });
    state = savedXml (*instance);
    ASSERT_NE (state, nullptr);
    EXPECT_TRUE (state->hasAttribute ("sourceWav"));
}

TEST_F (Lv2Host, WithoutTimePositionOrWhileDisabledNothingIsCaptured)
{
    {
        auto instance = instantiate();
        juce::Random random (9);
        feed (*instance, random, 1.5);
        const auto state = savedXml (*instance);
        ASSERT_NE (state, nullptr);
        EXPECT_FALSE (state->hasAttribute ("sourceWav")) << "no transport, no capture";
    }

    {
        // The host's bypass: input passes, the processor does not run.
        auto instance = instantiate();
        // Has to come before the first block, which is the one that carries the rolling position.
        instance->setEnabled (false);
        juce::Random random (9);
        const auto input = noise (random);
        const auto output = instance->run (input, TimePosition { true });
        EXPECT_EQ (output, input);
        // Runs well past one second, so a capture started by the rolling position in spite of the
        // bypass would have had time to finish.
        feed (*instance, random, 1.5);

        const auto state = savedXml (*instance);
        ASSERT_NE (state, nullptr);
        EXPECT_FALSE (state->hasAttribute ("sourceWav")) << "a disabled plug-in must not capture";
    }
}

TEST_F (Lv2Host, ParameterSetReachesTheProcessorAndRestoredValuesAreReportedBack)
{
    auto instance = instantiate();
    juce::Random random (2);

    // The three values cover three cases: one that is taken as it is, one between two steps and
    // one above the range.
    instance->run (noise (random), std::nullopt, { { parameterUri ("roll.repeats"), 11.0f },
                                                   { parameterUri ("tempo"), 99.6f },
                                                   { parameterUri ("start"), 2.0f } });
    auto state = savedXml (*instance);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (parameterValue (*state, "roll.repeats").getFloatValue(), 11.0f);
    EXPECT_EQ (parameterValue (*state, "tempo").getFloatValue(), 100.0f);      // snapped to its step
    EXPECT_EQ (parameterValue (*state, "start").getFloatValue(), 0.9999f);     // clamped to its range

    // A restored project changes the values behind the host's back: the plug-in
    // tells the host in the next block, so its controls show them.
    auto other = instantiate();
    ASSERT_TRUE (other->restoreState (instance->saveState()));
    // The plug-in can only report while it runs, so one block is needed after the restore. The
    // reports cover the last block alone and have to be read before another one follows.
    other->run (noise (random));
    const auto reported = other->reportedParameters();
    // Fatal if the report is missing, because at() below would throw. The tempo comes back as 100,
    // the snapped value, and not as the 99.6 that was first sent.
    ASSERT_EQ (reported.count (parameterUri ("roll.repeats")), 1u);
    EXPECT_EQ (reported.at (parameterUri ("roll.repeats")), 11.0f);
    EXPECT_EQ (reported.at (parameterUri ("tempo")), 100.0f);
}

//==============================================================================
// Hosts tell the plug-in its largest block in different forms, or not at all,
// and some then run longer blocks than they said. The instance must load,
// pass its input through, capture, and never allocate on the audio thread.

struct BlockLengthRun
{
    // Also used as the end of the test's name, so it has to be unique in the table and made of
    // letters and digits.
    const char* name;
    BlockLengthForm form;
    int claimed;              // the maximum the host sends, in the form above
    std::vector<int> blocks;  // the lengths of the blocks it then runs, in turn
};

// GoogleTest finds this function by its name and argument type, and prints the run's name in place
// of its raw bytes.
void PrintTo (const BlockLengthRun& run, std::ostream* out)
{
    *out << run.name;
}

/** Runs rolling-transport noise through the instance for a little over a
    second, in blocks of the given lengths taken in turn, as a host's audio
    thread does; checks each block's output and counts the heap traffic of
    each run call. Returns the input. */
Block runRolling (Lv2Instance& instance, const std::vector<int>& lengths, long& heapCalls)
{
    juce::Random random (11);
    Block fed (2);

    // Stops once 1.2 * 48000 = 57600 frames have been fed, whatever the block lengths: 113 blocks
    // of 512, or 3 blocks of 20000.
    for (std::size_t b = 0; fed[0].size() < (std::size_t) (1.2 * rate); ++b)
    {
        const auto frames = lengths[b % lengths.size()];
        const auto input = noise (random, 2, frames);

        // Writes straight into the connected buffers, which have to hold the longest block of the
        // run. The test makes sure of that when it creates the instance.
        for (int c = 0; c < 2; ++c)
            std::copy (input[(std::size_t) c].begin(), input[(std::size_t) c].end(), instance.inputBuffer (c));

        // Events stay in the control input until they are set again, so setting none from the
        // second block on keeps the transport start from being sent again.
        instance.setEvents (b == 0 ? std::optional<TimePosition> (TimePosition { true }) : std::nullopt);

        {
            // The guard's scope holds nothing but the process() call, since making noise, setting
            // up vectors and checking results may use the heap themselves. The count is read
            // before the scope ends.
            AllocationGuard guard;
            instance.process (frames);
            heapCalls += guard.count();
        }

        for (int c = 0; c < 2; ++c)
        {
            EXPECT_TRUE (std::equal (input[(std::size_t) c].begin(), input[(std::size_t) c].end(), instance.outputBuffer (c)))
                << "block " << b << " channel " << c << " is not the input";
            fed[(std::size_t) c].insert (fed[(std::size_t) c].end(), input[(std::size_t) c].begin(), input[(std::size_t) c].end());
        }
    }

    return fed;
}

// Adds nothing to the fixture but the parameter, so these cases share its world and plug-in while
// forming a suite of their own.
class Lv2BlockLength : public Lv2Host, public testing::WithParamInterface<BlockLengthRun>
{
};

TEST_P (Lv2BlockLength, InstanceLoadsRunsAndCapturesWithoutAllocating)
{
    // Checked first because a count of zero proves something only while heap calls are being
    // counted.
    ASSERT_TRUE (AllocationGuard::isCounting());
    const auto& run = GetParam();

    // The buffers are sized by what is really run and not by the claim: with 64 claimed and blocks
    // of 1000, the instance gets buffers for 1000 frames.
    const auto longest = *std::max_element (run.blocks.begin(), run.blocks.end());
    Lv2Instance instance (world, plugin, rate, run.claimed, run.form, longest);
    ASSERT_TRUE (instance.valid()) << "the plug-in refused the host";

    long heapCalls = 0;
    const auto fed = runRolling (instance, run.blocks, heapCalls);
    // Not fatal, so a run that touched the heap still has its capture checked.
    EXPECT_EQ (heapCalls, 0) << "run() allocated or freed on the audio thread";
    expectCaptured (instance, fed);
}

// The claimed 512 means nothing to the plug-in in the absent, zero and noOptions rows, as those
// forms do not send it. In the rows with longer blocks, 3000 frames against 256 make 11 full
// slices and one of 184, and 1000 against 64 make 15 full slices and one of 40.
const BlockLengthRun blockLengthRuns[] = {
    // Every form a host may use, each running the blocks it claimed.
    { "Int", BlockLengthForm::int32, 512, { 512 } },
    { "IntWithEightByteBody", BlockLengthForm::int32InEightBytes, 512, { 512 } },
    { "Long", BlockLengthForm::int64, 512, { 512 } },
    { "NoMaximum", BlockLengthForm::absent, 512, { 512 } },
    { "ZeroMaximum", BlockLengthForm::zero, 512, { 512 } },
    { "NoOptionsFeature", BlockLengthForm::noOptions, 512, { 512 } },
    // Blocks shorter than the maximum and then full ones again, as hosts
    // split their cycles at loop points and automation events.
    { "IntVaryingWithinTheMaximum", BlockLengthForm::int32, 512, { 512, 100, 512, 1, 300 } },
    // Hosts that then run longer blocks than they claimed (not a multiple of
    // it, so the last slice is a short one), or longer than any default.
    { "IntThenLongerBlocks", BlockLengthForm::int32, 256, { 3000 } },
    { "IntWithEightByteBodyThenLongerBlocks", BlockLengthForm::int32InEightBytes, 64, { 1000, 64, 1000 } },
    { "NoMaximumThenVeryLongBlocks", BlockLengthForm::absent, 512, { 20000 } },
};

// The generated names look like
// "Lv2Host/Lv2BlockLength.InstanceLoadsRunsAndCapturesWithoutAllocating/Int", so a single form can
// be picked with a test filter.
INSTANTIATE_TEST_SUITE_P (Lv2Host, Lv2BlockLength, testing::ValuesIn (blockLengthRuns),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Saved state: the plug-in's LV2 state is the processor's own block, so one
// project restores in either format.

/** The processor's block at the front of a VST3 component state: header, XML, zero byte. */
juce::MemoryBlock leadingProcessorBlock (const juce::MemoryBlock& component)
{
    if (component.getSize() < 8)
        return {};

    // The header is 4 identifying bytes followed by the length of the XML text.
    std::uint32_t length = 0;
    std::memcpy (&length, static_cast<const char*> (component.getData()) + 4, 4);
    // The 9 extra bytes are the 8-byte header and the closing zero, so a text of 100 bytes gives a
    // block of 109. Whatever follows in the component state is cut off, and a length beyond the
    // end is limited to what is there.
    const auto size = std::min ((std::size_t) length + 9, component.getSize());
    return juce::MemoryBlock (component.getData(), size);
}

void restoreVst3 (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentState)
{
    // JUCE's VST3 hosting keeps a plug-in's state as XML with the component's bytes as text in an
    // "IComponent" element, so the bare block has to be wrapped like this before
    // setStateInformation() can use it.
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (head, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

TEST_F (Lv2Host, StateIsOneStringHoldingTheProcessorsBlock)
{
    auto instance = instantiate();
    juce::Random random (4);
    feed (*instance, random, 1.2, TimePosition { true });

    const auto state = instance->saveState();
    ASSERT_EQ (state.size(), 1u);
    EXPECT_EQ (state[0].key, stateKey);
    EXPECT_EQ (state[0].type, LV2_ATOM__String);
    // The mask ignores other flags, so the plug-in may set more than these two.
    EXPECT_EQ (state[0].flags & (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE), (uint32_t) (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));

    const auto processor = processorBlock (state);
    // Header and closing zero alone take 9 bytes, so anything larger holds at least some XML. This
    // also makes the 4-byte comparison below stay within the block.
    ASSERT_GT (processor.getSize(), 9u);
    EXPECT_EQ (std::memcmp (processor.getData(), "VC2!", 4), 0);
    const auto xml = processorXml (processor);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Plinket"));
    EXPECT_EQ (xml->getNumChildElements(), 20);
    EXPECT_TRUE (xml->hasAttribute ("sourceWav"));

    // Restoring and saving again gives the same bytes.
    auto other = instantiate();
    ASSERT_TRUE (other->restoreState (state));
    // Equal bytes cover the parameters and the embedded audio at once, and also require that the
    // same state is written the same way each time.
    EXPECT_EQ (processorBlock (other->saveState()), processor);
}

TEST_F (Lv2Host, ProjectSavedAsLv2RestoresInTheVst3WithTheSameBytes)
{
    auto lv2 = instantiate();
    juce::Random random (6);
    // This block carries no position, so it sets the parameters without starting a capture; that
    // begins with the feed below.
    lv2->run (noise (random), std::nullopt, { { parameterUri ("pattern"), 2.0f }, { parameterUri ("end"), 0.5f } });
    feed (*lv2, random, 1.1, TimePosition { true });
    const auto saved = processorBlock (lv2->saveState());
    // Without a capture in the block, the comparison at the end would say nothing about audio
    // crossing between the formats.
    ASSERT_TRUE (processorXml (saved)->hasAttribute ("sourceWav"));

    const auto vst3 = instantiateBuiltVst3 (rate, block);
    ASSERT_NE (vst3, nullptr);
    restoreVst3 (*vst3, saved);

    // The VST3's component state may hold more after the processor's block, so only the leading
    // part is compared.
    EXPECT_EQ (leadingProcessorBlock (vst3ComponentState (*vst3)), saved);
}

TEST_F (Lv2Host, ProjectSavedAsVst3RestoresInTheLv2WithTheSameBytes)
{
    const auto vst3 = instantiateBuiltVst3 (rate, block);
    ASSERT_NE (vst3, nullptr);

    // Finds the parameter by its displayed name. The value set is normalized, from 0 to 1, so 0.75
    // has to show up as 75 in the saved XML.
    for (auto* parameter : vst3->getParameters())
        if (parameter->getName (100) == "syncopated build")
            parameter->setValueNotifyingHost (0.75f);

    // Plays the part that the time:Position event has in the LV2 tests. It reports a playing
    // transport at every call and leaves tempo, meter and position unset.
    struct PlayingHead final : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            return info;
        }
    } head;

    // The plug-in keeps only a pointer, so `head` has to live for as long as blocks are processed.
    vst3->setPlayHead (&head);
    vst3->prepareToPlay (rate, block);
    juce::Random random (8);
    juce::MidiBuffer midi;

    // Runs 95 blocks or 48640 frames, which is just over the one second a capture needs.
    for (int done = 0; done < (int) rate + block; done += block)
    {
        juce::AudioBuffer<float> audio (2, block);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                audio.setSample (c, i, random.nextFloat() - 0.5f);

        vst3->processBlock (audio, midi);
    }

    vst3->releaseResources();
    const auto saved = leadingProcessorBlock (vst3ComponentState (*vst3));
    const auto xml = processorXml (saved);
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (xml->hasAttribute ("sourceWav")) << "the VST3 capture did not complete";
    EXPECT_EQ (parameterValue (*xml, "syncopated.build").getFloatValue(), 75.0f);

    auto lv2 = instantiate();
    ASSERT_TRUE (lv2->restoreState (lv2State (saved)));
    // Closes the circle: the block from the VST3 has to come out of the LV2 unchanged, with the
    // captured audio and the changed parameter in it.
    EXPECT_EQ (processorBlock (lv2->saveState()), saved);
}

} // namespace
