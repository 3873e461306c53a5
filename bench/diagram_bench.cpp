// Drawing the Day diagram in process, from a finished SampleTable to the
// canvas: the graphics mode, the font, the window, frame, fields, title and
// every sample's marks. Reading is not part of it (reader_bench measures
// that) and neither is PNG encoding.
//
//     build/release/bench/diagram_bench --benchmark_counters_tabular=true
//
// "per_sample" is the time of one drawing divided by the number of samples;
// it should stay flat as N grows, and the N = 0 row is the fixed cost of the
// empty diagram (mostly its three region fills).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "canvas/Canvas.h"
#include "canvas/TextOutput.h"
#include "font/MicroFont.h"
#include "input/SampleTable.h"
#include "plot/DayDiagram.h"
#include "plot/DayPlot.h"
#include "plot/MixingCurves.h"

namespace hysgraf {
namespace {

// N samples spread like the generated benchmark files: most in the
// pseudo-single-domain field, some in the other two, relative errors of a
// few per cent, names of 8 to 12 characters. Deterministic.
std::unique_ptr<SampleSet> makeTable(std::size_t count)
{
    SampleTable building;
    SampleTable* table = &building;
    std::uint32_t state = 1972;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f; // 0 .. 1
    };
    for (std::size_t i = 0; i < count; ++i) {
        const float kind = next();
        const float ratioX = kind < 0.15f ? 1.1f + 0.4f * next() : kind < 0.3f ? 4.0f + 2.0f * next() : 1.5f + 2.5f * next();
        const float ratioY = kind < 0.15f ? 0.5f + 0.1f * next() : kind < 0.3f ? 0.01f + 0.04f * next() : 0.05f + 0.45f * next();
        const float hc = 10.0f + 30.0f * next();
        const float ms = 0.01f + 0.2f * next();
        const float hcr = ratioX * hc;
        const float mrs = ratioY * ms;
        table->nameSample("Amostra " + std::to_string(i));
        table->addParRecord(hcr, hcr * (0.01f + 0.04f * next()), hc, hc * (0.01f + 0.04f * next()), mrs,
            mrs * (0.01f + 0.04f * next()), ms, ms * (0.01f + 0.04f * next()));
    }
    return std::make_unique<SampleSet>(std::move(building).finish());
}

const SampleSet& tableOf(std::size_t count)
{
    static std::map<std::size_t, std::unique_ptr<SampleSet>> tables;
    auto& table = tables[count];
    if (!table)
        table = makeTable(count);
    return *table;
}

void drawDiagram(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const SampleSet& table = tableOf(count);
    Canvas canvas;
    MicroFont font;
    for (auto _ : state) {
        // A fresh screen every time, as the program starts from one.
        canvas = Canvas();
        canvas.setGraphicsMode();
        canvas.setWorldWindow(0.0f, 0.0f, 639.0f, 479.0f, YDirection::Up);
        font.build();
        GridTextOutput text(canvas);
        drawDayDiagram(canvas, text, font, table, "AMOSTRAS.VSM");
        benchmark::DoNotOptimize(canvas.pixels().data());
        benchmark::ClobberMemory();
    }
    if (count > 0)
        state.counters["per_sample"] = benchmark::Counter(static_cast<double>(count),
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(drawDiagram)->Arg(0)->Arg(500)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same with --curves, --log or both: the description (tracing the
// curves included) and the drawing. Against drawDiagram at the same N this
// is what the options cost; the goal is under 1 ms at 500 samples.
void drawDiagramWithOptions(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    DiagramOptions options;
    options.mixingCurves = state.range(1) & 1;
    options.axes = state.range(1) & 2 ? AxisScale::Logarithmic : AxisScale::Linear;
    const SampleSet& table = tableOf(count);
    Canvas canvas;
    MicroFont font;
    for (auto _ : state) {
        canvas = Canvas();
        canvas.setGraphicsMode();
        canvas.setWorldWindow(0.0f, 0.0f, 639.0f, 479.0f, YDirection::Up);
        font.build();
        GridTextOutput text(canvas);
        drawDayDiagram(canvas, text, font, describeDayDiagram(table, "AMOSTRAS.VSM", options));
        benchmark::DoNotOptimize(canvas.pixels().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(drawDiagramWithOptions)
    ->ArgNames({"samples", "options"}) // options: 1 --curves, 2 --log, 3 both
    ->Args({500, 0})->Args({500, 1})->Args({500, 2})->Args({500, 3})
    ->Unit(benchmark::kMicrosecond);

// Tracing the curves alone, for the window of a plain file on log axes.
void traceCurves(benchmark::State& state)
{
    const CurveFrame frame{AxisScale::Logarithmic, {1.0f, 100.0f, 0.005f, 1.0f}, 1 / 2.0L, 1 / 2.30103L, 1 / 250.0L};
    for (auto _ : state)
        benchmark::DoNotOptimize(traceMixingCurves(frame));
}
BENCHMARK(traceCurves)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace hysgraf

BENCHMARK_MAIN();
