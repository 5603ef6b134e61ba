#pragma once

#include "webview/PageListener.h"
#include "webview/WebViewFrames.h"
#include "webview/WebViewProcess.h"
#include "webview/XEmbedSocket.h"

#include <deque>
#include <memory>

namespace plinket::webview
{
/** One helper process: its start, the channel to it, the page window it
    shows, and its end. What the page sends goes to one listener, whoever
    that is at the time; the session itself decides nothing about the page.

    The session ends when the helper ends, closes the channel or breaks the
    frame format, or when its web process ends: it then stops listening, ends
    the helper and tells the listener once. Deleting the session ends the
    helper first and then takes the page window away, on the calling thread
    (in a plug-in, the host's GUI thread inside IPlugView::removed): nothing
    is left in the message queue for JUCE's own message thread to run once the
    host has let go, and the window is already gone, not going, when its
    holder is destroyed. Everything here runs on the message thread. */
class HelperSession final : private juce::Timer
{
public:
    explicit HelperSession (PageListener& listener);
    ~HelperSession() override;

    /** Starts the helper and its page; false when the helper cannot start. */
    bool start (bool nativeIntegration, juce::Colour background);

    void send (const Frame& frame);

    /** From now on the page talks to this listener. */
    void setListener (PageListener& newListener) noexcept { listener = &newListener; }

    /** False once the helper or its page has ended, even before the message
        loop has come round to handling that: neither frames still waiting
        ahead of the channel's end nor the web processes that may keep the
        channel open for a while after the helper died make it look alive. */
    bool isAlive();

    /** Embeds the helper's window (the id its ready frame gave) in the
        parent. Once per session. */
    void showPageWindow (std::uint32_t windowId, juce::Component& parent);

    bool hasPageWindow() const noexcept { return pageWindow != nullptr; }
    unsigned long pageWindowId() const noexcept { return pageWindowIdentifier; }
    int processId() const noexcept { return process.processId(); }

    void setPageWindowBounds (juce::Rectangle<int> area);

    /** Places the page window again, for a change that moved it on screen
        without changing its bounds (a new transform above it). */
    void updatePageWindowPlacement();

private:
    void readChannel();
    void collect();
    void deliverCollected();
    void end();
    void stopListening();
    void timerCallback() override;

    PageListener* listener;
    juce::Colour background;
    WebViewProcess process;
    FrameReader reader;
    std::deque<Frame> collected;  // read from the channel, not yet delivered
    bool channelClosed = false;
    bool listening = false;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::unique_ptr<XEmbedSocket> pageWindow;
    unsigned long pageWindowIdentifier = 0;

    JUCE_DECLARE_NON_COPYABLE (HelperSession)
};
} // namespace plinket::webview
