// Sample names as print text, and their widths.
#include "print/TextWidths.h"

#include <algorithm>
#include <cstddef>

namespace hysgraf {
namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// The code point that starts at bytes[i], and its length; length 0 when the
// bytes there are not valid UTF-8 (overlong forms, surrogates and values
// beyond U+10FFFF included).
struct Decoded {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

// Needs i < bytes.size(), since the lead byte is read unchecked. The lead's top bits give the
// length and its low bits start the value; each following byte adds six bits. C3 A9 gives 3, then
// 3 << 6 | 0x29 = 0xE9, length 2.
Decoded decodeUtf8(std::string_view bytes, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t codePoint = 0;
    // The least value that needs this length. C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return {};
    }
    // A sequence cut short by the end of the text is invalid; without this test the loop would
    // read past the view.
    if (i + length > bytes.size())
        return {};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {};
        codePoint = codePoint << 6 | (byte(i + k) & 0x3F);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return {};
    return {codePoint, length};
}

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const Decoded decoded = decodeUtf8(bytes, i);
        if (decoded.length == 0)
            return false;
        i += decoded.length;
    }
    return true;
}

void appendUtf8(std::string& text, char32_t c)
{
    // XML 1.0 forbids most control characters and U+FFFE and U+FFFF even when escaped, so a single
    // one would make an SVG page unreadable.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF)
        c = replacementCharacter;
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | c >> 6);
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | c >> 12);
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | c >> 18);
        text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

// The choice is made for the whole name: valid UTF-8 is kept, but one invalid byte makes every
// byte count as a Latin-1 character. A lone E9 then becomes "é", written as C3 A9.
std::string printableName(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    if (isValidUtf8(bytes)) {
        for (std::size_t i = 0; i < bytes.size();) {
            const Decoded decoded = decodeUtf8(bytes, i);
            appendUtf8(text, decoded.codePoint);
            i += decoded.length;
        }
    } else {
        for (const char byte : bytes)
            appendUtf8(text, static_cast<unsigned char>(byte));
    }
    return text;
}

double textWidthInEms(std::string_view utf8)
{
    static constexpr double unitsPerEm = 2048;
    static const double widest = *std::max_element(dejaVuSansAdvances.begin(), dejaVuSansAdvances.end());
    double units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const Decoded decoded = decodeUtf8(utf8, i);
        // An invalid byte counts as one widest character, and the step of one byte keeps the loop
        // moving.
        if (decoded.length == 0) {
            units += widest;
            ++i;
            continue;
        }
        const char32_t c = decoded.codePoint;
        // The table starts at the space, so 'A' (0x41) is entry 33. Characters outside U+0020 to
        // U+00FF take the table's widest advance.
        units += c >= 0x20 && c <= 0xFF ? dejaVuSansAdvances[c - 0x20] : widest;
        i += decoded.length;
    }
    return units / unitsPerEm;
}

} // namespace hysgraf
