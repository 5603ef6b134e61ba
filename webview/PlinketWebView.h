#pragma once

#include "webview/PageListener.h"
#include "webview/PageResources.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace plinket::webview
{
class HelperSession;
class SpareHandover;
} // namespace plinket::webview

/** The plug-in window's web view.

    The page runs in a separate helper process (GTK 3 + WebKitGTK 4.1) whose
    window is embedded here with XEmbed. Page files come from the resource
    provider, never from disk or the network; the page and the native side talk
    through named events whose payloads travel as JSON.

    Page side: `window.__JUCE__.backend` with `emitEvent (eventId, payload)`,
    `addEventListener (eventId, handler)` returning a token, and
    `removeEventListener (token)`; it exists before any page script runs.

    If the helper cannot start or dies, the component shows an empty area in
    the background colour, tells the page-ended listener, and stays so; a new
    component starts a fresh helper. Deleting the component ends the helper
    and takes its window away before it returns, on the calling thread;
    nothing of it is left for later.

    Pixels: the page measures in its own CSS pixels. GTK in the helper lays the
    page out at its own scale (GDK_SCALE, the desktop's scale), so one CSS pixel
    covers `pageScale` device pixels of the page window; the page window is
    sized from this component's area through the peer's scale and every
    transform above it (a host's content scale becomes the editor's
    transform). The page is left to lay itself out at the size its window
    really has, which keeps it sharp at any scale, and pageAreaToLocal() is the
    one place where its numbers become this component's pixels.

    Everything here runs on the message thread.
*/
class PlinketWebView : public juce::Component,
                       private plinket::webview::PageListener
{
public:
    using Resource = plinket::webview::PageResource;

    /** Receives paths that begin with "/" (the root itself is "/"), including
        any query text; returns nothing for "not found". */
    using ResourceProvider = plinket::webview::ResourceProvider;
    using EventListener = std::function<void (const juce::var& payload)>;

    class Options
    {
    public:
        /** Gives the page `window.__JUCE__.backend`. Off by default. */
        Options withNativeIntegrationEnabled (bool enabled = true) const;

        /** Keeps the page alive while the component is hidden; otherwise the
            page is unloaded on hide and loaded again on show. */
        Options withKeepPageLoadedWhenBrowserIsHidden() const;

        Options withResourceProvider (ResourceProvider provider) const;

        /** Calls the listener with the parsed payload of every page event of
            that id. More than one listener per id is allowed. */
        Options withEventListener (const juce::Identifier& eventId, EventListener listener) const;

        /** The colour shown wherever the page has not painted. */
        Options withBackgroundColour (juce::Colour colour) const;

        /** Called when the helper or its web process ends while the
            component lives (a crash, a kill): the page is gone and sends
            nothing more. Not called when the component itself goes. */
        Options withPageEndedListener (std::function<void()> listener) const;

        /** When this component goes, starts a spare page like its own and
            keeps it, unseen, for the given time: the next component made with
            the same native integration and background colour in that time
            shows it at once, skipping the helper's start and the page's load.
            The resource provider then serves the spare too, with no component
            alive, so it must not depend on one. At most one spare is kept;
            none outlives JUCE's shutdown. Off by default. */
        Options withSparePageKeptFor (int milliseconds) const;

        bool isNativeIntegrationEnabled() const noexcept { return nativeIntegration; }
        bool keepsPageLoadedWhenBrowserIsHidden() const noexcept { return keepPageLoaded; }
        const ResourceProvider& getResourceProvider() const noexcept { return resourceProvider; }
        const std::vector<std::pair<juce::Identifier, EventListener>>& getEventListeners() const noexcept { return eventListeners; }
        juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
        const std::function<void()>& getPageEndedListener() const noexcept { return pageEndedListener; }
        int getSpareKeepTime() const noexcept { return spareKeepTime; }

    private:
        bool nativeIntegration = false;
        bool keepPageLoaded = false;
        ResourceProvider resourceProvider;
        std::vector<std::pair<juce::Identifier, EventListener>> eventListeners;
        juce::Colour backgroundColour { 0xff151515 };
        std::function<void()> pageEndedListener;
        int spareKeepTime = 0;
    };

    PlinketWebView();
    explicit PlinketWebView (const Options& options);
    ~PlinketWebView() override;

    /** Loads an address; it still passes through pageAboutToLoad. */
    void goToURL (const juce::String& url);

    /** The address under which the resource provider serves its files. */
    static juce::String getResourceProviderRoot();

    /** Sends an event to the page, but only while this component is showing. */
    void emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload);

    /** Runs a script in the page and hands its value to the callback on the
        message thread: awaited when it is a promise and passed through JSON;
        void when the script throws or has no value. Needs native integration;
        without it, or without a helper, the callback gets void at once. A page
        that goes away before answering never calls back. */
    void evaluateJavascript (const juce::String& script, std::function<void (const juce::var& result)> callback);

    /** Asked before every navigation of the page (including goToURL): return
        false to refuse it. */
    virtual bool pageAboutToLoad (const juce::String& newURL);

    /** Told when the page asks for a new window; no window is ever opened. */
    virtual void newWindowAttemptingToLoad (const juce::String& newURL);

    /** Told when a page has finished loading. */
    virtual void pageFinishedLoading (const juce::String& url);

    /** True while the helper runs and its page window is embedded here. */
    bool hasPageWindow() const noexcept;

    /** The helper's process id, or 0 when none runs. */
    int getHelperProcessId() const noexcept;

    /** The X window of the embedded page (the helper's plug window), or 0. */
    unsigned long getPageWindowId() const noexcept;

    /** An area the page measured in CSS pixels of its viewport, in this
        component's coordinates. */
    juce::Rectangle<double> pageAreaToLocal (juce::Rectangle<double> pageArea) const;

    /** @internal */
    void paint (juce::Graphics&) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void visibilityChanged() override;

    /** Sizes the page window again after a change that JUCE does not report
        to the components inside (a new transform above this component). */
    void updatePageWindowBounds();

private:
    void startHelper();
    void frameReceived (const plinket::webview::Frame& frame) override;
    void pageEnded() override;
    void showPageWindow (const plinket::webview::Frame& frame);
    void answerNavigation (const plinket::webview::Frame& frame);
    void answerNewWindow (const plinket::webview::Frame& frame);
    void dispatchEvent (const juce::String& eventId, const juce::var& payload);
    void layOutPageWindow();

    Options options;
    std::unique_ptr<plinket::webview::SpareHandover> handover;  // while the page came from a spare
    std::unique_ptr<plinket::webview::HelperSession> session;
    juce::String lastURL;
    bool unloadedWhileHidden = false;
    std::map<int, std::function<void (const juce::var&)>> evaluations;
    int nextEvaluation = 1;
    int pageScale = 1;  // device pixels per CSS pixel, as the helper reports it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlinketWebView)
};
