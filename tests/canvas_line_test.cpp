// Lines and boxes: the walk, the row fast path, clipping, styles and boxes.

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "canvas/Canvas.h"
#include "canvas/CanvasText.h"

namespace hysgraf {
namespace {

// Pixel coordinates are world coordinates: no window is set.
class LineTest : public ::testing::Test {
protected:
    // This runs once per test, not per loop case, so a test that assigns a fresh Canvas must call
    // setGraphicsMode itself before drawing.
    void SetUp() override { canvas.setGraphicsMode(); }

    // Draws in colour 15, so every pixel the style lets through is nonzero and counts as set in
    // the helpers below.
    void line(int c1, int r1, int c2, int r2, std::uint16_t style = 0xFFFF)
    {
        canvas.drawLine({float(c1), float(r1)}, {float(c2), float(r2)}, 15, style);
    }

    // Colour 0 counts as unset, and a pixel drawn twice counts once. Where the count equals the
    // area of extentOfSet, that rectangle has no gaps.
    int countSet() const
    {
        int count = 0;
        for (const std::uint8_t pixel : canvas.pixels())
            count += pixel != 0;
        return count;
    }

    // The smallest rectangle that holds every set pixel.
    PixelRect extentOfSet() const
    {
        // The bounds start inside out, so the first set pixel replaces all four. If none is found,
        // right stays -1 and the result is the empty PixelRect{} that the tables write as {}.
        int left = canvasWidth, top = canvasHeight, right = -1, bottom = -1;
        for (int row = 0; row < canvasHeight; ++row) {
            for (int column = 0; column < canvasWidth; ++column) {
                if (canvas.pixel(column, row) != 0) {
                    left = std::min(left, column);
                    right = std::max(right, column);
                    top = std::min(top, row);
                    bottom = std::max(bottom, row);
                }
            }
        }
        return right < 0 ? PixelRect{} : PixelRect{left, top, right - left + 1, bottom - top + 1};
    }

    Canvas canvas;
};

// The pictures fix the exact walk, not just the nearest pixels: from (0, 0) to (4, 1), column 1
// lies at height 0.25 yet is set in row 1. Drawing from the other end must not shift any step.
TEST_F(LineTest, SlantedLinesSetTheSamePixelsFromEitherEnd)
{
    struct Case {
        int c1, r1, c2, r2;
        const char* picture;
    };
    const Case cases[] = {
        {0, 0, 4, 1,
            "#......\n"
            ".####..\n"
            ".......\n"
            ".......\n"},
        {0, 0, 10, 3,
            "#..........\n"
            ".####......\n"
            ".....###...\n"
            "........###\n"},
        {0, 3, 4, 0, // rising to the right
            "...##..\n"
            "..#....\n"
            ".#.....\n"
            "#......\n"},
        {0, 0, 3, 3, // an exact diagonal walks as a steep line
            "#......\n"
            ".#.....\n"
            "..#....\n"
            "...#...\n"},
    };
    for (const Case& c : cases) {
        for (const bool reversed : {false, true}) {
            canvas = Canvas{};
            canvas.setGraphicsMode();
            if (reversed)
                line(c.c2, c.r2, c.c1, c.r1);
            else
                line(c.c1, c.r1, c.c2, c.r2);
            // The picture is at least 7 columns wide, so the short cases also check that nothing
            // is set past the line's right end.
            const int width = std::max(c.c1, c.c2) + 1;
            EXPECT_EQ(toText(canvas, {0, 0, std::max(width, 7), 4}), c.picture)
                << "(" << c.c1 << ", " << c.r1 << ") to (" << c.c2 << ", " << c.r2 << ")"
                << (reversed ? " reversed" : "");
        }
    }
}

TEST_F(LineTest, SteepLinesStepColumnsLikeFlatLinesStepRows)
{
    // This is the first slanted case with columns and rows exchanged: column 1 holds rows 1 to 4,
    // as row 1 held columns 1 to 4 there.
    line(0, 0, 1, 4);
    EXPECT_EQ(toText(canvas, {0, 0, 3, 5}),
        "#..\n"
        ".#.\n"
        ".#.\n"
        ".#.\n"
        ".#.\n");
}

TEST_F(LineTest, AxisLinesIncludeBothEnds)
{
    struct Case {
        int c1, r1, c2, r2;
        PixelRect extent;
    };
    // Both ends count, so columns 137 to 388 give 388 - 137 + 1 = 252 pixels, and a line from a
    // point to itself sets one.
    const Case cases[] = {
        {137, 255, 388, 255, {137, 255, 252, 1}},
        {388, 255, 137, 255, {137, 255, 252, 1}},
        {12, 467, 12, 0, {12, 0, 1, 468}},
        {263, 184, 263, 184, {263, 184, 1, 1}},
    };
    for (const Case& c : cases) {
        canvas = Canvas{};
        canvas.setGraphicsMode();
        line(c.c1, c.r1, c.c2, c.r2);
        EXPECT_EQ(extentOfSet(), c.extent);
        EXPECT_EQ(countSet(), c.extent.width * c.extent.height);
    }
}

TEST_F(LineTest, ClippingMovesEndsOntoTheEdges)
{
    struct Case {
        const char* what;
        float c1, r1, c2, r2;
        int count;
        PixelRect extent;
    };
    // Across the left edge, the line reaches column 0 at row 100 and leaves columns 0 to 100, 101
    // pixels. Far off both sides, it climbs 200 rows in 40000 columns, passing row 200 at column 0
    // and about 203.2 at column 639, hence 4 rows. With ends clamped to 16 bits, the differences
    // are 65535, and their product exceeds a signed 32-bit integer.
    const Case cases[] = {
        {"off the top", 100, 100, 100, -20, 101, {100, 0, 1, 101}},
        {"wholly left", -10, 5, -3, 400, 0, {}},
        {"across the left edge", -100, 0, 100, 200, 101, {0, 100, 101, 101}},
        {"far off both sides", -20000, 100, 20000, 300, 640, {0, 200, 640, 4}},
        {"clamped ends, wide arithmetic", -40000, -40000, 40000, 40000, 480, {0, 0, 480, 480}},
        {"below and right", 700, 500, 800, 600, 0, {}},
    };
    for (const Case& c : cases) {
        canvas = Canvas{};
        canvas.setGraphicsMode();
        canvas.drawLine({c.c1, c.r1}, {c.c2, c.r2}, 15);
        EXPECT_EQ(countSet(), c.count) << c.what;
        EXPECT_EQ(extentOfSet(), c.extent) << c.what;
    }
    // The last case set no pixels, so its canvas is still blank and can be reused.
    canvas.drawLine({-100, 0}, {100, 200}, 15);
    EXPECT_EQ(canvas.pixel(0, 100), 15);
    EXPECT_EQ(canvas.pixel(0, 99), 0);
}

TEST_F(LineTest, ClippingQuotientRoundsHalvesAwayFromZero)
{
    // Both lines cross column 0 half way between two rows: the first at
    // row 0 + 0.5, which becomes 1, the second at row 1 - 0.5, which
    // becomes 0.
    line(-1, 0, 1, 1);
    // The clipped end lands in the same row as the end at column 1, so the line is flat. Rounding
    // halves to even would turn both quotients into 0 and give a sloping pair of pixels in each
    // picture.
    EXPECT_EQ(toText(canvas, {0, 0, 2, 2}),
        "..\n"
        "##\n");
    canvas = Canvas{};
    canvas.setGraphicsMode();
    line(-1, 1, 1, 0);
    EXPECT_EQ(toText(canvas, {0, 0, 2, 2}),
        "##\n"
        "..\n");
}

TEST_F(LineTest, LastPointIsTheSecondEndEvenWhenNothingIsDrawn)
{
    // The stored point is the end before clipping, so it may lie outside the canvas.
    canvas.drawLine({-10, 5}, {-3, 400}, 15);
    EXPECT_EQ(canvas.lastPixel(), (PixelPoint{-3, 400}));
    canvas.drawLine({5, 5}, {900, -7}, 15);
    EXPECT_EQ(canvas.lastPixel(), (PixelPoint{900, -7}));
}

TEST_F(LineTest, StyleBitsComeOutOfTheTopBeforeEachPixel)
{
    // The highest bit governs the first pixel, and the pattern repeats after 16. With 0x8001,
    // pixels 0 and 15 are set, then pixel 16 takes the top bit again.
    line(0, 0, 9, 0, 0xAAAA);
    line(0, 1, 17, 1, 0x8001);
    line(0, 2, 0, 4, 0x4000); // vertical lines start at the top
    EXPECT_EQ(toText(canvas, {0, 0, 18, 5}),
        "#.#.#.#.#.........\n"
        "#..............##.\n"
        "..................\n"
        "#.................\n"
        "..................\n");
}

TEST_F(LineTest, OutlinedBoxRunsTheStyleOnFromEdgeToEdge)
{
    // Edges in order: bottom (4 pixels), top (4), right (3, from the top),
    // left (3): only the first three bits of the pattern are set.
    canvas.drawBox({0, 0}, {3, 2}, 15, 0xE000, BoxMode::Outlined);
    EXPECT_EQ(toText(canvas, {0, 0, 5, 4}),
        ".....\n"
        ".....\n"
        "###..\n"
        ".....\n");

    canvas.drawBox({6, 0}, {9, 2}, 7, 0xFFFF, BoxMode::Outlined);
    EXPECT_EQ(toText(canvas, {5, 0, 6, 4}),
        ".7777.\n"
        ".7..7.\n"
        ".7777.\n"
        "......\n");
}

TEST_F(LineTest, FilledBoxesAreClippedOrSkipped)
{
    struct Case {
        float c1, r1, c2, r2;
        PixelRect extent;
    };
    // The corners may come in any order: rows 20 and 16 give 5 rows from 16. Columns 637 to 642
    // are cut at 639, leaving 3. The last four boxes lie wholly left, above, below and right, the
    // latter two starting on the first row or column outside.
    const Case cases[] = {
        {10, 20, 12, 16, {10, 16, 3, 5}},
        {637, 100, 642, 104, {637, 100, 3, 5}},
        {-5, -5, 2, 1, {0, 0, 3, 2}},
        {-8, 100, -2, 104, {}},
        {100, -8, 104, -2, {}},
        {100, 480, 104, 490, {}},
        {640, 100, 650, 104, {}},
    };
    for (const Case& c : cases) {
        canvas = Canvas{};
        canvas.setGraphicsMode();
        // An all-zero style would blank every pixel if filling obeyed it, so a full rectangle
        // shows that it is ignored.
        canvas.drawBox({c.c1, c.r1}, {c.c2, c.r2}, 15, 0x0000, BoxMode::Filled);
        EXPECT_EQ(extentOfSet(), c.extent) << c.c1 << ", " << c.r1;
        EXPECT_EQ(countSet(), c.extent.width * c.extent.height) << c.c1 << ", " << c.r1;
    }
}

TEST_F(LineTest, AnUnknownBoxModeIsRefusedAfterThePointsArePlaced)
{
    // Stays 0 if nothing is thrown, so a silently accepted mode fails the check too.
    int code = 0;
    try {
        canvas.drawBox({1, 1}, {8, 9}, 15, 0xFFFF, static_cast<BoxMode>(7));
    } catch (const FatalError& error) {
        code = static_cast<int>(error.code());
    }
    EXPECT_EQ(code, 5);
    // The second corner is already the last point, although the call threw.
    EXPECT_EQ(canvas.lastPixel(), (PixelPoint{8, 9}));
}

TEST(LineWindow, ColourMinusOneDrawsTheDefaultForegroundUnderTheFontWindow)
{
    Canvas canvas;
    canvas.setGraphicsMode();
    canvas.setWorldWindow(0, 0, 639, 479, YDirection::Up);
    // With y pointing up, world y 479 is row 0, 478 is row 1 and 477 is row 2, at one pixel per
    // unit. Colour 20 prints the same character as -1, while 7 keeps its own.
    canvas.drawLine({2, 479}, {4, 479}, -1);
    canvas.drawLine({2, 478}, {4, 478}, 7);
    canvas.drawLine({2, 477}, {4, 477}, 20);
    EXPECT_EQ(toText(canvas, {1, 0, 5, 3}),
        ".###.\n"
        ".777.\n"
        ".###.\n");
}

} // namespace
} // namespace hysgraf
