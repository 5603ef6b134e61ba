#pragma once

#include "webview/PlinketWebView.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

/*  What the web view tests and the benchmark share: a JUCE GUI environment
    without a JUCE application, a test page served from memory, a web view
    that records what reaches it, and process inspection through /proc. */
namespace webviewtest
{
/** JUCE's GUI classes without a JUCE application. Like a plug-in in a host,
    it runs with no forgiving X error handler: any X error ends the program
    with Xlib's default handler, as it would end a GTK host. */
class GuiEnvironment
{
public:
    GuiEnvironment();
    ~GuiEnvironment();

private:
    juce::ScopedJuceInitialiser_GUI gui;
};

/** The longest a test waits for something that should happen: a bound for a
    machine under load (a page's first start may take many seconds then),
    never a pause: every wait ends as soon as its condition holds. */
constexpr int patience = 60000;

/** Runs the message loop until the predicate holds; false on timeout. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = patience);

/** Runs the message loop for a while. */
void pumpFor (int milliseconds);

/** A JSON object with the given properties, as an event's payload. */
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties);

/** The file the test page asks for last, once its script has run. */
inline const char* const pageCompletePath = "/assets/complete";

/** The test page's files. */
std::optional<PlinketWebView::Resource> testPageResource (const juce::String& path);

/** Every event id the test page sends. */
const juce::StringArray& pageEventIds();

/** A web view that records navigation requests, new-window requests, loaded
    pages, resource paths and the events the page sends. Refuses any address
    but the resource root and about:blank. */
class ProbeView : public PlinketWebView
{
public:
    /** A spare keep time above 0 asks for a spare page when the view goes
        (and lets the view take one). */
    explicit ProbeView (bool nativeIntegration = true, int spareKeepTime = 0);

    bool pageAboutToLoad (const juce::String& url) override;
    void newWindowAttemptingToLoad (const juce::String& url) override;
    void pageFinishedLoading (const juce::String& url) override;

    /** Events of that id received so far. */
    std::vector<juce::var>& events (const juce::String& eventId);

    /** Waits for the n-th event (1-based) of that id and returns it, or a void var. */
    juce::var waitForEvent (const juce::String& eventId, std::size_t count = 1, int timeoutMs = patience);

    /** Sends an event and waits for the page's next answer of the given id. */
    juce::var ask (const juce::String& eventId, const juce::var& payload, const juce::String& answerId, int timeoutMs = patience);

    /** Paths the resource provider was asked for. */
    const juce::StringArray& resourcePaths() const;

    /** The same, kept for as long as the provider lives: a spare page the
        view left behind serves its files with it. */
    std::shared_ptr<const juce::StringArray> servedPaths() const;

    /** Called for every page event after it is recorded. */
    void onEvent (std::function<void (const juce::String&, const juce::var&)> callback);

    juce::StringArray navigationRequests, newWindowRequests, loadedPages;

private:
    struct Recorder;
    std::shared_ptr<Recorder> recorder;

    ProbeView (bool nativeIntegration, int spareKeepTime, std::shared_ptr<Recorder>);
};

/** A top-level window at the screen's top-left corner holding one web view. */
class TestWindow : public juce::Component
{
public:
    explicit TestWindow (std::unique_ptr<ProbeView> view, int width = 400, int height = 300);
    ~TestWindow() override;

    void resized() override;
    ProbeView& view() { return *webView; }
    std::unique_ptr<ProbeView> takeView();

private:
    std::unique_ptr<ProbeView> webView;
};

/** Opens a window with the test page loaded; null when it did not come up. */
std::unique_ptr<TestWindow> openTestPage (bool nativeIntegration = true, int spareKeepTime = 0);

// Processes ---------------------------------------------------------------
bool isRunning (int pid);
std::vector<int> descendantsOf (int pid);
/** Proportional set size in kB of the process. */
long pssKilobytes (int pid);
/** User + system CPU time of the process in clock ticks. */
long cpuTicks (int pid);
} // namespace webviewtest
