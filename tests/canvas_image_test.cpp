// Image blit: the layout in 16-bit words, the row directions, the five
// modes, and the refusal of images that do not fit.

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "canvas/Canvas.h"
#include "canvas/CanvasText.h"

namespace hysgraf {
namespace {

// '.' is 0, '#' 15, otherwise a hex digit.
int hexValue(char c)
{
    if (c == '.')
        return 0;
    if (c == '#')
        return 15;
    return c >= 'a' ? c - 'a' + 10 : c - '0';
}

// The words of an image given as rows of hex colour digits, image row 0
// first: the width and height words, then each row as four plane rows.
std::vector<std::int16_t> makeImage(std::initializer_list<std::string_view> rows)
{
    // The first row sets the width for all; a shorter row would be read past its end.
    const int width = static_cast<int>(rows.begin()->size());
    const int height = static_cast<int>(rows.size());
    const int planeBytes = (width + 7) / 8;
    std::vector<std::uint8_t> bytes{std::uint8_t(width & 0xFF), std::uint8_t(width >> 8), std::uint8_t(height & 0xFF),
        std::uint8_t(height >> 8)};
    for (const std::string_view row : rows) {
        // Plane 0 carries the lowest bit of the colour, so a pixel of colour 5 (binary 0101) has
        // its bit set in planes 0 and 2.
        for (int plane = 0; plane < 4; ++plane) {
            for (int b = 0; b < planeBytes; ++b) {
                std::uint8_t byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int i = b * 8 + bit;
                    // The leftmost pixel is the top bit of its byte, so a row #.# gives 0xA0 in
                    // each plane. Testing i against the width first keeps the row from being read
                    // beyond its end and leaves the spare bits 0.
                    if (i < width && (hexValue(row[static_cast<std::size_t>(i)]) >> plane) & 1)
                        byte |= static_cast<std::uint8_t>(0x80 >> bit);
                }
                bytes.push_back(byte);
            }
        }
    }
    if (bytes.size() % 2 != 0)
        bytes.push_back(0);
    std::vector<std::int16_t> words;
    // The low byte comes first, so the width 3, stored as bytes 3 and 0, becomes the word 3.
    // Values from 0x8000 turn negative in the signed word; its bits stay the same.
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        words.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    return words;
}

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override { canvas.setGraphicsMode(); }

    void useFontWindow() { canvas.setWorldWindow(0, 0, 639, 479, YDirection::Up); }

    // The world point of a pixel under the font window.
    static WorldPoint atPixel(int column, int row) { return {float(column), float(479 - row)}; }

    // Corners are given as pixels and turned round by atPixel(), so this is right only after
    // useFontWindow().
    void fillBox(int c1, int r1, int c2, int r2, std::int16_t colour)
    {
        canvas.drawBox(atPixel(c1, r1), atPixel(c2, r2), colour, 0xFFFF, BoxMode::Filled);
    }

    Canvas canvas;
    // Fifteen pixels in the colours 1 to 15 in reading order, so any mirrored, shifted or
    // exchanged row or plane changes the picture.
    const std::vector<std::int16_t> numbers = makeImage({"123", "456", "789", "abc", "de#"});
};

TEST_F(ImageTest, UnderAYUpWindowTheAnchorIsTheLowerLeftPixel)
{
    useFontWindow();
    // Three columns from 637 end at 639 and five rows up from 4 end at 0, so the image just fits
    // the upper right corner. Image row 0 lies on the anchor's row and the later rows go upwards,
    // hence the picture stands on its head.
    canvas.putImage(atPixel(637, 4), numbers, 0, PutMode::Copy);
    EXPECT_EQ(toText(canvas, {636, 0, 4, 6}),
        ".de#\n"
        ".abc\n"
        ".789\n"
        ".456\n"
        ".123\n"
        "....\n");
    EXPECT_EQ(canvas.lastPixel(), (PixelPoint{637, 4}));
}

TEST_F(ImageTest, WithoutAWindowTheAnchorIsTheUpperLeftPixel)
{
    canvas.putImage({10, 20}, numbers, 0, PutMode::Copy);
    EXPECT_EQ(toText(canvas, {10, 20, 3, 5}),
        "123\n"
        "456\n"
        "789\n"
        "abc\n"
        "de#\n");

    canvas.setWorldWindow(0, 0, 639, 479, YDirection::Down);
    canvas.putImage({20, 20}, numbers, 0, PutMode::Copy);
    EXPECT_EQ(toText(canvas, {20, 20, 3, 1}), "123\n");
}

TEST_F(ImageTest, ImagesThatLeaveTheScreenAreRefusedWhole)
{
    useFontWindow();
    // The grey box lies under the corner where the first two images would land, so that even a
    // part of one would show.
    fillBox(600, 0, 639, 20, 7);
    const std::string before = toText(canvas, {600, 0, 40, 21});
    struct Case {
        int column, row;
    };
    // The first needs column 640, the second row -1; the others have their anchor itself off the
    // screen. (637, 4) and (0, 479) would be the nearest that fit.
    for (const Case c : {Case{638, 4}, Case{637, 3}, Case{0, 480}, Case{-1, 10}, Case{637, 480}}) {
        int code = 0;
        try {
            canvas.putImage(atPixel(c.column, c.row), numbers, 0, PutMode::Copy);
        } catch (const FatalError& error) {
            code = static_cast<int>(error.code());
        }
        EXPECT_EQ(code, 5) << c.column << ", " << c.row;
        EXPECT_EQ(canvas.lastPixel(), (PixelPoint{std::int16_t(c.column), std::int16_t(c.row)}));
    }
    EXPECT_EQ(toText(canvas, {600, 0, 40, 21}), before);

    Canvas downward;
    downward.setGraphicsMode();
    EXPECT_NO_THROW(downward.putImage({0, 475}, numbers, 0, PutMode::Copy));
    EXPECT_THROW(downward.putImage({0, 476}, numbers, 0, PutMode::Copy), FatalError);
}

TEST_F(ImageTest, ModesCombineBitwiseOnTheColour)
{
    struct Case {
        PutMode mode;
        const char* result; // over pixels of colour 10 (binary 1010)
    };
    // For the pixel 6 over 10: or gives 14, and 2, exclusive or 12. Not stores 15 - 6 = 9 and,
    // like copy, takes no account of what was there.
    const Case cases[] = {
        {PutMode::Or, "ea#\n"},
        {PutMode::And, "2.a\n"},
        {PutMode::Not, "9#.\n"},
        {PutMode::Copy, "6.#\n"},
        {PutMode::Xor, "ca5\n"},
    };
    const std::vector<std::int16_t> image = makeImage({"60#"});
    for (const Case& c : cases) {
        canvas.drawBox({0, 0}, {2, 0}, 10, 0xFFFF, BoxMode::Filled);
        canvas.putImage({0, 0}, image, 0, c.mode);
        EXPECT_EQ(toText(canvas, {0, 0, 3, 1}), c.result) << static_cast<int>(c.mode);
    }
}

TEST_F(ImageTest, XorTwiceRestoresTheCanvas)
{
    // The circle gives the image something other than 0 to cross; on an empty canvas, a copy and
    // an exclusive or would look the same at first.
    canvas.drawCircle({12, 12}, 5, 9);
    const std::string before = toText(canvas, {8, 8, 10, 10});
    const std::vector<std::int16_t> image = makeImage({"1234567890", "abcdef0123", "5555500000"});
    canvas.putImage({8, 10}, image, 0, PutMode::Xor);
    // Without this check a putImage() that drew nothing would pass too.
    EXPECT_NE(toText(canvas, {8, 8, 10, 10}), before);
    canvas.putImage({8, 10}, image, 0, PutMode::Xor);
    EXPECT_EQ(toText(canvas, {8, 8, 10, 10}), before);
}

TEST_F(ImageTest, AndGlyphsOverAGreyBoxAcrossByteBoundaries)
{
    // Glyph pixels of colour 15 keep the box's grey, clear ones turn black;
    // the neighbouring pixels keep their colour wherever the glyph starts.
    useFontWindow();
    const std::vector<std::int16_t> glyph = makeImage({"#.#", ".#.", "##."});
    // Three pixels from 6, 7 or 14 straddle a multiple of eight, while from 13 they end on 15,
    // right before one.
    for (const int column : {6, 7, 13, 14}) {
        canvas = Canvas{};
        canvas.setGraphicsMode();
        useFontWindow();
        fillBox(column - 1, 10, column + 3, 12, 7);
        canvas.putImage(atPixel(column, 12), glyph, 0, PutMode::And);
        EXPECT_EQ(toText(canvas, {column - 1, 10, 5, 3}),
            "777.7\n"
            "7.7.7\n"
            "77.77\n")
            << "glyph at column " << column;
    }

    // A wide image: the second byte of each plane row holds pixels 8 and 9.
    const std::vector<std::int16_t> wide = makeImage({"#.......##"});
    fillBox(100, 50, 111, 50, 7);
    canvas.putImage(atPixel(101, 50), wide, 0, PutMode::And);
    EXPECT_EQ(toText(canvas, {100, 50, 12, 1}), "77.......777\n");
}

TEST_F(ImageTest, ReadsMicroFontGlyphWordsWithTheirSignedRowValues)
{
    // Glyph g = 1 of a micro-font table: twelve words from index 13, rows
    // bottom first, each row 8224 * P twice (negative for P >= 4).
    std::vector<std::int16_t> table(25, 0);
    // The patterns are three bits wide, the highest bit the left pixel. 8224 is 0x2020, so 8224 *
    // P puts P in the top three bits of both bytes of a word, and two such words make the four
    // equal planes: P = 4 gives 0x80 and lights the left pixel alone.
    const int patterns[] = {7, 1, 2, 4, 7};
    table[13] = 3;
    table[14] = 5;
    for (int row = 0; row < 5; ++row) {
        // Goes through the unsigned type first: 7 * 8224 = 57568 is too large for the signed word
        // and becomes 57568 - 65536 = -7968.
        const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(8224 * patterns[row]));
        table[static_cast<std::size_t>(15 + 2 * row)] = value;
        table[static_cast<std::size_t>(16 + 2 * row)] = value;
    }
    ASSERT_EQ(table[15], -7968);
    useFontWindow();
    fillBox(20, 30, 22, 34, 15);
    canvas.putImage(atPixel(20, 34), table, 13, PutMode::And);
    EXPECT_EQ(toText(canvas, {20, 30, 3, 5}),
        "###\n"
        "#..\n"
        ".#.\n"
        "..#\n"
        "###\n");
}

TEST_F(ImageTest, BitsPastTheWidthAreIgnored)
{
    // Width 3, height 1, every plane byte 0xFF: only three pixels change.
    const std::vector<std::int16_t> image{3, 1, -1, -1};
    canvas.putImage({0, 0}, image, 0, PutMode::Copy);
    EXPECT_EQ(toText(canvas, {0, 0, 5, 1}), "###..\n");
}

TEST_F(ImageTest, MalformedImagesAndModesAreRefused)
{
    const std::vector<std::int16_t> zeroWidth{0, 1, 0, 0};
    const std::vector<std::int16_t> zeroHeight{3, 0};
    // Three by five pixels need 2 + 5 * 2 = 12 words, and these are 6.
    const std::vector<std::int16_t> shortRows{3, 5, 0, 0, 0, 0};
    const std::vector<std::int16_t> headerOnly{3};
    // The fifth call starts right behind the last word, so there is not even a width to read; the
    // last two pass numbers that are none of the five modes.
    const std::function<void()> calls[] = {
        [&] { canvas.putImage({0, 0}, zeroWidth, 0, PutMode::Copy); },
        [&] { canvas.putImage({0, 0}, zeroHeight, 0, PutMode::Copy); },
        [&] { canvas.putImage({0, 0}, shortRows, 0, PutMode::Copy); },
        [&] { canvas.putImage({0, 0}, headerOnly, 0, PutMode::Copy); },
        [&] { canvas.putImage({0, 0}, numbers, numbers.size(), PutMode::Copy); },
        [&] { canvas.putImage({0, 0}, numbers, 0, static_cast<PutMode>(5)); },
        [&] { canvas.putImage({0, 0}, numbers, 0, static_cast<PutMode>(-1)); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        int code = 0;
        try {
            calls[i]();
        } catch (const FatalError& error) {
            code = static_cast<int>(error.code());
        }
        EXPECT_EQ(code, 5) << "call " << i;
    }
    for (const std::uint8_t pixel : canvas.pixels())
        ASSERT_EQ(pixel, 0);
}

// The blit as first written, on a copy of the raster: bit by bit, plane by
// plane, every byte read from the words afresh. Returns false, drawing
// nothing, for an image that does not lie on the screen.
bool referenceBlit(std::vector<std::uint8_t>& pixels, int px, int py, bool upward,
    std::span<const std::int16_t> words, std::size_t first, PutMode mode)
{
    // Offsets count bytes from the word at first; the even one is the low byte, so byte 2 of an
    // image is the low byte of its height.
    const auto byteAt = [&](std::size_t offset) {
        const auto word = static_cast<std::uint16_t>(words[first + offset / 2]);
        return static_cast<std::uint8_t>(offset % 2 == 0 ? word & 0xFF : word >> 8);
    };
    const int width = byteAt(0) | byteAt(1) << 8;
    const int height = byteAt(2) | byteAt(3) << 8;
    const int topRow = upward ? py - height + 1 : py;
    const int bottomRow = upward ? py : py + height - 1;
    // Decided for the whole image before a pixel is written, so a refused one leaves the copy
    // unchanged.
    if (px < 0 || px + width - 1 > 639 || topRow < 0 || bottomRow > 479)
        return false;
    const std::size_t planeBytes = (static_cast<std::size_t>(width) + 7) / 8;
    for (int r = 0; r < height; ++r) {
        const int row = upward ? py - r : py + r;
        // Four header bytes, then four plane rows for each image row: with width 9 a row takes 8
        // bytes, and row 2 starts at 4 + 16 = 20.
        const std::size_t rowStart = 4 + 4 * planeBytes * static_cast<std::size_t>(r);
        for (int i = 0; i < width; ++i) {
            std::uint8_t colour = 0;
            for (std::size_t plane = 0; plane < 4; ++plane) {
                if ((byteAt(rowStart + plane * planeBytes + static_cast<std::size_t>(i) / 8) >> (7 - i % 8)) & 1)
                    colour |= static_cast<std::uint8_t>(1 << plane);
            }
            std::uint8_t& target = pixels[static_cast<std::size_t>(row) * 640 + static_cast<std::size_t>(px + i)];
            // Both operands lie in 0 to 15, so every result does as well; 15 - colour turns round
            // the four bits without reading the target.
            switch (mode) {
            case PutMode::Or: target = target | colour; break;
            case PutMode::And: target = target & colour; break;
            case PutMode::Not: target = static_cast<std::uint8_t>(15 - colour); break;
            case PutMode::Copy: target = colour; break;
            case PutMode::Xor: target = target ^ colour; break;
            }
        }
    }
    return true;
}

// How the canvas under test and the copy for the reference take a window.
struct BlitWindow {
    const char* name;
    std::optional<YDirection> direction; // no window when empty
    // Has to agree with direction: the reference takes its row direction from here, the canvas
    // from its window.
    bool upward;
    WorldPoint (*anchor)(int column, int row);
};

const BlitWindow blitWindows[] = {
    {"no window", std::nullopt, false, [](int c, int r) { return WorldPoint{float(c), float(r)}; }},
    {"y-up window", YDirection::Up, true, [](int c, int r) { return WorldPoint{float(c), float(479 - r)}; }},
    {"y-down window", YDirection::Down, false, [](int c, int r) { return WorldPoint{float(c), float(r)}; }},
};

// Random images in a table of words, a few words into it: mostly narrow,
// often glyph-like (width up to 8, the four planes of a row equal, or all but
// one), now and then as wide or as tall as the screen; the bits past the
// width are random too.
std::vector<std::int16_t> randomImage(std::mt19937& random, std::size_t first, PutMode mode)
{
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    // One draw settles width and height together: 95 to 97 give a wide image of at most three
    // rows, 98 and 99 a tall one of at most 16 columns. None is large both ways, which bounds the
    // work of the pixel-by-pixel reference.
    const int shape = pick(0, 99);
    const int width = shape < 40 ? pick(1, 8) : shape < 95 ? pick(1, 40) : shape < 98 ? pick(600, 640) : pick(1, 16);
    const int height = shape < 95 ? pick(1, 12) : shape < 98 ? pick(1, 3) : pick(400, 480);
    // At most 8 pixels wide means one byte a plane row, so a single rowBits can serve all four
    // planes. Every narrow image for And is built so, and about one in four for the other modes.
    const bool glyphLike = width <= 8 && (mode == PutMode::And || pick(0, 3) == 0);
    const int planeBytes = (width + 7) / 8;
    std::vector<std::uint8_t> bytes{std::uint8_t(width & 0xFF), std::uint8_t(width >> 8), std::uint8_t(height & 0xFF),
        std::uint8_t(height >> 8)};
    for (int r = 0; r < height; ++r) {
        const auto rowBits = static_cast<std::uint8_t>(pick(0, 255));
        // In about one glyph-like row in five, one plane differs from the others by a single bit,
        // so code that takes the planes as equal after looking at some of them would be found out;
        // -1 means that no plane differs.
        const int oddPlane = glyphLike && pick(0, 4) == 0 ? pick(0, 3) : -1;
        for (int plane = 0; plane < 4; ++plane) {
            for (int b = 0; b < planeBytes; ++b) {
                if (!glyphLike)
                    bytes.push_back(static_cast<std::uint8_t>(pick(0, 255)));
                else
                    bytes.push_back(plane == oddPlane ? static_cast<std::uint8_t>(rowBits ^ (1 << pick(0, 7))) : rowBits);
            }
        }
    }
    if (bytes.size() % 2 != 0)
        bytes.push_back(static_cast<std::uint8_t>(pick(0, 255)));
    // The words before the image are random, so reading from the wrong start is likely to give a
    // wrong size or picture.
    std::vector<std::int16_t> words(first);
    for (std::int16_t& word : words)
        word = static_cast<std::int16_t>(pick(-32768, 32767));
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        words.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    return words;
}

// The first pixel in which the canvas differs from the reference copy,
// among rows firstRow..lastRow.
std::optional<std::string> firstDifference(const Canvas& canvas, const std::vector<std::uint8_t>& expected,
    int firstRow = 0, int lastRow = 479)
{
    // Callers pass the rows of images that may lie partly or wholly off the screen. Rows -5 to -1
    // become 0 to -1, an empty range, and there is then nothing to compare.
    firstRow = std::max(firstRow, 0);
    lastRow = std::min(lastRow, 479);
    if (firstRow > lastRow)
        return std::nullopt;
    const auto actual = canvas.pixels().subspan(static_cast<std::size_t>(firstRow) * 640,
        static_cast<std::size_t>(lastRow - firstRow + 1) * 640);
    const auto begin = expected.begin() + firstRow * 640;
    const auto mismatch = std::mismatch(actual.begin(), actual.end(), begin);
    if (mismatch.first == actual.end())
        return std::nullopt;
    const auto index = static_cast<std::size_t>(mismatch.second - expected.begin());
    return "pixel " + std::to_string(index % 640) + ", " + std::to_string(index / 640) + " is "
        + std::to_string(*mismatch.first) + ", expected " + std::to_string(*mismatch.second);
}

// Canvas and copy get the same calls and are never cleared within a window, so each blit meets the
// colours left by those before it.
TEST(ImageBlit, MatchesTheBitByBitBlitForEveryModeWidthAlignmentAndDirection)
{
    std::mt19937 random(1972);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const PutMode modes[] = {PutMode::Or, PutMode::And, PutMode::Not, PutMode::Copy, PutMode::Xor};
    int drawn = 0;
    int refused = 0;
    for (const BlitWindow& window : blitWindows) {
        Canvas canvas;
        canvas.setGraphicsMode();
        if (window.direction)
            canvas.setWorldWindow(0, 0, 639, 479, *window.direction);
        std::vector<std::uint8_t> expected(canvas.pixels().begin(), canvas.pixels().end());
        for (int call = 0; call < 6000; ++call) {
            // Copy and Not first, so that AND and the others meet colours.
            const PutMode mode = call < 200 ? modes[pick(2, 3)] : modes[pick(0, 9) < 5 ? 1 : pick(0, 4)];
            const std::size_t first = static_cast<std::size_t>(pick(0, 3));
            const std::vector<std::int16_t> image = randomImage(random, first, mode);
            const int width = static_cast<std::uint16_t>(image[first]);
            const int height = static_cast<std::uint16_t>(image[first + 1]);
            // Anchors across the screen, some just off it.
            const int column = pick(-2, 641 - width);
            // Upwards an image fits with its anchor from height - 1 to 479, so this goes two rows
            // past either end; downwards it fits from 0 to 480 - height, with two rows more above
            // and one below.
            const int row = window.upward ? pick(height - 3, 481) : pick(-2, 481 - height);

            const bool fits = referenceBlit(expected, column, row, window.upward, image, first, mode);
            bool accepted = true;
            try {
                canvas.putImage(window.anchor(column, row), image, first, mode);
            } catch (const FatalError& error) {
                accepted = false;
                EXPECT_EQ(error.code(), ErrorCode::IllegalFunctionCall);
            }
            // Stops at the first difference, since all later calls would build on canvases that no
            // longer match.
            ASSERT_EQ(accepted, fits) << window.name << ", call " << call;
            ASSERT_EQ(canvas.lastPixel(), (PixelPoint{std::int16_t(column), std::int16_t(row)})) << window.name;
            // The rows the image covers after each call, the whole screen
            // now and then.
            const int top = window.upward ? row - height + 1 : row;
            // The partial comparison is quick but blind to stray pixels in other rows; the full
            // one on every 500th call finds those that were not painted over since.
            const auto difference = call % 500 == 499 ? firstDifference(canvas, expected)
                                                      : firstDifference(canvas, expected, top, top + height - 1);
            if (difference)
                FAIL() << window.name << ", call " << call << " (mode " << static_cast<int>(mode) << ", " << width
                       << "x" << height << " at " << column << ", " << row << "): " << *difference;
            ++(fits ? drawn : refused);
        }
    }
    // Of 18000 calls most have to be drawn and some refused; otherwise the ranges above would no
    // longer exercise both outcomes.
    EXPECT_GT(drawn, 15000);
    EXPECT_GT(refused, 100);
}

// fillCellWithImage is drawBox and then an AND putImage, or, when it says
// no, nothing but the placement the two calls then make again: canvases
// drawn both ways stay the same, pixels and lastPoint, over label-like
// cells with their box exact or a pixel off, glyph-like images and others,
// every colour form, on and off the screen.
TEST(ImageBlit, FillCellWithImageIsTheBoxThenTheAndBlit)
{
    std::mt19937 random(2412);
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    int inOneStep = 0;
    int inTwo = 0;
    for (const BlitWindow& window : blitWindows) {
        Canvas oneStep;
        Canvas twoCalls;
        for (Canvas* canvas : {&oneStep, &twoCalls}) {
            canvas->setGraphicsMode();
            if (window.direction)
                canvas->setWorldWindow(0, 0, 639, 479, *window.direction);
        }
        for (int call = 0; call < 4000; ++call) {
            const std::size_t first = static_cast<std::size_t>(pick(0, 3));
            const std::vector<std::int16_t> image = randomImage(random, first, PutMode::And);
            const int width = static_cast<std::uint16_t>(image[first]);
            const int height = static_cast<std::uint16_t>(image[first + 1]);
            // Only eight pixels of the width or height are allowed for here, so larger images can
            // run off the edge, and the refusal then comes after the box is drawn.
            const int column = pick(-2, 641 - std::min(width, 8));
            const int row = window.upward ? pick(std::min(height, 8) - 3, 481) : pick(-2, 481 - std::min(height, 8));
            // The corner of the cell's box, now and then a pixel off.
            const auto slip = [&] { return pick(0, 7) == 0 ? pick(-1, 1) : 0; };
            // The corner is diagonally across from the anchor. One slip in eight draws from -1 to
            // 1, so about one in twelve really moves it.
            const int cornerColumn = column + width - 1 + slip();
            const int cornerRow = (window.upward ? row - height + 1 : row + height - 1) + slip();
            const WorldPoint anchor = window.anchor(column, row);
            const WorldPoint corner = window.anchor(cornerColumn, cornerRow);
            // Mostly a plain colour from 0 to 15; one in ten is drawn from -1 to 300, for the most
            // part outside the sixteen colours.
            const std::int16_t colour = static_cast<std::int16_t>(pick(0, 9) == 0 ? pick(-1, 300) : pick(0, 15));

            // A refused image is no failure of this test: the box is already drawn and stays, and
            // both canvases must show that.
            auto twoSteps = [&](Canvas& canvas) {
                canvas.drawBox(corner, anchor, colour, 0xFFFF, BoxMode::Filled);
                try {
                    canvas.putImage(anchor, image, first, PutMode::And);
                } catch (const FatalError&) {
                }
            };
            if (oneStep.fillCellWithImage(corner, anchor, colour, image, first)) {
                ++inOneStep;
            } else {
                // Refusing leaves the placement of the anchor behind. twoSteps() then does the
                // drawing, so oneStep catches up before the comparison.
                ASSERT_EQ(oneStep.lastPixel(), (PixelPoint{std::int16_t(column), std::int16_t(row)}));
                twoSteps(oneStep);
                ++inTwo;
            }
            twoSteps(twoCalls);
            ASSERT_EQ(oneStep.lastPixel(), twoCalls.lastPixel()) << window.name << ", call " << call;
            ASSERT_EQ(oneStep.lastWorld().x, twoCalls.lastWorld().x);
            ASSERT_EQ(oneStep.lastWorld().y, twoCalls.lastWorld().y);
            // The rows the cell touches after each call, the whole screen
            // now and then.
            int top = std::clamp(std::min({row, cornerRow, window.upward ? row - height + 1 : row}), 0, 479);
            // Box and image can reach different rows when the corner has slipped, so the range
            // spans both. A cell wholly off the screen is clamped to one edge row, which keeps the
            // subspan valid.
            int bottom = std::clamp(std::max({row, cornerRow, window.upward ? row : row + height - 1}), 0, 479);
            if (call % 500 == 499) {
                top = 0;
                bottom = 479;
            }
            const auto rows = [&](const Canvas& canvas) {
                return canvas.pixels().subspan(static_cast<std::size_t>(top) * 640,
                    static_cast<std::size_t>(bottom - top + 1) * 640);
            };
            const auto actual = rows(oneStep);
            const auto expected = rows(twoCalls);
            const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
            if (mismatch.first != actual.end()) {
                const auto index = static_cast<std::size_t>(mismatch.first - actual.begin()) + std::size_t(top) * 640;
                FAIL() << window.name << ", call " << call << " (" << width << "x" << height << " at " << column
                       << ", " << row << ", corner " << cornerColumn << ", " << cornerRow << "): pixel "
                       << index % 640 << ", " << index / 640 << " is " << int(*mismatch.first) << ", expected "
                       << int(*mismatch.second);
            }
        }
    }
    // Both ways have to occur often among the 12000 calls, or the comparison would say little
    // about one of them.
    EXPECT_GT(inOneStep, 1000);
    EXPECT_GT(inTwo, 1000);
}

} // namespace
} // namespace hysgraf
