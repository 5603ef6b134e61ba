// The plug-in's LV2 UI in a GTK 3 host that embeds it as jalv.gtk3 does
// (suil's GtkSocket and GtkPlug around the UI's parent window), driven with
// the real pointer and keyboard through xdotool. Typing into the page must
// reach it however the user got to the field: GTK hosts hand the keys they
// hold to the embedded window only through XEmbed, so any click that leaves
// the X focus with the host loses them.

#include <gtest/gtest.h>

#include "GtkSuilHost.h"
#include "tests/support/ScreenColours.h"

#include <gdk/gdkx.h>
#include <X11/keysym.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using plinket::gtkhost::GtkSuilHost;

constexpr double designWidth = 680.0;

// Points of the 680 x 350 design, inside the targets whatever the fonts.
struct Target
{
    const char* name;
    double x, y;
    bool selectsRoll;
};

constexpr Target rollTab { "the Roll tab", 370.0, 73.0, true };
constexpr Target tempoField { "the tempo field", 590.0, 18.0, false };

void run (const std::string& command)
{
    ASSERT_EQ (std::system (command.c_str()), 0) << command;
}

struct Steps
{
    const char* name;
    std::vector<Target> clicks; // the last one is the field typed into
};

std::ostream& operator<< (std::ostream& out, const Steps& s)
{
    return out << s.name;
}

bool pageShows (GtkSuilHost& host)
{
    auto* display = gdk_x11_get_default_xdisplay();

    return host.runUntil ([&]
        {
        const auto area = host.uiArea();
        return area.width > 0
            && testhost::coloursOnScreen (display, host.toplevelWindow(), area.width, area.height).size() > 32; },
        30000);
}

class GtkHostKeys : public testing::TestWithParam<Steps>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (host.valid()) << "the UI did not open in the GTK host";
        ASSERT_TRUE (pageShows (host)) << "the page never showed";
    }

    void click (const Target& target)
    {
        const auto area = host.uiArea();
        const auto scale = area.width / designWidth;
        const auto x = area.x + (int) std::lround (target.x * scale);
        const auto y = area.y + (int) std::lround (target.y * scale);
        SCOPED_TRACE (target.name);
        run ("xdotool mousemove --sync " + std::to_string (x) + " " + std::to_string (y) + " click 1");
    }

    bool parameterIs (const char* id, float value, int timeoutMs)
    {
        return host.runUntil ([&]
            { return host.parameter (id) == value; },
            timeoutMs);
    }

    GtkSuilHost host { PLINKET_LV2_BUNDLE };
};

TEST_P (GtkHostKeys, TypedDigitsReachTheTempoField)
{
    for (const auto& target : GetParam().clicks)
    {
        click (target);

        // A tab is known to have been hit once the host hears of its pattern.
        if (target.selectsRoll)
            ASSERT_TRUE (parameterIs ("pattern", 1.0f, 15000)) << "the click did not reach " << target.name;
    }

    // A click into the page hands it the keyboard; the keys typed go where
    // the X focus is.
    EXPECT_TRUE (host.runUntil ([&]
        { return host.keyboardFocusIsInUi(); },
        10000))
        << "the keyboard focus stayed with the host after " << GetParam().name;

    // WebKit may hand the page a key before the release that ended the click,
    // which the field answers by selecting its text again: a person types
    // well after releasing the button, and so does the test.
    host.runUntil ([]
        { return false; },
        1000);

    run ("xdotool type --delay 60 97 && xdotool key Return");
    EXPECT_TRUE (parameterIs ("tempo", 97.0f, 15000))
        << "the digits typed after " << GetParam().name << " never reached the page (tempo "
        << host.parameter ("tempo").value_or (-1.0f) << ")";
}

INSTANTIATE_TEST_SUITE_P (Clicks, GtkHostKeys,
    testing::Values (Steps { "TheFieldAlone", { tempoField } },
        Steps { "ATabThenTheField", { rollTab, tempoField } },
        Steps { "TheFieldThenATabThenTheField", { tempoField, rollTab, tempoField } }),
    [] (const testing::TestParamInfo<Steps>& info)
    { return std::string (info.param.name); });

// suil forwards the keys a GTK host gets to the plug-in's window with
// XSendEvent, which Xlib only queues. A key that closes the host's window
// (Ctrl+Q, Alt+F4) frees the UI while that request is still queued: were the
// plug-in's window destroyed on the plug-in's own connection first, the
// request would reach the server after it, and GDK's handler would end the
// host with a BadWindow.
TEST (GtkHostClose, AKeyForwardedJustBeforeTheUiClosesIsNoXError)
{
    GtkSuilHost host { PLINKET_LV2_BUNDLE };
    ASSERT_TRUE (host.valid()) << "the UI did not open in the GTK host";
    ASSERT_TRUE (pageShows (host)) << "the page never showed";

    const auto target = host.pluginWindow();
    ASSERT_NE (target, 0ul);

    auto* display = gdk_x11_get_default_xdisplay();
    XKeyEvent key {};
    key.type = KeyPress;
    key.display = display;
    key.window = target;
    key.root = DefaultRootWindow (display);
    key.keycode = XKeysymToKeycode (display, XK_Control_L);
    key.same_screen = True;
    XSendEvent (display, target, False, NoEventMask, reinterpret_cast<XEvent*> (&key));

    host.closeUi();
    XSync (display, False);
    SUCCEED() << "the host is still here";
}

} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Listing the tests needs no display.
    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    // The editor writes nothing here, but a test never touches the user's files.
    const auto home = std::string (std::getenv ("TMPDIR") != nullptr ? std::getenv ("TMPDIR") : "/tmp") + "/plinket-gtk-host-home-" + std::to_string (getpid());
    mkdir (home.c_str(), 0700);
    setenv ("HOME", home.c_str(), 1);

    // GDK's own X error handler stays, as in every GTK host: an X error the
    // host did not trap ends the program.
    gtk_init (&argc, &argv);
    const auto result = RUN_ALL_TESTS();
    std::system (("rm -rf '" + home + "'").c_str());
    return result;
}
