// JUCE's own loop (the Standalone's, an LV2 UI's) collects the callbacks of
// every descriptor that is ready before it runs any. One that runs first may
// close the editor, and with its last surface end the surfaces' connection,
// while that connection's callback, collected in the same poll, is still due.
// The address build shows a callback that reaches the deleted connection.

#include "Desktop.h"

#include "drag/NativeDrag.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace
{
TEST (DragSurfaceEnd, TheSurfacesCallbackDoesNothingOnceAnEarlierOneClosedTheLastSurface)
{
    // Made before the surfaces' connection: the loop runs the callbacks in the
    // order of their descriptors, so this one comes first.
    int closer[2];
    ASSERT_EQ (::pipe (closer), 0);

    juce::Component window;
    window.setOpaque (true);
    window.addToDesktop (0);
    window.setBounds (40, 40, 300, 200);
    window.setVisible (true);

    auto surface = makeNativeDragOverlay ([] (bool) { return juce::File(); }, [] (bool) {});
    window.addAndMakeVisible (*surface);
    surface->setBounds (20, 20, 100, 50);
    desktop::pump (300);

    juce::LinuxEventLoop::registerFdCallback (closer[0], [&surface] (int fd)
    {
        char byte;
        [[maybe_unused]] const auto n = ::read (fd, &byte, 1);
        surface.reset();
    });

    // A window mapped beside the surface's: the surfaces' connection hears of it.
    auto* x = xcb_connect (nullptr, nullptr);
    ASSERT_EQ (xcb_connection_has_error (x), 0);
    const auto parent = (xcb_window_t) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    const auto sibling = xcb_generate_id (x);
    xcb_create_window (x, XCB_COPY_FROM_PARENT, sibling, parent, 0, 0, 10, 10, 0,
                       XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window (x, sibling);
    std::free (xcb_get_input_focus_reply (x, xcb_get_input_focus (x), nullptr));

    // No message loop from the window's mapping to here: both descriptors are
    // ready when the loop next polls.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    ASSERT_EQ (::write (closer[1], "x", 1), 1);
    desktop::pump (300);

    EXPECT_EQ (surface, nullptr);

    juce::LinuxEventLoop::unregisterFdCallback (closer[0]);
    ::close (closer[0]);
    ::close (closer[1]);
    xcb_disconnect (x);
    window.removeFromDesktop();
}
} // namespace
