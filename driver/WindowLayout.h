#pragma once
// The window's layout rules, apart from SDL so that they can be tested
// without a display: the title, the whole-number scale for the desktop, and
// where the canvas goes in a resized window.

#include <string>
#include <string_view>

namespace hysgraf {

// "HYSGRAF - " and dataFileName, as UTF-8 for the window system. A name
// that is not valid UTF-8 is taken as Latin-1, so no byte of it is lost.
std::string windowTitle(std::string_view dataFileName);

// The largest whole factor by which the canvas fits a usable desktop area
// of width by height pixels once room is left for the window's frame; at
// least 1.
int windowScale(int usableWidth, int usableHeight);
// The same for a picture of pictureWidth by pictureHeight pixels (the
// true-colour window); windowScale is this for the canvas.
int windowScale(int usableWidth, int usableHeight, int pictureWidth, int pictureHeight);

// The largest whole resolution, from smallest to largest dots per inch,
// at which a page of pageWidth by pageHeight millimetres fits a usable
// desktop area of width by height pixels with room for the window's frame:
// the picture of a print page for the true-colour window, whose every side
// has as many pixels as the page's raster (each side rounded up). smallest
// when not even that fits; the window then shows what fits of it.
int pageDotsPerInch(int usableWidth, int usableHeight, double pageWidth, double pageHeight, int smallest, int largest);

// Where the canvas goes in a window whose drawable area is width by height
// pixels: enlarged by the largest whole factor that fits (at least 1) and
// centred.
struct CanvasPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(const CanvasPlacement&, const CanvasPlacement&) = default;
};
CanvasPlacement placeCanvas(int width, int height);
// The same for a picture of pictureWidth by pictureHeight pixels.
CanvasPlacement placeCanvas(int width, int height, int pictureWidth, int pictureHeight);

} // namespace hysgraf
