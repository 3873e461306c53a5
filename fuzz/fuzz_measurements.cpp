// The reduction of raw curves over arbitrary input, two ways chosen by the
// first byte: as the records of a measurements table read through the
// program's one entry of input (every input ends in samples that keep the
// table's invariants, or in one of the readers' own failures), and as loop
// and backfield points handed straight to reduceLoop (a reduction that
// succeeds gives branches inside the loop and errors that are not negative).

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "common/FatalError.h"
#include "curves/SingleMethod.h"
#include "input/ByteSource.h"
#include "input/InputKind.h"
#include "input/SampleTable.h"

using namespace hysgraf;

namespace {

void fuzzTable(fuzz::ByteStream& input)
{
    std::string text = "tab\tmeasurements\nspecimen\tmethod_codes\tmeas_field_dc\ttreat_dc_field\tmagn_moment\tquality\n";
    text += input.takeText(1 << 20);
    MemoryByteSource bytes(text);
    SampleTable table;
    std::optional<SampleSet> finished;
    std::size_t reduced = 0;
    try {
        MagicChoices choices;
        choices.reducer = singleMethodReducer();
        InputNotes notes = readSamples(bytes, table, {}, choices);
        HYSGRAF_FUZZ_CHECK(notes.measurements.has_value(), "a measurements table read as another kind");
        const MagicMeasurementsResult& result = *notes.measurements;
        reduced = result.reduced.size();
        HYSGRAF_FUZZ_CHECK(result.leftOut.size() <= notesKept && result.leftOut.size() <= result.leftOutCount
                && result.leftOutRecords.size() <= notesKept && result.leftOutRecords.size() <= result.leftOutRecordCount,
            "more left out named than kept or counted");
        finished.emplace(std::move(table).finish());
    } catch (const FatalError& error) {
        const ErrorCode code = error.code();
        HYSGRAF_FUZZ_CHECK(code == ErrorCode::NoHysteresisLoop || code == ErrorCode::NotANumber
                || code == ErrorCode::MissingColumn || code == ErrorCode::Overflow || code == ErrorCode::NotText
                || code == ErrorCode::TooManyCells || code == ErrorCode::LineTooLong
                || code == ErrorCode::DuplicateColumn, // in a table the input starts after the separator
            "unexpected failure %d", static_cast<int>(code));
        return;
    }
    HYSGRAF_FUZZ_CHECK(finished->sampleCount() == reduced, "%zu samples, %zu reduced", finished->sampleCount(), reduced);
    for (std::size_t i = 0; i < finished->sampleCount(); ++i) {
        const SampleEntry sample = finished->entry(i);
        HYSGRAF_FUZZ_CHECK(sample.xLow() >= 0.0f && sample.yLow() >= 0.0f, "sample %zu below zero", i);
        HYSGRAF_FUZZ_CHECK(std::isfinite(sample.xHigh()) && std::isfinite(sample.yHigh()), "sample %zu not finite", i);
    }
}

void fuzzPoints(fuzz::ByteStream& input)
{
    // Small whole numbers make repeated fields, exact zeros and sign changes
    // common; the scale byte spreads them over many magnitudes.
    const int scale = input.take<std::int8_t>() % 40;
    const std::size_t loopCount = input.take<std::uint8_t>();
    std::vector<MeasuredPoint> loop, backfield;
    const auto point = [&] {
        const double field = input.take<std::int8_t>();
        const double moment = std::ldexp(static_cast<double>(input.take<std::int8_t>()), scale);
        return MeasuredPoint {field, moment};
    };
    for (std::size_t i = 0; i < loopCount && !input.empty(); ++i)
        loop.push_back(point());
    while (!input.empty())
        backfield.push_back(point());
    const LoopReduction r = reduceLoop(loop, backfield);
    if (r.problem != ReductionProblem::None)
        return;
    HYSGRAF_FUZZ_CHECK(r.upperBegin <= r.lowest && r.lowest < loop.size(), "branches %zu %zu of %zu", r.upperBegin,
        r.lowest, loop.size());
    for (double value : {r.dMs, r.mrs, r.dMrs, r.hc, r.dHc, r.hcr, r.dHcr})
        HYSGRAF_FUZZ_CHECK(!(value < 0), "a negative error or magnitude %g", value);
    HYSGRAF_FUZZ_CHECK(std::fabs(r.coercivityUpper) <= r.bMax && std::fabs(r.coercivityLower) <= r.bMax,
        "a coercivity outside the loop");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ByteStream input(data, size);
    if (input.take<std::uint8_t>() % 2 == 0)
        fuzzTable(input);
    else
        fuzzPoints(input);
    return 0;
}
