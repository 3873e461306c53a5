#pragma once
// InputNotes: what a reader has to tell beside the samples, for the driver
// to show: the samples of a table that were left out, each with its reason
// (a value missing, or values whose ratios cannot be formed).
//
//     InputNotes notes = readSamples(source, table);
//     notes.leftOutCount;                    // 2
//     notes.firstLeftOut;                    // {"A1", 4, MissingValue, "Hc"},
//                                            // {"B7", 9, HcZero, ""}
//
// Only the first notesKept are kept, so that a table of a million bad rows
// costs no more than one of twenty; the count is of all of them. A MagIC
// measurements table also gives its reduction: the specimens reduced, those
// left out and the curve records left out, each with its reason.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/InstrumentCurve.h"
#include "input/MagicMeasurements.h"

namespace hysgraf {

// Why a row of a table (or a specimen of a specimens table) gave no sample.
// The "below single" reasons are of a value written non-zero that single
// precision holds only as 0.
enum class SampleProblem : std::uint8_t {
    MissingValue,        // an empty or NaN cell, a MagIC record's specimen
                         // name among them; `column` names it where known
    HcZero,
    MsZero,
    HcBelowSingle,
    MsBelowSingle,
    HcErrorEqualsValue,  // dHc equal to Hc or to -Hc
    MsErrorEqualsValue,
};

struct LeftOutSample {
    std::string name;
    std::uint64_t line = 0; // the line of the table it was read from
    SampleProblem problem = SampleProblem::MissingValue;
    std::string column;     // the header of the column at fault, if one is
    friend bool operator==(const LeftOutSample&, const LeftOutSample&) = default;
};

// Why addParRecord refused these values (its guard: Hc, Ms, Hc - dHc,
// Hc + dHc, Ms - dMs or Ms + dMs is 0), the first of them that holds. A
// reader that knows a zero was written non-zero (writtenNonZero) makes
// HcZero and MsZero the "below single" reasons.
SampleProblem refusedRatioProblem(float hc, float dHc, float ms);

// A MagIC file with both a table of parameters and a measurements table:
// how many points came from each (input/MagicTable.h).
struct SourceCounts {
    std::uint64_t fromParameters = 0;
    std::uint64_t fromLoops = 0;
    friend bool operator==(const SourceCounts&, const SourceCounts&) = default;
};

// What --temperature K kept: `nearest` when no point was measured within
// 1 K of K and the points of the nearest temperature were taken instead;
// the points without a temperature are left out and counted.
struct TemperatureChoice {
    double asked = 0;
    std::optional<double> nearest;
    std::uint64_t withoutTemperature = 0;
};

struct InputNotes {
    static constexpr std::size_t namesKept = notesKept;

    std::uint64_t leftOutCount = 0;
    std::vector<LeftOutSample> firstLeftOut;
    std::optional<MagicMeasurementsResult> measurements;
    std::optional<SourceCounts> sources;
    std::optional<TemperatureChoice> temperature;
    // Read as the measurement file (AMO and PAR records), whose rules on
    // line ends the driver's hints explain; false for the tables.
    bool measurementFile = false;
    // The curve of the remanence file beside an instrument's loop file when
    // it is not a backfield curve (Unknown: not a file of a known kind).
    std::optional<CurveKind> unusedRemanence;
    // The points of the IRM acquisition curve that the remanence file holds
    // beside its backfield curve: kept apart, not used for Hcr.
    std::uint64_t unusedIrmPoints = 0;

    void leaveOut(std::string_view name, std::uint64_t line, SampleProblem problem, std::string_view column = {})
    {
        ++leftOutCount;
        if (firstLeftOut.size() < namesKept)
            firstLeftOut.push_back({std::string(name.substr(0, 64)), line, problem, std::string(column.substr(0, 64))});
    }
};

} // namespace hysgraf
