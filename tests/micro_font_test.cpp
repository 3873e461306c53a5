// The micro font table: every glyph against its picture, and the layout
// that putImage reads.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "font/MicroFont.h"

namespace hysgraf {
namespace {

// The glyphs as they show on the screen, top row first, '#' a set pixel.
struct GlyphPicture {
    int code;
    const char* picture;
};

constexpr GlyphPicture glyphPictures[] = {
    { 32, ".../.../.../.../..."}, // space
    { 33, ".#./.#./.#./.../.#."}, // !
    { 34, "#.#/#.#/.../.../..."}, // "
    { 35, "#.#/###/#.#/###/#.#"}, // #
    { 36, ".#./#../###/..#/.#."}, // $
    { 37, "#../..#/.#./#../..#"}, // %
    { 38, ".#./.#./#../#.#/###"}, // &
    { 39, ".#./.#./.../.../..."}, // '
    { 40, "..#/.#./.#./.#./..#"}, // (
    { 41, "#../.#./.#./.#./#.."}, // )
    { 42, "#.#/.#./###/.#./#.#"}, // *
    { 43, ".../.#./###/.#./..."}, // +
    { 44, ".../.../.../..#/.#."}, // ,
    { 45, ".../.../###/.../..."}, // -
    { 46, ".../.../.../.#./..."}, // .
    { 47, ".../..#/.#./.#./#.."}, // /
    { 48, ".#./#.#/#.#/#.#/.#."}, // 0
    { 49, ".#./##./.#./.#./###"}, // 1
    { 50, "##./..#/.#./#../###"}, // 2
    { 51, "##./..#/.#./..#/##."}, // 3
    { 52, "..#/.#./#../###/..#"}, // 4
    { 53, "###/#../##./..#/###"}, // 5
    { 54, ".##/#../###/#.#/###"}, // 6
    { 55, "###/..#/.#./.#./.#."}, // 7
    { 56, "###/#.#/###/#.#/###"}, // 8
    { 57, "###/#.#/###/..#/##."}, // 9
    { 58, ".../.#./.../.#./..."}, // :
    { 59, ".../.#./.../.#./#.."}, // ;
    { 60, "..#/.#./#../.#./..#"}, // <
    { 61, ".../###/.../###/..."}, // =
    { 62, "#../.#./..#/.#./#.."}, // >
    { 63, "###/..#/.#./.../.#."}, // ?
    { 64, ".#./#.#/###/###/#.."}, // @
    { 65, ".#./#.#/###/#.#/#.#"}, // A
    { 66, "##./#.#/##./#.#/##."}, // B
    { 67, ".##/#../#../#../.##"}, // C
    { 68, "##./#.#/#.#/#.#/##."}, // D
    { 69, "###/#../##./#../###"}, // E
    { 70, "###/#../##./#../#.."}, // F
    { 71, ".##/#../#.#/#.#/.##"}, // G
    { 72, "#.#/#.#/###/#.#/#.#"}, // H
    { 73, "###/.#./.#./.#./###"}, // I
    { 74, "..#/..#/#.#/#.#/.#."}, // J
    { 75, "#../#.#/##./#.#/#.#"}, // K
    { 76, "#../#../#../#../###"}, // L
    { 77, "#.#/###/#.#/#.#/#.#"}, // M
    { 78, "..#/#.#/###/#.#/#.."}, // N
    { 79, "###/#.#/#.#/#.#/###"}, // O
    { 80, "###/#.#/###/#../#.."}, // P
    { 81, "###/#.#/#.#/###/.#."}, // Q
    { 82, "##./#.#/##./#.#/#.#"}, // R
    { 83, ".##/#../.#./..#/##."}, // S
    { 84, "###/.#./.#./.#./.#."}, // T
    { 85, "#.#/#.#/#.#/#.#/###"}, // U
    { 86, "#.#/#.#/#.#/#.#/.#."}, // V
    { 87, "#.#/#.#/#.#/###/#.#"}, // W
    { 88, "#.#/#.#/.#./#.#/#.#"}, // X
    { 89, "#.#/#.#/.#./.#./.#."}, // Y
    { 90, "###/..#/.#./#../###"}, // Z
    { 91, ".##/.#./.#./.#./.##"}, // [
    { 92, ".../#../.#./.#./..#"}, // backslash
    { 93, "##./.#./.#./.#./##."}, // ]
    { 94, ".#./#.#/.../.../..."}, // ^
    { 95, ".../.../.../.../###"}, // _
    { 96, ".#./..#/.../.../..."}, // `
    { 97, ".#./#.#/###/#.#/#.#"}, // a
    { 98, "##./#.#/##./#.#/##."}, // b
    { 99, ".##/#../#../#../.##"}, // c
    {100, "##./#.#/#.#/#.#/##."}, // d
    {101, "###/#../##./#../###"}, // e
    {102, "###/#../##./#../#.."}, // f
    {103, ".##/#../#.#/#.#/.##"}, // g
    {104, "#.#/#.#/###/#.#/#.#"}, // h
    {105, "###/.#./.#./.#./###"}, // i
    {106, "..#/..#/#.#/#.#/.#."}, // j
    {107, "#../#.#/##./#.#/#.#"}, // k
    {108, "#../#../#../#../###"}, // l
    {109, "#.#/###/#.#/#.#/#.#"}, // m
    {110, "..#/#.#/###/#.#/#.."}, // n
    {111, "###/#.#/#.#/#.#/###"}, // o
    {112, "###/#.#/###/#../#.."}, // p
    {113, "###/#.#/#.#/###/.#."}, // q
    {114, "##./#.#/##./#.#/#.#"}, // r
    {115, ".##/#../.#./..#/##."}, // s
    {116, "###/.#./.#./.#./.#."}, // t
    {117, "#.#/#.#/#.#/#.#/###"}, // u
    {118, "#.#/#.#/#.#/#.#/.#."}, // v
    {119, "#.#/#.#/#.#/###/#.#"}, // w
    {120, "#.#/#.#/.#./#.#/#.#"}, // x
    {121, "#.#/#.#/.#./.#./.#."}, // y
    {122, "###/..#/.#./#../###"}, // z
    {123, "..#/.#./##./.#./..#"}, // {
    {124, ".#./.#./.#./.#./.#."}, // |
    {125, "#../.#./.##/.#./#.."}, // }
    {126, "###/.../.../.../..."}, // ~
    {127, ".../.../.../.../..."}, // delete
};

// A glyph of the table read back as a picture, top row first. Each row is
// two equal words whose four bytes (the four planes) are equal too, with
// the pixels in bits 7 to 5; anything else is shown as a "?" row so that
// the picture comparison catches it as well.
std::string pictureOf(const MicroFont& font, int code)
{
    const auto words = font.words().subspan(MicroFont::glyphStart(static_cast<unsigned char>(code)), 12);
    std::vector<std::string> rows;
    for (int row = 0; row < 5; ++row) {
        const auto first = static_cast<std::uint16_t>(words[2 + 2 * row]);
        const auto second = static_cast<std::uint16_t>(words[3 + 2 * row]);
        const unsigned plane = first & 0xFF;
        const bool layoutHolds = first == second && (first >> 8) == plane && (plane & 0x1F) == 0;
        std::string text = "???";
        if (layoutHolds) {
            for (int i = 0; i < 3; ++i)
                text[static_cast<std::size_t>(i)] = (plane >> (7 - i)) & 1 ? '#' : '.';
        }
        rows.push_back(text);
    }
    std::string picture;
    for (int row = 4; row >= 0; --row) {
        picture += rows[static_cast<std::size_t>(row)];
        if (row > 0)
            picture += '/';
    }
    return picture;
}

class MicroFontTest : public ::testing::Test {
protected:
    void SetUp() override { font.build(); }
    std::vector<std::int16_t> glyphWords(int code) const
    {
        const auto words = font.words().subspan(MicroFont::glyphStart(static_cast<unsigned char>(code)), 12);
        return {words.begin(), words.end()};
    }
    MicroFont font;
};

TEST_F(MicroFontTest, EveryGlyphMatchesItsPicture)
{
    static_assert(std::size(glyphPictures) == 96);
    for (const GlyphPicture& glyph : glyphPictures) {
        EXPECT_EQ(pictureOf(font, glyph.code), glyph.picture) << "code " << glyph.code;
        EXPECT_EQ(font.words()[MicroFont::glyphStart(static_cast<unsigned char>(glyph.code))], 3) << "code " << glyph.code;
        EXPECT_EQ(font.words()[MicroFont::glyphStart(static_cast<unsigned char>(glyph.code)) + 1], 5) << "code " << glyph.code;
    }
    // Codes 0 to 31 are blank 3x5 images.
    const std::vector<std::int16_t> blank{3, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int code = 0; code < 32; ++code)
        EXPECT_EQ(glyphWords(code), blank) << "code " << code;
}

TEST_F(MicroFontTest, TableEntriesAtTheEdgesAndForA)
{
    const auto words = font.words();
    ASSERT_EQ(words.size(), 1537u);
    EXPECT_EQ(words[0], 0);
    EXPECT_EQ(words[1], 3);
    EXPECT_EQ(words[2], 5);
    EXPECT_EQ(words[1536], 0);
    // Entries 781 to 792, stored modulo 65536 as signed words.
    EXPECT_EQ(MicroFont::glyphStart('A'), 781u);
    EXPECT_EQ(glyphWords('A'),
        (std::vector<std::int16_t>{3, 5, -24416, -24416, -24416, -24416, -7968, -7968, -24416, -24416, 16448, 16448}));
}

TEST_F(MicroFontTest, RowsAreStoredBottomRowFirst)
{
    struct Case {
        char code;
        std::vector<std::int16_t> words;
    };
    const Case cases[] = {
        {'.', {3, 5, 0, 0, 16448, 16448, 0, 0, 0, 0, 0, 0}},             // one pixel, a row above the bottom
        {',', {3, 5, 16448, 16448, 8224, 8224, 0, 0, 0, 0, 0, 0}},       // the two bottom rows
        {'_', {3, 5, -7968, -7968, 0, 0, 0, 0, 0, 0, 0, 0}},             // the bottom row
        {'~', {3, 5, 0, 0, 0, 0, 0, 0, 0, 0, -7968, -7968}},             // the top row
    };
    for (const Case& c : cases)
        EXPECT_EQ(glyphWords(c.code), c.words) << "code " << int(c.code);
}

TEST_F(MicroFontTest, LowerCaseLettersShareTheCapitalsGlyphs)
{
    for (int code = 'a'; code <= 'z'; ++code)
        EXPECT_EQ(glyphWords(code), glyphWords(code - 32)) << "code " << code;
}

} // namespace
} // namespace hysgraf
