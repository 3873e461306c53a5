// Lines and boxes.
//
// A line is clipped (Clipping.h), then set as one run when it lies on a
// row and the style is solid, otherwise walked pixel by pixel from its end
// with the smaller column (a vertical line from its top end). The walk
// keeps an error term in steps of a quarter pixel, so a flat line moves to
// the next row as soon as the exact line lies a quarter pixel or more
// beyond the current one; a steep line moves column the same way. Before
// each walked pixel the line style register is rotated left by one bit and
// the pixel is set only when the bit that left the top was 1.

#include <algorithm>
#include <cstring>
#include <cstdlib>

#include "canvas/Canvas.h"
#include "canvas/Clipping.h"
#include "canvas/PointPlacement.h"

namespace hysgraf {

namespace {

constexpr std::uint16_t solidStyle = 0xFFFF;

// Takes the next bit of the style register: rotates it left by one and
// tells whether the bit rotated out of the top was set.
bool nextStyleBit(std::uint16_t& style)
{
    const bool set = (style & 0x8000) != 0;
    style = static_cast<std::uint16_t>((style << 1) | (style >> 15));
    return set;
}

void setRun(Raster& raster, int row, int fromColumn, int toColumn, std::uint8_t colour)
{
    std::uint8_t* const run = raster.row(row).data() + fromColumn;
    // The rows of a label cell are three pixels: stored as they are, where a
    // call of memset would cost more than the stores.
    switch (toColumn - fromColumn) {
    case 0:
        run[0] = colour;
        return;
    case 1:
        run[0] = run[1] = colour;
        return;
    case 2:
        run[0] = run[1] = run[2] = colour;
        return;
    default:
        std::memset(run, colour, static_cast<std::size_t>(toColumn - fromColumn + 1));
    }
}

// Returns the style register as the walk leaves it. The register is kept in
// a local while walking: the pixel stores could otherwise alias it.
std::uint16_t walkSegment(Raster& raster, Segment segment, std::uint8_t colour, std::uint16_t style)
{
    // Start at the end with the smaller column; a vertical line at its top.
    if (segment.column1 > segment.column2 || (segment.column1 == segment.column2 && segment.row1 > segment.row2)) {
        std::swap(segment.column1, segment.column2);
        std::swap(segment.row1, segment.row2);
    }
    int column = segment.column1;
    int row = segment.row1;
    const int dx = segment.column2 - segment.column1;
    const int dy = std::abs(segment.row2 - segment.row1);
    const int rowStep = segment.row2 >= segment.row1 ? 1 : -1;

    if (dx == 0) {
        for (int i = 0; i <= dy; ++i, row += rowStep) {
            if (nextStyleBit(style))
                raster.set(column, row, colour);
        }
    } else if (dy < dx) {
        int error = 4 * dy - dx;
        for (int i = 0; i <= dx; ++i, ++column) {
            if (nextStyleBit(style))
                raster.set(column, row, colour);
            if (error >= 0) {
                error += 4 * (dy - dx);
                row += rowStep;
            } else {
                error += 4 * dy;
            }
        }
    } else {
        int error = 4 * dx - dy;
        for (int i = 0; i <= dy; ++i, row += rowStep) {
            if (nextStyleBit(style))
                raster.set(column, row, colour);
            if (error >= 0) {
                error += 4 * (dx - dy);
                ++column;
            } else {
                error += 4 * dx;
            }
        }
    }
    return style;
}

} // namespace

void Canvas::drawSegment(std::int32_t column1, std::int32_t row1, std::int32_t column2, std::int32_t row2, std::uint8_t colour)
{
    const std::optional<Segment> clipped = clipSegment(Segment{column1, row1, column2, row2});
    if (!clipped)
        return;
    if (clipped->row1 == clipped->row2 && lineStyle_ == solidStyle) {
        setRun(raster_, clipped->row1, std::min(clipped->column1, clipped->column2),
            std::max(clipped->column1, clipped->column2), colour);
        return;
    }
    lineStyle_ = walkSegment(raster_, *clipped, colour, lineStyle_);
}

void Canvas::drawLine(WorldPoint from, WorldPoint to, std::int16_t colour, std::uint16_t style)
{
    requireGraphicsMode(Location{0x5100, 0x0001});
    const Placement first = placePoint(from);
    const Placement second = placePoint(to);
    lineStyle_ = style;
    drawSegment(first.column, first.row, second.column, second.row, resolveColour(colour));
    lineStyle_ = solidStyle;
}

void Canvas::drawBox(WorldPoint corner1, WorldPoint corner2, std::int16_t colour, std::uint16_t style, BoxMode mode)
{
    requireGraphicsMode(Location{0x5100, 0x0002});
    const Placement first = placePoint(corner1);
    const Placement second = placePoint(corner2);
    lineStyle_ = style;
    const std::uint8_t resolved = resolveColour(colour);

    switch (mode) {
    case BoxMode::Outlined:
        // Four edges, each clipped by itself; the style runs on from one
        // edge into the next.
        drawSegment(first.column, second.row, second.column, second.row, resolved);
        drawSegment(first.column, first.row, second.column, first.row, resolved);
        drawSegment(second.column, first.row, second.column, second.row, resolved);
        drawSegment(first.column, first.row, first.column, second.row, resolved);
        break;
    case BoxMode::Filled:
        if (const std::optional<Box> box = clipBox(first.column, first.row, second.column, second.row)) {
            for (int row = box->firstRow; row <= box->lastRow; ++row)
                setRun(raster_, row, box->firstColumn, box->lastColumn, resolved);
        }
        break;
    default:
        lineStyle_ = solidStyle;
        throw FatalError(ErrorCode::IllegalFunctionCall, Location{0x5100, 0x0003});
    }
    lineStyle_ = solidStyle;
}

} // namespace hysgraf
