// Image blit: the layout in 16-bit words, the row directions, the five
// modes, and the refusal of images that do not fit.

#include <functional>
#include <initializer_list>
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
    const int width = static_cast<int>(rows.begin()->size());
    const int height = static_cast<int>(rows.size());
    const int planeBytes = (width + 7) / 8;
    std::vector<std::uint8_t> bytes{std::uint8_t(width & 0xFF), std::uint8_t(width >> 8), std::uint8_t(height & 0xFF),
        std::uint8_t(height >> 8)};
    for (const std::string_view row : rows) {
        for (int plane = 0; plane < 4; ++plane) {
            for (int b = 0; b < planeBytes; ++b) {
                std::uint8_t byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int i = b * 8 + bit;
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

    void fillBox(int c1, int r1, int c2, int r2, std::int16_t colour)
    {
        canvas.drawBox(atPixel(c1, r1), atPixel(c2, r2), colour, 0xFFFF, BoxMode::Filled);
    }

    Canvas canvas;
    const std::vector<std::int16_t> numbers = makeImage({"123", "456", "789", "abc", "de#"});
};

TEST_F(ImageTest, UnderAYUpWindowTheAnchorIsTheLowerLeftPixel)
{
    useFontWindow();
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
    fillBox(600, 0, 639, 20, 7);
    const std::string before = toText(canvas, {600, 0, 40, 21});
    struct Case {
        int column, row;
    };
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
    canvas.drawCircle({12, 12}, 5, 9);
    const std::string before = toText(canvas, {8, 8, 10, 10});
    const std::vector<std::int16_t> image = makeImage({"1234567890", "abcdef0123", "5555500000"});
    canvas.putImage({8, 10}, image, 0, PutMode::Xor);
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
    const int patterns[] = {7, 1, 2, 4, 7};
    table[13] = 3;
    table[14] = 5;
    for (int row = 0; row < 5; ++row) {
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
    const std::vector<std::int16_t> shortRows{3, 5, 0, 0, 0, 0};
    const std::vector<std::int16_t> headerOnly{3};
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

} // namespace
} // namespace hysgraf
