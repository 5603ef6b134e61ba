/*
 * Loads a recording as one or two channels of float samples with its rate and name. loadSourceFile
 * opens the file and passes its stream to loadSourceStream, which checks the header, picks the
 * matching decoder, and tests rate and length before it allocates and decodes. Failures come back
 * as a text in the result's error field.
 */
#include "SourceFile.h"

#include "AudioFileHeader.h"
#include "RegularFile.h"

#include <memory>

namespace plinket
{

namespace
{
    constexpr auto unreadable = "Could not read this audio file.";
    constexpr auto notRegular = "Could not read this audio file: it is not a regular file.";
    constexpr auto outOfBounds = "Choose a vocal between 20 ms and 10 seconds (8-384 kHz).";
    constexpr auto undecodable = "Could not decode this audio file.";

    constexpr double minSourceSeconds = 0.02;

    bool withinBounds (double rate, double length) noexcept
    {
        // Compared in samples: at 48 kHz, 960 to 480000 are accepted.
        return isSupportedRate (rate) && length >= minSourceSeconds * rate && length <= maxSourceSeconds * rate;
    }

    std::unique_ptr<juce::AudioFormat> formatFor (AudioContainer container)
    {
        switch (container)
        {
            case AudioContainer::wav:
                return std::make_unique<juce::WavAudioFormat>();
            case AudioContainer::aiff:
                return std::make_unique<juce::AiffAudioFormat>();
            case AudioContainer::flac:
                return std::make_unique<juce::FlacAudioFormat>();
            case AudioContainer::none:
                break;
        }

        return {};
    }

    LoadedSource failure (const juce::String& error)
    {
        LoadedSource loaded;
        loaded.error = error;
        return loaded;
    }
} // namespace

LoadedSource loadSourceStream (std::unique_ptr<juce::InputStream> stream, const juce::String& name)
{
    if (stream == nullptr)
        return failure (unreadable);

    // Only a header that its reader can finish gets a reader.
    const auto header = checkAudioHeader (*stream);

    if (header.error.isNotEmpty())
        return failure (header.error);

    // Not null here, as an empty error comes only with wav, aiff or flac.
    const auto format = formatFor (header.container);
    // The header check moved the position, and the reader has to start at the first byte.
    stream->setPosition (0);

    // The stream's ownership passes to the reader; the true flag has the stream deleted if no
    // reader can be made.
    const std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));

    if (reader == nullptr)
        return failure (unreadable);

    const auto rate = reader->sampleRate;
    const auto length = (double) reader->lengthInSamples;

    if (! withinBounds (rate, length))
        return failure (outOfBounds);

    LoadedSource loaded;
    // The bounds check allows at most 10 * 384000 = 3,840,000 samples, so the cast fits an int.
    const auto samples = (int) reader->lengthInSamples;
    auto& audio = loaded.source.audio;
    // Sources with more than two channels keep just the first two.
    audio.setSize (reader->numChannels >= 2 ? 2 : 1, samples);

    // A reader that reports no channels has nothing to decode.
    if (reader->numChannels < 1 || ! reader->read (&audio, 0, samples, 0, true, true))
        return failure (undecodable);

    loaded.source.sampleRate = rate;
    loaded.source.name = name;
    return loaded;
}

LoadedSource loadSourceFile (const juce::File& file)
{
    auto opened = openRegularFile (file);

    if (opened.stream == nullptr)
        return failure (opened.exists ? notRegular : unreadable);

    return loadSourceStream (std::move (opened.stream), file.getFileName());
}

} // namespace plinket
