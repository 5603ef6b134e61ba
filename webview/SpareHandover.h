#pragma once

#include "webview/HelperSession.h"

#include <deque>
#include <memory>

namespace plinket::webview
{
/** Stands between a spare page's session and the view that took it over, so
    that the view sees what it would have seen had it started the page itself.

    What the page told the spare for a view (its window, its scale, its
    messages) reaches the view from the message loop, not from in here: the
    view may still be under construction. Until then the page's further news
    for the view waits behind it, in the order the page sent it. The spare's
    own load stays the spare's to answer when the view took it before the page
    asked: the view then sees what it would have seen had the spare been
    ready (the address it asked for, with no question), or, having asked for
    another address since, does not get this one. */
class SpareHandover final : public PageListener,
                            private juce::Timer
{
public:
    SpareHandover (HelperSession& session, PageListener& view, const juce::String& url,
                   std::deque<Frame> heldForTheView, bool loadAnswered);
    ~SpareHandover() override;

    /** True once, for the view's first navigation to the address the spare
        shows or is loading: there is nothing to load. */
    bool alreadyShows (const juce::String& url);

    void frameReceived (const Frame& frame) override;
    void pageEnded() override;

private:
    void timerCallback() override;

    HelperSession& session;
    PageListener& view;
    const juce::String url;
    std::deque<Frame> held;
    bool holding = true;
    bool navigated = false;
    bool loadAnswered;
    bool loadWanted = true;  // false once the view asks for another address
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (SpareHandover)
};

/** Frames that tell the view something: a page with no view keeps them for one. */
bool isForTheView (FrameType type);
} // namespace plinket::webview
