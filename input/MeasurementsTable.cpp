/*
 * Collects the loop and backfield points of one measurements table by specimen, then reduces each
 * specimen's curves to one sample. The work takes two passes because a specimen's records may be
 * scattered: reduction can start only when the last record has been read. Reader holds the state
 * the passes share: the column positions, the specimens in order of first appearance, the records
 * left out and whether a loop point was met. Specimens that cannot be reduced or stored go into
 * the result with a reason instead of ending the read.
 */
#include "input/MeasurementsTable.h"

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

// Classifies a record by its whole code list. LP-HYS wins wherever it stands, so a backfield code
// is only remembered while the rest is searched: "LP-BCR-BF:LP-HYS" is a loop point. An empty list
// gives Other.
RowKind rowKind(std::string_view codes)
{
    RowKind kind = RowKind::Other;
    while (!codes.empty()) {
        const std::size_t colon = codes.find(':');
        const std::string_view code = trimBlanks(codes.substr(0, colon));
        if (code == "LP-HYS")
            return RowKind::LoopPoint;
        if (code == "LP-IRM-DCD" || code == "LP-BCR-BF")
            kind = RowKind::BackfieldStep;
        if (colon == std::string_view::npos)
            break;
        // For "A:B" the colon is at 1, so two characters go and "B" is left.
        codes.remove_prefix(colon + 1);
    }
    return kind;
}

// Both curves keep the order of the records, since points are only ever appended.
struct Specimen {
    std::string name;
    std::vector<MeasuredPoint> loop;
    std::vector<MeasuredPoint> backfield;
};

// Serves one table: construct, call readRecords() once, then reduce() once, which moves the
// collected data out. The MagicText is held by reference and must outlive the reader.
class Reader {
public:
    // A table without method codes holds no curve. The other columns are
    // needed only once a curve is found: a measurements table of other
    // experiments in an upload file may lack them.
    explicit Reader(MagicText& text)
        : text_(text)
    {
        // Positions are looked up once, before any record is read. An absent column gives noColumn
        // and is no error yet, but a repeated one throws here.
        specimenColumn_ = text.columnIndex("specimen");
        codesColumn_ = text.columnIndex("method_codes");
        qualityColumn_ = text.columnIndex("quality");
        loopFieldColumn_ = text.columnIndex("meas_field_dc");
        stepFieldColumn_ = text.columnIndex("treat_dc_field");
        // The first moment column present serves the whole table, so values of different kinds are
        // never mixed in a curve. The search stops there, and a repeated later one, say magn_mass
        // beside magn_moment, goes unchecked.
        for (MomentColumn column : {MomentColumn::Moment, MomentColumn::Mass, MomentColumn::Volume}) {
            momentName_ = "magn_" + std::string(momentSuffix(column));
            momentColumn_ = text.columnIndex(momentName_);
            if (momentColumn_ != MagicText::noColumn) {
                moment_ = column;
                break;
            }
        }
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
            const RowKind kind = rowKind(text_.cell(codesColumn_));
            // Without a quality column the cell reads as empty, which is not "b", so the record is
            // used.
            const bool used = kind != RowKind::Other && text_.cell(qualityColumn_) != "b";
            if (!used) {
                // Called only to register the name; the returned reference is not needed.
                if (!name.empty())
                    find(name);
                continue;
            }
            // Columns are demanded only by a record that needs them: a table with loop points
            // alone may lack treat_dc_field.
            require(specimenColumn_, "specimen", missingSpecimenSite);
            require(momentColumn_, "magn_moment", missingMomentSite);
            const bool loopPoint = kind == RowKind::LoopPoint;
            if (loopPoint)
                require(loopFieldColumn_, "meas_field_dc", missingLoopFieldSite);
            else
                require(stepFieldColumn_, "treat_dc_field", missingStepFieldSite);
            const std::size_t fieldColumn = loopPoint ? loopFieldColumn_ : stepFieldColumn_;
            const std::string_view fieldName = loopPoint ? "meas_field_dc" : "treat_dc_field";
            // A record without its specimen, field or moment is one point
            // lost, not the file: it is left out and listed.
            std::string_view emptyColumn;
            // Only the first empty cell is reported, in the order specimen, field, moment, so a
            // record is listed once.
            if (name.empty())
                emptyColumn = "specimen";
            else if (isMissingCell(text_.cell(fieldColumn)))
                emptyColumn = fieldName;
            else if (isMissingCell(text_.cell(momentColumn_)))
                emptyColumn = momentName_;
            if (!emptyColumn.empty()) {
                if (!name.empty())
                    find(name);
                leftOutRecords_.leaveOutRecord(text_.lineNumber(), emptyColumn);
                // An incomplete loop record still shows that the table holds loop data, so
                // loopFound becomes true even when no point of it could be kept.
                anyLoop_ = anyLoop_ || loopPoint;
                continue;
            }
            const std::optional<double> field = number(fieldColumn, fieldName);
            // The moment is parsed only after a good field, so a record with two bad cells is
            // reported to the sink once.
            const std::optional<double> moment = field ? number(momentColumn_, momentName_) : std::nullopt;
            if (!moment)
                continue; // passed over: the sink has been told
            Specimen& specimen = find(name);
            const MeasuredPoint point {*field, *moment};
            (loopPoint ? specimen.loop : specimen.backfield).push_back(point);
            anyLoop_ = anyLoop_ || loopPoint;
        }
    }

    MeasurementsResult reduce(SampleTable& table, const SpecimenVisitor& visit)
    {
        // The result starts from the left-out records, which therefore reach the caller even on
        // the early return below.
        MeasurementsResult result = std::move(leftOutRecords_);
        result.loopFound = anyLoop_;
        result.moment = moment_;
        // Without a loop point in the table no specimen is reduced, not even one with backfield
        // steps.
        if (!anyLoop_)
            return result;
        for (Specimen& specimen : specimens_) {
            if (specimen.loop.empty() && specimen.backfield.empty())
                continue; // never on the hysteresis instrument
            // A specimen with only one of the two curves is passed on as well; r.problem tells
            // whether the values can be used.
            const LoopReduction r = reduceLoop(specimen.loop, specimen.backfield);
            if (r.problem != ReductionProblem::None) {
                result.leaveOut(std::move(specimen.name), r.problem);
                continue;
            }
            // The order is shared with storeSites and with the arguments of addParRecord(). Index
            // 2 is Hc and index 6 is Ms, which the check after storing relies on.
            const double values[8] = {r.hcr, r.dHcr, r.hc, r.dHc, r.mrs, r.dMrs, r.ms, r.dMs};
            float stored[8];
            for (int i = 0; i < 8; ++i)
                stored[i] = storeSingle(values[i], storeSites[i]);
            // Whether the record was accepted is read from the sample count: unchanged means no
            // sample was added.
            const std::size_t before = table.sampleCount();
            table.nameSample(specimen.name);
            table.addParRecord(stored[0], stored[1], stored[2], stored[3], stored[4], stored[5], stored[6], stored[7]);
            if (table.sampleCount() == before) {
                // Tells a value lost in narrowing from one that was zero already. An Hc of 1e-50
                // is non-zero as a double but 0 as a float, hence ValueBelowSingle; an Hc of
                // exactly 0 gives RatioNotFormed, unless Ms was lost that way.
                const bool belowSingle = (stored[2] == 0 && r.hc != 0) || (stored[6] == 0 && r.ms != 0);
                result.leaveOut(std::move(specimen.name),
                    belowSingle ? ReductionProblem::ValueBelowSingle : ReductionProblem::RatioNotFormed);
                continue;
            }
            // The visitor gets views into this specimen, so the call must come before the curves
            // are released and the name is moved. It must not keep them.
            if (visit)
                visit(SpecimenCurves {specimen.name, moment_, specimen.loop, specimen.backfield, r});
            // The curves are not needed any more.
            std::vector<MeasuredPoint>().swap(specimen.loop);
            // Swapping with an empty temporary gives up the storage, where clear() would keep the
            // capacity. Memory thus falls as the specimens are worked through.
            std::vector<MeasuredPoint>().swap(specimen.backfield);
            result.reduced.push_back({std::move(specimen.name), r});
        }
        return result;
    }

private:
    static void require(std::size_t column, std::string_view name, Location site)
    {
        if (column == MagicText::noColumn)
            throw FatalError(ErrorCode::MissingColumn, site, name);
    }

    // The records of one specimen mostly follow each other: the last one
    // found is tried before the map.
    Specimen& find(std::string_view name)
    {
        // The bounds check also covers the first call, when last_ is 0 and there are no specimens.
        if (last_ < specimens_.size() && specimens_[last_].name == name)
            return specimens_[last_];
        // The index stored for a new name is the position push_back() is about to fill: the third
        // name gets 2. Positions are stored, not pointers, because growth of the vector moves its
        // elements; for the same reason a returned reference holds only until a later call adds a
        // specimen.
        const auto [entry, added] = index_.try_emplace(std::string(name), specimens_.size());
        if (added) {
            // Curves of one table are mostly of one length: room for as
            // many points as the specimen before had saves the regrowing.
            Specimen specimen {std::string(name), {}, {}};
            if (!specimens_.empty()) {
                specimen.loop.reserve(specimens_.back().loop.size());
                specimen.backfield.reserve(specimens_.back().backfield.size());
            }
            specimens_.push_back(std::move(specimen));
        }
        last_ = entry->second;
        return specimens_[last_];
    }

    // None for a cell passed over (UnusableRows).
    std::optional<double> number(std::size_t column, std::string_view columnName) const
    {
        std::string_view cell = text_.cell(column);
        // from_chars takes no leading plus, so one is removed: "+0.5" is read as 0.5. "+-0.5"
        // keeps its plus and is refused, as is a lone "+".
        if (cell.size() > 1 && cell.front() == '+' && cell[1] != '-')
            cell.remove_prefix(1);
        double value = 0;
        // fast_float: what std::from_chars does, exactly rounded, in about
        // half the time, for the two numbers of every record.
        const auto [end, error] = fast_float::from_chars(cell.data(), cell.data() + cell.size(), value);
        // The whole cell must be the number: "0.2T" parses but stops before the T. The finite
        // check is needed as well, because the parser accepts "inf".
        if (cell.empty() || error != std::errc() || end != cell.data() + cell.size() || !std::isfinite(value)) {
            if (text_.passOver(RowFault::NotANumber, columnName))
                return std::nullopt;
            throw FatalError(ErrorCode::NotANumber, notANumberSite,
                text_.inLine() + ", column " + std::string(columnName));
        }
        return value;
    }

    MagicText& text_;
    std::size_t specimenColumn_ = MagicText::noColumn;
    std::size_t codesColumn_ = MagicText::noColumn;
    std::size_t qualityColumn_ = MagicText::noColumn;
    std::size_t loopFieldColumn_ = MagicText::noColumn;
    std::size_t stepFieldColumn_ = MagicText::noColumn;
    std::size_t momentColumn_ = MagicText::noColumn;
    std::string momentName_;
    MomentColumn moment_ = MomentColumn::Moment;

    // Only the records left out: the start of the result.
    MeasurementsResult leftOutRecords_;
    // Holds the order in which samples enter the table; index_ maps each name to its position
    // here, so both must grow together.
    std::vector<Specimen> specimens_;
    std::unordered_map<std::string, std::size_t> index_;
    std::size_t last_ = 0;
    bool anyLoop_ = false;
};

} // namespace

std::string_view momentSuffix(MomentColumn column)
{
    switch (column) {
    case MomentColumn::Moment: return "moment";
    case MomentColumn::Mass: return "mass";
    case MomentColumn::Volume: return "volume";
    }
    // Reached only by a value that is none of the enumerators.
    return "moment";
}

void MeasurementsResult::leaveOut(std::string specimen, ReductionProblem problem)
{
    // Counted even when the list is full: 25 specimens left out give a count of 25 and 20 entries.
    ++leftOutCount;
    if (leftOut.size() < notesKept)
        leftOut.push_back({std::move(specimen), problem});
}

void MeasurementsResult::leaveOutRecord(std::uint64_t line, std::string_view column)
{
    ++leftOutRecordCount;
    if (leftOutRecords.size() < notesKept)
        leftOutRecords.push_back({line, std::string(column)});
}

void MeasurementsResult::append(MeasurementsResult&& later)
{
    // Entries of this result come first, so they have priority for the limited places: 15 kept
    // here and 10 later give 20 entries, while the counts still add up to 25. loopFound and moment
    // are not taken from the later result.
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

// Kept apart from the reading of a table, which cannot know whether another table of the file has
// hysteresis data.
void raiseNoHysteresisLoop() { throw FatalError(ErrorCode::NoHysteresisLoop, noLoopSite); }

MeasurementsResult readMeasurementsTable(MagicText& text, SampleTable& table, const SpecimenVisitor& visit)
{
    // A new Reader for each call carries nothing over, so a specimen present in two measurements
    // tables is reduced separately for each.
    Reader reader(text);
    reader.readRecords();
    return reader.reduce(table, visit);
}

} // namespace hysgraf
