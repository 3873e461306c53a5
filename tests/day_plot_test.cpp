// The Day diagram steps on a real canvas: the window, the empty diagram
// pixel by pixel, the title layout, and the marks of single samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/Canvas.h"
#include "canvas/CanvasText.h"
#include "canvas/TextOutput.h"
#include "font/MicroFont.h"
#include "input/SampleTable.h"
#include "plot/DayPlot.h"

namespace hysgraf {
namespace {

// A sample whose bounds come out as xLow..xHigh and yLow..yHigh: exact
// denominators, so that the half-range errors are the numerators' errors.
void addSample(SampleTable& table, std::string_view name, float x, float dx, float y, float dy)
{
    // The name goes in before the numbers, in the order of the AMO and PAR lines of a data file.
    table.nameSample(name);
    // The two 1.0 values are the denominators and the 0.0 after each is its error, so the ratios
    // are x and y themselves. With x = 2 and dx = 1 the bounds are 2 - 1 = 1 and 2 + 1 = 3, and
    // half their distance is dx again.
    table.addParRecord(x, dx, 1.0f, 0.0f, y, dy, 1.0f, 0.0f);
}

// The run from the graphics mode on, as the program does it.
class DayDiagramTest : public ::testing::Test {
protected:
    // A test adds its samples first and then calls this once. The file name shows up in the title,
    // away from the pixels the sample tests look at, so those tests keep the default.
    void draw(std::string_view dataFileName = "DADOS.VSM")
    {
        // The move gives the table's contents up to the sample set, so a sample added after this
        // point would not reach the diagram.
        const SampleSet samples = std::move(table).finish();
        canvas.setGraphicsMode();
        // One world unit per pixel, with y growing upwards. The diagram does not keep this window:
        // in the tests below x = 5 lands on column 639, where this one would put it on column 5.
        canvas.setWorldWindow(0.0f, 0.0f, 639.0f, 479.0f, YDirection::Up);
        font.build();
        GridTextOutput text(canvas);
        drawDayDiagram(canvas, text, font, samples, dataFileName);
    }

    // GoogleTest builds a new fixture object for each test, so the table starts empty, the canvas
    // starts fresh, and the table emptied by draw() is not met again.
    SampleTable table;
    Canvas canvas;
    MicroFont font;
};

TEST(PlotWindowTest, ExtentsFillTheCanvasInsideTheMargins)
{
    struct Case {
        PlotExtents extents;
    };
    // The extents differ by orders of magnitude while the four expected pixels stay the same: the
    // margins are fixed at 12 pixels on the left and 12 at the bottom (479 - 12 = 467), with none
    // at the top or on the right.
    const Case cases[] = {
        {{0.0f, 5.0f, 0.0f, 0.66000003f}}, // no sample: the start extents
        {{0.0f, 7.5f, 0.0f, 0.88f}},
        {{0.0f, 121.6f, 0.0f, 6.6000004f}},
        {{0.0f, 31000.0f, 0.0f, 1250.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "xMax " << c.extents.xMax << ", yMax " << c.extents.yMax);
        Canvas canvas;
        canvas.setGraphicsMode();
        setPlotWindow(canvas, c.extents);
        EXPECT_EQ(canvas.worldToPixelX(c.extents.xMin), 12);
        EXPECT_EQ(canvas.worldToPixelX(c.extents.xMax), 639);
        EXPECT_EQ(canvas.worldToPixelY(c.extents.yMin), 467);
        EXPECT_EQ(canvas.worldToPixelY(c.extents.yMax), 0);
    }
}

TEST(PlotWindowTest, DefaultExtentsGiveTheKnownWindowAndMeasures)
{
    Canvas canvas;
    canvas.setGraphicsMode();
    setPlotWindow(canvas, {0.0f, 5.0f, 0.0f, 0.66000003f});
    // The left margin is 12/640 of the x range: 5 * 12 / 640 = 0.09375. That is 3/32, which a
    // float holds exactly, so the comparison can be exact.
    EXPECT_EQ(canvas.pixelToWorldX(0), -0.09375f);
    // yMin - ((yMax - yMin) * 12) / 480, rounded once.
    EXPECT_EQ(canvas.pixelToWorldY(479), static_cast<float>(-(0.66000003L * 12) / 480));
    // The window is 5.09375 wide over 639 pixel steps, about 0.0079714 for each, so 2 pixels give
    // 0.0159429. The tolerance covers the rounding of the expected decimals.
    EXPECT_NEAR(pixelWidthToWorld(canvas, 2), 0.0159429, 5e-8);
    EXPECT_NEAR(pixelWidthToWorld(canvas, 4), 0.0318858, 5e-8);
    EXPECT_NEAR(pixelWidthToWorld(canvas, 8), 0.0637715, 5e-8);
    // Heights come out negative because rows count downwards while world y grows upwards. One row
    // is about 0.676500 / 479 = 0.0014123, and four rows are 0.0056493.
    EXPECT_NEAR(pixelHeightToWorld(canvas, 4), -0.0056493, 5e-8);
    EXPECT_NEAR(pixelHeightToWorld(canvas, 8), -0.0112985, 5e-8);
    // The last value is xMax; the others are where the diagram has its vertical lines. For x = 1.5
    // the position is (1.5 + 0.09375) / 0.0079714 = 199.93, which rounds to column 200; cutting
    // off the fraction would give 199.
    const float columnsAt[] = {0.0f, 1.5f, 4.0f, 5.0f};
    const int columns[] = {12, 200, 514, 639};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(canvas.worldToPixelX(columnsAt[i]), columns[i]) << "x " << columnsAt[i];
    // The y values of the horizontal lines, with rows counted from the top: for 0.05 that is (0.66
    // - 0.05) / 0.0014123 = 431.9, so row 432.
    const float rowsAt[] = {0.5f, 0.05f, 0.0f};
    const int rows[] = {113, 432, 467};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(canvas.worldToPixelY(rowsAt[i]), rows[i]) << "y " << rowsAt[i];
}

// The empty diagram of the start extents, every pixel of it: the title
// band against the title drawn alone, the four tick labels as pictures,
// and everything else as line, field or background.
TEST_F(DayDiagramTest, EmptyTableGivesTheBareDiagram)
{
    draw("DADOS.VSM");

    // The arguments are left, top, right and bottom, both ends included: columns 8 to 22 make 15
    // characters and rows 426 to 434 make 9 strings. In the pictures '#' is colour 15, '.' is
    // colour 0, and a digit is the colour of that number.
    EXPECT_EQ(toText(canvas, 8, 426, 22, 434), textRows({
                                                    "....#..........",
                                                    "....#..........",
                                                    "....#..#..###..",
                                                    "....#.#.#.#....",
                                                    "....#.#.#.##...",
                                                    "...##.#.#...#..",
                                                    "....##.#.######",
                                                    "....#..........",
                                                    "....#..........",
                                                }))
        << "\".05\" at column 10, row 432, over the line y = 0.05 and under the y axis";
    EXPECT_EQ(toText(canvas, 2, 107, 14, 115), textRows({
                                                    "..........#88",
                                                    "..........#88",
                                                    "......###.#88",
                                                    "......#...#88",
                                                    "......##..#88",
                                                    "...#....#.#88",
                                                    "......###.###",
                                                    "..........#..",
                                                    "..........#..",
                                                }))
        << "\".5\" at column 4, row 113";
    EXPECT_EQ(toText(canvas, 194, 466, 208, 477), textRows({
                                                       "......#........",
                                                       "###############",
                                                       "...............",
                                                       "...............",
                                                       "...............",
                                                       "...#......###..",
                                                       "..##......#....",
                                                       "...#......##...",
                                                       "...#...#....#..",
                                                       "..###.....###..",
                                                       "...............",
                                                       "...............",
                                                   }))
        << "\"1.5\" at column 196, row 475";
    EXPECT_EQ(toText(canvas, 512, 466, 518, 477), textRows({
                                                       "..#8888",
                                                       "#######",
                                                       ".......",
                                                       ".......",
                                                       ".......",
                                                       "....#..",
                                                       "...#...",
                                                       "..#....",
                                                       "..###..",
                                                       "....#..",
                                                       ".......",
                                                       ".......",
                                                   }))
        << "\"4\" at column 514, row 475";

    // "Colecao DADOS.VSM - Diagrama de Day: ..." ends in text column 70.
    Canvas titleAlone;
    // The title is drawn a second time on a canvas of its own, which then serves as the reference
    // for the title band, so its letters need no picture here.
    titleAlone.setGraphicsMode();
    GridTextOutput text(titleAlone);
    drawTitle(text, "DADOS.VSM");
    // Text columns are 8 pixels wide, so 70 of them end at pixel column 559. The count is 15
    // blanks, 8 for "Colecao ", 9 for the file name and 38 for the rest.
    const int titleRight = 70 * 8 - 1;

    struct Box {
        int left, top, right, bottom;
        bool contains(int column, int row) const
        {
            return column >= left && column <= right && row >= top && row <= bottom;
        }
    };
    // The cells of the four tick labels. A character is 3 pixels wide and 5 high with one column
    // between characters, so ".05" takes 3 * 4 - 1 = 11 columns, 10 to 20, and its bottom row is
    // 432.
    const Box labelCells[] = {{10, 428, 20, 432}, {4, 109, 10, 113}, {196, 471, 206, 475}, {514, 471, 516, 475}};
    // The three grey fields stop one pixel short of the lines around them, so lines and fields
    // share no pixel.
    const Box fields[] = {{13, 0, 199, 112}, {201, 114, 513, 431}, {515, 433, 639, 466}};
    int wrong = 0;
    for (int row = 0; row < canvasHeight; ++row) {
        for (int column = 0; column < canvasWidth; ++column) {
            int expected = 0;
            // The title has to be tested first: its cells cover the lines and the field beneath
            // them, so inside the band the reference canvas decides even at columns 12 and 200.
            if (row <= 15 && column <= titleRight) {
                expected = titleAlone.pixel(column, row);
            } else if (std::any_of(std::begin(labelCells), std::end(labelCells),
                           [&](const Box& box) { return box.contains(column, row); })) {
                // These pixels were compared in the pictures above. The skip comes before the line
                // test because the ".05" label lies across the line of row 432.
                continue;
            } else if (((row == 467 || row == 432 || row == 113) && column >= 12)
                || ((column == 12 || column == 200 || column == 514) && row <= 467)) {
                // Horizontal lines start at the y axis and run to the right edge; vertical ones
                // run from the top down to row 467 and leave the bottom margin empty.
                expected = 15;
            } else if (std::any_of(std::begin(fields), std::end(fields),
                           [&](const Box& box) { return box.contains(column, row); })) {
                expected = 8;
            }
            // The counter goes up for every differing pixel, but a message is added for the first
            // five, so a shifted diagram does not flood the output. The total is reported after
            // the loops.
            if (canvas.pixel(column, row) != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << column << ", " << row << ") is " << int(canvas.pixel(column, row))
                              << ", expected " << expected;
        }
    }
    EXPECT_EQ(wrong, 0) << "pixels that differ";
}

// The title's items through a grid that records characters: 80 columns,
// a new row after column 80, as on the screen.
class RecordedGrid final : public TextOutput {
public:
    // One empty row from the start, so that rows.back() is valid before the first character and
    // column() begins at 1.
    std::vector<std::string> rows{std::string()};

protected:
    int column() const override { return static_cast<int>(rows.back().size()) + 1; }
    void writeCharacter(unsigned char code) override
    {
        // The break waits for the 81st character. A row of exactly 80 leaves the cursor behind its
        // last character, so the newline that ends the title adds one empty row and not two.
        if (column() == 81)
            newLine();
        rows.back() += static_cast<char>(code);
    }
    void newLine() override { rows.emplace_back(); }
};

TEST(TitleTest, TheFileNameDecidesTheRows)
{
    const std::string blanks(15, ' ');
    const std::string suffix = " - Diagrama de Day: Mrs/Ms = f(Hcr/Hc)";
    struct Case {
        std::string name;
        std::vector<std::string> rows; // the last one is where the cursor ends
    };
    // Lengths chosen at the limits of an 80-column row: 23 + 19 + 38 = 80 fits; 23 + 20 + 38 = 81
    // sends the suffix to the next row; 23 + 58 = 81 moves the name itself, and the suffix follows
    // on a third row since 58 + 38 is over 80.
    const std::string name19 = "AMOSTRAS-2026-1.VSM";
    const std::string name20 = "AMOSTRAS-2026-12.VSM";
    const std::string name58 = std::string(54, 'P') + ".VSM";
    const Case cases[] = {
        {"DADOS.VSM", {blanks + "Colecao DADOS.VSM" + suffix, ""}},
        {name19, {blanks + "Colecao " + name19 + suffix, ""}}, // exactly 80 columns
        {name20, {blanks + "Colecao " + name20, suffix, ""}},
        {name58, {blanks + "Colecao ", name58, suffix, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name.size() << " characters");
        RecordedGrid grid;
        drawTitle(grid, c.name);
        EXPECT_EQ(grid.rows, c.rows);
    }
    // Guards the test's own data: if a text above changes length, the 80-column case no longer
    // tests the limit.
    EXPECT_EQ((blanks + "Colecao " + name19 + suffix).size(), 80u);
}

TEST_F(DayDiagramTest, SampleShowsBarsRingAndName)
{
    addSample(table, "S1", 2.0f, 1.0f, 0.3f, 0.1f); // Hcr/Hc 1 to 3, Mrs/Ms 0.2 to 0.4
    draw();
    // The centre (2, 0.3) is pixel (263, 255). The ring reaches 2 pixels to each side, and the
    // name's cells start at the centre column in rows 247 to 251, with a black background that
    // hides the vertical bar there.
    EXPECT_EQ(toText(canvas, 259, 245, 270, 259), textRows({
                                                       "888878888888",
                                                       "888878888888",
                                                       "8888.##8.#.8",
                                                       "8888#..8##.8",
                                                       "8888.#.8.#.8",
                                                       "8888..#8.#.8",
                                                       "8888##.8###8",
                                                       "888878888888",
                                                       "888###888888",
                                                       "88#878#88888",
                                                       "77#777#77777",
                                                       "88#878#88888",
                                                       "888###888888",
                                                       "888878888888",
                                                       "888878888888",
                                                   }));
    // The bars end on the bounds' pixels.
    for (int column = 137; column <= 388; ++column) {
        // The ring crosses the horizontal bar at these two columns, 263 - 2 and 263 + 2, and is
        // drawn over it.
        if (column != 261 && column != 265) {
            EXPECT_EQ(canvas.pixel(column, 255), 7) << "column " << column;
        }
    }
    // One pixel beyond each bound, so a bar that is too long fails as well as one that is too
    // short.
    EXPECT_NE(canvas.pixel(136, 255), 7);
    EXPECT_NE(canvas.pixel(389, 255), 7);
    for (int row = 184; row <= 326; ++row) {
        // Left out are the rows where the name covers the bar and the two where the ring crosses
        // it.
        if ((row < 247 || row > 251) && row != 253 && row != 257) {
            EXPECT_EQ(canvas.pixel(263, row), 7) << "row " << row;
        }
    }
    EXPECT_NE(canvas.pixel(263, 183), 7);
    EXPECT_NE(canvas.pixel(263, 327), 7);
}

TEST_F(DayDiagramTest, RingOnTheRightEdgeKeepsItsOnScreenHalf)
{
    // x = 5 is the last column, 639, so ring columns 640 and 641 are off the canvas. The empty
    // name keeps label pixels out of the picture, and without an x error no horizontal bar crosses
    // the ring.
    addSample(table, "", 5.0f, 0.0f, 0.3f, 0.1f); // no x uncertainty, on xMax
    draw();
    EXPECT_EQ(toText(canvas, 635, 252, 639, 258), textRows({
                                                       "....7",
                                                       "...##",
                                                       "..#.7",
                                                       "..#.7",
                                                       "..#.7",
                                                       "...##",
                                                       "....7",
                                                   }));
}

// The name of a sample on xMax starts on the last column: its first cell
// shows one column and the rest lies off the screen, and the run goes on
// to the next sample.
TEST_F(DayDiagramTest, NameBeyondTheRightEdgeIsClippedAndTheRunGoesOn)
{
    // This sample has to come first: the marks of S1 checked below then show that drawing went on
    // after the clipped name.
    addSample(table, "Granito", 5.0f, 0.0f, 0.3f, 0.1f);
    addSample(table, "S1", 2.0f, 1.0f, 0.3f, 0.1f);
    ASSERT_NO_THROW(draw());
    // Column 639 holds the first column of the "G" in rows 247 to 251, on its black cell; the 7
    // above and below is the vertical error bar.
    EXPECT_EQ(toText(canvas, 636, 246, 639, 252), textRows({
                                                       "...7",
                                                       "....",
                                                       "...#",
                                                       "...#",
                                                       "...#",
                                                       "....",
                                                       "...7",
                                                   }));
    EXPECT_EQ(toText(canvas, 262, 253, 264, 253), textRows({"###"})) << "the second sample's ring";
    EXPECT_EQ(toText(canvas, 263, 247, 265, 251), textRows({".##", "#..", ".#.", "..#", "##."}))
        << "the second sample's name";
}

} // namespace
} // namespace hysgraf
