// The program's input entry point over arbitrary bytes: whichever reader
// the first line picks (measurement file, MagIC tables, delimited table),
// every input ends in a sample table that keeps its invariants and in
// notes that name no more than they count, or in one of the readers' own
// failures.

#include <cmath>
#include <optional>

#include "FuzzSupport.h"
#include "common/FatalError.h"
#include "curves/SingleMethod.h"
#include "input/ByteSource.h"
#include "input/InputKind.h"
#include "input/SampleTable.h"

using namespace hysgraf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemoryByteSource bytes(std::string_view(reinterpret_cast<const char*>(data), size));
    SampleTable table;
    std::optional<SampleSet> finished;
    InputNotes notes;
    try {
        // The program's own method of loops where no processing is asked for.
        MagicChoices magic;
        magic.reducer = singleMethodReducer();
        InstrumentOptions instrument;
        instrument.reducer = magic.reducer;
        notes = readSamples(bytes, table, {}, magic, {}, instrument);
        finished.emplace(std::move(table).finish());
    } catch (const FatalError& error) {
        const auto code = static_cast<int>(error.code());
        HYSGRAF_FUZZ_CHECK(error.code() == ErrorCode::InputPastEndOfFile || error.code() == ErrorCode::Overflow
                || error.code() == ErrorCode::TypeMismatch || error.code() == ErrorCode::OutOfStringSpace
                || (code > 100 && code <= static_cast<int>(ErrorCode::UnknownUnits)) // the tables' and instruments' reports
                || error.code() == ErrorCode::NoHysteresisLoop, // a measurements table without loops
            "unexpected failure %d", code);
        HYSGRAF_FUZZ_CHECK(error.message().size() < 200, "message of %zu bytes", error.message().size());
        for (char c : error.message())
            HYSGRAF_FUZZ_CHECK(static_cast<unsigned char>(c) >= 32, "control character in the message");
        return 0;
    }

    HYSGRAF_FUZZ_CHECK(notes.firstLeftOut.size() <= InputNotes::namesKept
            && notes.firstLeftOut.size() <= notes.leftOutCount,
        "%zu names for %llu left out", notes.firstLeftOut.size(), static_cast<unsigned long long>(notes.leftOutCount));
    if (notes.measurements)
        HYSGRAF_FUZZ_CHECK(notes.measurements->leftOut.size() <= notesKept
                && notes.measurements->leftOutRecords.size() <= notesKept,
            "more left-out specimens or records named than kept");
    const SampleSet& samples = *finished;
    const PlotExtents& extents = samples.extents();
    HYSGRAF_FUZZ_CHECK(extents.xMin == 0.0f && extents.yMin == 0.0f, "lower extents moved");
    HYSGRAF_FUZZ_CHECK(extents.xMax >= 5.0f && extents.yMax >= 0.66f && std::isfinite(extents.xMax) && std::isfinite(extents.yMax),
        "extents %g %g", extents.xMax, extents.yMax);
    for (std::size_t i = 0; i < samples.sampleCount(); ++i) {
        const SampleEntry sample = samples.entry(i);
        HYSGRAF_FUZZ_CHECK(!std::isnan(sample.x) && !std::isnan(sample.y) && !std::isnan(sample.dx) && !std::isnan(sample.dy),
            "sample %zu is not a number", i);
        HYSGRAF_FUZZ_CHECK(sample.xLow() >= 0.0f && sample.yLow() >= 0.0f, "sample %zu below zero", i);
        HYSGRAF_FUZZ_CHECK(sample.dx >= 0.0f || sample.x < 0.0f, "sample %zu: dx %g", i, sample.dx);
        HYSGRAF_FUZZ_CHECK(sample.xHigh() <= extents.xMax && sample.yHigh() <= extents.yMax,
            "sample %zu outside the extents", i);
    }
    return 0;
}
