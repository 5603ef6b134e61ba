/*
 * Hosts an LV2 plug-in in-process through lilv, feeding it audio and atom events block by block
 * and reading back what it reports. A world loads one bundle and owns the URI nodes and the URID
 * map that its instances use, so it must outlive them. Constructing an instance builds the options
 * and features, instantiates the plug-in, connects its ports to member buffers and activates it.
 * Each run then writes the input sequence, runs the plug-in and decodes the output sequence. State
 * is saved and restored as a list of properties keyed by URI.
 */
#include "Lv2Host.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace plinket::lv2test
{

// URIs are numbered from 1 in the order they are first seen, because LV2 reserves 0 as "no URID".
// Mapping the same URI again returns its first number.
LV2_URID UridMap::map (const char* uri)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = ids.find (uri);

    if (found != ids.end())
        return found->second;

    // Each string has its own heap allocation, so pointers handed out by unmap stay valid while
    // this list grows.
    uris.push_back (std::make_unique<std::string> (uri));
    const auto id = (LV2_URID) uris.size();
    ids.emplace (uri, id);
    return id;
}

// The inverse of map: id n is entry n - 1. 0 and numbers not yet given out yield nullptr.
const char* UridMap::unmap (LV2_URID urid)
{
    const std::lock_guard<std::mutex> guard (lock);
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1]->c_str() : nullptr;
}

//==============================================================================
Lv2World::Lv2World (const std::string& bundleDirectory)
    : world (lilv_world_new())
{
    // Only the specifications and this bundle: a copy installed in ~/.lv2
    // must not be found instead.
    lilv_world_load_specifications (world);
    lilv_world_load_plugin_classes (world);

    auto directory = bundleDirectory;

    // lilv expects a bundle URI to end in a slash; without it, relative URIs in the manifest would
    // resolve against the parent directory.
    if (directory.empty() || directory.back() != '/')
        directory += '/';

    auto* bundle = lilv_new_file_uri (world, nullptr, directory.c_str());
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);
}

Lv2World::~Lv2World()
{
    // Nodes belong to the world they were made in, so they go first.
    for (auto* node : nodes)
        lilv_node_free (node);

    lilv_world_free (world);
}

// The world keeps each node until its destructor, so callers must not free the result. Every call
// adds a node, even for a text seen before.
LilvNode* Lv2World::uri (const std::string& text) const
{
    nodes.push_back (lilv_new_uri (world, text.c_str()));
    return nodes.back();
}

const LilvPlugin* Lv2World::plugin (const std::string& pluginUri) const
{
    return lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri (pluginUri));
}

// Returns nullptr both for no plug-in and for more than one, so a bundle that gains a second one
// is noticed rather than its first being picked.
const LilvPlugin* Lv2World::onlyPlugin() const
{
    const auto* all = lilv_world_get_all_plugins (world);

    if (lilv_plugins_size (all) != 1)
        return nullptr;

    return lilv_plugins_get (all, lilv_plugins_begin (all));
}

// Returns one value of the predicate as text, or an empty string when the subject has none.
std::string Lv2World::get (const LilvNode* subject, const std::string& predicate) const
{
    auto* node = lilv_world_get (world, subject, uri (predicate), nullptr);

    if (node == nullptr)
        return {};

    // The text is copied because the node owns it and is freed on the next line.
    const std::string text = lilv_node_as_string (node);
    lilv_node_free (node);
    return text;
}

std::vector<std::string> Lv2World::getAll (const LilvNode* subject, const std::string& predicate) const
{
    std::vector<std::string> result;
    auto* found = lilv_world_find_nodes (world, subject, uri (predicate), nullptr);

    // Here "nodes" is the collection kind that the lilv macro pastes into function names, not the
    // member of the same name.
    LILV_FOREACH (nodes, i, found)
        result.emplace_back (lilv_node_as_string (lilv_nodes_get (found, i)));

    lilv_nodes_free (found);
    return result;
}

//==============================================================================
Lv2Instance::Lv2Instance (Lv2World& world, const LilvPlugin* pluginIn, double sampleRateIn, int maxBlock,
                          BlockLengthForm form, int bufferFramesIn)
    : host (world), plugin (pluginIn), sampleRate (sampleRateIn), bufferFrames (std::max (maxBlock, bufferFramesIn)),
      blockLength (form == BlockLengthForm::zero ? 0 : maxBlock), wideBlockLength (maxBlock)
{
    // The options hold pointers to blockLength, wideBlockLength and sequenceSize, so those members
    // must stay where they are while the plug-in may read the options.
    auto& urids = host.urids;
    const auto intType = urids.map (LV2_ATOM__Int);
    const auto longType = urids.map (LV2_ATOM__Long);
    const auto maxKey = urids.map (LV2_BUF_SIZE__maxBlockLength);
    const auto nominalKey = urids.map (LV2_BUF_SIZE__nominalBlockLength);
    chunkType = urids.map (LV2_ATOM__Chunk);

    // Each form announces the maximum block length in a different shape. With maxBlock 512, int32
    // gives 512 in four bytes, zero gives 0 in four bytes, and int64 gives 512 as a Long in eight.
    switch (form)
    {
        case BlockLengthForm::int32:
        case BlockLengthForm::zero:
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maxKey, sizeof (std::int32_t), intType, &blockLength });
            break;
        // The type says Int while the size says eight bytes, so a plug-in that checks the size
        // against the type sees a mismatch.
        case BlockLengthForm::int32InEightBytes:
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maxKey, sizeof (std::int64_t), intType, &wideBlockLength });
            break;
        case BlockLengthForm::int64:
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maxKey, sizeof (std::int64_t), longType, &wideBlockLength });
            break;
        // These two differ further down: absent still passes an options array, just without block
        // lengths, while noOptions leaves out the options feature altogether.
        case BlockLengthForm::absent:
        case BlockLengthForm::noOptions:
            break;
    }

    // The nominal length is a plain Int in every form that has one, so it is also 0 for the zero
    // form.
    if (form != BlockLengthForm::absent && form != BlockLengthForm::noOptions)
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, nominalKey, sizeof (std::int32_t), intType, &blockLength });

    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (std::int32_t), intType, &sequenceSize });
    // An entry with key 0 and no value ends the array.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    featureStore = {
        { LV2_URID__map, &urids.mapFeature },
        { LV2_URID__unmap, &urids.unmapFeature },
        { LV2_BUF_SIZE__boundedBlockLength, nullptr },
    };

    // The address is taken only after the last option is in, since adding another could move the
    // array. The loop below takes the features' addresses after the last push for the same reason.
    if (form != BlockLengthForm::noOptions)
        featureStore.push_back ({ LV2_OPTIONS__options, options.data() });

    for (auto& feature : featureStore)
        features.push_back (&feature);

    features.push_back (nullptr);

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());

    // A refused instantiation leaves the object without buffers or connections; the destructor
    // allows for that.
    if (instance == nullptr)
        return;

    // The buffers are counted in eight-byte words, which gives atoms the 64-bit alignment they
    // need: a sequenceSize of 8192 makes 1024 words.
    eventsIn.assign ((std::size_t) sequenceSize / 8, 0);
    eventsOut.assign ((std::size_t) sequenceSize / 8, 0);

    auto* audioClass = world.uri (LV2_CORE__AudioPort);
    auto* inputClass = world.uri (LV2_CORE__InputPort);

    // Audio buffers are added in port index order, so channel n is the n-th audio port of its
    // direction. The other ports are recognised by symbol, and an unknown one throws instead of
    // being left unconnected.
    for (uint32_t index = 0; index < lilv_plugin_get_num_ports (plugin); ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, index);
        const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& buffers = lilv_port_is_a (plugin, port, inputClass) ? inputs : outputs;
            buffers.emplace_back ((std::size_t) bufferFrames, 0.0f);
            // A later emplace_back may move the inner vectors, but their heap storage, and so this
            // pointer, stays put.
            lilv_instance_connect_port (instance, index, buffers.back().data());
        }
        else if (symbol == "in")
            lilv_instance_connect_port (instance, index, eventsIn.data());
        else if (symbol == "out")
            lilv_instance_connect_port (instance, index, eventsOut.data());
        else if (symbol == "latency")
            lilv_instance_connect_port (instance, index, &latency);
        else if (symbol == "freeWheeling")
            lilv_instance_connect_port (instance, index, &freeWheeling);
        else if (symbol == "enabled")
            lilv_instance_connect_port (instance, index, &enabledValue);
        else
            throw std::runtime_error ("unexpected port " + symbol);
    }

    numInputs = (int) inputs.size();
    numOutputs = (int) outputs.size();

    // The vectors above never grow again, so the connected pointers stay valid.
    lilv_instance_activate (instance);
}

Lv2Instance::~Lv2Instance()
{
    if (instance == nullptr)
        return;

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
}

// Rewrites the input sequence from its start, so nothing from the previous block remains. With no
// position and no parameters the plug-in gets a valid empty sequence. All events carry frame time
// 0, the start of the block, with the position ahead of the parameters.
void Lv2Instance::setEvents (const std::optional<TimePosition>& position,
                               const std::vector<std::pair<std::string, float>>& parameterSets)
{
    auto& urids = host.urids;
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &urids.mapFeature);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (eventsIn.data()), eventsIn.size() * 8);

    // A frame marks an open container: what is forged inside adds to its size until it is popped,
    // so objects are popped before the sequence.
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    if (position.has_value())
    {
        const auto beatsPerBar = (double) position->beatsPerBar;
        // Frames become seconds, then beats. At 48000 Hz and 120 beats per minute, frame 120000 is
        // 2.5 seconds or 5 beats; with 4 beats per bar that is bar 1, beat 1 within the bar, both
        // counted from 0.
        const auto beats = (double) position->frame / sampleRate * position->beatsPerMinute / 60.0;

        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_TIME__Position));
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__frame));
        lv2_atom_forge_long (&forge, position->frame);
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__speed));
        lv2_atom_forge_float (&forge, position->rolling ? 1.0f : 0.0f);
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__bar));
        lv2_atom_forge_long (&forge, (int64_t) (beats / beatsPerBar));
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__barBeat));
        lv2_atom_forge_float (&forge, (float) std::fmod (beats, beatsPerBar));
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beat));
        lv2_atom_forge_double (&forge, beats);
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatUnit));
        lv2_atom_forge_int (&forge, position->beatUnit);
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatsPerBar));
        lv2_atom_forge_float (&forge, position->beatsPerBar);
        lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (&forge, (float) position->beatsPerMinute);
        lv2_atom_forge_pop (&forge, &object);
    }

    for (const auto& [property, value] : parameterSets)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urids.map (property.c_str()));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }

    lv2_atom_forge_pop (&forge, &sequence);
}

void Lv2Instance::process (int frames)
{
    // The output port: an empty chunk of the whole capacity for the plug-in to fill.
    auto* out = reinterpret_cast<LV2_Atom*> (eventsOut.data());
    out->type = chunkType;
    // An atom's size leaves out its own 8-byte header, so 1024 words offer 8192 - 8 = 8184 bytes.
    // It is set anew for each block because the plug-in overwrites it with the size of what it
    // wrote.
    out->size = (uint32_t) (eventsOut.size() * 8 - sizeof (LV2_Atom));

    lilv_instance_run (instance, (uint32_t) frames);
}

void Lv2Instance::readEvents()
{
    auto& urids = host.urids;
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (eventsOut.data());

    // A plug-in that wrote no sequence leaves the chunk type set by process, and there is nothing
    // to read.
    if (sequence->atom.type != urids.map (LV2_ATOM__Sequence))
        return;

    // Only patch:Set objects with a Float value are kept. When a property is set more than once in
    // a block, the last value wins.
    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != urids.map (LV2_ATOM__Object))
            continue;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != urids.map (LV2_PATCH__Set))
            continue;

        // The lookup leaves a pointer untouched when its key is missing, so both must start as
        // nullptr.
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property,
                             urids.map (LV2_PATCH__value), &value, 0);

        if (property != nullptr && value != nullptr && value->type == urids.map (LV2_ATOM__Float))
            reported[urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body)] =
                reinterpret_cast<const LV2_Atom_Float*> (value)->body;
    }
}

// The block length is that of the first input channel. Returns that many frames from each output,
// and leaves in reported only what the plug-in sent during this block.
std::vector<std::vector<float>> Lv2Instance::run (const std::vector<std::vector<float>>& input,
                                                  const std::optional<TimePosition>& position,
                                                  const std::vector<std::pair<std::string, float>>& parameterSets)
{
    const auto frames = input.empty() ? 0 : (int) input.front().size();

    // The limit is the buffers' size, which may exceed the announced maximum: a maxBlock of 256
    // with bufferFramesIn 1024 lets a 512-frame block through.
    if (frames > bufferFrames)
        throw std::runtime_error ("block longer than the plug-in was told");

    // When there are fewer input channels than ports, the last one feeds the rest, so mono input
    // reaches both sides of a stereo plug-in.
    for (std::size_t channel = 0; channel < inputs.size(); ++channel)
        std::copy (input[std::min (channel, input.size() - 1)].begin(), input[std::min (channel, input.size() - 1)].end(), inputs[channel].begin());

    setEvents (position, parameterSets);
    process (frames);
    reported.clear();
    readEvents();

    std::vector<std::vector<float>> result;

    for (const auto& output : outputs)
        result.emplace_back (output.begin(), output.begin() + frames);

    return result;
}

//==============================================================================
namespace
{
    struct StateStore
    {
        UridMap& urids;
        std::vector<StateProperty> properties;
    };

    // Called by the plug-in once per property during save. The bytes are copied because its
    // pointer need not outlive the call, and key and type are kept as URIs because URID numbers
    // hold only within one map.
    LV2_State_Status storeProperty (LV2_State_Handle handle, uint32_t key, const void* value,
                                    size_t size, uint32_t type, uint32_t flags)
    {
        auto* store = static_cast<StateStore*> (handle);
        const auto* bytes = static_cast<const char*> (value);
        store->properties.push_back ({ store->urids.unmap (key), store->urids.unmap (type),
                                       std::vector<char> (bytes, bytes + size), flags });
        return LV2_STATE_SUCCESS;
    }

    struct StateSource
    {
        UridMap& urids;
        const std::vector<StateProperty>& properties;
    };

    // Called by the plug-in during restore. The returned pointer refers to the caller's property
    // list, so nothing is copied. An unknown key yields nullptr and leaves the outputs unset.
    const void* retrieveProperty (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto* source = static_cast<StateSource*> (handle);

        for (const auto& property : source->properties)
        {
            if (source->urids.map (property.key.c_str()) == key)
            {
                *size = property.value.size();
                *type = source->urids.map (property.type.c_str());
                *flags = property.flags;
                return property.value.data();
            }
        }

        return nullptr;
    }
} // namespace

// An empty list can mean that the plug-in has no state interface, that saving failed, or that it
// stored nothing.
std::vector<StateProperty> Lv2Instance::saveState()
{
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));

    if (state == nullptr)
        return {};

    StateStore store { host.urids, {} };
    const LV2_Feature* none[] = { nullptr };

    if (state->save (lilv_instance_get_handle (instance), storeProperty, &store, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, none) != LV2_STATE_SUCCESS)
        return {};

    return store.properties;
}

// Returns false when the plug-in has no state interface or reports anything but success. The
// properties may come from another instance or world, since their URIs are mapped afresh here.
bool Lv2Instance::restoreState (const std::vector<StateProperty>& properties)
{
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));

    if (state == nullptr)
        return false;

    StateSource source { host.urids, properties };
    const LV2_Feature* none[] = { nullptr };
    return state->restore (lilv_instance_get_handle (instance), retrieveProperty, &source, 0, none) == LV2_STATE_SUCCESS;
}

} // namespace plinket::lv2test
