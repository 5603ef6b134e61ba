// The drag surfaces on a real X server: a window whose whole area is taken by
// an embedded foreign window (a GtkPlug, as the web view is), the two surfaces
// over two zones, the pointer driven with xdotool, and a GTK window as the
// receiving end of the drag.

#include "Desktop.h"

#include "drag/NativeDrag.h"
#include "webview/XEmbedSocket.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

#include <optional>

namespace
{
const juce::Rectangle<int> windowArea { 40, 40, 680, 350 };
const juce::Rectangle<int> zoneAreas[] { { 500, 280, 140, 40 }, { 20, 150, 600, 80 } };
const juce::Rectangle<int> targetArea { 40, 500, 300, 200 };

// Where the window really is: a window manager need not put it where it was asked.
juce::Point<int> windowOrigin = windowArea.getPosition();

juce::Point<int> onScreen (juce::Point<int> inWindow) { return windowOrigin + inWindow; }
juce::Point<int> centreOfZone (int zone) { return onScreen (zoneAreas[zone].getCentre()); }
juce::Point<int> outsideZones() { return onScreen ({ 100, 40 }); }

struct Calls
{
    std::vector<bool> provider, hover;
};

class HostWindow final : public juce::Component
{
public:
    void resized() override
    {
        if (page != nullptr)
            page->setBounds (getLocalBounds());
    }

    std::unique_ptr<plinket::webview::XEmbedSocket> page;
};

class NativeDragTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A space in the folder, as in Music/ZOLV Plinket.
        exportFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getNonexistentChildFile ("plinket drag", "");
        ASSERT_TRUE (exportFolder.createDirectory());
        exported = exportFolder.getChildFile ("Plinket-0123.wav");
        ASSERT_TRUE (exported.replaceWithText ("RIFF"));
        provided = exported;

        webView = desktop::DropTool::plug();
        ASSERT_NE (webView, nullptr);

        // As in the editor: the surfaces exist (hidden) before anything is on screen.
        for (int zone = 0; zone < 2; ++zone)
        {
            overlays[zone] = makeNativeDragOverlay ([this, zone] (bool dragging) { calls[zone].provider.push_back (dragging); return provided; },
                                                    [this, zone] (bool hovering) { calls[zone].hover.push_back (hovering); });
            window.addChildComponent (*overlays[zone]);
        }

        window.setOpaque (true);
        window.addToDesktop (0);
        window.setBounds (windowArea);
        window.setVisible (true);
        ASSERT_TRUE (windowSettles()) << "the window never settled on the screen";
        embedWebView();

        for (int zone = 0; zone < 2; ++zone)
            place (zone, zoneAreas[zone]);

        desktop::pumpUntil ([this] { return webView->record.has ("ready"); });

        // On a busy machine the surfaces reach the screen a while after they
        // are placed: each test starts once both take the pointer.
        for (int zone = 0; zone < 2; ++zone)
            ASSERT_TRUE (takesThePointer (zone)) << "surface " << zone << " never took the pointer"
                                                 << desktop::describeWindows ((unsigned long) (juce::pointer_sized_uint) window.getWindowHandle());

        desktop::movePointer (outsideZones());
        ASSERT_TRUE (desktop::pumpUntil ([this] { return ! calls[0].hover.back() && ! calls[1].hover.back(); }));

        for (auto& call : calls)
            call = {};
    }

    void TearDown() override
    {
        desktop::releaseButton();

        for (auto& overlay : overlays)
            overlay.reset();

        // As the web view does: the page's process ends before its window is let go.
        webView.reset();
        window.page.reset();
        window.removeFromDesktop();
        exportFolder.deleteRecursively();
    }

    // The window manager places the window once it is shown (on a busy
    // machine, a while later and not always where it was asked): the
    // pointer goes where the server has it, once JUCE sees it there too.
    bool windowSettles()
    {
        const auto id = (unsigned long) (juce::pointer_sized_uint) window.getWindowHandle();
        std::optional<juce::Point<int>> last;
        auto sameSince = juce::Time::getMillisecondCounter();

        return desktop::pumpUntil ([&]
        {
            const auto now = juce::Time::getMillisecondCounter();
            const auto position = desktop::screenPositionOf (id);

            if (! position || *position != window.getScreenPosition() || position != last)
            {
                last = position;
                sameSince = now;
                return false;
            }

            windowOrigin = *position;
            return now - sameSince > 300;
        }, 20000);
    }

    void embedWebView()
    {
        window.page = std::make_unique<plinket::webview::XEmbedSocket> ((std::uint32_t) webView->windowId, juce::Colours::black);
        window.addAndMakeVisible (*window.page);
        window.resized();
    }

    // What the editor does on "dragZone" and when a surface turns visible.
    void place (int zone, juce::Rectangle<int> area)
    {
        overlays[zone]->setBounds (area.getIntersection (window.getLocalBounds()));
        overlays[zone]->setVisible (true);
        overlays[zone]->toFront (false);
        bringNativeDragOverlayToFront (*overlays[zone]);
        desktop::pump (100);
    }

    /** Moves the pointer to a point (the surface's zone by default) and waits
        until the surface reports the hover: it is on screen there, above the page. */
    bool takesThePointer (int surface, std::optional<juce::Point<int>> at = {})
    {
        const auto point = at.value_or (centreOfZone (surface));
        auto lastMove = 0u;
        auto nudge = 0;

        // A generous bound: on a loaded machine the window manager and the
        // server take their time, and only a surface that never comes fails.
        // The pointer moves by a pixel every second meanwhile, so a surface
        // that reached the screen without a crossing reported still sees it.
        return desktop::pumpUntil ([&]
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (lastMove == 0 || now - lastMove > 1000)
            {
                desktop::movePointer (point + juce::Point<int> (nudge, 0));
                nudge = 1 - nudge;
                lastMove = now;
            }

            return ! calls[surface].hover.empty() && calls[surface].hover.back();
        }, 20000);
    }

    int pagePresses() const { return webView->record.values ("press").size(); }

    // Presses on a zone and moves just past the drag threshold: the drag starts.
    static void startDragOn (int zone)
    {
        desktop::movePointer (centreOfZone (zone));
        desktop::pressButton();
        desktop::movePointer (centreOfZone (zone) + juce::Point<int> (12, 0));
    }

    // Once a drag has ended, a click outside the zones reaches the page again.
    bool pageTakesTheNextClick()
    {
        const auto presses = pagePresses();
        desktop::click (outsideZones());
        return desktop::pumpUntil ([&] { return pagePresses() == presses + 1; });
    }

    HostWindow window;
    std::unique_ptr<desktop::DropTool> webView;
    std::unique_ptr<juce::Component> overlays[2];
    Calls calls[2];

    juce::File exportFolder, exported, provided;
};

TEST_F (NativeDragTest, TheForeignWindowTakesThePointerOutsideTheZones)
{
    desktop::click (outsideZones());

    EXPECT_TRUE (desktop::pumpUntil ([this] { return pagePresses() == 1; }));
    EXPECT_TRUE (calls[0].provider.empty() && calls[1].provider.empty());
}

TEST_F (NativeDragTest, HoverIsReportedOnEnteringAndLeavingEachZone)
{
    desktop::movePointer (centreOfZone (0));
    desktop::pumpUntil ([this] { return calls[0].hover.size() == 1; });
    EXPECT_EQ (calls[0].hover, std::vector<bool> { true });

    desktop::movePointer (centreOfZone (1));
    desktop::pumpUntil ([this] { return calls[1].hover.size() == 1; });
    EXPECT_EQ (calls[0].hover, (std::vector<bool> { true, false }));
    EXPECT_EQ (calls[1].hover, std::vector<bool> { true });

    desktop::movePointer (outsideZones());
    desktop::pumpUntil ([this] { return calls[1].hover.size() == 2; });
    EXPECT_EQ (calls[1].hover, (std::vector<bool> { true, false }));
    EXPECT_TRUE (calls[0].provider.empty() && calls[1].provider.empty());
}

TEST_F (NativeDragTest, AClickAsksForTheFileWithoutDragging)
{
    const auto target = desktop::DropTool::target (targetArea);
    ASSERT_NE (target, nullptr);

    desktop::click (centreOfZone (0));
    desktop::pumpUntil ([this] { return ! calls[0].provider.empty(); });

    // A press that wobbles less than the threshold is still a click.
    desktop::movePointer (centreOfZone (1));
    desktop::pressButton();
    desktop::movePointer (centreOfZone (1) + juce::Point<int> (1, 1));
    desktop::releaseButton();
    desktop::pumpUntil ([this] { return ! calls[1].provider.empty(); });
    desktop::pump (200);

    EXPECT_EQ (calls[0].provider, std::vector<bool> { false });
    EXPECT_EQ (calls[1].provider, std::vector<bool> { false });
    EXPECT_EQ (pagePresses(), 0);
    EXPECT_FALSE (target->record.has ("dropped"));
}

TEST_F (NativeDragTest, PressAndDragDeliversTheFileToTheDropTargetAsACopy)
{
    for (int zone = 0; zone < 2; ++zone)
    {
        SCOPED_TRACE ("zone " + std::to_string (zone));
        const auto target = desktop::DropTool::target (targetArea);
        ASSERT_NE (target, nullptr);

        desktop::dragPointer (centreOfZone (zone), targetArea.getCentre());
        desktop::screenshot ("native-drag-zone-" + juce::String (zone));

        ASSERT_TRUE (desktop::pumpUntil ([&] { return target->record.has ("dropped"); }));
        EXPECT_EQ (calls[zone].provider, std::vector<bool> { true });
        EXPECT_EQ (target->record.values ("path"), juce::StringArray { exported.getFullPathName() });
        EXPECT_FALSE (target->record.values ("uri").joinIntoString ("").containsChar (' ')) << "unescaped URI";
        EXPECT_EQ (target->record.values ("action"), juce::StringArray { "copy" });
        EXPECT_TRUE (exported.existsAsFile());
        EXPECT_EQ (pagePresses(), 0);
    }

    // The drag has ended: the next press on a surface starts afresh.
    desktop::click (centreOfZone (0));
    desktop::pumpUntil ([this] { return calls[0].provider.size() == 2; });
    EXPECT_EQ (calls[0].provider, (std::vector<bool> { true, false }));
}

// Hosts built with JUCE receive drops through JUCE's own X11 code, which
// fetches the list while the pointer moves and again at the drop.
class JuceDropTarget final : public juce::Component,
                             public juce::FileDragAndDropTarget
{
public:
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void fileDragEnter (const juce::StringArray&, int, int) override { entered = true; }
    void filesDropped (const juce::StringArray& files, int, int) override { dropped = files; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

    bool entered = false;
    juce::StringArray dropped;
};

TEST_F (NativeDragTest, AJuceWindowReceivesTheFileToo)
{
    JuceDropTarget target;
    target.setOpaque (true);
    target.addToDesktop (0);
    target.setBounds (targetArea);
    target.setVisible (true);

    // The window is there for a drag once the window manager has mapped it
    // and the pointer over it reaches it; a fixed pause can be too short on a
    // busy machine.
    desktop::movePointer (targetArea.getCentre());
    ASSERT_TRUE (desktop::pumpUntil ([&] { return target.isMouseOver(); }));

    desktop::dragPointer (centreOfZone (1), targetArea.getCentre());

    ASSERT_TRUE (desktop::pumpUntil ([&] { return ! target.dropped.isEmpty(); }));
    EXPECT_TRUE (target.entered);
    EXPECT_EQ (target.dropped, juce::StringArray { exported.getFullPathName() });
    EXPECT_EQ (calls[1].provider, std::vector<bool> { true });
}

// Only a release over the target drops, even one that comes before the target
// has answered the last move; Escape takes the drag back. Either way the drag
// lets go of the pointer: the next click reaches the page under it.
TEST_F (NativeDragTest, ADragEndsWithItsReleaseOrWithEscape)
{
    struct Case
    {
        const char* name;
        bool overTarget, pauseBeforeRelease, escape, drops;
    };

    const Case cases[] { { "release at once over the target", true, false, false, true },
                         { "release over the page", false, true, false, false },
                         { "escape over the target", true, true, true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        calls[0] = {};
        const auto target = desktop::DropTool::target (targetArea);
        ASSERT_NE (target, nullptr);

        startDragOn (0);
        const auto end = c.overTarget ? targetArea.getCentre() : outsideZones();

        if (c.pauseBeforeRelease)
        {
            desktop::movePointer (end);
            desktop::pump (300);

            if (c.escape)
                desktop::typeKey ("Escape");
        }

        desktop::releaseAt (end);

        if (c.drops)
            EXPECT_TRUE (desktop::pumpUntil ([&] { return target->record.has ("dropped"); })) << target->record.lines().joinIntoString ("\n");
        else
            desktop::pump (500);

        EXPECT_EQ (target->record.has ("dropped"), c.drops) << target->record.lines().joinIntoString ("\n");
        EXPECT_EQ (target->record.has ("motion"), c.overTarget) << "the target saw the drag";
        EXPECT_EQ (calls[0].provider, std::vector<bool> { true });

        EXPECT_TRUE (pageTakesTheNextClick());
    }
}

// A host may close the window while a drag is under way: the drag ends with
// the surface, and neither the target nor the pointer is left waiting.
TEST_F (NativeDragTest, ADragEndsWhenItsSurfaceGoes)
{
    const auto target = desktop::DropTool::target (targetArea);
    ASSERT_NE (target, nullptr);

    startDragOn (0);
    desktop::movePointer (targetArea.getCentre());
    ASSERT_TRUE (desktop::pumpUntil ([&] { return target->record.has ("motion"); }));

    overlays[0].reset();
    EXPECT_TRUE (desktop::pumpUntil ([&] { return target->record.has ("leave"); }));

    desktop::releaseAt (targetArea.getCentre());
    desktop::pump (300);
    EXPECT_FALSE (target->record.has ("dropped"));
    EXPECT_TRUE (pageTakesTheNextClick());
}

TEST_F (NativeDragTest, NoDragStartsWhenTheProviderHasNoFile)
{
    const auto target = desktop::DropTool::target (targetArea);
    ASSERT_NE (target, nullptr);
    provided = juce::File();

    desktop::dragPointer (centreOfZone (0), targetArea.getCentre());
    desktop::pump (300);

    // Asked once; the release that ends this press is no click.
    EXPECT_EQ (calls[0].provider, std::vector<bool> { true });
    EXPECT_FALSE (target->record.has ("dropped"));
}

TEST_F (NativeDragTest, HiddenOrEmptySurfacesLeaveThePointerToThePage)
{
    overlays[0]->setVisible (false);
    place (1, { -50, -50, 10, 10 });  // clipped away entirely
    desktop::pump (100);

    desktop::click (centreOfZone (0));
    desktop::click (centreOfZone (1));

    EXPECT_TRUE (desktop::pumpUntil ([this] { return pagePresses() == 2; }));
    EXPECT_TRUE (calls[0].provider.empty() && calls[1].provider.empty());

    // Shown again, the surface is back above the page.
    place (0, zoneAreas[0]);
    ASSERT_TRUE (takesThePointer (0));
    desktop::click (centreOfZone (0));
    desktop::pumpUntil ([this] { return ! calls[0].provider.empty(); });
    EXPECT_EQ (calls[0].provider, std::vector<bool> { false });
    EXPECT_EQ (pagePresses(), 2);
}

TEST_F (NativeDragTest, SurfacesStayAboveAWebViewEmbeddedAfterThem)
{
    // The web view's window is re-created (a reloaded helper, for example)
    // after the surfaces were placed.
    auto replacement = desktop::DropTool::plug();
    ASSERT_NE (replacement, nullptr);
    std::swap (webView, replacement);
    replacement.reset();
    window.page.reset();
    embedWebView();
    desktop::pumpUntil ([this] { return webView->record.has ("ready"); });
    desktop::pump (100);

    desktop::click (centreOfZone (1));
    desktop::pumpUntil ([this] { return ! calls[1].provider.empty(); });
    EXPECT_EQ (calls[1].provider, std::vector<bool> { false });
    EXPECT_EQ (pagePresses(), 0);
}

TEST_F (NativeDragTest, ASurfaceFollowsItsZone)
{
    place (0, zoneAreas[1].withHeight (20));
    place (1, zoneAreas[0]);
    ASSERT_TRUE (takesThePointer (1, centreOfZone (0)));

    desktop::click (centreOfZone (0));
    desktop::pumpUntil ([this] { return ! calls[1].provider.empty(); });

    EXPECT_EQ (calls[1].provider, std::vector<bool> { false });
    EXPECT_TRUE (calls[0].provider.empty());
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (::testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    // No forgiving X error handler: as in a host, any X error ends the run.
    juce::ScopedJuceInitialiser_GUI gui;
    return RUN_ALL_TESTS();
}
