#include "webview/WebViewHost.h"

#include "webview/WebViewScript.h"

#include <algorithm>
#include <sys/socket.h>

using plinket::webview::Frame;
using plinket::webview::FrameType;

namespace
{
const char* const schemeName = "juce";

// A spare whose page keeps talking with no view to hear it keeps this much.
constexpr size_t maxHeldFrames = 256;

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
    const auto root = PlinketWebView::getResourceProviderRoot();

    if (! uri.startsWith (root))
        return std::nullopt;

    return "/" + uri.substring (root.length());
}

/** Frames that tell the view something: a spare keeps them for its view. */
bool isForTheView (FrameType type)
{
    return type == FrameType::ready || type == FrameType::scriptMessage || type == FrameType::pageLoaded
        || type == FrameType::pageScale;
}
} // namespace

PlinketWebView::Host::Host (PlinketWebView& ownerIn) : owner (&ownerIn) {}

PlinketWebView::Host::Host (const Options& options, const juce::String& url)
    : spareOptions (options), spareURL (url), holding (true)
{
}

PlinketWebView::Host::~Host()
{
    *alive = false;

    if (listening)
        juce::LinuxEventLoop::unregisterFdCallback (process.channel());

    process.stop();
    pageWindow.reset();
}

const PlinketWebView::Options& PlinketWebView::Host::options() const noexcept
{
    return owner != nullptr ? owner->options : spareOptions;
}

bool PlinketWebView::Host::start()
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

    auto& o = options();
    send ({ FrameType::start,
            { schemeName,
              o.isNativeIntegrationEnabled() ? utf8 (plinket::webview::bridgeScript()) : std::string(),
              utf8 (o.getBackgroundColour().toString()) } });

    if (owner == nullptr)
        send ({ FrameType::navigate, { utf8 (spareURL) } });

    return true;
}

void PlinketWebView::Host::send (const Frame& frame)
{
    process.send (plinket::webview::encodeFrame (frame));
}

void PlinketWebView::Host::layOut()
{
    if (pageWindow != nullptr && owner != nullptr)
        pageWindow->setBounds (owner->getLocalBounds());
}

void PlinketWebView::Host::placePageWindow()
{
    if (pageWindow != nullptr)
        pageWindow->updatePlacement();
}

//==============================================================================
bool PlinketWebView::Host::suits (const Options& viewOptions)
{
    return owner == nullptr && listening && helperIsThere()
        && viewOptions.isNativeIntegrationEnabled() == spareOptions.isNativeIntegrationEnabled()
        && viewOptions.getBackgroundColour() == spareOptions.getBackgroundColour();
}

/** False once the helper or its page has ended, even before the message
    loop has come round to handling that: a helper that has just died is never
    handed to a view. Neither frames still waiting ahead of the channel's end
    nor the web processes that may keep the channel open for a while after
    the helper died make it look alive. */
bool PlinketWebView::Host::helperIsThere()
{
    collect();

    // Read here, outside the channel's callback, the frames may be all the
    // socket had: nothing would announce them again.
    if (! collected.empty())
        startTimer (1);

    const auto pageGone = std::any_of (collected.begin(), collected.end(),
                                       [] (const Frame& frame) { return frame.type == FrameType::pageGone; });
    return ! channelClosed && ! reader.isBroken() && ! pageGone && ! process.hasExited();
}

void PlinketWebView::Host::adopt (PlinketWebView& newOwner)
{
    jassert (owner == nullptr);
    owner = &newOwner;
    onSpareEnded = nullptr;
    startTimer (1);
}

bool PlinketWebView::Host::alreadyShows (const juce::String& url)
{
    if (navigated || spareURL.isEmpty())
        return false;

    navigated = true;
    spareLoadWanted = url == spareURL;
    return spareLoadWanted;
}

void PlinketWebView::Host::timerCallback()
{
    stopTimer();

    if (owner != nullptr && holding)
    {
        holding = false;
        auto frames = std::move (held);
        held.clear();

        if (! handleInTurn (frames))
            return;
    }

    handleCollected();
}

//==============================================================================
void PlinketWebView::Host::readChannel()
{
    collect();
    handleCollected();
}

/** Reads what the channel holds into whole frames, without handling any. */
void PlinketWebView::Host::collect()
{
    if (channelClosed)
        return;

    char buffer[65536];

    // A page that never stops posting must not hold the message loop here:
    // what is left after this much stays in the socket, which keeps the
    // channel readable for the loop's next turn.
    constexpr int readsPerTurn = 16;

    for (int reads = 0; reads < readsPerTurn; ++reads)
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
        channelClosed = true;
        break;
    }

    while (auto frame = reader.next())
        collected.push_back (std::move (*frame));
}

/** False when handling ended this Host. */
bool PlinketWebView::Host::handleCollected()
{
    auto frames = std::move (collected);
    collected.clear();

    if (! handleInTurn (frames))
        return false;

    if (channelClosed || reader.isBroken())
    {
        pageLost();
        return false;
    }

    return true;
}

/** False when handling ended this Host. */
bool PlinketWebView::Host::handleInTurn (std::deque<Frame>& frames)
{
    // A frame handler may end this Host or even the whole component
    // (a listener that closes the window): check before each frame.
    juce::Component::SafePointer<PlinketWebView> guard (owner);
    const auto hadOwner = owner != nullptr;
    auto token = alive;

    while (! frames.empty())
    {
        auto frame = std::move (frames.front());
        frames.pop_front();

        if (! holdsForView (frame))
            handle (frame);

        if ((hadOwner && guard == nullptr) || ! *token)
            return false;
    }

    return true;
}

bool PlinketWebView::Host::holdsForView (const Frame& frame)
{
    if (! holding || ! isForTheView (frame.type))
        return false;

    if (held.size() < maxHeldFrames)
        held.push_back (frame);

    return true;
}

/** The helper or its web process has ended. */
void PlinketWebView::Host::pageLost()
{
    if (owner != nullptr)
        return owner->helperEnded();

    // A spare: stop listening to a channel that only says it has closed, and
    // let the keeper drop it (which deletes this Host).
    if (listening)
    {
        juce::LinuxEventLoop::unregisterFdCallback (process.channel());
        listening = false;
    }

    process.stop();

    if (auto ended = onSpareEnded)
        ended();
}

void PlinketWebView::Host::handle (const Frame& frame)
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
                auto allowed = allowsNavigation (fromUtf8 (f[1]));
                send ({ FrameType::policyAnswer, { f[0], allowed ? "1" : "0" } });
            }
            return;

        case FrameType::newWindowRequest:
            if (f.size() == 2 && plinket::webview::parseNumber (f[0]))
            {
                send ({ FrameType::policyAnswer, { f[0], "0" } });

                if (owner != nullptr)
                    owner->newWindowAttemptingToLoad (fromUtf8 (f[1]));
            }
            return;

        case FrameType::scriptMessage:
            if (f.size() == 1 && owner != nullptr)
                if (auto message = plinket::webview::parseScriptMessage (f[0].data(), f[0].size()))
                    owner->dispatchEvent (message->first, message->second);
            return;

        case FrameType::pageLoaded:
            if (f.size() == 1 && owner != nullptr)
                owner->pageFinishedLoading (fromUtf8 (f[0]));
            return;

        case FrameType::pageGone:
            pageLost();
            return;

        case FrameType::pageScale:
            if (f.size() == 1 && owner != nullptr)
                if (auto scale = plinket::webview::parseNumber (f[0]); scale && *scale >= 1 && *scale <= 16)
                    owner->pageScale = (int) *scale;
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

/** A spare goes nowhere but to its own address; a view decides for itself.
    The spare's own load stays the spare's to answer when a view adopted it
    before the page asked: the view then sees what it would have seen had
    the spare been ready (the address it asked for, with no question), or,
    having asked for another address since, does not get this one. */
bool PlinketWebView::Host::allowsNavigation (const juce::String& url)
{
    const auto isSpareLoad = spareURL.isNotEmpty() && url == spareURL;

    if (owner == nullptr)
    {
        spareLoadAnswered = spareLoadAnswered || isSpareLoad;
        return isSpareLoad;
    }

    if (isSpareLoad && ! spareLoadAnswered)
    {
        spareLoadAnswered = true;
        return spareLoadWanted;
    }

    return owner->pageAboutToLoad (url);
}

void PlinketWebView::Host::embed (std::uint32_t windowId)
{
    if (pageWindow != nullptr || windowId == 0 || owner == nullptr)
        return;

    pageWindowIdentifier = windowId;
    pageWindow = std::make_unique<plinket::webview::XEmbedSocket> (windowId, options().getBackgroundColour());
    owner->addAndMakeVisible (*pageWindow);
    layOut();
}

void PlinketWebView::Host::answerResource (const std::string& id, const juce::String& uri)
{
    std::optional<Resource> resource;
    auto& provider = options().getResourceProvider();

    if (auto path = providerPath (uri); path && provider)
        resource = provider (*path);

    if (! resource)
        return send ({ FrameType::resourceResponse, { id, "404", "text/plain", {} } });

    std::string body (reinterpret_cast<const char*> (resource->data.data()), resource->data.size());
    send ({ FrameType::resourceResponse, { id, "200", utf8 (resource->mimeType), std::move (body) } });
}
