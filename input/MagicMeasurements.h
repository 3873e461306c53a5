#pragma once
// readMeasurementsTable: a MagIC 3.0 measurements table, the raw curves of
// a hysteresis instrument, reduced specimen by specimen (by the
// LoopReducer given to MeasurementsCurves::reduce) into the sample table.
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
// the table in the order in which their specimen first appears, the points
// of one specimen in the order their conditions, then their loops, first
// appear.
//
// Only the numbers of the curves are kept (16 bytes a point) while the
// table is read; the text is streamed. A specimen that the method cannot
// reduce is left out and listed with its reason; one with neither loop nor
// backfield (a specimen of other experiments) is passed over in silence.
// A curve record whose specimen, field or moment cell is empty (or NaN) is
// left out and listed by its line and that column; the rest of its
// specimen is reduced as if it were not there. Of each list only the first
// notesKept entries are kept; the counts are of all.
//
// A 2.5 magic_measurements table is read the same way from its own names
// (magicMeasurementsColumns): er_specimen_name, magic_method_codes,
// measurement_flag, measurement_lab_field_dc for loop points,
// treatment_dc_field for backfield steps, measurement_magn_moment (_mass,
// _volume).
//
// One point per specimen and condition (input/MagicCondition.h): the
// records of a specimen are gathered by the condition they were measured
// under, and the loop points of one condition by their experiment, so that
// two loops are never pooled into one. Each loop is reduced with the
// backfield steps of its condition. When the table holds more than one
// condition, each point's name is its specimen's followed by its condition
// ("sp01 10 K"); a condition with loops of several experiments adds the
// experiment to each.
//
// Reports: a curve record in a table without the specimen, moment or
// field column is "Missing column"; a field or moment that is not a finite
// number is "Not a number" with the line and column; a reduced value beyond
// single precision "Overflow". A table without any loop point reads no
// sample and says so in loopFound; when the file has no other hysteresis
// data, the report is "No hysteresis loop" (raiseNoHysteresisLoop).
// Segment 0x2700.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "input/LoopReduction.h"
#include "input/MagicCondition.h"
#include "input/MagicText.h"
#include "input/SampleTable.h"

namespace hysgraf {

enum class MomentColumn { Moment, Mass, Volume };

// "moment", "mass" or "volume": the ending of the MagIC column names.
std::string_view momentSuffix(MomentColumn column);

struct ReducedSpecimen {
    std::string specimen; // the point's name
    LoopReduction reduction;
    // Where the point's name carries its temperature ("sp01 10 K"): the
    // specimen as the table names it, and the temperature (the mean of its
    // records'), for a table of parameters to give each in its own column.
    std::string tableSpecimen;
    std::optional<double> namedTemperature;
    // The specimen's mass (kg) and volume (m3) where an instrument file's
    // header gives them, for the parameters per mass and per volume.
    std::optional<double> mass;
    std::optional<double> volume;
    // The point's specimen and condition, by which what a LoopReducer kept
    // of it is found again (a name may be another point's too).
    PointKey key;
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

struct MagicMeasurementsResult {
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
    void append(MagicMeasurementsResult&& later);
};

// The names of the columns of a measurements table in one data model.
struct MeasurementsColumns {
    std::string_view specimen;
    std::string_view methodCodes;
    std::string_view quality;
    std::string_view loopField;
    std::string_view stepField;
    std::string_view momentPrefix; // + "moment", "mass" or "volume"
    ConditionColumnNames condition;
};

constexpr MeasurementsColumns measurementsColumns {
    "specimen", "method_codes", "quality", "meas_field_dc", "treat_dc_field", "magn_", conditionColumns3};
constexpr MeasurementsColumns magicMeasurementsColumns {"er_specimen_name", "magic_method_codes",
    "measurement_flag", "measurement_lab_field_dc", "treatment_dc_field", "measurement_magn_", conditionColumns2};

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

// A point of a measurements table before it is reduced: its specimen and
// the temperature of its condition (the mean of its records' temperatures).
struct CurvePoint {
    std::string_view specimen;
    std::optional<double> temperature;
    bool loop = true; // false for a condition of backfield steps only
    std::string_view group {}; // the specimen's cell of the --group-by column, from its first record
};

// The column of the current table of `text` that --group-by names: the
// name itself, else its 2.5 form ("site": er_site_name); noColumn when the
// table has neither.
std::size_t groupColumnIndex(const MagicText& text, std::string_view groupBy);
// Whether a point is reduced and drawn.
using CurvePointFilter = std::function<bool(const CurvePoint&)>;
// Called for each point that is reduced and drawn, right before it enters
// the sample table: where the point's group is chosen.
using CurvePointEntry = std::function<void(const CurvePoint&)>;

// The curves of one measurements table, held until they are reduced, so
// that the reader of a whole upload file can choose which points to draw
// once it has read every table.
class MeasurementsCurves {
public:
    // `text` stands at a measurements table (after nextTable()); its
    // records are read to its end. `groupBy`: a column whose cell of each
    // specimen's first record is its CurvePoint::group.
    MeasurementsCurves(
        MagicText& text, const MeasurementsColumns& columns = measurementsColumns, std::string_view groupBy = {});
    // Whether the table has the column that groupBy names.
    bool hasGroupColumn() const;
    MeasurementsCurves(MeasurementsCurves&&) noexcept;
    MeasurementsCurves& operator=(MeasurementsCurves&&) noexcept;
    ~MeasurementsCurves();

    bool loopFound() const;
    // The distinct method codes (LP-...) of the records that are neither
    // loop points nor backfield steps, the first few in table order: what
    // a report says the table holds instead.
    std::span<const std::string> otherCurves() const;
    // Every point the table would give, in the order of reduction.
    void forEachPoint(const std::function<void(const CurvePoint&)>& see) const;
    // Reduces the points that `keep` accepts (all without it) into the
    // table. Once only.
    // `reducer`: the method of each point (required unless `batch` is
    // given); `batch`, where given, reduces every point at once in its
    // place; `enter` sees each point as it enters the table.
    MagicMeasurementsResult reduce(SampleTable& table, const SpecimenVisitor& visit, const CurvePointFilter& keep,
        const LoopReducer& reducer, const LoopBatchReducer& batch = {}, const CurvePointEntry& enter = {});

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads the measurements table at which `text` stands and reduces all of
// it by `reducer`.
MagicMeasurementsResult readMeasurementsTable(MagicText& text, SampleTable& table, const LoopReducer& reducer,
    const SpecimenVisitor& visit = {}, const MeasurementsColumns& columns = measurementsColumns);

// `otherCurves`, when given, are named in the report: "(curves found:
// LP-IRM, LP-AN-ARM)".
[[noreturn]] void raiseNoHysteresisLoop(std::span<const std::string> otherCurves = {});

} // namespace hysgraf
