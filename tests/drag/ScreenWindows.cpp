/*
 * Asks the X server where windows sit and what colour a screen pixel has, over a single connection
 * opened in the constructor and closed in the destructor. Without that connection each query
 * returns an empty value instead of failing. inputOnlyChildren filters a window's children by
 * class, then relies on area to leave out the unmapped ones.
 */
#include "ScreenWindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

ScreenWindows::ScreenWindows() : display (XOpenDisplay (nullptr)) {}

ScreenWindows::~ScreenWindows()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

juce::Rectangle<int> ScreenWindows::area (unsigned long window) const
{
    XWindowAttributes attributes {};

    if (display == nullptr || window == 0 || ! XGetWindowAttributes (display, window, &attributes)
        || attributes.map_state != IsViewable)
        return {};

    // A window's own x and y are relative to its parent, so its origin is translated to root
    // coordinates. The call demands child, which goes unread.
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates (display, window, attributes.root, 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

std::vector<juce::Rectangle<int>> ScreenWindows::inputOnlyChildren (void* parent) const
{
    std::vector<juce::Rectangle<int>> found;
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned int count = 0;

    if (display == nullptr
        || ! XQueryTree (display, (Window) (juce::pointer_sized_uint) parent, &root, &parentOfParent, &children, &count))
        return found;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, children[i], &attributes) && attributes.c_class == InputOnly)
            if (auto a = area (children[i]); ! a.isEmpty())
                found.push_back (a);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

juce::Colour ScreenWindows::colourAt (juce::Point<int> point) const
{
    if (display == nullptr)
        return {};

    auto* image = XGetImage (display, DefaultRootWindow (display), point.x, point.y, 1, 1, AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    // Reads red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, so 0xff8000 gives
    // 255, 128, 0. This presumes a screen whose pixels use that layout.
    const auto pixel = XGetPixel (image, 0, 0);
    XDestroyImage (image);
    return juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff), (juce::uint8) (pixel & 0xff));
}
