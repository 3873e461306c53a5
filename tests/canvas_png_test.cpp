// PNG images: a round trip through libpng, the same bytes as libpng and
// zlib write, and memory running out.

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <exception>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "canvas/Canvas.h"
#include "canvas/Palette.h"
#include "canvas/PngWriter.h"
#include "common/FatalError.h"

namespace hysgraf {
namespace {

struct DecodedImage {
    bool ok = false;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> pixels; // one index a pixel
};

struct MemoryReader {
    const std::vector<unsigned char>* bytes;
    std::size_t offset = 0;
};

void readFromMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (reader->offset + length > reader->bytes->size())
        png_error(png, "read past the end");
    std::memcpy(data, reader->bytes->data() + reader->offset, length);
    reader->offset += length;
}

// Holds no object with a destructor across the long jump of a libpng error.
void decodeInto(png_structp png, png_infop info, MemoryReader* reader, DecodedImage* image)
{
    if (setjmp(png_jmpbuf(png)))
        return;
    png_set_read_fn(png, reader, readFromMemory);
    png_read_info(png, info);
    image->width = png_get_image_width(png, info);
    image->height = png_get_image_height(png, info);
    image->bitDepth = png_get_bit_depth(png, info);
    image->colourType = png_get_color_type(png, info);
    png_colorp entries = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &entries, &count) != 0) {
        image->palette.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            image->palette[static_cast<std::size_t>(i)] = Rgb{entries[i].red, entries[i].green, entries[i].blue};
    }
    png_set_packing(png);
    png_read_update_info(png, info);
    image->pixels.resize(static_cast<std::size_t>(image->width) * image->height);
    for (png_uint_32 row = 0; row < image->height; ++row)
        png_read_row(png, image->pixels.data() + static_cast<std::size_t>(row) * image->width, nullptr);
    png_read_end(png, nullptr);
    image->ok = true;
}

DecodedImage decode(const std::vector<unsigned char>& bytes)
{
    DecodedImage image;
    MemoryReader reader{&bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    decodeInto(png, info, &reader, &image);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

// Every colour, in shapes that tell rows and columns apart.
Canvas drawnCanvas()
{
    Canvas canvas;
    canvas.setGraphicsMode();
    for (int colour = 0; colour < 16; ++colour)
        canvas.drawBox({float(colour * 40), 0}, {float(colour * 40 + 39), 479}, std::int16_t(colour), 0xFFFF,
            BoxMode::Filled);
    canvas.drawLine({0, 0}, {639, 479}, 15);
    canvas.drawCircle({101, 37}, 30, 3);
    canvas.drawLine({1, 478}, {1, 478}, 14);
    return canvas;
}

void expectSameImage(const DecodedImage& image, const Canvas& canvas)
{
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_TRUE(image.bitDepth == 4 || image.bitDepth == 8);
    ASSERT_EQ(image.palette.size(), palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) {
        EXPECT_EQ(image.palette[i].red, palette[i].red) << i;
        EXPECT_EQ(image.palette[i].green, palette[i].green) << i;
        EXPECT_EQ(image.palette[i].blue, palette[i].blue) << i;
    }
    const auto pixels = canvas.pixels();
    ASSERT_EQ(image.pixels.size(), pixels.size());
    std::size_t mismatches = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (image.pixels[i] != pixels[i] && mismatches++ == 0)
            first = i;
    }
    EXPECT_EQ(mismatches, 0u) << "first at column " << first % 640 << ", row " << first / 640;
}

// The file libpng writes for the canvas with the settings that the encoder
// reproduces: palette, bit depth 4, no filter, zlib's run-length strategy at
// memory level 5. Empty when libpng fails.
void writeToMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* bytes = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

void flushNothing(png_structp) {}

void referenceInto(png_structp png, png_infop info, const std::uint8_t* pixels, std::vector<unsigned char>* bytes,
    png_bytep row, bool* ok)
{
    if (setjmp(png_jmpbuf(png)))
        return;
    png_set_write_fn(png, bytes, writeToMemory, flushNothing);
    png_set_IHDR(png, info, 640, 480, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    std::array<png_color, 16> entries{};
    for (std::size_t i = 0; i < palette.size(); ++i)
        entries[i] = png_color{palette[i].red, palette[i].green, palette[i].blue};
    png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_compression_mem_level(png, 5);
    png_write_info(png, info);
    for (int r = 0; r < 480; ++r) {
        for (int i = 0; i < 320; ++i)
            row[i] = static_cast<png_byte>(pixels[r * 640 + 2 * i] << 4 | pixels[r * 640 + 2 * i + 1]);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    *ok = true;
}

std::vector<unsigned char> referencePng(const Canvas& canvas)
{
    std::vector<unsigned char> bytes;
    std::array<png_byte, 320> row{};
    bool ok = false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    referenceInto(png, info, canvas.pixels().data(), &bytes, row.data(), &ok);
    png_destroy_write_struct(&png, &info);
    return ok ? bytes : std::vector<unsigned char>{};
}

// A small deterministic generator, so that every run tests the same images.
class Random {
public:
    explicit Random(std::uint32_t seed)
        : state_(seed)
    {
    }
    std::uint32_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint32_t state_;
};

// The canvas painted in horizontal runs: `colour` picks each run's colour,
// `length` its length (cut at the row's end).
Canvas paintedInRuns(Random& random, const std::function<int(Random&)>& colour, const std::function<int(Random&)>& length)
{
    Canvas canvas;
    canvas.setGraphicsMode();
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640;) {
            const int end = std::min(639, x + std::max(1, length(random)) - 1);
            const int c = colour(random);
            canvas.drawLine({float(x), float(y)}, {float(end), float(y)}, std::int16_t(c));
            x = end + 1;
        }
    }
    return canvas;
}

// Colour c with probability 2^-(c+1): the byte values of a row then range
// from very common to very rare, which makes long and uneven codes.
int geometricColour(Random& random)
{
    const std::uint32_t bits = random.next() | 0x8000u;
    return std::min(15, __builtin_ctz(bits));
}

// The encoder's bytes are libpng's with zlib's, on the diagrams and on images
// made to reach its every path: stored blocks (noise in all colours), fixed
// and dynamic blocks, runs of every length up to 258 and across rows, codes
// cut to the longest length allowed, and trees of one or two codes.
TEST(Png, BytesAreThoseOfLibpngAndZlib)
{
    Random random(20261224);
    struct Case {
        std::string name;
        Canvas canvas;
    };
    std::vector<Case> cases;
    cases.push_back({"drawn shapes", drawnCanvas()});
    {
        Canvas black;
        black.setGraphicsMode();
        cases.push_back({"all black", black});
        Canvas white = black;
        white.drawBox({0, 0}, {639, 479}, 15, 0xFFFF, BoxMode::Filled);
        cases.push_back({"all white", white});
    }
    const auto any = [](Random& r) { return r.below(16); };
    const auto one = [](Random&) { return 1; };
    cases.push_back({"noise, 16 colours", paintedInRuns(random, any, one)});
    cases.push_back({"noise, 2 colours", paintedInRuns(random, [](Random& r) { return 6 * r.below(2); }, one)});
    cases.push_back({"noise, uneven colours", paintedInRuns(random, geometricColour, one)});
    cases.push_back({"short runs", paintedInRuns(random, any, [](Random& r) { return 1 + r.below(8); })});
    cases.push_back({"long runs", paintedInRuns(random, any, [](Random& r) { return 1 + r.below(700); })});
    cases.push_back({"uneven runs", paintedInRuns(random, geometricColour, [](Random& r) { return 1 + geometricColour(r) * 3; })});
    cases.push_back({"sparse dots", paintedInRuns(random, [](Random& r) { return r.below(40) == 0 ? 1 + r.below(15) : 0; },
        [](Random& r) { return 1 + r.below(300); })});
    {
        // Pixels 1, 2, 3, 4 over and over make bytes that never repeat the
        // one before, so 267 such rows are 85 707 literals; the black rest
        // adds a literal and 1 045 runs, 42 blocks of 2047 symbols and a
        // last one of a single symbol, which goes with the fixed codes.
        Canvas canvas;
        canvas.setGraphicsMode();
        for (int y = 0; y < 267; ++y) {
            for (int x = 0; x < 640; ++x)
                canvas.drawLine({float(x), float(y)}, {float(x), float(y)}, std::int16_t(1 + x % 4));
        }
        cases.push_back({"a last block of one symbol", canvas});
    }
    {
        // Bytes that never repeat the one before are literals, one symbol
        // each, and in all values they go as stored blocks. Stream byte
        // 2047 (row 6, pixel 240) is where the second block starts: there
        // a run of 0x77 begins that repeats the byte before it, so the
        // second block opens with a match.
        Canvas canvas;
        canvas.setGraphicsMode();
        int previous = 0;
        for (int y = 0; y < 480; ++y) {
            previous = 0; // the filter byte
            for (int i = 0; i < 320; ++i) {
                int byte = 0x77;
                if (y != 6 || i < 119 || i > 122) {
                    do
                        byte = random.below(256);
                    while (byte == previous || byte == 0x77);
                }
                canvas.drawLine({float(2 * i), float(y)}, {float(2 * i), float(y)}, std::int16_t(byte >> 4));
                canvas.drawLine({float(2 * i + 1), float(y)}, {float(2 * i + 1), float(y)}, std::int16_t(byte & 15));
                previous = byte;
            }
        }
        cases.push_back({"a stored block that opens with a match", canvas});
    }
    // Stored blocks that hold runs.
    for (const int rarity : {100, 1000}) {
        cases.push_back({"noise with runs 1 in " + std::to_string(rarity),
            paintedInRuns(random, any, [rarity](Random& r) { return r.below(rarity) == 0 ? 8 : 1; })});
    }
    for (int i = 0; i < 4; ++i) {
        const int colours = 2 + random.below(15);
        const int runs = 1 + random.below(600);
        cases.push_back({"mixed " + std::to_string(i),
            paintedInRuns(random, [colours](Random& r) { return r.below(colours); },
                [runs](Random& r) { return 1 + r.below(runs); })});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> expected = referencePng(c.canvas);
        ASSERT_FALSE(expected.empty());
        const std::vector<unsigned char> actual = encodePng(c.canvas);
        const auto difference = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
        EXPECT_EQ(actual.size(), expected.size());
        EXPECT_TRUE(difference.first == actual.end() && difference.second == expected.end())
            << "first difference at byte " << (difference.first - actual.begin()) << " of " << expected.size();
    }
}

TEST(Png, EncodedImageDecodesToTheCanvasAndItsPalette)
{
    const Canvas canvas = drawnCanvas();
    expectSameImage(decode(encodePng(canvas)), canvas);
}

// Memory that runs out at any point of the encoding is "Out of memory", and
// the failure leaves nothing behind: no exception stays caught for good
// (libpng's long jump once started inside the handler of the bad_alloc).
TEST(Png, MemoryRunningOutIsOutOfMemoryWithNoExceptionLeftCaught)
{
    const Canvas canvas = drawnCanvas();
    const std::size_t size = encodePng(canvas).size();
    for (const std::size_t limit : {std::size_t{0}, std::size_t{8}, std::size_t{100}, size / 2, size - 1}) {
        SCOPED_TRACE(limit);
        bool raised = false;
        try {
            encodePng(canvas, limit);
        } catch (const FatalError& error) {
            raised = true;
            EXPECT_EQ(error.code(), ErrorCode::OutOfMemory);
        }
        EXPECT_TRUE(raised);
        EXPECT_EQ(std::current_exception(), nullptr);
    }
    EXPECT_EQ(encodePng(canvas, size).size(), size);
}

} // namespace
} // namespace hysgraf
