#include "plugin/SavedState.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace plinket
{

namespace
{

constexpr double minSourceRate = 8000.0;
constexpr double maxSourceRate = 384000.0;

/** juce::MemoryBlock::fromBase64Encoding sizes its block from the decimal count
    before the dot without checking it, so a damaged or hostile state could ask
    for gigabytes (or a negative size). Accept only counts that the characters
    after the dot can actually carry.
*/
bool plausibleByteCount (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');

    if (dot <= 0 || dot > 10 || ! text.substring (0, dot).containsOnly ("0123456789"))
        return false;

    const auto count = text.substring (0, dot).getLargeIntValue();
    const auto characters = (juce::int64) text.length() - dot - 1;
    return count > 0 && count <= characters * 6 / 8 + 1;
}

juce::AudioBuffer<float> readWholeFile (juce::AudioFormatReader& reader)
{
    const auto length = (int) reader.lengthInSamples;
    juce::AudioBuffer<float> audio (reader.numChannels < 2 ? 1 : 2, length);

    if (! reader.read (&audio, 0, length, 0, true, true))
        return {};

    return audio;
}

bool isWellFormedUtf8 (const unsigned char* text, int length)
{
    for (int i = 0; i < length && text[i] != 0;)
    {
        const auto lead = text[i];
        const auto extra = lead < 0x80 ? 0 : (lead >= 0xc2 && lead <= 0xdf) ? 1 : (lead >= 0xe0 && lead <= 0xef) ? 2 : (lead >= 0xf0 && lead <= 0xf4) ? 3 : -1;

        if (extra < 0 || i + extra >= length)
            return extra == 0;

        for (int k = 1; k <= extra; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;

        i += extra + 1;
    }

    return true;
}

} // namespace

bool stateTextIsWellFormed (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true; // too short to hold any text; the binary reader refuses it

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    return length <= 0 || isWellFormedUtf8 (static_cast<const unsigned char*> (data) + 8, juce::jmin (sizeInBytes - 8, length));
}

juce::String encodeSourceWav (const Source& source)
{
    juce::MemoryBlock wav;
    auto stream = std::make_unique<juce::MemoryOutputStream> (wav, false);

    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        stream.get(), source.sampleRate, (unsigned int) source.audio.getNumChannels(), 32, {}, 0));

    if (writer == nullptr)
        return {};

    stream.release(); // the writer owns it now

    const auto written = writer->writeFromAudioSampleBuffer (source.audio, 0, source.audio.getNumSamples())
                         && writer->flush();

    // Destroying the writer completes the header and releases the stream into the block.
    writer.reset();

    return written ? wav.toBase64Encoding() : juce::String();
}

Source decodeSourceWav (const juce::String& text, const juce::String& name)
{
    Source source;
    juce::MemoryBlock bytes;

    if (! plausibleByteCount (text) || ! bytes.fromBase64Encoding (text) || bytes.isEmpty())
        return source;

    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (bytes, true), true));

    if (reader == nullptr)
        return source;

    const auto rate = reader->sampleRate;
    const auto length = reader->lengthInSamples;

    if (! (rate >= minSourceRate && rate <= maxSourceRate) || length < 1 || (double) length > rate * maxSourceSeconds)
        return source;

    source.audio = readWholeFile (*reader);
    source.sampleRate = rate;
    source.name = name;
    return source;
}

} // namespace plinket
