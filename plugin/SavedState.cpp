#include "plugin/SavedState.h"

#include "engine/AudioFileHeader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>

namespace plinket
{

namespace
{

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

// Cut at a character boundary, so the name stays valid UTF-8.
juce::String boundedName (const juce::String& name)
{
    const auto* text = name.toRawUTF8();
    auto length = std::strlen (text);

    if (length <= (size_t) maxSourceNameBytes)
        return name;

    length = (size_t) maxSourceNameBytes;

    while (length > 0 && (static_cast<unsigned char> (text[length]) & 0xc0) == 0x80)
        --length;

    return juce::String::fromUTF8 (text, (int) length);
}

} // namespace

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

    // Only the layout encodeSourceWav writes: JUCE's reader loops for ever on
    // some others (wide frames, chunks claiming more than there is).
    if (! isSavedSourceWav (bytes.getData(), bytes.getSize()))
        return source;

    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (bytes, true), true));

    if (reader == nullptr)
        return source;

    const auto rate = reader->sampleRate;
    const auto length = reader->lengthInSamples;

    if (! isSupportedRate (rate) || length < 1 || (double) length > rate * maxSourceSeconds)
        return source;

    source.audio = readWholeFile (*reader);
    source.sampleRate = rate;
    source.name = boundedName (name);
    return source;
}

} // namespace plinket
