// The plug-in window on scaled desktops: GTK's own scale in the web view's
// process (GDK_SCALE, inherited from the host) and a host's content scale (the
// editor's transform, as JUCE's VST3 wrapper sets it), alone and together.
// Everything is measured where the user sees it: the X windows' geometry in
// device pixels, and the page's own measurements of its elements.

#include "PluginSession.h"
#include "ScreenWindows.h"

#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct Scales
{
    int gdk;                   // GDK_SCALE of the web view's process
    float editor;              // the host's content scale
    bool beforeOpening = false; // given before the window opens, or once it shows
};

std::ostream& operator<< (std::ostream& out, const Scales& s)
{
    return out << "GDK_SCALE " << s.gdk << ", editor scale " << s.editor << (s.beforeOpening ? " before opening" : "");
}

struct PageView
{
    double innerWidth = 0, innerHeight = 0, devicePixelRatio = 0;
    juce::Rectangle<double> plugInArea, zones[2], handle;
};

juce::Rectangle<double> rectangleOf (const juce::var& v)
{
    return { (double) v[0], (double) v[1], (double) v[2], (double) v[3] };
}

std::optional<PageView> measurePage (PluginSession& session)
{
    const auto answer = session.evaluate (R"((() => {
        const box = (selector) => { const r = document.querySelector (selector)?.getBoundingClientRect();
                                    return r ? [r.x, r.y, r.width, r.height] : null; };
        return { innerWidth, innerHeight, devicePixelRatio, main: box ('main'),
                 zones: [box ('.drag-button'), box ('.timeline-track')], handle: box ('.resize-handle') };
    }) ())");

    if (! answer.isObject() || ! answer["main"].isArray() || ! answer["handle"].isArray()
        || ! answer["zones"][0].isArray() || ! answer["zones"][1].isArray())
        return std::nullopt;

    PageView page;
    page.innerWidth = answer["innerWidth"];
    page.innerHeight = answer["innerHeight"];
    page.devicePixelRatio = answer["devicePixelRatio"];
    page.plugInArea = rectangleOf (answer["main"]);
    page.zones[0] = rectangleOf (answer["zones"][0]);
    page.zones[1] = rectangleOf (answer["zones"][1]);
    page.handle = rectangleOf (answer["handle"]);
    return page;
}

plinket::Source spokenLikeSource()
{
    plinket::Source source;
    source.sampleRate = PluginSession::sampleRate;
    source.audio = plinket::test::fixtureAudio (2, (int) PluginSession::sampleRate);
    source.name = "fixture.wav";
    return source;
}

// Each edge within `tolerance` device pixels.
testing::AssertionResult sameArea (juce::Rectangle<int> actual, juce::Rectangle<double> expected, double tolerance)
{
    const auto off = juce::jmax (std::abs (actual.getX() - expected.getX()), std::abs (actual.getY() - expected.getY()),
                                 std::abs (actual.getRight() - expected.getRight()), std::abs (actual.getBottom() - expected.getBottom()));

    if (off <= tolerance)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << "window " << actual.toString() << ", page " << expected.toString()
                                       << " (" << off << " device pixels off)";
}

class ScaledWindowTest : public testing::TestWithParam<Scales>
{
protected:
    void SetUp() override
    {
        setenv ("GDK_SCALE", juce::String (GetParam().gdk).toRawUTF8(), 1);
        session.processor.replaceSource (spokenLikeSource(), true);
        ASSERT_TRUE (screen.isOpen());
        ASSERT_TRUE (session.openEditor (GetParam().beforeOpening ? GetParam().editor : 1.0f));

        if (! GetParam().beforeOpening)
            session.setEditorScale (GetParam().editor);
    }

    void TearDown() override
    {
        desktop::releaseButton();
        session.closeEditor();
        unsetenv ("GDK_SCALE");
    }

    // Device pixels per editor pixel.
    double scale() const { return GetParam().editor; }

    juce::Rectangle<int> editorOnScreen()
    {
        auto* peer = session.editor()->getPeer();
        return peer != nullptr ? screen.area (peer->getNativeHandle()) : juce::Rectangle<int>();
    }

    juce::Rectangle<int> pageWindowOnScreen() { return screen.area (session.page()->getPageWindowId()); }

    // The page has taken the window's size and laid itself out for it.
    bool settled()
    {
        return desktop::pumpUntil ([&]
        {
            const auto window = pageWindowOnScreen();
            const auto page = measurePage (session);
            return page && ! window.isEmpty()
                && std::abs (window.getWidth() - session.editor()->getWidth() * scale()) <= 1.0
                && std::abs (page->innerWidth * page->devicePixelRatio - window.getWidth()) < page->devicePixelRatio;
        }, 10000)
            && session.waitForLeadIn() && session.waitForPaint() && session.waitForPaint();
    }

    void step (const juce::String& name)
    {
        desktop::screenshot ("scale-" + juce::String (GetParam().gdk) + "-" + juce::String (GetParam().editor)
                             + (GetParam().beforeOpening ? "-before-" : "-") + name);
    }

    ScreenWindows screen;
    PluginSession session;
};

TEST_P (ScaledWindowTest, PageFillsTheWindowSharply)
{
    ASSERT_TRUE (settled());
    step ("opened");

    const auto editor = editorOnScreen();
    const auto window = pageWindowOnScreen();
    const auto page = measurePage (session);
    ASSERT_TRUE (page.has_value());

    // The editor keeps its size in its own pixels and covers that many times
    // the scale on screen; the page's window covers all of it.
    EXPECT_EQ (session.editor()->getWidth(), 680);
    EXPECT_NEAR (editor.getWidth(), 680 * scale(), 1.0);
    EXPECT_NEAR (editor.getHeight(), 350 * scale(), 1.0);
    EXPECT_EQ (window, editor);

    // One device pixel per pixel of the page's drawing, and the design fits the
    // window whole: no blur, no empty band, nothing cut off.
    EXPECT_EQ (page->devicePixelRatio, GetParam().gdk);
    EXPECT_NEAR (page->plugInArea.getWidth() * page->devicePixelRatio, window.getWidth(), 2 * page->devicePixelRatio);
    EXPECT_NEAR (page->plugInArea.getHeight() * page->devicePixelRatio, window.getHeight(), 2 * page->devicePixelRatio);
}

TEST_P (ScaledWindowTest, DragSurfacesCoverTheirZones)
{
    ASSERT_TRUE (settled());
    const auto page = measurePage (session);
    ASSERT_TRUE (page.has_value());

    const auto origin = pageWindowOnScreen().getPosition().toDouble();
    // JUCE's 1 x 1 keyboard proxy aside, the surfaces.
    auto surfaces = screen.inputOnlyChildren (session.editor()->getPeer()->getNativeHandle());
    surfaces.erase (std::remove_if (surfaces.begin(), surfaces.end(), [] (auto& r) { return r.getWidth() * r.getHeight() <= 1; }),
                    surfaces.end());
    ASSERT_EQ (surfaces.size(), 2u);

    // A surface is placed in whole editor pixels.
    const auto tolerance = scale() + 1.0;

    for (int zone = 0; zone < 2; ++zone)
    {
        SCOPED_TRACE ("zone " + std::to_string (zone));
        const auto expected = page->zones[zone] * page->devicePixelRatio + origin;
        const auto& match = std::abs (surfaces[0].getX() - expected.getX()) < std::abs (surfaces[1].getX() - expected.getX()) ? surfaces[0] : surfaces[1];
        EXPECT_TRUE (sameArea (match, expected, tolerance));
    }
}

TEST_P (ScaledWindowTest, ResizeHandleKeepsTheDraggedSize)
{
    ASSERT_TRUE (settled());
    const auto page = measurePage (session);
    ASSERT_TRUE (page.has_value());

    const auto before = pageWindowOnScreen();
    const auto handle = (page->handle * page->devicePixelRatio + before.getPosition().toDouble()).getCentre().roundToInt();

    // The corner goes where the pointer takes it, 120 device pixels to the
    // right (the vertical movement is the smaller one and does not count).
    constexpr int dx = 120, dy = 20;
    desktop::movePointer (handle);
    desktop::pressButton();

    for (int i = 1; i <= 6; ++i)
        desktop::movePointer (handle + juce::Point<int> (dx * i / 6, dy * i / 6));

    desktop::pump (300);
    desktop::releaseButton();
    ASSERT_TRUE (settled());
    step ("resized");

    const auto after = pageWindowOnScreen();
    const auto tolerance = GetParam().gdk + scale() + 1.0;
    EXPECT_NEAR (after.getWidth(), before.getWidth() + dx, tolerance) << before.toString() << " -> " << after.toString();
    EXPECT_NEAR (after.getHeight(), after.getWidth() * 350.0 / 680.0, scale() + 1.0);
    EXPECT_EQ (after, editorOnScreen());

    // And stays there once the page has caught up with its new size.
    desktop::pump (500);
    EXPECT_EQ (pageWindowOnScreen(), after);
}

INSTANTIATE_TEST_SUITE_P (Scales, ScaledWindowTest,
                          testing::Values (Scales { 1, 1.0f }, Scales { 2, 1.0f }, Scales { 1, 1.5f },
                                           Scales { 1, 2.0f }, Scales { 2, 1.5f }, Scales { 2, 2.0f },
                                           Scales { 1, 1.5f, true }, Scales { 2, 2.0f, true }),
                          [] (const testing::TestParamInfo<Scales>& testInfo)
                          {
                              return "Gdk" + std::to_string (testInfo.param.gdk) + "Editor" + std::to_string ((int) (testInfo.param.editor * 10))
                                   + (testInfo.param.beforeOpening ? "BeforeOpening" : "");
                          });
} // namespace
