/*
 * Builds the Portuguese notes for standard error as strings of whole lines, each ending in a line
 * feed, and writes nothing itself. The notes about left-out items share one pattern: a line for
 * each named item, then restLine() for those beyond them. Names that come from the input pass
 * through reportDetail() before they enter a line, and larger counts are set by groupedCount(). An
 * empty string means there is nothing to say, so callers can join or print the results without a
 * test.
 */
#include "driver/LeftOutNote.h"

#include <algorithm>
#include <cstdio>

#include "common/FatalError.h"

namespace hysgraf {
namespace {

// "999 980": digits in groups of three, as Portuguese text sets a count.
std::string groupedCount(std::uint64_t count)
{
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A space goes in where the digits still to come, this one included, are a multiple of
        // three: in 999980 that is i = 3, with three left. The test i > 0 keeps a six-digit count
        // from starting with a space.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ' ';
        grouped += digits[i];
    }
    return grouped;
}

// The line after the named ones, when some were not named.
std::string restLine(std::uint64_t count, std::size_t named, const char* one, const char* many)
{
    // Also guards the unsigned subtraction below, which would wrap to a huge count if more were
    // named than counted.
    if (count <= named)
        return {};
    const std::uint64_t rest = count - named;
    return "hysgraf: e mais " + groupedCount(rest) + ' ' + (rest == 1 ? one : many) + " de fora\n";
}

} // namespace

// Only MissingValue uses the column; an empty one means that no single column can be blamed, and
// gives the general wording. The ratio reasons name their own quantities.
std::string sampleProblemText(SampleProblem problem, std::string_view column)
{
    switch (problem) {
    case SampleProblem::MissingValue:
        return column.empty() ? "valores incompletos" : "sem valor na coluna " + reportDetail(column);
    case SampleProblem::HcZero: return "Hc nulo: a razão Hcr/Hc não se forma";
    case SampleProblem::MsZero: return "Ms nulo: a razão Mrs/Ms não se forma";
    case SampleProblem::HcBelowSingle: return "Hc abaixo da precisão simples, lido como 0: a razão Hcr/Hc não se forma";
    case SampleProblem::MsBelowSingle: return "Ms abaixo da precisão simples, lido como 0: a razão Mrs/Ms não se forma";
    case SampleProblem::HcErrorEqualsValue: return "erro de Hc igual ao valor: a razão Hcr/Hc não se forma";
    case SampleProblem::MsErrorEqualsValue: return "erro de Ms igual ao valor: a razão Mrs/Ms não se forma";
    }
    return {};
}

// leftOut holds zero-based positions in samples, and samples.entry() is asked for the named ones
// alone. The plot is called by its name in plotKindNames, the one table searched for it.
std::string leftOutOfPlotNote(const SampleSet& samples, std::span<const std::size_t> leftOut, PlotKind kind)
{
    std::string_view plot;
    std::string_view missing;
    for (const PlotKindName& name : plotKindNames)
        if (name.kind == kind)
            plot = name.name;
    switch (kind) {
    case PlotKind::Day: break;
    case PlotKind::SquarenessCoercivity: missing = "sem Bc medido"; break;
    case PlotKind::SquarenessBcr: missing = "sem Bcr medido"; break;
    case PlotKind::SquarenessBrh: missing = "sem Brh de um laço processado ou sem Bc"; break;
    case PlotKind::Shape: missing = "sem sigmaHYS de um laço processado"; break;
    }
    std::string lines;
    // This list arrives whole, so the cap is applied here; the other notes receive a list of named
    // items with the full count beside it.
    const std::size_t named = std::min(leftOut.size(), notesKept);
    for (std::size_t i = 0; i < named; ++i) {
        const std::string_view name = samples.entry(leftOut[i]).sampleName;
        lines += "hysgraf: amostra ";
        // The place is shown counting from one: an unnamed sample at index 6 reads "7 (sem nome)".
        lines += name.empty() ? std::to_string(leftOut[i] + 1) + " (sem nome)" : reportDetail(name, 64);
        lines += " deixada de fora do gráfico " + std::string(plot) + ": " + std::string(missing) + '\n';
    }
    return lines + restLine(leftOut.size(), named, "amostra deixada", "amostras deixadas");
}

std::string leftOutNote(const InputNotes& notes)
{
    std::string lines;
    for (const LeftOutSample& sample : notes.firstLeftOut) {
        lines += "hysgraf: amostra ";
        // A row without a name can only be found by its line, so the line takes the name's place
        // instead of following it in parentheses.
        lines += sample.name.empty() ? "da linha " + std::to_string(sample.line)
                                     : reportDetail(sample.name, 64) + " (linha " + std::to_string(sample.line) + ")";
        lines += " deixada de fora: " + sampleProblemText(sample.problem, sample.column) + '\n';
    }
    return lines + restLine(notes.leftOutCount, notes.firstLeftOut.size(), "amostra deixada", "amostras deixadas");
}

// Records come before specimens, and each group closes with its own summary line, since the two
// are counted separately. A record has no specimen name here, just its line and column.
std::string leftOutSpecimensNote(const MagicMeasurementsResult& result)
{
    std::string lines;
    for (const LeftOutRecord& record : result.leftOutRecords)
        lines += "hysgraf: registro da linha " + std::to_string(record.line)
            + " deixado de fora: sem valor na coluna " + reportDetail(record.column) + '\n';
    lines += restLine(result.leftOutRecordCount, result.leftOutRecords.size(), "registro deixado", "registros deixados");
    for (const LeftOutSpecimen& specimen : result.leftOut) {
        lines += "hysgraf: espécime " + reportDetail(specimen.specimen, 64) + " deixado de fora: ";
        lines += problemText(specimen.problem);
        lines += '\n';
    }
    return lines + restLine(result.leftOutCount, result.leftOut.size(), "espécime deixado", "espécimes deixados");
}

// Rounds to a tenth and drops a zero tenth: 9.94 gives "9,9", 300 gives "300".
std::string temperatureText(double kelvin)
{
    char digits[48];
    std::snprintf(digits, sizeof digits, "%.1f", kelvin);
    std::string text(digits);
    // Must run before the point becomes a comma, or ".0" would never match. It also relies on
    // LC_NUMERIC staying "C", so that snprintf writes a point.
    if (text.ends_with(".0"))
        text.resize(text.size() - 2);
    // A small negative value such as -0.04 prints as "-0.0" and is cut to "-0" just above.
    if (text == "-0")
        text = "0";
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

std::string pointChoiceNote(const InputNotes& notes, const MagicChoices& choices)
{
    std::string lines;
    // A temperature was asked for, but the notes carry no record of a choice, so the option had no
    // effect on the points.
    if (choices.temperature && !notes.temperature)
        lines += "hysgraf: --temperature só escolhe pontos de arquivos MagIC e MicroMag: todos desenhados\n";
    if (notes.sources) {
        const SourceCounts& counts = *notes.sources;
        lines += "hysgraf: " + groupedCount(counts.fromParameters)
            + (counts.fromParameters == 1 ? " ponto" : " pontos") + " da tabela de parâmetros, "
            + groupedCount(counts.fromLoops) + " das curvas reduzidas (um espécime, uma fonte)\n";
    }
    if (notes.temperature) {
        const TemperatureChoice& choice = *notes.temperature;
        // nearest is set when the points were taken at another temperature than the one asked;
        // without it the choice needs no line. Both values are shown to a tenth.
        if (choice.nearest)
            lines += "hysgraf: nenhum ponto medido a 1 K de " + temperatureText(choice.asked) + " K; tomados os de "
                + temperatureText(*choice.nearest) + " K, a temperatura mais próxima\n";
        if (choice.withoutTemperature > 0)
            lines += "hysgraf: " + groupedCount(choice.withoutTemperature)
                + (choice.withoutTemperature == 1 ? " ponto sem temperatura deixado" : " pontos sem temperatura deixados")
                + " de fora (--temperature)\n";
    }
    return lines;
}

std::string unusedIrmNote(std::string_view fileName, std::uint64_t points)
{
    return "hysgraf: arquivo " + reportDetail(fileName, 200) + ": a curva de aquisição de IRM (" + groupedCount(points)
        + (points == 1 ? " ponto" : " pontos") + ") fica à parte, não usada; o Hcr vem da curva de campo reverso\n";
}

// The sentence is put together from what the file holds, by kind, and what the specimen is left
// with, by instead. Each kind's text must therefore read on after "não usado: " and before the
// semicolon.
std::string unusedRemanenceNote(std::string_view fileName, std::string_view specimen, CurveKind kind,
    HcrWithoutRemanence instead)
{
    std::string held;
    switch (kind) {
    case CurveKind::Unknown: held = "não é um arquivo de curva que o programa lê"; break;
    case CurveKind::HysteresisLoop: held = "tem um laço de histerese, não uma curva de campo reverso"; break;
    case CurveKind::Backfield: held = "tem uma curva de campo reverso"; break;
    case CurveKind::IrmAcquisition: held = "tem uma curva de aquisição de IRM, não uma curva de campo reverso"; break;
    case CurveKind::Forc: held = "tem curvas de reversão de primeira ordem (FORC), não uma curva de campo reverso"; break;
    }
    return "hysgraf: arquivo " + reportDetail(fileName, 200) + " não usado: " + held + "; o espécime "
        + reportDetail(specimen, 64)
        + (instead == HcrWithoutRemanence::MrhCurve ? " toma o Hcr da curva Mrh\n" : " fica sem Hcr\n");
}

} // namespace hysgraf
