/*
 * Turns the text of a MicroMag file into curves in tesla and Am², or into a set of first-order
 * reversal curves, and offers quick looks at the kind of file and its temperature. A Reader makes
 * one pass over its source: it picks the header style from the first line, walks the header as a
 * small state machine, then collects data lines until the end line or the end of input. Values are
 * gathered in the file's own units and converted only at the end, because units and unit system
 * may stand anywhere in the header. The header and data steps share the Reader's state, and the
 * line that ends the header may already be a data point, so they must run in this order, once per
 * Reader.
 */
#include "input/MicroMagFile.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fast_float/fast_float.h>

#include "common/FatalError.h"
#include "input/ForcFile.h"

namespace hysgraf {
namespace {

// Each site below pairs this number with its own offset, so a report points at one kind of
// failure. notForcSite and noCurvesSite are each raised by several checks; the message text tells
// those apart.
constexpr std::uint16_t segment = 0x2A10;
constexpr Location notANumberSite{segment, 0x0001};
constexpr Location unknownUnitsSite{segment, 0x0002};
constexpr Location unitsConflictSite{segment, 0x0003};
constexpr Location unknownSystemSite{segment, 0x0004};
constexpr Location notForcSite{segment, 0x0010};
constexpr Location fewerCurvesSite{segment, 0x0011};
constexpr Location moreCurvesSite{segment, 0x0012};
constexpr Location noCurvesSite{segment, 0x0013};

// The UTF-8 mark. It has to be taken off before the first line is compared, since a line that
// begins with it matches none of the expected prefixes; the callers strip it in a loop, so
// repeated marks go too.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

enum class UnitSystem { Si, HybridSi, Cgs };

// The factors that take the file's field and moment to tesla and Am². Hybrid SI is already in
// these, hence 1 and 1; in cgs a field of 12000 Oe becomes 1.2 T and a moment of 2 emu becomes
// 0.002 Am².
ColumnUnits systemUnits(UnitSystem system)
{
    switch (system) {
    case UnitSystem::Si: return {*fieldUnitFactor("A/m"), 1};
    case UnitSystem::HybridSi: return {1, 1};
    case UnitSystem::Cgs: return {1e-4, 1e-3};
    }
    return {};
}

std::optional<UnitSystem> unitSystem(std::string_view name)
{
    name = trimText(name);
    if (equalsIgnoringCase(name, "SI"))
        return UnitSystem::Si;
    if (equalsIgnoringCase(name, "Hybrid SI") || equalsIgnoringCase(name, "Hybrid"))
        return UnitSystem::HybridSi;
    if (equalsIgnoringCase(name, "cgs"))
        return UnitSystem::Cgs;
    return std::nullopt;
}

// The order of the tests decides lines that match more than one. FORC comes first, so a FORC line
// that also names IRM stays a FORC file, and DCD comes before IRM, so a line naming both gives
// Backfield; readModernHeader then looks for IRM again to learn that both curves are present.
CurveKind curveKind(std::string_view line)
{
    if (containsIgnoringCase(line, "first-order reversal") || containsIgnoringCase(line, "FORC"))
        return CurveKind::Forc;
    if (containsIgnoringCase(line, "hysteresis"))
        return CurveKind::HysteresisLoop;
    if (containsIgnoringCase(line, "DCD") || containsIgnoringCase(line, "backfield")
        || containsIgnoringCase(line, "demagnetization"))
        return CurveKind::Backfield;
    if (containsIgnoringCase(line, "IRM"))
        return CurveKind::IrmAcquisition;
    // The remanence script measures the DCD curve unless told otherwise.
    if (containsIgnoringCase(line, "remanence"))
        return CurveKind::Backfield;
    return CurveKind::Unknown;
}

bool isBlank(std::string_view line) { return trimText(line).empty(); }

// The cells of a comma-separated line; a cell in double quotes keeps its
// commas.
std::vector<std::string_view> splitCells(std::string_view line)
{
    // For the line "a,b",0, the cells are a,b then 0 then an empty one, as a trailing comma opens
    // a last cell. At least one cell is always returned, so callers may use back() even on an
    // empty line.
    std::vector<std::string_view> cells;
    std::size_t i = 0;
    for (;;) {
        std::size_t start = i;
        std::size_t end;
        if (i < line.size() && line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            start = i + 1;
            // A quote that is not closed runs to the end of the line. Text between a closing quote
            // and the next comma is dropped.
            end = close == std::string_view::npos ? line.size() : close;
            i = line.find(',', end);
        } else {
            i = line.find(',', i);
            end = i == std::string_view::npos ? line.size() : i;
        }
        cells.push_back(line.substr(start, end - start));
        if (i == std::string_view::npos)
            return cells;
        ++i;
    }
}

// A number of a data line at `p`, with blanks around it; `p` moves past.
bool takeNumber(const char*& p, const char* end, double& value)
{
    while (p != end && *p == ' ')
        ++p;
    // from_chars does not take a leading plus by default, yet the instrument writes one before
    // positive numbers, so it is skipped here. The check for a second sign is needed because +-5
    // would otherwise be read as -5.
    if (p != end && *p == '+') {
        ++p;
        if (p != end && (*p == '-' || *p == '+'))
            return false;
    }
    // from_chars also accepts the words for infinity and not-a-number, which isfinite turns away.
    // After a failure p may already have moved past blanks or a sign, so the caller must give up
    // on the line.
    const auto [stop, error] = fast_float::from_chars(p, end, value);
    if (error != std::errc() || !std::isfinite(value))
        return false;
    p = stop;
    while (p != end && *p == ' ')
        ++p;
    return true;
}

// A data line: at least two comma-separated numbers. Its first two.
bool dataPoint(std::string_view line, double& field, double& moment)
{
    // What follows each number matters: the first must be followed by a comma, the second by a
    // comma or the end of the line. So 1.5,-2,7 gives 1.5 and -2, while 1.5,2x is no data line.
    // The outputs may be partly written when the result is false.
    const char* p = line.data();
    const char* const end = p + line.size();
    if (!takeNumber(p, end, field) || p == end || *p != ',')
        return false;
    ++p;
    return takeNumber(p, end, moment) && (p == end || *p == ',');
}

// The heads of the data columns: "Field" and "Moment" or "Remanence" as
// words of one line.
bool isColumnHead(std::string_view line)
{
    return line.find("Field") != std::string_view::npos
        && (line.find("Moment") != std::string_view::npos || line.find("Remanence") != std::string_view::npos);
}

// Data lines may be followed by this closing line, and it must be recognised before a line is
// rejected as not a number. The word "ends" is required because the first line of a file starts
// with the same names.
bool isEndLine(std::string_view line)
{
    const std::string_view text = trimText(line);
    return (text.starts_with("MicroMag") || text.starts_with("\"Model") || text.starts_with("\"MicroMag"))
        && text.find("ends") != std::string_view::npos;
}

// "Units of measure                Hybrid SI", "Units of measure:  cgs",
// "NData          = 8514": the name and the value.
void splitSetting(std::string_view line, std::string_view& name, std::string_view& value)
{
    // An equals sign wins over the other separators, because in "NData          = 8514" the run of
    // blanks comes first and would cut too early. Without one the earlier of colon and double
    // blank cuts: "Units of measure:  cgs" has its colon at 16 and blanks at 17, so it is cut at
    // 16.
    std::size_t cut = line.find('=');
    std::size_t after = cut + 1;
    if (cut == std::string_view::npos) {
        const std::size_t colon = line.find(':');
        const std::size_t blanks = line.find("  ");
        cut = std::min(colon, blanks);
        // A line with no separator at all becomes a name with an empty value.
        after = cut == std::string_view::npos ? line.size() : cut + 1;
    }
    name = trimText(line.substr(0, std::min(cut, line.size())));
    value = trimText(line.substr(std::min(after, line.size())));
    // Where blanks come before a colon, as in "Name   : value", the cut falls on the blanks and
    // the colon is left at the front of the value; it is taken off here.
    if (!value.empty() && (value.front() == ':' || value.front() == '='))
        value = trimText(value.substr(1));
}

// Whether a file is read for its loop or remanence curve, or for its FORCs.
enum class ReadMode { Curve, Forc };

// One Reader serves one source and one call of read, readForc or readTemperature. The results
// build up in members and are moved out at the end, so it cannot be used a second time.
class Reader {
public:
    Reader(ByteSource& source, const std::optional<ColumnUnits>& givenUnits, ReadMode mode = ReadMode::Curve)
        : lines_(source)
        , givenUnits_(givenUnits)
        , mode_(mode)
    {
    }

    ForcFile readForc()
    {
        std::string_view line;
        do {
            if (!lines_.next(line))
                throw FatalError(ErrorCode::InputPastEndOfFile, noCurvesSite, "before any first-order reversal curve");
        } while (isBlank(line));
        while (line.starts_with(byteOrderMark))
            line.remove_prefix(byteOrderMark.size());
        line = trimText(line);
        if (!isMicroMagFirstLine(line))
            throw FatalError(ErrorCode::IllegalFunctionCall, notForcSite, "(not a FORC file: not a MicroMag file)");
        // isMicroMagFirstLine also accepts the quoted legacy line, so that style has to be turned
        // away separately before the modern header reading starts.
        if (line.starts_with('"'))
            throw FatalError(ErrorCode::IllegalFunctionCall, notForcSite,
                "(not a FORC file: the oldest MicroMag files hold one curve)");
        readModernHeader(line);
        if (curve_.kind != CurveKind::Forc)
            throw FatalError(ErrorCode::IllegalFunctionCall, notForcSite,
                "(not a FORC file: " + std::string(curveKindText(curve_.kind)) + ")");
        forc_.style = curve_.style;
        // The header reading may have consumed the first data line already; in Forc mode addPoint
        // put it in block_, and this call continues that same block.
        readForcData();
        finishForc();
        return std::move(forc_);
    }

    // The temperature of the header, in K; the data are not read.
    std::optional<double> readTemperature()
    {
        std::string_view line;
        do {
            if (!lines_.next(line))
                return std::nullopt;
        } while (isBlank(line));
        while (line.starts_with(byteOrderMark))
            line.remove_prefix(byteOrderMark.size());
        line = trimText(line);
        if (!isMicroMagFirstLine(line) || line.starts_with('"'))
            return std::nullopt;
        readModernHeader(line);
        if (!temperature_)
            return std::nullopt;
        return *temperature_ + (celsius_ ? 273.15 : 0);
    }

    InstrumentCurve read()
    {
        std::string_view line;
        // An input with nothing but blank lines gives back an empty curve of unchanged kind,
        // without asking for units.
        do {
            if (!lines_.next(line))
                return curve_;
        } while (isBlank(line));
        while (line.starts_with(byteOrderMark))
            line.remove_prefix(byteOrderMark.size());
        line = trimText(line);
        if (line.starts_with('"'))
            readLegacyLine(line);
        else
            readModernHeader(line);
        // For FORCs the header reading stopped at the curve line, and finish returns at once for
        // them too. Such a file therefore needs no units here, and the caller sees only its kind
        // and style.
        if (curve_.kind != CurveKind::Forc)
            readData();
        finish();
        return std::move(curve_);
    }

private:
    // How far the modern header has been read. The stage is needed because a row of the segment
    // table is itself a list of numbers and would pass dataPoint; only the stage tells it from a
    // measured point.
    enum class Stage { Header, Segments, ColumnUnits, Data };

    void readLegacyLine(std::string_view line)
    {
        curve_.style = HeaderStyle::Legacy;
        stage_ = Stage::Data;
        const std::vector<std::string_view> cells = splitCells(line);
        // Versions other than the four listed, and cells that are no number, leave unitsCell at 0,
        // which stands for no known layout. Units must then come from the caller or finish throws.
        const std::optional<double> version = cells.size() > 1 ? instrumentNumber(cells[1]) : std::nullopt;
        std::size_t unitsCell = 0;
        std::size_t massCell = 0;
        if (version == 0.0) {
            unitsCell = 26;
            massCell = 21;
        } else if (version == 6.0 || version == 8.0 || version == 9.0) {
            unitsCell = 29;
            massCell = 24;
        }
        // The mass cell lies before the units cell in both layouts, so this one bounds check
        // covers both. system_ is left unset here, which is why finish takes a legacy mass as kg
        // even when the code says cgs.
        if (unitsCell != 0 && unitsCell < cells.size()) {
            const std::string_view code = trimText(cells[unitsCell]);
            if (code == "0")
                stateUnits(systemUnits(UnitSystem::Cgs));
            else if (code == "1")
                stateUnits(systemUnits(UnitSystem::Si));
            else if (code == "2")
                stateUnits(systemUnits(UnitSystem::HybridSi));
            if (const std::optional<double> mass = instrumentNumber(cells[massCell]); mass && *mass > 0)
                massValue_ = *mass;
        }
    }

    void readModernHeader(std::string_view firstLine)
    {
        curve_.style = firstLine.find("Series 0015") != std::string_view::npos ? HeaderStyle::Flat : HeaderStyle::Sectioned;
        std::string_view line;
        if (!lines_.next(line))
            return;
        curve_.kind = curveKind(line);
        // Set only when curveKind chose Backfield although the line names IRM as well. It makes
        // the later steps keep segment ends, by which the two curves are pulled apart.
        bothRemanenceCurves_ = curve_.kind == CurveKind::Backfield && containsIgnoringCase(line, "IRM");
        if (curve_.kind == CurveKind::Forc && containsIgnoringCase(line, "IRM"))
            forc_.kind = ForcKind::Irm;
        // Stopping here leaves the settings unread, so a FORC file cannot fail on its units when
        // it is opened for a single curve.
        if (curve_.kind == CurveKind::Forc && mode_ == ReadMode::Curve)
            return;
        // Each way out leaves the source where readData or readForcData can go on: after the end
        // line, after the line of column units, or after a first data point that has been stored
        // already. Blank lines in the header carry no meaning and are skipped.
        while (lines_.next(line)) {
            if (isEndLine(line)) {
                ended_ = true;
                return;
            }
            if (isBlank(line))
                continue;
            double field = 0;
            double moment = 0;
            const bool point = dataPoint(line, field, moment);
            switch (stage_) {
            case Stage::Header:
                // A point straight after the settings means a file without column heads, as in the
                // flat style. The line is already consumed, so it has to be stored before leaving
                // or the curve would lose its first point.
                if (point) {
                    stage_ = Stage::Data;
                    addPoint(field, moment);
                    return;
                }
                if (trimText(line).starts_with("Segment"))
                    stage_ = Stage::Segments;
                else if (isColumnHead(line))
                    stage_ = Stage::ColumnUnits;
                else
                    readSetting(line);
                break;
            case Stage::Segments:
                // The last cell of a row is the index of the segment's final point, so 0000601
                // ends a segment after 601 points. Rows look like data, so only a line of column
                // heads leads out of this stage.
                if (point) {
                    if (bothRemanenceCurves_) {
                        const std::vector<std::string_view> cells = splitCells(line);
                        // The range check comes before the cast because converting a double that
                        // does not fit the integer type is undefined. A row whose index is refused
                        // adds no end, and the table may then fail the match with the data in
                        // separateRemanenceCurves.
                        if (const std::optional<double> index = instrumentNumber(cells.back());
                            index && *index >= 1 && *index < 1e15)
                            tableSegmentEnds_.push_back(static_cast<std::size_t>(*index));
                    }
                    // The flag is set whether or not the index can be used, so a later row is
                    // never taken for the first segment. firstSegmentEnd_ then stays 0 and finish
                    // falls back on the first blank line.
                    if (!segmentRowSeen_) {
                        segmentRowSeen_ = true;
                        const std::vector<std::string_view> cells = splitCells(line);
                        // An index past any curve (or past what a size holds) marks no point.
                        if (const std::optional<double> index = instrumentNumber(cells.back());
                            index && *index >= 1 && *index < 1e15)
                            firstSegmentEnd_ = static_cast<std::size_t>(*index);
                    }
                } else if (isColumnHead(line)) {
                    stage_ = Stage::ColumnUnits;
                }
                break;
            case Stage::ColumnUnits:
                if (point) {
                    stage_ = Stage::Data;
                    addPoint(field, moment);
                    return;
                }
                // The line of units under the column heads, such as (T) and (Am²), is only a
                // marker that data come next. Its text is not used: the units come from the
                // settings or the caller.
                if (trimText(line).starts_with('(')) {
                    stage_ = Stage::Data;
                    return;
                }
                break;
            case Stage::Data:
                return;
            }
        }
    }

    void readSetting(std::string_view line)
    {
        std::string_view name;
        std::string_view value;
        splitSetting(line, name, value);
        if (equalsIgnoringCase(name, "Units of measure")) {
            const std::optional<UnitSystem> system = unitSystem(value);
            if (!system)
                throw FatalError(ErrorCode::UnknownUnits, unknownSystemSite,
                    lines_.inLine() + " (units of measure " + reportDetail(value) + ")");
            // Kept besides the factors because mass and volume depend on the system as well:
            // finish and finishForc scale them from g and cm3 when it is cgs.
            system_ = *system;
            stateUnits(systemUnits(*system));
        } else if (equalsIgnoringCase(name, "Temperature in")) {
            // Scale and temperature are kept apart until the end, as their lines may come in
            // either order. A value of 25 with Celsius ends as 298.15 K.
            celsius_ = containsIgnoringCase(value, "Celsius");
        } else if (equalsIgnoringCase(name, "Temperature (measured)") || equalsIgnoringCase(name, "Temperature")) {
            if (const std::optional<double> t = instrumentNumber(value))
                temperature_ = *t;
        } else if (equalsIgnoringCase(name, "Mass")) {
            if (const std::optional<double> mass = instrumentNumber(value); mass && *mass > 0)
                massValue_ = *mass;
        } else if (equalsIgnoringCase(name, "Volume")) {
            if (const std::optional<double> volume = instrumentNumber(value); volume && *volume > 0)
                volumeValue_ = *volume;
        } else if (equalsIgnoringCase(name, "Initial magnetization?")) {
            initialCurve_ = equalsIgnoringCase(value, "Yes");
        } else if (equalsIgnoringCase(name, "Hysteresis loop?") && curve_.kind == CurveKind::Unknown) {
            // This setting only fills a gap: a kind found in the curve line is not replaced, and
            // an answer other than Yes leaves the kind unknown.
            if (equalsIgnoringCase(value, "Yes"))
                curve_.kind = CurveKind::HysteresisLoop;
        } else if (equalsIgnoringCase(name, "HCal") || equalsIgnoringCase(name, "Calibration field")) {
            calibrationField_ = instrumentNumber(value);
        } else if (equalsIgnoringCase(name, "NCrv") || equalsIgnoringCase(name, "Number of FORCs")
            || equalsIgnoringCase(name, "Number of segments")) {
            // A count past what a size holds counts nothing.
            if (const std::optional<double> count = instrumentNumber(value);
                count && *count >= 0 && *count < 1e15 && *count == std::floor(*count))
                forc_.curvesCounted = static_cast<std::size_t>(*count);
        }
    }

    // Units given by the caller act as a check here, not as an override: they must equal the
    // file's factors exactly. Where the file states none, finish and finishForc use the given ones
    // instead.
    void stateUnits(ColumnUnits units)
    {
        if (givenUnits_ && *givenUnits_ != units)
            throw FatalError(ErrorCode::UnitsDoNotMatch, unitsConflictSite,
                lines_.inLine() + " (the file states other units than --units)");
        units_ = units;
    }

    void readData()
    {
        // The end line may stand in the header already, and whatever follows it must not be read
        // as data.
        if (ended_)
            return;
        std::string_view line;
        while (lines_.next(line)) {
            // Nearly every line is a data line: those are tried first.
            double field = 0;
            double moment = 0;
            // A line that starts with a blank, an M or a quote may be blank or the end line, so it
            // goes to the slower tests below. An indented data line is still read there by the
            // second dataPoint call.
            if (!line.empty() && line.front() != ' ' && line.front() != 'M' && line.front() != '"'
                && dataPoint(line, field, moment)) {
                addPoint(field, moment);
                continue;
            }
            if (isEndLine(line))
                return;
            if (isBlank(line)) {
                // Zero means no blank line seen yet. Blank lines before the first point are passed
                // over, as they would otherwise mark an initial curve of no points.
                if (!curve_.points.empty() && firstBlankEnd_ == 0)
                    firstBlankEnd_ = curve_.points.size();
                // Comparing with the last end keeps a run of blank lines from adding the same end
                // again.
                if (bothRemanenceCurves_ && !curve_.points.empty()
                    && (segmentEnds_.empty() || segmentEnds_.back() != curve_.points.size()))
                    segmentEnds_.push_back(curve_.points.size());
                continue;
            }
            if (!dataPoint(line, field, moment))
                throw FatalError(ErrorCode::NotANumber, notANumberSite, lines_.inLine());
            addPoint(field, moment);
        }
    }

    // The segments of a file of both remanence curves (by the segment
    // table's final indices where they fit the data, else by its blank
    // lines) told apart by their fields: the backfield is measured in
    // negative fields after a positive saturation, the IRM acquisition in
    // positive fields from a demagnetised state, whichever comes first.
    void separateRemanenceCurves()
    {
        // Sorted ends whose last one equals the number of points are what keeps the iterators
        // below within the data. If the table fails this test the ends from blank lines are used,
        // closed by the total; where the data ended in a blank line this adds an empty segment,
        // which inserts nothing.
        if (!tableSegmentEnds_.empty() && std::is_sorted(tableSegmentEnds_.begin(), tableSegmentEnds_.end())
            && tableSegmentEnds_.back() == curve_.points.size())
            segmentEnds_ = tableSegmentEnds_;
        else
            segmentEnds_.push_back(curve_.points.size());
        std::vector<MeasuredPoint> backfield;
        std::size_t begin = 0;
        for (const std::size_t end : segmentEnds_) {
            const auto first = curve_.points.begin() + static_cast<std::ptrdiff_t>(begin);
            const auto last = curve_.points.begin() + static_cast<std::ptrdiff_t>(end);
            // A single negative field makes the whole segment backfield. With ends 50 and 120,
            // points 0 to 49 and 50 to 119 are judged separately, and segments of the same kind
            // are joined in file order.
            const bool negative = std::any_of(first, last, [](const MeasuredPoint& p) { return p.field < 0; });
            (negative ? backfield : curve_.irmAcquisition).insert(
                negative ? backfield.end() : curve_.irmAcquisition.end(), first, last);
            begin = end;
        }
        curve_.points = std::move(backfield);
    }

    // The header reading uses this for the one data point it may consume, so the point lands where
    // the data reading of the same mode will go on.
    void addPoint(double field, double moment)
    {
        if (mode_ == ReadMode::Forc)
            block_.push_back({field, moment});
        else
            curve_.points.push_back({field, moment});
    }

    void readForcData()
    {
        std::string_view line;
        while (!ended_ && lines_.next(line)) {
            double field = 0;
            double moment = 0;
            if (!line.empty() && line.front() != ' ' && line.front() != 'M' && line.front() != '"'
                && dataPoint(line, field, moment)) {
                block_.push_back({field, moment});
                continue;
            }
            if (isEndLine(line))
                break;
            if (isBlank(line)) {
                endBlock();
                continue;
            }
            if (!dataPoint(line, field, moment))
                throw FatalError(ErrorCode::NotANumber, notANumberSite, lines_.inLine());
            block_.push_back({field, moment});
        }
        // The last curve may run up to the end line or the end of input without a blank line after
        // it. If a blank line did close it, the block is empty and this call does nothing.
        endBlock();
    }

    // The calibration point opens a block where it lies above the curve's
    // first field, at the calibration field when the header states one.
    bool opensWithCalibration() const
    {
        // The field of a curve rises from its reversal field, so a first field above the second
        // does not belong to the sweep. At least three points are asked for, so that two remain as
        // the curve.
        if (block_.size() < 3 || !(block_[0].field > block_[1].field))
            return false;
        // Both fields are still in the file's units here, so they can be compared directly. The
        // tolerance is 2 percent: with a stated field of 1.0, a first point at 0.985 counts as
        // calibration and one at 0.97 does not.
        return !calibrationField_ || std::abs(block_[0].field - *calibrationField_) <= 0.02 * std::abs(*calibrationField_);
    }

    void endBlock()
    {
        if (block_.empty())
            return;
        if (block_.size() == 1) {
            // A calibration point followed by another without a curve
            // between them: the later one is the curve's.
            pendingCalibration_ = block_.front();
            block_.clear();
            return;
        }
        MeasuredForc curve;
        std::size_t first = 0;
        if (opensWithCalibration()) {
            curve.calibration = block_.front();
            first = 1;
        } else {
            curve.calibration = pendingCalibration_;
        }
        // Cleared even when the block brought its own calibration point, so that an older one
        // cannot pass to a later curve.
        pendingCalibration_.reset();
        curve.points.assign(block_.begin() + static_cast<std::ptrdiff_t>(first), block_.end());
        // The block held at least two points and gives up at most one, so front() exists. The
        // field is copied in file units and must be converted on its own in finishForc.
        curve.reversalField = curve.points.front().field;
        forc_.curves.push_back(std::move(curve));
        block_.clear();
    }

    void finishForc()
    {
        if (forc_.curves.empty())
            throw FatalError(ErrorCode::InputPastEndOfFile, noCurvesSite, "before any first-order reversal curve");
        // The count is checked only if the header states one. With 100 counted and 98 found the
        // input is treated as cut short; with more found than counted the header and data
        // contradict each other, which is a different error.
        if (forc_.curvesCounted && *forc_.curvesCounted != forc_.curves.size()) {
            const std::string counts = "(the header counts " + std::to_string(*forc_.curvesCounted)
                + " curves, the data hold " + std::to_string(forc_.curves.size()) + ")";
            if (forc_.curves.size() < *forc_.curvesCounted)
                throw FatalError(ErrorCode::InputPastEndOfFile, fewerCurvesSite, counts);
            throw FatalError(ErrorCode::IllegalFunctionCall, moreCurvesSite, counts);
        }
        if (!units_)
            units_ = givenUnits_;
        if (!units_)
            throw FatalError(ErrorCode::UnknownUnits, unknownUnitsSite,
                "for field and moment (give --units FIELD,MOMENT)");
        const auto convert = [&](MeasuredPoint& point) {
            point.field *= units_->field;
            point.moment *= units_->moment;
        };
        for (MeasuredForc& curve : forc_.curves) {
            for (MeasuredPoint& point : curve.points)
                convert(point);
            if (curve.calibration)
                convert(*curve.calibration);
            // The reversal field, like the calibration field below, is a separate copy that the
            // loop over the points does not reach. Each value must be scaled exactly once, or it
            // would no longer agree with its points.
            curve.reversalField *= units_->field;
        }
        if (calibrationField_)
            forc_.calibrationField = *calibrationField_ * units_->field;
        const bool cgs = system_ == UnitSystem::Cgs;
        if (massValue_)
            forc_.mass = *massValue_ * (cgs ? 1e-3 : 1);
        if (volumeValue_)
            forc_.volume = *volumeValue_ * (cgs ? 1e-6 : 1);
        if (temperature_)
            forc_.temperature = *temperature_ + (celsius_ ? 273.15 : 0);
    }

    void finish()
    {
        if (curve_.kind == CurveKind::Forc)
            return;
        if (!units_)
            units_ = givenUnits_;
        if (!units_)
            throw FatalError(ErrorCode::UnknownUnits, unknownUnitsSite,
                "for field and moment (give --units FIELD,MOMENT)");
        // This has to come before separateRemanenceCurves, which moves the IRM points out of
        // curve_.points; done afterwards it would leave them in the file's units.
        for (MeasuredPoint& point : curve_.points) {
            point.field *= units_->field;
            point.moment *= units_->moment;
        }
        if (initialCurve_)
            curve_.initialCurveEnd = firstSegmentEnd_ != 0 ? firstSegmentEnd_ : firstBlankEnd_;
        if (bothRemanenceCurves_)
            separateRemanenceCurves();
        const bool cgs = system_ == UnitSystem::Cgs;
        if (massValue_)
            curve_.mass = *massValue_ * (cgs ? 1e-3 : 1);
        if (volumeValue_)
            curve_.volume = *volumeValue_ * (cgs ? 1e-6 : 1);
        if (temperature_)
            curve_.temperature = *temperature_ + (celsius_ ? 273.15 : 0);
    }

    LineSource lines_;
    // A reference, not a copy: the caller's object must live as long as the Reader, so a temporary
    // must not be stored here.
    const std::optional<ColumnUnits>& givenUnits_;
    ReadMode mode_;
    InstrumentCurve curve_;
    ForcFile forc_;
    std::vector<MeasuredPoint> block_;
    std::optional<MeasuredPoint> pendingCalibration_;
    std::optional<double> calibrationField_;
    Stage stage_ = Stage::Header;
    std::optional<ColumnUnits> units_;
    std::optional<UnitSystem> system_;
    std::optional<double> massValue_;
    std::optional<double> volumeValue_;
    std::optional<double> temperature_;
    bool celsius_ = false;
    bool initialCurve_ = false;
    bool bothRemanenceCurves_ = false;
    std::vector<std::size_t> segmentEnds_; // of a file of both remanence curves, at its blank lines
    std::vector<std::size_t> tableSegmentEnds_; // the same, by its segment table
    bool segmentRowSeen_ = false;
    bool ended_ = false;
    std::size_t firstSegmentEnd_ = 0;
    std::size_t firstBlankEnd_ = 0;
};

} // namespace

// Takes the line raw or already trimmed, and allows one opening quote for the legacy style. The
// comparison is case-sensitive, and text after the model number is not looked at.
bool isMicroMagFirstLine(std::string_view line)
{
    while (line.starts_with(byteOrderMark))
        line.remove_prefix(byteOrderMark.size());
    line = trimText(line);
    if (line.starts_with('"'))
        line.remove_prefix(1);
    return line.starts_with("MicroMag 2900") || line.starts_with("Model 2900");
}

InstrumentCurve readMicroMagFile(ByteSource& source, const std::optional<ColumnUnits>& givenUnits)
{
    return Reader(source, givenUnits).read();
}

std::optional<double> readMicroMagTemperature(ByteSource& source)
{
    try {
        // A named object because the Reader keeps a reference to it. Being empty, it lets any
        // units the header states pass without a conflict.
        const std::optional<ColumnUnits> anyUnits;
        return Reader(source, anyUnits).readTemperature();
    } catch (const FatalError&) {
        // A file that cannot be read is reported by its reader.
        return std::nullopt;
    }
}

} // namespace hysgraf

namespace hysgraf {

bool holdsForcs(ByteSource& source)
{
    try {
        LineSource lines(source);
        std::string_view line;
        // Blank lines may come before the first line, not between it and
        // the curve line: the reader reads them so.
        do {
            if (!lines.next(line))
                return false;
        } while (isBlank(line));
        // The operands must stay in this order: the first line is tested before next overwrites it
        // with the curve line. The source is advanced by this, so the curves themselves need a
        // source that starts at the beginning again.
        return isMicroMagFirstLine(line) && lines.next(line) && curveKind(line) == CurveKind::Forc;
    } catch (const FatalError&) {
        // Bytes that are no text are for the file's own reader to report.
        return false;
    }
}

ForcFile readMicroMagForc(ByteSource& source, const std::optional<ColumnUnits>& givenUnits)
{
    // Forc mode makes the header reading go past the curve line and sends points to the current
    // block rather than to a single curve.
    return Reader(source, givenUnits, ReadMode::Forc).readForc();
}

} // namespace hysgraf
