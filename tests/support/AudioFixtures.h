#pragma once

// Small audio files for tests, written with JUCE's own format writers.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace plinket::test
{

enum class Format
{
    wav,
    aiff,
    flac
};

inline std::unique_ptr<juce::AudioFormat> makeFormat (Format format)
{
    switch (format)
    {
        case Format::aiff:
            return std::make_unique<juce::AiffAudioFormat>();
        case Format::flac:
            return std::make_unique<juce::FlacAudioFormat>();
        case Format::wav:
            break;
    }

    return std::make_unique<juce::WavAudioFormat>();
}

inline const char* extensionOf (Format format)
{
    return format == Format::aiff ? ".aiff" : format == Format::flac ? ".flac"
                                                                     : ".wav";
}

/** Sample i of channel c: a slow ramp scaled per channel, so channels and positions can be told apart. */
inline float fixtureSample (int channel, int index, int length)
{
    return 0.9f * (float) (index + 1) / (float) length * (channel % 2 == 0 ? 1.0f : -1.0f) / (float) (1 + channel / 2);
}

inline juce::AudioBuffer<float> fixtureAudio (int channels, int length)
{
    juce::AudioBuffer<float> audio (channels, length);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, fixtureSample (c, i, length));

    return audio;
}

/** Writes a 24-bit fixture file; returns false when the format refuses the layout. */
inline bool writeFixture (const juce::File& file, Format format, int channels, double rate, int length)
{
    const auto audio = fixtureAudio (channels, length);
    auto audioFormat = makeFormat (format);
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (audioFormat->createWriterFor (stream.get(), rate, (unsigned int) channels, 24, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, length);
}

/** Reads a whole file back; an empty buffer when it cannot be read. */
inline juce::AudioBuffer<float> readAudio (const juce::File& file, double* rate = nullptr, int* bits = nullptr)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> audio;

    if (reader == nullptr)
        return audio;

    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    if (rate != nullptr)
        *rate = reader->sampleRate;

    if (bits != nullptr)
        *bits = (int) reader->bitsPerSample;

    return audio;
}

/** Input files on both sides of the accepted bounds: 20 ms to 10 s, 8 to 384 kHz, all inclusive. */
struct BoundsCase
{
    double rate;
    int length;
    bool accepted;
};

inline constexpr BoundsCase inputBounds[] = {
    { 44100.0, 882, true }, // exactly 20 ms
    { 44100.0, 881, false },
    { 44100.0, 441000, true }, // exactly 10 s
    { 44100.0, 441001, false },
    { 8000.0, 160, true },
    { 7999.0, 8000, false },
    { 384000.0, 7680, true },
    { 384001.0, 8000, false },
};

/** A fresh folder for one test, removed with everything in it when the test ends. */
struct TemporaryFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("plinket-test", "", false);

    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File operator[] (const juce::String& name) const { return folder.getChildFile (name); }
};

} // namespace plinket::test
