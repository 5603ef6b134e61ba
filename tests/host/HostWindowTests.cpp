// The plug-in's window in a host that is no friendlier than a DAW: the built
// .vst3 loaded through its factory, the editor opened through IPlugView in a
// window of the host's, the plug-in's descriptors served on the host's GUI
// thread through IRunLoop, and any X error fatal. Each case closes the window
// in an order a host may use, then checks that the host survived, that the
// page's processes are gone, and that the plug-in left the host's X error
// handler alone.

// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "TestHost.h"
#include "tests/support/ProcessTree.h"
#include "tests/support/ScreenColours.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include <dirent.h>
#include <unistd.h>

using namespace testhost;

namespace
{
std::string bundleBinary()
{
    // Lets the same cases run against another build of the plug-in.
    if (const char* other = std::getenv ("PLINKET_TEST_VST3"))
        return other;

    return PLINKET_VST3_BINARY;
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

//==============================================================================
class HostWindows : public ::testing::Test
{
protected:
    virtual RunLoopSharing runLoopSharing() const { return RunLoopSharing::objectPerView; }

    void SetUp() override
    {
        host = std::make_unique<Host> (runLoopSharing());
        ASSERT_NE (host->getDisplay(), nullptr) << "no X display";
        module = std::make_unique<Module> (bundleBinary());
        ASSERT_TRUE (module->isLoaded()) << bundleBinary();
    }

    void TearDown() override
    {
        instances.clear();

        if (module != nullptr)
            module->unload();

        EXPECT_EQ (foreignHandlerChanges(), std::vector<std::string> {});
    }

    Instance& addInstance()
    {
        instances.push_back (std::make_unique<Instance> (*host, *module));
        EXPECT_TRUE (instances.back()->isValid());
        return *instances.back();
    }

    void removeInstance (Instance& instance)
    {
        instances.erase (std::find_if (instances.begin(), instances.end(), [&] (auto& i) { return i.get() == &instance; }));
    }

    std::set<unsigned long> coloursIn (Instance& instance)
    {
        const auto size = instance.getSize();
        return coloursOnScreen (host->getDisplay(), instance.getWindow(), size.getWidth(), size.getHeight());
    }

    /** The page has painted: its text and controls bring dozens of colours,
        where the editor alone shows one background (and a few while JUCE
        lays it out). */
    bool pageShows (Instance& instance)
    {
        return coloursIn (instance).size() > 32;
    }

    bool waitForPage (Instance& instance, int timeoutMs = 20000)
    {
        return host->getLoop().runUntil ([&] { return pageShows (instance); }, timeoutMs);
    }

    /** Opens a window and waits for the page in it; returns the time taken. */
    double openAndWaitForPage (Instance& instance)
    {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE (instance.openWindow());
        EXPECT_TRUE (waitForPage (instance)) << "the page never showed";
        return millisecondsSince (start);
    }

    /** Every process of the page ends within a few seconds. The loop keeps
        running: a host does not stop to wait. */
    void expectAllEnded (const std::vector<ProcessInfo>& processes)
    {
        const auto ended = host->getLoop().runUntil ([&]
        {
            return std::none_of (processes.begin(), processes.end(), [] (auto& p) { return stillRunning (p.pid); });
        }, 5000);

        EXPECT_TRUE (ended);

        for (auto& p : processes)
            EXPECT_FALSE (stillRunning (p.pid)) << p.name << " (" << p.pid << ") outlived the window";
    }

    /** The processes started since the snapshot was taken. */
    static std::vector<ProcessInfo> startedSince (const std::vector<ProcessInfo>& before)
    {
        auto now = descendants();
        now.erase (std::remove_if (now.begin(), now.end(), [&] (auto& p)
        {
            return std::any_of (before.begin(), before.end(), [&] (auto& b) { return b.pid == p.pid; });
        }), now.end());
        return now;
    }

    /** With every window closed, one helper at most stays: the page kept
        ready for the next window. Unloading the module ends it. */
    void expectOnlyTheKeptPageLeft()
    {
        EXPECT_LE (helpers().size(), 1u);
        const auto left = descendants();
        instances.clear();
        module->unload();
        expectAllEnded (left);
    }

    std::unique_ptr<Host> host;
    std::unique_ptr<Module> module;
    std::vector<std::unique_ptr<Instance>> instances;
};

TEST_F (HostWindows, ClosingTheLastWindow)
{
    auto& instance = addInstance();
    openAndWaitForPage (instance);
    const auto processes = descendants();
    ASSERT_GE (processes.size(), 2u) << "expected the helper and WebKit's processes";

    instance.closeWindow();

    // From here on the plug-in's own message thread runs whatever is left.
    expectAllEnded (processes);
    host->getLoop().runFor (500);
    EXPECT_EQ (host->getLoop().handlerCount(), 0u);

    // The instance lives on without a window, and opens it again.
    openAndWaitForPage (instance);
    instance.closeWindow();
    host->getLoop().runFor (300);
}

TEST_F (HostWindows, ReopeningShowsThePageKeptReady)
{
    auto& instance = addInstance();
    openAndWaitForPage (instance);
    const auto shown = helpers();
    instance.closeWindow();

    // A helper for the next window starts as the window closes, and loads
    // its page while no window is open: the plug-in's own message thread
    // serves it.
    ASSERT_TRUE (host->getLoop().runUntil ([&]
    {
        const auto now = helpers();
        return now.size() == 1 && now != shown;
    }, 5000));
    const auto kept = helpers();
    host->getLoop().runFor (2000);

    openAndWaitForPage (instance);
    EXPECT_EQ (helpers(), kept) << "the reopened window should show the kept page, not start another";

    // The kept page answers its new window like its own: a resize.
    instance.resizeWindow (instance.getSize().getWidth() + 40, instance.getSize().getHeight() + 20);
    host->getLoop().runFor (300);
    EXPECT_TRUE (waitForPage (instance, 5000));

    instance.closeWindow();
    expectOnlyTheKeptPageLeft();
}

TEST_F (HostWindows, UnloadingRightAfterTheLastWindowClosed)
{
    // As a host that quits: the window goes, then at once the instance and
    // the module. The page kept for a next window goes with them.
    auto& instance = addInstance();
    openAndWaitForPage (instance);
    instance.closeWindow();
    host->getLoop().runFor (20);
    expectOnlyTheKeptPageLeft();
}

TEST_F (HostWindows, DeletingAnInstanceWithItsWindowOpen)
{
    auto& instance = addInstance();
    openAndWaitForPage (instance);
    const auto processes = descendants();

    // As a host deletes a plug-in from a track: window and instance in one go.
    removeInstance (instance);

    expectAllEnded (processes);
    host->getLoop().runFor (500);
}

TEST_F (HostWindows, QuittingWithWindowsOpen)
{
    auto& first = addInstance();
    auto& second = addInstance();
    openAndWaitForPage (first);
    openAndWaitForPage (second);
    const auto processes = descendants();

    instances.clear();
    module->unload();

    expectAllEnded (processes);
}

TEST_F (HostWindows, ClosingInTheMiddleOfAResize)
{
    auto& instance = addInstance();
    openAndWaitForPage (instance);
    const auto processes = descendants();
    const auto size = instance.getSize();

    // A user drags the window's edge and closes it before the page caught up.
    instance.resizeWindow (size.getWidth() + 80, size.getHeight() + 40);
    host->getLoop().runOnce (0);
    instance.resizeWindow (size.getWidth() + 160, size.getHeight() + 80);
    instance.closeWindow();

    expectAllEnded (processes);
    host->getLoop().runFor (500);
}

class TwoInstances : public HostWindows, public ::testing::WithParamInterface<bool>
{
};

TEST_P (TwoInstances, ClosedInEitherOrder)
{
    auto& first = addInstance();
    auto& second = addInstance();
    openAndWaitForPage (first);
    const auto firstProcesses = descendants();
    openAndWaitForPage (second);
    const auto secondProcesses = startedSince (firstProcesses);

    auto& closedFirst = GetParam() ? first : second;
    auto& closedLast = GetParam() ? second : first;

    closedFirst.closeWindow();
    expectAllEnded (GetParam() ? firstProcesses : secondProcesses);

    // The other window goes on showing its page and answering its host.
    ASSERT_TRUE (closedLast.hasWindow());
    EXPECT_TRUE (waitForPage (closedLast, 5000));
    closedLast.resizeWindow (closedLast.getSize().getWidth() + 40, closedLast.getSize().getHeight() + 20);
    host->getLoop().runFor (300);
    EXPECT_TRUE (waitForPage (closedLast, 5000));

    closedLast.closeWindow();
    expectAllEnded (GetParam() ? secondProcesses : firstProcesses);
    expectOnlyTheKeptPageLeft();
}

INSTANTIATE_TEST_SUITE_P (HostWindows, TwoInstances, ::testing::Values (true, false),
                          [] (const auto& info) { return info.param ? std::string ("FirstOpenedFirst") : std::string ("LastOpenedFirst"); });

//==============================================================================
/** A window's pixels as they are on screen, read from the root window. */
struct WindowImage
{
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<unsigned long> pixels;

    unsigned long at (int x, int y) const { return pixels[(std::size_t) (y * width + x)]; }
    bool operator== (const WindowImage& other) const { return pixels == other.pixels; }
    bool operator!= (const WindowImage& other) const { return pixels != other.pixels; }
};

WindowImage imageOf (Display* display, Instance& instance)
{
    WindowImage result;
    ::Window child = 0;
    XTranslateCoordinates (display, instance.getWindow(), DefaultRootWindow (display), 0, 0, &result.left, &result.top, &child);
    result.width = instance.getSize().getWidth();
    result.height = instance.getSize().getHeight();

    if (auto* image = XGetImage (display, DefaultRootWindow (display), result.left, result.top,
                                 (unsigned) result.width, (unsigned) result.height, AllPlanes, ZPixmap))
    {
        result.pixels.reserve ((std::size_t) (result.width * result.height));

        for (int y = 0; y < result.height; ++y)
            for (int x = 0; x < result.width; ++x)
                result.pixels.push_back (XGetPixel (image, x, y) & 0xffffff);

        XDestroyImage (image);
    }

    return result;
}

/** The gold of the page's selected pattern tab, from the top of its
    gradient to the bottom (#f8c18b to #eda45c) and its border. */
bool isTabGold (unsigned long pixel)
{
    const auto r = (int) (pixel >> 16) & 0xff, g = (int) (pixel >> 8) & 0xff, b = (int) pixel & 0xff;
    return r >= 0xe4 && g >= 0x98 && g <= 0xdc && b >= 0x50 && b <= 0xb0 && r > g && g > b;
}

struct Area
{
    int left = 0, top = 0, right = -1, bottom = -1;
    long pixels = 0;

    bool isEmpty() const { return pixels == 0; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }

    void add (int x, int y)
    {
        if (isEmpty())
        {
            left = right = x;
            top = bottom = y;
        }

        left = std::min (left, x);
        right = std::max (right, x);
        top = std::min (top, y);
        bottom = std::max (bottom, y);
        ++pixels;
    }
};

/** The tab that became the selected one between two images of a window: of
    the patches that turned gold, the one shaped like a tab (a filled pill
    about 27 px high), where knob arcs and text that changed are thin. */
Area tabTurnedGold (const WindowImage& before, const WindowImage& after)
{
    const auto w = after.width, h = after.height;
    std::vector<char> gained ((std::size_t) (w * h), 0);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            gained[(std::size_t) (y * w + x)] = isTabGold (after.at (x, y)) && ! isTabGold (before.at (x, y));

    Area best;
    std::vector<std::pair<int, int>> stack;

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            if (! gained[(std::size_t) (y * w + x)])
                continue;

            // One patch: everything gold that touches this pixel.
            Area patch;
            stack.assign (1, { x, y });
            gained[(std::size_t) (y * w + x)] = 0;

            while (! stack.empty())
            {
                const auto [px, py] = stack.back();
                stack.pop_back();
                patch.add (px, py);

                for (const auto& [dx, dy] : { std::pair { 1, 0 }, std::pair { -1, 0 }, std::pair { 0, 1 }, std::pair { 0, -1 } })
                {
                    const auto nx = px + dx, ny = py + dy;

                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && gained[(std::size_t) (ny * w + nx)])
                    {
                        gained[(std::size_t) (ny * w + nx)] = 0;
                        stack.emplace_back (nx, ny);
                    }
                }
            }

            const auto tabShaped = patch.height() >= 15 && patch.height() <= 45 && patch.width() >= 40
                                   && patch.pixels * 2 > (long) patch.width() * patch.height();

            if (tabShaped && patch.pixels > best.pixels)
                best = patch;
        }
    }

    return best;
}

/** Clicks with the real pointer at a point of the instance's window. */
void clickAt (const WindowImage& window, int x, int y)
{
    const auto command = "xdotool mousemove --sync " + std::to_string (window.left + x) + " " + std::to_string (window.top + y)
                         + " click 1";
    ASSERT_EQ (std::system (command.c_str()), 0) << command;
}

// A host that removes one of two open views (a window closed, or its plug-in
// deleted) must leave the other talking to its instance both ways: the state
// the host changes reaches the page, and the page's commands reach the
// processor. Hosts that hand every view the same run loop object (Ardour) are
// where this broke.
enum class Removal
{
    closeItsWindow,
    deleteTheInstance
};

class OneOfTwoViewsRemoved : public HostWindows,
                             public ::testing::WithParamInterface<std::tuple<RunLoopSharing, Removal>>
{
protected:
    RunLoopSharing runLoopSharing() const override { return std::get<0> (GetParam()); }

    /** The window once the page has stopped changing it. */
    WindowImage settledImage (Instance& instance)
    {
        auto image = imageOf (host->getDisplay(), instance);

        host->getLoop().runUntil ([&]
        {
            host->getLoop().runFor (150);
            auto next = imageOf (host->getDisplay(), instance);
            const auto settled = next == image;
            image = std::move (next);
            return settled;
        }, 3000);

        return image;
    }
};

TEST_P (OneOfTwoViewsRemoved, TheOtherStillHearsTheHostAndReachesTheProcessor)
{
    auto& removed = addInstance();
    auto& kept = addInstance();
    openAndWaitForPage (removed);
    openAndWaitForPage (kept);

    if (std::get<1> (GetParam()) == Removal::deleteTheInstance)
        removeInstance (removed);
    else
        removed.closeWindow();

    auto& loop = host->getLoop();

    // The host moves the pattern from Straight to Roll, as its automation
    // does: the editor publishes the new state, and the page selects the tab.
    const auto straight = settledImage (kept);
    ASSERT_TRUE (kept.setParameter ("Pattern", 0.5));
    // Whatever else redraws meanwhile, the change shows as a tab turning gold.
    ASSERT_TRUE (loop.runUntil ([&] { return ! tabTurnedGold (straight, imageOf (host->getDisplay(), kept)).isEmpty(); }, 5000))
        << "the page never showed the host's change";

    const auto roll = settledImage (kept);
    const auto rollTab = tabTurnedGold (straight, roll);
    ASSERT_FALSE (rollTab.isEmpty()) << "no tab was selected";

    // The user clicks the tab after it, Syncopated: the page's command reaches
    // the processor, whose change the host records from the controller.
    // On a loaded machine a click can be lost (the window not yet where its
    // picture was taken): the tab is clicked again where the window then is,
    // which sends the same command. A view cut off from its run loop never
    // delivers any.
    const auto reached = [&] { return kept.lastEdit ("Pattern") == std::optional<double> (1.0); };

    for (int attempt = 0; attempt < 3 && ! reached(); ++attempt)
    {
        clickAt (imageOf (host->getDisplay(), kept), rollTab.right + 24, (rollTab.top + rollTab.bottom) / 2);
        loop.runUntil (reached, 5000);
    }

    EXPECT_TRUE (reached()) << "the page's command never reached the processor";

    kept.closeWindow();
    expectOnlyTheKeptPageLeft();
}

INSTANTIATE_TEST_SUITE_P (
    HostWindows, OneOfTwoViewsRemoved,
    ::testing::Combine (::testing::Values (RunLoopSharing::oneObjectForAllViews, RunLoopSharing::objectPerView),
                        ::testing::Values (Removal::closeItsWindow, Removal::deleteTheInstance)),
    [] (const auto& info)
    {
        return std::string (std::get<0> (info.param) == RunLoopSharing::oneObjectForAllViews ? "OneRunLoopObject" : "RunLoopObjectPerView")
             + (std::get<1> (info.param) == Removal::closeItsWindow ? "_WindowClosed" : "_InstanceDeleted");
    });

TEST_F (HostWindows, TheHelperKilledWhileTheWindowIsOpen)
{
    auto& instance = addInstance();
    openAndWaitForPage (instance);
    const auto processes = descendants();
    const auto helper = helpers();
    ASSERT_EQ (helper.size(), 1u);

    ::kill (helper[0], SIGKILL);

    // The helper is dead (a zombie until the plug-in collects it) and the X
    // server has taken its windows away before the plug-in hears of it.
    ASSERT_TRUE (host->getLoop().runUntil ([&] { return ! stillRunning (helper[0]); }, 5000));
    usleep (200 * 1000);
    XSync (host->getDisplay(), False);

    // The host goes on using the window: a resize and a focus change.
    const auto size = instance.getSize();
    instance.resizeWindow (size.getWidth() + 40, size.getHeight() + 20);
    EXPECT_TRUE (host->getLoop().runUntil ([&] { return ! pageShows (instance); }, 5000))
        << "the window should show its background once the page is gone";

    instance.closeWindow();
    expectAllEnded (processes);
    host->getLoop().runFor (300);
}

/** Sizes of the windows two levels below the host's window: the plug-in's
    own windows inside its editor window (the page's holder, the drag
    surfaces). Nothing of the page's process is asked about. */
std::vector<std::pair<int, int>> pluginWindowSizes (Display* display, ::Window hostWindow)
{
    std::vector<std::pair<int, int>> sizes;

    const auto childrenOf = [display] (::Window w)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        std::vector<::Window> result;

        if (XQueryTree (display, w, &root, &parent, &children, &count) != 0 && children != nullptr)
        {
            result.assign (children, children + count);
            XFree (children);
        }

        return result;
    };

    for (auto editorWindow : childrenOf (hostWindow))
    {
        for (auto w : childrenOf (editorWindow))
        {
            XWindowAttributes attributes {};

            if (XGetWindowAttributes (display, w, &attributes) != 0 && attributes.map_state == IsViewable)
                sizes.emplace_back (attributes.width, attributes.height);
        }
    }

    return sizes;
}

// A host on a scaled monitor tells the view its content scale: the window
// grows by it, and the page's window inside grows with it.
TEST_F (HostWindows, TheHostsContentScaleResizesThePageWithTheWindow)
{
    auto& instance = addInstance();
    openAndWaitForPage (instance);
    const auto designSize = instance.getSize();

    for (const auto scale : { 1.5f, 1.0f })
    {
        ASSERT_TRUE (instance.setContentScale (scale));
        const auto width = (int) std::lround (designSize.getWidth() * scale);
        const auto height = (int) std::lround (designSize.getHeight() * scale);

        const auto pageFillsTheWindow = [&]
        {
            const auto size = instance.getSize();

            if (std::abs (size.getWidth() - width) > 1 || std::abs (size.getHeight() - height) > 1)
                return false;

            const auto sizes = pluginWindowSizes (host->getDisplay(), instance.getWindow());
            return std::any_of (sizes.begin(), sizes.end(), [&] (auto s)
            {
                return std::abs (s.first - size.getWidth()) <= 1 && std::abs (s.second - size.getHeight()) <= 1;
            });
        };

        EXPECT_TRUE (host->getLoop().runUntil (pageFillsTheWindow, 5000))
            << "at scale " << scale << ": window " << instance.getSize().getWidth() << " x " << instance.getSize().getHeight()
            << ", expected " << width << " x " << height;
        EXPECT_TRUE (waitForPage (instance));
    }

    const auto processes = descendants();
    instance.closeWindow();
    expectAllEnded (processes);
}

TEST_F (HostWindows, FiftyOpenCloseCycles)
{
    constexpr int cycles = 50;
    auto& instance = addInstance();
    std::vector<double> openTimes, closeTimes;

    const auto cycle = [&]
    {
        openTimes.push_back (openAndWaitForPage (instance));
        const auto processes = descendants();

        const auto start = std::chrono::steady_clock::now();
        instance.closeWindow();
        closeTimes.push_back (millisecondsSince (start));

        expectAllEnded (processes);
        host->getLoop().runFor (50);
    };

    // The first rounds fill caches that a host keeps for good (fonts, JUCE's
    // singletons): memory is compared from there on.
    for (int i = 0; i < 3; ++i)
        cycle();

    const auto before = residentKilobytes();

    for (int i = 0; i < cycles && ! HasFailure(); ++i)
        cycle();

    host->getLoop().runFor (500);
    const auto after = residentKilobytes();
    expectOnlyTheKeptPageLeft();

    const auto median = [] (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };

    const auto slowest = [] (const std::vector<double>& values)
    {
        return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
    };

    std::cout << "open to page shown: median " << median (openTimes) << " ms, slowest " << slowest (openTimes) << " ms\n"
              << "close: median " << median (closeTimes) << " ms, slowest " << slowest (closeTimes) << " ms\n"
              << "host memory (RSS) after 3 cycles " << before << " KiB, after " << cycles << " more "
              << after << " KiB" << std::endl;

    // Each cycle must give back what it took; a few MiB of allocator noise
    // over fifty rounds is allowed, a leak of a window's worth per round is not.
    EXPECT_LT (after - before, 24 * 1024) << "the host's memory grew by " << (after - before) / 1024 << " MiB";
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    // The page's processes must not find a session bus or accessibility
    // daemons that would outlive them.
    setenv ("NO_AT_BRIDGE", "1", 1);
    setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);

    installFatalXErrorHandler();
    return RUN_ALL_TESTS();
}
