// MicroFont::build: the glyph table from the font text.
#include "font/MicroFont.h"

#include <array>
#include <string>
#include <string_view>

#include "common/Arithmetic.h"
#include "common/FatalError.h"

namespace hysgraf {
namespace {

// The font text is sixteen blocks of eight glyphs. A glyph is five fields of
// five characters, its rows from the bottom row up; a field holds 8224 * P
// in decimal, right-aligned, for the row pattern P (bit 2 the left pixel,
// bit 0 the right one). Eleven distinct blocks make up the sixteen: the
// blank one serves codes 0 to 31, and the lower-case letters reuse the
// capitals' blocks or glyphs.

constexpr std::string_view blankGlyphs = // eight blank glyphs; four of them make codes 0 to 31
    "    0" "    0" "    0" "    0" "    0"
    "    0" "    0" "    0" "    0" "    0"
    "    0" "    0" "    0" "    0" "    0"
    "    0" "    0" "    0" "    0" "    0"
    "    0" "    0" "    0" "    0" "    0"
    "    0" "    0" "    0" "    0" "    0"
    "    0" "    0" "    0" "    0" "    0"
    "    0" "    0" "    0" "    0" "    0";

constexpr std::string_view glyphsSpaceToApostrophe = // codes 32 to 39
    "    0" "    0" "    0" "    0" "    0" // space
    "16448" "    0" "16448" "16448" "16448" // exclamation mark
    "    0" "    0" "    0" "41120" "41120" // double quote
    "41120" "57568" "41120" "57568" "41120" // number sign
    "16448" " 8224" "57568" "32896" "16448" // dollar sign
    " 8224" "32896" "16448" " 8224" "32896" // percent sign
    "57568" "41120" "32896" "16448" "16448" // ampersand
    "    0" "    0" "    0" "16448" "16448"; // apostrophe

constexpr std::string_view glyphsParenthesisToSlash = // codes 40 to 47
    " 8224" "16448" "16448" "16448" " 8224" // left parenthesis
    "32896" "16448" "16448" "16448" "32896" // right parenthesis
    "41120" "16448" "57568" "16448" "41120" // asterisk
    "    0" "16448" "57568" "16448" "    0" // plus
    "16448" " 8224" "    0" "    0" "    0" // comma
    "    0" "    0" "57568" "    0" "    0" // hyphen
    "    0" "16448" "    0" "    0" "    0" // full stop
    "32896" "16448" "16448" " 8224" "    0"; // slash

constexpr std::string_view glyphsZeroToSeven = // codes 48 to 55
    "16448" "41120" "41120" "41120" "16448" // 0
    "57568" "16448" "16448" "49344" "16448" // 1
    "57568" "32896" "16448" " 8224" "49344" // 2
    "49344" " 8224" "16448" " 8224" "49344" // 3
    " 8224" "57568" "32896" "16448" " 8224" // 4
    "57568" " 8224" "49344" "32896" "57568" // 5
    "57568" "41120" "57568" "32896" "24672" // 6
    "16448" "16448" "16448" " 8224" "57568"; // 7

constexpr std::string_view glyphsEightToQuestionMark = // codes 56 to 63
    "57568" "41120" "57568" "41120" "57568" // 8
    "49344" " 8224" "57568" "41120" "57568" // 9
    "    0" "16448" "    0" "16448" "    0" // colon
    "32896" "16448" "    0" "16448" "    0" // semicolon
    " 8224" "16448" "32896" "16448" " 8224" // less-than
    "    0" "57568" "    0" "57568" "    0" // equals
    "32896" "16448" " 8224" "16448" "32896" // greater-than
    "16448" "    0" "16448" " 8224" "57568"; // question mark

constexpr std::string_view glyphsAtToG = // codes 64 to 71
    "32896" "57568" "57568" "41120" "16448" // commercial at
    "41120" "41120" "57568" "41120" "16448" // A
    "49344" "41120" "49344" "41120" "49344" // B
    "24672" "32896" "32896" "32896" "24672" // C
    "49344" "41120" "41120" "41120" "49344" // D
    "57568" "32896" "49344" "32896" "57568" // E
    "32896" "32896" "49344" "32896" "57568" // F
    "24672" "41120" "41120" "32896" "24672"; // G

constexpr std::string_view glyphsHToO = // codes 72 to 79
    "41120" "41120" "57568" "41120" "41120" // H
    "57568" "16448" "16448" "16448" "57568" // I
    "16448" "41120" "41120" " 8224" " 8224" // J
    "41120" "41120" "49344" "41120" "32896" // K
    "57568" "32896" "32896" "32896" "32896" // L
    "41120" "41120" "41120" "57568" "41120" // M
    "32896" "41120" "57568" "41120" " 8224" // N
    "57568" "41120" "41120" "41120" "57568"; // O

constexpr std::string_view glyphsPToW = // codes 80 to 87
    "32896" "32896" "57568" "41120" "57568" // P
    "16448" "57568" "41120" "41120" "57568" // Q
    "41120" "41120" "49344" "41120" "49344" // R
    "49344" " 8224" "16448" "32896" "24672" // S
    "16448" "16448" "16448" "16448" "57568" // T
    "57568" "41120" "41120" "41120" "41120" // U
    "16448" "41120" "41120" "41120" "41120" // V
    "41120" "57568" "41120" "41120" "41120"; // W

constexpr std::string_view glyphsXToUnderscore = // codes 88 to 95
    "41120" "41120" "16448" "41120" "41120" // X
    "16448" "16448" "16448" "41120" "41120" // Y
    "57568" "32896" "16448" " 8224" "57568" // Z
    "24672" "16448" "16448" "16448" "24672" // left bracket
    " 8224" "16448" "16448" "32896" "    0" // backslash
    "49344" "16448" "16448" "16448" "49344" // right bracket
    "    0" "    0" "    0" "41120" "16448" // circumflex
    "57568" "    0" "    0" "    0" "    0"; // underscore

constexpr std::string_view glyphsGraveToG = // codes 96 to 103
    "    0" "    0" "    0" " 8224" "16448" // grave accent
    "41120" "41120" "57568" "41120" "16448" // a (as A)
    "49344" "41120" "49344" "41120" "49344" // b (as B)
    "24672" "32896" "32896" "32896" "24672" // c (as C)
    "49344" "41120" "41120" "41120" "49344" // d (as D)
    "57568" "32896" "49344" "32896" "57568" // e (as E)
    "32896" "32896" "49344" "32896" "57568" // f (as F)
    "24672" "41120" "41120" "32896" "24672"; // g (as G)

constexpr std::string_view glyphsXToDelete = // codes 120 to 127
    "41120" "41120" "16448" "41120" "41120" // x (as X)
    "16448" "16448" "16448" "41120" "41120" // y (as Y)
    "57568" "32896" "16448" " 8224" "57568" // z (as Z)
    " 8224" "16448" "49344" "16448" " 8224" // left brace
    "16448" "16448" "16448" "16448" "16448" // vertical bar
    "32896" "16448" "24672" "16448" "32896" // right brace
    "    0" "    0" "    0" "    0" "57568" // tilde
    "    0" "    0" "    0" "    0" "    0"; // delete

constexpr std::size_t fieldLength = 5;
constexpr std::size_t fieldsPerGlyph = 5;
constexpr std::size_t glyphsPerBlock = 8;
constexpr std::size_t blockLength = glyphsPerBlock * fieldsPerGlyph * fieldLength;

constexpr std::array<std::string_view, 16> fontBlocks{
    blankGlyphs, blankGlyphs, blankGlyphs, blankGlyphs, // codes 0 to 31
    glyphsSpaceToApostrophe, glyphsParenthesisToSlash, glyphsZeroToSeven, glyphsEightToQuestionMark,
    glyphsAtToG, glyphsHToO, glyphsPToW, glyphsXToUnderscore,
    glyphsGraveToG, glyphsHToO, glyphsPToW, glyphsXToDelete, // lower case from 96 on
};

consteval bool allBlocksAreWhole()
{
    for (std::string_view block : fontBlocks) {
        if (block.size() != blockLength)
            return false;
    }
    return true;
}
static_assert(allBlocksAreWhole(), "every block of the font text holds 40 fields of five characters");

constexpr std::size_t fontTextLength = fontBlocks.size() * blockLength;

constexpr Location glyphBaseSite{0x4000, 0x0001};
constexpr Location rowWordSite{0x4000, 0x0002};

// The decimal value of one field; its leading blanks are ignored.
Extended fieldValue(std::string_view field)
{
    Extended value = 0;
    for (char c : field) {
        if (c >= '0' && c <= '9')
            value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

void MicroFont::build()
{
    // The font text exists only while the table is built from it.
    std::string fontText;
    fontText.reserve(fontTextLength);
    for (std::string_view block : fontBlocks)
        fontText += block;
    const std::string_view text = fontText;

    // One pass per glyph, with the counter j = 5g in single precision; the
    // glyph's fields start at character 5j (25g) of the text.
    for (float j = 0.0f; j <= 635.0f; j += 5.0f) {
        const std::size_t base = static_cast<std::size_t>(roundToInt16(Extended(j) * 12 / 5, glyphBaseSite));
        words_[base + 1] = 3;
        words_[base + 2] = 5;
        const std::size_t glyphText = static_cast<std::size_t>(Extended(j) * 5);
        for (std::size_t k = 0; k < fieldsPerGlyph; ++k) {
            Extended value = fieldValue(text.substr(glyphText + fieldLength * k, fieldLength));
            // The table holds signed 16-bit words: the row value modulo 65536.
            if (value > 32767)
                value -= 65536;
            const std::int16_t row = roundToInt16(value, rowWordSite);
            words_[base + 3 + 2 * k] = row;
            words_[base + 4 + 2 * k] = row;
        }
    }
    // Each glyph once more as the cell image Canvas::fillCell takes.
    for (std::size_t code = 0; code < cells_.size(); ++code)
        cells_[code] = cellImageOf(words_, glyphStart(static_cast<unsigned char>(code)));
}

} // namespace hysgraf
