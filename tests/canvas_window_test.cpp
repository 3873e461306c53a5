// The canvas state: the graphics mode, the world window and its mappings,
// the point placement and the colour rule.

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "canvas/Canvas.h"
#include "canvas/CanvasText.h"
#include "common/Arithmetic.h"

namespace hysgraf {
namespace {

// The code a call fails with; 0 when it does not fail.
int failureCode(const std::function<void()>& operation)
{
    // Exceptions of other types pass through and fail the calling test instead of being taken for
    // a code.
    try {
        operation();
    } catch (const FatalError& error) {
        return static_cast<int>(error.code());
    }
    return 0;
}

// Numeric values of the error codes, in the form failureCode returns them. Neither is 0, so a call
// that unexpectedly succeeds cannot match.
constexpr int illegalFunctionCall = 5;
constexpr int overflow = 6;

// The plot window of the default extents: x 0..5, y 0..0.66000003, with
// margins of 12 pixels on the left and at the bottom.
void setDefaultPlotWindow(Canvas& canvas)
{
    const float xMax = 5.0f;
    const float yMax = 0.66000003f;
    // The margin is 12/640 of the x extent: 5 * 12 / 640 = 0.09375, so the left edge is -0.09375.
    // The long double operands keep the intermediate steps in the wider type until storeSingle
    // yields the float.
    const float windowLeft = storeSingle(0.0L - ((Extended(xMax) - 0.0L) * 12) / 640, Location{});
    // The same with the height of 480: 0.66 * 12 / 480 gives a bottom edge of about -0.0165.
    const float windowBottom = storeSingle(0.0L - ((Extended(yMax) - 0.0L) * 12) / 480, Location{});
    canvas.setWorldWindow(windowLeft, windowBottom, xMax, yMax, YDirection::Up);
}

// The canvas never enters the graphics mode, so each operation has to fail, including the
// mappings, which draw nothing.
TEST(CanvasMode, EveryOperationNeedsTheGraphicsMode)
{
    Canvas canvas;
    const std::int16_t image[] = {1, 1, 0, 0};
    const std::function<void()> operations[] = {
        [&] { canvas.setWorldWindow(0, 0, 639, 479, YDirection::Up); },
        [&] { canvas.worldToPixelX(1); },
        [&] { canvas.worldToPixelY(1); },
        [&] { canvas.pixelToWorldX(1); },
        [&] { canvas.pixelToWorldY(1); },
        [&] { pixelWidthToWorld(canvas, 2); },
        [&] { pixelHeightToWorld(canvas, 2); },
        [&] { canvas.drawLine({0, 0}, {5, 5}, 15); },
        [&] { canvas.drawBox({0, 0}, {5, 5}, 15, 0xFFFF, BoxMode::Filled); },
        [&] { canvas.drawCircle({10, 10}, 2, 15); },
        [&] { canvas.fillRegion({10, 10}, 8, 15); },
        [&] { canvas.putImage({10, 10}, image, 0, PutMode::Copy); },
        [&] { canvas.drawCharacterCell(1, 1, 'A'); },
        [&] { canvas.scrollTextWindow(); },
    };
    for (std::size_t i = 0; i < std::size(operations); ++i)
        EXPECT_EQ(failureCode(operations[i]), illegalFunctionCall) << "operation " << i;
    // A refused operation must not switch the mode on as a side effect.
    EXPECT_FALSE(canvas.inGraphicsMode());
}

TEST(CanvasMode, EnteringTheModeResetsTheStateOnce)
{
    Canvas canvas;
    canvas.setGraphicsMode();
    EXPECT_TRUE(canvas.inGraphicsMode());
    // The last point starts at the centre of the 640 by 480 pixels.
    EXPECT_EQ(canvas.lastPixel(), (PixelPoint{320, 240}));
    EXPECT_EQ(canvas.lastWorld().x, 320.0f);
    EXPECT_EQ(canvas.lastWorld().y, 240.0f);
    EXPECT_EQ(canvas.textCursor(), (TextCursor{1, 1}));
    // An assertion, so that a canvas that is not blank stops at its first bad pixel instead of
    // reporting thousands.
    for (const std::uint8_t pixel : canvas.pixels())
        ASSERT_EQ(pixel, 0);

    // Identity mapping with y downward until a window is set.
    EXPECT_EQ(canvas.worldToPixelX(17.0f), 17);
    EXPECT_EQ(canvas.worldToPixelY(17.0f), 17);

    // From here the window, a pixel, the last point and the cursor are all given values that
    // differ from the initial ones, so the second setGraphicsMode would show if it reset any of
    // them.
    canvas.setWorldWindow(0, 0, 639, 479, YDirection::Up);
    canvas.drawLine({3, 476}, {3, 476}, 7);
    canvas.setTextCursor({4, 9});
    canvas.setGraphicsMode();
    // With y upward, world y 476 lies on row 479 - 476 = 3.
    EXPECT_EQ(canvas.pixel(3, 3), 7);
    EXPECT_EQ(canvas.lastPixel(), (PixelPoint{3, 3}));
    EXPECT_EQ(canvas.textCursor(), (TextCursor{4, 9}));
    // The identity mapping would give row 0 here.
    EXPECT_EQ(canvas.worldToPixelY(0.0f), 479) << "the window stays";
}

// Fixture with a window of one world unit a pixel and y upward: the column equals x and the row is
// 479 - y, so expected values can be worked out by hand.
class FontWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        canvas.setGraphicsMode();
        canvas.setWorldWindow(0, 0, 639, 479, YDirection::Up);
    }
    Canvas canvas;
};

TEST_F(FontWindow, MapsWholeCoordinatesAndRoundsHalvesToEven)
{
    struct Case {
        float world;
        int column;
        int row;
    };
    // The row is the negated rounding of y - 479, not 479 minus a rounded y: 10.5 gives -468.5,
    // which rounds to the even -468, so row 468. For 2.4999998 the difference is just beyond
    // -476.5 and gives 477; float arithmetic would lose that excess and give 476. Row -160 shows
    // that results are not cut to the canvas.
    const Case cases[] = {
        {0.0f, 0, 479},
        {479.0f, 479, 0},
        {639.0f, 639, -160},
        {10.5f, 10, 468},
        {11.5f, 12, 468},
        {12.5f, 12, 466},
        {-0.5f, 0, 480},
        {-1.5f, -2, 480},
        {2.4999998f, 2, 477},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canvas.worldToPixelX(c.world), c.column) << "x " << c.world;
        EXPECT_EQ(canvas.worldToPixelY(c.world), c.row) << "y " << c.world;
    }
}

TEST_F(FontWindow, InverseMappingsRoundTheirCountFirst)
{
    EXPECT_EQ(canvas.pixelToWorldX(0), 0.0f);
    EXPECT_EQ(canvas.pixelToWorldY(0), 479.0f);
    // The count is rounded to a whole pixel with halves to even: 2.5 becomes 2, while 3.5 becomes
    // 4.
    EXPECT_EQ(canvas.pixelToWorldX(2.5f), canvas.pixelToWorldX(2));
    EXPECT_EQ(canvas.pixelToWorldX(3.5f), 4.0f);
    EXPECT_EQ(canvas.pixelToWorldY(10), 469.0f);
}

// The window was set after the mode, so the pixel stays at the centre while its world y is
// recomputed as 479 - 240 = 239.
TEST_F(FontWindow, LastPointKeepsItsPixelAcrossAWindowChange)
{
    EXPECT_EQ(canvas.lastPixel(), (PixelPoint{320, 240}));
    EXPECT_EQ(canvas.lastWorld().x, 320.0f);
    EXPECT_EQ(canvas.lastWorld().y, 239.0f);
}

TEST_F(FontWindow, CornersInEitherOrderGiveTheSameWindow)
{
    Canvas reversed;
    reversed.setGraphicsMode();
    // Both pairs of corners are swapped, yet the results must equal those of the fixture's canvas
    // exactly, in both directions of the mapping.
    reversed.setWorldWindow(639, 479, 0, 0, YDirection::Up);
    for (const float value : {0.0f, 10.5f, 100.25f, 479.0f, 639.0f}) {
        EXPECT_EQ(reversed.worldToPixelX(value), canvas.worldToPixelX(value));
        EXPECT_EQ(reversed.worldToPixelY(value), canvas.worldToPixelY(value));
        EXPECT_EQ(reversed.pixelToWorldX(value), canvas.pixelToWorldX(value));
        EXPECT_EQ(reversed.pixelToWorldY(value), canvas.pixelToWorldY(value));
    }
}

TEST_F(FontWindow, AnEmptyWindowIsRefusedAndLeavesNoWindow)
{
    // The first window has no width, the second no height; either alone is refused.
    EXPECT_EQ(failureCode([&] { canvas.setWorldWindow(1, 0, 1, 5, YDirection::Up); }), illegalFunctionCall);
    EXPECT_EQ(failureCode([&] { canvas.setWorldWindow(0, 2, 5, 2, YDirection::Up); }), illegalFunctionCall);
    // The failed calls drop the fixture's window too: it would have given row 469 for y 10.
    EXPECT_EQ(canvas.worldToPixelY(10.0f), 10) << "back to the identity mapping";
}

TEST(CanvasWindow, DownwardWindowCountsRowsFromTheBottomCorner)
{
    Canvas canvas;
    canvas.setGraphicsMode();
    // The spans are 63.9 over 639 columns and 47.9 over 479 rows, so ten pixels make one unit in
    // both directions. With y downward, 110 is 10 units from the corner at 100 and lands on row
    // 100.
    canvas.setWorldWindow(0, 100, 63.9f, 147.9f, YDirection::Down);
    EXPECT_EQ(canvas.worldToPixelX(6.4f), 64);
    EXPECT_EQ(canvas.worldToPixelY(100.0f), 0);
    EXPECT_EQ(canvas.worldToPixelY(110.0f), 100);
    EXPECT_NEAR(canvas.pixelToWorldY(100), 110.0f, 1e-4f);
}

TEST(CanvasWindow, DefaultPlotWindowPutsTheDiagramOnItsPixels)
{
    Canvas canvas;
    canvas.setGraphicsMode();
    setDefaultPlotWindow(canvas);

    struct Case {
        float world;
        int pixel;
    };
    // The window is 5.09375 wide over 639 columns, so x 1.5 maps to 1.59375 * 639 / 5.09375 =
    // 199.9, column 200.
    for (const Case c : {Case{0.0f, 12}, Case{1.5f, 200}, Case{4.0f, 514}, Case{5.0f, 639}})
        EXPECT_EQ(canvas.worldToPixelX(c.world), c.pixel) << "x " << c.world;
    // Rows count from the top: y 0.5 is 0.16 below the upper edge, and 0.16 * 479 / 0.6765 = 113.3
    // gives row 113.
    for (const Case c : {Case{0.5f, 113}, Case{0.05f, 432}, Case{0.0f, 467}, Case{0.66000003f, 0}})
        EXPECT_EQ(canvas.worldToPixelY(c.world), c.pixel) << "y " << c.world;

    EXPECT_EQ(canvas.pixelToWorldX(0), -0.09375f);
    EXPECT_EQ(canvas.pixelToWorldY(0), 0.66000003f);
    EXPECT_NEAR(pixelWidthToWorld(canvas, 2), 0.0159429f, 1e-7f);
    EXPECT_NEAR(pixelWidthToWorld(canvas, 4), 0.0318858f, 1e-7f);
    EXPECT_NEAR(pixelWidthToWorld(canvas, 8), 0.0637715f, 1e-7f);
    // Heights come out negative because rows grow downward while world y grows upward; a caller
    // has to expect that sign.
    EXPECT_NEAR(pixelHeightToWorld(canvas, 4), -0.0056493f, 1e-7f);
    EXPECT_NEAR(pixelHeightToWorld(canvas, 8), -0.0112985f, 1e-7f);
    EXPECT_EQ(pixelWidthToWorld(canvas, 0), 0.0f);
    EXPECT_EQ(pixelHeightToWorld(canvas, 0), 0.0f);
    // The pixel count is rounded before it is scaled, so 2.4 pixels are as wide as 2.
    EXPECT_EQ(pixelWidthToWorld(canvas, 2.4f), pixelWidthToWorld(canvas, 2));
}

TEST(CanvasWindow, MarginsStayTwelvePixelsWhateverTheExtents)
{
    struct Extents {
        float xMin, xMax, yMin, yMax;
    };
    // The extents differ in size and some do not start at 0. The margin is a fixed share of the
    // extent, so the extent cancels out: 12 * 639 / 652 = 11.8 rounds to column 12, and 12 * 479 /
    // 492 = 11.7 leaves row 467.
    const Extents cases[] = {{0, 5, 0, 0.66000003f}, {0, 121.6f, 0, 6.6000004f}, {0.25f, 7.125f, 0.01f, 0.9f},
        {0, 1e6f, 0, 3.3e4f}};
    for (const Extents& e : cases) {
        Canvas canvas;
        canvas.setGraphicsMode();
        const float left = storeSingle(Extended(e.xMin) - ((Extended(e.xMax) - e.xMin) * 12) / 640, Location{});
        const float bottom = storeSingle(Extended(e.yMin) - ((Extended(e.yMax) - e.yMin) * 12) / 480, Location{});
        canvas.setWorldWindow(left, bottom, e.xMax, e.yMax, YDirection::Up);
        EXPECT_EQ(canvas.worldToPixelX(e.xMin), 12) << e.xMax;
        EXPECT_EQ(canvas.worldToPixelX(e.xMax), 639) << e.xMax;
        EXPECT_EQ(canvas.worldToPixelY(e.yMin), 467) << e.yMax;
        EXPECT_EQ(canvas.worldToPixelY(e.yMax), 0) << e.yMax;
    }
}

TEST(CanvasWindow, PositionsBeyondSixteenBitsClampAndBeyondThirtyTwoOverflow)
{
    Canvas canvas;
    canvas.setGraphicsMode();
    // Without a window the mapping is the identity, so these values meet the limits directly. A
    // position that fits 32 bits is clamped to the 16-bit range; 2.1e9 is still below 2147483648
    // and therefore clamps too.
    EXPECT_EQ(canvas.worldToPixelX(40000.0f), 32767);
    EXPECT_EQ(canvas.worldToPixelX(-40000.0f), -32768);
    EXPECT_EQ(canvas.worldToPixelY(2.1e9f), 32767);

    // Infinity and NaN have to fail like the values that are too large. NaN compares false with
    // everything, so a plain test for "greater than the limit" would let it through.
    const float tooFar[] = {3e9f, -3e9f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (const float value : tooFar) {
        EXPECT_EQ(failureCode([&] { canvas.worldToPixelX(value); }), overflow) << value;
        EXPECT_EQ(failureCode([&] { canvas.worldToPixelY(value); }), overflow) << value;
        EXPECT_EQ(failureCode([&] { canvas.pixelToWorldX(value); }), overflow) << value;
        EXPECT_EQ(failureCode([&] { canvas.pixelToWorldY(value); }), overflow) << value;
    }

    // Under a y-up window the row is the negated rounding: still clamped.
    canvas.setWorldWindow(0, 0, 639, 479, YDirection::Up);
    // World y -1e6 lies on row 1000479 and 1e6 on row -999521, so the signs of the clamped rows
    // are opposite to those of y.
    EXPECT_EQ(canvas.worldToPixelY(-1e6f), 32767);
    EXPECT_EQ(canvas.worldToPixelY(1e6f), -32768);
}

TEST(CanvasWindow, PlacementMovesLastPointToTheHandedWorldValues)
{
    Canvas canvas;
    canvas.setGraphicsMode();
    setDefaultPlotWindow(canvas);
    // x = 5.6 lies past the right edge, on column 714.
    canvas.drawLine({1.0f, 0.3f}, {5.6f, 0.33f}, -1);
    // The end of the line becomes the last point although it lies outside the canvas; its column
    // is not cut to 639.
    EXPECT_EQ(canvas.lastPixel(), (PixelPoint{714, canvas.worldToPixelY(0.33f)}));
    // The world value is kept as it was handed in. Converting column 714 back would give about
    // 5.598 instead of 5.6.
    EXPECT_EQ(canvas.lastWorld().x, 5.6f);
    EXPECT_EQ(canvas.lastWorld().y, 0.33f);
}

TEST(CanvasColour, ColourRule)
{
    struct Case {
        std::int16_t argument;
        std::uint8_t drawn;
    };
    // The low byte of the argument decides, and a value above 15 in it becomes 15. So 263 = 256 +
    // 7 draws 7, 256 and -256 have a low byte of 0 and draw 0, and -2 has a low byte of 254 and
    // draws 15.
    const Case cases[] = {{-1, 15}, {0, 0}, {7, 7}, {15, 15}, {16, 15}, {20, 15}, {255, 15}, {256, 0}, {263, 7},
        {-2, 15}, {-256, 0}, {-32768, 0}};
    Canvas canvas;
    canvas.setGraphicsMode();
    for (const Case& c : cases) {
        // Colour 3 is not among the expected results, so a second line that drew nothing would be
        // noticed, even where 0 is expected.
        canvas.drawLine({5, 5}, {5, 5}, 3); // something else first
        canvas.drawLine({5, 5}, {5, 5}, c.argument);
        EXPECT_EQ(canvas.pixel(5, 5), c.drawn) << "colour " << c.argument;
    }
}

} // namespace
} // namespace hysgraf
