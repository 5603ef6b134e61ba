#pragma once

// A small LV2 host on lilv, written the way Linux hosts load a plug-in: it
// loads one bundle, maps URIs, hands the plug-in the features it requires,
// connects every port, writes events into the control input and saves and
// restores state through the plug-in's state interface.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plinket::lv2test
{

/** The URI map every instance of one host shares. Thread-safe: plug-ins may
    map from their own threads. */
class UridMap
{
public:
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid);

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<UridMap*> (h)->unmap (urid); } };

private:
    std::mutex lock;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::unique_ptr<std::string>> uris;
};

/** The host's view of the transport, sent as a time:Position object. */
struct TimePosition
{
    bool rolling = true;
    double beatsPerMinute = 120.0;
    float beatsPerBar = 4.0f;
    int beatUnit = 4;
    std::int64_t frame = 0;
};

/** One state property as the plug-in stored it. */
struct StateProperty
{
    std::string key;
    std::string type;
    std::vector<char> value;
    std::uint32_t flags = 0;
};

/** The lilv world with one bundle loaded (no other plug-ins on the system). */
class Lv2World
{
public:
    explicit Lv2World (const std::string& bundleDirectory);
    ~Lv2World();

    const LilvPlugin* plugin (const std::string& uri) const;
    const LilvPlugin* onlyPlugin() const;
    LilvNode* uri (const std::string& text) const; // owned by the world until it goes

    /** The first object of subject/predicate as text, or empty. */
    std::string get (const LilvNode* subject, const std::string& predicate) const;
    std::vector<std::string> getAll (const LilvNode* subject, const std::string& predicate) const;

    LilvWorld* world = nullptr;
    UridMap urids;

private:
    mutable std::vector<LilvNode*> nodes;
};

/** How a host tells the plug-in its largest block (bufsz:maxBlockLength).
    Hosts differ: the plain atom:Int, an atom:Int with an 8-byte
    body (Audacity 3.2), an atom:Long, or nothing usable at all. */
enum class BlockLengthForm
{
    int32,
    int32InEightBytes,
    int64,
    absent,      // neither a maximum nor a nominal length among the options
    zero,        // a maximum of 0
    noOptions    // no options feature at all
};

/** One running plug-in instance with all its ports connected. `maxBlock`
    is the largest block the host claims to run, sent in the given form;
    `bufferFrames` (if larger) is the largest it really runs. */
class Lv2Instance
{
public:
    Lv2Instance (Lv2World& world, const LilvPlugin* plugin, double sampleRate, int maxBlock,
                 BlockLengthForm form = BlockLengthForm::int32, int bufferFrames = 0);
    ~Lv2Instance();

    bool valid() const { return instance != nullptr; }

    /** Runs one block: `input` holds one vector per input channel; returns
        one per output channel. Events are written at frame 0. */
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input,
                                         const std::optional<TimePosition>& position = {},
                                         const std::vector<std::pair<std::string, float>>& parameterSets = {});

    /** The events of the next blocks, written into the control input, where they
        stay until set again. */
    void setEvents (const std::optional<TimePosition>& position,
                    const std::vector<std::pair<std::string, float>>& parameterSets = {});

    /** Runs one block on the connected buffers as they are (what a host's
        audio thread does). */
    void process (int frames);

    /** The connected audio buffers, for a caller that runs process() itself. */
    float* inputBuffer (int channel) { return inputs[(std::size_t) channel].data(); }
    const float* outputBuffer (int channel) const { return outputs[(std::size_t) channel].data(); }

    /** The parameters the plug-in reported in the last block (patch:Set). */
    std::map<std::string, float> reportedParameters() const { return reported; }

    void setEnabled (bool enabled) { enabledValue = enabled ? 1.0f : 0.0f; }

    std::vector<StateProperty> saveState();
    bool restoreState (const std::vector<StateProperty>& properties);

    LilvInstance* instance = nullptr;
    int numInputs = 0, numOutputs = 0;

private:
    void readEvents();

    Lv2World& host;
    const LilvPlugin* plugin;
    double sampleRate;
    int bufferFrames;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<std::uint64_t> eventsIn, eventsOut; // 8-byte aligned atom buffers
    float latency = 0.0f, freeWheeling = 0.0f, enabledValue = 1.0f;
    std::map<std::string, float> reported;
    LV2_URID chunkType = 0;

    // Features the plug-in requires: urid:map, options with the block length,
    // bounded block length.
    std::int32_t blockLength, sequenceSize = 16384;
    std::int64_t wideBlockLength;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStore;
    std::vector<const LV2_Feature*> features;
};

} // namespace plinket::lv2test
