#pragma once

#include "webview/PlinketWebView.h"

/*  Keeps at most one spare page: a helper started when a view that asked for
    spares goes, showing the address that view showed, embedded nowhere, for
    the time the view asked. The next view with suitable options adopts it
    instead of starting a helper of its own, and so skips the helper's start
    and the page's load.

    The spare ends when its time is up, when its helper ends, and at the
    latest when JUCE shuts down (a plug-in's module is unloaded): it never
    outlives the code that started it. Everything here runs on the message
    thread. */
class PlinketWebView::Spare final : private juce::Timer,
                                    private juce::DeletedAtShutdown
{
public:
    /** Starts a spare like the going view's page, unless one is kept
        already, in which case that one is kept for the new time. */
    static void offer (const Options& options, const juce::String& url);

    /** The spare, when there is one and it suits a view with these options. */
    static std::unique_ptr<Host> take (const Options& options);

    ~Spare() override;

private:
    Spare() = default;

    void keep (const Options& options, const juce::String& url);
    void drop();
    void timerCallback() override { drop(); }

    std::unique_ptr<Host> page;

    static Spare* instance;
    static bool shutDown;

    JUCE_DECLARE_NON_COPYABLE (Spare)
};
