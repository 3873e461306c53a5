#include "input/MagicMeasurements.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>

#include <fast_float/fast_float.h>

#include "common/Arithmetic.h"
#include "common/FatalError.h"
#include "input/TableNumber.h"

namespace hysgraf {
namespace {

constexpr std::uint16_t segment = 0x2700;
constexpr Location missingSpecimenSite{segment, 0x0001};
constexpr Location missingMomentSite{segment, 0x0003};
constexpr Location missingLoopFieldSite{segment, 0x0004};
constexpr Location missingStepFieldSite{segment, 0x0005};
constexpr Location notANumberSite{segment, 0x0006};
constexpr Location noLoopSite{segment, 0x0007};
// 0x0010 on: the reduced values, in the order addParRecord takes them.
constexpr Location storeSites[8] = {
    {segment, 0x0010}, {segment, 0x0011}, {segment, 0x0012}, {segment, 0x0013},
    {segment, 0x0014}, {segment, 0x0015}, {segment, 0x0016}, {segment, 0x0017},
};

enum class RowKind { Other, LoopPoint, BackfieldStep };

// The kind of a record from its method codes; the codes of a record of
// another kind that name a procedure (LP-...) are added to `others`, the
// first few distinct ones.
RowKind rowKind(std::string_view codes, std::vector<std::string>& others)
{
    constexpr std::size_t othersKept = 6;
    RowKind kind = RowKind::Other;
    const std::string_view all = codes;
    while (!codes.empty()) {
        const std::size_t colon = codes.find(':');
        const std::string_view code = trimBlanks(codes.substr(0, colon));
        if (code == "LP-HYS")
            return RowKind::LoopPoint;
        if (code == "LP-IRM-DCD" || code == "LP-BCR-BF")
            kind = RowKind::BackfieldStep;
        if (colon == std::string_view::npos)
            break;
        codes.remove_prefix(colon + 1);
    }
    if (kind == RowKind::Other && others.size() < othersKept) {
        codes = all;
        while (!codes.empty()) {
            const std::size_t colon = codes.find(':');
            const std::string_view code = trimBlanks(codes.substr(0, colon));
            if (code.starts_with("LP-") && others.size() < othersKept
                && std::find(others.begin(), others.end(), code) == others.end())
                others.emplace_back(code.substr(0, 32));
            if (colon == std::string_view::npos)
                break;
            codes.remove_prefix(colon + 1);
        }
    }
    return kind;
}

struct Loop {
    std::string experiment;
    std::vector<MeasuredPoint> points;
};

// The records of one specimen under one condition.
struct Condition {
    std::string label;
    Extended temperatureSum = 0;
    std::uint64_t temperatureCount = 0;
    std::vector<Loop> loops; // one an experiment, in the order they appear
    std::vector<MeasuredPoint> backfield;

    std::optional<double> temperature() const
    {
        if (temperatureCount == 0)
            return std::nullopt;
        return static_cast<double>(temperatureSum / temperatureCount);
    }
};

struct Specimen {
    std::string name;
    std::vector<Condition> conditions; // in the order they appear
    std::string group;                 // its cell of the --group-by column
};

} // namespace

struct MeasurementsCurves::State {
    // A table without method codes holds no curve. The other columns are
    // needed only once a curve is found: a measurements table of other
    // experiments in an upload file may lack them.
    State(MagicText& text, const MeasurementsColumns& columns)
        : text_(text)
        , columns_(columns)
        , conditions_(text, columns.condition, segment)
    {
        specimenColumn_ = text.columnIndex(columns.specimen);
        codesColumn_ = text.columnIndex(columns.methodCodes);
        qualityColumn_ = text.columnIndex(columns.quality);
        loopFieldColumn_ = text.columnIndex(columns.loopField);
        stepFieldColumn_ = text.columnIndex(columns.stepField);
        for (MomentColumn column : {MomentColumn::Moment, MomentColumn::Mass, MomentColumn::Volume}) {
            momentName_ = std::string(columns.momentPrefix) + std::string(momentSuffix(column));
            momentColumn_ = text.columnIndex(momentName_);
            if (momentColumn_ != MagicText::noColumn) {
                moment_ = column;
                break;
            }
        }
        if (momentColumn_ == MagicText::noColumn)
            momentName_ = std::string(columns.momentPrefix) + "moment";
    }

    void readRecords()
    {
        if (codesColumn_ == MagicText::noColumn)
            return;
        while (text_.nextRecord()) {
            // Every record places its specimen in the order, so that samples
            // follow the first appearance of their specimen, whatever the
            // experiment of that record.
            const std::string_view name = text_.cell(specimenColumn_);
            const RowKind kind = rowKind(text_.cell(codesColumn_), otherCurves_);
            const bool used = kind != RowKind::Other && text_.cell(qualityColumn_) != "b";
            if (!used) {
                if (!name.empty())
                    find(name);
                continue;
            }
            require(specimenColumn_, columns_.specimen, missingSpecimenSite);
            require(momentColumn_, momentName_, missingMomentSite);
            const bool loopPoint = kind == RowKind::LoopPoint;
            if (loopPoint)
                require(loopFieldColumn_, columns_.loopField, missingLoopFieldSite);
            else
                require(stepFieldColumn_, columns_.stepField, missingStepFieldSite);
            const std::size_t fieldColumn = loopPoint ? loopFieldColumn_ : stepFieldColumn_;
            const std::string_view fieldName = loopPoint ? columns_.loopField : columns_.stepField;
            // A record without its specimen, field or moment is one point
            // lost, not the file: it is left out and listed.
            std::string_view emptyColumn;
            if (name.empty())
                emptyColumn = columns_.specimen;
            else if (isMissingCell(text_.cell(fieldColumn)))
                emptyColumn = fieldName;
            else if (isMissingCell(text_.cell(momentColumn_)))
                emptyColumn = momentName_;
            if (!emptyColumn.empty()) {
                if (!name.empty())
                    find(name);
                leftOutRecords_.leaveOutRecord(text_.lineNumber(), emptyColumn);
                anyLoop_ = anyLoop_ || loopPoint;
                continue;
            }
            const std::optional<double> field = number(fieldColumn, fieldName);
            const std::optional<double> moment = field ? number(momentColumn_, momentName_) : std::nullopt;
            if (!moment)
                continue; // passed over: the sink has been told
            const MeasuredPoint point {*field, *moment};
            Specimen& specimen = find(name);
            const RecordCondition& read = conditions_.read();
            // The records of one curve share their specimen and condition:
            // the condition found for the record before is taken again.
            if (last_ != lastConditionSpecimen_ || conditions_.generation() != lastGeneration_) {
                lastCondition_ = conditionOf(specimen, read);
                lastConditionSpecimen_ = last_;
                lastGeneration_ = conditions_.generation();
            }
            Condition& condition = specimen.conditions[lastCondition_];
            if (read.temperature) {
                condition.temperatureSum += *read.temperature;
                ++condition.temperatureCount;
            }
            if (loopPoint) {
                std::vector<MeasuredPoint>& points = loopOf(condition, conditions_.experiment()).points;
                points.push_back(point);
                lastLoopSize_ = points.size();
            } else {
                condition.backfield.push_back(point);
                lastBackfieldSize_ = condition.backfield.size();
            }
            anyLoop_ = anyLoop_ || loopPoint;
        }
    }

    // The name of a point: its specimen's, then its condition when the
    // table holds more than one, then its experiment when its condition has
    // loops of more than one.
    std::string pointName(const Specimen& specimen, const Condition& condition, const Loop* loop) const
    {
        std::string name = specimen.name;
        if (severalConditions_)
            name += conditionSuffix(condition.label);
        if (loop != nullptr && condition.loops.size() > 1 && !loop->experiment.empty())
        {
            name += ' ';
            name += loop->experiment;
        }
        return name;
    }

    // What tells the point apart from every other, whatever its name: the
    // experiment only where it names the point too.
    SampleCondition sampleCondition(const Condition& condition, const Loop* loop) const
    {
        SampleCondition result {condition.label, {}, condition.temperature()};
        if (loop != nullptr && condition.loops.size() > 1)
            result.experiment = loop->experiment;
        return result;
    }

    // Every point: one a loop, or one for a condition with backfield steps
    // only (which its reduction leaves out with the reason).
    template <typename See>
    void forEachPoint(See&& see)
    {
        for (Specimen& specimen : specimens_)
            for (Condition& condition : specimen.conditions) {
                if (condition.loops.empty()) {
                    if (!condition.backfield.empty())
                        see(specimen, condition, static_cast<Loop*>(nullptr));
                    continue;
                }
                for (Loop& loop : condition.loops)
                    see(specimen, condition, &loop);
            }
    }

    // Once the table is read: the curves of a specimen without a condition
    // belong to its one condition where it has exactly one (a temperature
    // left blank in some records); beside several, they are a point of
    // their own. Then whether the table holds more than one condition.
    void gatherConditions()
    {
        bool anyLabel = false;
        std::string_view firstLabel;
        for (Specimen& specimen : specimens_) {
            std::vector<Condition>& conditions = specimen.conditions;
            if (conditions.size() == 2 && conditions[0].label.empty() != conditions[1].label.empty()) {
                const std::size_t bare = conditions[0].label.empty() ? 0 : 1;
                Condition merged = std::move(conditions[1 - bare]);
                for (Loop& loop : conditions[bare].loops) {
                    Loop& target = loopOf(merged, loop.experiment);
                    target.points.insert(target.points.end(), loop.points.begin(), loop.points.end());
                }
                merged.backfield.insert(
                    merged.backfield.end(), conditions[bare].backfield.begin(), conditions[bare].backfield.end());
                conditions.clear();
                conditions.push_back(std::move(merged));
            }
            for (const Condition& condition : conditions) {
                if (!anyLabel) {
                    firstLabel = condition.label;
                    anyLabel = true;
                } else if (condition.label != firstLabel)
                    severalConditions_ = true;
            }
        }
    }

    MagicMeasurementsResult reduce(SampleTable& table, const SpecimenVisitor& visit, const CurvePointFilter& keep,
        const LoopReducer& reducer, const LoopBatchReducer& batch, const CurvePointEntry& enter)
    {
        MagicMeasurementsResult result = std::move(leftOutRecords_);
        result.loopFound = anyLoop_;
        result.moment = moment_;
        if (!anyLoop_)
            return result;
        const std::vector<MeasuredPoint> noLoop;
        // The points to reduce, in the order they enter the table; with a
        // batch method, reduced together before the first enters it.
        struct Pending {
            Specimen* specimen;
            Condition* condition;
            Loop* loop;
            std::string name;
            CurvePoint point;
            PointKey key;
        };
        std::vector<Pending> pending;
        forEachPoint([&](Specimen& specimen, Condition& condition, Loop* loop) {
            const CurvePoint point {specimen.name, condition.temperature(), loop != nullptr, specimen.group};
            if (keep && !keep(point))
                return;
            pending.push_back({&specimen, &condition, loop, pointName(specimen, condition, loop), point,
                pointKey(specimen.name, sampleCondition(condition, loop))});
        });
        std::vector<LoopReduction> reductions;
        if (batch) {
            std::vector<LoopToReduce> loops;
            loops.reserve(pending.size());
            for (const Pending& p : pending)
                loops.push_back({p.key, p.loop != nullptr ? std::span<const MeasuredPoint>(p.loop->points)
                                                           : std::span<const MeasuredPoint>(noLoop),
                    p.condition->backfield});
            reductions = batch(loops);
        }
        for (std::size_t i = 0; i < pending.size(); ++i) {
            Specimen& specimen = *pending[i].specimen;
            Condition& condition = *pending[i].condition;
            Loop* loop = pending[i].loop;
            std::string name = std::move(pending[i].name);
            const std::vector<MeasuredPoint>& loopPoints = loop != nullptr ? loop->points : noLoop;
            const LoopReduction r = batch ? reductions[i] : reduceWith(reducer, pending[i].key, loopPoints, condition.backfield);
            if (r.problem != ReductionProblem::None) {
                result.leaveOut(std::move(name), r.problem);
                continue;
            }
            const double values[8] = {r.hcr, r.dHcr, r.hc, r.dHc, r.mrs, r.dMrs, r.ms, r.dMs};
            float stored[8];
            for (int i = 0; i < 8; ++i)
                stored[i] = storeSingle(values[i], storeSites[i]);
            const std::size_t before = table.sampleCount();
            if (enter)
                enter(pending[i].point);
            table.setFieldUnit(1000); // the loop is read in tesla
            table.nameSample(name);
            table.identifySample(specimen.name, sampleCondition(condition, loop));
            table.addParRecord(stored[0], stored[1], stored[2], stored[3], stored[4], stored[5], stored[6], stored[7]);
            if (table.sampleCount() == before) {
                const bool belowSingle = (stored[2] == 0 && r.hc != 0) || (stored[6] == 0 && r.ms != 0);
                result.leaveOut(std::move(name),
                    belowSingle ? ReductionProblem::ValueBelowSingle : ReductionProblem::RatioNotFormed);
                continue;
            }
            if (r.summary)
                table.describeLastLoop(*r.summary);
            if (visit)
                visit(SpecimenCurves {name, moment_, loopPoints, condition.backfield, r});
            // The loop is not needed any more; the backfield steps may be
            // another loop's too.
            if (loop != nullptr)
                std::vector<MeasuredPoint>().swap(loop->points);
            ReducedSpecimen reduced {std::move(name), r, {}, {}, {}, {}, std::move(pending[i].key)};
            if (severalConditions_ && condition.temperature()) {
                reduced.tableSpecimen = specimen.name;
                reduced.namedTemperature = condition.temperature();
            }
            result.reduced.push_back(std::move(reduced));
        }
        specimens_.clear();
        return result;
    }

    static void require(std::size_t column, std::string_view name, Location site)
    {
        if (column == MagicText::noColumn)
            throw FatalError(ErrorCode::MissingColumn, site, name);
    }

    // The records of one specimen mostly follow each other: the last one
    // found is tried before the map.
    Specimen& find(std::string_view name)
    {
        if (last_ < specimens_.size() && specimens_[last_].name == name)
            return specimens_[last_];
        const auto [entry, added] = index_.try_emplace(std::string(name), specimens_.size());
        if (added)
            specimens_.push_back(Specimen {std::string(name), {},
                groupColumn_ == MagicText::noColumn ? std::string() : std::string(text_.cell(groupColumn_))});
        last_ = entry->second;
        return specimens_[last_];
    }

    // The index of the specimen's condition of that label, a new one at the
    // end if it is new.
    std::size_t conditionOf(Specimen& specimen, const RecordCondition& read)
    {
        const auto found = std::find_if(specimen.conditions.begin(), specimen.conditions.end(),
            [&](const Condition& c) { return c.label == read.label; });
        if (found != specimen.conditions.end())
            return static_cast<std::size_t>(found - specimen.conditions.begin());
        specimen.conditions.push_back(Condition {read.label, 0, 0, {}, {}});
        // Curves of one table are mostly of one length: room for as many
        // points as the curve before had saves the regrowing.
        if (lastBackfieldSize_ > 0)
            specimen.conditions.back().backfield.reserve(lastBackfieldSize_);
        return specimen.conditions.size() - 1;
    }

    Loop& loopOf(Condition& condition, std::string_view experiment)
    {
        if (!condition.loops.empty() && condition.loops.back().experiment == experiment)
            return condition.loops.back();
        auto found = std::find_if(condition.loops.begin(), condition.loops.end(),
            [&](const Loop& l) { return l.experiment == experiment; });
        if (found != condition.loops.end())
            return *found;
        condition.loops.push_back(Loop {std::string(experiment), {}});
        if (lastLoopSize_ > 0)
            condition.loops.back().points.reserve(lastLoopSize_);
        return condition.loops.back();
    }

    // None for a cell passed over (UnusableRows).
    std::optional<double> number(std::size_t column, std::string_view columnName) const
    {
        std::string_view cell = text_.cell(column);
        if (cell.size() > 1 && cell.front() == '+' && cell[1] != '-')
            cell.remove_prefix(1);
        double value = 0;
        // fast_float: what std::from_chars does, exactly rounded, in about
        // half the time, for the two numbers of every record.
        const auto [end, error] = fast_float::from_chars(cell.data(), cell.data() + cell.size(), value);
        if (cell.empty() || error != std::errc() || end != cell.data() + cell.size() || !std::isfinite(value)) {
            if (text_.passOver(RowFault::NotANumber, columnName))
                return std::nullopt;
            throw FatalError(ErrorCode::NotANumber, notANumberSite,
                text_.inLine() + ", column " + std::string(columnName));
        }
        return value;
    }

    MagicText& text_;
    MeasurementsColumns columns_;
    ConditionReader conditions_;
    std::size_t specimenColumn_ = MagicText::noColumn;
    std::size_t groupColumn_ = MagicText::noColumn;
    std::size_t codesColumn_ = MagicText::noColumn;
    std::size_t qualityColumn_ = MagicText::noColumn;
    std::size_t loopFieldColumn_ = MagicText::noColumn;
    std::size_t stepFieldColumn_ = MagicText::noColumn;
    std::size_t momentColumn_ = MagicText::noColumn;
    std::string momentName_;
    MomentColumn moment_ = MomentColumn::Moment;

    // Only the records left out: the start of the result.
    MagicMeasurementsResult leftOutRecords_;
    std::vector<std::string> otherCurves_;
    std::vector<Specimen> specimens_;
    std::unordered_map<std::string, std::size_t> index_;
    std::size_t last_ = 0;
    std::size_t lastConditionSpecimen_ = static_cast<std::size_t>(-1);
    std::uint64_t lastGeneration_ = 0;
    std::size_t lastCondition_ = 0;
    std::size_t lastLoopSize_ = 0;
    std::size_t lastBackfieldSize_ = 0;
    bool anyLoop_ = false;
    bool severalConditions_ = false;
};

namespace {
} // namespace

std::string_view momentSuffix(MomentColumn column)
{
    switch (column) {
    case MomentColumn::Moment: return "moment";
    case MomentColumn::Mass: return "mass";
    case MomentColumn::Volume: return "volume";
    }
    return "moment";
}

void MagicMeasurementsResult::leaveOut(std::string specimen, ReductionProblem problem)
{
    ++leftOutCount;
    if (leftOut.size() < notesKept)
        leftOut.push_back({std::move(specimen), problem});
}

void MagicMeasurementsResult::leaveOutRecord(std::uint64_t line, std::string_view column)
{
    ++leftOutRecordCount;
    if (leftOutRecords.size() < notesKept)
        leftOutRecords.push_back({line, std::string(column)});
}

void MagicMeasurementsResult::append(MagicMeasurementsResult&& later)
{
    std::move(later.reduced.begin(), later.reduced.end(), std::back_inserter(reduced));
    for (LeftOutSpecimen& specimen : later.leftOut)
        if (leftOut.size() < notesKept)
            leftOut.push_back(std::move(specimen));
    leftOutCount += later.leftOutCount;
    for (LeftOutRecord& record : later.leftOutRecords)
        if (leftOutRecords.size() < notesKept)
            leftOutRecords.push_back(std::move(record));
    leftOutRecordCount += later.leftOutRecordCount;
}

void raiseNoHysteresisLoop(std::span<const std::string> otherCurves)
{
    if (otherCurves.empty())
        throw FatalError(ErrorCode::NoHysteresisLoop, noLoopSite);
    // At most six codes are kept, each cut to 16 bytes: the report line stays
    // short whatever the table's codes are.
    std::string detail = "(curves found:";
    for (std::size_t i = 0; i < otherCurves.size(); ++i)
        detail += (i == 0 ? " " : ", ") + reportDetail(otherCurves[i], 16);
    throw FatalError(ErrorCode::NoHysteresisLoop, noLoopSite, detail + ")");
}

std::size_t groupColumnIndex(const MagicText& text, std::string_view groupBy)
{
    const std::size_t column = text.columnIndex(groupBy);
    if (column != MagicText::noColumn)
        return column;
    return text.columnIndex("er_" + std::string(groupBy) + "_name");
}

MeasurementsCurves::MeasurementsCurves(MagicText& text, const MeasurementsColumns& columns, std::string_view groupBy)
    : state_(std::make_unique<State>(text, columns))
{
    if (!groupBy.empty())
        state_->groupColumn_ = groupColumnIndex(text, groupBy);
    state_->readRecords();
    state_->gatherConditions();
}

MeasurementsCurves::MeasurementsCurves(MeasurementsCurves&&) noexcept = default;
MeasurementsCurves& MeasurementsCurves::operator=(MeasurementsCurves&&) noexcept = default;
MeasurementsCurves::~MeasurementsCurves() = default;

bool MeasurementsCurves::loopFound() const { return state_->anyLoop_; }

bool MeasurementsCurves::hasGroupColumn() const { return state_->groupColumn_ != MagicText::noColumn; }

std::span<const std::string> MeasurementsCurves::otherCurves() const { return state_->otherCurves_; }

void MeasurementsCurves::forEachPoint(const std::function<void(const CurvePoint&)>& see) const
{
    state_->forEachPoint([&](const Specimen& specimen, const Condition& condition, const Loop* loop) {
        see(CurvePoint {specimen.name, condition.temperature(), loop != nullptr, specimen.group});
    });
}

MagicMeasurementsResult MeasurementsCurves::reduce(SampleTable& table, const SpecimenVisitor& visit,
    const CurvePointFilter& keep, const LoopReducer& reducer, const LoopBatchReducer& batch,
    const CurvePointEntry& enter)
{
    return state_->reduce(table, visit, keep, reducer, batch, enter);
}

MagicMeasurementsResult readMeasurementsTable(MagicText& text, SampleTable& table, const LoopReducer& reducer,
    const SpecimenVisitor& visit, const MeasurementsColumns& columns)
{
    MeasurementsCurves curves(text, columns);
    return curves.reduce(table, visit, {}, reducer);
}

} // namespace hysgraf
