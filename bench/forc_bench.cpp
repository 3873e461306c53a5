// FORC distributions: the whole way from curves in memory to the numbers.
//
// Each benchmark runs, on synthetic FORCs of a known distribution with
// calibration points, drift and noise (tests/ForcSynthetic.h): the
// preparation (linear drift correction, first point replaced, the grid), the
// distribution with its standard errors, the summary (peak, profiles, half
// width, sum) and the grid written as CSV into a string. Goals:
//   120 curves (about 7 400 points) at SF 3: 50 ms at most, whole;
//   300 curves (about 45 000 points) at SF 5: 0.5 s at most on every core,
//   the bytes identical to a one-core run (checked before the timings, and
//   the program stops if they differ).
// Also VARIFORC (Sc0,Sc1,Sb0,Sb1,lambda = 3,7,3,7,0.1) on the 300 curves,
// and LOESS at SF 5.
//
// Memory: the largest number of bytes held at once (operator new counted)
// by one whole run, for 100 to 600 curves, printed per point: linear in
// the points when that figure stays put.

#include <algorithm>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "curves/ForcDistribution.h"
#include "curves/ForcStatistics.h"
#include "curves/WorkerPool.h"
#include "tests/ForcSynthetic.h"

namespace {

std::atomic<std::size_t> heldBytes{0};
std::atomic<std::size_t> mostHeldBytes{0};

} // namespace

// Counting allocation, for the memory figure only.
void* operator new(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const std::size_t held = heldBytes += malloc_usable_size(p);
    std::size_t most = mostHeldBytes.load();
    while (held > most && !mostHeldBytes.compare_exchange_weak(most, held)) {
    }
    return p;
}
void operator delete(void* p) noexcept
{
    if (p)
        heldBytes -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace hysgraf {
namespace {

std::vector<ForcCurve> specimenCurves(int curves)
{
    synthetic::ForcSpecimen s;
    s.step = 0.001;
    s.curves = curves;
    s.top = 0.002 + curves * 0.0005; // Ba from -curves/2 mT to +curves/2 mT
    s.components = {{1.0, 0.3 * s.top, -0.01 * s.top, 0.12 * s.top, 0.04 * s.top},
        {0.3, 0.1 * s.top, 0.05 * s.top, 0.1 * s.top, 0.1 * s.top}};
    s.calibration = true;
    s.driftPerPoint = 1e-9;
    s.noise = 1e-7;
    return synthetic::makeForcs(s);
}

struct WholeRun {
    std::string csv;
    ForcSummary summary;
    std::size_t nodes = 0;
};

std::size_t pointCount(const std::vector<ForcCurve>& curves)
{
    std::size_t n = 0;
    for (const ForcCurve& c : curves)
        n += c.points.size();
    return n;
}

WholeRun wholeRun(const std::vector<ForcCurve>& curves, const ForcSmoothing& smoothing, unsigned threads)
{
    // One pool for the whole run, as the program keeps it, sized as the
    // program sizes it: a thread for every few thousand grid nodes.
    WorkerPool pool(static_cast<unsigned>(
        std::clamp<std::size_t>(2 * pointCount(curves) / 4096, 1, threads ? threads : availableCores())));
    ForcPreparation preparation; // linear drift correction, first point replaced
    const ForcGrid grid = prepareForcGrid(curves, preparation, pool);
    pool.awaitStarted();
    // The grid's CSV made beside the fits, as the program writes it.
    WholeRun run;
    const ForcDistribution rho
        = computeForcDistributionWithGrid(grid, smoothing, [&](std::string_view piece) { run.csv += piece; }, pool);
    run.summary = summarizeForc(rho);
    run.nodes = grid.rows * grid.columns;
    return run;
}

ForcSmoothing pike(int sf)
{
    ForcSmoothing s;
    s.factor = sf;
    return s;
}

ForcSmoothing loess(int sf)
{
    ForcSmoothing s;
    s.kind = SmoothingKind::Loess;
    s.factor = sf;
    return s;
}

ForcSmoothing variforc()
{
    ForcSmoothing s;
    s.kind = SmoothingKind::Variforc;
    s.variforc = {3, 7, 3, 7, 0.1};
    return s;
}

void runWhole(benchmark::State& state, int curves, ForcSmoothing smoothing, unsigned threads)
{
    const std::vector<ForcCurve> data = specimenCurves(curves);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const WholeRun run = wholeRun(data, smoothing, threads);
        bytes = run.csv.size();
        benchmark::DoNotOptimize(run.summary.peakRho);
    }
    state.counters["points"] = static_cast<double>(pointCount(data));
    state.counters["csv_bytes"] = static_cast<double>(bytes);
    state.counters["threads"] = threads ? threads : availableCores();
}

void Forc120SF3OneCore(benchmark::State& state) { runWhole(state, 120, pike(3), 1); }
void Forc120SF3EveryCore(benchmark::State& state) { runWhole(state, 120, pike(3), 0); }
void Forc300SF5OneCore(benchmark::State& state) { runWhole(state, 300, pike(5), 1); }
void Forc300SF5EveryCore(benchmark::State& state) { runWhole(state, 300, pike(5), 0); }
void Forc300LoessSF5EveryCore(benchmark::State& state) { runWhole(state, 300, loess(5), 0); }
void Forc300VariforcOneCore(benchmark::State& state) { runWhole(state, 300, variforc(), 1); }
void Forc300VariforcEveryCore(benchmark::State& state) { runWhole(state, 300, variforc(), 0); }

BENCHMARK(Forc120SF3OneCore)->Unit(benchmark::kMillisecond);
BENCHMARK(Forc120SF3EveryCore)->Unit(benchmark::kMillisecond);
BENCHMARK(Forc300SF5OneCore)->Unit(benchmark::kMillisecond);
BENCHMARK(Forc300SF5EveryCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Forc300LoessSF5EveryCore)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Forc300VariforcOneCore)->Unit(benchmark::kMillisecond);
BENCHMARK(Forc300VariforcEveryCore)->Unit(benchmark::kMillisecond)->UseRealTime();

void checkSameBytes()
{
    const std::vector<ForcCurve> data = specimenCurves(300);
    for (const ForcSmoothing& smoothing : {pike(5), loess(5), variforc()}) {
        const std::string one = wholeRun(data, smoothing, 1).csv;
        const std::string every = wholeRun(data, smoothing, 0).csv;
        std::printf("300 curves, %s: one core and %u threads give %s bytes (%zu)\n",
            smoothing.kind == SmoothingKind::Pike ? "Pike SF 5" : smoothing.kind == SmoothingKind::Loess ? "LOESS SF 5" : "VARIFORC",
            availableCores(), one == every ? "the same" : "DIFFERENT", one.size());
        if (one != every)
            std::exit(1);
    }
}

void printMemory()
{
    for (const int curves : {100, 200, 300, 600}) {
        const std::vector<ForcCurve> data = specimenCurves(curves);
        const std::size_t before = heldBytes.load();
        mostHeldBytes = before;
        const std::size_t nodes = wholeRun(data, pike(3), 0).nodes;
        const std::size_t most = mostHeldBytes.load() - before;
        const std::size_t points = pointCount(data);
        std::printf("%d curves, %zu points, %zu grid nodes: at most %zu bytes held, %.0f a point\n", curves, points, nodes,
            most, static_cast<double>(most) / static_cast<double>(points));
    }
}

} // namespace
} // namespace hysgraf

int main(int argc, char** argv)
{
    hysgraf::checkSameBytes();
    hysgraf::printMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
