// Region fill: regions bounded by border pixels and the screen's edges,
// fill-colour pixels inside a region, and the diagram's three fields.

#include <deque>
#include <initializer_list>
#include <random>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "canvas/Canvas.h"
#include "canvas/CanvasText.h"
#include "common/Arithmetic.h"

namespace hysgraf {
namespace {

// Sets the pixels of a picture whose top-left character lies on (column,
// row): '#' is 15, a digit its colour, '.' is left as it is.
void paint(Canvas& canvas, int column, int row, std::initializer_list<std::string_view> lines)
{
    int y = row;
    for (const std::string_view line : lines) {
        for (int i = 0; i < static_cast<int>(line.size()); ++i) {
            const char c = line[static_cast<std::size_t>(i)];
            // Skipping the point lets a picture be laid over pixels that are there already.
            if (c == '.')
                continue;
            // A character other than # must be a digit: '8' - '0' gives 8, so colours 10 to 14
            // cannot be written in a picture.
            const std::int16_t colour = c == '#' ? 15 : c - '0';
            const WorldPoint point{float(column + i), float(y)};
            // A line whose ends are the same point sets exactly that pixel.
            canvas.drawLine(point, point, colour);
        }
        ++y;
    }
}

std::string picture(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (const std::string_view line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

class FillTest : public ::testing::Test {
protected:
    // Runs before each test, on the fixture's new canvas. A test that assigns another Canvas to it
    // has to set the mode again.
    void SetUp() override { canvas.setGraphicsMode(); }

    void fill(int column, int row, std::int16_t fillColour = 8, std::int16_t borderColour = 15)
    {
        canvas.fillRegion({float(column), float(row)}, fillColour, borderColour);
    }

    Canvas canvas;
};

// The shapes need the fill to turn round: down one arm of the U and up the other, or, in the
// staircase, up through one gap in the fourth row, along, and down through the other to the
// closed-in pixel at the right of the fifth.
TEST_F(FillTest, ClosedShapesAreFilledWhole)
{
    struct Case {
        const char* what;
        std::vector<std::string_view> shape;
        int seedColumn, seedRow; // in the shape
        std::vector<std::string_view> filled;
    };
    // The seed counts from the shape's own corner. Borders that touch only at corners hold the
    // fill in, as the diamond shows, since it spreads up, down and sideways but never diagonally.
    const Case cases[] = {
        {"a U entered from its left arm",
            {"##########",
             "#..####..#",
             "#..####..#",
             "#..####..#",
             "#........#",
             "##########"},
            1, 1,
            {"##########",
             "#88####88#",
             "#88####88#",
             "#88####88#",
             "#88888888#",
             "##########"}},
        {"an upside-down U entered from its right arm",
            {"##########",
             "#........#",
             "#.######.#",
             "#.#....#.#",
             "#.#....#.#",
             "###....###"},
            8, 4,
            {"##########",
             "#88888888#",
             "#8######8#",
             "#8#....#8#",
             "#8#....#8#",
             "###....###"}},
        {"a staircase reached from below",
            {"#########",
             "#.#.#.#.#",
             "#.......#",
             "###.###.#",
             "#.....#.#",
             "#########"},
            1, 4,
            {"#########",
             "#8#8#8#8#",
             "#8888888#",
             "###8###8#",
             "#88888#8#",
             "#########"}},
        {"a diamond: corner contact closes it",
            {"...#...",
             "..#.#..",
             ".#...#.",
             "#.....#",
             ".#...#.",
             "..#.#..",
             "...#..."},
            3, 3,
            {"...#...",
             "..#8#..",
             ".#888#.",
             "#88888#",
             ".#888#.",
             "..#8#..",
             "...#..."}},
    };
    for (const Case& c : cases) {
        canvas = Canvas{};
        canvas.setGraphicsMode();
        const int width = static_cast<int>(c.shape.front().size());
        const int height = static_cast<int>(c.shape.size());
        int row = 40;
        for (const std::string_view line : c.shape)
            paint(canvas, 40, row++, {line});
        fill(40 + c.seedColumn, 40 + c.seedRow);
        std::string expected;
        for (const std::string_view line : c.filled)
            expected += std::string(line) + '\n';
        EXPECT_EQ(toText(canvas, {40, 40, width, height}), expected) << c.what;
        // The two pixels diagonally beyond the shape's corners stand for the outside: a leak would
        // flood the open screen and reach them.
        EXPECT_EQ(canvas.pixel(39, 39), 0) << c.what << ": nothing outside";
        EXPECT_EQ(canvas.pixel(40 + width, 40 + height), 0) << c.what << ": nothing outside";
    }
}

TEST_F(FillTest, AOnePixelGapLetsTheFillOut)
{
    paint(canvas, 40, 40,
        {"#####",
         "#...#",
         "#....",
         "#####"});
    fill(41, 41);
    // Opposite corners of the screen show that the escaped fill covers the open area and ends at
    // the screen's edges.
    EXPECT_EQ(canvas.pixel(0, 0), 8);
    EXPECT_EQ(canvas.pixel(639, 479), 8);
    EXPECT_EQ(toText(canvas, {39, 39, 7, 6}), picture({
        "8888888",
        "8#####8",
        "8#888#8",
        "8#88888",
        "8#####8",
        "8888888"}));
}

TEST_F(FillTest, BorderMinusOneMeansTheFillColour)
{
    // Here the frame is in the fill colour itself, and it holds the fill in because 8 is what -1
    // stands for.
    paint(canvas, 40, 40,
        {"88888",
         "8...8",
         "8.#.8",
         "88888"});
    fill(41, 41, 8, -1);
    // The white pixel inside is no border now: it is filled like the rest.
    EXPECT_EQ(toText(canvas, {39, 39, 7, 6}), picture({
        ".......",
        ".88888.",
        ".88888.",
        ".88888.",
        ".88888.",
        "......."}));
}

TEST_F(FillTest, SeedsOnABorderOrOffTheScreenPaintNothing)
{
    paint(canvas, 40, 40, {"###"});
    // This seed lies on the border colour, the two after it off the screen. The calls return
    // without an error, and the last point moves to the seed all the same.
    fill(41, 40);
    EXPECT_EQ(canvas.lastPixel(), (PixelPoint{41, 40}));
    canvas.fillRegion({700, -3}, 8, 15);
    EXPECT_EQ(canvas.lastPixel(), (PixelPoint{700, -3}));
    canvas.fillRegion({-1, 200}, 8, 15);
    for (const std::uint8_t pixel : canvas.pixels())
        ASSERT_NE(pixel, 8);
}

TEST_F(FillTest, AFillColourSpanStopsTheFloodButTheSeedSpanGoesOn)
{
    // Row 3 is dark grey already: the flood from below paints up to it and
    // no further, while a seed on such a row still reaches both neighbours.
    paint(canvas, 40, 40,
        {"#######",
         "#.....#",
         "#.....#",
         "#88888#",
         "#.8...#",
         "#.....#",
         "#######"});
    // The seed is two rows under the grey one. The row between holds a grey pixel at column 42
    // among open ones, and that span is painted whole; a span that is grey throughout, as row 43
    // is, stops the flood.
    fill(43, 45);
    EXPECT_EQ(toText(canvas, {40, 40, 7, 7}), picture({
        "#######",
        "#.....#",
        "#.....#",
        "#88888#",
        "#88888#",
        "#88888#",
        "#######"}));

    paint(canvas, 50, 40,
        {"#######",
         "#.....#",
         "#.....#",
         "#88888#",
         "#.....#",
         "#.....#",
         "#######"});
    // This seed is in the grey row itself, so the rows above and below it are filled, unlike the
    // upper two rows of the first picture.
    fill(53, 43);
    EXPECT_EQ(toText(canvas, {50, 40, 7, 7}), picture({
        "#######",
        "#88888#",
        "#88888#",
        "#88888#",
        "#88888#",
        "#88888#",
        "#######"}));
}

TEST_F(FillTest, ASpanEndingOnTheLastColumnReachesThePixelsBehindIt)
{
    // The open pixel (639, 5) is joined to the rest only through (639, 4),
    // so the fill must look under the part of row 4 that reaches past the
    // end of row 5's span, up to the right edge.
    paint(canvas, 619, 2,
        {"#####################",
         "#....................",
         "#....................",
         "#..............#####.",
         "#####################"});
    // Row 5 is open from 620 to 633 and again at 639, with the wall from 634 to 638 between; row 4
    // is open from 620 to 639.
    fill(625, 5);
    EXPECT_EQ(toText(canvas, {619, 2, 21, 5}), picture({
        "#####################",
        "#88888888888888888888",
        "#88888888888888888888",
        "#88888888888888#####8",
        "#####################"}));
}

// The pixels a chain of horizontal and vertical steps over non-border
// pixels joins to the seed.
std::vector<bool> reachable(const Canvas& canvas, int column, int row, std::uint8_t border)
{
    // Indexed as row * canvasWidth + column, the order of Canvas::pixels(), so the two can be
    // compared element by element.
    std::vector<bool> seen(static_cast<std::size_t>(canvasWidth * canvasHeight), false);
    if (canvas.pixel(column, row) == border)
        return seen;
    std::deque<std::pair<int, int>> pending{{column, row}};
    // A pixel is marked when it is queued, not when it is taken out, so none enters the queue
    // twice.
    seen[static_cast<std::size_t>(row * canvasWidth + column)] = true;
    while (!pending.empty()) {
        const auto [c, r] = pending.front();
        pending.pop_front();
        const std::pair<int, int> steps[] = {{c + 1, r}, {c - 1, r}, {c, r + 1}, {c, r - 1}};
        for (const auto& [nc, nr] : steps) {
            // The bounds come first: the index and pixel() are only meant for points on the
            // screen.
            if (nc < 0 || nc >= canvasWidth || nr < 0 || nr >= canvasHeight)
                continue;
            const auto index = static_cast<std::size_t>(nr * canvasWidth + nc);
            if (seen[index] || canvas.pixel(nc, nr) == border)
                continue;
            seen[index] = true;
            pending.emplace_back(nc, nr);
        }
    }
    return seen;
}

TEST_F(FillTest, WithoutFillColourPixelsTheFillIsTheConnectedRegion)
{
    // Random walls of different densities over the whole screen, in colours
    // other than the fill colour, so that the region's shape is arbitrary.
    std::mt19937 random(1972);
    for (const double density : {0.25, 0.35, 0.42, 0.5}) {
        for (int round = 0; round < 3; ++round) {
            canvas = Canvas{};
            canvas.setGraphicsMode();
            std::bernoulli_distribution wall(density);
            // The range 0 to 7 leaves out both 15 and the fill colour 8. An 8 laid beforehand
            // could stop the flood early, and then the plain connected region would be the wrong
            // thing to expect.
            std::uniform_int_distribution<int> other(0, 7);
            for (int row = 0; row < canvasHeight; ++row) {
                for (int column = 0; column < canvasWidth; ++column) {
                    const std::int16_t colour = wall(random) ? 15 : static_cast<std::int16_t>(other(random));
                    if (colour != 0)
                        canvas.drawLine({float(column), float(row)}, {float(column), float(row)}, colour);
                }
            }
            std::uniform_int_distribution<int> seedColumn(0, canvasWidth - 1);
            std::uniform_int_distribution<int> seedRow(0, canvasHeight - 1);
            int column = seedColumn(random);
            int row = seedRow(random);
            // A seed on a wall would paint nothing and compare an empty region, so another is
            // picked until it is open.
            while (canvas.pixel(column, row) == 15) {
                column = seedColumn(random);
                row = seedRow(random);
            }
            // Worked out before the fill, so that a fill that painted over walls could not change
            // the region it is measured by.
            const std::vector<bool> expected = reachable(canvas, column, row, 15);
            fill(column, row);
            int wrong = 0;
            int firstWrong = -1;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                // Differs both for a pixel the fill did not reach and for one it should not have
                // painted.
                if ((canvas.pixels()[i] == 8) != expected[i]) {
                    ++wrong;
                    if (firstWrong < 0)
                        firstWrong = static_cast<int>(i);
                }
            }
            EXPECT_EQ(wrong, 0) << "density " << density << ", seed (" << column << ", " << row
                                << "), first wrong pixel (" << firstWrong % canvasWidth << ", "
                                << firstWrong / canvasWidth << ")";
        }
    }
}

TEST(FillDiagram, TheThreeFieldsOfTheDefaultDiagram)
{
    Canvas canvas;
    canvas.setGraphicsMode();
    const float xMax = 5.0f;
    const float yMax = 0.66000003f;
    // 0.66 * 12 / 480 puts the lower edge at about -0.0165, which leaves rows under the line y =
    // 0.
    const float windowBottom = storeSingle(0.0L - ((Extended(yMax) - 0.0L) * 12) / 480, Location{});
    canvas.setWorldWindow(-0.09375f, windowBottom, xMax, yMax, YDirection::Up);
    for (const float y : {0.0f, 0.05f, 0.5f})
        canvas.drawLine({0.0f, y}, {xMax, y}, -1);
    for (const float x : {0.0f, 1.5f, 4.0f})
        canvas.drawLine({x, 0.0f}, {x, yMax}, -1);

    struct Field {
        WorldPoint seed;
        PixelPoint seedPixel;
        PixelRect area;
    };
    // The first area spans columns 13 to 199 and rows 0 to 112, so its borders are the lines in
    // column 200 and row 113 and, above, the edge of the screen. The third has its seed on the
    // last column, 639, where the edge is the border too.
    const Field fields[] = {
        {{1.0f, 0.6f}, {137, 42}, {13, 0, 187, 113}},
        {{2.0f, 0.4f}, {263, 184}, {201, 114, 313, 318}},
        {{5.0f, 0.04f}, {639, 439}, {515, 433, 125, 34}},
    };
    int total = 0;
    for (const Field& field : fields) {
        canvas.fillRegion(field.seed, 8, 15);
        EXPECT_EQ(canvas.lastPixel(), field.seedPixel);
        int inside = 0;
        for (int row = field.area.row; row < field.area.row + field.area.height; ++row) {
            for (int column = field.area.column; column < field.area.column + field.area.width; ++column)
                inside += canvas.pixel(column, row) == 8;
        }
        // Every pixel of the area is grey; together with the total below this also rules out grey
        // beyond it.
        EXPECT_EQ(inside, field.area.width * field.area.height);
        total += field.area.width * field.area.height;
    }
    // The areas add up to 21131 + 99534 + 4250 = 124915 pixels.
    int grey = 0;
    for (const std::uint8_t pixel : canvas.pixels())
        grey += pixel == 8;
    EXPECT_EQ(grey, total) << "no shading outside the three fields";
    // The corner where the line x = 1.5 meets y = 0.5 bounds two fields.
    EXPECT_EQ(toText(canvas, {198, 111, 5, 5}), picture({
        "88#..",
        "88#..",
        "#####",
        "..#88",
        "..#88"}));
}

} // namespace
} // namespace hysgraf
