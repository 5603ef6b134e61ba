// The plug-in's LV2 UI in a host that is no friendlier than a real one: the
// built bundle loaded through lilv, the UI instantiated into a window of the
// host's (ui:parent, instance-access), JUCE's idle interface called from the
// host's GUI loop, cleanup when the host closes it, and any X error fatal.
// Each case closes the UI in an order a host may use, then checks that the
// host survived and that the page's processes are gone.

// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "Lv2UiHost.h"
#include "tests/support/ProcessTree.h"
#include "tests/support/ScreenColours.h"
#include "tests/support/XErrorHandler.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace plinket::lv2test;
using namespace testhost;

constexpr int windowWidth = 680, windowHeight = 350;

bool anyRunning (const std::vector<ProcessInfo>& processes)
{
    return std::any_of (processes.begin(), processes.end(), [] (const ProcessInfo& p) { return stillRunning (p.pid); });
}

class Lv2Ui : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (host.display(), nullptr) << "no X display";
        ASSERT_NE (world.plugin (PLINKET_LV2_URI), nullptr);
    }

    void TearDown() override
    {
        EXPECT_EQ (foreignHandlerChanges(), std::vector<std::string> {});
    }

    std::unique_ptr<Lv2Instance> instantiate()
    {
        auto instance = std::make_unique<Lv2Instance> (world, world.plugin (PLINKET_LV2_URI), 48000.0, 512);
        EXPECT_TRUE (instance->valid());
        return instance;
    }

    struct Open
    {
        ::Window window = 0;
        std::unique_ptr<plinket::lv2test::Lv2Ui> ui;
    };

    /** The whole screen, for a failure's record, when the run keeps screenshots. */
    static void saveScreenshot (const std::string& what)
    {
        const auto* folder = std::getenv ("PLINKET_SCREENSHOTS");

        if (folder == nullptr)
            return;

        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        const auto name = std::string (folder) + "/lv2-ui-" + test->name() + "-" + what + ".png";
        std::system (("mkdir -p '" + std::string (folder) + "' && import -window root '" + name + "'").c_str());
    }

    /** Opens the UI in a new window of the host's and waits for the page. */
    Open open (Lv2Instance& instance)
    {
        Open result;
        result.window = host.createWindow (windowWidth, windowHeight);
        result.ui = std::make_unique<plinket::lv2test::Lv2Ui> (world, instance, result.window);
        EXPECT_TRUE (result.ui->valid());

        auto* ui = result.ui.get();
        const auto shown = host.runUntil ([&] { return coloursOnScreen (host.display(), result.window, windowWidth, windowHeight).size() > 32; },
                                          20000, [ui] { ui->idle(); });
        EXPECT_TRUE (shown) << "the page never showed";

        if (! shown)
            saveScreenshot ("page-never-showed");

        EXPECT_EQ (result.ui->width, windowWidth);
        EXPECT_EQ (result.ui->height, windowHeight);
        return result;
    }

    /** The host's loop with the UI open: its events and the UI's idle calls. */
    void idleFor (plinket::lv2test::Lv2Ui& ui, int milliseconds)
    {
        host.runUntil ([] { return false; }, milliseconds, [&ui] { ui.idle(); });
    }

    /** The host's loop goes on (no UI left to idle) until the processes end. */
    void expectEnded (const std::vector<ProcessInfo>& processes)
    {
        EXPECT_TRUE (host.runUntil ([&] { return ! anyRunning (processes); }, 5000))
            << "the page's processes outlived the UI";
        host.runUntil ([] { return false; }, 300);
    }

    UiHost host;
    Lv2World world { PLINKET_LV2_BUNDLE };
};

TEST_F (Lv2Ui, ClosingTheUiEndsThePageAndTheInstanceOpensItAgain)
{
    auto instance = instantiate();

    for (int round = 0; round < 2; ++round)
    {
        auto shown = open (*instance);
        const auto processes = descendants();
        ASSERT_GE (processes.size(), 2u) << "expected the helper and WebKit's processes";

        // From cleanup on, JUCE's own message thread runs whatever is left.
        shown.ui->close();
        host.destroyWindow (shown.window);
        expectEnded (processes);
    }
}

TEST_F (Lv2Ui, QuittingClosesTheUiAndFreesThePluginInOneGo)
{
    auto instance = instantiate();
    auto shown = open (*instance);
    const auto processes = descendants();

    shown.ui.reset();
    instance.reset();
    host.destroyWindow (shown.window);
    expectEnded (processes);
}

// DISABLED: ends the host, and cannot be made safe from the plug-in with
// JUCE 7.0.5. When the host's window goes, the X server destroys JUCE's window
// inside it; JUCE ignores the DestroyNotify and keeps naming that window on its
// own connection: the editor's tick and JUCE's own removeChildComponent call
// isShowing(), which reads the window's WM_STATE (BadWindow, request 20
// GetProperty), and the peer's destruction in cleanup calls XDestroyWindow and
// XSync on it. Hosts that destroy their window first need a JUCE that handles
// its peer window's DestroyNotify.
//
// Handling DestroyNotify alone would not do either. The first failing request
// comes from the editor's tick inside the host's idle call, dispatched from
// JUCE's message queue before JUCE has read its X events in that same call;
// and the X server orders the requests of two connections as it likes, so the
// host's destroy can land between any check JUCE makes and its next request.
// Only requests whose errors never reach the process-wide handler (XCB's
// checked requests, on every window JUCE does not own the life of) would make
// this safe: a rework of JUCE's peer, not a small patch.
TEST_F (Lv2Ui, DISABLED_TheHostDestroysItsWindowBeforeCleanup)
{
    auto instance = instantiate();
    auto shown = open (*instance);
    const auto processes = descendants();

    // Toolkits destroy the embedding widget first; idle may still come.
    host.destroyWindow (shown.window);
    idleFor (*shown.ui, 500);
    shown.ui.reset();
    expectEnded (processes);
}

TEST_F (Lv2Ui, TwoInstancesClosedInEitherOrder)
{
    for (const auto firstClosesFirst : { true, false })
    {
        auto first = instantiate();
        auto second = instantiate();
        auto a = open (*first);
        auto b = open (*second);
        const auto processes = descendants();

        auto& closing = firstClosesFirst ? a : b;
        auto& staying = firstClosesFirst ? b : a;
        closing.ui.reset();
        idleFor (*staying.ui, 500);
        staying.ui.reset();

        host.destroyWindow (a.window);
        host.destroyWindow (b.window);
        expectEnded (processes);
    }
}

TEST_F (Lv2Ui, PageHelperKilledWhileTheUiIsOpen)
{
    auto instance = instantiate();
    auto shown = open (*instance);
    const auto processes = descendants();

    for (const auto pid : helpers())
        ::kill (pid, SIGKILL);

    idleFor (*shown.ui, 1000);
    shown.ui.reset();
    host.destroyWindow (shown.window);
    expectEnded (processes);
}

TEST_F (Lv2Ui, RepeatedOpenAndCloseLeavesNothingBehind)
{
    auto instance = instantiate();

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto shown = open (*instance);
        shown.ui.reset();
        host.destroyWindow (shown.window);
    }

    // What stays is at most the page kept ready for the next window, and it
    // goes with the last instance.
    EXPECT_TRUE (host.runUntil ([] { return helpers().size() <= 1; }, 5000))
        << helpers().size() << " helpers left after the last close";

    instance.reset();
    EXPECT_TRUE (host.runUntil ([] { return descendants().empty(); }, 5000))
        << descendants().size() << " processes left after the instance went";
}

} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // The editor writes nothing here, but a test never touches the user's files.
    const auto home = std::string (std::getenv ("TMPDIR") != nullptr ? std::getenv ("TMPDIR") : "/tmp") + "/plinket-lv2-ui-home-" + std::to_string (getpid());
    mkdir (home.c_str(), 0700);
    setenv ("HOME", home.c_str(), 1);

    XInitThreads();
    testhost::installFatalXErrorHandler();
    const auto result = RUN_ALL_TESTS();
    std::system (("rm -rf '" + home + "'").c_str());
    return result;
}
