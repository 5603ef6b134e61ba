#pragma once

// The plug-in as a host runs it, for the end-to-end tests: a real processor fed
// by an audio thread with a play head of its own, and its real editor in a
// window on the X display, showing the real page in the real web view.

#include "Desktop.h"

#include "editor/Editor.h"

#include <atomic>
#include <optional>
#include <thread>

// A spoken phrase made with espeak-ng, converted with sox.
struct Phrase
{
    juce::File wav, flac, aiff;

    static std::optional<Phrase> make (const juce::File& folder, const juce::String& words = "one two three");
};

class PluginSession
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr double hostTempo = 120.0;

    // The name of the thread that plays the host's audio part.
    static constexpr const char* audioThreadName = "session-audio";

    PluginSession();
    ~PluginSession();

    // The editor ------------------------------------------------------------

    // Opens the editor in a window on screen; true once its page has accepted
    // a state from the native side.
    // `scale` is a host's content scale given before the window opens.
    bool openEditor (float scale = 1.0f);
    void closeEditor();

    // Gives the open editor a host's content scale, as JUCE's VST3 wrapper does.
    void setEditorScale (float scale);

    PlinketEditor* editor() const { return openedEditor.get(); }
    PlinketWebView* page() const;

    // The page --------------------------------------------------------------

    // The value of a script run in the page; void on error or timeout.
    juce::var evaluate (const juce::String& script, int timeoutMs = 5000);

    // Waits until the page has painted its latest changes.
    bool waitForPaint();

    // Runs the message loop until the page expression is true.
    bool waitForPage (const juce::String& condition, int timeoutMs = 10000);

    // Where the first element matching the selector is on screen.
    std::optional<juce::Rectangle<int>> screenBoundsOf (const juce::String& selector);

    // Where the element a page expression yields is on screen.
    std::optional<juce::Rectangle<int>> screenBoundsOfElement (const juce::String& expression);
    juce::String textOf (const juce::String& selector);
    juce::String classOf (const juce::String& selector);

    // Clicks the middle of the first element matching the selector with the real pointer.
    bool clickOn (const juce::String& selector);

    // Sends a command through the page's bridge, as the page's own code does.
    void sendFromPage (const juce::String& commandJson);

    // Loads a file the way a user does: the page's load button, then the
    // system dialog (answered by the test environment's stand-in). True once
    // the file is the source and its lead-in is ready on the page.
    bool loadThroughPage (const juce::File& file);

    // Waits until a current lead-in is held and the page shows it.
    bool waitForLeadIn (int timeoutMs = 15000);

    // The host ----------------------------------------------------------------

    void setTransportPlaying (bool shouldPlay) { transportPlaying = shouldPlay; }

    // Feeds a 440 Hz tone at half scale to the input instead of silence.
    void setTestSignal (bool on) { testSignal = on; }

    // The loudest output sample since the last call.
    float takeOutputPeak() { return outputPeak.exchange (0.0f); }

    PlinketProcessor processor;

private:
    class HostWindow;
    class PlayHead;

    void runAudio();

    std::unique_ptr<PlayHead> playHead;
    std::atomic<bool> transportPlaying { false }, testSignal { false }, stopAudio { false };
    std::atomic<float> outputPeak { 0.0f };
    std::thread audioThread;

    std::unique_ptr<HostWindow> window;
    std::unique_ptr<PlinketEditor> openedEditor;
};
