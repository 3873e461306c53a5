#pragma once
// The 8x16 screen font of the text grid: codes 0..255 with the shapes of
// the classic PC character set (code page 437).
//
// Each glyph is 16 rows from the top, one byte a row, bit 7 the leftmost
// pixel. Code 0 is blank; codes 1..31 and 127 have the code page's symbols
// (faces, card suits, arrows), which the text grid draws like any other
// character: no code has a control meaning there. The table is generated
// from Debian's VGA console fonts by make_screen_font.py; their licence is
// in ScreenFont.LICENSE.

#include <cstdint>
#include <span>

namespace hysgraf {

inline constexpr int glyphWidth = 8;
inline constexpr int glyphHeight = 16;

std::span<const std::uint8_t, glyphHeight> screenGlyph(unsigned char code);

} // namespace hysgraf
