/*
 * Hosts a web page that runs in a helper process and carries traffic both ways between it and the
 * component. The constructor takes over a matching spare session or starts its own; a null session
 * afterwards means that there is no helper. Frames from the page arrive in frameReceived(), which
 * hands them to the answer, layout and event methods, and replies go back through the session.
 * Script results return as a reserved page event, matched by number to the callbacks waiting in
 * evaluations. lastURL outlives an unload, so a page dropped on hide can be loaded again on show.
 */
#include "PlinketWebView.h"

#include "webview/HelperSession.h"
#include "webview/WebViewScript.h"
#include "webview/WebViewSpare.h"
#include "x11/ComponentWindow.h"

using plinket::webview::Frame;
using plinket::webview::FrameType;
using plinket::webview::HelperSession;

// Each with... method changes a copy and leaves the object it is called on as it was, so calls can
// be chained and the returned value must be used.
PlinketWebView::Options PlinketWebView::Options::withNativeIntegrationEnabled (bool enabled) const
{
    auto copy = *this;
    copy.nativeIntegration = enabled;
    return copy;
}

PlinketWebView::Options PlinketWebView::Options::withKeepPageLoadedWhenBrowserIsHidden() const
{
    auto copy = *this;
    copy.keepPageLoaded = true;
    return copy;
}

PlinketWebView::Options PlinketWebView::Options::withResourceProvider (ResourceProvider provider) const
{
    auto copy = *this;
    copy.resourceProvider = std::move (provider);
    return copy;
}

PlinketWebView::Options PlinketWebView::Options::withEventListener (const juce::Identifier& eventId, EventListener listener) const
{
    auto copy = *this;
    // Appends where the other setters replace: two listeners for one id both run, in the order
    // they were added.
    copy.eventListeners.emplace_back (eventId, std::move (listener));
    return copy;
}

PlinketWebView::Options PlinketWebView::Options::withBackgroundColour (juce::Colour colour) const
{
    auto copy = *this;
    copy.backgroundColour = colour;
    return copy;
}

PlinketWebView::Options PlinketWebView::Options::withSparePageKeptFor (int milliseconds) const
{
    auto copy = *this;
    // A negative time becomes 0, which startHelper() treats as no spare wanted: -5 is stored as 0.
    copy.spareKeepTime = juce::jmax (0, milliseconds);
    return copy;
}

PlinketWebView::Options PlinketWebView::Options::withPageEndedListener (std::function<void()> listener) const
{
    auto copy = *this;
    copy.pageEndedListener = std::move (listener);
    return copy;
}

namespace
{
// The page event that carries a script's value back to evaluateJavascript.
const char* const evaluationEvent = "__plinketEvaluation";

std::string utf8 (const juce::String& text)
{
    return text.toStdString();
}

juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// Used for both taking and offering a spare, so that the two describe a page in the same way.
plinket::webview::PageSettings pageSettingsOf (const PlinketWebView::Options& options)
{
    return { options.isNativeIntegrationEnabled(), options.getBackgroundColour(), options.getResourceProvider() };
}
} // namespace

//==============================================================================
PlinketWebView::PlinketWebView() : PlinketWebView (Options {}) {}

PlinketWebView::PlinketWebView (const Options& o)
    : options (o)
{
    // JUCE skips what lies behind an opaque component, so paint() has to fill the whole area.
    setOpaque (true);
    startHelper();
}

PlinketWebView::~PlinketWebView()
{
    // Read before the reset, since the session owns the page window. A page that ended earlier has
    // no session left, so it leaves no spare behind.
    const auto pageWasShowing = session != nullptr && session->hasPageWindow();
    session.reset();
    handover.reset();

    // The next window of its kind starts from a page that is ready.
    if (pageWasShowing)
        plinket::webview::SpareKeeper::offer (pageSettingsOf (options), lastURL, options.getSpareKeepTime());
}

void PlinketWebView::startHelper()
{
    if (options.getSpareKeepTime() > 0)
    {
        if (auto spare = plinket::webview::SpareKeeper::take (pageSettingsOf (options), *this))
        {
            session = std::move (spare->session);
            handover = std::move (spare->handover);
            return;
        }
    }

    // PageListener is a private base, so the conversion has to happen here, inside the class;
    // std::make_unique could not do it.
    session = std::make_unique<HelperSession> (static_cast<plinket::webview::PageListener&> (*this));

    if (! session->start (options.isNativeIntegrationEnabled(), options.getBackgroundColour()))
        session.reset();
}

void PlinketWebView::pageEnded()
{
    // Deleting the session from inside its own callback is fine: nothing in
    // it runs after it calls this.
    session.reset();
    handover.reset();
    // The embedded window has gone, so paint() must fill the area it covered.
    repaint();

    // Last: the listener may do anything, even delete this component.
    if (auto& listener = options.getPageEndedListener())
        listener();
}

void PlinketWebView::frameReceived (const Frame& frame)
{
    auto& f = frame.fields;

    // Field counts are checked before any field is read, and a frame with the wrong count is
    // dropped without an answer.
    switch (frame.type)
    {
        case FrameType::ready:
            showPageWindow (frame);
            return;

        case FrameType::resourceRequest:
            if (auto answer = plinket::webview::answerResourceRequest (frame, options.getResourceProvider()))
                session->send (*answer);
            return;

        case FrameType::navigationRequest:
            answerNavigation (frame);
            return;

        case FrameType::newWindowRequest:
            answerNewWindow (frame);
            return;

        case FrameType::scriptMessage:
            if (f.size() == 1)
                if (auto message = plinket::webview::parseScriptMessage (f[0].data(), f[0].size()))
                    dispatchEvent (message->first, message->second);
            return;

        case FrameType::pageLoaded:
            if (f.size() == 1)
                pageFinishedLoading (fromUtf8 (f[0]));
            return;

        case FrameType::pageScale:
            // A scale outside 1 to 16, or one that is no number, leaves the previous value in
            // place, so pageAreaToLocal() never multiplies by zero.
            if (f.size() == 1)
                if (auto scale = plinket::webview::parseNumber (f[0]); scale && *scale >= 1 && *scale <= 16)
                    pageScale = (int) *scale;
            return;

        // The first five are types this side sends, and pageGone is turned into pageEnded() by the
        // session.
        case FrameType::start:
        case FrameType::navigate:
        case FrameType::runScript:
        case FrameType::resourceResponse:
        case FrameType::policyAnswer:
        case FrameType::pageGone:
        default:
            return;
    }
}

void PlinketWebView::showPageWindow (const Frame& frame)
{
    if (frame.fields.size() != 1)
        return;

    if (auto id = plinket::webview::parseNumber (frame.fields[0]))
    {
        session->showPageWindow (*id, *this);
        // resized() may have run before there was a window to size, so the current bounds are
        // applied now.
        layOutPageWindow();
    }
}

void PlinketWebView::answerNavigation (const Frame& frame)
{
    auto& f = frame.fields;

    if (f.size() == 2 && plinket::webview::parseNumber (f[0]))
    {
        const auto allowed = pageAboutToLoad (fromUtf8 (f[1]));

        // The session can end while the override runs, for instance in a nested message loop, and
        // pageEnded() then clears it. The reply repeats the request's number: fields "7" and an
        // address, when allowed, give "7" and "1".
        if (session != nullptr)
            session->send ({ FrameType::policyAnswer, { f[0], allowed ? "1" : "0" } });
    }
}

void PlinketWebView::answerNewWindow (const Frame& frame)
{
    auto& f = frame.fields;

    if (f.size() == 2 && plinket::webview::parseNumber (f[0]))
    {
        // The refusal goes out first because nothing after the override may rely on the session
        // still being there.
        session->send ({ FrameType::policyAnswer, { f[0], "0" } });
        newWindowAttemptingToLoad (fromUtf8 (f[1]));
    }
}

void PlinketWebView::goToURL (const juce::String& url)
{
    // Stored even when nothing is sent: visibilityChanged() loads this address when an unloaded
    // view is shown again.
    lastURL = url;

    if (handover != nullptr && handover->alreadyShows (url))
        return;

    // Held back only when the view is not showing and its page has already been unloaded; sending
    // then would bring a page back to life behind a hidden view.
    if (session != nullptr && (isShowing() || options.keepsPageLoadedWhenBrowserIsHidden() || ! unloadedWhileHidden))
        session->send ({ FrameType::navigate, { utf8 (url) } });
}

juce::String PlinketWebView::getResourceProviderRoot()
{
    return plinket::webview::resourceRoot;
}

void PlinketWebView::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload)
{
    // An event emitted while hidden is dropped, not queued, so the page does not receive it later.
    if (session == nullptr || ! isShowing())
        return;

    session->send ({ FrameType::runScript, { utf8 (plinket::webview::deliveryScript (eventId.toString(), payload)) } });
}

void PlinketWebView::evaluateJavascript (const juce::String& script, std::function<void (const juce::var&)> callback)
{
    // The answer travels through the page's backend object, which exists only with native
    // integration.
    if (session == nullptr || ! options.isNativeIntegrationEnabled())
    {
        if (callback)
            callback ({});

        return;
    }

    const auto id = nextEvaluation++;
    evaluations[id] = std::move (callback);

    // Indirect eval: the script runs in the page's global scope.
    juce::String text;
    // With id 3 and the script "1 + 1", the page emits { id: 3, value: 2 }. A script that throws
    // still emits its id, so its callback is released with a void value.
    text << "(async () => { const answer = { id: " << id << " };"
         << " try { answer.value = await (0, eval) (" << plinket::webview::toScriptLiteral (script) << "); } catch (e) {}"
         << " window.__JUCE__.backend.emitEvent (" << plinket::webview::toScriptLiteral (evaluationEvent) << ", answer); }) ();";
    session->send ({ FrameType::runScript, { utf8 (text) } });
}

bool PlinketWebView::pageAboutToLoad (const juce::String&) { return true; }
void PlinketWebView::newWindowAttemptingToLoad (const juce::String&) {}
void PlinketWebView::pageFinishedLoading (const juce::String&) {}

bool PlinketWebView::hasPageWindow() const noexcept
{
    return session != nullptr && session->hasPageWindow();
}

int PlinketWebView::getHelperProcessId() const noexcept
{
    return session != nullptr ? session->processId() : 0;
}

unsigned long PlinketWebView::getPageWindowId() const noexcept
{
    return session != nullptr ? session->pageWindowId() : 0;
}

void PlinketWebView::dispatchEvent (const juce::String& eventId, const juce::var& payload)
{
    if (eventId == evaluationEvent)
    {
        // Numbers start at 1, so a payload without an id reads as 0 and matches nothing.
        const auto found = evaluations.find ((int) payload["id"]);

        if (found != evaluations.end())
        {
            // Taken out of the map before it runs: the callback may start another evaluation,
            // which changes the map, or delete this component.
            auto callback = std::move (found->second);
            evaluations.erase (found);

            if (callback)
                callback (payload["value"]);
        }

        return;
    }

    // A listener may delete this component and with it the list being walked, so the guard is
    // tested before the loop moves on.
    juce::Component::SafePointer<PlinketWebView> guard (this);

    for (auto& [id, listener] : options.getEventListeners())
    {
        if (id.toString() == eventId && listener)
            listener (payload);

        if (guard == nullptr)
            return;
    }
}

void PlinketWebView::paint (juce::Graphics& g)
{
    g.fillAll (options.getBackgroundColour());
}

void PlinketWebView::resized()
{
    layOutPageWindow();
}

void PlinketWebView::layOutPageWindow()
{
    if (session != nullptr)
        session->setPageWindowBounds (getLocalBounds());
}

juce::Rectangle<double> PlinketWebView::pageAreaToLocal (juce::Rectangle<double> pageArea) const
{
    auto* peer = getPeer();

    if (peer == nullptr)
        return pageArea;

    // CSS pixels -> device pixels of the page window, which JUCE placed at this
    // component's origin -> the peer component's pixels -> back through every
    // transform between it and this component.
    auto& top = peer->getComponent();
    const auto devicePerTop = plinket::x11::peerScale (*peer);
    // With pageScale 2, one device pixel per peer pixel and an origin of (8, 30), a page area at
    // (10, 20) sized 100 x 50 becomes (28, 70) sized 200 x 100.
    const auto origin = top.getLocalPoint (this, juce::Point<float>()).toDouble();
    const auto inTop = (pageArea * ((double) pageScale / devicePerTop)) + origin;
    return getLocalArea (&top, inTop.toFloat()).toDouble();
}

void PlinketWebView::updatePageWindowBounds()
{
    if (session != nullptr)
        session->updatePageWindowPlacement();
}

void PlinketWebView::visibilityChanged()
{
    if (options.keepsPageLoadedWhenBrowserIsHidden() || session == nullptr)
        return;

    // Without keep-loaded, a hidden view gives up its page and loads it again
    // when shown.
    if (! isVisible() && ! unloadedWhileHidden && lastURL.isNotEmpty())
    {
        // The blank page is sent straight to the session, not through goToURL(), which would
        // overwrite lastURL. With no address yet there is nothing to unload, and the flag stays
        // false.
        unloadedWhileHidden = true;
        session->send ({ FrameType::navigate, { "about:blank" } });
    }
    else if (isVisible() && unloadedWhileHidden)
    {
        unloadedWhileHidden = false;
        session->send ({ FrameType::navigate, { utf8 (lastURL) } });
    }
}
