// The readers of a magnetometer's files over arbitrary input: a loop file
// read as a MicroMag file or as two-column text, with or without units
// given and a remanence file beside it, ends in at most one reduced
// specimen that keeps the sample table's invariants, or in one of the
// readers' own failures.
//
// The first byte chooses: bit 0 the reader, bit 1 units given, bit 2 a
// remanence file, bit 3 the program's one entry of input instead (the kind
// told from the first line, a measurement file behind lines of two numbers
// among them: it ends in samples or in any report), bit 4 a point named by
// its temperature and kept only near 300 K (a loop outside or without a
// temperature then gives no point); the next two bytes the length of the
// loop file, the rest is the remanence file. The header's temperature, read
// alone, never fails.

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "common/FatalError.h"
#include "curves/SingleMethod.h"
#include "input/ByteSource.h"
#include "input/InputKind.h"
#include "input/InstrumentInput.h"
#include "input/MicroMagFile.h"
#include "input/SampleTable.h"

using namespace hysgraf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ByteStream input(data, size);
    const auto mode = input.take<std::uint8_t>();
    const auto loopLength = input.take<std::uint16_t>();
    const std::string loopText(input.takeText(loopLength));
    const std::string remanenceText(input.takeText(1 << 20));

    {
        MemoryByteSource header(loopText);
        const std::optional<double> temperature = readMicroMagTemperature(header);
        HYSGRAF_FUZZ_CHECK(!temperature || !std::isnan(*temperature), "a temperature that is no number");
    }
    InstrumentOptions options;
    options.specimen = "F";
    options.reducer = singleMethodReducer();
    const bool chosen = (mode & 16) != 0;
    if (chosen) {
        options.pointName = PointName::SpecimenAndTemperature;
        options.temperature = TemperatureChoice{300, std::nullopt, 0};
    }
    if (mode & 2)
        options.units = ColumnUnits{1e-3, 1e-3};
    bool remanenceOpened = false;
    if (mode & 4) {
        options.openRemanenceFile = [&]() -> std::unique_ptr<ByteSource> {
            HYSGRAF_FUZZ_CHECK(!remanenceOpened, "the remanence file opened twice");
            remanenceOpened = true;
            return std::make_unique<MemoryByteSource>(remanenceText);
        };
    }
    MemoryByteSource loop(loopText);
    SampleTable table;
    if (mode & 8) {
        try {
            readSamples(loop, table, {}, {}, {}, options);
        } catch (const FatalError&) {
            return 0;
        }
        const SampleSet samples = std::move(table).finish();
        for (std::size_t i = 0; i < samples.sampleCount(); ++i)
            HYSGRAF_FUZZ_CHECK(std::isfinite(samples.entry(i).xHigh()), "a sample not finite");
        return 0;
    }
    InputNotes notes;
    std::optional<MagicMeasurementsResult> result;
    try {
        result = readInstrumentSpecimen(loop, (mode & 1) ? InstrumentFormat::TwoColumn : InstrumentFormat::MicroMag,
            table, {}, options, notes);
    } catch (const FatalError& error) {
        const ErrorCode code = error.code();
        HYSGRAF_FUZZ_CHECK(code == ErrorCode::NoHysteresisLoop || code == ErrorCode::NotANumber
                || code == ErrorCode::UnknownUnits || code == ErrorCode::UnitsDoNotMatch || code == ErrorCode::Overflow
                || code == ErrorCode::NotText || code == ErrorCode::TooManyCells || code == ErrorCode::LineTooLong,
            "unexpected failure %d", static_cast<int>(code));
        HYSGRAF_FUZZ_CHECK(code == ErrorCode::Overflow || isInstrumentFileFault(error.location()),
            "a file's failure not told as one");
        return 0;
    }
    const SampleSet samples = std::move(table).finish();
    HYSGRAF_FUZZ_CHECK(result->reduced.size() + result->leftOutCount == 1 || (chosen && result->reduced.empty()
                           && result->leftOutCount == 0),
        "%zu reduced, %llu left out",
        result->reduced.size(), static_cast<unsigned long long>(result->leftOutCount));
    HYSGRAF_FUZZ_CHECK(samples.sampleCount() == result->reduced.size(), "%zu samples, %zu reduced", samples.sampleCount(),
        result->reduced.size());
    for (std::size_t i = 0; i < samples.sampleCount(); ++i) {
        const SampleEntry sample = samples.entry(i);
        HYSGRAF_FUZZ_CHECK(sample.xLow() >= 0.0f && sample.yLow() >= 0.0f, "the sample below zero");
        HYSGRAF_FUZZ_CHECK(std::isfinite(sample.xHigh()) && std::isfinite(sample.yHigh()), "the sample not finite");
    }
    HYSGRAF_FUZZ_CHECK(!notes.unusedRemanence || result->reduced.empty(), "a specimen reduced without its backfield curve");
    return 0;
}
