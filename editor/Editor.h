#pragma once

#include "editor/BackgroundJob.h"
#include "editor/CommandQueue.h"
#include "editor/FileReveal.h"
#include "webview/PlinketWebView.h"
#include "engine/Plinket.h"
#include "engine/SourceFile.h"
#include "plugin/Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

/** The plug-in window: a web view showing the page, the bridge to it, the tick
    that keeps page and background work in step with the processor, and the
    file work (load, preview, export) the page asks for.

    Everything here runs on the message thread; renders and loads run on
    threads of their own and come back through jobs polled by the tick. The
    window never waits for them: closing it abandons them where they are.
*/
class PlinketEditor : public juce::AudioProcessorEditor,
                      public juce::Timer,
                      private juce::AsyncUpdater
{
public:
    /** What a background render hands back. */
    struct RenderWork
    {
        plinket::RenderResult result;
        juce::String error;
    };

    /** What a background file load hands back. */
    struct LoadWork
    {
        plinket::Source source;
        juce::String error;
    };

    class Browser;

    /** The page's design size. The window keeps its aspect ratio from 90 % to
        150 % of it. */
    static constexpr int designWidth = 680;
    static constexpr int designHeight = 350;
    static constexpr int minimumWidth = designWidth * 9 / 10;
    static constexpr int maximumWidth = designWidth * 3 / 2;

    /** The farthest from zero a position or size from the page is taken to
        be, so that it stays an int in any pixels the window uses. */
    static constexpr double maxPageCoordinate = 1.0e6;

    /** Receives the events meant for the page when the editor runs without its
        web view. */
    using EventTap = std::function<void (const juce::Identifier& eventId, const juce::var& payload)>;

    explicit PlinketEditor (PlinketProcessor&);

    /** Builds the editor without a web view and without its timer: events go to
        `tap`, the page counts as showing, and the caller runs the ticks. Used by
        tests, benchmarks and tools that drive the editor's logic directly. */
    PlinketEditor (PlinketProcessor&, EventTap tap);

    ~PlinketEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void setScaleFactor (float newScale) override;

    /** The page's files, from the archive built into the binary. Needs no
        editor: it also serves the spare page kept after a window closes. */
    static std::optional<PlinketWebView::Resource> resource (const juce::String& path);

    /** Runs a command now, after any that are waiting. */
    void receiveCommand (const juce::var& payload);

    /** A command as the page sends it: it waits, merged with those that
        arrive with it, for the message loop's next turn or the next tick,
        whichever comes first (see CommandQueue). */
    void queueCommand (const juce::var& payload);
    size_t getQueuedCommandCount() const noexcept { return queuedCommands.size(); }

    void changeParameter (const juce::String& id, double value);
    void endGestures();

    juce::var makeState() const;

    /** Sends the state to the page when its text changed since the last
        one sent (or always, when forced), and the transport at every call. */
    void publishState (bool force);

    std::vector<double> renderKey() const;
    bool renderReady() const;

    void chooseSource();
    /** The dialog's answer: starts loading `file`, or does nothing when it is
        not an existing file (the dialog was cancelled). */
    void sourceChosen (const juce::File& file);

    void startPreview (bool sourceSelection);
    void exportAudio (bool dragOut);

    /** Blocks until the background render and load in flight, if any, have
        finished; their results are collected by the next tick. For tests and
        tools that drive the editor step by step: the window never calls it. */
    void waitForBackgroundWork() const;

    /** Shows a file in the system's file browser; false when that could not
        be done. Replaceable where no file browser may be started. */
    std::function<bool (const juce::File&)> revealFile = [this] (const juce::File& f) { return fileReveal.start (f); };

    /** Reads a chosen file, on the load's own thread; replaceable where a read
        must take as long as a test wants. */
    std::function<plinket::LoadedSource (const juce::File&)> readSource = plinket::loadSourceFile;

    // Read access for the page's tools and tests.
    const juce::String& getMessage() const noexcept { return message; }
    const plinket::Source& getSource() const noexcept { return source; }
    const plinket::RenderResult& getOutput() const noexcept { return output; }
    const juce::File& getExportedFile() const noexcept { return exportedFile; }
    bool isRendering() const noexcept { return renderTask.isActive(); }
    bool isLoading() const noexcept { return loadTask.isActive(); }
    bool hasDialog() const noexcept { return chooser != nullptr; }
    juce::Component* getDragOverlay (int zone) const noexcept;
    bool isPageReady() const noexcept { return pageReady; }
    /** The JSON text of the last state sent to the page, as it was sent. */
    const juce::String& getPublishedState() const noexcept { return lastStateJson; }
    PlinketWebView* getWebView() const noexcept;

private:
    PlinketEditor (PlinketProcessor&, EventTap tap, bool withBrowser);

    void handleAsyncUpdate() override;
    bool runQueuedCommands();
    bool runCommand (const juce::var& payload);
    void tick();
    void handleResize (const juce::var& width);
    void placeDragZone (const juce::var& payload);
    juce::Rectangle<double> fromPagePixels (juce::Rectangle<double> pageArea) const;
    void pageEnded();
    void beginGesture (const juce::String& id);
    void endGesture (const juce::String& id);
    void reveal();
    void collectReveal();
    void revealFailed();
    void createDragOverlays();

    /** The JSON text of one set of peaks, kept until the peaks change. */
    struct PeaksText
    {
        const juce::var& of (const std::array<float, plinket::peakCount>& peaks);

    private:
        std::array<float, plinket::peakCount> formatted {};
        juce::var json;
    };

    juce::var makeState (bool ready, const juce::var& sourcePeaksValue, const juce::var& outputPeaksValue) const;
    void publishState (bool force, bool ready);
    bool isRenderedFor (const std::vector<double>& key) const;
    void collectLoad();
    void takeSourceSnapshot();
    void collectRender();
    void startRender();
    void updateDragOverlays (bool ready);
    juce::File provideDragFile();
    bool startFileDrag (const juce::File& file);
    void emitEvent (const juce::Identifier& eventId, const juce::var& payload);
    bool pageIsShowing() const;

    PlinketProcessor& processorRef;
    EventTap eventTap;
    std::unique_ptr<Browser> browser;
    std::array<std::unique_ptr<juce::Component>, 2> dragOverlays;
    bool dragVisible = true;
    std::unique_ptr<juce::FileChooser> chooser;
    plinket::Source source;
    plinket::RenderResult output;
    std::array<float, plinket::peakCount> sourcePeaks {};
    std::array<float, plinket::peakCount> outputPeaks {};
    CommandQueue queuedCommands;
    plinket::BackgroundJob<RenderWork> renderTask;
    plinket::BackgroundJob<LoadWork> loadTask;
    std::vector<double> currentKey;
    std::vector<double> pendingKey;
    std::vector<double> outputKey;
    bool outputWordSilent = false;
    std::int64_t lastSourceVersion = -1;
    std::set<juce::String> openGestures;
    juce::String message;
    juce::String lastStateJson;
    PeaksText sourcePeaksText, outputPeaksText;
    // Every parameter's id and value, looked up once rather than by id at every tick.
    struct ParameterValue
    {
        juce::Identifier id;
        const std::atomic<float>* raw;
        const juce::RangedAudioParameter* parameter;
    };

    std::vector<ParameterValue> parameterValues;
    bool sourcePreview = false;
    bool pageReady = false;
    juce::File exportedFile;
    std::vector<double> exportedKey;
    PlinketFileReveal fileReveal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlinketEditor)
};

/** The web view showing the page: it stays on the page served from the
    archive and never opens a second window. */
class PlinketEditor::Browser : public PlinketWebView
{
public:
    using PlinketWebView::PlinketWebView;
    ~Browser() override;

    bool pageAboutToLoad (const juce::String& url) override;
    void newWindowAttemptingToLoad (const juce::String& url) override;
};
