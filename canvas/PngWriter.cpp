// PNG files of the canvas through libpng: a 640x480 palette image of bit
// depth 4 whose palette is exactly the 16 entries of the canvas palette.
//
// writePng encodes the image in memory first, then writes it to a fresh
// temporary file in the target's directory (mkstemp), flushes it to the
// disk, gives it the permissions of a newly created file (0666 less the
// umask) and renames it over the target. Every failure removes the
// temporary file before it raises, so the target is either the old file
// or the complete new one.

#include "canvas/PngWriter.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <filesystem>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "canvas/Canvas.h"
#include "common/SystemError.h"

namespace hysgraf {

namespace {

constexpr int bitDepth = 4;
constexpr std::size_t packedRowBytes = canvasWidth / 2;

struct Output {
    std::vector<unsigned char>* bytes;
    bool outOfMemory = false;
};

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* output = static_cast<Output*>(png_get_io_ptr(png));
    try {
        output->bytes->insert(output->bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        output->outOfMemory = true;
        png_error(png, "out of memory");
    }
}

void flushNothing(png_structp) {}

// Two pixels a byte, the left one in the high nibble.
void packRow(const std::uint8_t* pixels, png_bytep packed)
{
    for (std::size_t i = 0; i < packedRowBytes; ++i)
        packed[i] = static_cast<png_byte>((pixels[2 * i] & 0x0F) << 4 | (pixels[2 * i + 1] & 0x0F));
}

// libpng reports errors by a long jump back into this function, which
// therefore holds no object with a destructor. Each row is packed into
// `row` just before libpng takes it, so the image is never held packed.
//
// Compression: zlib's run-length strategy (which makes it ignore the level),
// no row filter, memory level 5. The diagram is mostly long runs of one
// colour, which is what the run-length strategy looks for and all it looks
// for; filters only break the runs of a palette image up. Measured on the
// example diagrams and one of 500 samples (bench/canvas_bench, "png ..."),
// this encodes three to four times as fast as zlib's default level 6, and
// faster than level 1 on the diagram of 500 samples, for files 10 to 90 %
// larger than level 6 makes them (3.4 to 5.4 kB for the examples and
// 14.4 kB for 500 samples, against 1.9 to 3.3 kB and 13.2 kB). The memory
// level 5 shrinks the hash table, which the strategy clears but never uses,
// and the symbol buffer: the compressor's memory falls from 256 to 144 kB,
// memory that a run of the program touches for the first time.
bool encodeRows(png_structp png, png_infop info, const std::uint8_t* pixels, png_bytep row, Output* output)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, output, appendBytes, flushNothing);
    png_set_IHDR(png, info, canvasWidth, canvasHeight, bitDepth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::array<png_color, palette.size()> entries{};
    for (std::size_t i = 0; i < palette.size(); ++i)
        entries[i] = png_color{palette[i].red, palette[i].green, palette[i].blue};
    png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_compression_mem_level(png, 5);
    png_write_info(png, info);
    for (int r = 0; r < canvasHeight; ++r) {
        packRow(pixels + static_cast<std::size_t>(r) * canvasWidth, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}

class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target)
    {
        const std::filesystem::path directory = std::filesystem::path(target).parent_path();
        name_ = (directory.empty() ? std::filesystem::path(".") : directory) / ".hysgraf-png-XXXXXX";
        std::string pattern = name_;
        descriptor_ = ::mkstemp(pattern.data());
        error_ = errno;
        name_ = pattern;
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Closes and removes the file unless it was renamed into place.
    ~TemporaryFile()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        if (!placed_ && created())
            ::unlink(name_.c_str());
    }

    bool created() const { return descriptor_ >= 0 || closed_; }
    // The errno of a failed creation.
    int creationError() const { return error_; }
    int descriptor() const { return descriptor_; }
    const std::string& name() const { return name_; }

    int close()
    {
        const int result = ::close(descriptor_);
        descriptor_ = -1;
        closed_ = true;
        return result;
    }
    void markPlaced() { placed_ = true; }

private:
    std::string name_;
    int descriptor_ = -1;
    int error_ = 0;
    bool closed_ = false;
    bool placed_ = false;
};

[[noreturn]] void raiseErrno(int error, SystemOperation operation, Location where)
{
    throw FatalError(errorCodeForErrno(error, operation), where);
}

mode_t creationMode()
{
    // The umask can only be read by setting it; the program runs on one
    // thread, so putting it straight back is safe.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::vector<unsigned char> encodePng(const Canvas& canvas)
{
    constexpr Location outOfMemory{0x5700, 0x0001};
    constexpr Location libraryFailure{0x5700, 0x0002};
    std::vector<unsigned char> bytes;
    std::array<png_byte, packedRowBytes> row{};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        throw FatalError(ErrorCode::OutOfMemory, outOfMemory);
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw FatalError(ErrorCode::OutOfMemory, outOfMemory);
    }
    Output output{&bytes};
    const bool encoded = encodeRows(png, info, canvas.pixels().data(), row.data(), &output);
    png_destroy_write_struct(&png, &info);
    if (!encoded)
        throw FatalError(output.outOfMemory ? ErrorCode::OutOfMemory : ErrorCode::DeviceIoError,
            output.outOfMemory ? outOfMemory : libraryFailure);
    return bytes;
}

void writePng(const Canvas& canvas, const std::string& path)
{
    if (path.empty())
        throw FatalError(ErrorCode::BadFileName, Location{0x5700, 0x0003});
    const std::vector<unsigned char> bytes = encodePng(canvas);

    TemporaryFile file(path);
    if (file.descriptor() < 0) {
        // The temporary's name is new, so a missing entry is the directory.
        const int error = file.creationError();
        if (error == ENOENT || error == ENOTDIR)
            throw FatalError(ErrorCode::PathNotFound, Location{0x5700, 0x0004});
        raiseErrno(error, SystemOperation::OpenForReading, Location{0x5700, 0x0005});
    }

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(file.descriptor(), bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            raiseErrno(errno, SystemOperation::Writing, Location{0x5700, 0x0006});
        }
        written += static_cast<std::size_t>(result);
    }
    if (::fchmod(file.descriptor(), creationMode()) != 0)
        raiseErrno(errno, SystemOperation::Writing, Location{0x5700, 0x0007});
    if (::fsync(file.descriptor()) != 0)
        raiseErrno(errno, SystemOperation::Writing, Location{0x5700, 0x0008});
    if (file.close() != 0)
        raiseErrno(errno, SystemOperation::Writing, Location{0x5700, 0x0009});
    if (::rename(file.name().c_str(), path.c_str()) != 0)
        raiseErrno(errno, SystemOperation::Writing, Location{0x5700, 0x000A});
    file.markPlaced();
}

} // namespace hysgraf
