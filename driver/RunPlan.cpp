#include "driver/RunPlan.h"

#include <filesystem>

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
    plan.csv = commandLine.csv;
    plan.diagram.axes = commandLine.logAxes ? AxisScale::Logarithmic : AxisScale::Linear;
    plan.diagram.mixingCurves = commandLine.curves;
    if (commandLine.format && !commandLine.outputPath)
        return {std::nullopt, "a opção --format precisa de -o ARQUIVO"};
    if (commandLine.csv && commandLine.outputPath == "-")
        return {std::nullopt, "-o - e --csv não podem ambos escrever na saída padrão"};
    if (commandLine.parameters && (commandLine.csv || commandLine.outputPath == "-"))
        return {std::nullopt, std::string(commandLine.csv ? "--csv" : "-o -")
                + " e --parameters não podem ambos escrever na saída padrão"};
    plan.parameters = commandLine.parameters;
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
        plan.figure = FigureFile{*kind, *commandLine.outputPath};
    }
    plan.window = !plan.csv && !plan.figure && !plan.parameters && !plan.loopsDirectory;
    return {plan, {}};
}

} // namespace hysgraf
