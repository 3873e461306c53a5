#pragma once
// toText: a region of the canvas as a picture in text, one character a pixel
// and one line a row, so that a failing comparison prints what was drawn.
//
//     toText(canvas, {10, 20, 4, 2}) == "#.7.\n"
//                                       "..##\n"
//
// Colour 0 is '.', 15 is '#', 1 to 9 are their digits and 10 to 14 the
// letters a to e.

#include <ostream>
#include <string>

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

} // namespace hysgraf
