// Text output: the cursor rules, the opaque cells of the grid with the
// screen font, scrolling, and the byte form of a redirected output.

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "canvas/Canvas.h"
#include "canvas/CanvasText.h"
#include "canvas/ScreenFont.h"
#include "canvas/TextOutput.h"

namespace hysgraf {
namespace {

// Fixture with a blank canvas in graphics mode and a text output on it. The cursor is set and read
// through the canvas while the text goes through screen, so both work on one shared cursor.
class GridTextTest : public ::testing::Test {
protected:
    void SetUp() override { canvas.setGraphicsMode(); }

    // Everything white, so that the cells text passes over show.
    void whiten() { canvas.drawBox({0, 0}, {639, 479}, 15, 0xFFFF, BoxMode::Filled); }

    // The rectangle is given as column, row, width and height, with the far edges excluded: {120,
    // 0, 520, 16} covers columns 120 to 639 and rows 0 to 15. Each comparison adds 0 or 1.
    int countInRect(PixelRect rect, std::uint8_t colour) const
    {
        int count = 0;
        for (int row = rect.row; row < rect.row + rect.height; ++row)
            for (int column = rect.column; column < rect.column + rect.width; ++column)
                count += canvas.pixel(column, row) == colour;
        return count;
    }

    // Must stay declared before screen, which is constructed from it; members are initialised in
    // the order of their declaration.
    Canvas canvas;
    GridTextOutput screen{canvas};
};

TEST_F(GridTextTest, CursorRules)
{
    // The two lengths lie on either side of the limit for a text starting at column 24: 24 + 57 =
    // 81 just fills the row of 80, while 24 + 58 = 82 does not fit.
    const std::string text57(57, 'x');
    const std::string text58(58, 'x');
    const std::string text100(100, 'x');
    struct Case {
        const char* what;
        TextCursor start;
        std::function<void(TextOutput&)> write;
        TextCursor end;
    };
    // Column 81 stands for a full row whose line break is still pending. Tab columns wrap as (96 -
    // 1) % 80 + 1 = 16. A text too long for the rest of the row moves to a new row unless it
    // already starts at column 1: 100 characters from column 1 take rows 1 and 2, but from column
    // 2 they take rows 2 and 3, ending at column 21 either way.
    const Case cases[] = {
        {"tab from column 1", {1, 1}, [](TextOutput& out) { out.tabToColumn(16); }, {1, 16}},
        {"tab from past the column", {1, 20}, [](TextOutput& out) { out.tabToColumn(16); }, {2, 16}},
        {"tab to the column it is in", {3, 16}, [](TextOutput& out) { out.tabToColumn(16); }, {3, 16}},
        {"tab columns wrap by 80", {1, 1}, [](TextOutput& out) { out.tabToColumn(96); }, {1, 16}},
        {"tab below 1 means 1", {1, 5}, [](TextOutput& out) { out.tabToColumn(-3); }, {2, 1}},
        {"57 characters fill the row", {1, 24}, [&](TextOutput& out) { out.printText(text57, LineEnd::None); },
            {1, 81}},
        {"a full row goes on on the next", {1, 24},
            [&](TextOutput& out) {
                // The first text leaves the cursor at column 81; it is the next nonempty text that
                // moves to row 2.
                out.printText(text57, LineEnd::None);
                out.printText("ab", LineEnd::None);
            },
            {2, 3}},
        {"58 characters start a new row", {1, 24}, [&](TextOutput& out) { out.printText(text58, LineEnd::None); },
            {2, 59}},
        {"an empty text does nothing", {4, 81}, [](TextOutput& out) { out.printText("", LineEnd::None); }, {4, 81}},
        {"an empty text with a line end", {4, 30}, [](TextOutput& out) { out.printText("", LineEnd::NewLine); },
            {5, 1}},
        {"100 characters from column 1", {1, 1}, [&](TextOutput& out) { out.printText(text100, LineEnd::None); },
            {2, 21}},
        {"100 characters from column 2", {1, 2}, [&](TextOutput& out) { out.printText(text100, LineEnd::None); },
            {3, 21}},
        {"line end after the text", {7, 1}, [](TextOutput& out) { out.printText("Colecao", LineEnd::NewLine); },
            {8, 1}},
    };
    // The cases share one canvas, which is harmless because each sets the cursor first and
    // compares nothing but the cursor afterwards.
    for (const Case& c : cases) {
        canvas.setTextCursor(c.start);
        c.write(screen);
        EXPECT_EQ(canvas.textCursor(), c.end) << c.what;
    }
}

// A tab from column 1 to 16 writes 15 blanks of 8 by 16 pixels, hence the 120 black columns. The
// other two counts show that the rest of the row and the row below stay white.
TEST_F(GridTextTest, BlanksOfATabCoverWhatWasThere)
{
    whiten();
    screen.tabToColumn(16);
    EXPECT_EQ(countInRect({0, 0, 120, 16}, 0), 120 * 16);
    EXPECT_EQ(countInRect({120, 0, 520, 16}, 15), 520 * 16);
    EXPECT_EQ(countInRect({0, 16, 640, 16}, 15), 640 * 16);
}

TEST_F(GridTextTest, CellsAreOpaqueGlyphsInWhiteOnBlack)
{
    // Covers two character cells in colour 7. The dump is 9 pixels wide so that its last column
    // shows the neighbouring cell untouched, while the background of the glyph has replaced the 7
    // with black.
    canvas.drawBox({8, 16}, {23, 31}, 7, 0xFFFF, BoxMode::Filled);
    // Taken after the box, since drawing moves the last point, and before the text, which must
    // not.
    const PixelPoint lastPoint = canvas.lastPixel();
    // Row 2, column 2 starts at pixel column (2 - 1) * 8 = 8 and pixel row (2 - 1) * 16 = 16.
    canvas.setTextCursor({2, 2});
    screen.printText("A", LineEnd::None);
    EXPECT_EQ(toText(canvas, {8, 16, 9, 16}),
        "........7\n"
        "........7\n"
        "...#....7\n"
        "..###...7\n"
        ".##.##..7\n"
        "##...##.7\n"
        "##...##.7\n"
        "#######.7\n"
        "##...##.7\n"
        "##...##.7\n"
        "##...##.7\n"
        "##...##.7\n"
        "........7\n"
        "........7\n"
        "........7\n"
        "........7\n");
    EXPECT_EQ(canvas.lastPixel(), lastPoint) << "text leaves lastPoint alone";
}

TEST_F(GridTextTest, TheLastColumnsAndRowsOfTheGridAreReachable)
{
    canvas.setTextCursor({30, 80});
    screen.printText("\xDB", LineEnd::None); // full block
    // Cell 80 of row 30 starts at 79 * 8 = 632 and 29 * 16 = 464, so it ends exactly at the edges
    // of the 640 by 480 canvas. Filling it does not scroll.
    EXPECT_EQ(countInRect({632, 464, 8, 16}, 15), 8 * 16);
    EXPECT_EQ(canvas.textCursor(), (TextCursor{30, 81}));
}

// Letters mark a row near the top, the last row that scrolls and the row below it. Their pixels
// are saved beforehand, so the later comparisons show where each row has moved.
TEST_F(GridTextTest, ANewLineFromRow29ScrollsRows1To29)
{
    canvas.setTextCursor({2, 1});
    screen.printText("A", LineEnd::None);
    canvas.setTextCursor({29, 1});
    screen.printText("B", LineEnd::None);
    canvas.setTextCursor({30, 1});
    screen.printText("C", LineEnd::None);
    const std::string rowA = toText(canvas, {0, 16, 8, 16});
    const std::string rowB = toText(canvas, {0, 448, 8, 16});
    const std::string rowC = toText(canvas, {0, 464, 8, 16});

    // Starting at column 5 makes the return to column 1 visible; the row number stays 29 because
    // the text moves up instead.
    canvas.setTextCursor({29, 5});
    screen.printText("", LineEnd::NewLine);
    EXPECT_EQ(canvas.textCursor(), (TextCursor{29, 1}));
    // One text row is 16 pixels: A moves from pixel row 16 to 0, and B from 448 to 432.
    EXPECT_EQ(toText(canvas, {0, 0, 8, 16}), rowA);
    EXPECT_EQ(toText(canvas, {0, 432, 8, 16}), rowB);
    EXPECT_EQ(countInRect({0, 448, 640, 16}, 0), 640 * 16) << "row 29 is cleared";
    EXPECT_EQ(toText(canvas, {0, 464, 8, 16}), rowC) << "row 30 lies outside the scroll area";

    // From row 30 the cursor goes to row 29, scrolling the same way.
    canvas.setTextCursor({30, 7});
    screen.printText("", LineEnd::NewLine);
    EXPECT_EQ(canvas.textCursor(), (TextCursor{29, 1}));
    // The second scroll lifts B by another 16 pixels, from 432 to 416.
    EXPECT_EQ(toText(canvas, {0, 416, 8, 16}), rowB);
}

TEST_F(GridTextTest, TheCursorAndCellsStayOnTheGrid)
{
    // Each value is just outside one bound: rows run from 1 to 30 and cursor columns from 1 to 81.
    for (const TextCursor bad : {TextCursor{0, 1}, TextCursor{31, 1}, TextCursor{1, 0}, TextCursor{1, 82}})
        EXPECT_THROW(canvas.setTextCursor(bad), FatalError);
    // Column 81 is a valid cursor position after a full row, but there is no cell to draw there,
    // so this limit is tighter than the cursor's.
    EXPECT_THROW(canvas.drawCharacterCell(1, 81, 'A'), FatalError);
    EXPECT_THROW(canvas.drawCharacterCell(31, 1, 'A'), FatalError);
}

TEST(ScreenFont, HasTheCodePageShapesAndBlankControlCodes)
{
    // A glyph is one byte for each pixel row, so a blank character has 0 in all of them and the
    // full block below has 0xFF.
    for (const unsigned char code : std::initializer_list<unsigned char>{0, ' ', 255})
        for (const std::uint8_t row : screenGlyph(code))
            EXPECT_EQ(row, 0) << int(code);
    for (const std::uint8_t row : screenGlyph(0xDB))
        EXPECT_EQ(row, 0xFF);
    // Upper and lower half blocks are exact halves.
    for (int row = 0; row < glyphHeight; ++row) {
        EXPECT_EQ(screenGlyph(0xDF)[row], row < 8 ? 0xFF : 0x00);
        EXPECT_EQ(screenGlyph(0xDC)[row], row < 8 ? 0x00 : 0xFF);
    }
    // The double vertical line differs from the single one.
    EXPECT_NE(screenGlyph(0xBA)[0], screenGlyph(0xB3)[0]);
}

// Collects what a ByteTextOutput writes.
class ByteCapture {
public:
    // The stream keeps the addresses of both members and updates them on a flush or close, so the
    // object must stay where it was built.
    ByteCapture() { stream_ = open_memstream(&buffer_, &size_); }
    ~ByteCapture()
    {
        // Closing comes before freeing because fclose may still write to the buffer. The buffer
        // was allocated by the stream but is left to the caller to free.
        if (stream_ != nullptr)
            std::fclose(stream_);
        std::free(buffer_);
    }
    std::FILE* stream() { return stream_; }
    std::string text()
    {
        // The pointer and size are valid only after a flush, and later writes may move the buffer,
        // hence the copy. The stream stays open, so a later call returns the whole output from the
        // beginning again.
        std::fflush(stream_);
        return std::string(buffer_, size_);
    }

private:
    std::FILE* stream_ = nullptr;
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
};

TEST(ByteText, NewLinesAreCrLfAndRowsNeverWrap)
{
    ByteCapture capture;
    // Declared after the capture, so the output object is gone before its stream is closed.
    ByteTextOutput out(capture.stream());
    out.printText("Uso:  HYSGRAF  arquivo-dos-dados", LineEnd::NewLine);
    EXPECT_EQ(capture.text(), "Uso:  HYSGRAF  arquivo-dos-dados\r\n");

    // Starting at column 1, the 100 bytes stay on one line, where the grid would wrap after 80.
    // The empty text that follows does not trigger the pending line break; "abc" does.
    const std::string long100(100, 'y');
    out.printText(long100, LineEnd::None);
    out.printText("", LineEnd::None);
    out.printText("abc", LineEnd::None); // column 101: does not fit
    EXPECT_EQ(capture.text(), "Uso:  HYSGRAF  arquivo-dos-dados\r\n" + long100 + "\r\nabc");

    out.tabToColumn(2); // past column 2: a new line, then one blank
    // Column 2 to column 6 adds four blanks to the one already written, which gives the five in
    // front of z.
    out.tabToColumn(6);
    out.printText("z", LineEnd::NewLine);
    EXPECT_EQ(capture.text(), "Uso:  HYSGRAF  arquivo-dos-dados\r\n" + long100 + "\r\nabc\r\n     z\r\n");
}

TEST(ByteText, ATextThatDoesNotFitTheRowStartsANewLine)
{
    ByteCapture capture;
    ByteTextOutput out(capture.stream());
    // Writes 23 blanks; the 57 characters then end at column 81 without a break, and the single q
    // is the first text that no longer fits.
    out.tabToColumn(24);
    out.printText(std::string(57, 'x'), LineEnd::None);
    out.printText("q", LineEnd::None);
    EXPECT_EQ(capture.text(), std::string(23, ' ') + std::string(57, 'x') + "\r\nq");
}

} // namespace
} // namespace hysgraf
