#pragma once

// What the X server says about windows, asked on a connection of the test's
// own, in device pixels of the screen. Only for windows known to exist.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ScreenWindows
{
public:
    ScreenWindows();
    ~ScreenWindows();

    bool isOpen() const noexcept { return display != nullptr; }

    // The window's area on the screen; empty when it is not mapped.
    juce::Rectangle<int> area (void* window) const { return area ((unsigned long) (juce::pointer_sized_uint) window); }
    juce::Rectangle<int> area (unsigned long window) const;

    // The areas of the mapped input-only children of a window, such as the
    // editor's drag surfaces.
    std::vector<juce::Rectangle<int>> inputOnlyChildren (void* parent) const;

    // The colour shown at a point of the screen.
    juce::Colour colourAt (juce::Point<int> point) const;

private:
    struct _XDisplay* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScreenWindows)
};
