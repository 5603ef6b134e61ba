/*
 * Checks the editor's outer behaviour: the resources it serves to its page by path, its size
 * limits and its background. Served bytes are compared with the embedded zip archive, which is
 * opened here separately through juce::ZipFile, so the editor's own lookup is not used to judge
 * itself.
 */
#include "EditorHarness.h"

#include "PlinketWebData.h"

namespace
{
juce::MemoryBlock entryBytes (juce::ZipFile& zip, const juce::String& name)
{
    juce::MemoryBlock bytes;
    // A name that is not in the archive gives no stream and so an empty block, which then fails
    // the comparison with the served bytes.
    std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (zip.getIndexOfFileName (name)));
    if (stream != nullptr)
        stream->readIntoMemoryBlock (bytes);
    return bytes;
}

juce::MemoryBlock asBlock (const PlinketWebView::Resource& r)
{
    return { r.data.data(), r.data.size() };
}
} // namespace

TEST (EditorWindow, ServesEveryArchiveEntryWithTheMimeTypeOfItsEnding)
{
    EditorHarness h;
    // The stream reads the embedded data in place, and the zip only refers to the stream, so the
    // stream has to be declared first and outlive it.
    juce::MemoryInputStream archiveStream (PlinketWebData::plinketui_zip, (size_t) PlinketWebData::plinketui_zipSize, false);
    juce::ZipFile zip (archiveStream);
    // Without this an empty archive would skip the loop and pass that part with nothing checked.
    ASSERT_GT (zip.getNumEntries(), 0);

    const std::pair<const char*, const char*> types[] {
        { ".html", "text/html" }, { ".js", "text/javascript" }, { ".css", "text/css" }, { ".png", "image/png" },
        { ".svg", "image/svg+xml" }, { ".ttf", "font/ttf" }, { ".txt", "application/octet-stream" },
    };

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto name = zip.getEntry (i)->filename;
        SCOPED_TRACE (name);
        // Entry names have no leading slash but request paths need one.
        const auto served = h.editor->resource ("/" + name);
        ASSERT_TRUE (served.has_value());
        EXPECT_EQ (asBlock (*served), entryBytes (zip, name));

        // An entry whose ending is not in the table is checked for its bytes only.
        for (const auto& [ending, type] : types)
        {
            if (name.endsWith (ending))
            {
                EXPECT_EQ (served->mimeType, type);
            }
        }
    }

    const auto root = h.editor->resource ("/");
    ASSERT_TRUE (root.has_value());
    EXPECT_EQ (root->mimeType, "text/html");
    EXPECT_EQ (asBlock (*root), entryBytes (zip, "index.html"));
}

TEST (EditorWindow, NamesMatchExactly)
{
    EditorHarness h;

    // No path is tidied before the lookup: a different case, a query, a missing or doubled slash
    // and the empty path all find nothing.
    for (auto path : { "/Index.html", "/index.html?v=1", "/index.htm", "/missing.js", "index.html", "", "//index.html" })
        EXPECT_FALSE (h.editor->resource (path).has_value()) << path;
}

TEST (EditorWindow, OpensAtTheDesignSizeAndKeepsItsRatioWithinTheLimits)
{
    EditorHarness h;
    EXPECT_EQ (h.editor->getWidth(), 680);
    EXPECT_EQ (h.editor->getHeight(), 350);
    EXPECT_TRUE (h.editor->isResizable());

    // The requests are too large, too small, and of the wrong shape (a ratio of 3).
    for (auto size : { juce::Point<int> (2000, 1000), juce::Point<int> (100, 100), juce::Point<int> (900, 300) })
    {
        h.editor->setBoundsConstrained ({ 0, 0, size.x, size.y });
        const auto w = h.editor->getWidth(), ht = h.editor->getHeight();
        // The limits are 0.9 and 1.5 times the design size of 680 x 350.
        EXPECT_TRUE (w >= 612 && w <= 1020 && ht >= 315 && ht <= 525) << w << " x " << ht;
        // The tolerance leaves room for whole pixels: at 612 wide, one pixel of height moves the
        // ratio by about 0.006.
        EXPECT_NEAR ((double) w / ht, 680.0 / 350.0, 0.01) << w << " x " << ht;
    }
}

TEST (EditorWindow, PaintsTheBackgroundColourEverywhere)
{
    EditorHarness h;
    const auto image = h.editor->createComponentSnapshot (h.editor->getLocalBounds());

    for (auto point : { juce::Point<int> (0, 0), juce::Point<int> (340, 175), juce::Point<int> (600, 20), juce::Point<int> (20, 330) })
        EXPECT_EQ (image.getPixelAt (point.x, point.y).getARGB(), 0xff151515u);
}
