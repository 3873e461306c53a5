// Reader throughput and memory.
//
// Throughput: the readingLoop over generated in-memory files of three
// shapes, each beside a plain scan of the same bytes that only counts CRs
// with memchr; at the end the reader/plain ratio of every shape is printed.
// Goals: skipped lines at 0.5 of the plain scan or better, AMO and PAR
// records at 0.02 or better and above 100 MB/s. The in-memory source lends
// its bytes to the reader; the same files are also read as the program
// reads them, through an InputFile whose blocks read() copies.
//
// The same files through readSamples, the program's entry point, which
// first peeks at the line that decides the reader.
//
// Tables (the other input kinds): a 100 000-row MagIC specimens table and a
// 100 000-row semicolon CSV, read through readSamples, reduced and written
// as the program's --csv, beside the same plain scan of their bytes. Goal:
// 0.1 of the plain scan's speed or better.
//
// Memory: the growth of the peak resident set while the reader goes
// through a 1 GiB line (readRestOfLine) and a string item of 1 GiB of
// trailing blanks, both generated block by block and never held anywhere:
// it should be the reader's own two buffers and nothing more; and the
// bytes a sample that the SampleTable takes for a million samples.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "input/ByteSource.h"
#include "input/FieldReader.h"
#include "input/InputKind.h"
#include "input/InputFile.h"
#include "input/ReadingLoop.h"
#include "input/SampleTable.h"
#include "output/SampleCsv.h"

namespace hysgraf {
namespace {

constexpr std::size_t dataSize = 32u << 20;

std::string parRecord(unsigned i)
{
    char line[256];
    std::snprintf(line, sizeof line,
        "AMO,Basalt %u,0.0%03u,g\r\n"
        "PAR,chi,1.2E-6,1E-7,Mr,0.21,0.01,Hcr,%u.%u,1.1,Hc,20.3,0.4,Mrs,0.00%02u,0.0001,Ms,0.0145,0.0002\r\n",
        i, i % 1000, 40 + i % 20, i % 10, 10 + i % 90);
    return line;
}

// (a) Lines of other keys, with one AMO and PAR record in a hundred lines.
std::string skippedLines()
{
    constexpr std::string_view lines[] = {
        "Lab,run 3,11 May\r\n",
        "Note,field sweep 10 Oe/s,averaging 4,line 17\r\n",
        "Operator,J. Silva,calibrated with the Ni standard\r\n",
        "Comment,temperature 295 K,no drift correction\r\n",
    };
    std::string data;
    data.reserve(dataSize + 512);
    for (unsigned i = 0; data.size() < dataSize; ++i)
        data += i % 100 == 99 ? parRecord(i) : std::string(lines[i % 4]);
    return data;
}

// (b) AMO and PAR records like those of the worked example.
std::string parRecords()
{
    std::string data;
    data.reserve(dataSize + 512);
    for (unsigned i = 0; data.size() < dataSize; ++i)
        data += parRecord(i);
    return data;
}

// (c) Samples with long quoted names that hold commas and blanks.
std::string quotedNames()
{
    std::string name;
    while (name.size() < 2000)
        name += "Basalt, flow 12, upper margin; ";
    std::string data;
    data.reserve(dataSize + 4096);
    for (unsigned i = 0; data.size() < dataSize; ++i) {
        const std::string record = parRecord(i);
        data.append("AMO,\"").append(name).append(std::to_string(i)).append("\",0.0153,g\r\n");
        data.append(record, record.find("PAR"));
    }
    return data;
}

constexpr unsigned tableRows = 100000;

// (d) A MagIC specimens table as PmagPy writes it: LF line ends, many
// columns, most of them text or empty; one record a specimen.
std::string specimensTable()
{
    std::string data = "tab\tspecimens\n"
                       "specimen\tsample\texperiments\tmethod_codes\tcitations\tdescription\tsoftware_packages\t"
                       "dir_dec\tdir_inc\thyst_bc\thyst_bcr\trem_bcr\thyst_mr_moment\thyst_ms_moment\t"
                       "hyst_mr_mass\thyst_ms_mass\tvolume\tweight\tresult_quality\tanalysts\n";
    char line[512];
    for (unsigned i = 0; i < tableRows; ++i) {
        std::snprintf(line, sizeof line,
            "BR%05u-1a\tBR%05u\tBR%05u-1a-LP-HYS\tLP-HYS:LP-BCR-BF\tThis study\tflow top, basalt\t"
            "pmagpy-4.2\t\t\t0.0%03u\t0.0%03u\t\t%u.%02ue-06\t1.%03ue-05\t\t\t1.1e-06\t0.0%03u\tg\tJ. Silva\n",
            i, i, i, 100 + i % 300, 300 + i % 500, 1 + i % 9, i % 100, i % 1000, 100 + i % 900);
        data += line;
    }
    return data;
}

// (e) A semicolon CSV with decimal commas and errors, CR LF line ends.
std::string semicolonTable()
{
    std::string data = "Amostra;Hcr [mT];d_Hcr;Hc [mT];d_Hc;Mrs [mAm\xC2\xB2];d_Mrs;Ms [mAm\xC2\xB2];d_Ms\r\n";
    char line[256];
    for (unsigned i = 0; i < tableRows; ++i) {
        std::snprintf(line, sizeof line, "Basalto %u;%u,%u;1,1;20,%u;0,4;0,00%02u;0,0001;0,0145;0,0002\r\n", i,
            40 + i % 20, i % 10, i % 10, 10 + i % 90);
        data += line;
    }
    return data;
}

const std::string& shapeData(int shape)
{
    static const std::string data[] = {skippedLines(), parRecords(), quotedNames(), specimensTable(), semicolonTable()};
    return data[shape];
}

constexpr const char* shapeNames[] = {"skipped_lines", "par_records", "quoted_names", "specimens_table", "semicolon_csv"};
constexpr int shapeCount = 5;
constexpr int firstTableShape = 3;

void readerThroughput(benchmark::State& state)
{
    const std::string& data = shapeData(static_cast<int>(state.range(0)));
    std::size_t samples = 0;
    for (auto _ : state) {
        MemoryByteSource source(data);
        FieldReader reader(source);
        SampleTable table;
        readingLoop(reader, table);
        samples = table.sampleCount();
        benchmark::DoNotOptimize(samples);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.SetLabel(shapeNames[state.range(0)]);
    state.counters["samples"] = static_cast<double>(samples);
}

// The measurement files through the program's entry point, which peeks at
// the first line before the readingLoop runs: it should cost nothing.
void entryPointThroughput(benchmark::State& state)
{
    const std::string& data = shapeData(static_cast<int>(state.range(0)));
    std::size_t samples = 0;
    for (auto _ : state) {
        MemoryByteSource source(data);
        SampleTable table;
        benchmark::DoNotOptimize(readSamples(source, table));
        samples = table.sampleCount();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.SetLabel(shapeNames[state.range(0)]);
    state.counters["samples"] = static_cast<double>(samples);
}

// What `hysgraf --csv` does with a table, in process: read, reduce, write.
void tableThroughput(benchmark::State& state)
{
    const std::string& data = shapeData(static_cast<int>(state.range(0)));
    std::size_t samples = 0;
    std::size_t csvBytes = 0;
    for (auto _ : state) {
        MemoryByteSource source(data);
        SampleTable table;
        benchmark::DoNotOptimize(readSamples(source, table));
        const SampleSet finished = std::move(table).finish();
        const std::string csv = sampleCsvText(finished);
        benchmark::DoNotOptimize(csv.data());
        samples = finished.sampleCount();
        csvBytes = csv.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.SetLabel(shapeNames[state.range(0)]);
    state.counters["samples"] = static_cast<double>(samples);
    state.counters["csv_bytes"] = static_cast<double>(csvBytes);
}

void readerThroughputFromFile(benchmark::State& state)
{
    const std::string& data = shapeData(static_cast<int>(state.range(0)));
    const std::filesystem::path path = std::filesystem::temp_directory_path()
        / ("hysgraf_reader_bench_" + std::to_string(state.range(0)) + ".vsm");
    std::ofstream(path, std::ios::binary) << data;
    std::size_t samples = 0;
    for (auto _ : state) {
        InputFile file = openMeasurementFile(path.string());
        FieldReader reader(file);
        SampleTable table;
        readingLoop(reader, table);
        samples = table.sampleCount();
        benchmark::DoNotOptimize(samples);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.SetLabel(shapeNames[state.range(0)]);
    state.counters["samples"] = static_cast<double>(samples);
}

void plainScan(benchmark::State& state)
{
    const std::string& data = shapeData(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* position = data.data();
        const char* const end = data.data() + data.size();
        while ((position = static_cast<const char*>(std::memchr(position, '\r', static_cast<std::size_t>(end - position))))) {
            ++lines;
            ++position;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.SetLabel(shapeNames[state.range(0)]);
}

BENCHMARK(readerThroughput)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(readerThroughputFromFile)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(entryPointThroughput)->DenseRange(0, firstTableShape - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(tableThroughput)->DenseRange(firstTableShape, shapeCount - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(plainScan)->DenseRange(0, shapeCount - 1)->Unit(benchmark::kMillisecond);

// A prefix, `count` copies of one byte, a suffix: generated per block.
class GeneratedByteSource final : public ByteSource {
public:
    GeneratedByteSource(std::string_view prefix, unsigned char fill, std::size_t count, std::string_view suffix)
        : prefix_(prefix)
        , fill_(fill)
        , count_(count)
        , suffix_(suffix)
    {
    }

    std::size_t read(std::span<unsigned char> buffer) override
    {
        std::size_t written = take(prefix_, buffer);
        const std::size_t fill = std::min(count_, buffer.size() - written);
        std::memset(buffer.data() + written, fill_, fill);
        count_ -= fill;
        written += fill;
        if (count_ == 0)
            written += take(suffix_, buffer.subspan(written));
        return written;
    }

private:
    static std::size_t take(std::string_view& text, std::span<unsigned char> buffer)
    {
        const std::size_t count = std::min(text.size(), buffer.size());
        text.copy(reinterpret_cast<char*>(buffer.data()), count);
        text.remove_prefix(count);
        return count;
    }

    std::string_view prefix_;
    unsigned char fill_;
    std::size_t count_;
    std::string_view suffix_;
};

long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// Sets the peak resident set back to the current one (Linux 4.0 and later),
// so that what follows is measured on its own.
long resetPeakKiB()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKiB("VmRSS:");
}

void peakGrowth(benchmark::State& state, long before)
{
    state.counters["peak_growth_KiB"] = static_cast<double>(statusKiB("VmHWM:") - before);
}

constexpr std::size_t gibibyte = std::size_t{1} << 30;

void hugeLineMemory(benchmark::State& state)
{
    for (auto _ : state) {
        const long before = resetPeakKiB();
        GeneratedByteSource source("Note,", 'x', gibibyte, "\r\nEnd,\r\n");
        FieldReader reader(source);
        reader.readStringItem();
        reader.readRestOfLine();
        benchmark::DoNotOptimize(reader.readStringItem());
        peakGrowth(state, before);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gibibyte));
}

void blankItemMemory(benchmark::State& state)
{
    for (auto _ : state) {
        const long before = resetPeakKiB();
        GeneratedByteSource source("a", ' ', gibibyte, ",\r\n");
        FieldReader reader(source);
        benchmark::DoNotOptimize(reader.readStringItem());
        peakGrowth(state, before);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gibibyte));
}

void sampleTableMemory(benchmark::State& state)
{
    constexpr std::size_t samples = 1000000;
    for (auto _ : state) {
        const long before = resetPeakKiB();
        const std::size_t heapBefore = mallinfo2().uordblks + mallinfo2().hblkhd;
        SampleTable table;
        char name[32];
        for (std::size_t i = 0; i < samples; ++i) {
            std::snprintf(name, sizeof name, "Basalt %zu", i);
            table.nameSample(name);
            table.addParRecord(45.2f, 1.1f, 20.3f, 0.4f, 0.0031f, 0.0001f, 0.0145f, 0.0002f);
        }
        const SampleSet finished = std::move(table).finish();
        const std::size_t heapAfter = mallinfo2().uordblks + mallinfo2().hblkhd;
        benchmark::DoNotOptimize(finished.sampleCount());
        state.counters["heap_bytes_per_sample"] = static_cast<double>(heapAfter - heapBefore) / samples;
        state.counters["peak_bytes_per_sample"] = static_cast<double>(statusKiB("VmHWM:") - before) * 1024.0 / samples;
    }
}

BENCHMARK(hugeLineMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(blankItemMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(sampleTableMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Shows every run as usual and keeps the best rate of each benchmark over
// its repetitions (--benchmark_repetitions) for the ratios.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end() && run.run_type == Run::RT_Iteration) {
                double& best = rates_[run.run_name.str()];
                best = std::max(best, static_cast<double>(rate->second));
            }
        }
    }

    void printRatios() const
    {
        for (int shape = 0; shape < shapeCount; ++shape) {
            const auto reader = rates_.find(runName(shape < firstTableShape ? "readerThroughput" : "tableThroughput", shape));
            const auto plain = rates_.find(runName("plainScan", shape));
            if (reader == rates_.end() || plain == rates_.end())
                continue;
            std::printf("reader/plain %-14s %8.1f MB/s / %8.1f MB/s = %.3f\n", shapeNames[shape],
                reader->second / 1e6, plain->second / 1e6, reader->second / plain->second);
        }
    }

private:
    static std::string runName(std::string name, int shape)
    {
        name += '/';
        name += std::to_string(shape);
        return name;
    }

    std::map<std::string, double> rates_;
};

} // namespace
} // namespace hysgraf

int main(int argc, char** argv)
{
    // A fixed threshold keeps every large block in its own mapping, so that
    // memory freed by one run is not silently reused by the next and each
    // run's growth of the resident set shows.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    hysgraf::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
