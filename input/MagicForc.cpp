/*
 * Recognises FORC measurements in MagIC tables and turns them into curves. TableSource replays the
 * bytes, supplying a missing table line, MagicText splits them into tables and records, and
 * findMeasurements picks the column names of the data model. readMagicForcs then collects the
 * usable records, sorts them if all are numbered, and cuts them into curves by block number or,
 * failing that, by runs of rising field. The two holds functions use up bytes of the source they
 * are given, so a later reading has to begin with a source at its start again.
 */
#include "input/MagicForc.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/FatalError.h"
#include "input/MagicText.h"

namespace hysgraf {
namespace {

constexpr std::uint16_t segment = 0x2A30;
constexpr Location notANumberSite{segment, 0x0001};
constexpr Location missingColumnSite{segment, 0x0002};
constexpr Location noCurvesSite{segment, 0x0003};
constexpr Location secondRunSite{segment, 0x0004};

// The column names of one data model. An empty name stands for a column the model does not have,
// and moments are listed in the order in which they are tried.
struct ForcColumns {
    std::string_view specimen, experiment, measurement, sequence, methodCodes, quality, field, stepField;
    std::string_view moments[4];
};

constexpr ForcColumns columns3{"specimen", "experiment", "measurement", "sequence", "method_codes", "quality",
    "meas_field_dc", "treat_dc_field", {"magn_moment", "magn_uncal", "magn_mass", "magn_volume"}};
// Without a measurement column no block numbers can be read, so tables of this model are cut by
// runs. The empty second moment keeps the other positions in step with columns3.
constexpr ForcColumns columns2{"er_specimen_name", "magic_experiment_name", "", "measurement_number",
    "magic_method_codes", "measurement_flag", "measurement_lab_field_dc", "treatment_dc_field",
    {"measurement_magn_moment", "", "measurement_magn_mass", "measurement_magn_volume"}};

// Where the columns of ForcColumns stand in the current table, member for member; an absent one is
// MagicText::noColumn.
struct ColumnIndexes {
    std::size_t specimen, experiment, measurement, sequence, methodCodes, quality, field, stepField;
    std::size_t moments[4];
};

enum class FirstTable { Sought, Given };

// The first measurements table of the text, its columns found; false when
// the text has none. FirstTable::Given: the text stands at a table already.
bool findMeasurements(MagicText& text, const ForcColumns*& names, ColumnIndexes& at, FirstTable first = FirstTable::Sought)
{
    // Holds for the first pass only: if the table the text stands at is not a measurements table,
    // the search goes on with nextTable().
    bool given = first == FirstTable::Given;
    while (given || text.nextTable()) {
        given = false;
        if (text.tableName() == "measurements")
            names = &columns3;
        else if (text.tableName() == "magic_measurements")
            names = &columns2;
        else
            continue;
        // An empty name is never looked up, so it cannot match a column whose heading happens to
        // be empty.
        const auto index = [&](std::string_view name) { return name.empty() ? MagicText::noColumn : text.columnIndex(name); };
        at.specimen = index(names->specimen);
        at.experiment = index(names->experiment);
        at.measurement = index(names->measurement);
        at.sequence = index(names->sequence);
        at.methodCodes = index(names->methodCodes);
        at.quality = index(names->quality);
        at.field = index(names->field);
        at.stepField = index(names->stepField);
        for (std::size_t k = 0; k < 4; ++k)
            at.moments[k] = index(names->moments[k]);
        return true;
    }
    return false;
}

bool holdsCode(std::string_view text)
{
    // "LP-FORC" as PmagPy finds it: anywhere, in any letter case.
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper.find("LP-FORC") != std::string::npos;
}

bool isForcRecord(const MagicText& text, const ColumnIndexes& at)
{
    // One cell with the code is enough, so a record whose method codes lack it still counts
    // through its experiment or measurement name.
    return holdsCode(text.cell(at.methodCodes)) || holdsCode(text.cell(at.experiment)) || holdsCode(text.cell(at.measurement));
}

bool isMissing(std::string_view cell)
{
    // Drops the sign of "+nan" or "-nan" before the test below. A number such as "-123" also loses
    // its sign here, but only in this local view.
    if (cell.size() == 4 && (cell[0] == '+' || cell[0] == '-'))
        cell.remove_prefix(1);
    // Setting bit 0x20 turns an ASCII capital into its small letter, so "NaN" and "NAN" match as
    // well. These cells must be caught here, since fast_float would parse them as a number.
    return cell.empty()
        || (cell.size() == 3 && (cell[0] | 0x20) == 'n' && (cell[1] | 0x20) == 'a' && (cell[2] | 0x20) == 'n');
}

// A cell's number; false for a missing cell. Not a number is reported.
bool cellNumber(const MagicText& text, std::size_t column, std::string_view name, double& value)
{
    std::string_view cell = text.cell(column);
    // The value is left untouched for a missing cell, which lets a caller try a second column with
    // the same variable.
    if (isMissing(cell))
        return false;
    // fast_float accepts no leading plus; "+-5" keeps its plus and so fails the parse.
    if (cell.size() > 1 && cell.front() == '+' && cell[1] != '-')
        cell.remove_prefix(1);
    const auto [end, error] = fast_float::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (error != std::errc() || end != cell.data() + cell.size() || !std::isfinite(value))
        throw FatalError(ErrorCode::NotANumber, notANumberSite, text.inLine() + ", column " + std::string(name));
    return true;
}

// "...-12-3": block 12, point 3.
bool blockAndPoint(std::string_view name, long& block, long& point)
{
    // Reads a number from the end of the name and cuts it off together with its dash, so a second
    // call finds the number before it. At most 9 digits are taken, which fits a 32-bit long; with
    // a longer number the character before them is a digit, not a dash, and the name is refused.
    const auto number = [&](long& value) {
        std::size_t digits = 0;
        while (digits < name.size() && digits < 9 && name[name.size() - 1 - digits] >= '0'
            && name[name.size() - 1 - digits] <= '9')
            ++digits;
        // The size test comes before the index, which would wrap below zero for a name made up of
        // digits alone. For "12-3" the point is 3, but "12" then has no dash before it, so the
        // name is refused.
        if (digits == 0 || digits == name.size() || name[name.size() - 1 - digits] != '-')
            return false;
        value = std::stol(std::string(name.substr(name.size() - digits)));
        name.remove_suffix(digits + 1);
        return true;
    };
    // The point stands last and must be read first. If the block then fails, the point is already
    // written, so neither value may be used after false.
    return number(point) && number(block);
}

// One usable measurement. Sequence, block and point stay 0 where they were not read, so they mean
// something only when all the records have them.
struct Record {
    double field = 0, moment = 0;
    double sequence = 0;
    long block = 0, point = 0;
};

void addCurve(ForcFile& file, std::vector<MeasuredPoint>&& points, std::optional<MeasuredPoint> calibration)
{
    // A curve without points is dropped, and its calibration with it.
    if (points.empty())
        return;
    MeasuredForc curve;
    // The curve starts at its reversal field, so that is its first point's field; it has to be
    // taken before the points are moved away.
    curve.reversalField = points.front().field;
    curve.points = std::move(points);
    curve.calibration = calibration;
    file.curves.push_back(std::move(curve));
}

// Runs of rising fields; a run of one point is the calibration point of
// the run after it.
void curvesByRuns(const std::vector<Record>& records, ForcFile& file)
{
    std::vector<std::vector<MeasuredPoint>> runs;
    for (const Record& record : records) {
        // An equal field also starts a new run, so fields within a run rise strictly. Fields 0.5,
        // -0.1, 0.2, 0.6, 0.5, -0.2, 0.6 give the runs {0.5}, {-0.1, 0.2, 0.6}, {0.5} and {-0.2,
        // 0.6}: two curves, each with the calibration at 0.5.
        if (runs.empty() || record.field <= runs.back().back().field)
            runs.emplace_back();
        runs.back().push_back({record.field, record.moment});
    }
    std::optional<MeasuredPoint> calibration;
    for (std::vector<MeasuredPoint>& run : runs) {
        // Of several single points in a row the last one is kept, and a single point at the end of
        // the table belongs to no curve.
        if (run.size() == 1) {
            calibration = run.front();
            continue;
        }
        addCurve(file, std::move(run), calibration);
        // Without this, a curve that has no calibration point of its own would take over the one
        // before it.
        calibration.reset();
    }
}

// One curve a block, in the order of the blocks' first records; point 0
// the calibration, the others in record order.
void curvesByBlocks(const std::vector<Record>& records, ForcFile& file)
{
    // Block numbers in order of first appearance, not of size: records of blocks 2, 1, 2 give
    // curve 2 and then curve 1.
    std::vector<long> blocks;
    for (const Record& record : records)
        if (std::find(blocks.begin(), blocks.end(), record.block) == blocks.end())
            blocks.push_back(record.block);
    for (long block : blocks) {
        std::vector<MeasuredPoint> points;
        std::optional<MeasuredPoint> calibration;
        for (const Record& record : records) {
            if (record.block != block)
                continue;
            // If a block has more than one point 0, the last one read is its calibration.
            if (record.point == 0)
                calibration = MeasuredPoint{record.field, record.moment};
            else
                points.push_back({record.field, record.moment});
        }
        addCurve(file, std::move(points), calibration);
    }
}

std::string shown(std::string_view text)
{
    // Cells are quoted in an error message, so they are cut to 40 bytes and control characters are
    // replaced to keep the message on one line.
    std::string result(text.substr(0, 40));
    for (char& c : result)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    return result;
}

// A table as PmagPy's forc.py writes it: the column names on the first
// line, without the "tab measurements" line before them. The source is
// replayed from its start, that line put before it when it is missing.
class TableSource final : public ByteSource {
public:
    explicit TableSource(ByteSource& source)
        : source_(source)
    {
        // The first line, at most 64 KiB of it: enough to tell.
        unsigned char buffer[4096];
        while (head_.size() < 65536 && head_.find('\n') == std::string::npos) {
            const std::size_t got = source_.read(buffer);
            if (got == 0)
                break;
            head_.append(reinterpret_cast<const char*>(buffer), got);
        }
        std::string_view line = std::string_view(head_).substr(0, head_.find('\n'));
        if (line.starts_with("\xEF\xBB\xBF"))
            line.remove_prefix(3);
        // Compares whole cells, so "specimen" is not found in "er_specimen_name". Trailing blanks
        // and a carriage return are cut off, or the last name of a line ending in CR LF would not
        // match.
        const auto hasCell = [&](std::string_view name) {
            std::size_t from = 0;
            for (;;) {
                const std::size_t tab = line.find('\t', from);
                std::string_view cell = line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from);
                while (!cell.empty() && (cell.back() == '\r' || cell.back() == ' '))
                    cell.remove_suffix(1);
                if (cell == name)
                    return true;
                if (tab == std::string_view::npos)
                    return false;
                from = tab + 1;
            }
        };
        startsTable_ = line.starts_with("tab");
        // Only the data model 3 names are tried, and a specimen column alone is not enough: a DC
        // field column must stand beside it before the text is taken for measurements.
        if (!startsTable_ && hasCell("specimen") && (hasCell("meas_field_dc") || hasCell("treat_dc_field"))) {
            head_.insert(0, "tab\tmeasurements\n");
            startsTable_ = true;
        }
    }

    // Whether the first line opens a MagIC table (or its column names were
    // given one).
    bool startsTable() const { return startsTable_; }

    std::size_t read(std::span<unsigned char> buffer) override
    {
        // The bytes read ahead by the constructor go out first. A call never joins them with fresh
        // ones, so it may return fewer bytes than asked for well before the end of the source.
        if (at_ < head_.size()) {
            const std::size_t count = std::min(buffer.size(), head_.size() - at_);
            std::copy_n(head_.data() + at_, count, buffer.data());
            at_ += count;
            return count;
        }
        return source_.read(buffer);
    }

private:
    ByteSource& source_;
    std::string head_;
    std::size_t at_ = 0;
    bool startsTable_ = false;
};

} // namespace

bool holdsMagicForcs(ByteSource& plain)
{
    // Only the first line and the first table's first record are read, so
    // that a file of another kind is not read through here.
    TableSource source(plain);
    if (!source.startsTable())
        return false;
    MagicText text(source);
    const ForcColumns* names = nullptr;
    ColumnIndexes at{};
    try {
        // The name is tested before findMeasurements is called, which would otherwise search the
        // rest of the file for a measurements table.
        if (!text.nextTable() || (text.tableName() != "measurements" && text.tableName() != "magic_measurements"))
            return false;
        if (!findMeasurements(text, names, at, FirstTable::Given))
            return false;
        // The first record decides for the table; a table whose FORC records come later is not
        // recognised.
        return text.nextRecord() && isForcRecord(text, at);
    } catch (const FatalError&) {
        return false; // not a table this reader could read: another reader says why
    }
}

namespace {

// A table of hysteresis parameters that the Day diagram is drawn from
// (input/MagicTable.h): FORCs after it leave the file a file of points.
bool holdsHysteresisParameters(const MagicText& text)
{
    // One list for each data model, and one column out of the list is enough. A specimens table
    // with none of them does not count as a table of parameters.
    static constexpr std::string_view specimens[] = {"hyst_bc", "hyst_bcr", "rem_bcr", "hyst_mr_moment",
        "hyst_ms_moment", "hyst_mr_mass", "hyst_ms_mass", "hyst_mr_volume", "hyst_ms_volume", "hyst_bcr_bc",
        "hyst_mr_ms"};
    static constexpr std::string_view hysteresis[] = {"hysteresis_bc", "hysteresis_bcr", "hysteresis_mr_moment",
        "hysteresis_ms_moment"};
    const auto any = [&](std::span<const std::string_view> names) {
        return std::any_of(names.begin(), names.end(),
            [&](std::string_view name) { return text.columnIndex(name) != MagicText::noColumn; });
    };
    return (text.tableName() == "specimens" && any(specimens))
        || (text.tableName() == "rmag_hysteresis" && any(hysteresis));
}

} // namespace

bool mayHoldMagicForcs(std::string_view firstLine)
{
    // The test is made by the constructor of TableSource on this one line held in memory. It
    // passes on any MagIC table line, so true only means that the file is worth a closer look.
    MemoryByteSource line(firstLine);
    return TableSource(line).startsTable();
}

bool holdsMagicForcTable(ByteSource& plain)
{
    TableSource source(plain);
    if (!source.startsTable())
        return false;
    MagicText text(source);
    try {
        while (text.nextTable()) {
            // Only parameter tables that come before the measurements table matter, since the loop
            // returns at the first measurements table.
            if (holdsHysteresisParameters(text))
                return false;
            if (text.tableName() != "measurements" && text.tableName() != "magic_measurements")
                continue;
            // The first measurements table is the one readMagicForcs reads.
            const ForcColumns* names = nullptr;
            ColumnIndexes at{};
            // Unlike holdsMagicForcs, this gets here after passing over other tables, but again
            // the first record alone decides.
            return findMeasurements(text, names, at, FirstTable::Given) && text.nextRecord()
                && isForcRecord(text, at);
        }
        return false;
    } catch (const FatalError&) {
        return false; // not a table this reader could read: another reader says why
    }
}

ForcFile readMagicForcs(ByteSource& plain)
{
    TableSource source(plain);
    MagicText text(source);
    const ForcColumns* names = nullptr;
    ColumnIndexes at{};
    if (!findMeasurements(text, names, at))
        throw FatalError(ErrorCode::InputPastEndOfFile, noCurvesSite, "(no measurements table)");
    // Either field column will do, because the step field stands in for a missing measured field.
    // The message names only the measured one.
    if (at.field == MagicText::noColumn && at.stepField == MagicText::noColumn)
        throw FatalError(ErrorCode::MissingColumn, missingColumnSite, std::string(names->field));
    if (std::all_of(std::begin(at.moments), std::end(at.moments), [](std::size_t k) { return k == MagicText::noColumn; }))
        throw FatalError(ErrorCode::MissingColumn, missingColumnSite, std::string(names->moments[0]));
    // The moment's column: the first of them that holds a value in the
    // first FORC record that has one (PmagPy's table leaves magn_moment
    // empty and fills magn_uncal), the same for the whole table.
    std::size_t moment = MagicText::noColumn;
    std::string_view momentName;

    std::vector<Record> records;
    std::string specimen, experiment;
    bool first = true;
    // These two start out true and are cleared by the first kept record that lacks the value,
    // since a partly numbered table cannot be ordered or grouped by its numbers.
    bool everySequence = true;
    bool everyBlock = at.measurement != MagicText::noColumn;
    while (text.nextRecord()) {
        // Records flagged "b" are passed over before the specimen is compared, so a flagged record
        // of another specimen does not stop the reading.
        if (!isForcRecord(text, at) || text.cell(at.quality) == "b")
            continue;
        if (first) {
            specimen = text.cell(at.specimen);
            experiment = text.cell(at.experiment);
            first = false;
        } else if (text.cell(at.specimen) != specimen || text.cell(at.experiment) != experiment) {
            throw FatalError(ErrorCode::IllegalFunctionCall, secondRunSite,
                "(FORCs of more than one specimen or experiment: " + shown(specimen + " " + experiment) + ", "
                    + shown(std::string(text.cell(at.specimen)) + " " + std::string(text.cell(at.experiment))) + ")");
        }
        Record record;
        // The step field is read only when the measured field is missing; a measured field that is
        // not a number is reported, not replaced.
        const bool fieldFound = cellNumber(text, at.field, names->field, record.field)
            || cellNumber(text, at.stepField, names->stepField, record.field);
        // Once chosen, the column is kept. Changing it from record to record could mix a moment
        // with a moment per mass or per volume in one curve.
        if (moment == MagicText::noColumn)
            for (std::size_t k = 0; k < 4 && moment == MagicText::noColumn; ++k)
                if (at.moments[k] != MagicText::noColumn && !isMissing(text.cell(at.moments[k]))) {
                    moment = at.moments[k];
                    momentName = names->moments[k];
                }
        const bool momentFound = moment != MagicText::noColumn && cellNumber(text, moment, momentName, record.moment);
        // Stands before the sequence and block tests, so a record dropped for want of a field or
        // moment does not clear their flags.
        if (!fieldFound || !momentFound)
            continue;
        if (!cellNumber(text, at.sequence, names->sequence, record.sequence))
            everySequence = false;
        if (everyBlock && !blockAndPoint(text.cell(at.measurement), record.block, record.point))
            everyBlock = false;
        records.push_back(record);
    }
    if (records.empty())
        throw FatalError(ErrorCode::InputPastEndOfFile, noCurvesSite, "(no FORC measurements in the table)");
    // Has to come before the curves are built, as both ways of cutting rely on record order. The
    // sort is stable, so equal sequence numbers stay in table order; were a number missing, its
    // record would carry 0 and move towards the front.
    if (everySequence)
        std::stable_sort(records.begin(), records.end(),
            [](const Record& a, const Record& b) { return a.sequence < b.sequence; });
    ForcFile file;
    file.style = HeaderStyle::Flat;
    if (everyBlock)
        curvesByBlocks(records, file);
    else
        curvesByRuns(records, file);
    // Records alone do not make a curve: fields 0.3, 0.2, 0.1 cut by runs are three single points,
    // all taken as calibrations.
    if (file.curves.empty())
        throw FatalError(ErrorCode::InputPastEndOfFile, noCurvesSite, "(no FORC measurements in the table)");
    return file;
}

} // namespace hysgraf
