#pragma once
// MagicCondition: the condition a MagIC record was measured under, so that
// records of one specimen under different conditions are never averaged
// together.
//
//     specimen  meas_temp  method_codes        condition
//     sp01      9.88       LP-HYS-T:LP-HYS     "10 K"  (temperature 9.88)
//     sp01      10.069     LP-IRM-DCD          "10 K"  (temperature 10.069): the same
//     sp01      300.043    LP-IRM-DCD          "300 K"
//     sp02                 LP-HYS              ""      (none)
//
// The temperature is the first of the measurement temperature (meas_temp,
// 2.5 measurement_temp) and the treatment temperature (treat_temp, 2.5
// treatment_temp) that the record carries, in kelvin; records whose
// temperatures round to the same whole kelvin are of one condition, which
// is named by it. A record without a temperature whose method codes hold a
// temperature series (LP-HYS-T, LP-BCR-T, LP-IRM-T and the like: a code
// of the loop or remanence series that ends in "-T") is of the condition
// of its experiment name, when it has one. The readers give the records of
// a specimen without a condition to its one condition where it has exactly
// one (a temperature left blank in some records). A temperature cell that is not
// a number is "Not a number" with its line and column, at offset 0x0040 of
// the reading table's segment (2500:0040 for the tables of parameters,
// 2700:0040 for measurements tables).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "input/MagicText.h"

namespace hysgraf {

// The names of the columns a condition is read from, in one data model.
struct ConditionColumnNames {
    std::string_view measuredTemperature;
    std::string_view treatmentTemperature;
    std::string_view experiment;
    std::string_view methodCodes;
};

constexpr ConditionColumnNames conditionColumns3 {"meas_temp", "treat_temp", "experiment", "method_codes"};
constexpr ConditionColumnNames conditionColumns2 {
    "measurement_temp", "treatment_temp", "magic_experiment_name", "magic_method_codes"};

struct RecordCondition {
    std::string label;                 // "10 K", an experiment name, or "" for none
    std::optional<double> temperature; // as written, in kelvin
};

class ConditionReader {
public:
    // The columns of the current table of `text`; a table without them has
    // only records of no condition. `segment` is the reading table's, for
    // its reports.
    ConditionReader(const MagicText& text, const ConditionColumnNames& names,
        std::uint16_t segment = MagicText::segment);

    // The condition of the current record. Consecutive records mostly share
    // their cells: the last condition is kept, and read again only when the
    // cells it came from change.
    const RecordCondition& read();
    // Changes whenever read() gives a condition read again: a reader may
    // keep what it made of the last one while this stays the same.
    std::uint64_t generation() const { return generation_; }
    // The experiment name of the current record, "" without one.
    std::string_view experiment() const;

private:
    std::optional<double> temperature(std::size_t column, std::string_view name) const;
    RecordCondition readAgain() const;

    const MagicText& text_;
    ConditionColumnNames names_;
    std::size_t measuredColumn_;
    std::size_t treatmentColumn_;
    std::size_t experimentColumn_;
    std::size_t codesColumn_;
    std::uint16_t segment_;
    bool cached_ = false;
    std::uint64_t generation_ = 0;
    std::string lastMeasured_;
    std::string lastTreatment_;
    std::string lastCodes_;
    std::string lastExperiment_;
    RecordCondition last_;
};

// " 10 K": what a point's name gets after its specimen.
std::string conditionSuffix(std::string_view label);

// True when the colon-separated method codes hold a temperature series.
bool holdsTemperatureSeries(std::string_view codes);

} // namespace hysgraf
