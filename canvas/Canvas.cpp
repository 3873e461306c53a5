// The canvas state: the graphics mode, the world window with its four
// mappings, the point placement and the colour rule. The forward mappings
// and the placement are inline, in PointPlacement.h.
//
// All mapping arithmetic is carried in extended precision from the
// single-precision coordinate and the double-precision window values, and
// rounded once: to a whole pixel (halves to even) or to single precision.

#include <algorithm>
#include <cmath>
#include <utility>

#include "canvas/Canvas.h"
#include "canvas/Clipping.h"
#include "canvas/PixelRounding.h"
#include "canvas/PointPlacement.h"
#include "common/Arithmetic.h"

namespace hysgraf {

namespace {

// A rounded pixel position as the canvas keeps it. Beyond 32 bits is
// "Overflow"; beyond 16 bits the position is clamped (see Canvas.h).
std::int16_t toPixelPosition(std::int64_t rounded)
{
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(rounded, -32768, 32767));
}

} // namespace

std::int16_t clampedPixelPosition(Extended value, Location where)
{
    return toPixelPosition(roundToPixels(value, where));
}

std::int16_t clampedNegatedPixelPosition(Extended value, Location where)
{
    return toPixelPosition(-std::int64_t{roundToPixels(value, where)});
}

Canvas::Canvas() = default;

void Canvas::setGraphicsMode()
{
    if (graphicsMode_)
        return;
    graphicsMode_ = true;
    // Every pixel is already 0: the raster is made so, nothing writes to it
    // outside the mode, and the mode is entered only once.
    raster_.prepareForDrawing();
    window_ = WorldWindow{};
    forgetPlacements();
    lineStyle_ = 0xFFFF;
    defaultForeground_ = 15;
    lastPixel_ = PixelPoint{(lastColumn + 1) / 2, (lastRow + 1) / 2};
    lastWorld_ = WorldPoint{static_cast<float>(lastPixel_.column), static_cast<float>(lastPixel_.row)};
    textCursor_ = TextCursor{};
}

void Canvas::forgetPlacements()
{
    lastPixelIsPlaced_ = false;
    placedRows_[0].valid = false;
    placedRows_[1].valid = false;
}

bool Canvas::inGraphicsMode() const { return graphicsMode_; }

void Canvas::raiseNotInGraphicsMode(Location where)
{
    throw FatalError(ErrorCode::IllegalFunctionCall, where);
}

void Canvas::setWorldWindow(float x1, float y1, float x2, float y2, YDirection direction)
{
    requireGraphicsMode(Location{0x5000, 0x0001});
    // The old window is gone even when the new one is refused.
    window_ = WorldWindow{};
    forgetPlacements();

    double left = x1;
    double bottom = y1;
    double right = x2;
    double top = y2;
    if (left == right || bottom == top)
        throw FatalError(ErrorCode::IllegalFunctionCall, Location{0x5000, 0x0002});
    if (left > right)
        std::swap(left, right);
    if (bottom > top)
        std::swap(bottom, top);

    WorldWindow window;
    window.active = true;
    window.yDown = direction == YDirection::Down;
    window.x1 = left;
    window.y1 = bottom;
    window.x2 = right;
    window.y2 = top;
    // Each reciprocal comes from the unrounded quotient, not from the double
    // that is kept of it.
    const Extended scaleX = 639.0L / (Extended(right) - Extended(left));
    const Extended scaleY = 479.0L / (Extended(top) - Extended(bottom));
    window.pixelsPerUnitX = static_cast<double>(scaleX);
    window.unitsPerPixelX = static_cast<double>(1.0L / scaleX);
    window.pixelsPerUnitY = static_cast<double>(scaleY);
    window.unitsPerPixelY = static_cast<double>(1.0L / scaleY);
    window_ = window;
    forgetPlacements();

    // lastPoint stays on its pixel and is re-expressed in the new world.
    lastWorld_ = WorldPoint{unmapX(lastPixel_.column), unmapY(lastPixel_.row)};
}

float Canvas::unmapX(float pixels) const
{
    const std::int32_t count = roundToPixels(Extended(pixels), Location{0x5000, 0x0012});
    if (!window_.active)
        return storeSingle(Extended(count), Location{0x5000, 0x0014});
    return storeSingle(Extended(window_.x1) + Extended(count) * Extended(window_.unitsPerPixelX), Location{0x5000, 0x0014});
}

float Canvas::unmapY(float pixels) const
{
    const std::int32_t count = roundToPixels(Extended(pixels), Location{0x5000, 0x0013});
    if (!window_.active)
        return storeSingle(Extended(count), Location{0x5000, 0x0015});
    if (window_.yDown)
        return storeSingle(Extended(window_.y1) + Extended(count) * Extended(window_.unitsPerPixelY), Location{0x5000, 0x0015});
    return storeSingle(Extended(window_.y2) - Extended(count) * Extended(window_.unitsPerPixelY), Location{0x5000, 0x0015});
}

std::int16_t Canvas::worldToPixelX(float x) const
{
    requireGraphicsMode(Location{0x5000, 0x0003});
    return mapX(x);
}

std::int16_t Canvas::worldToPixelY(float y) const
{
    requireGraphicsMode(Location{0x5000, 0x0004});
    return mapY(y);
}

float Canvas::pixelToWorldX(float pixels) const
{
    requireGraphicsMode(Location{0x5000, 0x0005});
    return unmapX(pixels);
}

float Canvas::pixelToWorldY(float pixels) const
{
    requireGraphicsMode(Location{0x5000, 0x0006});
    return unmapY(pixels);
}

PixelPoint Canvas::lastPixel() const { return lastPixel_; }
WorldPoint Canvas::lastWorld() const { return lastWorld_; }

std::uint8_t Canvas::pixel(int column, int row) const
{
    if (!isInDrawingArea(column, row))
        throw FatalError(ErrorCode::IllegalFunctionCall, Location{0x5000, 0x0020});
    return raster_.get(column, row);
}

std::span<const std::uint8_t> Canvas::pixels() const { return raster_.all(); }

float pixelWidthToWorld(const Canvas& canvas, float pixels)
{
    const Extended far = canvas.pixelToWorldX(pixels);
    const Extended near = canvas.pixelToWorldX(0.0f);
    return storeSingle(far - near, Location{0x5000, 0x0016});
}

float pixelHeightToWorld(const Canvas& canvas, float pixels)
{
    const Extended far = canvas.pixelToWorldY(pixels);
    const Extended near = canvas.pixelToWorldY(0.0f);
    return storeSingle(far - near, Location{0x5000, 0x0017});
}

} // namespace hysgraf
