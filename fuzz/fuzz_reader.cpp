// The measurement reader over arbitrary bytes: every input ends in a sample
// table that keeps its invariants, or in one of the reader's own failures.

#include <cmath>
#include <optional>

#include "FuzzSupport.h"
#include "common/FatalError.h"
#include "input/FieldReader.h"
#include "input/ReadingLoop.h"
#include "input/SampleTable.h"

using namespace hysgraf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemoryByteSource bytes(std::string_view(reinterpret_cast<const char*>(data), size));
    FieldReader reader(bytes);
    SampleTable table;
    // Lives outside the try block because the set is built inside it but checked after it. The
    // catch branch returns, so the set is present wherever it is dereferenced below.
    std::optional<SampleSet> finished;
    try {
        readingLoop(reader, table);
        // finish() consumes the table, so nothing may use the table after this line.
        finished.emplace(std::move(table).finish());
    } catch (const FatalError& error) {
        // Four codes count as ordinary ends of a run. An exception of another type is not caught
        // here and leaves the function.
        const ErrorCode code = error.code();
        HYSGRAF_FUZZ_CHECK(code == ErrorCode::InputPastEndOfFile || code == ErrorCode::Overflow
                || code == ErrorCode::TypeMismatch || code == ErrorCode::OutOfStringSpace,
            "unexpected failure %d", static_cast<int>(code));
        return 0;
    }

    const SampleSet& samples = *finished;
    const PlotExtents& extents = samples.extents();
    HYSGRAF_FUZZ_CHECK(extents.xMin == 0.0f && extents.yMin == 0.0f, "lower extents moved");
    // The isfinite tests are needed because an infinity would pass both lower bounds.
    HYSGRAF_FUZZ_CHECK(extents.xMax >= 5.0f && extents.yMax >= 0.66f && std::isfinite(extents.xMax) && std::isfinite(extents.yMax),
        "extents %g %g", extents.xMax, extents.yMax);
    for (std::size_t i = 0; i < samples.sampleCount(); ++i) {
        const SampleEntry sample = samples.entry(i);
        HYSGRAF_FUZZ_CHECK(sample.xLow() >= 0.0f && sample.yLow() >= 0.0f, "sample %zu below zero", i);
        // A negative dx is accepted only beside a negative x: x = -2 with dx = -0.1 passes, x = 2
        // with dx = -0.1 does not.
        HYSGRAF_FUZZ_CHECK(sample.dx >= 0.0f || sample.x < 0.0f, "sample %zu: dx %g", i, sample.dx);
        HYSGRAF_FUZZ_CHECK(sample.xHigh() <= extents.xMax && sample.yHigh() <= extents.yMax,
            "sample %zu outside the extents", i);
        HYSGRAF_FUZZ_CHECK(sample.sampleName.size() <= 32767, "name of %zu characters", sample.sampleName.size());
    }
    return 0;
}
