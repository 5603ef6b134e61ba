#include "SourceFile.h"

#include <memory>

namespace plinket
{

namespace
{
    constexpr auto unreadable = "Could not read this audio file.";
    constexpr auto outOfBounds = "Choose a vocal between 20 ms and 10 seconds (8-384 kHz).";
    constexpr auto undecodable = "Could not decode this audio file.";

    // Written so that a NaN rate is refused too.
    bool withinBounds (double rate, double length) noexcept
    {
        return rate >= 8000.0 && rate <= 384000.0 && length >= 0.02 * rate && length <= 10.0 * rate;
    }
} // namespace

LoadedSource loadSourceFile (const juce::File& file)
{
    LoadedSource loaded;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        loaded.error = unreadable;
        return loaded;
    }

    const auto rate = reader->sampleRate;
    const auto length = (double) reader->lengthInSamples;

    if (! withinBounds (rate, length))
    {
        loaded.error = outOfBounds;
        return loaded;
    }

    const auto samples = (int) reader->lengthInSamples;
    auto& audio = loaded.source.audio;
    audio.setSize (reader->numChannels >= 2 ? 2 : 1, samples);

    // A reader that reports no channels has nothing to decode.
    if (reader->numChannels < 1 || ! reader->read (&audio, 0, samples, 0, true, true))
    {
        loaded.source = {};
        loaded.error = undecodable;
        return loaded;
    }

    loaded.source.sampleRate = rate;
    loaded.source.name = file.getFileName();
    return loaded;
}

} // namespace plinket
