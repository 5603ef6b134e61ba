#include "editor/Editor.h"

#include "drag/NativeDrag.h"

#include <cmath>

namespace
{
/** Reads a finite number, limited to what stays an int once converted. */
std::optional<double> coordinate (const juce::var& v)
{
    const auto d = (double) v;

    if (! std::isfinite (d))
        return std::nullopt;

    return juce::jlimit (-PlinketEditor::maxPageCoordinate, PlinketEditor::maxPageCoordinate, d);
}

/** Rounded halves to even, limited to what fits an int. */
int pixel (double v)
{
    const auto limit = PlinketEditor::maxPageCoordinate;
    return (int) std::nearbyint (std::isfinite (v) ? juce::jlimit (-limit, limit, v) : 0.0);
}
} // namespace

void PlinketEditor::createDragOverlays()
{
    for (int zone = 0; zone < (int) dragOverlays.size(); ++zone)
    {
        auto overlay = makeNativeDragOverlay ([this] (bool) { return provideDragFile(); },
                                              [this, zone] (bool hover)
                                              {
                                                  auto payload = std::make_unique<juce::DynamicObject>();
                                                  payload->setProperty ("zone", zone);
                                                  payload->setProperty ("hover", hover);
                                                  emitEvent ("plinketDragHover", payload.release());
                                              });
        addChildComponent (*overlay);
        dragOverlays[(size_t) zone] = std::move (overlay);
    }
}

juce::Component* PlinketEditor::getDragOverlay (int zone) const noexcept
{
    return juce::isPositiveAndBelow (zone, (int) dragOverlays.size()) ? dragOverlays[(size_t) zone].get() : nullptr;
}

juce::File PlinketEditor::provideDragFile()
{
    exportAudio (false);
    return renderReady() && exportedKey == outputKey ? exportedFile : juce::File {};
}

/** Starts a copy-only drag of the file out of the window, from the web view. */
bool PlinketEditor::startFileDrag (const juce::File& file)
{
    auto& sourceComponent = browser != nullptr ? static_cast<juce::Component&> (*browser) : *this;

    // Refuses when no button is held, where an X11 drag would otherwise keep
    // the pointer until the next click anywhere on screen.
    return startExternalFileDrag (file, sourceComponent);
}

void PlinketEditor::placeDragZone (const juce::var& payload)
{
    const auto& zoneValue = payload["zone"];
    const auto zoneNumber = zoneValue.isDouble() ? (double) zoneValue : (double) (juce::int64) zoneValue;

    if (! (zoneNumber > -1.0 && zoneNumber < 2.0))
        return;

    auto* overlay = getDragOverlay ((int) zoneNumber);
    const auto x = coordinate (payload["x"]), y = coordinate (payload["y"]);
    const auto w = coordinate (payload["width"]), h = coordinate (payload["height"]);

    if (overlay == nullptr || ! (x && y && w && h))
        return;

    const auto area = fromPagePixels ({ *x, *y, *w, *h });
    const juce::Rectangle<int> bounds (pixel (area.getX()), pixel (area.getY()), pixel (area.getWidth()), pixel (area.getHeight()));
    overlay->setBounds (bounds.getIntersection (getLocalBounds()));
    overlay->toFront (false);
    bringNativeDragOverlayToFront (*overlay);
}

/** A host's content scale becomes the editor's transform. It changes no size in
    the editor's own pixels, so JUCE tells the native windows inside nothing:
    they are placed again in device pixels here. */
void PlinketEditor::setScaleFactor (float newScale)
{
    juce::AudioProcessorEditor::setScaleFactor (newScale);

    if (browser != nullptr)
        browser->updatePageWindowBounds();

    for (auto& overlay : dragOverlays)
        if (overlay != nullptr)
            updateNativeDragOverlay (*overlay);
}

void PlinketEditor::updateDragOverlays (bool ready)
{
    const auto show = dragVisible && ready;

    for (auto& overlay : dragOverlays)
    {
        if (overlay == nullptr || overlay->isVisible() == show)
            continue;

        overlay->setVisible (show);

        if (show)
            bringNativeDragOverlayToFront (*overlay);
    }
}
