#pragma once

namespace plinket::webview
{
struct Frame;

/** Whoever hears a helper's page: the view that shows it, or the keeper of a
    page that no view shows yet. */
class PageListener
{
public:
    virtual ~PageListener() = default;

    /** A frame the page sent (never pageGone, which ends the page). The
        listener may delete the session that calls it. */
    virtual void frameReceived (const Frame& frame) = 0;

    /** The helper or its web process has ended: nothing more comes. The
        listener may delete the session that calls it. */
    virtual void pageEnded() = 0;
};
} // namespace plinket::webview
