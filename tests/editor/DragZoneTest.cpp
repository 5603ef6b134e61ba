/*
 * Checks where the editor puts its two drag overlays and when it shows them. The first test sends
 * one dragZone command to a fresh editor for each case and compares the overlay's bounds. The
 * second leads a single editor through the states that show or hide both overlays together.
 */
#include "EditorHarness.h"

#include <limits>

TEST (EditorDragZones, ZonesArePlacedInEditorPixelsAndClippedToTheWindow)
{
    struct Case
    {
        const char* name;
        juce::var payload;
        int zone;
        juce::Rectangle<int> expected;
    };

    const auto inf = std::numeric_limits<double>::infinity();
    // Marks an overlay that the command must leave alone. It differs from the empty rectangle,
    // which is the result for a zone that was accepted but lies wholly outside the window.
    const juce::Rectangle<int> untouched { 1, 2, 3, 4 };

    // The window is 680 by 350. A zone from x = -10 with width 100 ends at 90, so 0 to 90 remains;
    // one from 600 with width 200 is cut at 680, leaving 80. Halves go to the even neighbour: 10.5
    // becomes 10 and 11.5 becomes 12.
    const Case cases[] {
        { "partly left of the window", object ({ { "type", "dragZone" }, { "zone", 1 }, { "x", -10 }, { "y", 20 }, { "width", 100 }, { "height", 40 } }), 1, { 0, 20, 90, 40 } },
        { "past the bottom-right corner", object ({ { "type", "dragZone" }, { "zone", 0 }, { "x", 600 }, { "y", 300 }, { "width", 200 }, { "height", 100 } }), 0, { 600, 300, 80, 50 } },
        { "halves round to even", object ({ { "type", "dragZone" }, { "zone", 0 }, { "x", 10.5 }, { "y", 11.5 }, { "width", 20.5 }, { "height", 30.4 } }), 0, { 10, 12, 20, 30 } },
        { "missing zone reads as 0", object ({ { "type", "dragZone" }, { "x", 5 }, { "y", 6 }, { "width", 7 }, { "height", 8 } }), 0, { 5, 6, 7, 8 } },
        { "outside the window", object ({ { "type", "dragZone" }, { "zone", 1 }, { "x", 2000 }, { "y", 20 }, { "width", 100 }, { "height", 40 } }), 1, {} },
        { "infinite width", object ({ { "type", "dragZone" }, { "zone", 1 }, { "x", 1 }, { "y", 2 }, { "width", inf }, { "height", 4 } }), 1, untouched },
        { "zone 2", object ({ { "type", "dragZone" }, { "zone", 2 }, { "x", 9 }, { "y", 9 }, { "width", 9 }, { "height", 9 } }), 1, untouched },
        { "huge but finite", object ({ { "type", "dragZone" }, { "zone", 1 }, { "x", 0 }, { "y", -0.0 }, { "width", 1.0e300 }, { "height", 1.0e300 } }), 1, { 0, 0, 680, 350 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorHarness h;
        ASSERT_NE (h.editor->getDragOverlay (0), nullptr);
        ASSERT_NE (h.editor->getDragOverlay (1), nullptr);
        // Both overlays get the marker before the command, so a refused one can be told from one
        // that placed a zone.
        h.editor->getDragOverlay (0)->setBounds (untouched);
        h.editor->getDragOverlay (1)->setBounds (untouched);

        h.send (c.payload);

        EXPECT_EQ (h.editor->getDragOverlay (c.zone)->getBounds(), c.expected);
    }
}

TEST (EditorDragZones, SurfacesShowOnlyWithACurrentResultWhileThePageAllowsThem)
{
    EditorHarness h;
    const auto shown = [&] { return std::make_pair (h.editor->getDragOverlay (0)->isVisible(), h.editor->getDragOverlay (1)->isVisible()); };
    const auto both = [] (bool b) { return std::make_pair (b, b); };

    h.tick();
    EXPECT_EQ (shown(), both (false)); // no source

    // No tick or settle follows here, so installSource itself has to leave a current result
    // behind.
    h.installSource (1.0);
    EXPECT_EQ (shown(), both (true));

    h.send (R"({"type":"dragVisibility","visible":false})");
    EXPECT_EQ (shown(), both (false));
    h.send (R"({"type":"dragVisibility","visible":true})");
    EXPECT_EQ (shown(), both (true));

    h.send (R"({"type":"set","id":"straight.build","value":70})"); // result now stale
    EXPECT_EQ (shown(), both (false));
    // Once the new result is in, the surfaces return without another dragVisibility command,
    // because the page's permission still stands.
    h.settle();
    EXPECT_EQ (shown(), both (true));
}
