#pragma once
// readMeasurementsTable: a MagIC 3.0 measurements table, the raw curves of
// a hysteresis instrument, reduced specimen by specimen (reduceLoop) into
// the sample table.
//
//     tab<TAB>measurements
//     specimen<TAB>method_codes<TAB>meas_field_dc<TAB>treat_dc_field<TAB>magn_moment<TAB>quality
//     sp01<TAB>LP-HYS<TAB>1.0<TAB><TAB>5.2e-06<TAB>g       a loop point: (meas_field_dc, moment)
//     sp01<TAB>LP-BCR-BF<TAB><TAB>-0.03<TAB>1.1e-06<TAB>g  a backfield step: (treat_dc_field, moment)
//
// Loop points are the records whose colon-separated method codes hold
// LP-HYS, backfield steps those holding LP-IRM-DCD or LP-BCR-BF; records of
// quality b and all others are passed over. The moment is the first of the
// columns magn_moment, magn_mass, magn_volume that the table has. Records
// keep their order in the file, which is the order of measurement; the
// records of one specimen need not be next to each other. Samples enter
// the table in the order in which their specimen first appears.
//
// Only the numbers of the curves are kept (16 bytes a point) while the
// table is read; the text is streamed. A specimen that the method cannot
// reduce is left out and listed with its reason; one with neither loop nor
// backfield (a specimen of other experiments) is passed over in silence.
// A curve record whose specimen, field or moment cell is empty (or NaN) is
// left out and listed by its line and that column; the rest of its
// specimen is reduced as if it were not there. Of each list only the first
// notesKept entries are kept; the counts are of all.
// Reports: a curve record in a table without the specimen, moment or
// field column is "Missing column"; a field or moment that is not a finite
// number is "Not a number" with the line and column; a reduced value beyond
// single precision "Overflow". A table without any loop point reads no
// sample and says so in loopFound; when the file has no other hysteresis
// data, the report is "No hysteresis loop" (raiseNoHysteresisLoop).
// Segment 0x2700.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "input/LoopReduction.h"
#include "input/MagicText.h"
#include "input/SampleTable.h"

namespace hysgraf {

enum class MomentColumn { Moment, Mass, Volume };

// "moment", "mass" or "volume": the ending of the MagIC column names.
std::string_view momentSuffix(MomentColumn column);

struct ReducedSpecimen {
    std::string specimen;
    LoopReduction reduction;
};

// How many left-out rows, specimens or records of each kind a reader keeps
// by name.
constexpr std::size_t notesKept = 20;

struct LeftOutSpecimen {
    std::string specimen;
    ReductionProblem problem;
};

// A curve record that could not be used: `column` is the one whose cell
// is empty.
struct LeftOutRecord {
    std::uint64_t line = 0;
    std::string column;
    friend bool operator==(const LeftOutRecord&, const LeftOutRecord&) = default;
};

struct MeasurementsResult {
    bool loopFound = false;
    MomentColumn moment = MomentColumn::Moment;
    std::vector<ReducedSpecimen> reduced;  // as they entered the table
    std::vector<LeftOutSpecimen> leftOut;  // the first notesKept, in the order of specimens
    std::uint64_t leftOutCount = 0;
    std::vector<LeftOutRecord> leftOutRecords; // the first notesKept, in table order
    std::uint64_t leftOutRecordCount = 0;

    void leaveOut(std::string specimen, ReductionProblem problem);
    void leaveOutRecord(std::uint64_t line, std::string_view column);
    // The results of a later measurements table of the same file after these.
    void append(MeasurementsResult&& later);
};

// Called once for every reduced specimen, in table order, while its curves
// are still held (for the loop figures).
struct SpecimenCurves {
    std::string_view specimen;
    MomentColumn moment;
    std::span<const MeasuredPoint> loop;
    std::span<const MeasuredPoint> backfield;
    const LoopReduction& reduction;
};
using SpecimenVisitor = std::function<void(const SpecimenCurves&)>;

// `text` stands at a table named "measurements" (after nextTable()); the
// table's records are read to its end.
MeasurementsResult readMeasurementsTable(MagicText& text, SampleTable& table,
    const SpecimenVisitor& visit = {});

[[noreturn]] void raiseNoHysteresisLoop();

} // namespace hysgraf
