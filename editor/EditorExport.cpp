#include "editor/Editor.h"

namespace
{
const juce::String savedText { "WAV saved in Music/ZOLV Plinket. Keep this file with your project." };
const juce::String failedText { "Could not save WAV. Check the Music folder permissions." };
const juce::String noDragText { "WAV saved. Drag again or find it in Music/ZOLV Plinket." };
} // namespace

void PlinketEditor::exportAudio (bool dragOut)
{
    if (! renderReady())
        return;

    if (! (exportedKey == outputKey && exportedFile.existsAsFile()))
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("ZOLV Plinket");
        message = failedText;

        if (! folder.createDirectory())
        {
            publishState (false);
            return;
        }

        const auto file = folder.getChildFile ("Plinket-" + juce::Uuid().toString() + ".wav");

        if (! writeWav (file))
        {
            publishState (false);
            return;
        }

        exportedFile = file;
        exportedKey = outputKey;
    }

    message = savedText;

    if (dragOut)
    {
        auto* sourceComponent = browser != nullptr ? static_cast<juce::Component*> (browser.get()) : this;

        if (! juce::DragAndDropContainer::performExternalDragDropOfFiles ({ exportedFile.getFullPathName() }, false, sourceComponent, nullptr))
            message = noDragText;
    }

    publishState (false);
}

/** Writes the held lead-in as a 24-bit WAV. Whatever goes wrong after the file
    was created, it is deleted, so no empty or truncated WAV is left behind. */
bool PlinketEditor::writeWav (const juce::File& file) const
{
    auto stream = file.createOutputStream (32768);

    if (stream == nullptr || ! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(),
                                                                                             output.sampleRate,
                                                                                             (unsigned int) output.audio.getNumChannels(),
                                                                                             24,
                                                                                             {},
                                                                                             0));
    if (writer == nullptr)
    {
        stream.reset();
        file.deleteFile();
        return false;
    }

    stream.release(); // the writer owns it now

    const auto written = writer->writeFromAudioSampleBuffer (output.audio, 0, output.audio.getNumSamples());
    const auto flushed = written && writer->flush();
    writer.reset();

    if (! flushed)
    {
        file.deleteFile();
        return false;
    }

    return true;
}
