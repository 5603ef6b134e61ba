/*
 * Saves the current render as a 24-bit WAV in the Music folder and, if asked, starts a drag of it.
 * exportedKey records which render exportedFile holds, so repeated exports reuse one file.
 */
#include "editor/Editor.h"
#include "engine/WavFile.h"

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

    // A file deleted since the last export is written again.
    if (! (exportedKey == outputKey && exportedFile.existsAsFile()))
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile ("ZOLV Plinket");
        // Set in advance so that both early exits publish the failure.
        message = failedText;

        if (! folder.createDirectory())
        {
            publishState (false);
            return;
        }

        const auto file = folder.getChildFile ("Plinket-" + juce::Uuid().toString() + ".wav");

        // A failed write leaves no file behind.
        if (! plinket::writeWav (file, output.audio, output.sampleRate, 24))
        {
            publishState (false);
            return;
        }

        // Updated only after a successful write, so file and key always describe the same render.
        exportedFile = file;
        exportedKey = outputKey;
    }

    message = savedText;

    if (dragOut)
    {
        if (! startFileDrag (exportedFile))
            message = noDragText;
    }

    publishState (false);
}
