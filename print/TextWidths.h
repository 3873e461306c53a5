#pragma once
// How wide text is in DejaVu Sans, the font of the print figure, and how a
// sample name's bytes become the text a print writes.
//
//     const std::string name = printableName("Basalto \xe9");  // Latin-1 byte: "Basalto é" in UTF-8
//     double ems = textWidthInEms(name);                       // advance, in ems of the font size
//
// The widths are those of DejaVu Sans (generated into TextWidths.cpp by
// make_text_widths.py); a character beyond U+00FF counts as wide as the
// widest of them, so an estimate never falls short. Renderers that choose
// another sans-serif font (Helvetica) come out within a few per cent.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace hysgraf {

extern const std::array<std::uint16_t, 224> dejaVuSansAdvances; // U+0020..U+00FF, 2048 to the em

// The name as UTF-8 text: bytes that are valid UTF-8 as they are, otherwise
// every byte as the Latin-1 character it stands for. Control characters
// (U+0000 to U+001F, U+007F to U+009F) and the non-characters U+FFFE and
// U+FFFF, which XML 1.0 cannot hold or a print cannot show, become U+FFFD,
// so that every name can be written as text in SVG and PDF alike.
std::string printableName(std::string_view bytes);

// The advance width of UTF-8 text, in ems.
double textWidthInEms(std::string_view utf8);

} // namespace hysgraf
