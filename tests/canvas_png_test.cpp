// PNG images: a round trip through libpng, and memory running out.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <exception>
#include <cstring>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "canvas/Canvas.h"
#include "canvas/Palette.h"
#include "canvas/ScreenPicture.h"
#include "common/FatalError.h"

namespace hysgraf {
namespace {

// Filled by decodeInto in file order. The member ok turns true after the end of the PNG has been
// read, so an image that broke off halfway keeps ok false even though its size and palette may
// already be set.
struct DecodedImage {
    bool ok = false;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> pixels; // one index a pixel
};

// Borrows the byte vector, which must outlive the reading; offset is the position of the next
// unread byte.
struct MemoryReader {
    const std::vector<unsigned char>* bytes;
    std::size_t offset = 0;
};

void readFromMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // The check comes before the copy because png_error does not return: it jumps to the setjmp in
    // decodeInto, leaving offset and data untouched.
    if (reader->offset + length > reader->bytes->size())
        png_error(png, "read past the end");
    std::memcpy(data, reader->bytes->data() + reader->offset, length);
    reader->offset += length;
}

// Holds no object with a destructor across the long jump of a libpng error.
void decodeInto(png_structp png, png_infop info, MemoryReader* reader, DecodedImage* image)
{
    // The direct call of setjmp gives 0 and decoding goes on; a libpng error comes back here with
    // a nonzero value. Returning normally then lets decode release the libpng structures.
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
    // The entries belong to libpng and go away with the info structure, so they are copied into
    // the image. Without a palette the vector stays empty and the size check in expectSameImage
    // fails.
    if (png_get_PLTE(png, info, &entries, &count) != 0) {
        image->palette.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            image->palette[static_cast<std::size_t>(i)] = Rgb{entries[i].red, entries[i].green, entries[i].blue};
    }
    // Unpacks pixels smaller than a byte into one byte each without scaling the index. At 4 bits a
    // row of 640 pixels would otherwise take 320 bytes. It has to be requested before
    // png_read_update_info, which puts it into effect.
    png_set_packing(png);
    png_read_update_info(png, info);
    image->pixels.resize(static_cast<std::size_t>(image->width) * image->height);
    // Rows are stored without padding, so row 2 of a 640 pixel wide image starts at byte 1280.
    for (png_uint_32 row = 0; row < image->height; ++row)
        png_read_row(png, image->pixels.data() + static_cast<std::size_t>(row) * image->width, nullptr);
    png_read_end(png, nullptr);
    image->ok = true;
}

// The null handlers select libpng's own error handling, which jumps through png_jmpbuf. The
// structures are destroyed on both the good and the failed path, since decodeInto returns in
// either case.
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
    // Sixteen stripes of 40 columns fill the width of 640: colour 3, for example, covers columns
    // 120 to 159.
    for (int colour = 0; colour < 16; ++colour)
        canvas.drawBox({float(colour * 40), 0}, {float(colour * 40 + 39), 479}, std::int16_t(colour), 0xFFFF,
            BoxMode::Filled);
    canvas.drawLine({0, 0}, {639, 479}, 15);
    // Off centre in both directions, so a mirrored or transposed image would not match.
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
    // Sixteen colours fit in 4 bits, and the unpacking yields the same indices from either depth.
    EXPECT_TRUE(image.bitDepth == 4 || image.bitDepth == 8);
    // An assertion rather than an expectation, because the loop below indexes both palettes up to
    // this size.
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
        // The counter is raised at differing pixels alone, and its old value is 0 just at the
        // first of them, which fixes the position to report. One summary replaces up to 307200
        // separate messages.
        if (image.pixels[i] != pixels[i] && mismatches++ == 0)
            first = i;
    }
    // An index of 1290 is reported as column 10, row 2.
    EXPECT_EQ(mismatches, 0u) << "first at column " << first % 640 << ", row " << first / 640;
}

TEST(Png, EncodedImageDecodesToTheCanvasAndItsPalette)
{
    const Canvas canvas = drawnCanvas();
    expectSameImage(decode(encodeScreenPicture(canvas)), canvas);
}

// Memory that runs out at any point of the encoding is "Out of memory", and
// the failure leaves nothing behind: libpng's long jump used to start inside
// the handler of the bad_alloc, which then stayed caught for good (the
// exception still current after the report).
TEST(Png, MemoryRunningOutIsOutOfMemoryWithNoExceptionLeftCaught)
{
    const Canvas canvas = drawnCanvas();
    const std::size_t size = encodeScreenPicture(canvas).size();
    // The limits run from no room at all to one byte short of the finished image, so the encoding
    // is stopped at its start, in the middle and at its very end.
    for (const std::size_t limit : {std::size_t{0}, std::size_t{8}, std::size_t{100}, size / 2, size - 1}) {
        SCOPED_TRACE(limit);
        bool raised = false;
        try {
            encodeScreenPicture(canvas, limit);
        } catch (const FatalError& error) {
            raised = true;
            EXPECT_EQ(error.code(), ErrorCode::OutOfMemory);
        }
        EXPECT_TRUE(raised);
        // Checked after the handler has ended; inside it the current exception would rightly be
        // the caught one.
        EXPECT_EQ(std::current_exception(), nullptr);
    }
    // A limit of exactly the full size is enough, which together with size - 1 above pins down the
    // boundary.
    EXPECT_EQ(encodeScreenPicture(canvas, size).size(), size);
}

} // namespace
} // namespace hysgraf
