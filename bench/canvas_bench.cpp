// Canvas operations measured against a plain memset of the canvas-sized
// buffer: a full-screen region fill, 10 000 short lines and 10 000 sample
// rings. Besides Google Benchmark's table it prints each operation's time
// as a multiple of the memset's ("operation/memset").

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "common/Arithmetic.h"

namespace hysgraf {
namespace {

constexpr int itemCount = 10000;

void memsetCanvasBuffer(benchmark::State& state)
{
    std::vector<unsigned char> buffer(static_cast<std::size_t>(canvasWidth) * canvasHeight);
    int value = 0;
    for (auto _ : state) {
        std::memset(buffer.data(), value, buffer.size());
        value ^= 8;
        benchmark::DoNotOptimize(buffer.data());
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
                times_.try_emplace(name, run.GetAdjustedRealTime());
            }
        }
    }

    void printRatios() const
    {
        const auto base = times_.find("memset");
        if (base == times_.end() || base->second <= 0)
            return;
        std::printf("\noperation/memset (memset of %d bytes: %.2f us)\n", canvasWidth * canvasHeight, base->second);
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    hysgraf::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
