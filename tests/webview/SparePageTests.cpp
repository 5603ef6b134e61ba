// The spare page a closing view leaves for the next one: taken over whole,
// gone when its time is up or its helper dies, never taken by a view that
// does not suit it.

#include "WebViewTestHarness.h"
#include "tests/support/ProcessTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace webviewtest;
using testhost::helpers;

namespace
{
constexpr int keepTime = 10000;

/** Waits for the one helper this process runs after its views went, and
    returns it (0 when there is none, or more than one). */
int waitForSpare (int closedHelper)
{
    int spare = 0;
    pumpUntil ([&]
    {
        auto now = helpers();
        spare = now.size() == 1 && now[0] != closedHelper ? now[0] : 0;
        return spare != 0;
    }, 5000);
    return spare;
}

/** Closes a window opened with a spare keep time and returns the spare's helper. */
int closeAndWaitForSpare (std::unique_ptr<TestWindow>& window)
{
    const auto closed = window->view().getPageHostProcessId();
    window.reset();
    return waitForSpare (closed);
}
} // namespace

TEST (SparePage, TheNextViewShowsTheKeptPageAsItsOwn)
{
    auto first = openTestPage (true, keepTime);
    ASSERT_NE (first, nullptr);
    const auto spare = closeAndWaitForSpare (first);
    ASSERT_NE (spare, 0) << "no spare started when the view went";

    // The spare loads its page with no view to show it.
    pumpFor (2000);

    auto window = std::make_unique<TestWindow> (std::make_unique<ProbeView> (true, keepTime));
    auto& view = window->view();
    view.goToURL (PlinketWebView::getResourceProviderRoot());

    // What the page said before it had a view reaches the view, in order.
    const auto hello = view.waitForEvent ("hello", 1, 5000);
    ASSERT_FALSE (hello.isVoid()) << "the page's first event never reached the new view";
    EXPECT_EQ (view.getPageHostProcessId(), spare);
    EXPECT_EQ (view.loadedPages, juce::StringArray { PlinketWebView::getResourceProviderRoot() });
    EXPECT_TRUE (view.resourcePaths().isEmpty()) << "the page was loaded again: " << view.resourcePaths().joinIntoString (" ");
    EXPECT_TRUE (view.navigationRequests.isEmpty());

    // It is the view's page in every way: events both ways, scripts, size.
    EXPECT_EQ (view.ask ("probe", object ({ { "n", 7 } }), "echo")["n"], juce::var (7));

    juce::var answer;
    view.evaluateJavascript ("6 * 7", [&answer] (const juce::var& v) { answer = v; });
    EXPECT_TRUE (pumpUntil ([&] { return ! answer.isVoid(); }, 5000));
    EXPECT_EQ (answer, juce::var (42));

    window->setSize (500, 320);
    EXPECT_TRUE (pumpUntil ([&]
    {
        const auto size = view.ask ("size", {}, "size", 2000);
        return (int) size["width"] == 500 && (int) size["height"] == 320;
    }, 5000));
}

TEST (SparePage, GoesWhenItsTimeIsUpOrItsHelperDies)
{
    for (const bool killed : { false, true })
    {
        SCOPED_TRACE (killed ? "helper killed" : "time up");

        auto first = openTestPage (true, killed ? keepTime : 1000);
        ASSERT_NE (first, nullptr);
        const auto spare = closeAndWaitForSpare (first);
        ASSERT_NE (spare, 0);
        const auto processes = [&] { auto p = descendantsOf (spare); p.push_back (spare); return p; }();

        if (killed)
            ::kill (spare, SIGKILL);

        EXPECT_TRUE (pumpUntil ([&] { return helpers().empty(); }, 5000)) << "the spare outlived its time";

        for (auto pid : processes)
            EXPECT_TRUE (pumpUntil ([&] { return ! isRunning (pid); }, 5000)) << pid << " outlived the spare";

        // The next view starts its own page and works.
        auto next = openTestPage (true, keepTime);
        ASSERT_NE (next, nullptr);
        EXPECT_NE (next->view().getPageHostProcessId(), spare);
        EXPECT_FALSE (next->view().ask ("probe", object ({}), "echo").isVoid());

        const auto nextHelper = next->view().getPageHostProcessId();
        next.reset();

        // Leave no spare for the next round.
        if (auto left = waitForSpare (nextHelper))
        {
            ::kill (left, SIGKILL);
            pumpUntil ([&] { return helpers().empty(); }, 5000);
        }
    }
}

TEST (SparePage, OnlyASuitableViewTakesIt)
{
    auto first = openTestPage (true, keepTime);
    ASSERT_NE (first, nullptr);
    const auto spare = closeAndWaitForSpare (first);
    ASSERT_NE (spare, 0);

    // A view that did not ask for spares, and one without the page's bridge,
    // start their own helpers; the spare waits for a view like its first.
    auto without = openTestPage (true, 0);
    ASSERT_NE (without, nullptr);
    EXPECT_NE (without->view().getPageHostProcessId(), spare);

    auto bare = std::make_unique<TestWindow> (std::make_unique<ProbeView> (false, keepTime));
    bare->view().goToURL (PlinketWebView::getResourceProviderRoot());
    EXPECT_TRUE (pumpUntil ([&] { return ! bare->view().loadedPages.isEmpty(); }, 15000));
    EXPECT_NE (bare->view().getPageHostProcessId(), spare);

    auto suitable = openTestPage (true, keepTime);
    ASSERT_NE (suitable, nullptr);
    EXPECT_EQ (suitable->view().getPageHostProcessId(), spare);
}
