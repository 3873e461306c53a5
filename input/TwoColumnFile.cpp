/*
 * Reads a curve from lines of two cells, field and moment, and returns its points scaled by the
 * factors of their units. The first line that is not blank settles the separator and whether the
 * file has heads; later lines are split and parsed by those choices. Points are collected as
 * written and scaled after the last row, since the units of a file without heads are not asked for
 * until then. A row that cannot be used throws, or, without heads and with a fallback, ends the
 * read with an empty curve and the remaining bytes handed over.
 */
#include "input/TwoColumnFile.h"

#include <string>

#include "common/FatalError.h"

namespace hysgraf {
namespace {

constexpr std::uint16_t segment = 0x2A20;
constexpr Location notANumberSite{segment, 0x0001};
constexpr Location tooManyCellsSite{segment, 0x0002};
constexpr Location unknownUnitsSite{segment, 0x0003};
constexpr Location unitsConflictSite{segment, 0x0004};
constexpr Location unknownHeadUnitSite{segment, 0x0005};

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// ' ' stands for runs of blanks and tabs.
char separatorOf(std::string_view line)
{
    // The order decides: in "1000;2,5E-3" the semicolon is found first, which leaves the comma to
    // be a decimal comma.
    for (char c : {';', '\t', ','})
        if (line.find(c) != std::string_view::npos)
            return c;
    return ' ';
}

// At most three cells: a third is all that a report needs to know.
std::size_t splitRow(std::string_view line, char separator, std::string_view (&cells)[3])
{
    std::size_t count = 0;
    if (separator == ' ') {
        std::size_t i = 0;
        while (count < 3) {
            i = line.find_first_not_of(" \t", i);
            if (i == std::string_view::npos)
                break;
            // The last cell has no blank after it, so the npos found is cut to the line's size;
            // the next search then starts at the end, finds nothing and ends the loop.
            const std::size_t end = std::min(line.find_first_of(" \t", i), line.size());
            cells[count++] = line.substr(i, end - i);
            i = end;
        }
        return count;
    }
    // Here empty cells count: "1;2;" gives "1", "2" and an empty third. The index is at most one
    // past the last separator, so substr is never asked to start beyond the line's end.
    std::size_t i = 0;
    while (count < 3) {
        const std::size_t end = line.find(separator, i);
        cells[count++] = trimText(line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
        if (end == std::string_view::npos)
            break;
        i = end + 1;
    }
    return count;
}

struct Head {
    std::string_view name;
    std::string_view unit; // empty when the head gives none
};

// "Field (mT)" gives the name Field and the unit mT; a head without brackets is all name.
Head splitHead(std::string_view cell)
{
    cell = trimText(cell);
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
        cell = trimText(cell.substr(1, cell.size() - 2));
    for (const auto& [open, close] : {std::pair{'(', ')'}, std::pair{'[', ']'}}) {
        const std::size_t start = cell.find(open);
        const std::size_t end = cell.rfind(close);
        // The closing bracket must come after the opening one, or the length below would wrap
        // round.
        if (start != std::string_view::npos && end != std::string_view::npos && end > start)
            return {trimText(cell.substr(0, start)), trimText(cell.substr(start + 1, end - start - 1))};
    }
    return {cell, {}};
}

bool namesField(std::string_view name)
{
    // Words may stand anywhere in the head, but the short symbols must be the whole of it, since a
    // single letter would turn up in almost any name.
    return containsIgnoringCase(name, "field") || containsIgnoringCase(name, "campo") || equalsIgnoringCase(name, "B")
        || equalsIgnoringCase(name, "H") || equalsIgnoringCase(name, "mu0H") || equalsIgnoringCase(name, "B0");
}

bool namesMoment(std::string_view name)
{
    return containsIgnoringCase(name, "moment") || containsIgnoringCase(name, "magneti")
        || equalsIgnoringCase(name, "M");
}

// A comma is a decimal comma only where it cannot be the separator.
bool decimalCommaFor(char separator) { return separator == ';'; }

// Exactly two cells, both numbers. The line chooses its own separator, so "2,5" is read here as
// the two numbers 2 and 5, not as one with a decimal comma.
bool isNumberRow(std::string_view line)
{
    const char separator = separatorOf(line);
    std::string_view cells[3];
    return splitRow(line, separator, cells) == 2 && instrumentNumber(cells[0], decimalCommaFor(separator))
        && instrumentNumber(cells[1], decimalCommaFor(separator));
}

bool isHeadRow(std::string_view line)
{
    std::string_view cells[3];
    if (splitRow(line, separatorOf(line), cells) != 2)
        return false;
    return namesField(splitHead(cells[0]).name) && namesMoment(splitHead(cells[1]).name);
}

std::string_view withoutMark(std::string_view line)
{
    // A loop, since a line may begin with more than one mark; a mark left on would become part of
    // the first cell.
    while (line.starts_with(byteOrderMark))
        line.remove_prefix(byteOrderMark.size());
    return line;
}

} // namespace

bool isTwoColumnFirstLine(std::string_view line)
{
    line = withoutMark(line);
    return isNumberRow(line) || isHeadRow(line);
}

InstrumentCurve readTwoColumnFile(ByteSource& source, const std::optional<ColumnUnits>& givenUnits,
    MeasurementFileFallback* fallback)
{
    LineSource lines(source);
    InstrumentCurve curve;
    curve.style = HeaderStyle::TwoColumn;
    std::optional<ColumnUnits> units = givenUnits;
    std::string_view line;
    char separator = ' ';
    bool first = true;
    bool heads = false;
    while (lines.next(line)) {
        if (trimText(line).empty())
            continue;
        // Blank lines were passed over above, so this is the first line with content. Its
        // separator holds for the rest of the file, and if it is not two numbers it is taken as
        // heads.
        if (first) {
            first = false;
            line = withoutMark(line);
            separator = separatorOf(line);
            if (!isNumberRow(line)) {
                heads = true;
                std::string_view cells[3];
                // The count can be ignored: a cell that was not filled stays an empty view, which
                // gives an empty name and unit.
                splitRow(line, separator, cells);
                const Head field = splitHead(cells[0]);
                const Head moment = splitHead(cells[1]);
                // A unit in one head is enough to have both looked up, and both must be known.
                // When neither is, the field's is the one reported.
                if (!field.unit.empty() || !moment.unit.empty()) {
                    const std::optional<double> fieldFactor = fieldUnitFactor(field.unit);
                    const std::optional<double> momentFactor = momentUnitFactor(moment.unit);
                    if (!fieldFactor || !momentFactor)
                        throw FatalError(ErrorCode::UnknownUnits, unknownHeadUnitSite,
                            lines.inLine() + " (" + reportDetail(!fieldFactor ? field.unit : moment.unit) + ")");
                    const ColumnUnits stated{*fieldFactor, *momentFactor};
                    // Factors are compared, not spellings, so two names for the same unit do not
                    // conflict.
                    if (givenUnits && *givenUnits != stated)
                        throw FatalError(ErrorCode::UnitsDoNotMatch, unitsConflictSite,
                            lines.inLine() + " (the heads state other units than --units)");
                    units = stated;
                }
                continue;
            }
        }
        // Asked for before the rows of a file with heads are read: such a
        // file without its units is refused at once, however long it is.
        if (!units && heads)
            throw FatalError(ErrorCode::UnknownUnits, unknownUnitsSite, "for field and moment (give --units FIELD,MOMENT)");
        std::string_view cells[3];
        const std::size_t count = splitRow(line, separator, cells);
        // Built here and not thrown, so that one place below decides between throwing and falling
        // back. Too many cells is reported before a bad number, and the field before the moment.
        std::optional<FatalError> refusal;
        const std::optional<double> field = count > 0 ? instrumentNumber(cells[0], decimalCommaFor(separator)) : std::nullopt;
        const std::optional<double> moment = count > 1 ? instrumentNumber(cells[1], decimalCommaFor(separator)) : std::nullopt;
        if (count > 2)
            refusal.emplace(ErrorCode::TooManyCells, tooManyCellsSite, lines.inLine());
        else if (!field)
            refusal.emplace(ErrorCode::NotANumber, notANumberSite, lines.inLine() + ", column field");
        else if (!moment)
            refusal.emplace(ErrorCode::NotANumber, notANumberSite, lines.inLine() + ", column moment");
        if (refusal) {
            // Heads have already shown the file to be a curve, so there is no other reader to try.
            if (heads || !fallback)
                throw *refusal;
            // The points read so far are dropped with the empty curve; a caller tells this from a
            // file without points by the refusal in the fallback.
            fallback->rest = lines.restFromLastLine();
            fallback->refusal = std::move(refusal);
            return {};
        }
        curve.points.push_back({*field, *moment});
    }
    // Reached without units by a file of bare numbers, and also by one with no rows at all.
    if (!units)
        throw FatalError(ErrorCode::UnknownUnits, unknownUnitsSite, "for field and moment (give --units FIELD,MOMENT)");
    // With a field factor of 0.001, a field written as 1000 becomes 1.
    for (MeasuredPoint& point : curve.points) {
        point.field *= units->field;
        point.moment *= units->moment;
    }
    return curve;
}

} // namespace hysgraf
