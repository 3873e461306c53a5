#include "driver/LeftOutNote.h"

#include <algorithm>
#include <cstdio>

#include "common/FatalError.h"
#include "common/Translation.h"

namespace hysgraf {
namespace {

// "999 980": digits in groups of three, as the language sets a count (a
// space between the groups in Portuguese).
std::string groupedCount(std::uint64_t count)
{
    // Translators: what stands between groups of three digits of a count ("999 980").
    const std::string_view separator = translatedInContext("separador de milhares", " ");
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += separator;
        grouped += digits[i];
    }
    return grouped;
}

// What a line sums up when some of its kind were not named.
enum class LeftOutKind { Sample, Record, Specimen };

// The line after the named ones, when some were not named.
std::string restLine(std::uint64_t count, std::size_t named, LeftOutKind kind)
{
    if (count <= named)
        return {};
    const std::uint64_t rest = count - named;
    const char* pattern = "";
    switch (kind) {
    case LeftOutKind::Sample:
        pattern = translatedPlural("e mais {} amostra deixada de fora", "e mais {} amostras deixadas de fora", rest);
        break;
    case LeftOutKind::Record:
        pattern = translatedPlural("e mais {} registro deixado de fora", "e mais {} registros deixados de fora", rest);
        break;
    case LeftOutKind::Specimen:
        pattern = translatedPlural("e mais {} espécime deixado de fora", "e mais {} espécimes deixados de fora", rest);
        break;
    }
    return "hysgraf: " + fillIn(pattern, {groupedCount(rest)}) + '\n';
}

// Why a specimen was not reduced, translated; an empty message id would
// give the catalog's header instead.
std::string_view reductionReason(ReductionProblem problem)
{
    const char* const reason = problemText(problem);
    return *reason == '\0' ? std::string_view() : std::string_view(translated(reason));
}

} // namespace

std::string sampleProblemText(SampleProblem problem, std::string_view column)
{
    switch (problem) {
    case SampleProblem::MissingValue:
        if (column.empty())
            return translated("valores incompletos");
        // Translators: {} is the header of a column of the table.
        return fillIn(translated("sem valor na coluna {}"), {reportDetail(column)});
    case SampleProblem::HcZero: return translated("Hc nulo: a razão Hcr/Hc não se forma");
    case SampleProblem::MsZero: return translated("Ms nulo: a razão Mrs/Ms não se forma");
    case SampleProblem::HcBelowSingle:
        return translated("Hc abaixo da precisão simples, lido como 0: a razão Hcr/Hc não se forma");
    case SampleProblem::MsBelowSingle:
        return translated("Ms abaixo da precisão simples, lido como 0: a razão Mrs/Ms não se forma");
    case SampleProblem::HcErrorEqualsValue: return translated("erro de Hc igual ao valor: a razão Hcr/Hc não se forma");
    case SampleProblem::MsErrorEqualsValue: return translated("erro de Ms igual ao valor: a razão Mrs/Ms não se forma");
    }
    return {};
}

std::string leftOutOfPlotNote(const SampleSet& samples, std::span<const std::size_t> leftOut, PlotKind kind)
{
    std::string_view plot;
    std::string_view missing;
    for (const PlotKindName& name : plotKindNames)
        if (name.kind == kind)
            plot = name.name;
    switch (kind) {
    case PlotKind::Day: break;
    case PlotKind::SquarenessCoercivity: missing = translated("sem Bc medido"); break;
    case PlotKind::SquarenessBcr: missing = translated("sem Bcr medido"); break;
    case PlotKind::SquarenessBrh: missing = translated("sem Brh de um laço processado ou sem Bc"); break;
    case PlotKind::Shape: missing = translated("sem sigmaHYS de um laço processado"); break;
    }
    std::string lines;
    const std::size_t named = std::min(leftOut.size(), notesKept);
    for (std::size_t i = 0; i < named; ++i) {
        const std::string_view name = samples.entry(leftOut[i]).sampleName;
        lines += "hysgraf: ";
        if (name.empty())
            // Translators: the sample's place in the figure's list, the plot's --plot name, the value missing.
            lines += fillIn(translated("amostra {} (sem nome) deixada de fora do gráfico {}: {}"),
                {std::to_string(leftOut[i] + 1), plot, missing});
        else
            // Translators: the sample's name, the plot's --plot name, the value missing.
            lines += fillIn(translated("amostra {} deixada de fora do gráfico {}: {}"),
                {reportDetail(name, 64), plot, missing});
        lines += '\n';
    }
    return lines + restLine(leftOut.size(), named, LeftOutKind::Sample);
}

std::string leftOutNote(const InputNotes& notes)
{
    std::string lines;
    for (const LeftOutSample& sample : notes.firstLeftOut) {
        const std::string reason = sampleProblemText(sample.problem, sample.column);
        lines += "hysgraf: ";
        if (sample.name.empty())
            // Translators: the line of the table, the reason.
            lines += fillIn(translated("amostra da linha {} deixada de fora: {}"), {std::to_string(sample.line), reason});
        else
            // Translators: the sample's name, the line of the table, the reason.
            lines += fillIn(translated("amostra {} (linha {}) deixada de fora: {}"),
                {reportDetail(sample.name, 64), std::to_string(sample.line), reason});
        lines += '\n';
    }
    return lines + restLine(notes.leftOutCount, notes.firstLeftOut.size(), LeftOutKind::Sample);
}

std::string leftOutSpecimensNote(const MagicMeasurementsResult& result)
{
    std::string lines;
    for (const LeftOutRecord& record : result.leftOutRecords)
        // Translators: the line of the table, the header of the column.
        lines += "hysgraf: "
            + fillIn(translated("registro da linha {} deixado de fora: sem valor na coluna {}"),
                {std::to_string(record.line), reportDetail(record.column)})
            + '\n';
    lines += restLine(result.leftOutRecordCount, result.leftOutRecords.size(), LeftOutKind::Record);
    for (const LeftOutSpecimen& specimen : result.leftOut)
        // Translators: the specimen's name, the reason.
        lines += "hysgraf: "
            + fillIn(translated("espécime {} deixado de fora: {}"),
                {reportDetail(specimen.specimen, 64), reductionReason(specimen.problem)})
            + '\n';
    return lines + restLine(result.leftOutCount, result.leftOut.size(), LeftOutKind::Specimen);
}

std::string temperatureText(double kelvin)
{
    char digits[48];
    std::snprintf(digits, sizeof digits, "%.1f", kelvin);
    std::string text(digits);
    if (text.ends_with(".0"))
        text.resize(text.size() - 2);
    if (text == "-0")
        text = "0";
    const std::size_t point = text.find('.');
    if (point != std::string::npos)
        text.replace(point, 1, translatedInContext("marca decimal", ","));
    return text;
}

std::string pointChoiceNote(const InputNotes& notes, const MagicChoices& choices)
{
    std::string lines;
    if (choices.temperature && !notes.temperature)
        lines += "hysgraf: " + std::string(translated("--temperature só escolhe pontos de arquivos MagIC e MicroMag: todos desenhados")) + '\n';
    if (notes.sources) {
        const SourceCounts& counts = *notes.sources;
        // Translators: the points from the table of parameters, then those from the curves.
        lines += "hysgraf: "
            + fillIn(translatedPlural("{} ponto da tabela de parâmetros, {} das curvas reduzidas (um espécime, uma fonte)",
                         "{} pontos da tabela de parâmetros, {} das curvas reduzidas (um espécime, uma fonte)",
                         counts.fromParameters),
                {groupedCount(counts.fromParameters), groupedCount(counts.fromLoops)})
            + '\n';
    }
    if (notes.temperature) {
        const TemperatureChoice& choice = *notes.temperature;
        if (choice.nearest)
            // Translators: the temperature asked, then the nearest one measured.
            lines += "hysgraf: "
                + fillIn(translated("nenhum ponto medido a 1 K de {} K; tomados os de {} K, a temperatura mais próxima"),
                    {temperatureText(choice.asked), temperatureText(*choice.nearest)})
                + '\n';
        if (choice.withoutTemperature > 0)
            lines += "hysgraf: "
                + fillIn(translatedPlural("{} ponto sem temperatura deixado de fora (--temperature)",
                             "{} pontos sem temperatura deixados de fora (--temperature)", choice.withoutTemperature),
                    {groupedCount(choice.withoutTemperature)})
                + '\n';
    }
    return lines;
}

std::string unusedIrmNote(std::string_view fileName, std::uint64_t points)
{
    // Translators: the file's name, then the number of points of its IRM acquisition curve.
    return "hysgraf: "
        + fillIn(translatedPlural(
                     "arquivo {}: a curva de aquisição de IRM ({} ponto) fica à parte, não usada; o Hcr vem da curva de campo reverso",
                     "arquivo {}: a curva de aquisição de IRM ({} pontos) fica à parte, não usada; o Hcr vem da curva de campo reverso",
                     points),
            {reportDetail(fileName, 200), groupedCount(points)})
        + '\n';
}

std::string unusedRemanenceNote(std::string_view fileName, std::string_view specimen, CurveKind kind,
    HcrWithoutRemanence instead)
{
    std::string_view held;
    switch (kind) {
    case CurveKind::Unknown: held = translated("não é um arquivo de curva que o programa lê"); break;
    case CurveKind::HysteresisLoop: held = translated("tem um laço de histerese, não uma curva de campo reverso"); break;
    case CurveKind::Backfield: held = translated("tem uma curva de campo reverso"); break;
    case CurveKind::IrmAcquisition:
        held = translated("tem uma curva de aquisição de IRM, não uma curva de campo reverso");
        break;
    case CurveKind::Forc:
        held = translated("tem curvas de reversão de primeira ordem (FORC), não uma curva de campo reverso");
        break;
    }
    // Translators: the file's name, what it holds, the specimen's name.
    const char* const pattern = instead == HcrWithoutRemanence::MrhCurve
        ? translated("arquivo {} não usado: {}; o espécime {} toma o Hcr da curva Mrh")
        : translated("arquivo {} não usado: {}; o espécime {} fica sem Hcr");
    return "hysgraf: " + fillIn(pattern, {reportDetail(fileName, 200), held, reportDetail(specimen, 64)}) + '\n';
}

} // namespace hysgraf
