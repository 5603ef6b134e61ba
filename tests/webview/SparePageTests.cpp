// The spare page a closing view leaves for the next one: taken over whole,
// gone when its time is up or its helper dies, never taken by a view that
// does not suit it.

#include "WebViewTestHarness.h"
#include "tests/support/ProcessTree.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

using namespace webviewtest;
using testhost::helpers;

namespace
{
// Longer than any test takes to open the views that follow, even under load.
constexpr int keepTime = 300000;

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
    });
    return spare;
}

/** Closes a window opened with a spare keep time and returns the spare's helper. */
int closeAndWaitForSpare (std::unique_ptr<TestWindow>& window)
{
    const auto closed = window->view().getHelperProcessId();
    window.reset();
    return waitForSpare (closed);
}

/** Closes the window and ends the spare it leaves, for a clean next round. */
void closeLeavingNoSpare (std::unique_ptr<TestWindow>& window)
{
    if (auto left = closeAndWaitForSpare (window))
    {
        ::kill (left, SIGKILL);
        pumpUntil ([&] { return helpers().empty(); });
    }
}

/** How often the page itself ("/") was asked for, from the given index on. */
int pageLoads (const juce::StringArray& paths, int from = 0)
{
    int loads = 0;

    for (int i = from; i < paths.size(); ++i)
        loads += paths[i] == "/" ? 1 : 0;

    return loads;
}

/** Waits, with the message loop standing still, for the process to end. */
bool endsWithoutMessageLoop (int pid)
{
    // A killed helper's main thread shows as a zombie while its other threads
    // are still ending, and holding its descriptors: it has ended when the
    // kernel tells its parent, this process, so. WNOWAIT leaves it for its
    // session to collect.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) patience;

    for (;;)
    {
        siginfo_t info {};

        if (::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;

        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::Thread::sleep (1);
    }
}

/** True once a window of the process exists on the display (its page window,
    which it announces on its channel as soon as it is made). Asked on a
    connection of our own, so a window that goes meanwhile is no error. */
bool showsAWindow (int pid)
{
    auto* c = xcb_connect (nullptr, nullptr);

    if (xcb_connection_has_error (c) != 0)
    {
        xcb_disconnect (c);
        return false;
    }

    const char* const name = "_NET_WM_PID";
    auto* atom = xcb_intern_atom_reply (c, xcb_intern_atom (c, 1, (uint16_t) std::strlen (name), name), nullptr);
    const auto pidAtom = atom != nullptr ? atom->atom : (xcb_atom_t) XCB_ATOM_NONE;
    std::free (atom);

    std::vector<xcb_window_t> windows { xcb_setup_roots_iterator (xcb_get_setup (c)).data->root };
    auto found = false;

    for (std::size_t i = 0; i < windows.size() && ! found && pidAtom != XCB_ATOM_NONE; ++i)
    {
        if (auto* tree = xcb_query_tree_reply (c, xcb_query_tree (c, windows[i]), nullptr))
        {
            auto* children = xcb_query_tree_children (tree);
            windows.insert (windows.end(), children, children + xcb_query_tree_children_length (tree));
            std::free (tree);
        }

        if (auto* property = xcb_get_property_reply (c, xcb_get_property (c, 0, windows[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr))
        {
            found = xcb_get_property_value_length (property) == 4
                 && *static_cast<const uint32_t*> (xcb_get_property_value (property)) == (uint32_t) pid;
            std::free (property);
        }
    }

    xcb_disconnect (c);
    return found;
}

/** Waits, with the message loop standing still, for the helper to show its
    window, and a moment more for what it says then to reach the channel. */
bool saysItsFirstWordsWithoutMessageLoop (int pid)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) patience;

    while (! showsAWindow (pid))
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::Thread::sleep (20);
    }

    juce::Thread::sleep (300);
    return true;
}
} // namespace

TEST (SparePage, TheNextViewShowsTheKeptPageAsItsOwn)
{
    auto first = openTestPage (true, keepTime);
    ASSERT_NE (first, nullptr);
    const auto served = first->view().servedPaths();
    const auto servedByTheView = served->size();
    const auto spare = closeAndWaitForSpare (first);
    ASSERT_NE (spare, 0) << "no spare started when the view went";

    // The spare loads its page with no view to show it, with the provider
    // of the view that went.
    ASSERT_TRUE (pumpUntil ([&] { return served->indexOf (pageCompletePath, false, servedByTheView) >= 0; }))
        << "the spare never completed its page; it asked for: " << served->joinIntoString (" ");

    auto window = std::make_unique<TestWindow> (std::make_unique<ProbeView> (true, keepTime));
    auto& view = window->view();
    view.goToURL (PlinketWebView::getResourceProviderRoot());

    // What the page said before it had a view reaches the view, in order.
    const auto hello = view.waitForEvent ("hello");
    ASSERT_FALSE (hello.isVoid()) << "the page's first event never reached the new view";
    EXPECT_EQ (view.getHelperProcessId(), spare);
    EXPECT_EQ (view.loadedPages, juce::StringArray { PlinketWebView::getResourceProviderRoot() });
    EXPECT_TRUE (view.resourcePaths().isEmpty()) << "the page was loaded again: " << view.resourcePaths().joinIntoString (" ");
    EXPECT_TRUE (view.navigationRequests.isEmpty());

    // It is the view's page in every way: events both ways, scripts, size.
    EXPECT_EQ (view.ask ("probe", object ({ { "n", 7 } }), "echo")["n"], juce::var (7));

    juce::var answer;
    view.evaluateJavascript ("6 * 7", [&answer] (const juce::var& v) { answer = v; });
    EXPECT_TRUE (pumpUntil ([&] { return ! answer.isVoid(); }));
    EXPECT_EQ (answer, juce::var (42));

    window->setSize (500, 320);
    EXPECT_TRUE (pumpUntil ([&]
    {
        const auto size = view.ask ("size", {}, "size", 2000);
        return (int) size["width"] == 500 && (int) size["height"] == 320;
    }));
}

TEST (SparePage, AViewOpenedAsTheSpareStartsTakesItUnlessItsHelperIsDead)
{
    // A helper killed at once has said nothing; one killed later has left
    // frames in the channel ahead of its end, which must not make it look alive.
    enum class Spare { loading, deadBeforeAWord, deadAfterItsFirstWords };

    for (const auto state : { Spare::loading, Spare::deadBeforeAWord, Spare::deadAfterItsFirstWords })
    {
        const auto dead = state != Spare::loading;
        SCOPED_TRACE (state == Spare::loading ? "page still loading"
                      : state == Spare::deadBeforeAWord ? "helper dead before a word" : "helper dead after its first words");

        auto first = openTestPage (true, keepTime);
        ASSERT_NE (first, nullptr);
        const auto closed = first->view().getHelperProcessId();
        const auto served = first->view().servedPaths();
        const auto servedByTheView = served->size();
        first.reset();

        // From here to the next view the message loop stands still: the
        // spare has not heard a word from its page, and a dead one has not
        // yet read that its channel closed.
        const auto started = helpers();
        ASSERT_EQ (started.size(), 1u);
        const auto spare = started[0];
        ASSERT_NE (spare, closed);

        if (state == Spare::deadAfterItsFirstWords)
            ASSERT_TRUE (saysItsFirstWordsWithoutMessageLoop (spare));

        if (dead)
        {
            ::kill (spare, SIGKILL);
            ASSERT_TRUE (endsWithoutMessageLoop (spare));
        }

        auto window = std::make_unique<TestWindow> (std::make_unique<ProbeView> (true, keepTime));
        auto& view = window->view();
        const auto root = PlinketWebView::getResourceProviderRoot();
        view.goToURL (root);

        ASSERT_FALSE (view.waitForEvent ("hello").isVoid()) << "the page never reached the new view";
        ASSERT_FALSE (view.ask ("probe", object ({ { "n", 1 } }), "echo").isVoid());
        EXPECT_TRUE (pumpUntil ([&] { return view.resourcePaths().contains (pageCompletePath); }));

        if (dead)
            EXPECT_NE (view.getHelperProcessId(), spare) << "a dead spare was handed to the view";
        else
            EXPECT_EQ (view.getHelperProcessId(), spare) << "the view started a helper beside the loading spare";

        EXPECT_TRUE (pumpUntil ([&] { return helpers() == std::vector<int> { view.getHelperProcessId() }; }))
            << helpers().size() << " helpers run for one view";

        // One page, loaded once, and to the view just as a ready spare's.
        EXPECT_EQ (pageLoads (*served, servedByTheView) + pageLoads (view.resourcePaths()), 1)
            << "spare: " << served->joinIntoString (" ", servedByTheView) << "; view: " << view.resourcePaths().joinIntoString (" ");
        EXPECT_EQ (view.events ("hello").size(), 1u);
        EXPECT_EQ (view.loadedPages.joinIntoString (" "), root);
        EXPECT_EQ (view.navigationRequests.joinIntoString (" "), dead ? root : juce::String())
            << "the view was asked about a load it did not start";

        closeLeavingNoSpare (window);
    }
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

        EXPECT_TRUE (pumpUntil ([&] { return helpers().empty(); })) << "the spare outlived its time";

        for (auto pid : processes)
            EXPECT_TRUE (pumpUntil ([&] { return ! isRunning (pid); })) << pid << " outlived the spare";

        // The next view starts its own page and works.
        auto next = openTestPage (true, keepTime);
        ASSERT_NE (next, nullptr);
        EXPECT_NE (next->view().getHelperProcessId(), spare);
        EXPECT_FALSE (next->view().ask ("probe", object ({}), "echo").isVoid());

        closeLeavingNoSpare (next);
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
    EXPECT_NE (without->view().getHelperProcessId(), spare);

    auto bare = std::make_unique<TestWindow> (std::make_unique<ProbeView> (false, keepTime));
    bare->view().goToURL (PlinketWebView::getResourceProviderRoot());
    EXPECT_TRUE (pumpUntil ([&] { return ! bare->view().loadedPages.isEmpty(); }));
    EXPECT_NE (bare->view().getHelperProcessId(), spare);

    auto suitable = openTestPage (true, keepTime);
    ASSERT_NE (suitable, nullptr);
    EXPECT_EQ (suitable->view().getHelperProcessId(), spare);
}
