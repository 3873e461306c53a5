// Loop processing: 1 000 synthetic specimens of 401-point loops (200 steps a
// branch, noise, a paramagnetic slope, a small drift and offsets, a
// different seed each) with 41-step remanence curves, processed with every
// automatic correction (drift auto, slope auto).
//
//   one core    processLoop over the 1 000 specimens in turn; the counter
//               `per_specimen` is the time of one. Goal: at most 1 ms.
//   batch       processLoops over the same specimens on 1 thread and on
//               every core; before the timings the program checks that the
//               two give the same results, bit for bit, and says so.
//
// The peer: PmagPy's rockmag.process_hyst_loop on the same loops, written
// as files by
//     build/release/bench/loop_processing_bench --write-loops DIR
// and timed by bench/loop_processing_pmagpy.py DIR PMAGPY_TREE;
// bench/loop_processing_peers.sh does both and prints the ratio. Goal:
// hysgraf at least 100 times faster.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "curves/LoopProcessing.h"
#include "tests/LoopSynthetic.h"

namespace {

using namespace hysgraf;

constexpr int specimenCount = 1000;

synthetic::SyntheticLoop specimenTruth(int k)
{
    synthetic::SyntheticLoop s;
    s.noise = 1e-3;
    s.bc = 0.02 + 0.0001 * (k % 200);
    s.chi = 0.1 + 0.001 * (k % 300);
    s.fieldOffset = 1e-4 * (k % 7);
    s.momentOffset = 1e-3 * (k % 5);
    s.linearDrift = 1e-6 * (k % 11);
    return s;
}

const std::vector<synthetic::SyntheticCurves>& specimens()
{
    static const std::vector<synthetic::SyntheticCurves> all = [] {
        std::vector<synthetic::SyntheticCurves> v;
        for (int k = 0; k < specimenCount; ++k)
            v.push_back(synthetic::makeLoop(specimenTruth(k), static_cast<std::uint64_t>(k)));
        return v;
    }();
    return all;
}

std::vector<LoopMeasurements> specimenSpans()
{
    std::vector<LoopMeasurements> spans;
    for (const synthetic::SyntheticCurves& c : specimens())
        spans.push_back({c.loop, c.remanence, std::nullopt});
    return spans;
}

void oneCore(benchmark::State& state)
{
    const LoopOptions options;
    for (auto _ : state) {
        for (const synthetic::SyntheticCurves& c : specimens()) {
            ProcessedLoop r = processLoop(c.loop, c.remanence, options);
            benchmark::DoNotOptimize(r.ms);
        }
    }
    state.counters["per_specimen"] = benchmark::Counter(static_cast<double>(state.iterations()) * specimenCount,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(oneCore)->Unit(benchmark::kMillisecond);

void batch(benchmark::State& state)
{
    const std::vector<LoopMeasurements> spans = specimenSpans();
    const unsigned threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        std::vector<ProcessedLoop> results = processLoops(spans, LoopOptions {}, threads);
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["per_specimen"] = benchmark::Counter(static_cast<double>(state.iterations()) * specimenCount,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(batch)->Arg(1)->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// Every number of a result, for comparing runs bit for bit.
std::vector<double> everyNumber(const ProcessedLoop& r)
{
    std::vector<double> v {r.fieldOffset, r.momentOffset, r.chiHf, r.dChiHf, r.ms, r.dMs, r.mrs, r.dMrs, r.bc, r.dBc,
        r.bcr, r.dBcr, r.brh, r.dBrh, r.bih, r.sigmaHys, r.mce, r.bsat, r.q, r.qf, r.qrh, r.qih, r.noiseRms,
        r.pointNoise, static_cast<double>(r.drift), static_cast<double>(r.slope)};
    for (const std::vector<double>* curve : {&r.upper, &r.lower, &r.mrh, &r.mih, &r.noise})
        v.insert(v.end(), curve->begin(), curve->end());
    return v;
}

bool batchesAgree()
{
    const std::vector<LoopMeasurements> spans = specimenSpans();
    const std::vector<ProcessedLoop> one = processLoops(spans, LoopOptions {}, 1);
    const std::vector<ProcessedLoop> all = processLoops(spans, LoopOptions {}, 0);
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const std::vector<double> a = everyNumber(one[k]), b = everyNumber(all[k]);
        if (a.size() != b.size() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) != 0)
            return false;
    }
    return true;
}

// One file a specimen, "field_T,moment" lines in measurement order, and the
// truth of its Ms, Mrs and Bc in truth.csv, for the peer.
int writeLoops(const std::filesystem::path& directory)
{
    std::filesystem::create_directories(directory);
    FILE* truth = std::fopen((directory / "truth.csv").c_str(), "w");
    if (!truth)
        return 1;
    std::fprintf(truth, "specimen,ms,mrs,bc\n");
    for (int k = 0; k < specimenCount; ++k) {
        const std::string name = "loop" + std::to_string(k) + ".csv";
        FILE* f = std::fopen((directory / name).c_str(), "w");
        if (!f)
            return 1;
        std::fprintf(f, "field_T,moment\n");
        for (const MeasuredPoint& p : specimens()[static_cast<std::size_t>(k)].loop)
            std::fprintf(f, "%.17g,%.17g\n", p.field, p.moment);
        std::fclose(f);
        const synthetic::SyntheticLoop s = specimenTruth(k);
        std::fprintf(truth, "%s,%.17g,%.17g,%.17g\n", name.c_str(), synthetic::msTruth(s), synthetic::mrsTruth(s),
            synthetic::bcTruth(s));
    }
    std::fclose(truth);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-loops") == 0)
        return writeLoops(argv[2]);
    // On standard error, so that --benchmark_format=json stays JSON.
    std::fprintf(stderr, "batch on every core equals one thread, bit for bit: %s\n", batchesAgree() ? "yes" : "NO");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
