// Circles: the midpoint ring of a whole-pixel radius about a pixel centre.
//
// The radius is given in world units along x and becomes pixels through the
// horizontal scale alone (the pixels of the canvas are square). The ring is
// rasterised in integers; the loop plots eight symmetric points per step
// while x < y and once more at the first x >= y, which sets the pixels of
// the common midpoint circle. Points on the axes and diagonals are plotted
// twice, which sets nothing extra.

#include <cmath>

#include "canvas/Canvas.h"
#include "canvas/Clipping.h"
#include "canvas/PointPlacement.h"
#include "common/Arithmetic.h"

namespace hysgraf {

void Canvas::drawCircle(WorldPoint centre, float radius, std::int16_t colour)
{
    requireGraphicsMode(Location{0x5200, 0x0001});
    // The centre becomes lastPoint before any check can refuse the call.
    const Placement pixel = placePoint(centre);
    if (colour < -1)
        throw FatalError(ErrorCode::IllegalFunctionCall, Location{0x5200, 0x0002});
    // Every value with the sign bit set is refused, negative zero included.
    if (std::signbit(radius))
        throw FatalError(ErrorCode::IllegalFunctionCall, Location{0x5200, 0x0003});
    // Rounded as every pixel value is (PixelRounding.h).
    const Extended pixels = std::rint(Extended(radius) * Extended(window_.pixelsPerUnitX));
    if (!(pixels <= 32767.0L))
        throw FatalError(ErrorCode::Overflow, Location{0x5200, 0x0004});
    const auto r = static_cast<std::int32_t>(pixels);
    const std::uint8_t resolved = resolveColour(colour);

    const std::int32_t cx = pixel.column;
    const std::int32_t cy = pixel.row;
    const bool wholeRingInside = cx - r >= firstColumn && cx + r <= lastColumn && cy - r >= firstRow && cy + r <= lastRow;
    const auto plot = [&](std::int32_t column, std::int32_t row) {
        if (wholeRingInside || isInDrawingArea(column, row))
            raster_.set(column, row, resolved);
    };

    std::int32_t x = 0;
    std::int32_t y = r;
    std::int32_t d = 1 - r;
    for (;;) {
        plot(cx + x, cy + y);
        plot(cx + x, cy - y);
        plot(cx - x, cy + y);
        plot(cx - x, cy - y);
        plot(cx + y, cy + x);
        plot(cx + y, cy - x);
        plot(cx - y, cy + x);
        plot(cx - y, cy - x);
        if (x >= y)
            break;
        if (d >= 0) {
            d = d - 2 * y + 2;
            --y;
        }
        d = d + 2 * x + 3;
        ++x;
    }
}

} // namespace hysgraf
