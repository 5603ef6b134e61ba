#include "editor/Editor.h"

#include "PlinketWebData.h"
#include "x11/HostToolkitSync.h"

namespace
{
const juce::Colour background { 0xff151515 };

// How long a closed window's successor stays ready: reopening a window, or
// opening another instance's, within this time shows the page at once.
constexpr int spareWindowTime = 30000;

juce::String mimeTypeFor (const juce::String& name)
{
    static const std::pair<const char*, const char*> types[] {
        { ".html", "text/html" },
        { ".js", "text/javascript" },
        { ".css", "text/css" },
        { ".png", "image/png" },
        { ".svg", "image/svg+xml" },
        { ".ttf", "font/ttf" },
    };

    for (const auto& [ending, type] : types)
        if (name.endsWith (ending))
            return type;

    return "application/octet-stream";
}
} // namespace

PlinketEditor::PlinketEditor (PlinketProcessor& p)
    : PlinketEditor (p, nullptr, true)
{
}

PlinketEditor::PlinketEditor (PlinketProcessor& p, EventTap tap)
    : PlinketEditor (p, std::move (tap), false)
{
}

PlinketEditor::PlinketEditor (PlinketProcessor& p, EventTap tap, bool withBrowser)
    : juce::AudioProcessorEditor (p)
    , processorRef (p)
    , eventTap (std::move (tap))
{
    if (withBrowser)
    {
        auto options = PlinketWebView::Options {}
                           .withNativeIntegrationEnabled()
                           .withKeepPageLoadedWhenBrowserIsHidden()
                           .withResourceProvider (&PlinketEditor::resource)
                           .withSparePageKeptFor (spareWindowTime)
                           .withEventListener ("plinketCommand", [this] (const juce::var& payload) { queueCommand (payload); })
                           .withPageEndedListener ([this] { pageEnded(); });
        browser = std::make_unique<Browser> (options);
    }

    setOpaque (true);

    if (browser != nullptr)
        addAndMakeVisible (*browser);

    createDragOverlays();

    for (auto* parameter : processorRef.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameterValues.push_back ({ ranged->paramID, processorRef.parameters.getRawParameterValue (ranged->paramID), ranged });

    setResizable (true, true);
    setResizeLimits (minimumWidth, designHeight * 9 / 10, maximumWidth, designHeight * 3 / 2);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setSize (designWidth, designHeight);

    if (browser != nullptr)
        browser->goToURL (PlinketWebView::getResourceProviderRoot());

    timerCallback();

    if (browser != nullptr)
        startTimerHz (30);
}

PlinketEditor::~PlinketEditor()
{
    // Before the window goes: keys the host forwarded to it must not arrive
    // after it.
    plinket::x11::syncHostToolkit();
    stopTimer();
    endGestures();
    processorRef.stopAudition();

    // A render or load that has not finished is left to finish alone (it owns
    // all it works on): the host's thread closing the window never waits for
    // one, however long a file takes to read.
    renderTask.abandon();
    loadTask.abandon();
}

void PlinketEditor::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void PlinketEditor::resized()
{
    if (browser != nullptr)
        browser->setBounds (getLocalBounds());
}

std::optional<PlinketWebView::Resource> PlinketEditor::resource (const juce::String& path)
{
    const auto name = path == "/" ? juce::String ("index.html")
                                  : path.fromFirstOccurrenceOf ("/", false, false);

    juce::MemoryInputStream archiveStream (PlinketWebData::plinketui_zip, (size_t) PlinketWebData::plinketui_zipSize, false);
    juce::ZipFile archive (&archiveStream, false);
    const auto index = archive.getIndexOfFileName (name, false);

    if (index < 0)
        return std::nullopt;

    std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (index));

    if (stream == nullptr)
        return std::nullopt;

    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes);

    const auto* data = static_cast<const std::byte*> (bytes.getData());
    return PlinketWebView::Resource { std::vector<std::byte> (data, data + bytes.getSize()), mimeTypeFor (name) };
}

/** The page measures in its own pixels; the web view knows how they map onto
    the window at the host's and the desktop's scale. Without a web view the
    numbers are taken as they come. */
juce::Rectangle<double> PlinketEditor::fromPagePixels (juce::Rectangle<double> pageArea) const
{
    if (browser == nullptr)
        return pageArea;

    return getLocalArea (browser.get(), browser->pageAreaToLocal (pageArea).toFloat()).toDouble();
}

/** A page that died mid-gesture never sends its "end": close what it left
    open, as "endAll" does, so the host sees the gestures end and renders go on. */
void PlinketEditor::pageEnded()
{
    endGestures();
    timerCallback();
}

void PlinketEditor::waitForBackgroundWork() const
{
    renderTask.wait();
    loadTask.wait();
}

void PlinketEditor::emitEvent (const juce::Identifier& eventId, const juce::var& payload)
{
    if (browser != nullptr)
        browser->emitEventIfBrowserIsVisible (eventId, payload);
    else if (eventTap)
        eventTap (eventId, payload);
}

PlinketWebView* PlinketEditor::getWebView() const noexcept
{
    return browser.get();
}

bool PlinketEditor::pageIsShowing() const
{
    return browser == nullptr || isShowing();
}

PlinketEditor::Browser::~Browser() = default;

bool PlinketEditor::Browser::pageAboutToLoad (const juce::String& url)
{
    return url.startsWith (getResourceProviderRoot()) || url == "about:blank";
}

void PlinketEditor::Browser::newWindowAttemptingToLoad (const juce::String&)
{
}
