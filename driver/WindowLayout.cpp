#include "driver/WindowLayout.h"

#include <algorithm>
#include <cmath>

#include "canvas/Canvas.h"

namespace hysgraf {
namespace {

// Room left on the desktop for the title bar and borders that the window
// manager adds around the window; SDL only learns their size once the
// window is on the screen.
constexpr int frameAllowanceWidth = 16;
constexpr int frameAllowanceHeight = 64;

// Whether every byte belongs to a sequence of the UTF-8 form (a lead byte
// and its continuation bytes). Text in another 8-bit encoding almost never
// passes.
bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1
            : lead >= 0xC2 && lead <= 0xDF     ? 2
            : lead >= 0xE0 && lead <= 0xEF     ? 3
            : lead >= 0xF0 && lead <= 0xF4     ? 4
                                               : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

} // namespace

std::string windowTitle(std::string_view dataFileName)
{
    std::string title = "HYSGRAF - ";
    if (isUtf8(dataFileName))
        return title.append(dataFileName);
    for (const char c : dataFileName) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x80) {
            title += c;
        } else {
            title += static_cast<char>(0xC0 | code >> 6);
            title += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return title;
}

int windowScale(int usableWidth, int usableHeight)
{
    return windowScale(usableWidth, usableHeight, canvasWidth, canvasHeight);
}

int windowScale(int usableWidth, int usableHeight, int pictureWidth, int pictureHeight)
{
    const int across = (usableWidth - frameAllowanceWidth) / pictureWidth;
    const int down = (usableHeight - frameAllowanceHeight) / pictureHeight;
    return std::max(1, std::min(across, down));
}

int pageDotsPerInch(int usableWidth, int usableHeight, double pageWidth, double pageHeight, int smallest, int largest)
{
    // As the raster page counts them.
    const auto pixels = [](double millimetres, int dotsPerInch) {
        const double pixelsPerMillimetre = dotsPerInch / 25.4;
        return static_cast<long long>(std::ceil(millimetres * pixelsPerMillimetre));
    };
    for (int dotsPerInch = largest; dotsPerInch > smallest; --dotsPerInch) {
        if (pixels(pageWidth, dotsPerInch) <= usableWidth - frameAllowanceWidth
            && pixels(pageHeight, dotsPerInch) <= usableHeight - frameAllowanceHeight)
            return dotsPerInch;
    }
    return smallest;
}

CanvasPlacement placeCanvas(int width, int height) { return placeCanvas(width, height, canvasWidth, canvasHeight); }

CanvasPlacement placeCanvas(int width, int height, int pictureWidth, int pictureHeight)
{
    const int scale = std::max(1, std::min(width / pictureWidth, height / pictureHeight));
    CanvasPlacement place;
    place.width = pictureWidth * scale;
    place.height = pictureHeight * scale;
    place.x = (width - place.width) / 2;
    place.y = (height - place.height) / 2;
    return place;
}

} // namespace hysgraf
