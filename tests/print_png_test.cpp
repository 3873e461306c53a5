// --dpi: the print figure as a PNG image at a chosen resolution, drawn by
// the PDF module's cairo; the options that ask for it and the file it gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <png.h>

#include "ProcessRunner.h"
#include "driver/CommandLine.h"
#include "driver/RunPlan.h"
#include "print/PrintFigure.h"

namespace hysgraf {
namespace {

using test::readFile;
using test::runHysgraf;
using test::TemporaryDirectory;

// The two refusals planRun gives for --dpi. This one stands alone, while outOfRange ends in a
// colon and a space because the rejected text follows it, so a case expects outOfRange plus the
// argument as typed, and the bare prefix when the argument is empty.
constexpr std::string_view notPng = "a opção --dpi só vale com uma figura PNG (-o ARQUIVO.png)";
constexpr std::string_view outOfRange = "--dpi precisa de um número inteiro de 50 a 1200 (pontos por polegada): ";

TEST(PrintPngPlanTest, DpiAsksForThePrintFigureOfAPngWithinItsLimits)
{
    struct Case {
        std::vector<std::string_view> arguments;
        std::optional<int> dotsPerInch; // none: a bad option
        std::string problem;
    };
    // The refused 49 and 1201 sit one step outside the accepted 50 and 1200. 99999999999 does not
    // fit a 32-bit int and must be refused, not wrapped into range. The extension counts whatever
    // its case (d.PNG), and --format wins over it: pdf with d.png is no PNG figure.
    const Case cases[] = {
        {{"-o", "d.png", "--dpi", "300", "x"}, 300, ""},
        {{"--dpi=50", "-o", "d", "x"}, 50, ""}, // no extension is a PNG too
        {{"--format", "png", "-o", "-", "--dpi", "1200", "x"}, 1200, ""},
        {{"--csv", "-o", "d.PNG", "--dpi", "600", "x"}, 600, ""},
        {{"-o", "d.png", "--dpi", "49", "x"}, std::nullopt, std::string(outOfRange) + "49"},
        {{"-o", "d.png", "--dpi", "1201", "x"}, std::nullopt, std::string(outOfRange) + "1201"},
        {{"-o", "d.png", "--dpi", "300.5", "x"}, std::nullopt, std::string(outOfRange) + "300.5"},
        {{"-o", "d.png", "--dpi", "+300", "x"}, std::nullopt, std::string(outOfRange) + "+300"},
        {{"-o", "d.png", "--dpi", "3e2", "x"}, std::nullopt, std::string(outOfRange) + "3e2"},
        {{"-o", "d.png", "--dpi", "", "x"}, std::nullopt, std::string(outOfRange)},
        {{"-o", "d.png", "--dpi", "99999999999", "x"}, std::nullopt, std::string(outOfRange) + "99999999999"},
        {{"-o", "d.svg", "--dpi", "300", "x"}, std::nullopt, std::string(notPng)},
        {{"--format", "pdf", "-o", "d.png", "--dpi", "300", "x"}, std::nullopt, std::string(notPng)},
        {{"--dpi", "300", "x"}, std::nullopt, std::string(notPng)}, // the window
        {{"--csv", "--dpi", "300", "x"}, std::nullopt, std::string(notPng)},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (std::string_view argument : c.arguments)
            trace += std::string(argument) + " ";
        SCOPED_TRACE(trace);
        const CommandLine line = parseCommandLine(c.arguments);
        // Bad resolutions also parse as a run: the parser keeps the value as text, and its range
        // and the figure's kind are judged in planRun.
        ASSERT_EQ(line.action, Action::Run);
        const PlanChoice choice = planRun(line);
        if (!c.dotsPerInch) {
            EXPECT_FALSE(choice.plan);
            EXPECT_EQ(choice.problem, c.problem);
            continue;
        }
        // Asserted, not expected, because the lines below dereference the plan and then its
        // figure.
        ASSERT_TRUE(choice.plan) << choice.problem;
        ASSERT_TRUE(choice.plan->figure);
        EXPECT_EQ(choice.plan->figure->kind, OutputKind::Png);
        EXPECT_EQ(choice.plan->figure->dotsPerInch, c.dotsPerInch);
        EXPECT_FALSE(choice.plan->drawsScreen());
    }
    // With no argument after --dpi the parser itself refuses, unlike the empty argument above,
    // which gets as far as planRun.
    const std::vector<std::string_view> missing = {"-o", "d.png", "--dpi"};
    const CommandLine line = parseCommandLine(missing);
    EXPECT_EQ(line.action, Action::BadOption);
    EXPECT_EQ(line.problem, "a opção --dpi precisa de uma resolução em pontos por polegada");
}

// The chunks of a PNG file before its image data, by type.
std::optional<std::string> pngChunk(const std::string& bytes, std::string_view type)
{
    // Starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
    // 4-byte CRC, so 12 bytes must remain for its fixed parts to be readable. IHDR at 8 holds 13
    // bytes, which puts the next chunk at 8 + 12 + 13 = 33.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        // Through unsigned char first: where char is signed, a byte such as 0xB1 would otherwise
        // widen to a negative number and spoil the length.
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
        const std::uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        if (bytes.compare(at + 4, 4, type) == 0)
            return bytes.substr(at + 8, length);
        at += 12 + length;
    }
    return std::nullopt;
}

// The page at each resolution: as many pixels as the page's millimetres
// hold (a part of one counts), the resolution stated in pHYs, RGB, white
// at the corner and the frame's left edge black through the plot area.
TEST(PrintPngRunTest, ThePageAtTheAskedResolution)
{
    TemporaryDirectory directory;
    const std::string input = (test::sourceDirectory() / "examples" / "amostras.vsm").string();
    struct Case {
        int dotsPerInch;
        unsigned width, height;
        // Half of the bytes here are zero, so the strings must be built with an explicit length of
        // 4; reading up to the terminator would give an empty one.
        const char* pixelsPerMetre; // pHYs, both directions, big-endian
    };
    // The sizes fit a page of 160 by 120 mm rounded up: 120 / 25.4 * 50 = 236.2 gives 237 rows,
    // where rounding to nearest would give 236. The pixels per metre are rounded to nearest: 50 /
    // 0.0254 = 1968.5 gives 1969.
    const Case cases[] = {
        {50, 315, 237, "\x00\x00\x07\xB1"},   // 1969
        {300, 1890, 1418, "\x00\x00\x2E\x23"}, // 11811
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dotsPerInch);
        const test::ProcessResult run
            = runHysgraf({"-o", "p.png", "--dpi", std::to_string(c.dotsPerInch), input}, directory.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        const std::string bytes = readFile(directory.path() / "p.png");
        // The closing byte 1 is pHYs's unit, the metre. A file without the chunk gives nullopt,
        // which equals no string, so it fails here too.
        EXPECT_EQ(pngChunk(bytes, "pHYs"), std::string(c.pixelsPerMetre, 4) + std::string(c.pixelsPerMetre, 4) + "\x01");

        png_image image{};
        // libpng's simplified reader refuses an image whose version is not set.
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
        // Changed after the file's own format is checked and before the pixels are read, so libpng
        // converts them to one grey byte each, rows packed without padding.
        image.format = PNG_FORMAT_GRAY;
        std::vector<unsigned char> grey(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr));
        const double perMillimetre = c.dotsPerInch / 25.4;
        // Takes a point in millimetres from the page's top left and cuts it down to the pixel that
        // holds it.
        const auto at = [&](double x, double y) {
            return grey[static_cast<std::size_t>(y * perMillimetre) * c.width + static_cast<std::size_t>(x * perMillimetre)];
        };
        EXPECT_EQ(at(1, 1), 0xFF) << "the page's corner";
        EXPECT_EQ(at(printPageSize.width - 0.1, printPageSize.height - 0.1), 0xFF) << "the last pixel";
        // Keeps 5 mm away from both ends of the edge. Darker than half grey is enough, since a
        // line that does not fall on whole pixels may be blended with the white beside it.
        for (double y = printPlotArea.top + 5; y < printPlotArea.top + printPlotArea.height - 5; y += 10)
            EXPECT_LT(at(printPlotArea.left, y), 0x80) << "the frame at " << y << " mm";
    }
}

} // namespace
} // namespace hysgraf
