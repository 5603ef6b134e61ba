#include "PlinketWebView.h"

#include "webview/WebViewHost.h"
#include "webview/WebViewScript.h"
#include "webview/WebViewSpare.h"

using plinket::webview::Frame;
using plinket::webview::FrameType;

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
const char* const resourceRoot = "juce://juce.backend/";

// The page event that carries a script's value back to evaluateJavascript.
const char* const evaluationEvent = "__plinketEvaluation";

std::string utf8 (const juce::String& text)
{
    return text.toStdString();
}
} // namespace

//==============================================================================
PlinketWebView::PlinketWebView() : PlinketWebView (Options {}) {}

PlinketWebView::PlinketWebView (const Options& o)
    : options (o)
{
    setOpaque (true);
    startHelper();
}

PlinketWebView::~PlinketWebView()
{
    const auto pageWasShowing = host != nullptr && host->hasPageWindow();
    host.reset();

    // The next window of its kind starts from a page that is ready.
    if (pageWasShowing)
        Spare::offer (options, lastURL);
}

void PlinketWebView::startHelper()
{
    if (options.getSpareKeepTime() > 0)
    {
        if ((host = Spare::take (options)) != nullptr)
        {
            host->adopt (*this);
            return;
        }
    }

    host = std::make_unique<Host> (*this);

    if (! host->start())
        host.reset();
}

void PlinketWebView::helperEnded()
{
    // Deleting the Host from inside its own callback is fine: nothing in the
    // Host runs after it calls this.
    host.reset();
    repaint();

    // Last: the listener may do anything, even delete this component.
    if (auto& listener = options.getPageEndedListener())
        listener();
}

void PlinketWebView::goToURL (const juce::String& url)
{
    lastURL = url;

    if (host != nullptr && host->alreadyShows (url))
        return;

    if (host != nullptr && (isShowing() || options.keepsPageLoadedWhenBrowserIsHidden() || ! unloadedWhileHidden))
        host->send ({ FrameType::navigate, { utf8 (url) } });
}

juce::String PlinketWebView::getResourceProviderRoot()
{
    return resourceRoot;
}

void PlinketWebView::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& payload)
{
    if (host == nullptr || ! isShowing())
        return;

    host->send ({ FrameType::runScript, { utf8 (plinket::webview::deliveryScript (eventId.toString(), payload)) } });
}

void PlinketWebView::evaluateJavascript (const juce::String& script, std::function<void (const juce::var&)> callback)
{
    if (host == nullptr || ! options.isNativeIntegrationEnabled())
    {
        if (callback)
            callback ({});

        return;
    }

    const auto id = nextEvaluation++;
    evaluations[id] = std::move (callback);

    // Indirect eval: the script runs in the page's global scope.
    juce::String text;
    text << "(async () => { const answer = { id: " << id << " };"
         << " try { answer.value = await (0, eval) (" << plinket::webview::toScriptLiteral (script) << "); } catch (e) {}"
         << " window.__JUCE__.backend.emitEvent (" << plinket::webview::toScriptLiteral (evaluationEvent) << ", answer); }) ();";
    host->send ({ FrameType::runScript, { utf8 (text) } });
}

bool PlinketWebView::pageAboutToLoad (const juce::String&) { return true; }
void PlinketWebView::newWindowAttemptingToLoad (const juce::String&) {}
void PlinketWebView::pageFinishedLoading (const juce::String&) {}

bool PlinketWebView::isPageHostRunning() const noexcept
{
    return host != nullptr && host->hasPageWindow();
}

int PlinketWebView::getPageHostProcessId() const noexcept
{
    return host != nullptr ? host->processId() : 0;
}

unsigned long PlinketWebView::getPageWindowId() const noexcept
{
    return host != nullptr ? host->pageWindowId() : 0;
}

void PlinketWebView::dispatchEvent (const juce::String& eventId, const juce::var& payload)
{
    if (eventId == evaluationEvent)
    {
        const auto found = evaluations.find ((int) payload["id"]);

        if (found != evaluations.end())
        {
            auto callback = std::move (found->second);
            evaluations.erase (found);

            if (callback)
                callback (payload["value"]);
        }

        return;
    }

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
    if (host != nullptr)
        host->layOut();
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
    const auto devicePerTop = peer->getPlatformScaleFactor() * (double) top.getDesktopScaleFactor();
    const auto origin = top.getLocalPoint (this, juce::Point<float>()).toDouble();
    const auto inTop = (pageArea * ((double) pageScale / devicePerTop)) + origin;
    return getLocalArea (&top, inTop.toFloat()).toDouble();
}

void PlinketWebView::updatePageWindowBounds()
{
    if (host != nullptr)
        host->placePageWindow();
}

void PlinketWebView::visibilityChanged()
{
    if (options.keepsPageLoadedWhenBrowserIsHidden() || host == nullptr)
        return;

    // Without keep-loaded, a hidden view gives up its page and loads it again
    // when shown.
    if (! isVisible() && ! unloadedWhileHidden && lastURL.isNotEmpty())
    {
        unloadedWhileHidden = true;
        host->send ({ FrameType::navigate, { "about:blank" } });
    }
    else if (isVisible() && unloadedWhileHidden)
    {
        unloadedWhileHidden = false;
        host->send ({ FrameType::navigate, { utf8 (lastURL) } });
    }
}
