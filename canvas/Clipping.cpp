#include "canvas/Clipping.h"

#include <algorithm>

namespace hysgraf {

namespace {

enum OutsideFlag : unsigned { left = 1, right = 2, top = 4, bottom = 8 };

unsigned outsideCode(std::int32_t column, std::int32_t row)
{
    unsigned code = 0;
    if (column < firstColumn)
        code |= left;
    else if (column > lastColumn)
        code |= right;
    if (row < firstRow)
        code |= top;
    else if (row > lastRow)
        code |= bottom;
    return code;
}

// numerator / denominator rounded to the nearest whole number, halves away
// from zero. The denominator is never 0: the end point being moved lies
// outside the edge and the other end does not.
std::int64_t roundedQuotient(std::int64_t numerator, std::int64_t denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const std::int64_t quotient = numerator / denominator;
    const std::int64_t remainder = numerator % denominator;
    if (2 * (remainder < 0 ? -remainder : remainder) >= denominator)
        return quotient + (numerator < 0 ? -1 : 1);
    return quotient;
}

// The coordinate `across` of the point where the line from (along, across)
// to (otherAlong, otherAcross) meets the edge along = edge.
std::int32_t acrossAtEdge(std::int64_t along, std::int64_t across, std::int64_t otherAlong, std::int64_t otherAcross,
    std::int64_t edge)
{
    return static_cast<std::int32_t>(across + roundedQuotient((otherAcross - across) * (edge - along), otherAlong - along));
}

} // namespace

std::optional<Segment> clipSegment(Segment segment)
{
    for (;;) {
        const unsigned code1 = outsideCode(segment.column1, segment.row1);
        const unsigned code2 = outsideCode(segment.column2, segment.row2);
        if ((code1 | code2) == 0)
            return segment;
        if ((code1 & code2) != 0)
            return std::nullopt;

        const bool moveFirst = code1 != 0;
        const unsigned code = moveFirst ? code1 : code2;
        std::int32_t& column = moveFirst ? segment.column1 : segment.column2;
        std::int32_t& row = moveFirst ? segment.row1 : segment.row2;
        const std::int32_t otherColumn = moveFirst ? segment.column2 : segment.column1;
        const std::int32_t otherRow = moveFirst ? segment.row2 : segment.row1;

        // The moved coordinate lies between the two ends, so the segment only
        // ever shrinks and every value stays within the range it came in.
        if ((code & (left | right)) != 0) {
            const std::int32_t edge = (code & left) != 0 ? firstColumn : lastColumn;
            row = acrossAtEdge(column, row, otherColumn, otherRow, edge);
            column = edge;
        } else {
            const std::int32_t edge = (code & top) != 0 ? firstRow : lastRow;
            column = acrossAtEdge(row, column, otherRow, otherColumn, edge);
            row = edge;
        }
    }
}

std::optional<Box> clipBox(std::int32_t column1, std::int32_t row1, std::int32_t column2, std::int32_t row2)
{
    Box box{std::min(column1, column2), std::min(row1, row2), std::max(column1, column2), std::max(row1, row2)};
    if (box.lastColumn < firstColumn || box.firstColumn > lastColumn || box.lastRow < firstRow
        || box.firstRow > lastRow)
        return std::nullopt;
    box.firstColumn = std::max(box.firstColumn, firstColumn);
    box.firstRow = std::max(box.firstRow, firstRow);
    box.lastColumn = std::min(box.lastColumn, lastColumn);
    box.lastRow = std::min(box.lastRow, lastRow);
    return box;
}

} // namespace hysgraf
