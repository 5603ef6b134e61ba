#include "PlinketWebView.h"

#include "webview/WebViewFrames.h"
#include "webview/WebViewProcess.h"
#include "webview/WebViewScript.h"
#include "webview/XEmbedSocket.h"

#include <sys/socket.h>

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

PlinketWebView::Options PlinketWebView::Options::withPageEndedListener (std::function<void()> listener) const
{
    auto copy = *this;
    copy.pageEndedListener = std::move (listener);
    return copy;
}

namespace
{
const char* const schemeName = "juce";
const char* const resourceRoot = "juce://juce.backend/";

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

/** The provider's path for a request under the root: "/" for the root itself,
    query text kept. Requests for any other address get nothing. */
std::optional<juce::String> providerPath (const juce::String& uri)
{
    const juce::String root (resourceRoot);

    if (! uri.startsWith (root))
        return std::nullopt;

    return "/" + uri.substring (root.length());
}
} // namespace

//==============================================================================
/*  One helper process and the page window it shows. Lives while the helper
    runs; a helper that ends or misbehaves takes its Host with it. */
class PlinketWebView::Host
{
public:
    explicit Host (PlinketWebView& ownerIn) : owner (ownerIn) {}

    /*  Runs on the thread that deletes the view (in a plug-in, the host's GUI
        thread inside IPlugView::removed) and finishes there: nothing is left
        in the message queue for JUCE's own message thread to run once the
        host has let go. The helper goes first, so that its window is already
        gone, not going, when the holder is destroyed. */
    ~Host()
    {
        *alive = false;

        if (listening)
            juce::LinuxEventLoop::unregisterFdCallback (process.channel());

        process.stop();
        pageWindow.reset();
    }

    bool start()
    {
        if (! process.start (plinket::webview::WebViewProcess::findHelper()))
            return false;

        auto token = alive;
        auto* self = this;
        juce::LinuxEventLoop::registerFdCallback (process.channel(), [token, self] (int)
        {
            if (*token)
                self->readChannel();
        });
        listening = true;

        auto& options = owner.options;
        send ({ FrameType::start,
                { schemeName,
                  options.isNativeIntegrationEnabled() ? utf8 (plinket::webview::bridgeScript()) : std::string(),
                  utf8 (options.getBackgroundColour().toString()) } });
        return true;
    }

    void send (const Frame& frame)
    {
        process.send (plinket::webview::encodeFrame (frame));
    }

    bool hasPageWindow() const noexcept { return pageWindow != nullptr; }
    int processId() const noexcept { return process.processId(); }
    unsigned long pageWindowId() const noexcept { return pageWindowIdentifier; }

    void layOut()
    {
        if (pageWindow != nullptr)
            pageWindow->setBounds (owner.getLocalBounds());
    }

    void placePageWindow()
    {
        if (pageWindow != nullptr)
            pageWindow->updatePlacement();
    }

private:
    void readChannel()
    {
        char buffer[65536];

        for (;;)
        {
            auto n = ::recv (process.channel(), buffer, sizeof (buffer), MSG_DONTWAIT);

            if (n > 0)
            {
                reader.append (buffer, (size_t) n);
                continue;
            }

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;

            // End of stream or a broken socket: the helper is gone.
            if (handleFrames())
                owner.helperEnded();

            return;
        }

        handleFrames();
    }

    /** False when handling ended this Host. */
    bool handleFrames()
    {
        // A frame handler may end this Host or even the whole component
        // (a listener that closes the window): check before each frame.
        juce::Component::SafePointer<PlinketWebView> guard (&owner);
        auto token = alive;

        while (auto frame = reader.next())
        {
            handle (*frame);

            if (guard == nullptr || ! *token)
                return false;
        }

        if (reader.isBroken())
        {
            owner.helperEnded();
            return false;
        }

        return true;
    }

    void handle (const Frame& frame)
    {
        auto& f = frame.fields;

        switch (frame.type)
        {
            case FrameType::ready:
                if (f.size() == 1)
                    if (auto id = plinket::webview::parseNumber (f[0]))
                        embed (*id);
                return;

            case FrameType::resourceRequest:
                if (f.size() == 2 && plinket::webview::parseNumber (f[0]))
                    answerResource (f[0], fromUtf8 (f[1]));
                return;

            case FrameType::navigationRequest:
                if (f.size() == 2 && plinket::webview::parseNumber (f[0]))
                {
                    auto allowed = owner.pageAboutToLoad (fromUtf8 (f[1]));
                    send ({ FrameType::policyAnswer, { f[0], allowed ? "1" : "0" } });
                }
                return;

            case FrameType::newWindowRequest:
                if (f.size() == 2 && plinket::webview::parseNumber (f[0]))
                {
                    send ({ FrameType::policyAnswer, { f[0], "0" } });
                    owner.newWindowAttemptingToLoad (fromUtf8 (f[1]));
                }
                return;

            case FrameType::scriptMessage:
                if (f.size() == 1)
                    if (auto message = plinket::webview::parseScriptMessage (fromUtf8 (f[0])))
                        owner.dispatchEvent (message->first, message->second);
                return;

            case FrameType::pageLoaded:
                if (f.size() == 1)
                    owner.pageFinishedLoading (fromUtf8 (f[0]));
                return;

            case FrameType::pageGone:
                owner.helperEnded();
                return;

            case FrameType::pageScale:
                if (f.size() == 1)
                    if (auto scale = plinket::webview::parseNumber (f[0]); scale && *scale >= 1 && *scale <= 16)
                        owner.pageScale = (int) *scale;
                return;

            case FrameType::start:
            case FrameType::navigate:
            case FrameType::runScript:
            case FrameType::resourceResponse:
            case FrameType::policyAnswer:
            default:
                return;
        }
    }

    void embed (std::uint32_t windowId)
    {
        if (pageWindow != nullptr || windowId == 0)
            return;

        pageWindowIdentifier = windowId;
        pageWindow = std::make_unique<plinket::webview::XEmbedSocket> (windowId, owner.options.getBackgroundColour());
        owner.addAndMakeVisible (*pageWindow);
        layOut();
    }

    void answerResource (const std::string& id, const juce::String& uri)
    {
        std::optional<Resource> resource;
        auto& provider = owner.options.getResourceProvider();

        if (auto path = providerPath (uri); path && provider)
            resource = provider (*path);

        if (! resource)
            return send ({ FrameType::resourceResponse, { id, "404", "text/plain", {} } });

        std::string body (reinterpret_cast<const char*> (resource->data.data()), resource->data.size());
        send ({ FrameType::resourceResponse, { id, "200", utf8 (resource->mimeType), std::move (body) } });
    }

    PlinketWebView& owner;
    plinket::webview::WebViewProcess process;
    plinket::webview::FrameReader reader;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::unique_ptr<plinket::webview::XEmbedSocket> pageWindow;
    unsigned long pageWindowIdentifier = 0;
    bool listening = false;
};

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
    host.reset();
}

void PlinketWebView::startHelper()
{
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
