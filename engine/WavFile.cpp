#include "WavFile.h"

#include <memory>

namespace plinket
{

namespace
{
    bool writeSamples (std::unique_ptr<juce::FileOutputStream> stream, const juce::AudioBuffer<float>& audio,
        double sampleRate, int bitsPerSample)
    {
        // An existing file is opened for appending: start it afresh.
        if (! stream->setPosition (0) || stream->truncate().failed())
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
            (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));

        if (writer == nullptr)
            return false;

        auto* output = stream.release();

        const auto written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) && writer->flush();
        output->flush();
        const auto ok = written && output->getStatus().wasOk();

        writer.reset();
        return ok;
    }

    // The writer completes the header while it closes the file, where errors go unreported:
    // reading the header back is the proof that the file is whole.
    bool readsBackComplete (const juce::File& file, const juce::AudioBuffer<float>& audio)
    {
        // The file may be gone or unreadable by now, and JUCE's WAV reader reads
        // through whatever stream it is given, a null one included.
        auto stream = file.createInputStream();

        if (stream == nullptr)
            return false;

        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

        return reader != nullptr && reader->lengthInSamples == audio.getNumSamples() && (int) reader->numChannels == audio.getNumChannels();
    }
} // namespace

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    if (audio.getNumChannels() < 1)
        return false;

    std::unique_ptr<juce::FileOutputStream> stream;

    try
    {
        stream = std::make_unique<juce::FileOutputStream> (file, 32768);
    }
    catch (...)
    {
        return false;
    }

    // Nothing was touched yet: leave whatever is there alone.
    if (stream->failedToOpen())
        return false;

    try
    {
        if (writeSamples (std::move (stream), audio, sampleRate, bitsPerSample) && readsBackComplete (file, audio))
            return true;
    }
    catch (...)
    {
    }

    file.deleteFile();
    return false;
}

} // namespace plinket
