#pragma once
// toText: a region of the canvas as a picture in text, one character a pixel
// and one line a row, so that a failing comparison prints what was drawn.
//
//     toText(canvas, {10, 20, 4, 2}) == "#.7.\n"
//                                       "..##\n"
//
// Colour 0 is '.', 15 is '#', 1 to 9 are their digits and 10 to 14 the
// letters a to e.

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "canvas/Canvas.h"

namespace hysgraf {

struct PixelRect {
    int column = 0;
    int row = 0;
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
    friend std::ostream& operator<<(std::ostream& out, const PixelRect& rect)
    {
        return out << "{" << rect.column << ", " << rect.row << ", " << rect.width << "x" << rect.height << "}";
    }
};

inline char colourCharacter(std::uint8_t colour)
{
    constexpr char characters[] = ".123456789abcde#";
    return colour < 16 ? characters[colour] : '?';
}

inline std::string toText(const Canvas& canvas, PixelRect rect)
{
    std::string text;
    text.reserve(static_cast<std::size_t>((rect.width + 1) * rect.height));
    for (int row = rect.row; row < rect.row + rect.height; ++row) {
        for (int column = rect.column; column < rect.column + rect.width; ++column)
            text += colourCharacter(canvas.pixel(column, row));
        text += '\n';
    }
    return text;
}

// The region from (left, top) to (right, bottom), both corners included.
inline std::string toText(const Canvas& canvas, int left, int top, int right, int bottom)
{
    return toText(canvas, PixelRect{left, top, right - left + 1, bottom - top + 1});
}

// The rows of an expected picture, joined as toText prints them.
inline std::string textRows(std::initializer_list<std::string_view> rows)
{
    std::string text;
    for (std::string_view row : rows) {
        text += row;
        text += '\n';
    }
    return text;
}

} // namespace hysgraf
