#include "webview/HelperSession.h"

#include "webview/PageResources.h"
#include "webview/WebViewScript.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>

namespace plinket::webview
{
HelperSession::HelperSession (PageListener& listenerIn) : listener (&listenerIn) {}

HelperSession::~HelperSession()
{
    *alive = false;
    stopListening();
    process.stop();
    pageWindow.reset();
}

bool HelperSession::start (bool nativeIntegration, juce::Colour backgroundColour)
{
    background = backgroundColour;

    if (! process.start (WebViewProcess::findHelper()))
        return false;

    // JUCE's own loop collects the callbacks of every ready descriptor before
    // it runs any: one that runs earlier may delete this session while its
    // callback is still due.
    auto token = alive;
    auto* self = this;
    juce::LinuxEventLoop::registerFdCallback (process.channel(), [token, self] (int)
    {
        if (*token)
            self->readChannel();
    });
    listening = true;

    send ({ FrameType::start,
            { resourceScheme,
              nativeIntegration ? bridgeScript().toStdString() : std::string(),
              background.toString().toStdString() } });
    return true;
}

void HelperSession::send (const Frame& frame)
{
    process.send (encodeFrame (frame));
}

bool HelperSession::isAlive()
{
    if (! listening)
        return false;

    collect();

    // Read here, outside the channel's callback, the frames may be all the
    // socket had: nothing would announce them again.
    if (! collected.empty())
        startTimer (1);

    const auto pageGone = std::any_of (collected.begin(), collected.end(),
                                       [] (const Frame& frame) { return frame.type == FrameType::pageGone; });
    return ! channelClosed && ! reader.isBroken() && ! pageGone && ! process.hasExited();
}

void HelperSession::showPageWindow (std::uint32_t windowId, juce::Component& parent)
{
    if (pageWindow != nullptr || windowId == 0)
        return;

    pageWindowIdentifier = windowId;
    pageWindow = std::make_unique<XEmbedSocket> (windowId, background);
    parent.addAndMakeVisible (*pageWindow);
}

void HelperSession::setPageWindowBounds (juce::Rectangle<int> area)
{
    if (pageWindow != nullptr)
        pageWindow->setBounds (area);
}

void HelperSession::updatePageWindowPlacement()
{
    if (pageWindow != nullptr)
        pageWindow->updatePlacement();
}

//==============================================================================
void HelperSession::readChannel()
{
    collect();
    deliverCollected();
}

/** Reads what the channel holds into whole frames, handing none out yet. */
void HelperSession::collect()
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

void HelperSession::deliverCollected()
{
    // The listener may end this session, or even the component that holds
    // it (a listener that closes the window): check before each frame.
    auto token = alive;

    while (! collected.empty())
    {
        auto frame = std::move (collected.front());
        collected.pop_front();

        if (frame.type == FrameType::pageGone)
            return end();

        listener->frameReceived (frame);

        if (! *token)
            return;
    }

    if (channelClosed || reader.isBroken())
        end();
}

/** The helper or its web process has ended. */
void HelperSession::end()
{
    // Stop listening to a channel that only says it has closed.
    stopListening();
    stopTimer();
    collected.clear();
    process.stop();

    // Last: the listener may delete this session.
    listener->pageEnded();
}

void HelperSession::stopListening()
{
    if (! listening)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (process.channel());
    listening = false;
}

void HelperSession::timerCallback()
{
    stopTimer();

    if (listening)
        deliverCollected();
}
} // namespace plinket::webview
