#pragma once

#include "webview/PlinketWebView.h"
#include "webview/WebViewFrames.h"
#include "webview/WebViewProcess.h"
#include "webview/XEmbedSocket.h"

#include <deque>

/*  One helper process and the page window it shows. Lives while the helper
    runs; a helper that ends or misbehaves takes its Host with it.

    A Host either serves a view, or shows a page that no view owns yet (a
    spare, see PlinketWebView::Spare). A spare answers the page's file
    requests from its own copy of the options, allows no navigation but to
    its own address, and holds back everything meant for a view (its window,
    its scale, its messages) until a view adopts it; the view then gets them
    in the order the page sent them, as if it had started the page itself. */
class PlinketWebView::Host final : private juce::Timer
{
public:
    /** Serves the given view. */
    explicit Host (PlinketWebView& owner);

    /** Shows url with no view: a spare. */
    Host (const Options& options, const juce::String& url);

    /*  Runs on the thread that deletes the view (in a plug-in, the host's GUI
        thread inside IPlugView::removed) and finishes there: nothing is left
        in the message queue for JUCE's own message thread to run once the
        host has let go. The helper goes first, so that its window is already
        gone, not going, when the holder is destroyed. */
    ~Host() override;

    bool start();
    void send (const plinket::webview::Frame& frame);

    bool hasPageWindow() const noexcept { return pageWindow != nullptr; }
    int processId() const noexcept { return process.processId(); }
    unsigned long pageWindowId() const noexcept { return pageWindowIdentifier; }

    void layOut();
    void placePageWindow();

    //==============================================================================
    /** True for a spare whose helper still runs and whose page a view with
        these options could show as its own. */
    bool suits (const Options& viewOptions);

    /** Makes a spare the view's own. What the page sent so far reaches the
        view from the message loop, not from in here: the view may still be
        under construction. */
    void adopt (PlinketWebView& newOwner);

    /** True once, for the adopting view's first navigation to the address
        the spare shows or is loading: there is nothing to load. */
    bool alreadyShows (const juce::String& url);

    /** Called when a spare's helper ends; may delete this Host. */
    std::function<void()> onSpareEnded;

private:
    const Options& options() const noexcept;
    bool helperIsThere();

    void readChannel();
    void collect();
    bool handleCollected();
    bool handleInTurn (std::deque<plinket::webview::Frame>& frames);
    void handle (const plinket::webview::Frame& frame);
    bool holdsForView (const plinket::webview::Frame& frame);
    void pageLost();
    void timerCallback() override;

    void embed (std::uint32_t windowId);
    void answerResource (const std::string& id, const juce::String& uri);
    bool allowsNavigation (const juce::String& url);

    PlinketWebView* owner = nullptr;
    Options spareOptions;
    juce::String spareURL;
    bool navigated = false;
    bool spareLoadAnswered = false;
    bool spareLoadWanted = true;  // false once the adopting view asks for another address
    bool holding = false;  // frames for the view wait: no view yet, or not yet handed over
    std::deque<plinket::webview::Frame> held;

    plinket::webview::WebViewProcess process;
    plinket::webview::FrameReader reader;
    std::deque<plinket::webview::Frame> collected;  // read from the channel, not yet handled
    bool channelClosed = false;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::unique_ptr<plinket::webview::XEmbedSocket> pageWindow;
    unsigned long pageWindowIdentifier = 0;
    bool listening = false;
};
