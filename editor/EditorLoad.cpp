/*
 * Lets the user pick a vocal and reads it on another thread. sourceChosen starts loadTask; a later
 * tick takes the result in collectLoad and passes it to the processor.
 */
#include "editor/Editor.h"
#include "engine/SourceFile.h"

void PlinketEditor::chooseSource()
{
    if (loadTask.valid())
        return;

    processorRef.stopAudition();

    // Kept as a member because the dialog outlives this call.
    chooser = std::make_unique<juce::FileChooser> ("Load a vocal (up to 10 seconds)",
                                                   juce::File {},
                                                   "*.wav;*.aif;*.aiff;*.flac",
                                                   true);

    const auto dialogFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    // The editor may be closed while the dialog is open; the safe pointer is then null.
    chooser->launchAsync (dialogFlags, [safeThis = juce::Component::SafePointer<PlinketEditor> (this)] (const juce::FileChooser& dialog)
                          {
                              if (safeThis != nullptr)
                                  safeThis->sourceChosen (dialog.getResult());
                          });
}

void PlinketEditor::sourceChosen (const juce::File& file)
{
    // A cancelled dialog yields an empty file and changes nothing.
    if (! file.existsAsFile())
        return;

    message = "Loading vocal...";

    loadTask = std::async (std::launch::async, [file]
                           {
                               auto loaded = plinket::loadSourceFile (file);
                               return LoadWork { std::move (loaded.source), loaded.error };
                           });
}
