// Canvas operations measured against a plain memset of the canvas-sized
// buffer: a full-screen region fill, 10 000 short lines, 10 000 sample
// rings, 10 000 point placements, 10 000 glyphs and 10 000 wider images put,
// 10 000 label cells, and the PNG encoding of the example diagrams and of
// one of 500 samples. Besides Google Benchmark's table it prints each
// operation's time as a multiple of the memset's ("operation/memset").
//
//     build/release/bench/canvas_bench --benchmark_filter='glyph|png'

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "canvas/ScreenPicture.h"
#include "canvas/TextOutput.h"
#include "common/Arithmetic.h"
#include "font/MicroFont.h"
#include "input/ByteSource.h"
#include "input/FieldReader.h"
#include "input/ReadingLoop.h"
#include "input/SampleTable.h"
#include "plot/DayPlot.h"

namespace hysgraf {
namespace {

// Canvases, fonts and coordinates are prepared before each timed loop, so the figures cover
// drawing or encoding and not the setup. Random inputs come from generators with a fixed seed,
// which repeats the same work on every run. Diagrams for the PNG measurements are drawn once, kept
// by diagramOf and timed in encodeDiagram. In main a RatioReporter collects the times while the
// library reports its runs; printRatios then divides them by the time named "memset", so it has to
// come after the runs.
constexpr int itemCount = 10000;

void memsetCanvasBuffer(benchmark::State& state)
{
    std::vector<unsigned char> buffer(static_cast<std::size_t>(canvasWidth) * canvasHeight);
    int value = 0;
    for (auto _ : state) {
        std::memset(buffer.data(), value, buffer.size());
        // The value goes 0, 8, 0, 8, so each pass writes bytes that differ from those already in
        // the buffer.
        value ^= 8;
        benchmark::DoNotOptimize(buffer.data());
        // Tells the compiler that the memory just written may be read elsewhere; without it the
        // memset, whose result is not read here, could be dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(memsetCanvasBuffer)->Name("memset")->Unit(benchmark::kMicrosecond);

void fullScreenFill(benchmark::State& state)
{
    Canvas canvas;
    canvas.setGraphicsMode();
    // Alternating colours: every fill repaints the whole screen.
    std::int16_t colour = 8;
    for (auto _ : state) {
        canvas.fillRegion({320, 240}, colour, 15);
        colour = colour == 8 ? 9 : 8;
        benchmark::DoNotOptimize(canvas.pixels().data());
    }
}
BENCHMARK(fullScreenFill)->Name("fillRegion full screen")->Unit(benchmark::kMicrosecond);

// Starts lie on the canvas, but an end may be up to 12 away on both axes, so some lines leave the
// screen: a start at column 0 with a step of -12 ends at -12.
void shortLines(benchmark::State& state)
{
    struct Line {
        WorldPoint from, to;
    };
    std::mt19937 random(1972);
    std::uniform_int_distribution<int> column(0, canvasWidth - 1);
    std::uniform_int_distribution<int> row(0, canvasHeight - 1);
    std::uniform_int_distribution<int> step(-12, 12);
    std::vector<Line> lines;
    for (int i = 0; i < itemCount; ++i) {
        const int c = column(random);
        const int r = row(random);
        lines.push_back({{float(c), float(r)}, {float(c + step(random)), float(r + step(random))}});
    }
    Canvas canvas;
    canvas.setGraphicsMode();
    for (auto _ : state) {
        for (const Line& line : lines)
            canvas.drawLine(line.from, line.to, 15);
        benchmark::DoNotOptimize(canvas.pixels().data());
    }
}
BENCHMARK(shortLines)->Name("10000 short lines")->Unit(benchmark::kMicrosecond);

void sampleRings(benchmark::State& state)
{
    Canvas canvas;
    canvas.setGraphicsMode();
    const float yMax = 0.66000003f;
    const float windowBottom = storeSingle(0.0L - (Extended(yMax) * 12) / 480, Location{});
    canvas.setWorldWindow(-0.09375f, windowBottom, 5.0f, yMax, YDirection::Up);
    // Depends on the world window just set; a radius taken before setWorldWindow would belong to
    // another scale.
    const float radius = pixelWidthToWorld(canvas, 2);
    std::mt19937 random(1972);
    std::uniform_real_distribution<float> x(0.0f, 5.0f);
    std::uniform_real_distribution<float> y(0.0f, 0.6f);
    std::vector<WorldPoint> centres;
    for (int i = 0; i < itemCount; ++i)
        centres.push_back({x(random), y(random)});
    for (auto _ : state) {
        for (const WorldPoint centre : centres)
            canvas.drawCircle(centre, radius, -1);
        benchmark::DoNotOptimize(canvas.pixels().data());
    }
}
BENCHMARK(sampleRings)->Name("10000 rings")->Unit(benchmark::kMicrosecond);

// The plot window of the default diagram extents, as the plot sets it.
void setPlotWindow(Canvas& canvas)
{
    const float yMax = 0.66000003f;
    // The bottom lies 12/480 of yMax below zero: 0.66 * 12 / 480 gives a windowBottom of about
    // -0.0165. The arithmetic is done in Extended and becomes a float only in storeSingle.
    const float windowBottom = storeSingle(0.0L - (Extended(yMax) * 12) / 480, Location{});
    canvas.setWorldWindow(-0.09375f, windowBottom, 5.0f, yMax, YDirection::Up);
}

// World points spread over the plot window, a few of them off the screen.
std::vector<WorldPoint> plotPoints()
{
    std::mt19937 random(1972);
    // Both ranges overshoot the window a little on either side: by 0.10625 of 5.2 in x and 0.0135
    // of 0.69 in y, about 2 % each, so some 400 of the 10 000 points fall outside.
    std::uniform_real_distribution<float> x(-0.1f, 5.1f);
    std::uniform_real_distribution<float> y(-0.02f, 0.67f);
    std::vector<WorldPoint> points;
    for (int i = 0; i < itemCount; ++i)
        points.push_back({x(random), y(random)});
    return points;
}

void pointPlacements(benchmark::State& state)
{
    Canvas canvas;
    canvas.setGraphicsMode();
    setPlotWindow(canvas);
    const std::vector<WorldPoint> points = plotPoints();
    for (auto _ : state) {
        // Adding up the pixel numbers gives each conversion a use; with the results discarded the
        // compiler could remove the loop.
        int sum = 0;
        for (const WorldPoint point : points)
            sum += canvas.worldToPixelX(point.x) + canvas.worldToPixelY(point.y);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(pointPlacements)->Name("10000 placements")->Unit(benchmark::kMicrosecond);

// Anchors of whole glyphs under the font window, at every column alignment.
std::vector<WorldPoint> glyphAnchors()
{
    std::mt19937 random(1972);
    std::uniform_int_distribution<int> column(0, canvasWidth - 3);
    std::uniform_int_distribution<int> row(4, canvasHeight - 1);
    std::vector<WorldPoint> anchors;
    // Rows count down from the top while the window in glyphs counts up, hence the flip: row 4
    // becomes canvasHeight - 5 and the last row becomes 0.
    for (int i = 0; i < itemCount; ++i)
        anchors.push_back({float(column(random)), float(canvasHeight - 1 - row(random))});
    return anchors;
}

void glyphs(benchmark::State& state)
{
    Canvas canvas;
    canvas.setGraphicsMode();
    canvas.setWorldWindow(0, 0, 639, 479, YDirection::Up);
    MicroFont font;
    font.build();
    const std::vector<WorldPoint> anchors = glyphAnchors();
    for (auto _ : state) {
        // Starting again at 32 in each pass puts the same glyph at the same anchor every time. The
        // codes run from 32 to 126, 95 of them, so 10 000 anchors make 105 full rounds and 25
        // codes more.
        unsigned char code = 32;
        for (const WorldPoint anchor : anchors) {
            canvas.putImage(anchor, font.words(), MicroFont::glyphStart(code), PutMode::And);
            code = code == 126 ? 32 : code + 1;
        }
        benchmark::DoNotOptimize(canvas.pixels().data());
    }
}
BENCHMARK(glyphs)->Name("10000 glyphs")->Unit(benchmark::kMicrosecond);

// A 21x7 image of all sixteen colours, each row in the four planes: the
// general path, three bytes a plane row.
std::vector<std::int16_t> colourImage()
{
    constexpr int width = 21;
    constexpr int height = 7;
    constexpr int planeBytes = (width + 7) / 8;
    // Width and height come first as 16-bit numbers, low byte first. The plane bytes follow, 7
    // rows of 4 planes of 3 bytes, which makes 88 bytes in all, an even number as the pairing into
    // words below requires.
    std::vector<std::uint8_t> bytes{width, 0, height, 0};
    for (int r = 0; r < height; ++r) {
        for (int plane = 0; plane < 4; ++plane) {
            for (int b = 0; b < planeBytes; ++b) {
                std::uint8_t byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    // The pixel at column c of row r has colour (c + r) % 16, and each plane holds
                    // one bit of it, leftmost pixel in the top bit. Row 2, column 9 (b = 1, bit =
                    // 1) gives 11, binary 1011, so planes 0, 1 and 3 get 0x40 in their second
                    // byte. Columns 21 to 23 are padding, filled by the same rule.
                    if ((((b * 8 + bit + r) % 16) >> plane) & 1)
                        byte |= static_cast<std::uint8_t>(0x80 >> bit);
                }
                bytes.push_back(byte);
            }
        }
    }
    std::vector<std::int16_t> words;
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        words.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    return words;
}

void wideImages(benchmark::State& state)
{
    Canvas canvas;
    canvas.setGraphicsMode();
    const std::vector<std::int16_t> image = colourImage();
    std::mt19937 random(1972);
    std::uniform_int_distribution<int> column(0, canvasWidth - 21);
    std::uniform_int_distribution<int> row(0, canvasHeight - 7);
    std::vector<WorldPoint> anchors;
    for (int i = 0; i < itemCount; ++i)
        anchors.push_back({float(column(random)), float(row(random))});
    // Drawing the same images at the same places with Xor a second time cancels the first, so
    // pixels keep changing from pass to pass.
    for (auto _ : state) {
        for (const WorldPoint anchor : anchors)
            canvas.putImage(anchor, image, 0, PutMode::Xor);
        benchmark::DoNotOptimize(canvas.pixels().data());
    }
}
BENCHMARK(wideImages)->Name("10000 images 21x7 xor")->Unit(benchmark::kMicrosecond);

// What drawLabel does per character, without its rounding of the advance:
// the cell as a filled box, anchor last, then the glyph at the same anchor.
void labelCells(benchmark::State& state)
{
    Canvas canvas;
    canvas.setGraphicsMode();
    setPlotWindow(canvas);
    MicroFont font;
    font.build();
    // Both sizes are converted to world units once, after setPlotWindow, whose scale they depend
    // on.
    const float cellWidth = pixelWidthToWorld(canvas, 2);
    const float cellHeight = pixelHeightToWorld(canvas, 4);
    std::vector<WorldPoint> anchors;
    for (const WorldPoint point : plotPoints()) {
        // Keeps the anchors away from the window's edges. About 87 % of the points pass (4.9/5.2
        // in x times 0.64/0.69 in y), near 8 740, so the time belongs to that many cells; the
        // "cells" counter gives the exact number.
        if (point.x >= 0.0f && point.x <= 4.9f && point.y >= 0.01f && point.y <= 0.65f)
            anchors.push_back(point);
    }
    for (auto _ : state) {
        unsigned char code = 32;
        for (const WorldPoint anchor : anchors) {
            const WorldPoint corner{anchor.x + cellWidth, anchor.y - cellHeight};
            // The box has to come first: it is filled and would cover a glyph already drawn,
            // whereas the glyph is combined with the box through And.
            canvas.drawBox(corner, anchor, 7, 0xFFFF, BoxMode::Filled);
            canvas.putImage(anchor, font.words(), MicroFont::glyphStart(code), PutMode::And);
            code = code == 126 ? 32 : code + 1;
        }
        benchmark::DoNotOptimize(canvas.pixels().data());
    }
    state.counters["cells"] = static_cast<double>(anchors.size());
}
BENCHMARK(labelCells)->Name("10000 label cells")->Unit(benchmark::kMicrosecond);

// The diagram of an example file, drawn as the program draws it.
Canvas exampleDiagram(const std::string& example, const std::string& titleName)
{
    std::ifstream stream(std::string(HYSGRAF_SOURCE_DIR) + "/examples/" + example + ".vsm", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    MemoryByteSource source(bytes);
    FieldReader reader(source);
    SampleTable table;
    readingLoop(reader, table);
    const SampleSet samples = std::move(table).finish();
    Canvas canvas;
    MicroFont font;
    canvas.setGraphicsMode();
    canvas.setWorldWindow(0.0f, 0.0f, 639.0f, 479.0f, YDirection::Up);
    font.build();
    GridTextOutput text(canvas);
    drawDayDiagram(canvas, text, font, samples, titleName);
    return canvas;
}

// A diagram of 500 samples mixed as in the generated benchmark files: most
// in the pseudo-single-domain field, log-uniform, some single- and
// multi-domain ones and a few outliers; names of a rock and a number.
Canvas manySamplesDiagram()
{
    const char* const rocks[] = {"Basalt", "Gabbro", "Diorite", "Andesite", "Tuff", "Granite", "Dolerite",
        "Rhyolite", "Loess", "Red bed", "Limestone", "Peridotite"};
    SampleTable table;
    std::mt19937 random(1972);
    // Every call makes its own distribution but draws from the one captured generator, so the
    // order of calls decides the samples; adding or moving a draw changes those that follow.
    const auto uniform = [&random](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    // Uniform in the logarithm: from 1.5 to 4.0 half the values lie below sqrt(6), about 2.45. The
    // lower limit must be above zero.
    const auto logUniform = [&uniform](float low, float high) { return std::exp(uniform(std::log(low), std::log(high))); };
    for (int i = 0; i < 500; ++i) {
        const float kind = uniform(0.0f, 1.0f);
        float ratioH = 0.0f;
        float ratioM = 0.0f;
        // The limits split the samples 65, 15, 15 and 5 %, on average 325, 75, 75 and 25 of the
        // 500.
        if (kind < 0.65f) {
            ratioH = logUniform(1.5f, 4.0f);
            ratioM = logUniform(0.05f, 0.5f);
        } else if (kind < 0.80f) {
            ratioH = uniform(1.2f, 1.6f);
            ratioM = uniform(0.35f, 0.6f);
        } else if (kind < 0.95f) {
            ratioH = uniform(3.5f, 6.0f);
            ratioM = uniform(0.02f, 0.07f);
        } else {
            ratioH = uniform(1.05f, 12.0f);
            ratioM = uniform(0.005f, 0.8f);
        }
        const float hc = uniform(2.0f, 60.0f);
        const float ms = uniform(0.001f, 0.5f);
        table.nameSample(std::string(rocks[static_cast<std::size_t>(i) % std::size(rocks)]) + " " + std::to_string(i + 1));
        // The record takes quantities, not ratios, so each ratio is multiplied back by its
        // divisor: ratioH 2 and hc 10 give 20 and 10. Each value is followed by an error of 3 % of
        // itself.
        table.addParRecord(ratioH * hc, 0.03f * ratioH * hc, hc, 0.03f * hc, ratioM * ms, 0.03f * ratioM * ms, ms,
            0.03f * ms);
    }
    const SampleSet samples = std::move(table).finish();
    Canvas canvas;
    MicroFont font;
    canvas.setGraphicsMode();
    canvas.setWorldWindow(0.0f, 0.0f, 639.0f, 479.0f, YDirection::Up);
    font.build();
    GridTextOutput text(canvas);
    drawDayDiagram(canvas, text, font, samples, "V500.VSM");
    return canvas;
}

void encodeDiagram(benchmark::State& state, const Canvas& canvas)
{
    std::size_t size = 0;
    for (auto _ : state) {
        const std::vector<unsigned char> bytes = encodeScreenPicture(canvas);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
}

// The library may call a benchmark function several times while it settles the iteration count, so
// a diagram is drawn on first request and then reused. References stay valid while further
// diagrams are added, because std::map does not move its elements.
const Canvas& diagramOf(const std::string& name)
{
    static std::map<std::string, Canvas> diagrams;
    auto found = diagrams.find(name);
    if (found == diagrams.end()) {
        Canvas canvas = name == "500 samples" ? manySamplesDiagram() : exampleDiagram(name, name + ".VSM");
        found = diagrams.emplace(name, std::move(canvas)).first;
    }
    return found->second;
}

void pngExemplo(benchmark::State& state) { encodeDiagram(state, diagramOf("exemplo")); }
void pngAmostras(benchmark::State& state) { encodeDiagram(state, diagramOf("amostras")); }
void pngPerfil(benchmark::State& state) { encodeDiagram(state, diagramOf("perfil")); }
void pngManySamples(benchmark::State& state) { encodeDiagram(state, diagramOf("500 samples")); }
BENCHMARK(pngExemplo)->Name("png exemplo")->Unit(benchmark::kMicrosecond);
BENCHMARK(pngAmostras)->Name("png amostras")->Unit(benchmark::kMicrosecond);
BENCHMARK(pngPerfil)->Name("png perfil")->Unit(benchmark::kMicrosecond);
BENCHMARK(pngManySamples)->Name("png 500 samples")->Unit(benchmark::kMicrosecond);

// Keeps the time per iteration of every benchmark (the median when there
// are repetitions) for the ratios printed at the end.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    times_[name] = run.GetAdjustedRealTime();
            } else if (!run.error_occurred) {
                // Without repetitions this is the only time. With them the first repetition stands
                // until the median, assigned above, replaces it; try_emplace leaves an existing
                // entry alone, so a later run cannot overwrite a median.
                times_.try_emplace(name, run.GetAdjustedRealTime());
            }
        }
    }

    void printRatios() const
    {
        // A filter that leaves out memset leaves nothing to divide by, so no ratios are printed.
        const auto base = times_.find("memset");
        if (base == times_.end() || base->second <= 0)
            return;
        std::printf("\noperation/memset (memset of %d bytes: %.2f us)\n", canvasWidth * canvasHeight, base->second);
        // Goes by name, not by the order of the runs. The benchmarks here are all registered in
        // microseconds, so the quotients compare like with like.
        for (const auto& [name, time] : times_) {
            if (name != "memset")
                std::printf("  %-24s %10.1f\n", name.c_str(), time / base->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace
} // namespace hysgraf

int main(int argc, char** argv)
{
    // Takes the library's own flags out of argv, so that only unknown arguments are left for the
    // check that follows.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    hysgraf::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
