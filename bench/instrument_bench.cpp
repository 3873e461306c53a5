// Instrument files: 1 000 MicroMag loop files of 400 points (Series 0016,
// four data columns, as the VSM writes them) with their 100-point DCD
// files, generated once into a fresh directory under TMPDIR, read from the
// file system three ways:
//
//   PlainScan       read() in 64 KiB blocks and memchr for line feeds: the floor
//   ReadCurves      each file through readMicroMagFile into its curve
//   ReadSpecimens   each loop file through readSamples, its DCD file beside
//                   it found and read, the specimen reduced into the table
//
// Goal: ReadCurves at 300 MB/s or better on one core. Bytes are the files'
// bytes, loops and remanence files both.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "curves/SingleMethod.h"
#include "input/InputKind.h"
#include "input/InstrumentInput.h"
#include "input/InputFile.h"
#include "input/MicroMagFile.h"
#include "input/SampleTable.h"

namespace hysgraf {
namespace {

// Synthetic loop and remanence measurements are put together as text, written to disk once and
// then read repeatedly to time the readers. loopFile and remanenceFile build each text from header
// and appendPoint; Files writes the pairs and holds their paths and total size. The benchmarks
// share the one Files object that files() makes on first use, and fetch it before their timed
// loops, so the writing is not measured. The two that parse also check how much came out, since
// lost data would look like speed.
constexpr int fileCount = 1000;
// Has to be even: loopFile writes loopPoints / 2 points for each of two branches, and ReadCurves
// expects all 400 back.
constexpr int loopPoints = 400;
constexpr int remanencePoints = 100;

std::string header(const char* curve, int segments)
{
    std::string text = "MicroMag 2900/3900 Data File (Series 0016.002)\r\nDirect moment vs. field; ";
    text += curve;
    text += "\r\n\r\nINSTRUMENT\r\nConfiguration                   VSM\r\nTemperature control             None\r\n"
            "Hardware version                0004\r\nSoftware version                03/06/2013\r\n"
            "Units of measure                Hybrid SI\r\nTemperature in                  Kelvin\r\n\r\n"
            "SAMPLE\r\nMass                            N/A\r\nVolume                          N/A\r\n\r\n"
            "SETTINGS\r\nField range                     N/A\r\nMoment range                   +1.000000E-03\r\n"
            "Averaging time                 +100.0000E-03\r\n\r\nMEASUREMENT\r\nDescription                    \"\"\r\n"
            "Temperature (measured)          N/A\r\nMeasured on                     01/20/2016  12:36\r\n\r\n"
            "PROCESSING\r\nBackground subtraction          No\r\nSlope correction                No\r\n\r\n"
            "SCRIPT\r\nHysteresis loop?                Yes\r\nInitial magnetization?          No\r\n"
            "Number of segments              ";
    text += std::to_string(segments);
    text += "\r\n\r\n"
            "Segment   Averaging      Initial        Field         Final                    Final \r\n"
            " Number      Time         Field       Increment       Field         Pause      Index \r\n"
            "             (s)           (T)           (T)           (T)           (s)     \r\n";
    // For a loop's two segments the last column is 200 and then 400, the index of each segment's
    // final point.
    for (int i = 1; i <= segments; ++i) {
        char row[128];
        std::snprintf(row, sizeof row, "%07d,+100.0000E-03,+1.500000E+00,+5.000000E-03,-1.500000E+00,+1.000000E+00,%07d\r\n",
            i, i * loopPoints / segments);
        text += row;
    }
    // The escape \xB2 is a single byte, the superscript two of Latin-1, so the text is not valid
    // UTF-8.
    text += "\r\n                               Adjusted      Adjusted  \r\n"
            "    Field         Moment        Field         Moment   \r\n"
            "     (T)          (Am\xB2)          (T)          (Am\xB2)    \r\n";
    return text;
}

void appendPoint(std::string& text, double field, double moment)
{
    char line[96];
    // Four numbers of 13 characters, three commas and the line end make 57 bytes, well within the
    // buffer.
    std::snprintf(line, sizeof line, "%+.6E,%+.6E,%+.6E,%+.6E\r\n", field, moment, field, moment * 0.98);
    text += line;
}

std::string loopFile(int seed)
{
    std::string text = header("Hysteresis loop", 2);
    const double hc = 0.01 + 0.0001 * (seed % 50);
    // With sign 1 the tanh part crosses zero at -hc, with sign -1 at +hc, which opens the loop;
    // the last term adds a straight slope.
    const auto branch = [&](double b, double sign) { return 4e-4 * std::tanh((b + sign * hc) / 0.05) + 2e-4 * b; };
    for (int i = 0; i < loopPoints / 2; ++i) {
        // Divides by 199, not 200, so that both ends are reached: i = 0 gives 1.5 and i = 199
        // gives -1.5.
        const double b = 1.5 - 3.0 * i / (loopPoints / 2 - 1);
        appendPoint(text, b, branch(b, 1));
    }
    for (int i = 0; i < loopPoints / 2; ++i) {
        const double b = -1.5 + 3.0 * i / (loopPoints / 2 - 1);
        appendPoint(text, b, branch(b, -1));
    }
    text += "\r\nMicroMag 2900/3900 Data File ends\r\n";
    return text;
}

std::string remanenceFile(int seed)
{
    std::string text = header("Remanence curves: DCD", 1);
    // Uses seed % 50 like hc in loopFile, so a pair keeps hcr 0.02 above hc: 0.03 against 0.01 for
    // seed 0, 0.0349 against 0.0149 for seed 49.
    const double hcr = 0.03 + 0.0001 * (seed % 50);
    for (int i = 0; i < remanencePoints; ++i) {
        const double b = -0.3 * i / (remanencePoints - 1);
        appendPoint(text, b, 3e-4 * std::tanh((hcr + b) / 0.02));
    }
    text += "\r\nMicroMag 2900/3900 Data File ends\r\n";
    return text;
}

struct Files {
    std::filesystem::path directory;
    std::vector<std::string> loops;     // paths
    std::vector<std::string> remanence; // paths, one for each loop
    std::size_t bytes = 0;

    Files()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hysgraf-instruments-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        directory = pattern;
        for (int i = 0; i < fileCount; ++i) {
            std::string stem = directory.string();
            stem += "/S";
            stem += std::to_string(i);
            std::string loop = stem;
            loop.append(".HYS");
            std::string dcd = stem;
            dcd.append(".DCD");
            for (const auto& [path, text] : {std::pair{loop, loopFile(i)}, std::pair{dcd, remanenceFile(i)}}) {
                // The temporary stream closes at the end of the statement, so one file is finished
                // before the next is begun. Binary mode keeps its length equal to text.size(),
                // which the byte total relies on.
                std::ofstream(path, std::ios::binary) << text;
                bytes += text.size();
            }
            // Equal positions in the two lists belong to the same specimen; ReadSpecimens pairs
            // them by index.
            loops.push_back(loop);
            remanence.push_back(dcd);
        }
    }
    // Runs at normal program exit for the static object in files(). A copy would delete the same
    // directory when destroyed, so the object is handed round by reference.
    ~Files() { std::filesystem::remove_all(directory); }
};

const Files& files()
{
    static const Files generated;
    return generated;
}

InputFile openFile(const std::string& path) { return InputFile(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); }

void PlainScan(benchmark::State& state)
{
    const Files& f = files();
    std::vector<char> block(64 * 1024);
    for (auto _ : state) {
        std::size_t lines = 0;
        for (const auto* list : {&f.loops, &f.remanence})
            for (const std::string& path : *list) {
                const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                // A count of 0 at the end of the file or -1 on failure ends the loop. The search
                // covers only the bytes just read, and ++p steps over the line feed found.
                for (ssize_t count; (count = ::read(descriptor, block.data(), block.size())) > 0;)
                    for (const char* p = block.data(); (p = static_cast<const char*>(std::memchr(p, '\n', block.data() + count - p)));
                         ++p)
                        ++lines;
                ::close(descriptor);
            }
        benchmark::DoNotOptimize(lines);
    }
    // Bytes of one pass times the number of passes, from which the library works out the rate.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

void ReadCurves(benchmark::State& state)
{
    const Files& f = files();
    for (auto _ : state) {
        std::size_t points = 0;
        for (const auto* list : {&f.loops, &f.remanence})
            for (const std::string& path : *list) {
                InputFile file = openFile(path);
                points += readMicroMagFile(file, std::nullopt).points.size();
            }
        // 1 000 pairs of 400 and 100 points must give 500 000; any other sum marks the benchmark
        // as failed.
        if (points != static_cast<std::size_t>(fileCount) * (loopPoints + remanencePoints))
            state.SkipWithError("points lost");
        benchmark::DoNotOptimize(points);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

void ReadSpecimens(benchmark::State& state)
{
    const Files& f = files();
    for (auto _ : state) {
        SampleTable table;
        for (int i = 0; i < fileCount; ++i) {
            InputFile file = openFile(f.loops[i]);
            InstrumentOptions options;
            options.specimen = std::to_string(i);
            options.reducer = singleMethodReducer();
            // Captures f and i by reference, which holds because options does not outlive this
            // turn of the loop.
            options.openRemanenceFile = [&] { return std::make_unique<InputFile>(openFile(f.remanence[i])); };
            readSamples(file, table, {}, {}, {}, options);
        }
        const SampleSet samples = std::move(table).finish();
        if (samples.sampleCount() != fileCount)
            state.SkipWithError("specimens lost");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

BENCHMARK(PlainScan)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadCurves)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadSpecimens)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace hysgraf

BENCHMARK_MAIN();
