// Region fill: a span flood that uses the screen as its record.
//
// The fill keeps no map of visited pixels. A run of non-border pixels is
// painted and carried further only when painting it changes a pixel (its
// changed flag), so a span holding nothing but fill-colour pixels stops the
// flood there; only the seed's own span always goes one row up and one row
// down. Pending spans wait in a first-in, first-out queue of entries (a
// span and the direction of the row to scan next to it); the queue grows as
// needed and "Out of memory" is raised only when it cannot.
//
// The scans never leave columns 0..639, and an entry whose next row lies
// outside rows 0..479 is dropped, so the fill stays in the drawing area.
//
// Where a span on the next row reaches h >= 2 pixels past the end of the
// entry's span, the row behind has not been looked at under its last h - 1
// pixels, and those are queued in the opposite direction. That holds for a
// span ended by column 639 as well as for one ended by a border pixel, so
// a region that holds no fill-colour pixel is filled whole.

#include <cstring>
#include <deque>
#include <new>

#include "canvas/Canvas.h"
#include "canvas/Clipping.h"
#include "canvas/PointPlacement.h"

namespace hysgraf {

namespace {

enum class Direction { Up, Down };

Direction opposite(Direction direction) { return direction == Direction::Up ? Direction::Down : Direction::Up; }

struct Entry {
    int row;
    int left;
    int width;
    Direction direction;
};

struct RightScan {
    bool found = false;
    int left = 0;
    int width = 0;
    bool changed = false;
    int budgetLeft = 0;
    // The border pixel that ended the span, or column 639 when the span ran
    // up to the edge.
    int end = 0;
};

struct LeftScan {
    bool found = false;
    int left = 0;
    int width = 0;
    bool changed = false;
};

class RegionFill {
public:
    RegionFill(Raster& raster, std::uint8_t fillColour, std::uint8_t borderColour)
        : raster_(raster)
        , fillColour_(fillColour)
        , borderColour_(borderColour)
    {
    }

    void run(int seedColumn, int seedRow)
    {
        const RightScan right = scanRight(seedRow, seedColumn, 1);
        if (!right.found)
            return;
        const LeftScan left = scanLeft(seedRow, right.left);
        const int spanLeft = left.found ? left.left : right.left;
        const int spanWidth = left.width + right.width;
        enqueue(Entry{seedRow, spanLeft, spanWidth, Direction::Down});
        process(Entry{seedRow, spanLeft, spanWidth, Direction::Up});
        while (!queue_.empty()) {
            const Entry entry = queue_.front();
            queue_.pop_front();
            process(entry);
        }
    }

private:
    bool isBorder(const std::uint8_t* line, int column) const { return line[column] == borderColour_; }

    // Paints columns [left, left + width) of the row when one of them is not
    // yet the fill colour, and tells whether it did.
    bool paintIfChanged(std::uint8_t* line, int left, int width)
    {
        // Without an early exit the test runs over whole vectors.
        std::uint8_t difference = 0;
        for (int column = left; column < left + width; ++column)
            difference |= static_cast<std::uint8_t>(line[column] ^ fillColour_);
        if (difference == 0)
            return false;
        std::memset(line + left, fillColour_, static_cast<std::size_t>(width));
        return true;
    }

    // Finds the span at or right of `start`: border pixels are skipped while
    // more than one pixel of the budget (the columns of the entry's span
    // still ahead) is left. The span then runs up to the next border pixel or
    // column 639 and is painted if that changes it.
    RightScan scanRight(int row, int start, int budget)
    {
        std::uint8_t* line = raster_.row(row).data();
        RightScan scan;
        int column = start;
        while (isBorder(line, column) && budget > 1 && column != lastColumn) {
            --budget;
            ++column;
        }
        if (isBorder(line, column))
            return scan;
        scan.found = true;
        scan.left = column;
        // The span's last pixel: the one before the next border pixel, or 639.
        if (column < lastColumn) {
            const void* border = std::memchr(line + column + 1, borderColour_, static_cast<std::size_t>(lastColumn - column));
            column = border == nullptr ? lastColumn : static_cast<int>(static_cast<const std::uint8_t*>(border) - line) - 1;
        }
        scan.width = column - scan.left + 1;
        scan.end = column == lastColumn ? lastColumn : column + 1;
        scan.changed = paintIfChanged(line, scan.left, scan.width);
        scan.budgetLeft = budget;
        return scan;
    }

    // Finds the run left of a span's leftmost pixel, up to the next border
    // pixel or column 0, and paints it if that changes it.
    LeftScan scanLeft(int row, int spanLeft)
    {
        std::uint8_t* line = raster_.row(row).data();
        LeftScan scan;
        if (spanLeft - 1 < firstColumn || isBorder(line, spanLeft - 1))
            return scan;
        int column = spanLeft - 1;
        while (column > firstColumn && !isBorder(line, column - 1))
            --column;
        scan.found = true;
        scan.left = column;
        scan.width = spanLeft - column;
        scan.changed = paintIfChanged(line, scan.left, scan.width);
        return scan;
    }

    void enqueue(const Entry& entry)
    {
        try {
            queue_.push_back(entry);
        } catch (const std::bad_alloc&) {
            throw FatalError(ErrorCode::OutOfMemory, Location{0x5300, 0x0002});
        }
    }

    // Scans the row next to the entry's span in its direction: the spans
    // found under it are painted and queued to go on the same way; a run
    // that reaches past either end of the entry's span also queues the part
    // of it that the row behind has not seen, in the opposite direction.
    void process(const Entry& entry)
    {
        const int row = entry.row + (entry.direction == Direction::Up ? -1 : 1);
        if (row < firstRow || row > lastRow)
            return;
        RightScan right = scanRight(row, entry.left, entry.width);
        if (!right.found)
            return;
        const LeftScan left = scanLeft(row, right.left);
        if (left.changed && left.width >= 2)
            enqueue(Entry{row, left.left, left.width, opposite(entry.direction)});
        if (left.changed || right.changed)
            enqueue(Entry{row, left.found ? left.left : right.left, left.width + right.width, entry.direction});

        for (;;) {
            // How far the entry's span reaches past this span (negative: how
            // far this span reaches past the entry's). At -1 the one pixel
            // past has the border pixel that ended the entry's span behind it.
            const int beyond = right.budgetLeft - right.width;
            if (beyond == 0 || beyond == -1)
                return;
            if (beyond <= -2) {
                // The span runs h pixels past the entry's span; the row behind
                // still waits under its last h - 1 pixels.
                const int reach = -beyond - 1;
                enqueue(Entry{row, right.left + right.width - reach, reach, opposite(entry.direction)});
                return;
            }
            right = scanRight(row, right.end, beyond);
            if (!right.found)
                return;
            if (right.changed)
                enqueue(Entry{row, right.left, right.width, entry.direction});
        }
    }

    Raster& raster_;
    std::uint8_t fillColour_;
    std::uint8_t borderColour_;
    std::deque<Entry> queue_;
};

} // namespace

void Canvas::fillRegion(WorldPoint seed, std::int16_t fillColour, std::int16_t borderColour)
{
    requireGraphicsMode(Location{0x5300, 0x0001});
    const Placement placement = placePoint(seed);
    if (!placement.inside)
        return;
    const std::uint8_t fill = resolveColour(fillColour);
    const std::uint8_t border = borderColour == -1 ? fill : resolveColour(borderColour);
    try {
        RegionFill region(raster_, fill, border);
        region.run(placement.column, placement.row);
    } catch (const std::bad_alloc&) {
        throw FatalError(ErrorCode::OutOfMemory, Location{0x5300, 0x0003});
    }
}

} // namespace hysgraf
