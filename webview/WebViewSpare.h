#pragma once

#include "webview/HelperSession.h"
#include "webview/PageResources.h"
#include "webview/SpareHandover.h"

#include <memory>
#include <optional>

namespace plinket::webview
{
/** What a page is started with and served by. */
struct PageSettings
{
    bool nativeIntegration = false;
    juce::Colour background;
    ResourceProvider resources;
};

/** Keeps at most one spare page: a helper started when a view that asked for
    spares goes, showing the address that view showed, embedded nowhere, for
    the time the view asked. The next view with suitable settings takes it
    over instead of starting a helper of its own, and so skips the helper's
    start and the page's load.

    While kept, the spare serves the page's files, allows no navigation but to
    its own address, and holds back everything meant for a view (its window,
    its scale, its messages) for the view that takes it. It never calls a
    view's listeners.

    The spare ends when its time is up, when its helper ends, and at the
    latest when JUCE shuts down (a plug-in's module is unloaded): it never
    outlives the code that started it. Everything here runs on the message
    thread. */
class SpareKeeper final : private juce::Timer,
                          private juce::DeletedAtShutdown
{
public:
    /** Starts a spare like the going view's page, unless a suitable one is
        kept already, in which case that one is kept for the new time. */
    static void offer (const PageSettings& settings, const juce::String& url, int keepTime);

    struct Taken
    {
        std::unique_ptr<HelperSession> session;
        std::unique_ptr<SpareHandover> handover;  // the session's listener, until the view deletes it
    };

    /** The spare, made the view's, when there is one whose helper is alive
        and that suits a view with these settings. */
    static std::optional<Taken> take (const PageSettings& settings, PageListener& view);

    ~SpareKeeper() override;

private:
    class Page;

    SpareKeeper();

    void keep (const PageSettings& settings, const juce::String& url, int keepTime);
    bool keepsOneThatSuits (const PageSettings& settings);
    void drop();
    void timerCallback() override { drop(); }

    std::unique_ptr<Page> page;

    static SpareKeeper* instance;
    static bool shutDown;

    JUCE_DECLARE_NON_COPYABLE (SpareKeeper)
};
} // namespace plinket::webview
