// Whole diagrams of the example files against the reviewed PNG images in
// tests/golden/, pixel for pixel.
//
// On a mismatch the actual image and a difference image (differing pixels
// magenta over a dimmed copy of the expected image) go to golden-output/
// under the test's working directory in the build tree, and the failure
// names them and the first differing pixel. After a deliberate change of the
// diagram, HYSGRAF_UPDATE_GOLDENS=1 rewrites the images in the source tree
// instead (see tests/golden/README.md); look at them before committing.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "canvas/Palette.h"
#include "canvas/ScreenPicture.h"
#include "output/OutputFile.h"
#include "canvas/TextOutput.h"
#include "font/MicroFont.h"
#include "input/ByteSource.h"
#include "input/InputKind.h"
#include "input/SampleTable.h"
#include "plot/DayPlot.h"

namespace hysgraf {
namespace {

// Draws example files on a 640 x 480 canvas and holds each result against a stored image. The
// example's name finds both files. Its samples go through the table into the diagram, the canvas's
// palette indices become RGB triples, and the PNG is decoded into the same layout, so equal
// vectors mean equal pictures. Only when they differ does a second pass count the pixels and build
// the output images.
struct GoldenCase {
    const char* example;      // examples/<example>.vsm
    const char* dataFileName; // the title's name, as the program shows it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// otherwise the parameter would be printed as raw bytes, which are pointers here.
void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.example; }

// The first name also becomes the suffix of the test's name, so it may hold only letters, digits
// and underscores and must differ from row to row.
const GoldenCase goldenCases[] = {
    {"exemplo", "EXEMPLO.VSM"},
    {"amostras", "AMOSTRAS.VSM"},
    {"perfil", "PERFIL.VSM"},
};

const std::filesystem::path sourceDir = HYSGRAF_SOURCE_DIR;

// A file that cannot be opened gives an empty string and no error, since the iterator of a failed
// stream equals the end at once; drawExample checks for that.
std::string readWholeFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The file through the program's entry point of the input, drawn as the program draws it.
void drawExample(Canvas& canvas, const GoldenCase& c)
{
    const std::string bytes = readWholeFile(sourceDir / "examples" / (std::string(c.example) + ".vsm"));
    // A fatal assertion only returns from this function, which must therefore return void; the
    // test wraps the call in ASSERT_NO_FATAL_FAILURE so that an unfinished canvas is not compared.
    ASSERT_FALSE(bytes.empty()) << "cannot read the example " << c.example;
    MemoryByteSource source(bytes);
    SampleTable table;
    const InputNotes notes = readSamples(source, table);
    ASSERT_EQ(notes.leftOutCount, 0u);
    const SampleSet samples = std::move(table).finish();

    MicroFont font;
    canvas.setGraphicsMode();
    canvas.setWorldWindow(0.0f, 0.0f, 639.0f, 479.0f, YDirection::Up);
    font.build();
    GridTextOutput text(canvas);
    drawDayDiagram(canvas, text, font, samples, c.dataFileName);
}

using Rgb24 = std::vector<std::uint8_t>; // 640 x 480 x 3

bool readPngAsRgb(const std::filesystem::path& path, Rgb24& rgb, std::string& problem)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        problem = image.message;
        return false;
    }
    // Set between the two calls: libpng then converts what the file holds to three bytes a pixel,
    // and PNG_IMAGE_SIZE below counts 640 x 480 x 3 = 921600 bytes.
    image.format = PNG_FORMAT_RGB;
    if (image.width != canvasWidth || image.height != canvasHeight) {
        // A read that was begun and is not finished has to be released here; when one of the two
        // read calls fails, libpng frees the image itself.
        png_image_free(&image);
        problem = "the image is not 640x480";
        return false;
    }
    rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        problem = image.message;
        return false;
    }
    return true;
}

void writeRgbPng(const std::filesystem::path& path, const Rgb24& rgb)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = canvasWidth;
    image.height = canvasHeight;
    image.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
}

Rgb24 toRgb(const Canvas& canvas)
{
    Rgb24 rgb;
    rgb.reserve(static_cast<std::size_t>(canvasWidth) * canvasHeight * 3);
    for (std::uint8_t index : canvas.pixels()) {
        const Rgb colour = palette[index];
        rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
    }
    return rgb;
}

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, DiagramMatchesTheReviewedImage)
{
    const GoldenCase& c = GetParam();
    Canvas canvas;
    ASSERT_NO_FATAL_FAILURE(drawExample(canvas, c));
    const std::filesystem::path golden = sourceDir / "tests" / "golden" / (std::string(c.example) + ".png");

    const char* update = std::getenv("HYSGRAF_UPDATE_GOLDENS");
    // Only the exact value 1 rewrites. The skip then leaves the test, so a rewritten image is not
    // reported as a match.
    if (update != nullptr && std::string(update) == "1") {
        writeWholeFile(golden.string(), encodeScreenPicture(canvas));
        GTEST_SKIP() << "rewrote " << golden.string();
    }

    Rgb24 expected;
    std::string problem;
    ASSERT_TRUE(readPngAsRgb(golden, expected, problem)) << golden.string() << ": " << problem;
    const Rgb24 actual = toRgb(canvas);
    if (actual == expected)
        return;

    std::size_t differing = 0;
    // Starts past any pixel index, so the first difference replaces it and std::min keeps the
    // lowest.
    std::size_t first = actual.size();
    Rgb24 difference(actual.size());
    for (std::size_t i = 0; i < actual.size(); i += 3) {
        const bool same = std::equal(&actual[i], &actual[i] + 3, &expected[i]);
        if (!same) {
            ++differing;
            first = std::min(first, i / 3);
        }
        // Equal pixels are dimmed to a quarter, 200 becoming 50, so that the full magenta (255, 0,
        // 255) stands out.
        for (std::size_t k = 0; k < 3; ++k)
            difference[i + k] = same ? static_cast<std::uint8_t>(expected[i + k] / 4) : (k == 1 ? 0 : 255);
    }
    const std::filesystem::path outputDir = std::filesystem::absolute("golden-output");
    std::filesystem::create_directories(outputDir);
    const std::filesystem::path actualPath = outputDir / (std::string(c.example) + ".actual.png");
    const std::filesystem::path differencePath = outputDir / (std::string(c.example) + ".diff.png");
    writeWholeFile(actualPath.string(), encodeScreenPicture(canvas));
    writeRgbPng(differencePath, difference);

    // Pixels are stored row by row: index 1930 is column 1930 % 640 = 10 of row 1930 / 640 = 3.
    const int column = static_cast<int>(first % canvasWidth);
    const int row = static_cast<int>(first / canvasWidth);
    std::ostringstream colours;
    colours << "rgb(" << int(actual[3 * first]) << "," << int(actual[3 * first + 1]) << ","
            << int(actual[3 * first + 2]) << ") instead of rgb(" << int(expected[3 * first]) << ","
            << int(expected[3 * first + 1]) << "," << int(expected[3 * first + 2]) << ")";
    ADD_FAILURE() << differing << " pixels differ from " << golden.string() << "; the first at column " << column
                  << ", row " << row << ": " << colours.str() << "\n  actual:     " << actualPath.string()
                  << "\n  difference: " << differencePath.string();
}

INSTANTIATE_TEST_SUITE_P(Examples, GoldenTest, ::testing::ValuesIn(goldenCases),
    [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.example); });

} // namespace
} // namespace hysgraf
