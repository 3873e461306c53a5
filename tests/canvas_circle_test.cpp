// Circles: the pixel sets of small radii, clipping, and the checks in order.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "canvas/Canvas.h"
#include "canvas/CanvasText.h"
#include "common/Arithmetic.h"

namespace hysgraf {
namespace {

// Counts every pixel that is not 0 on the whole canvas, which lets a test notice points drawn
// outside the small window that it compares as text.
int setPixels(const Canvas& canvas)
{
    int count = 0;
    for (const std::uint8_t pixel : canvas.pixels())
        count += pixel != 0;
    return count;
}

TEST(Circle, SmallRadiiSetTheMidpointRing)
{
    struct Case {
        float radius;
        int pixels;
        const char* picture;
    };
    // The pictures are 7 by 7 with the centre in the middle: the window starts at (17, 27), three
    // pixels left of and above (20, 30). Radius 0 is a single pixel.
    const Case cases[] = {
        {0, 1,
            ".......\n"
            ".......\n"
            ".......\n"
            "...#...\n"
            ".......\n"
            ".......\n"
            ".......\n"},
        {1, 4,
            ".......\n"
            ".......\n"
            "...#...\n"
            "..#.#..\n"
            "...#...\n"
            ".......\n"
            ".......\n"},
        {2, 12,
            ".......\n"
            "..###..\n"
            ".#...#.\n"
            ".#...#.\n"
            ".#...#.\n"
            "..###..\n"
            ".......\n"},
        {3, 16,
            "..###..\n"
            ".#...#.\n"
            "#.....#\n"
            "#.....#\n"
            "#.....#\n"
            ".#...#.\n"
            "..###..\n"},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.setGraphicsMode();
        canvas.drawCircle({20, 30}, c.radius, -1);
        EXPECT_EQ(toText(canvas, {17, 27, 7, 7}), c.picture) << "r = " << c.radius;
        EXPECT_EQ(setPixels(canvas), c.pixels) << "r = " << c.radius;
        // The last point is the centre, not the ring pixel that was set last.
        EXPECT_EQ(canvas.lastPixel(), (PixelPoint{20, 30}));
    }
}

TEST(Circle, SampleRingRadiusRoundsToTwoPixelsUnderThePlotWindow)
{
    Canvas canvas;
    canvas.setGraphicsMode();
    // The window reaches 0.66 * 12 / 480 = 0.0165 below zero, worked out in extended precision and
    // rounded once to single.
    const float windowBottom = storeSingle(0.0L - ((Extended(0.66000003f) - 0.0L) * 12) / 480, Location{});
    canvas.setWorldWindow(-0.09375f, windowBottom, 5.0f, 0.66000003f, YDirection::Up);
    // 1.99999994 pixels: truncation would give a ring of radius 1.
    canvas.drawCircle({2.0f, 0.2f}, pixelWidthToWorld(canvas, 2), 7);
    // The centre's pixel is taken from the canvas, so the picture is placed without working out
    // the window's scale here.
    const PixelPoint centre = canvas.lastPixel();
    EXPECT_EQ(toText(canvas, {centre.column - 3, centre.row - 3, 7, 7}),
        ".......\n"
        "..777..\n"
        ".7...7.\n"
        ".7...7.\n"
        ".7...7.\n"
        "..777..\n"
        ".......\n");
}

TEST(Circle, PointsOffTheScreenAreSkipped)
{
    struct Case {
        float column, row, radius;
        int pixels;
    };
    // A count of -1 means the row only has to draw without an error. A full ring of radius 2 has
    // 12 pixels, so 7 remain in the first row; in the fourth the ring's top is at row 482 - 2 =
    // 480, one below the last.
    const Case cases[] = {
        {639, 100, 2, 7},     // the five points right of the centre's column go
        {-1, 100, 3, 7},      // centre off the screen
        {320, -3, 3, 3},      // the three lowest points reach row 0
        {320, 482, 2, 0},     // wholly below
        {-1000, 240, 1100, -1}, // a large arc across the left edge
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.setGraphicsMode();
        canvas.drawCircle({c.column, c.row}, c.radius, 15);
        if (c.pixels >= 0) {
            EXPECT_EQ(setPixels(canvas), c.pixels) << c.column << ", " << c.row;
        }
    }

    Canvas canvas;
    canvas.setGraphicsMode();
    canvas.drawCircle({639, 100}, 2, 15);
    EXPECT_EQ(toText(canvas, {635, 98, 5, 5}),
        "...##\n"
        "..#..\n"
        "..#..\n"
        "..#..\n"
        "...##\n");

    canvas = Canvas{};
    canvas.setGraphicsMode();
    canvas.drawCircle({-1000, 240}, 1100, 15);
    // The arc's rightmost point is column -1000 + 1100 = 100, so its left neighbour must stay
    // clear.
    EXPECT_EQ(canvas.pixel(100, 240), 15);
    EXPECT_EQ(canvas.pixel(99, 240), 0);
}

TEST(Circle, ChecksRunInOrderAfterTheCentreIsPlaced)
{
    struct Case {
        const char* what;
        float radius;
        std::int16_t colour;
        ErrorCode code;
    };
    // Rows with two faults settle the order by the code they raise: with 1e9 and -2 the colour is
    // refused before the size can overflow, and with -1e9 the sign is. Negative zero is refused
    // although it is not less than 0, so the sign bit itself counts.
    const Case cases[] = {
        {"colour below -1", 2, -2, ErrorCode::IllegalFunctionCall},
        {"colour before radius", 1e9f, -2, ErrorCode::IllegalFunctionCall},
        {"negative radius", -1, 15, ErrorCode::IllegalFunctionCall},
        {"negative zero", -0.0f, 15, ErrorCode::IllegalFunctionCall},
        {"sign before size", -1e9f, 15, ErrorCode::IllegalFunctionCall},
        {"radius beyond 32767 pixels", 32767.5f + 1, -1, ErrorCode::Overflow},
        {"infinite radius", std::numeric_limits<float>::infinity(), -1, ErrorCode::Overflow},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), -1, ErrorCode::Overflow},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.setGraphicsMode();
        // Without this flag a call that raised nothing would skip the check in the handler and
        // pass.
        bool raised = false;
        try {
            canvas.drawCircle({700, -5}, c.radius, c.colour);
        } catch (const FatalError& error) {
            raised = true;
            EXPECT_EQ(error.code(), c.code) << c.what;
        }
        EXPECT_TRUE(raised) << c.what;
        // The centre is off the screen and is recorded even though the call fails, while no pixel
        // is set.
        EXPECT_EQ(canvas.lastPixel(), (PixelPoint{700, -5})) << c.what;
        EXPECT_EQ(setPixels(canvas), 0) << c.what;
    }

    // The largest radius that is accepted: 32767.5 rounds to the even 32768.
    Canvas canvas;
    canvas.setGraphicsMode();
    EXPECT_NO_THROW(canvas.drawCircle({320, 240}, 32767.0f, -1));
    EXPECT_THROW(canvas.drawCircle({320, 240}, 32767.5f, -1), FatalError);
}

} // namespace
} // namespace hysgraf
