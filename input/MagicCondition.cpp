/*
 * Works out the condition of the current record from its cells and keeps the last answer for
 * records that repeat them. read() compares the cells with the ones it saved and calls readAgain()
 * only on a difference; that tries the measured temperature, then the treatment temperature, then
 * the experiment name if the method codes hold a temperature series. The generation counter lets a
 * caller notice a fresh reading without comparing labels.
 */
#include "input/MagicCondition.h"

#include <cmath>

#include <fast_float/fast_float.h>

#include "common/FatalError.h"
#include "input/TableNumber.h"

namespace hysgraf {
namespace {

// Only the offset is fixed here; the segment comes from the constructor, so a report names the
// table being read.
constexpr std::uint16_t notANumberOffset = 0x0040;

} // namespace

// Columns are looked up once, in the table that is current now, so another table needs a new
// reader. The text is held by reference and must outlive it.
ConditionReader::ConditionReader(const MagicText& text, const ConditionColumnNames& names, std::uint16_t segment)
    : text_(text)
    , names_(names)
    , measuredColumn_(text.columnIndex(names.measuredTemperature))
    , treatmentColumn_(text.columnIndex(names.treatmentTemperature))
    , experimentColumn_(text.columnIndex(names.experiment))
    , codesColumn_(text.columnIndex(names.methodCodes))
    , segment_(segment)
{
}

std::optional<double> ConditionReader::temperature(std::size_t column, std::string_view name) const
{
    std::string_view cell = text_.cell(column);
    if (isMissingCell(cell))
        return std::nullopt;
    // fast_float takes no leading plus, so "+12" is read as "12". In "+-5" the plus stays, and the
    // cell is reported as not a number.
    if (cell.size() > 1 && cell.front() == '+' && cell[1] != '-')
        cell.remove_prefix(1);
    double value = 0;
    // Comparing end with the end of the cell rejects trailing text such as "300K"; isfinite is
    // needed because fast_float also parses "inf".
    const auto [end, error] = fast_float::from_chars(cell.data(), cell.data() + cell.size(), value);
    // A temperature beyond any measurement is no condition that a name of
    // whole kelvin can carry.
    if (error != std::errc() || end != cell.data() + cell.size() || !std::isfinite(value) || std::fabs(value) > 1e9)
        throw FatalError(ErrorCode::NotANumber, Location{segment_, notANumberOffset},
            text_.inLine() + ", column " + std::string(name));
    return value;
}

const RecordCondition& ConditionReader::read()
{
    const std::string_view measured = text_.cell(measuredColumn_);
    const std::string_view treatment = text_.cell(treatmentColumn_);
    // Without a temperature the codes and the experiment decide too.
    if (cached_ && measured == lastMeasured_ && treatment == lastTreatment_
        && (last_.temperature
            || (text_.cell(codesColumn_) == lastCodes_ && text_.cell(experimentColumn_) == lastExperiment_)))
        return last_;
    // The saved cells are updated only after this returns. If a cell is not a number, the
    // exception leaves the previous condition and its cells still matching each other.
    last_ = readAgain();
    cached_ = true;
    // Counts readings, not changes of label: going from 9.88 to 10.069 raises it although both are
    // "10 K".
    ++generation_;
    lastMeasured_.assign(measured);
    lastTreatment_.assign(treatment);
    lastCodes_.assign(text_.cell(codesColumn_));
    lastExperiment_.assign(text_.cell(experimentColumn_));
    return last_;
}

RecordCondition ConditionReader::readAgain() const
{
    RecordCondition condition;
    condition.temperature = temperature(measuredColumn_, names_.measuredTemperature);
    if (!condition.temperature)
        condition.temperature = temperature(treatmentColumn_, names_.treatmentTemperature);
    if (condition.temperature) {
        // Halves round away from zero, so 10.5 gives "11 K", while the temperature itself stays
        // unrounded. The 1e9 limit in temperature() keeps the cast to long long in range.
        const double kelvin = std::round(*condition.temperature);
        condition.label = std::to_string(static_cast<long long>(kelvin));
        condition.label += " K";
        return condition;
    }
    // With a series code but an empty experiment cell the label stays empty, which means no
    // condition.
    if (holdsTemperatureSeries(text_.cell(codesColumn_)))
        condition.label = experiment();
    return condition;
}

std::string_view ConditionReader::experiment() const
{
    // The whole cell: experiment names hold colons ("sp01:LP-HYS").
    return text_.cell(experimentColumn_);
}

std::string conditionSuffix(std::string_view label)
{
    std::string suffix;
    // The blank is added only with a label, so a point without a condition keeps its bare specimen
    // name.
    if (!label.empty()) {
        suffix += ' ';
        suffix += label;
    }
    return suffix;
}

bool holdsTemperatureSeries(std::string_view codes)
{
    while (!codes.empty()) {
        const std::size_t colon = codes.find(':');
        const std::string_view code = trimBlanks(codes.substr(0, colon));
        // Both ends must match: "LP-HYS-T" passes, while "LP-HYS" and "LP-IRM-DCD" fail for want
        // of the "-T".
        if (code.starts_with("LP-") && code.ends_with("-T")
            && (code.starts_with("LP-HYS") || code.starts_with("LP-BCR") || code.starts_with("LP-IRM")))
            return true;
        if (colon == std::string_view::npos)
            break;
        codes.remove_prefix(colon + 1);
    }
    return false;
}

} // namespace hysgraf
