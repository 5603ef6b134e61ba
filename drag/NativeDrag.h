#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// An invisible surface that the editor lays over one of the page's drag zones.
// `action` is the file provider: called with false on a click and once with
// true when a press turns into a drag, whereupon the returned file (if it
// exists) is dragged out of the window as a copy. `hover` is told true when the
// pointer enters the surface and false when it leaves. Either may be empty.
std::unique_ptr<juce::Component> makeNativeDragOverlay (std::function<juce::File (bool)> action,
                                                        std::function<void (bool)> hover);

// Restacks the surface's native window above every sibling, in particular
// above the web view's window. Does nothing for any other component.
void bringNativeDragOverlayToFront (juce::Component&);

// Places the surface's native window again, for a change that moved it on
// screen without changing its bounds (a new transform above it).
void updateNativeDragOverlay (juce::Component&);

// Starts a drag of `file` out of the window as a copy, from `source`'s window,
// provided the file exists, the left button is held and the pointer can be
// taken (a button held over the web view leaves the pointer with the web view).
// Runs on the surfaces' connection, so it needs a surface alive. Returns
// whether a drag started.
bool startExternalFileDrag (const juce::File& file, juce::Component& source);
