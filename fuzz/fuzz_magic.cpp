// The choice of a MagIC file's points over arbitrary records: the first
// byte picks the tables' header (a specimens table with temperatures and
// experiments, a 2.5 magic_measurements table, or an upload file with a
// specimens table before a measurements table whose records follow) and
// the choices (--reduce, --temperature). Every input ends in samples that
// keep the table's invariants, with the points of each source counted as
// drawn, or in one of the readers' own failures.

#include <cmath>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "common/FatalError.h"
#include "curves/SingleMethod.h"
#include "input/ByteSource.h"
#include "input/InputKind.h"
#include "input/SampleTable.h"

using namespace hysgraf;

namespace {

constexpr const char* headers[] = {
    "tab\tspecimens\nspecimen\texperiments\tmethod_codes\tmeas_temp\ttreat_temp\thyst_bc\trem_bcr\t"
    "hyst_mr_moment\thyst_ms_moment\thyst_bcr_bc\thyst_mr_ms\n",
    "tab\tmagic_measurements\ner_specimen_name\tmagic_experiment_name\tmagic_method_codes\tmeasurement_lab_field_dc\t"
    "treatment_dc_field\tmeasurement_magn_moment\tmeasurement_temp\tmeasurement_flag\n",
    "tab\tspecimens\nspecimen\tmeas_temp\thyst_bc\trem_bcr\thyst_mr_moment\thyst_ms_moment\n"
    "a\t10\t0.02\t0.06\t1e-6\t4e-6\nb\t300\t0.02\t0.04\t1e-6\t4e-6\n>>>>>>>>>>\n"
    "tab\tmeasurements\nspecimen\texperiment\tmethod_codes\tmeas_field_dc\ttreat_dc_field\tmagn_moment\tmeas_temp\n",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ByteStream input(data, size);
    const auto choice = input.take<std::uint8_t>();
    const auto kelvin = input.take<std::uint8_t>();
    MagicChoices choices;
    choices.reducer = singleMethodReducer();
    choices.source = (choice & 0x10) != 0 ? CurveSource::Loops : CurveSource::ParametersTable;
    if ((choice & 0x20) != 0)
        choices.temperature = kelvin * 1.5;
    std::string text = headers[choice % 3];
    text += input.takeText(1 << 20);
    MemoryByteSource bytes(text);
    SampleTable table;
    std::optional<SampleSet> finished;
    InputNotes notes;
    try {
        notes = readSamples(bytes, table, {}, choices);
        finished.emplace(std::move(table).finish());
    } catch (const FatalError& error) {
        const ErrorCode code = error.code();
        HYSGRAF_FUZZ_CHECK(code == ErrorCode::NoHysteresisLoop || code == ErrorCode::NoHysteresisColumns
                || code == ErrorCode::NotANumber || code == ErrorCode::MissingColumn || code == ErrorCode::Overflow
                || code == ErrorCode::NotText || code == ErrorCode::TooManyCells || code == ErrorCode::LineTooLong
                || code == ErrorCode::DuplicateColumn,
            "unexpected failure %d", static_cast<int>(code));
        HYSGRAF_FUZZ_CHECK(error.message().size() < 200, "message of %zu bytes", error.message().size());
        return 0;
    }
    HYSGRAF_FUZZ_CHECK(notes.firstLeftOut.size() <= InputNotes::namesKept
            && notes.firstLeftOut.size() <= notes.leftOutCount,
        "more left out named than kept or counted");
    if (notes.sources)
        HYSGRAF_FUZZ_CHECK(notes.sources->fromParameters + notes.sources->fromLoops == finished->sampleCount(),
            "%zu samples, not the sources' count", finished->sampleCount());
    HYSGRAF_FUZZ_CHECK(notes.temperature.has_value() == choices.temperature.has_value(), "a temperature choice unsaid");
    for (std::size_t i = 0; i < finished->sampleCount(); ++i) {
        const SampleEntry sample = finished->entry(i);
        HYSGRAF_FUZZ_CHECK(std::isfinite(sample.xHigh()) && std::isfinite(sample.yHigh()), "sample %zu not finite", i);
    }
    return 0;
}
