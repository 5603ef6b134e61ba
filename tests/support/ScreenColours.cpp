/*
 * Finds the window's origin in root coordinates, clamps its area to the default screen and samples
 * the root image there, so anything covering the window is counted too. The set is empty when no
 * image is returned.
 */
#include "ScreenColours.h"

#include <X11/Xutil.h>

#include <algorithm>

namespace testhost
{
std::set<unsigned long> coloursOnScreen (Display* display, ::Window window, int windowWidth, int windowHeight)
{
    const auto root = DefaultRootWindow (display);
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (display, window, root, 0, 0, &x, &y, &child);

    const auto screenWidth = DisplayWidth (display, DefaultScreen (display));
    const auto screenHeight = DisplayHeight (display, DefaultScreen (display));
    // XGetImage raises BadMatch for an area reaching off the screen. With x at 1800 on a screen
    // 1920 wide, a window 400 wide is read only 120 wide.
    const auto left = std::clamp (x, 0, screenWidth - 1), top = std::clamp (y, 0, screenHeight - 1);
    const auto width = std::clamp (windowWidth, 1, screenWidth - left);
    const auto height = std::clamp (windowHeight, 1, screenHeight - top);

    std::set<unsigned long> colours;

    if (auto* image = XGetImage (display, root, left, top, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
    {
        for (int row = 0; row < height; row += 3)
            for (int column = 0; column < width; column += 3)
                colours.insert (XGetPixel (image, column, row) & 0xffffff);

        XDestroyImage (image);
    }

    return colours;
}
} // namespace testhost
