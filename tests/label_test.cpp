// drawLabel on a real canvas: cells, glyphs, colours, the advance of x, and
// labels that reach past the edges of the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/Canvas.h"
#include "canvas/CanvasText.h"
#include "font/MicroFont.h"

namespace hysgraf {
namespace {

// Under the font window world units are pixels and world y = 479 - row, so
// a label can be anchored on a pixel directly.
class LabelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        canvas.setGraphicsMode();
        canvas.setWorldWindow(0.0f, 0.0f, 639.0f, 479.0f, YDirection::Up);
        font.build();
    }

    // Fills a pixel rectangle, so that what a label leaves alone shows.
    void paint(int left, int top, int right, int bottom, std::int16_t colour)
    {
        canvas.drawBox({float(left), float(479 - top)}, {float(right), float(479 - bottom)}, colour, 0xFFFF,
            BoxMode::Filled);
    }

    // Draws at the pixel (column, row) and returns the x drawLabel leaves.
    float label(int column, int row, std::string_view text, float colour = 15.0f)
    {
        float x = float(column);
        drawLabel(canvas, font, x, float(479 - row), text, colour);
        return x;
    }

    Canvas canvas;
    MicroFont font;
};

TEST_F(LabelTest, CellsAreGlyphsOnBlackWithTheGapLeftAlone)
{
    paint(5, 10, 25, 30, 8);
    EXPECT_EQ(label(10, 20, "A1"), 18.0f);
    EXPECT_EQ(toText(canvas, 9, 15, 17, 21), textRows({
                                                  "888888888",
                                                  "8.#.8.#.8",
                                                  "8#.#8##.8",
                                                  "8###8.#.8",
                                                  "8#.#8.#.8",
                                                  "8#.#8###8",
                                                  "888888888",
                                              }));
    // The last put leaves lastPoint on the anchor of the last character.
    EXPECT_EQ(canvas.lastPixel(), (PixelPoint{14, 20}));
}

TEST_F(LabelTest, GlyphsTakeTheLabelColourRoundedHalfToEven)
{
    struct Case {
        float colour;
        int drawn;
    };
    const Case cases[] = {{15.0f, 15}, {7.0f, 7}, {6.5f, 6}, {7.5f, 8}, {7.4f, 7}};
    for (const Case& c : cases) {
        paint(100, 100, 110, 110, 2);
        label(102, 106, "T", c.colour);
        // The top row of "T" is set, the row under it holds one set pixel.
        EXPECT_EQ(canvas.pixel(102, 102), c.drawn) << "colour " << c.colour;
        EXPECT_EQ(canvas.pixel(102, 103), 0) << "colour " << c.colour;
        EXPECT_EQ(canvas.pixel(103, 103), c.drawn) << "colour " << c.colour;
        EXPECT_EQ(canvas.pixel(105, 103), 2) << "colour " << c.colour;
    }
}

TEST_F(LabelTest, LowerCaseDrawsTheCapitals)
{
    Canvas capitals;
    capitals.setGraphicsMode();
    capitals.setWorldWindow(0.0f, 0.0f, 639.0f, 479.0f, YDirection::Up);
    float x = 20.0f;
    drawLabel(capitals, font, x, 300.0f, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 15.0f);
    x = 20.0f;
    drawLabel(canvas, font, x, 300.0f, "abcdefghijklmnopqrstuvwxyz", 15.0f);
    EXPECT_TRUE(std::equal(canvas.pixels().begin(), canvas.pixels().end(), capitals.pixels().begin()));
}

TEST_F(LabelTest, BlankAndHighCodesGiveBlackCells)
{
    paint(0, 0, 30, 30, 8);
    label(2, 10, std::string_view(" \x7F\x80\xFF", 4));
    EXPECT_EQ(toText(canvas, 1, 5, 17, 11), textRows({
                                                 "88888888888888888",
                                                 "8...8...8...8...8",
                                                 "8...8...8...8...8",
                                                 "8...8...8...8...8",
                                                 "8...8...8...8...8",
                                                 "8...8...8...8...8",
                                                 "88888888888888888",
                                             }));
}

TEST_F(LabelTest, EmptyTextChangesNothing)
{
    paint(0, 0, 10, 10, 8);
    const std::vector<std::uint8_t> before(canvas.pixels().begin(), canvas.pixels().end());
    const PixelPoint lastPoint = canvas.lastPixel();
    EXPECT_EQ(label(5, 5, ""), 5.0f);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), canvas.pixels().begin()));
    EXPECT_EQ(canvas.lastPixel(), lastPoint);
}

// Each character moves x by one single-precision addition; the step of the
// plot window's default extents is not exact, so three additions differ
// from one addition of three steps.
TEST_F(LabelTest, XAdvancesOneSinglePrecisionStepPerCharacter)
{
    canvas.setWorldWindow(-0.09375f, -0.0165f, 5.0f, 0.66000003f, YDirection::Up);
    const float step = pixelWidthToWorld(canvas, 4);
    const float start = 2.0f;
    float expected = start;
    for (int i = 0; i < 3; ++i)
        expected = expected + step;
    ASSERT_NE(expected, static_cast<float>(static_cast<long double>(start) + 3.0L * step));
    float x = start;
    drawLabel(canvas, font, x, 0.3f, "1.5", 15.0f);
    EXPECT_EQ(x, expected);
}

// A cell that reaches past an edge keeps the part on the screen and the
// label goes on; nothing is raised.
TEST_F(LabelTest, CellsAtTheEdgesAreClipped)
{
    struct Case {
        const char* where;
        int column, row;
        const char* text;
        int left, top, right, bottom;
        std::string expected;
    };
    const Case cases[] = {
        {"right edge, second cell cut after two columns", 634, 100, "AB", 633, 95, 639, 101,
            textRows({"8888888", "8.#.8##", "8#.#8#.", "8###8##", "8#.#8#.", "8#.#8##", "8888888"})},
        {"left edge, first cell cut to its last column", -2, 100, "AB", 0, 95, 5, 101,
            textRows({"888888", ".8##.8", "#8#.#8", "#8##.8", "#8#.#8", "#8##.8", "888888"})},
        {"top edge, the top two rows cut", 300, 2, "F", 299, 0, 303, 3,
            textRows({"8##.8", "8#..8", "8#..8", "88888"})},
        {"bottom edge, the bottom two rows cut", 300, 481, "F", 299, 476, 303, 479,
            textRows({"88888", "8###8", "8#..8", "8##.8"})},
        {"corner, two columns of the two bottom rows", 638, 1, "E", 636, 0, 639, 2,
            textRows({"88#.", "88##", "8888"})},
        {"wholly right of the screen", 700, 100, "A", 636, 95, 639, 101,
            textRows({"8888", "8888", "8888", "8888", "8888", "8888", "8888"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        paint(0, 0, 639, 479, 8);
        EXPECT_NO_THROW(label(c.column, c.row, c.text));
        EXPECT_EQ(toText(canvas, c.left, c.top, c.right, c.bottom), c.expected);
    }
}

// The font's glyphs as CellImages draw exactly as their glyph words do,
// under the windows labels meet, on and off the screen.
TEST(MicroFontCells, DrawAsTheGlyphWords)
{
    MicroFont font;
    font.build();
    std::mt19937 random(1224);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (const YDirection direction : {YDirection::Up, YDirection::Down}) {
        Canvas fromCells;
        Canvas fromWords;
        for (Canvas* canvas : {&fromCells, &fromWords}) {
            canvas->setGraphicsMode();
            canvas->setWorldWindow(-3.5f, 2.25f, 170.0f, 61.0f, direction);
        }
        const float cellWidth = pixelWidthToWorld(fromCells, 2);
        const float cellHeight = pixelHeightToWorld(fromCells, 4);
        for (int call = 0; call < 3000; ++call) {
            const auto code = static_cast<unsigned char>(pick(0, 127));
            ASSERT_NE(font.cell(code), nullptr) << int(code);
            const float x = fromCells.pixelToWorldX(float(pick(-4, 642)));
            const float y = fromCells.pixelToWorldY(float(pick(-6, 485)));
            const WorldPoint anchor{x, y};
            const WorldPoint corner{x + cellWidth, y - cellHeight};
            const std::int16_t colour = static_cast<std::int16_t>(pick(-1, 20));
            const bool drawn = fromCells.fillCell(corner, anchor, colour, *font.cell(code));
            EXPECT_EQ(drawn, fromWords.fillCellWithImage(corner, anchor, colour, font.words(), MicroFont::glyphStart(code)));
            ASSERT_EQ(fromCells.lastPixel(), fromWords.lastPixel());
        }
        const auto cells = fromCells.pixels();
        const auto words = fromWords.pixels();
        ASSERT_TRUE(std::equal(cells.begin(), cells.end(), words.begin()));
    }
}

} // namespace
} // namespace hysgraf
