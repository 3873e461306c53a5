#pragma once
// The point placement and the forward mappings, inline for the drawing
// operations of canvas/: every operation maps each of its points, and a
// glyph of a label costs three placements. As calls of their own the
// placement's result came back through the stack, in stores and loads of
// different widths that the processor cannot forward, and the stalls cost
// more than the mapping itself.
//
// The arithmetic is the one described in Canvas.cpp: the single-precision
// coordinate and the double-precision window values in extended precision,
// one subtraction, one multiplication, one rounding (PixelRounding.h).

#include <bit>
#include <cstdint>

#include "canvas/Canvas.h"
#include "canvas/Clipping.h"
#include "canvas/PixelRounding.h"
#include "common/Arithmetic.h"

namespace hysgraf {

inline void Canvas::requireGraphicsMode(Location where) const
{
    if (!graphicsMode_) [[unlikely]]
        raiseNotInGraphicsMode(where);
}

inline std::int16_t Canvas::mapX(float x) const
{
    constexpr Location overflow{0x5000, 0x0010};
    if (!window_.active)
        return pixelPosition(Extended(x), overflow);
    return pixelPosition((Extended(x) - Extended(window_.x1)) * Extended(window_.pixelsPerUnitX), overflow);
}

inline std::int16_t Canvas::mapY(float y) const
{
    constexpr Location overflow{0x5000, 0x0011};
    if (!window_.active)
        return pixelPosition(Extended(y), overflow);
    if (window_.yDown)
        return pixelPosition((Extended(y) - Extended(window_.y1)) * Extended(window_.pixelsPerUnitY), overflow);
    // Rows count down from the top edge y2: the negated rounding of the
    // distance below it.
    return negatedPixelPosition((Extended(y) - Extended(window_.y2)) * Extended(window_.pixelsPerUnitY), overflow);
}

// -1 is the default foreground; otherwise the low byte, 15 above 15.
inline std::uint8_t Canvas::resolveColour(std::int16_t colour) const
{
    if (colour == -1)
        return defaultForeground_;
    const auto low = static_cast<std::uint8_t>(colour & 0xFF);
    return low > 15 ? std::uint8_t{15} : low;
}

// mapY through the two remembered rows: the mapping is a function of the
// value's bits and the window alone, so a remembered row is the row. A
// value that fails to map raises before anything is remembered.
inline std::int16_t Canvas::placeRow(float y)
{
    const auto bits = std::bit_cast<std::uint32_t>(y);
    if (placedRows_[0].valid && placedRows_[0].bits == bits)
        return placedRows_[0].row;
    if (placedRows_[1].valid && placedRows_[1].bits == bits)
        return placedRows_[1].row;
    const std::int16_t row = mapY(y);
    placedRows_[1] = placedRows_[0];
    placedRows_[0] = PlacedRow{bits, row, true};
    return row;
}

// A label puts each glyph at the corner its cell's box was placed at last,
// so a point equal bit for bit to lastPoint's world values, under the window
// that placed it, takes lastPoint's pixel: the mapping is a function of the
// point's bits and the window alone.
inline Canvas::Placement Canvas::placePoint(WorldPoint point)
{
    if (lastPixelIsPlaced_ && std::bit_cast<std::uint64_t>(point) == std::bit_cast<std::uint64_t>(lastWorld_))
        return Placement{lastPixel_.column, lastPixel_.row, isInDrawingArea(lastPixel_.column, lastPixel_.row)};
    const std::int16_t column = mapX(point.x);
    const std::int16_t row = placeRow(point.y);
    lastPixel_ = PixelPoint{column, row};
    lastWorld_ = point;
    lastPixelIsPlaced_ = true;
    return Placement{column, row, isInDrawingArea(column, row)};
}

} // namespace hysgraf
