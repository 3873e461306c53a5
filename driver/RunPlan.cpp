#include "driver/RunPlan.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "common/FileIdentity.h"
#include "loops/LoopFigure.h"
#include "output/OutputFile.h"

namespace hysgraf {
namespace {

constexpr std::string_view kindNames = "png, svg ou pdf";

// ASCII letters only: file names are bytes, not text in some locale.
std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::optional<OutputKind> kindNamed(std::string_view name)
{
    const std::string lower = lowerCase(name);
    if (lower == "png")
        return OutputKind::Png;
    if (lower == "svg")
        return OutputKind::Svg;
    if (lower == "pdf")
        return OutputKind::Pdf;
    return std::nullopt;
}

// Whether -o's file could be one of the loop figures of the same run: a name
// of their form in their directory (links followed). Which names the
// figures get is known only while the file is read, so every name of that
// form is refused before anything is read or written.
bool mayBeLoopFigure(const std::string& outputPath, const std::string& loopsDirectory)
{
    const std::optional<TargetPlace> place = targetPlace(outputPath);
    struct stat status {};
    return place && ::stat(loopsDirectory.c_str(), &status) == 0 && fileIdentity(status) == place->directory
        && isLoopFileName(place->name);
}

// The temperature of --temperature, in K: a plain decimal number, with a
// point or (as Portuguese writes it) a comma; none when it is not one.
std::optional<double> temperatureValue(std::string text)
{
    if (text.find('.') == std::string::npos && std::count(text.begin(), text.end(), ',') == 1)
        text[text.find(',')] = '.';
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A value as a report may show it: no control character reaches the
// terminal.
std::string shownValue(std::string_view value)
{
    std::string text(value.substr(0, 64));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

constexpr std::pair<std::string_view, DriftMode> driftNames[] = {{"auto", DriftMode::Automatic},
    {"none", DriftMode::None}, {"positive", DriftMode::PositiveField}, {"upper", DriftMode::UpperBranch},
    {"symmetric", DriftMode::Symmetric}, {"paramagnetic", DriftMode::Paramagnetic},
    {"paramagnetic-only", DriftMode::ParamagneticOnly}};
constexpr std::pair<std::string_view, SlopeMode> slopeNames[] = {{"auto", SlopeMode::Automatic},
    {"none", SlopeMode::None}, {"linear", SlopeMode::Linear}, {"saturation", SlopeMode::Saturation}};

template <typename Mode, std::size_t n>
std::optional<Mode> modeNamed(const std::pair<std::string_view, Mode> (&names)[n], std::string_view text)
{
    for (const auto& [name, mode] : names)
        if (name == text)
            return mode;
    return std::nullopt;
}

// "70%": a share of the peak field; "400mT", "0.4T": a field in T. The
// number is plain decimal (a comma for the point too), above 0; a share
// below 100 %.
std::optional<SlopeField> slopeFieldValue(std::string_view text)
{
    struct Unit {
        std::string_view suffix;
        SlopeField::Kind kind;
        double factor;
    };
    constexpr Unit units[] = {{"%", SlopeField::Kind::ShareOfPeak, 100}, {"mT", SlopeField::Kind::Field, 1000},
        {"T", SlopeField::Kind::Field, 1}};
    for (const Unit& unit : units) {
        if (!text.ends_with(unit.suffix))
            continue;
        const std::optional<double> number = temperatureValue(std::string(text.substr(0, text.size() - unit.suffix.size())));
        if (!number || !(*number > 0) || (unit.kind == SlopeField::Kind::ShareOfPeak && !(*number < 100)))
            return std::nullopt;
        return SlopeField {unit.kind, *number / unit.factor};
    }
    return std::nullopt;
}

} // namespace

std::optional<OutputKind> kindOfName(std::string_view path)
{
    // As std::filesystem sees it: "a.b/c" and ".svg" have none, "c." has ".".
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension.empty())
        return OutputKind::Png;
    return kindNamed(std::string_view(extension).substr(1));
}

PlanChoice planRun(const CommandLine& commandLine)
{
    RunPlan plan;
    if (commandLine.temperature) {
        plan.magic.temperature = temperatureValue(*commandLine.temperature);
        if (!plan.magic.temperature)
            return {std::nullopt, "--temperature precisa de uma temperatura em K (um número não negativo, como 10 ou 77,5): "
                    + shownValue(*commandLine.temperature)};
    }
    plan.magic.source = commandLine.reduce ? CurveSource::Loops : CurveSource::ParametersTable;
    if (commandLine.drift) {
        const std::optional<DriftMode> mode = modeNamed(driftNames, *commandLine.drift);
        if (!mode)
            return {std::nullopt, "--drift precisa de auto, none, positive, upper, symmetric, paramagnetic ou paramagnetic-only: "
                    + shownValue(*commandLine.drift)};
        plan.loops.drift = *mode;
    }
    if (commandLine.slope) {
        const std::optional<SlopeMode> mode = modeNamed(slopeNames, *commandLine.slope);
        if (!mode)
            return {std::nullopt, "--slope precisa de auto, none, linear ou saturation: " + shownValue(*commandLine.slope)};
        plan.loops.slope = *mode;
    }
    if (commandLine.quality) {
        if (*commandLine.quality != "good" && *commandLine.quality != "all")
            return {std::nullopt, "--quality precisa de good ou all: " + shownValue(*commandLine.quality)};
        plan.quality = *commandLine.quality == "good" ? LoopQuality::GoodOnly : LoopQuality::All;
    }
    if (commandLine.slopeField) {
        const std::optional<SlopeField> field = slopeFieldValue(*commandLine.slopeField);
        if (!field)
            return {std::nullopt, "--slope-field precisa de uma parte do campo máximo (como 70%) ou de um campo positivo (como 400mT ou 0.4T): "
                    + shownValue(*commandLine.slopeField)};
        plan.loops.slopeField = *field;
    }
    if (commandLine.plot) {
        const PlotKindName* kind = findPlotKind(*commandLine.plot);
        if (!kind)
            return {std::nullopt, "--plot precisa de day, bc, bcr, brh ou shape: " + shownValue(*commandLine.plot)};
        plan.plot = kind->kind;
    }
    plan.csv = commandLine.csv;
    plan.diagram.axes = commandLine.logAxes ? AxisScale::Logarithmic : AxisScale::Linear;
    plan.diagram.mixingCurves = commandLine.curves;
    if (commandLine.format && !commandLine.outputPath)
        return {std::nullopt, "a opção --format precisa de -o ARQUIVO"};
    // Standard output under any of its names is "-" from here on, so that
    // every rule for "-" (reports on standard error, one thing on it) holds.
    const bool figureOnStandardOutput
        = commandLine.outputPath && namedDescriptor(*commandLine.outputPath) == STDOUT_FILENO;
    const std::string figureOption = commandLine.outputPath ? "-o " + *commandLine.outputPath : std::string();
    if (commandLine.csv && figureOnStandardOutput)
        return {std::nullopt, figureOption + " e --csv não podem ambos escrever na saída padrão"};
    if (commandLine.parameters && (commandLine.csv || figureOnStandardOutput))
        return {std::nullopt, (commandLine.csv ? std::string("--csv") : figureOption)
                + " e --parameters não podem ambos escrever na saída padrão"};
    if (commandLine.statistics && (commandLine.csv || commandLine.parameters || figureOnStandardOutput))
        return {std::nullopt, (commandLine.csv ? std::string("--csv") : commandLine.parameters ? std::string("--parameters") : figureOption)
                + " e --statistics não podem ambos escrever na saída padrão"};
    plan.parameters = commandLine.parameters;
    plan.statistics = commandLine.statistics;
    plan.loopsDirectory = commandLine.loopsDirectory;
    if (commandLine.outputPath) {
        std::optional<OutputKind> kind;
        if (commandLine.format) {
            kind = kindNamed(*commandLine.format);
            if (!kind)
                return {std::nullopt, "formato desconhecido: " + *commandLine.format + " (tipos: " + std::string(kindNames) + ")"};
        } else {
            kind = kindOfName(*commandLine.outputPath);
            if (!kind)
                return {std::nullopt, "tipo de saída desconhecido: " + *commandLine.outputPath
                        + " (tipos: " + std::string(kindNames) + "; use a extensão .png, .svg ou .pdf, ou --format)"};
        }
        plan.figure = FigureFile{*kind, figureOnStandardOutput ? std::string(OutputFile::standardOutput) : *commandLine.outputPath};
        if (plan.loopsDirectory && mayBeLoopFigure(plan.figure->path, *plan.loopsDirectory))
            return {std::nullopt, figureOption + " está no diretório de --loops com o nome de uma figura de laço"
                    " (NOME.svg), que a substituiria ou seria substituída por ela"};
    }
    // Standard input is read once: a second "-" would find it empty.
    const auto standardInputs = std::count(commandLine.addedInputs.begin(), commandLine.addedInputs.end(), "-")
        + (namesStandardInput(commandLine.argumentText) ? 1 : 0);
    if (standardInputs > 1)
        return {std::nullopt, "a entrada padrão (-) só pode ser lida uma vez"};
    plan.addedInputs = commandLine.addedInputs;
    plan.unusableRows = commandLine.keepGoing ? UnusableRows::PassOver : UnusableRows::EndTheRun;
    plan.window = !plan.csv && !plan.figure && !plan.parameters && !plan.statistics && !plan.loopsDirectory;
    return {plan, {}};
}

} // namespace hysgraf
