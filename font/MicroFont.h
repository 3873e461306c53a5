#pragma once
// MicroFont: the 3x5 pixel font of the diagram's labels, and drawLabel.
//
// 128 glyph images (codes 0..127) in the canvas's image layout, twelve
// 16-bit words each at words 12c + 1 .. 12c + 12: width 3, height 5, then
// the five rows bottom row first, two equal words a row whose bytes hold
// the row's pixels in bits 7..5 of all four planes (a set pixel is colour
// 15, a clear one 0). Lower-case letters share the capitals' glyphs.
//
//     MicroFont font;
//     font.build();                             // once, after the graphics mode
//     float x = 1.5f - pixelWidthToWorld(canvas, 4);
//     drawLabel(canvas, font, x, y, "1.5", 15); // x now past the label
//
// drawLabel draws each character as a black 3x5 cell with the glyph in the
// label colour, 4 columns apart, growing right and up from the anchor; the
// column between two cells keeps what was there. Codes 128 to 255 have no
// glyph and show a blank cell, as code 127 does. A cell that reaches past
// an edge of the screen is drawn as far as it lies on it: a long name at
// the right edge is cut off there rather than ending the run.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "canvas/Canvas.h"

namespace hysgraf {

class MicroFont {
public:
    static constexpr std::size_t wordCount = 1537;

    // Fills the table from the built-in font text.
    void build();

    std::span<const std::int16_t> words() const { return words_; }
    static constexpr std::size_t glyphStart(unsigned char code) { return 12u * code + 1u; }

    // The glyph of a code below 128 as a CellImage, for Canvas::fillCell;
    // null when its rows do not each hold one byte in all four planes (they
    // all do in the built-in font).
    const CellImage* cell(unsigned char code) const { return cells_[code] ? &*cells_[code] : nullptr; }

private:
    std::array<std::int16_t, wordCount> words_{};
    std::array<std::optional<CellImage>, 128> cells_{};
};

// x is the caller's variable: it is advanced by pixelWidthToWorld(4) per
// character, in single precision. The colour is rounded half to even.
// lastPoint ends on the last character's anchor, or, when only part of that
// cell lies on the screen, on the lower-left pixel of that part.
void drawLabel(Canvas& canvas, const MicroFont& font, float& x, float y, std::string_view text, float colour);

} // namespace hysgraf
