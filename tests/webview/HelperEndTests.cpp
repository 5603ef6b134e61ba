// A helper that dies is heard twice: its channel closes and its page window
// goes. JUCE's own loop (the Standalone's, an LV2 UI's, these tests') collects
// the callbacks of every descriptor that is ready before it runs any, so when
// both wait in the same poll, the window's callback still runs after the
// channel's has taken the view's page, and its socket, down. The address
// build shows a callback that reaches the deleted socket.

#include "WebViewTestHarness.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

using namespace webviewtest;

namespace
{
/** Asks the X server on a connection of our own: an error here is an event
    for us alone, never a call of the process's error handler. */
bool windowExists (xcb_connection_t* c, std::uint32_t window)
{
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_get_window_attributes_reply (c, xcb_get_window_attributes (c, window), &error);
    std::free (error);
    std::free (reply);
    return reply != nullptr;
}

/** Waits without running the message loop, so that whatever arrives in the
    meantime is still waiting for the loop's next poll. */
bool waitUnpumped (const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

bool allEnded (const std::vector<int>& pids)
{
    return std::none_of (pids.begin(), pids.end(), [] (int pid) { return isRunning (pid); });
}
} // namespace

TEST (WebViewHelperEnd, ChannelEndAndWindowLossInOnePollLeaveAnEmptyView)
{
    auto window = openTestPage();
    ASSERT_NE (window, nullptr);
    auto& view = window->view();

    const auto helper = view.getHelperProcessId();
    const auto pageWindow = (std::uint32_t) view.getPageWindowId();
    ASSERT_GT (helper, 0);
    ASSERT_NE (pageWindow, 0u);

    auto* x = xcb_connect (nullptr, nullptr);
    ASSERT_EQ (xcb_connection_has_error (x), 0);

    // Every process that could hold the helper's end of the channel.
    auto processes = descendantsOf (helper);
    processes.push_back (helper);
    ::kill (helper, SIGKILL);

    EXPECT_TRUE (waitUnpumped ([&] { return allEnded (processes) && ! windowExists (x, pageWindow); }));
    xcb_disconnect (x);

    // The server has sent the window's end to the socket's connection by the
    // time it answers ours; a moment more for it to be in the socket.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    EXPECT_TRUE (pumpUntil ([&] { return ! view.hasPageWindow(); }));
    pumpFor (300);
    EXPECT_EQ (view.getHelperProcessId(), 0);
    EXPECT_EQ (view.getPageWindowId(), 0u);
}
