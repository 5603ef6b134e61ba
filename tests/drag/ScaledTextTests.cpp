// The page's small text on a scaled desktop: with GTK's scale at 2 the page
// is laid out at half as many CSS pixels, so its small text is only a few CSS
// pixels high, and its word spaces must still stand out from the gaps between
// letters. Each phrase is drawn by the real web view in the plug-in window and
// its gaps are read from the screen's pixels, at GDK_SCALE 1 and 2; the window
// and the text cover the same device pixels at both.

#include "PluginSession.h"
#include "ScreenWindows.h"

#include "tests/support/ProcessTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace
{
struct Phrase
{
    const char* text;
    int sizeInDesignUnits; // the page's rem
};

// The sizes of the status line and of the timeline's empty notice.
const Phrase phrases[] { { "Stop and restart playback at your phrase", 9 }, { "Your lead-in starts here", 13 } };

int spacesIn (const char* text)
{
    return (int) std::count (text, text + std::strlen (text), ' ');
}

/** The gaps of one line of text as the screen shows it, in device pixels:
    those at the page's spaces, and those between letters of a word. */
struct Gaps
{
    std::vector<int> words, letters;
};

Gaps gapsOf (const ScreenWindows& screen, juce::Rectangle<int> line, const std::vector<juce::Rectangle<int>>& spaces)
{
    std::vector<bool> blank;

    for (int x = line.getX(); x < line.getRight(); ++x)
    {
        bool ink = false;

        for (int y = line.getY(); y < line.getBottom() && ! ink; ++y)
            ink = screen.colourAt ({ x, y }).getBrightness() > 0.5f;

        blank.push_back (! ink);
    }

    std::vector<juce::Range<int>> runs;
    const auto first = (int) (std::find (blank.begin(), blank.end(), false) - blank.begin());
    const auto end = (int) (std::find (blank.rbegin(), blank.rend(), false).base() - blank.begin());

    for (int x = first; x < end; ++x)
    {
        if (! blank[(size_t) x])
            continue;

        const auto start = x;

        while (x < end && blank[(size_t) x])
            ++x;

        runs.push_back ({ line.getX() + start, line.getX() + x });
    }

    // A space's box is whole CSS pixels wide: the widest run within it is
    // the space's gap (none when ink covers it all), every other run lies
    // between letters.
    Gaps gaps;
    std::vector<bool> atSpace (runs.size(), false);

    for (const auto& space : spaces)
    {
        int widest = -1;

        for (size_t i = 0; i < runs.size(); ++i)
            if (runs[i].intersects (space.getHorizontalRange()) && (widest < 0 || runs[i].getLength() > runs[(size_t) widest].getLength()))
                widest = (int) i;

        gaps.words.push_back (widest < 0 ? 0 : runs[(size_t) widest].getLength());

        if (widest >= 0)
            atSpace[(size_t) widest] = true;
    }

    for (size_t i = 0; i < runs.size(); ++i)
        if (! atSpace[i])
            gaps.letters.push_back (runs[i].getLength());

    return gaps;
}

/** GTK's scale for the web view's processes started while it lives. */
struct ScopedGdkScale
{
    explicit ScopedGdkScale (int scale) { setenv ("GDK_SCALE", std::to_string (scale).c_str(), 1); }
    ~ScopedGdkScale() { unsetenv ("GDK_SCALE"); }
};

/** For each phrase, the gaps it shows on screen at one GDK_SCALE. */
std::vector<Gaps> gapsAt (int gdkScale)
{
    const ScopedGdkScale scale (gdkScale);
    std::vector<Gaps> result;

    {
        ScreenWindows screen;
        PluginSession session;

        if (! screen.isOpen() || ! session.openEditor())
            return result;

        // The page runs at the scale asked for, and has taken the window's size.
        if ((int) session.evaluate ("devicePixelRatio") != gdkScale)
            return result;

        desktop::pumpUntil ([&]
            {
            const auto window = screen.area (session.page()->getPageWindowId());
            const auto inner = session.evaluate ("innerWidth * devicePixelRatio");
            return ! window.isEmpty() && std::abs ((double) inner - window.getWidth()) < gdkScale; },
            10000);

        juce::String script = "(() => { const box = document.createElement ('div'); box.id = 'text-probe';"
                              " box.style.cssText = 'position: fixed; left: 0; top: 0; z-index: 2147483647; background: #000;"
                              " color: #fff; padding: 6rem; white-space: pre';";

        for (const auto& phrase : phrases)
            script << " { const line = document.createElement ('div'); line.textContent = '" << phrase.text
                   << "'; line.style.fontSize = '" << phrase.sizeInDesignUnits << "rem'; line.style.padding = '4rem 0';"
                   << " box.appendChild (line); }";

        script << " document.body.appendChild (box); return true; }) ()";

        if (! (bool) session.evaluate (script) || ! session.waitForPaint() || ! session.waitForPaint())
            return result;

        const auto origin = screen.area (session.page()->getPageWindowId()).getPosition();
        desktop::screenshot ("scaled-text-gdk-" + juce::String (gdkScale));

        // Where the page laid out each line and each of its spaces, in device pixels.
        const auto lines = session.evaluate (R"((() => [...document.querySelectorAll ('#text-probe > div')].map (line =>
        {
            const text = line.firstChild, lineBox = line.getBoundingClientRect();
            const boxes = [[lineBox.left, lineBox.top, lineBox.width, lineBox.height].map (v => v * devicePixelRatio)];

            for (let i = 0; i < text.length; ++i)
            {
                if (text.data[i] !== ' ')
                    continue;

                const range = document.createRange();
                range.setStart (text, i);
                range.setEnd (text, i + 1);
                const r = range.getBoundingClientRect();
                boxes.push ([r.left, lineBox.top, r.width, lineBox.height].map (v => v * devicePixelRatio));
            }

            return boxes;
        })) ())");

        if (! lines.isArray() || lines.size() != (int) std::size (phrases))
            return result;

        for (const auto& line : *lines.getArray())
        {
            std::vector<juce::Rectangle<int>> boxes;

            for (const auto& box : *line.getArray())
                boxes.push_back (juce::Rectangle<double> ((double) box[0], (double) box[1], (double) box[2], (double) box[3])
                                     .getSmallestIntegerContainer() +
                    origin);

            result.push_back (gapsOf (screen, boxes.front(), { boxes.begin() + 1, boxes.end() }));
        }

        session.closeEditor();

        // The page kept ready for the next window runs at this scale: the
        // next measurement needs a page of its own.
        for (const auto pid : testhost::helpers())
            ::kill (pid, SIGTERM);

        desktop::pumpUntil ([]
            { return testhost::helpers().empty(); },
            5000);
    }

    return result;
}

// Word spaces stand out from the gaps between letters, as they do unscaled.
TEST (ScaledText, WordGapsAtTwiceTheScaleStandOutAsUnscaled)
{
    for (const auto gdkScale : { 1, 2 })
    {
        SCOPED_TRACE ("GDK_SCALE " + std::to_string (gdkScale));
        const auto gaps = gapsAt (gdkScale);
        ASSERT_EQ (gaps.size(), std::size (phrases));

        for (size_t i = 0; i < std::size (phrases); ++i)
        {
            SCOPED_TRACE (phrases[i].text);
            const auto& words = gaps[i].words;
            const auto& letters = gaps[i].letters;
            ASSERT_EQ (words.size(), (size_t) spacesIn (phrases[i].text));
            ASSERT_FALSE (letters.empty());

            const auto narrowestWordGap = *std::min_element (words.begin(), words.end());
            const auto widestLetterGap = *std::max_element (letters.begin(), letters.end());
            EXPECT_GE (narrowestWordGap, 2);
            EXPECT_GE (narrowestWordGap, widestLetterGap) << "a gap between letters (" << widestLetterGap
                                                          << " px) is wider than a word space (" << narrowestWordGap << " px)";
        }
    }
}
} // namespace
