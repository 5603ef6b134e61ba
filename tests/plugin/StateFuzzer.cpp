// libFuzzer over restoring a saved state. With PLINKET_FUZZ_SEEDS set, the
// fuzzer first writes valid state blocks into that folder as its seed corpus.

#include "plugin/Processor.h"
#include "tests/engine/CraftedFiles.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>

namespace
{

// Gives each channel its own frequency, so no two channels are alike: a period is about 126
// samples on channel 0 and 63 on channel 1. The peak is 0.5.
juce::AudioBuffer<float> tone (int channels, int samples)
{
    juce::AudioBuffer<float> audio (channels, samples);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < samples; ++i)
            audio.setSample (channel, i, std::sin ((float) i * 0.05f * (float) (channel + 1)) * 0.5f);

    return audio;
}

juce::MemoryBlock seed (int channels, int samples, double rate, const juce::String& name, int pattern)
{
    PlinketProcessor processor;
    processor.setValue ("pattern", (float) pattern);
    processor.setValue ("roll.repeats", 9.0f);

    if (samples > 0)
    {
        plinket::Source source;
        source.audio = tone (channels, samples);
        source.sampleRate = rate;
        source.name = name;
        processor.replaceSource (std::move (source), true);
    }

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::MemoryBlock wrapped (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // The length counts UTF-8 bytes plus the closing zero: a text of 20 bytes stores 21 and makes
    // a block of 29.
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String withSource (const juce::MemoryBlock& wav, const juce::String& name)
{
    // The name goes in without escaping, so that callers can pass entity references; a bare double
    // quote would end the attribute.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Plinket sourceWav=\"" + wav.toBase64Encoding() + "\" sourceName=\"" + name
           + "\"><PARAM id=\"tempo\" value=\"90.0\"/></Plinket>";
}

// The shapes that once crashed or hung a restore, for the fuzzer to vary.
void writeHostileSeeds (const juce::File& folder)
{
    using namespace plinket::test;

    // JUCE's base-64 text starts with the byte count and a dot, which is what "negative-count"
    // bends. "entity-loop" defines an entity in terms of itself, and "deep" nests 20,000 elements.
    const std::pair<const char*, juce::String> seeds[] = {
        { "entity-loop", "<?xml version=\"1.0\"?><!DOCTYPE Plinket [<!ENTITY a \"x&a;\">]><Plinket sourceName=\"&a;\"/>" },
        { "deep", "<Plinket>" + juce::String::repeatedString ("<a>", 20000) + juce::String::repeatedString ("</a>", 20000) + "</Plinket>" },
        { "wide-source", withSource (craftedWav (1500, 32, 4), "wide.wav") },
        { "adtl-source", withSource (craftedWav (1, 16, 160, adtlList (0xfffffff0)), "adtl.wav") },
        { "quoted-name", withSource (savedSourceWav (1, 200, 8000), juce::String::repeatedString ("&quot;", 2000)) },
        { "references", withSource (savedSourceWav (2, 160, 8000), "&#252;&#x20AC;&lt;&amp;&apos;") },
        { "negative-count", "<Plinket sourceWav=\"-1.AAAA\" sourceName=\"x\"/>" },
    };

    for (const auto& [name, text] : seeds)
    {
        const auto block = wrapped (text);
        folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
    }
}

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();

    // A folder that already holds files is left as it is, so a grown corpus isn't overwritten.
    if (folder.getNumberOfChildFiles (juce::File::findFiles) > 0)
        return;

    // The file name serves as the source's name too; "fresh" has zero samples and so no source.
    const struct
    {
        const char* file;
        int channels, samples;
        double rate;
        int pattern;
    } seeds[] = {
        { "fresh", 0, 0, 0.0, 0 },
        { "stereo", 2, 480, 48000.0, 1 },
        { "mono", 1, 300, 8000.0, 2 },
        { "quad", 4, 64, 44100.0, 0 },
    };

    for (const auto& s : seeds)
    {
        const auto block = seed (s.channels, s.samples, s.rate, s.file, s.pattern);
        folder.getChildFile (s.file).replaceWithData (block.getData(), block.getSize());
    }

    writeHostileSeeds (folder);
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Kept for the whole run; reachable, so not a leak.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    // The pointer shares its name with the namespace, but before :: only namespaces and types are
    // considered, so this still calls JUCE's function.
    juce::ignoreUnused (juce);

    // libFuzzer calls this function before it reads the corpus, so the seeds written here already
    // count in the same run.
    if (const auto* folder = std::getenv ("PLINKET_FUZZ_SEEDS"))
        writeSeeds (juce::File (folder));

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A new processor for each input keeps a finding reproducible from that input alone.
    PlinketProcessor processor;
    // Limits the size before the cast, since a larger one would turn into a wrong or negative int.
    processor.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));

    // Whatever was accepted must survive being saved and restored again.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    PlinketProcessor again;
    again.setStateInformation (saved.getData(), (int) saved.getSize());

    // Only the stage is compared, which tells whether a source was taken; abort() is what
    // libFuzzer reports as a crash.
    if (again.stage.load() != processor.stage.load())
        std::abort();

    return 0;
}
