#pragma once
// Canvas: the 640x480, 16-colour drawing surface of HYSGRAF.
//
// Plain storage of one colour index (0..15) per pixel, row-major from the
// top-left pixel, plus the state that the drawing operations share: the
// world window, lastPoint, the line style register, defaultForeground and
// the text cursor. It knows nothing of how it reaches the user: a Display
// presents it, or it is saved as PNG.
//
//     Canvas canvas;
//     canvas.setGraphicsMode();                       // black, cursor home
//     canvas.setWorldWindow(0, 0, 5, 0.66f, YDirection::Up);
//     canvas.drawLine({0, 0.5f}, {5, 0.5f}, -1);      // white line
//     canvas.fillRegion({2, 0.4f}, 8, 15);
//
// Every operation requires the graphics mode and raises "Illegal function
// call" before it is entered. World points pass through the point
// placement (rounding half to even, moving lastPoint); what lies off the
// screen is clipped or skipped, except that putImage refuses an image that
// does not fit. Colour arguments go through the colour rule: -1 is
// defaultForeground (15), otherwise the low 8 bits count and 16..255 draw 15.
//
// A world coordinate maps to a pixel by rounding half to even. A rounded
// value beyond the signed 32-bit range raises "Overflow"; one beyond the
// signed 16-bit range but within 32 bits is clamped to -32768..32767, so a
// point far off the screen stays off it on its own side instead of
// wrapping round onto the picture.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "canvas/Palette.h"
#include "canvas/Raster.h"
#include "common/FatalError.h"

namespace hysgraf {

inline constexpr int canvasWidth = 640;
inline constexpr int canvasHeight = 480;

enum class YDirection { Up, Down };
enum class BoxMode { Outlined, Filled };
enum class PutMode : int { Or = 0, And = 1, Not = 2, Copy = 3, Xor = 4 };

struct WorldPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct PixelPoint {
    std::int16_t column = 0;
    std::int16_t row = 0;
    friend constexpr bool operator==(PixelPoint, PixelPoint) = default;
};

// Text cursor of the 80x30 grid, both counted from 1; column 81 means the
// row is full.
struct TextCursor {
    int row = 1;
    int column = 1;
    friend constexpr bool operator==(TextCursor, TextCursor) = default;
};

// An image whose every row holds one byte in all four planes (a pixel is 15
// where the byte's bit is set, 0 where it is clear; the first pixel is bit
// 7): the rows as those bytes, the first stored row first, as putImage
// stacks them from its anchor.
struct CellImage {
    int width = 0;
    int height = 0;
    std::array<std::uint8_t, 8> rows{};
};

// The image at words[first] (the layout of putImage) as a CellImage, when it
// is one: 1 to 8 pixels wide and high, every row one byte in all four
// planes. Nothing otherwise.
std::optional<CellImage> cellImageOf(std::span<const std::int16_t> words, std::size_t first);

class Canvas {
public:
    // A canvas that has not entered the graphics mode yet.
    Canvas();

    // Enters the mode: every pixel 0, no world window, solid line style,
    // defaultForeground 15, lastPoint (320, 240), text cursor home.
    // Nothing happens when the canvas is already in the mode.
    void setGraphicsMode();
    bool inGraphicsMode() const;

    void setWorldWindow(float x1, float y1, float x2, float y2, YDirection direction);
    std::int16_t worldToPixelX(float x) const;
    std::int16_t worldToPixelY(float y) const;
    float pixelToWorldX(float pixels) const;
    float pixelToWorldY(float pixels) const;

    void drawLine(WorldPoint from, WorldPoint to, std::int16_t colour, std::uint16_t style = 0xFFFF);
    void drawBox(WorldPoint corner1, WorldPoint corner2, std::int16_t colour, std::uint16_t style, BoxMode mode);
    void drawCircle(WorldPoint centre, float radius, std::int16_t colour);
    void fillRegion(WorldPoint seed, std::int16_t fillColour, std::int16_t borderColour);
    // The image starts at words[first] (its width word); the image layout
    // is described at the top of Image.cpp.
    void putImage(WorldPoint anchor, std::span<const std::int16_t> words, std::size_t first, PutMode mode);
    // drawBox(corner, anchor, colour, 0xFFFF, BoxMode::Filled) followed by
    // putImage(anchor, words, first, PutMode::And), in one step, where the
    // box covers exactly the image's pixels, all on the screen, and every
    // image row (at most 8) holds one byte in all four planes (a label
    // cell). Returns
    // false otherwise, having drawn nothing, with lastPoint on the anchor:
    // the two calls then do the same from the start.
    bool fillCellWithImage(WorldPoint corner, WorldPoint anchor, std::int16_t colour,
        std::span<const std::int16_t> words, std::size_t first);
    // The same for an image already known to be a label cell's: each row one
    // byte in all four planes, given as that byte (see CellImage). Its
    // width and height are 1..8. For images drawn many times over, such as
    // the glyphs of a font, whose rows are looked at once.
    bool fillCell(WorldPoint corner, WorldPoint anchor, std::int16_t colour, const CellImage& image);

    PixelPoint lastPixel() const;
    WorldPoint lastWorld() const;

    // Storage access, for presenting, saving and tests.
    std::uint8_t pixel(int column, int row) const;
    std::span<const std::uint8_t> pixels() const;

    // The character grid used by GridTextOutput.
    TextCursor textCursor() const;
    void setTextCursor(TextCursor cursor);
    void drawCharacterCell(int row, int column, unsigned char code);
    void scrollTextWindow(); // rows 1..29 up one text row, row 29 cleared

private:
    // The world window with its scales. Without an active window the mapping
    // is the identity with y growing downward, and all four scales are 1.
    struct WorldWindow {
        bool active = false;
        bool yDown = true;
        double x1 = 0.0;
        double y1 = 0.0;
        double x2 = 639.0;
        double y2 = 479.0;
        double pixelsPerUnitX = 1.0;
        double pixelsPerUnitY = 1.0;
        double unitsPerPixelX = 1.0;
        double unitsPerPixelY = 1.0;
    };

    // A world point after the point placement: its pixel, and whether that
    // pixel lies in the drawing area. (Whole 32-bit fields: they come back
    // in registers, where 16-bit halves went through the stack.)
    struct Placement {
        std::int32_t column = 0;
        std::int32_t row = 0;
        bool inside = false;
    };

    // The inline members are defined in canvas/PointPlacement.h.
    inline void requireGraphicsMode(Location where) const;
    [[noreturn]] static void raiseNotInGraphicsMode(Location where);
    // The mappings without the mode check, for the drawing operations.
    inline std::int16_t mapX(float x) const;
    inline std::int16_t mapY(float y) const;
    float unmapX(float pixels) const;
    float unmapY(float pixels) const;
    // Maps the point, makes it lastPoint and tells whether it is on the screen.
    inline Placement placePoint(WorldPoint point);
    inline std::uint8_t resolveColour(std::int16_t colour) const;
    bool fillPlacedCell(const Placement& other, const Placement& pixel, std::int16_t colour, const CellImage& image);
    void drawSegment(std::int32_t column1, std::int32_t row1, std::int32_t column2, std::int32_t row2, std::uint8_t colour);

    Raster raster_;
    bool graphicsMode_ = false;
    WorldWindow window_;
    PixelPoint lastPixel_{320, 240};
    WorldPoint lastWorld_{320.0f, 240.0f};
    // Whether lastPixel_ is the placement of lastWorld_ under window_; not
    // after a window change, which re-expresses lastWorld_ instead.
    bool lastPixelIsPlaced_ = false;
    // The rows of the last two world y values placed under window_: a label
    // places the same two (its cells' bottom and top) for every cell, and an
    // error bar its centre twice. Forgotten with every window change.
    struct PlacedRow {
        std::uint32_t bits = 0;
        std::int16_t row = 0;
        bool valid = false;
    };
    PlacedRow placedRows_[2];
    inline std::int16_t placeRow(float y);
    void forgetPlacements();
    std::uint16_t lineStyle_ = 0xFFFF;
    std::uint8_t defaultForeground_ = 15;
    TextCursor textCursor_;
};

// World lengths of a number of pixels under the window in force:
// pixelToWorldX(d) - pixelToWorldX(0), the difference formed in extended
// precision and rounded to single. The height is negative under a y-up
// window: adding it to a world y moves down the screen.
float pixelWidthToWorld(const Canvas& canvas, float pixels);
float pixelHeightToWorld(const Canvas& canvas, float pixels);

} // namespace hysgraf
