/*
 * Relays a page session's frames to a view, queueing some until the first timer tick. The
 * constructor takes over as the session's listener; frames picked by isForTheView then join those
 * already held, and timerCallback replays them all in order before later ones pass directly. The
 * first navigation question for the spare's own address is answered here, from what alreadyShows
 * recorded.
 */
#include "webview/SpareHandover.h"

namespace plinket::webview
{
bool isForTheView (FrameType type)
{
    return type == FrameType::ready || type == FrameType::scriptMessage || type == FrameType::pageLoaded
        || type == FrameType::pageScale;
}

SpareHandover::SpareHandover (HelperSession& sessionIn, PageListener& viewIn, const juce::String& urlIn,
                              std::deque<Frame> heldForTheView, bool loadAnsweredIn)
    : session (sessionIn),
      view (viewIn),
      url (urlIn),
      held (std::move (heldForTheView)),
      loadAnswered (loadAnsweredIn)
{
    session.setListener (*this);
    startTimer (1);
}

SpareHandover::~SpareHandover()
{
    *alive = false;
}

bool SpareHandover::alreadyShows (const juce::String& newURL)
{
    if (navigated || url.isEmpty())
        return false;

    // Set on a mismatch too: a view that goes elsewhere and then back to the spare's address gets
    // a real load.
    navigated = true;
    loadWanted = newURL == url;
    return loadWanted;
}

void SpareHandover::frameReceived (const Frame& frame)
{
    auto& f = frame.fields;

    if (frame.type == FrameType::navigationRequest && ! loadAnswered && f.size() == 2 && parseNumber (f[0])
        && juce::String::fromUTF8 (f[1].data(), (int) f[1].size()) == url)
    {
        loadAnswered = true;
        session.send ({ FrameType::policyAnswer, { f[0], loadWanted ? "1" : "0" } });
        return;
    }

    if (holding && isForTheView (frame.type))
    {
        held.push_back (frame);
        return;
    }

    view.frameReceived (frame);
}

void SpareHandover::pageEnded()
{
    // Last: the view deletes this handover.
    view.pageEnded();
}

void SpareHandover::timerCallback()
{
    stopTimer();
    holding = false;

    // The view may close itself, and with it this handover, on any frame.
    auto token = alive;
    // The view may delete this object inside the loop, so the queue is a local and the token
    // shares ownership of the flag that the destructor clears.
    auto frames = std::move (held);
    held.clear();

    for (auto& frame : frames)
    {
        view.frameReceived (frame);

        if (! *token)
            return;
    }
}
} // namespace plinket::webview
