#pragma once
// Clipping: where the drawing operations are kept inside the drawing area.
//
// Guarantee: a segment returned by clipSegment and a box returned by
// clipBox lie wholly inside the drawing area, columns 0..639 and rows
// 0..479; isInDrawingArea is the test for single points. The drawing
// operations write pixels only through these three, or within bounds they
// state themselves (the fill scans stop at columns 0 and 639 and rows 0 and
// 479; putImage refuses an image that does not fit and clips nothing), so
// no operation ever writes outside the raster.
//
// Coordinates come in as 32-bit values and the clipping arithmetic runs in
// 64 bits, so end points anywhere in the 16-bit pixel range clip exactly;
// nothing overflows however far a line reaches off the screen.

#include <cstdint>
#include <optional>

namespace hysgraf {

inline constexpr int firstColumn = 0;
inline constexpr int lastColumn = 639;
inline constexpr int firstRow = 0;
inline constexpr int lastRow = 479;

constexpr bool isInDrawingArea(std::int32_t column, std::int32_t row)
{
    return column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow;
}

struct Segment {
    std::int32_t column1, row1, column2, row2;
    friend constexpr bool operator==(const Segment&, const Segment&) = default;
};

// The part of the segment inside the drawing area, or nothing when none of
// it is. An end point outside is moved onto the edge of its first outside
// flag (left, right, top, bottom) with the other coordinate
// r + (r' - r) * (e - c) / (c' - c), the quotient rounded to the nearest
// whole number with halves away from zero, until both ends are inside or
// share a flag.
std::optional<Segment> clipSegment(Segment segment);

struct Box {
    std::int32_t firstColumn, firstRow, lastColumn, lastRow;
    friend constexpr bool operator==(const Box&, const Box&) = default;
};

// The box between two corners (in any order), with each corner moved into
// the drawing area; nothing when the box lies wholly outside it.
std::optional<Box> clipBox(std::int32_t column1, std::int32_t row1, std::int32_t column2, std::int32_t row2);

} // namespace hysgraf
