#include "input/MagicTable.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/Arithmetic.h"
#include "input/MagicCondition.h"
#include "input/MagicText.h"
#include "input/TableNumber.h"

namespace hysgraf {
namespace {

constexpr std::uint16_t segment = MagicText::segment;
constexpr Location noColumnsSite{segment, 0x0010};
constexpr Location missingSpecimenSite{segment, 0x0011};
constexpr Location notANumberSite{segment, 0x0012};
constexpr Location meanSite{segment, 0x0013};
constexpr Location groupColumnSite{segment, 0x0014};

// How far from the asked temperature a point may have been measured, in K.
constexpr double temperatureTolerance = 1.0;

// The columns a hysteresis table is read from, by the slot that keeps
// their means.
enum Slot : std::size_t {
    Hc,
    HcrFirst,  // preferred where a specimen has it
    HcrSecond,
    MrFirst, MsFirst, MrSecond, MsSecond, MrThird, MsThird,
    HcrHcRatio, MrsMsRatio,
    slotCount
};
constexpr std::size_t pairCount = 3;

struct HysteresisColumns {
    std::string_view specimen;
    std::array<std::string_view, slotCount> slots; // "" where the table has none
    ConditionColumnNames condition;
};

constexpr HysteresisColumns specimensColumns{"specimen",
    {"hyst_bc", "rem_bcr", "hyst_bcr", "hyst_mr_moment", "hyst_ms_moment", "hyst_mr_mass", "hyst_ms_mass",
        "hyst_mr_volume", "hyst_ms_volume", "hyst_bcr_bc", "hyst_mr_ms"},
    {"meas_temp", "treat_temp", "experiments", "method_codes"}};
constexpr HysteresisColumns rmagHysteresisColumns{"er_specimen_name",
    {"hysteresis_bc", "", "hysteresis_bcr", "hysteresis_mr_moment", "hysteresis_ms_moment", "", "", "", "", "", ""},
    {"measurement_temp", "treatment_temp", "magic_experiment_names", "magic_method_codes"}};

// A point of a table of parameters, kept until every table of the file is
// read: which of them are drawn depends on the tables after it.
struct PendingPoint {
    std::string name;      // the specimen's, with its condition where the table holds several
    std::string specimen;
    std::optional<double> temperature;
    bool ratios = false;   // values 0 to 3 are x, dx, y, dy
    std::array<float, 8> values {};
    std::string group;     // its specimen's cell of the --group-by column
};

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// The specimens of one table that carry a value, with the sums and counts
// of their values over their records, in the order they first appear.
// Only the columns the table has take room: a specimen costs its name, a
// sum and a count for each of those columns, and an entry of the index.
class SpecimenSums {
public:
    explicit SpecimenSums(const std::array<std::size_t, slotCount>& columns)
    {
        for (std::size_t slot = 0; slot < slotCount; ++slot) {
            position_[slot] = columns[slot] == MagicText::noColumn ? noPosition : stride_;
            stride_ += columns[slot] != MagicText::noColumn;
        }
    }

    // The index of the specimen and condition keyed so (the specimen's
    // name, then a unit separator and the condition's label where it has
    // one), a new one at the end if it is new.
    std::size_t find(std::string_view name, std::uint64_t line)
    {
        if (last_ < names_.size() && names_[last_] == name)
            return last_;
        const auto found = indexOf_.find(name);
        if (found != indexOf_.end())
            return last_ = found->second;
        const std::string_view kept = keep(name);
        names_.push_back(kept);
        firstLines_.push_back(line);
        sums_.resize(sums_.size() + stride_);
        counts_.resize(counts_.size() + stride_);
        belowSingle_.push_back(0);
        temperatureSums_.push_back(0);
        temperatureCounts_.push_back(0);
        indexOf_.emplace(kept, names_.size() - 1);
        return last_ = names_.size() - 1;
    }

    void add(std::size_t specimen, std::size_t slot, float value)
    {
        sums_[specimen * stride_ + position_[slot]] += value;
        ++counts_[specimen * stride_ + position_[slot]];
    }

    // A value of the slot was written non-zero and read as 0: a mean of 0
    // there is then below the single range rather than nothing.
    void markBelowSingle(std::size_t specimen, std::size_t slot)
    {
        belowSingle_[specimen] = static_cast<std::uint16_t>(belowSingle_[specimen] | (1u << slot));
    }
    bool belowSingle(std::size_t specimen, std::size_t slot) const { return (belowSingle_[specimen] >> slot) & 1u; }

    // Moves the values of `from` into `into`, whose first line becomes the
    // earlier of the two; `from` is left without values.
    void merge(std::size_t from, std::size_t into)
    {
        for (std::size_t slot = 0; slot < slotCount; ++slot) {
            if (position_[slot] == noPosition)
                continue;
            sums_[into * stride_ + position_[slot]] += sums_[from * stride_ + position_[slot]];
            counts_[into * stride_ + position_[slot]] += counts_[from * stride_ + position_[slot]];
            counts_[from * stride_ + position_[slot]] = 0;
        }
        belowSingle_[into] = static_cast<std::uint16_t>(belowSingle_[into] | belowSingle_[from]);
        firstLines_[into] = std::min(firstLines_[into], firstLines_[from]);
        merged_.resize(names_.size());
        merged_[from] = true;
    }
    bool merged(std::size_t specimen) const { return specimen < merged_.size() && merged_[specimen]; }

    void addTemperature(std::size_t specimen, double temperature)
    {
        temperatureSums_[specimen] += temperature;
        ++temperatureCounts_[specimen];
    }
    std::optional<double> temperature(std::size_t specimen) const
    {
        if (temperatureCounts_[specimen] == 0)
            return std::nullopt;
        return static_cast<double>(temperatureSums_[specimen] / temperatureCounts_[specimen]);
    }

    std::size_t size() const { return names_.size(); }
    std::string_view key(std::size_t specimen) const { return names_[specimen]; }
    std::string_view name(std::size_t specimen) const { return names_[specimen].substr(0, names_[specimen].find(separator)); }
    std::string_view label(std::size_t specimen) const
    {
        const std::size_t at = names_[specimen].find(separator);
        return at == std::string_view::npos ? std::string_view() : names_[specimen].substr(at + 1);
    }

    static constexpr char separator = '\x1f';
    std::uint64_t firstLine(std::size_t specimen) const { return firstLines_[specimen]; }
    bool has(std::size_t specimen, std::size_t slot) const
    {
        return position_[slot] != noPosition && counts_[specimen * stride_ + position_[slot]] > 0;
    }
    // The mean over the records that carry the value, rounded once.
    float mean(std::size_t specimen, std::size_t slot) const
    {
        const std::size_t at = specimen * stride_ + position_[slot];
        return storeSingle(sums_[at] / counts_[at], meanSite);
    }

private:
    static constexpr std::size_t noPosition = static_cast<std::size_t>(-1);
    static constexpr std::size_t nameBlockSize = 64 * 1024;

    // Names are kept in blocks that never move, so that the index can hold
    // views of them.
    std::string_view keep(std::string_view name)
    {
        if (blocks_.empty() || blockUsed_ + name.size() > nameBlockSize) {
            blocks_.push_back(std::make_unique<char[]>(std::max(nameBlockSize, name.size())));
            blockUsed_ = 0;
        }
        char* const at = blocks_.back().get() + blockUsed_;
        std::copy(name.begin(), name.end(), at);
        blockUsed_ += name.size();
        return {at, name.size()};
    }

    std::array<std::size_t, slotCount> position_ {};
    std::size_t stride_ = 0;
    std::vector<std::string_view> names_;
    std::vector<std::uint64_t> firstLines_;
    std::vector<Extended> sums_;
    std::vector<std::uint32_t> counts_;
    std::vector<std::uint16_t> belowSingle_; // a bit a slot
    std::vector<Extended> temperatureSums_;
    std::vector<std::uint32_t> temperatureCounts_;
    std::vector<bool> merged_; // merged into another entry: no point of its own
    std::unordered_map<std::string_view, std::size_t, NameHash, std::equal_to<>> indexOf_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockUsed_ = 0;
    std::size_t last_ = static_cast<std::size_t>(-1);
};

// The notes of one table after those of the tables before it, the two
// lists (each in the order of its lines) merged by line: the first kept of
// the two together are among the first kept of each.
void addInLineOrder(InputNotes& notes, InputNotes& first, InputNotes& second)
{
    std::vector<LeftOutSample> merged;
    std::merge(std::make_move_iterator(first.firstLeftOut.begin()), std::make_move_iterator(first.firstLeftOut.end()),
        std::make_move_iterator(second.firstLeftOut.begin()), std::make_move_iterator(second.firstLeftOut.end()),
        std::back_inserter(merged), [](const LeftOutSample& a, const LeftOutSample& b) { return a.line < b.line; });
    for (LeftOutSample& sample : merged)
        if (notes.firstLeftOut.size() < InputNotes::namesKept)
            notes.firstLeftOut.push_back(std::move(sample));
    notes.leftOutCount += first.leftOutCount + second.leftOutCount;
}

// A point of a table of parameters that is left out, noted once it is
// known to be one of those the file's points are chosen from.
struct LeftOutCandidate {
    LeftOutSample sample;
    std::string specimen;
    std::optional<double> temperature;
};

// The notes of one table: those of records without a specimen, as they
// were read, and the points left out, in the order of their lines.
struct TableNotes {
    InputNotes unnamed;
    std::vector<LeftOutCandidate> named;
};

// --group-by over the tables of one file: the column, whether a
// hysteresis table has it, and each specimen's cell there from its first
// record in a table of parameters, whether or not the record has values
// (a specimens table names the sample and site of specimens measured in a
// measurements table).
struct GroupByColumn {
    std::string name;
    bool found = false;
    std::unordered_map<std::string, std::string> groupOfSpecimen;
};

// Reads the records of the current table into one point a specimen and
// condition. False when the table has none of the columns.
bool readHysteresisTable(MagicText& text, const HysteresisColumns& layout, std::vector<PendingPoint>& points,
    TableNotes& notes, GroupByColumn& groupBy)
{
    std::array<std::size_t, slotCount> columns;
    for (std::size_t slot = 0; slot < slotCount; ++slot)
        columns[slot] = layout.slots[slot].empty() ? MagicText::noColumn : text.columnIndex(layout.slots[slot]);
    if (std::all_of(columns.begin(), columns.end(), [](std::size_t column) { return column == MagicText::noColumn; }))
        return false;
    const std::size_t specimenColumn = text.columnIndex(layout.specimen);
    if (specimenColumn == MagicText::noColumn)
        throw FatalError(ErrorCode::MissingColumn, missingSpecimenSite, layout.specimen);
    const std::size_t qualityColumn = text.columnIndex("result_quality");
    ConditionReader conditions(text, layout.condition);
    const std::size_t groupColumn = groupBy.name.empty() ? MagicText::noColumn : groupColumnIndex(text, groupBy.name);
    groupBy.found = groupBy.found || groupColumn != MagicText::noColumn;
    std::vector<std::string> groupOf; // of each entry of `specimens`, from its first record

    // Only specimens with a value get an entry: a table of thousands of
    // specimens never measured costs nothing.
    SpecimenSums specimens(columns);
    // Records without a specimen are noted as they are read, specimens once
    // the table is read; the notes then go in the order of their lines.
    InputNotes& unnamed = notes.unnamed;
    const auto leaveOut = [&](std::size_t i, const std::string& name, SampleProblem problem, std::string_view column) {
        notes.named.push_back({LeftOutSample {name.substr(0, 64), specimens.firstLine(i), problem,
                                   std::string(column.substr(0, 64))},
            std::string(specimens.name(i)), specimens.temperature(i)});
    };
    std::string key;
    while (text.nextRecord()) {
        if (text.cell(qualityColumn) == "b")
            continue;
        std::array<float, slotCount> values;
        std::array<bool, slotCount> carried {};
        bool any = false;
        bool passedOver = false;
        for (std::size_t slot = 0; slot < slotCount && !passedOver; ++slot) {
            if (columns[slot] == MagicText::noColumn)
                continue;
            const CellNumber kind = readCellNumber(text.cell(columns[slot]), DecimalComma::Refused, values[slot]);
            if (kind == CellNumber::NotANumber) {
                passedOver = text.passOver(RowFault::NotANumber, layout.slots[slot]);
                if (!passedOver)
                    throw FatalError(ErrorCode::NotANumber, notANumberSite,
                        text.inLine() + ", column " + reportDetail(layout.slots[slot]));
            }
            carried[slot] = kind == CellNumber::Number;
            any = any || carried[slot];
        }
        if (groupColumn != MagicText::noColumn && !text.cell(specimenColumn).empty())
            groupBy.groupOfSpecimen.try_emplace(std::string(text.cell(specimenColumn)), text.cell(groupColumn));
        if (!any || passedOver)
            continue;
        // Records are gathered by their specimen: one without a name
        // belongs to none.
        if (text.cell(specimenColumn).empty()) {
            unnamed.leaveOut({}, text.lineNumber(), SampleProblem::MissingValue, layout.specimen);
            continue;
        }
        // ... and by the condition it was measured under: records of
        // different temperatures are never averaged together.
        const RecordCondition& condition = conditions.read();
        key.assign(text.cell(specimenColumn));
        if (!condition.label.empty()) {
            key += SpecimenSums::separator;
            key += condition.label;
        }
        const std::size_t specimen = specimens.find(key, text.lineNumber());
        if (groupColumn != MagicText::noColumn && specimen == groupOf.size())
            groupOf.emplace_back(text.cell(groupColumn));
        if (condition.temperature)
            specimens.addTemperature(specimen, *condition.temperature);
        for (std::size_t slot = 0; slot < slotCount; ++slot)
            if (carried[slot]) {
                specimens.add(specimen, slot, values[slot]);
                if (values[slot] == 0 && writtenNonZero(text.cell(columns[slot])))
                    specimens.markBelowSingle(specimen, slot);
            }
    }

    // Records of a specimen without a condition belong to its one
    // condition where it has exactly one (a temperature left blank in some
    // records); beside several, they are a point of their own.
    {
        std::unordered_map<std::string_view, std::vector<std::size_t>> entriesOf;
        for (std::size_t i = 0; i < specimens.size(); ++i)
            entriesOf[specimens.name(i)].push_back(i);
        for (const auto& [name, entries] : entriesOf) {
            if (entries.size() != 2)
                continue;
            const bool firstBare = specimens.label(entries[0]).empty();
            const bool secondBare = specimens.label(entries[1]).empty();
            if (firstBare != secondBare)
                specimens.merge(firstBare ? entries[0] : entries[1], firstBare ? entries[1] : entries[0]);
        }
    }
    bool severalConditions = false;
    std::string_view firstLabel;
    bool anyLabel = false;
    for (std::size_t i = 0; i < specimens.size(); ++i) {
        if (specimens.merged(i))
            continue;
        if (!anyLabel) {
            firstLabel = specimens.label(i);
            anyLabel = true;
        } else if (specimens.label(i) != firstLabel)
            severalConditions = true;
    }

    // A point is tried on a table of its own: what addParRecord refuses is
    // noted now, in the order of the lines; what it takes is drawn later.
    SampleTable probe;
    for (std::size_t i = 0; i < specimens.size(); ++i) {
        if (specimens.merged(i))
            continue;
        auto has = [&](std::size_t slot) { return specimens.has(i, slot); };
        auto mean = [&](std::size_t slot) { return specimens.mean(i, slot); };
        const std::size_t hcr = has(HcrFirst) ? HcrFirst : HcrSecond;
        std::size_t pair = 0;
        while (pair < pairCount && !(has(MrFirst + 2 * pair) && has(MsFirst + 2 * pair)))
            ++pair;
        std::string name(specimens.name(i));
        if (severalConditions)
            name += conditionSuffix(specimens.label(i));
        PendingPoint point {name, std::string(specimens.name(i)), specimens.temperature(i), false, {},
            i < groupOf.size() ? groupOf[i] : std::string()};
        if (has(Hc) && has(hcr) && pair < pairCount) {
            const std::size_t ms = MsFirst + 2 * pair;
            const float hcMean = mean(Hc);
            const float msMean = mean(ms);
            point.values = {mean(hcr), 0.0f, hcMean, 0.0f, mean(MrFirst + 2 * pair), 0.0f, msMean, 0.0f};
            const std::size_t before = probe.sampleCount();
            probe.addParRecord(point.values[0], 0.0f, hcMean, 0.0f, point.values[4], 0.0f, msMean, 0.0f);
            if (probe.sampleCount() == before) {
                SampleProblem problem = refusedRatioProblem(hcMean, 0.0f, msMean);
                if (problem == SampleProblem::HcZero && specimens.belowSingle(i, Hc))
                    problem = SampleProblem::HcBelowSingle;
                else if (problem == SampleProblem::MsZero && specimens.belowSingle(i, ms))
                    problem = SampleProblem::MsBelowSingle;
                leaveOut(i, name, problem,
                    layout.slots[problem == SampleProblem::HcZero || problem == SampleProblem::HcBelowSingle ? Hc : ms]);
                continue;
            }
            points.push_back(std::move(point));
        } else if (has(HcrHcRatio) && has(MrsMsRatio)) {
            point.ratios = true;
            point.values = {mean(HcrHcRatio), 0.0f, mean(MrsMsRatio), 0.0f};
            points.push_back(std::move(point));
        } else {
            leaveOut(i, name, SampleProblem::MissingValue, {});
        }
    }
    return true;
}

// What the tables of one file give, in the order of the tables: the points
// of the tables of parameters, and the curves of the measurements tables.
struct FileContents {
    std::vector<PendingPoint> points; // of every table of parameters
    // The curves of each measurements table, with how many points of
    // `points` the tables before it gave: the file's order is kept.
    struct Curves {
        std::size_t pointsBefore;
        MeasurementsCurves curves;
    };
    std::vector<Curves> measurements;
    std::vector<TableNotes> notes;        // one a table of parameters
    std::vector<std::string> otherCurves; // of measurements tables without a loop
    bool parametersTable = false;         // a table of parameters with its columns
    bool measurementsTable = false;       // any measurements table
    GroupByColumn groupBy;
};

bool readParameters(MagicText& text, FileContents& contents, const HysteresisColumns& layout)
{
    contents.notes.emplace_back();
    return readHysteresisTable(text, layout, contents.points, contents.notes.back(), contents.groupBy);
}

bool readSpecimens(MagicText& text, FileContents& contents)
{
    return readParameters(text, contents, specimensColumns);
}

bool readRmagHysteresis(MagicText& text, FileContents& contents)
{
    return readParameters(text, contents, rmagHysteresisColumns);
}

// A table of measurements holds hysteresis data when it holds a loop.
bool readCurves(MagicText& text, FileContents& contents, const MeasurementsColumns& columns)
{
    contents.measurementsTable = true;
    MeasurementsCurves curves(text, columns, contents.groupBy.name);
    if (!curves.loopFound()) {
        for (const std::string& code : curves.otherCurves())
            if (std::find(contents.otherCurves.begin(), contents.otherCurves.end(), code) == contents.otherCurves.end())
                contents.otherCurves.push_back(code);
        return false;
    }
    contents.groupBy.found = contents.groupBy.found || curves.hasGroupColumn();
    contents.measurements.push_back({contents.points.size(), std::move(curves)});
    return true;
}

bool readMeasurements(MagicText& text, FileContents& contents)
{
    return readCurves(text, contents, measurementsColumns);
}

bool readMagicMeasurements(MagicText& text, FileContents& contents)
{
    return readCurves(text, contents, magicMeasurementsColumns);
}

// The tables read, by name; the others are passed over. A reader returns
// false when its table holds none of the columns it reads.
struct MagicTableReader {
    std::string_view tableName;
    bool (*read)(MagicText& text, FileContents& contents);
    bool parameters; // a table of parameters, not of curves
};

constexpr MagicTableReader magicTableReaders[] = {
    {"specimens", readSpecimens, true},
    {"rmag_hysteresis", readRmagHysteresis, true},
    {"measurements", readMeasurements, false},
    {"magic_measurements", readMagicMeasurements, false},
};

using NameSet = std::unordered_set<std::string_view, NameHash, std::equal_to<>>;

// The temperatures a point may be drawn at under --temperature K: those
// within 1 K of K, or else those within 1 K of the nearest temperature the
// file holds.
struct TemperatureWindow {
    double centre = 0;
    bool admits(const std::optional<double>& temperature) const
    {
        return temperature && std::fabs(*temperature - centre) <= temperatureTolerance;
    }
};

} // namespace

InputNotes readMagicTables(ByteSource& source, SampleTable& table, const SpecimenVisitor& visit,
    const MagicChoices& choices, const UnusableRowSink& unusable, std::string_view groupBy)
{
    MagicText text(source);
    text.passOverUnusableRows(unusable);
    InputNotes notes;
    FileContents contents;
    contents.groupBy.name.assign(groupBy);
    bool hysteresisColumns = false;
    while (text.nextTable()) {
        for (const MagicTableReader& reader : magicTableReaders)
            if (reader.tableName == text.tableName()) {
                const bool read = reader.read(text, contents);
                hysteresisColumns = read || hysteresisColumns;
                contents.parametersTable = contents.parametersTable || (read && reader.parameters);
            }
    }
    if (!hysteresisColumns && contents.measurementsTable)
        raiseNoHysteresisLoop(contents.otherCurves);
    if (!hysteresisColumns)
        throw FatalError(ErrorCode::NoHysteresisColumns, noColumnsSite);
    if (!groupBy.empty() && !contents.groupBy.found)
        throw FatalError(ErrorCode::MissingColumn, groupColumnSite, reportDetail(groupBy));
    // A specimen's group where its measurements table lacks the column.
    const std::unordered_map<std::string, std::string>& groupOfSpecimen = contents.groupBy.groupOfSpecimen;

    // One specimen, one source: a specimen of both a table of parameters
    // and a measurements table is drawn from the first (the published
    // values) or, with --reduce, from its loops.
    NameSet fromParameters;
    NameSet fromLoops;
    for (const PendingPoint& point : contents.points)
        fromParameters.insert(point.specimen);
    for (const FileContents::Curves& part : contents.measurements)
        part.curves.forEachPoint([&](const CurvePoint& point) {
            if (point.loop)
                fromLoops.insert(point.specimen);
        });
    const bool loopsFirst = choices.source == CurveSource::Loops;
    const auto parameterPointTaken = [&](const PendingPoint& point) {
        return !loopsFirst || !fromLoops.contains(point.specimen);
    };
    const auto curvePointTaken = [&](const CurvePoint& point) {
        return loopsFirst || !fromParameters.contains(point.specimen);
    };

    // --temperature: the window is chosen over the points the sources give.
    std::optional<TemperatureWindow> window;
    if (choices.temperature) {
        TemperatureChoice choice;
        choice.asked = *choices.temperature;
        std::optional<double> nearest;
        const auto consider = [&](const std::optional<double>& temperature) {
            if (!temperature) {
                ++choice.withoutTemperature;
                return;
            }
            if (!nearest || std::fabs(*temperature - choice.asked) < std::fabs(*nearest - choice.asked))
                nearest = temperature;
        };
        for (const PendingPoint& point : contents.points)
            if (parameterPointTaken(point))
                consider(point.temperature);
        for (const FileContents::Curves& part : contents.measurements)
            part.curves.forEachPoint([&](const CurvePoint& point) {
                // A condition of backfield steps alone gives no point.
                if (point.loop && curvePointTaken(point))
                    consider(point.temperature);
            });
        window = TemperatureWindow {choice.asked};
        if (nearest && !window->admits(nearest)) {
            choice.nearest = nearest;
            window->centre = *nearest;
        }
        notes.temperature = choice;
    }
    const auto admitted = [&](const std::optional<double>& temperature) {
        return !window || window->admits(temperature);
    };

    // The notes of the tables of parameters, of the points the choice
    // would have drawn.
    for (TableNotes& tableNotes : contents.notes) {
        InputNotes named;
        for (LeftOutCandidate& candidate : tableNotes.named)
            if ((!loopsFirst || !fromLoops.contains(candidate.specimen)) && admitted(candidate.temperature)) {
                ++named.leftOutCount;
                if (named.firstLeftOut.size() < InputNotes::namesKept)
                    named.firstLeftOut.push_back(std::move(candidate.sample));
            }
        addInLineOrder(notes, tableNotes.unnamed, named);
    }

    SourceCounts counts;
    std::size_t next = 0;
    const auto drawPointsUpTo = [&](std::size_t end) {
        for (; next < end; ++next) {
            const PendingPoint& point = contents.points[next];
            if (!parameterPointTaken(point) || !admitted(point.temperature))
                continue;
            const std::array<float, 8>& v = point.values;
            if (!groupBy.empty())
                table.selectGroup(point.group);
            table.setFieldUnit(1000); // MagIC gives fields in tesla
            table.nameSample(point.name);
            if (point.ratios)
                table.addRatioRecord(v[0], v[1], v[2], v[3]);
            else
                table.addParRecord(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
            ++counts.fromParameters;
        }
    };
    for (FileContents::Curves& part : contents.measurements) {
        drawPointsUpTo(part.pointsBefore);
        const std::size_t before = table.sampleCount();
        // A point's group is chosen as it enters the table: with a batch
        // method every point is taken before the first is stored.
        const bool ownGroups = part.curves.hasGroupColumn();
        const auto enter = [&](const CurvePoint& point) {
            if (groupBy.empty())
                return;
            const auto found = groupOfSpecimen.find(std::string(point.specimen));
            table.selectGroup(ownGroups                         ? point.group
                    : found != groupOfSpecimen.end() ? std::string_view(found->second)
                                                     : std::string_view());
        };
        MagicMeasurementsResult result = part.curves.reduce(
            table, visit,
            [&](const CurvePoint& point) { return curvePointTaken(point) && admitted(point.temperature); },
            choices.reducer, choices.batchReducer, enter);
        counts.fromLoops += table.sampleCount() - before;
        if (!notes.measurements)
            notes.measurements = std::move(result);
        else
            notes.measurements->append(std::move(result));
    }
    drawPointsUpTo(contents.points.size());
    if (contents.parametersTable && !contents.measurements.empty())
        notes.sources = counts;
    return notes;
}

} // namespace hysgraf
