// libFuzzer over loading an audio file: the header checks first, then JUCE's
// WAV, AIFF and FLAC readers on whatever they let through. A reader that
// never returns shows as a timeout. With PLINKET_FUZZ_SEEDS set, the fuzzer
// first writes its seed files into that folder: valid files of every format
// and the shapes that once hung the readers.

#include "engine/SourceFile.h"
#include "tests/engine/CraftedFiles.h"
#include "tests/support/AudioFixtures.h"

#include <cstdint>
#include <cstdlib>

namespace
{

using namespace plinket::test;

juce::MemoryBlock written (Format format, int channels, double rate, int length)
{
    TemporaryFolder temp;
    const auto file = temp[juce::String ("seed") + extensionOf (format)];
    juce::MemoryBlock bytes;

    if (writeFixture (file, format, channels, rate, length))
        file.loadFileAsData (bytes);

    return bytes;
}

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();

    if (folder.getNumberOfChildFiles (juce::File::findFiles) > 0)
        return;

    const std::pair<const char*, juce::MemoryBlock> seeds[] = {
        { "wav-mono", written (Format::wav, 1, 8000.0, 200) },
        { "wav-six", written (Format::wav, 6, 8000.0, 200) },
        { "aiff-stereo", written (Format::aiff, 2, 8000.0, 200) },
        { "flac-stereo", written (Format::flac, 2, 8000.0, 200) },
        { "saved-source", savedSourceWav (2, 200, 8000) },
        { "wide-wav", craftedWav (1500, 32, 4) },
        { "wide-aiff", craftedAiff (3000, 2) },
        { "65-bit", craftedWav (2, 65, 160, {}, 0, 8000 * 6000) },
        { "adtl-past-end", craftedWav (1, 16, 160, adtlList (0xfffffff0)) },
        { "data-past-end", craftedWav (1, 16, 160, {}, 0xfffffff0) },
        { "flac-block-past-end", flacWithBlockOf (0xffffff) },
    };

    for (const auto& [name, bytes] : seeds)
        if (! bytes.isEmpty())
            folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    if (const auto* folder = std::getenv ("PLINKET_FUZZ_SEEDS"))
        writeSeeds (juce::File (folder));

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto loaded = plinket::loadSourceStream (std::make_unique<juce::MemoryInputStream> (data, size, false), "fuzz.wav");

    // Whatever loads is what the rest of the plug-in relies on.
    const auto channels = loaded.source.audio.getNumChannels();

    if (loaded.error.isEmpty() && (channels < 1 || channels > 2 || loaded.source.audio.getNumSamples() < 1))
        std::abort();

    return 0;
}
