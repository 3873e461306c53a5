#include "driver/RunPlan.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "common/FileIdentity.h"
#include "common/Translation.h"
#include "print/LoopFigure.h"
#include "output/OutputFile.h"

namespace hysgraf {
namespace {

// Whether -o's file could be one of the loop figures of the same run: a name
// of their form in their directory (links followed). Which names the
// figures get is known only while the file is read, so every name of that
// form is refused before anything is read or written.
bool mayBeLoopFigure(const std::string& outputPath, const std::string& loopsDirectory, OutputKind kind)
{
    const std::optional<TargetPlace> place = targetPlace(outputPath);
    struct stat status {};
    return place && ::stat(loopsDirectory.c_str(), &status) == 0 && fileIdentity(status) == place->directory
        && isLoopFileName(place->name, loopFigureExtension(kind));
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

// T0/TA that --temperature-ratio takes: a specimen at half or twice the
// room's temperature is beyond what a room-temperature instrument measures.
constexpr double minimumTemperatureRatio = 0.5;
constexpr double maximumTemperatureRatio = 2;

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

// The resolution of --dpi: digits only, within the limits. 1200 dots per
// inch is what journals ask of line art; the image of a 160 x 120 mm page
// there already takes 170 MB.
std::optional<int> dotsPerInchValue(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.front() == '-' || error != std::errc() || end != text.data() + text.size()
        || value < minimumDotsPerInch || value > maximumDotsPerInch)
        return std::nullopt;
    return value;
}

// A plain decimal number with a point ("-0.5", "20", "1e3"), finite.
std::optional<double> decimalValue(std::string_view text)
{
    double value = 0;
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || std::fabs(value) > 1e30)
        return std::nullopt;
    return value;
}

// "LOW,HIGH", LOW below HIGH; both above 0 on a log axis.
std::optional<AxisRange> rangeValue(std::string_view text, AxisScale scale)
{
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const std::optional<double> low = decimalValue(text.substr(0, comma));
    const std::optional<double> high = decimalValue(text.substr(comma + 1));
    if (!low || !high || !(*low < *high) || (scale == AxisScale::Logarithmic && !(*low > 0)))
        return std::nullopt;
    // A window of single precision must still tell the two apart.
    if (!(static_cast<float>(*low) < static_cast<float>(*high)))
        return std::nullopt;
    return AxisRange{*low, *high};
}

// "120x90": width and height in mm, within the limits of a page.
std::optional<PageExtent> sizeValue(std::string_view text)
{
    const std::size_t times = text.find_first_of("xX");
    if (times == std::string_view::npos)
        return std::nullopt;
    const std::optional<double> width = decimalValue(text.substr(0, times));
    const std::optional<double> height = decimalValue(text.substr(times + 1));
    if (!width || !height || !(*width >= smallestPage.width && *width <= largestPage.width)
        || !(*height >= smallestPage.height && *height <= largestPage.height))
        return std::nullopt;
    return PageExtent{*width, *height};
}

// The print figure's layout from its options, or the bad option's line.
// Each range is in its axis' units and, on a log axis, above 0 (--log
// makes only the x axis of a kind other than day logarithmic).
std::string planPrintLayout(const PrintCommandLine& given, AxisScale xScale, AxisScale yScale, PrintLayout& layout)
{
    if (given.names) {
        constexpr std::pair<std::string_view, NameMode> nameModes[] = {
            {"all", NameMode::All}, {"none", NameMode::None}, {"auto", NameMode::Auto}};
        const std::optional<NameMode> mode = modeNamed(nameModes, *given.names);
        if (!mode)
            // Translators: {} is the value given (in all of these).
            return fillIn(translated("--names precisa de all, none ou auto: {}"), {shownValue(*given.names)});
        layout.names = *mode;
    }
    layout.title = given.title;
    const auto positive = [](AxisScale scale) {
        return std::string(scale == AxisScale::Logarithmic ? translated(", acima de 0 com --log") : "");
    };
    if (given.xRange) {
        layout.xRange = rangeValue(*given.xRange, xScale);
        if (!layout.xRange)
            // Translators: the first {} is empty or ", acima de 0 com --log", the second the value given.
            return fillIn(translated("--xrange precisa de dois números BAIXO,ALTO com BAIXO menor que ALTO (como 1,20{}): {}"),
                {positive(xScale), shownValue(*given.xRange)});
    }
    if (given.yRange) {
        layout.yRange = rangeValue(*given.yRange, yScale);
        if (!layout.yRange)
            return fillIn(translated("--yrange precisa de dois números BAIXO,ALTO com BAIXO menor que ALTO (como 0,0.6{}): {}"),
                {positive(yScale), shownValue(*given.yRange)});
    }
    if (given.size) {
        const std::optional<PageExtent> page = sizeValue(*given.size);
        if (!page)
            return fillIn(translated("--size precisa de LARGURAxALTURA em mm, de 60x50 a 1000x1000 (como 120x90): {}"),
                {shownValue(*given.size)});
        layout.page = *page;
    }
    return {};
}

} // namespace

PlanChoice planRun(const CommandLine& commandLine)
{
    RunPlan plan;
    if (commandLine.temperature) {
        plan.magic.temperature = temperatureValue(*commandLine.temperature);
        if (!plan.magic.temperature)
            return {std::nullopt,
                fillIn(translated("--temperature precisa de uma temperatura em K (um número não negativo, como 10 ou 77,5): {}"),
                    {shownValue(*commandLine.temperature)})};
    }
    plan.magic.source = commandLine.reduce ? CurveSource::Loops : CurveSource::ParametersTable;
    if (commandLine.drift) {
        const std::optional<DriftMode> mode = modeNamed(driftNames, *commandLine.drift);
        if (!mode)
            return {std::nullopt,
                fillIn(translated("--drift precisa de auto, none, positive, upper, symmetric, paramagnetic ou paramagnetic-only: {}"),
                    {shownValue(*commandLine.drift)})};
        plan.loops.drift = *mode;
    }
    if (commandLine.slope) {
        const std::optional<SlopeMode> mode = modeNamed(slopeNames, *commandLine.slope);
        if (!mode)
            return {std::nullopt,
                fillIn(translated("--slope precisa de auto, none, linear ou saturation: {}"), {shownValue(*commandLine.slope)})};
        plan.loops.slope = *mode;
    }
    if (commandLine.quality) {
        if (*commandLine.quality != "good" && *commandLine.quality != "all")
            return {std::nullopt, fillIn(translated("--quality precisa de good ou all: {}"), {shownValue(*commandLine.quality)})};
        plan.quality = *commandLine.quality == "good" ? LoopQuality::GoodOnly : LoopQuality::All;
    }
    if (commandLine.temperatureRatio) {
        const std::optional<double> ratio = temperatureValue(*commandLine.temperatureRatio);
        if (!ratio || !(*ratio >= minimumTemperatureRatio && *ratio <= maximumTemperatureRatio))
            return {std::nullopt,
                fillIn(translated("--temperature-ratio precisa de um número de 0,5 a 2 (T0/TA, como 1,02): {}"),
                    {shownValue(*commandLine.temperatureRatio)})};
        if (plan.loops.drift != DriftMode::Paramagnetic && plan.loops.drift != DriftMode::ParamagneticOnly)
            return {std::nullopt, translated("--temperature-ratio só vale com --drift paramagnetic ou paramagnetic-only")};
        plan.loops.temperatureRatio = ratio;
    }
    if (commandLine.slopeField) {
        const std::optional<SlopeField> field = slopeFieldValue(*commandLine.slopeField);
        if (!field)
            return {std::nullopt,
                fillIn(translated("--slope-field precisa de uma parte do campo máximo (como 70%) ou de um campo positivo "
                                  "(como 400mT ou 0.4T): {}"),
                    {shownValue(*commandLine.slopeField)})};
        plan.loops.slopeField = *field;
    }
    if (commandLine.plot) {
        const PlotKindName* kind = findPlotKind(*commandLine.plot);
        if (!kind)
            return {std::nullopt,
                fillIn(translated("--plot precisa de day, bc, bcr, brh ou shape: {}"), {shownValue(*commandLine.plot)})};
        plan.plot = kind->kind;
    }
    plan.csv = commandLine.csv;
    plan.diagram.axes = commandLine.logAxes ? AxisScale::Logarithmic : AxisScale::Linear;
    plan.diagram.mixingCurves = commandLine.curves;
    const AxisScale yScale = plan.plot == PlotKind::Day ? plan.diagram.axes : AxisScale::Linear;
    if (std::string problem = planPrintLayout(commandLine.print, plan.diagram.axes, yScale, plan.print); !problem.empty())
        return {std::nullopt, std::move(problem)};
    if (commandLine.format && !commandLine.outputPath && !commandLine.loopsDirectory)
        return {std::nullopt, translated("a opção --format precisa de -o ARQUIVO ou --loops DIRETÓRIO")};
    // Standard output under any of its names is "-" from here on, so that
    // every rule for "-" (reports on standard error, one thing on it) holds.
    const bool figureOnStandardOutput
        = commandLine.outputPath && namedDescriptor(*commandLine.outputPath) == STDOUT_FILENO;
    const std::string figureOption = commandLine.outputPath ? "-o " + *commandLine.outputPath : std::string();
    if (commandLine.csv && figureOnStandardOutput)
        // Translators: {} is an option that writes on standard output (in all three).
        return {std::nullopt, fillIn(translated("{} e --csv não podem ambos escrever na saída padrão"), {figureOption})};
    if (commandLine.parameters && (commandLine.csv || figureOnStandardOutput))
        return {std::nullopt, fillIn(translated("{} e --parameters não podem ambos escrever na saída padrão"),
                                  {commandLine.csv ? std::string("--csv") : figureOption})};
    if (commandLine.statistics && (commandLine.csv || commandLine.parameters || figureOnStandardOutput))
        return {std::nullopt, fillIn(translated("{} e --statistics não podem ambos escrever na saída padrão"),
                                  {commandLine.csv ? std::string("--csv") : commandLine.parameters ? std::string("--parameters") : figureOption})};
    plan.parameters = commandLine.parameters;
    plan.statistics = commandLine.statistics;
    plan.loopsDirectory = commandLine.loopsDirectory;
    // The loop figures' kind: --loops-format, else --format where no -o
    // takes it.
    const std::optional<std::string> loopsFormat
        = commandLine.loopsFormat ? commandLine.loopsFormat : !commandLine.outputPath ? commandLine.format : std::nullopt;
    if (loopsFormat) {
        const OutputKindRow* row = outputKindNamed(*loopsFormat);
        if (!row)
            // Translators: the option, the kinds it takes ("png, svg ou pdf"), the value given.
            return {std::nullopt, fillIn(translated("{} precisa de {}: {}"),
                                      {commandLine.loopsFormat ? "--loops-format" : "--format",
                                          outputKindNames(translated(" ou ")), shownValue(*loopsFormat)})};
        if (!commandLine.loopsDirectory)
            return {std::nullopt, translated("a opção --loops-format precisa de --loops DIRETÓRIO")};
        plan.loopsKind = row->kind;
    }
    if (commandLine.outputPath) {
        std::optional<OutputKind> kind;
        if (commandLine.format) {
            if (const OutputKindRow* row = outputKindNamed(*commandLine.format))
                kind = row->kind;
            else
                // Translators: the value given, then the kinds ("png, svg ou pdf").
                return {std::nullopt, fillIn(translated("formato desconhecido: {} (tipos: {})"),
                                          {*commandLine.format, outputKindNames(translated(" ou "))})};
        } else {
            kind = kindOfName(*commandLine.outputPath);
            if (!kind)
                // Translators: the file's name, the kinds ("png, svg ou pdf"), their extensions.
                return {std::nullopt, fillIn(translated("tipo de saída desconhecido: {} (tipos: {}; use a extensão {}, ou --format)"),
                                          {*commandLine.outputPath, outputKindNames(translated(" ou ")),
                                              outputKindExtensions(translated(" ou "))})};
        }
        plan.figure = FigureFile{*kind, figureOnStandardOutput ? std::string(OutputFile::standardOutput) : *commandLine.outputPath, {}};
        if (plan.loopsDirectory && mayBeLoopFigure(plan.figure->path, *plan.loopsDirectory, plan.loopsKind))
            // Translators: the -o option with its file, then the extension of the loop figures (".svg").
            return {std::nullopt, fillIn(translated("{} está no diretório de --loops com o nome de uma figura de laço (NOME{}), "
                                                    "que a substituiria ou seria substituída por ela"),
                                      {figureOption, loopFigureExtension(plan.loopsKind)})};
    }
    if (commandLine.dotsPerInch) {
        const bool loopsInPng = plan.loopsDirectory && plan.loopsKind == OutputKind::Png;
        if ((!plan.figure || plan.figure->kind != OutputKind::Png) && !loopsInPng)
            return {std::nullopt, translated("a opção --dpi só vale com uma figura PNG (-o ARQUIVO.png)")};
        const std::optional<int> dotsPerInch = dotsPerInchValue(*commandLine.dotsPerInch);
        if (!dotsPerInch)
            // Translators: the least and the greatest resolution, then the value given.
            return {std::nullopt, fillIn(translated("--dpi precisa de um número inteiro de {} a {} (pontos por polegada): {}"),
                                      {std::to_string(minimumDotsPerInch), std::to_string(maximumDotsPerInch),
                                          shownValue(*commandLine.dotsPerInch)})};
        if (plan.figure && plan.figure->kind == OutputKind::Png)
            plan.figure->dotsPerInch = dotsPerInch;
        if (loopsInPng)
            plan.loopsDotsPerInch = *dotsPerInch;
    }
    // Standard input is read once: a second "-" would find it empty.
    const auto standardInputs = std::count(commandLine.addedInputs.begin(), commandLine.addedInputs.end(), "-")
        + (namesStandardInput(commandLine.argumentText) ? 1 : 0);
    if (standardInputs > 1)
        return {std::nullopt, translated("a entrada padrão (-) só pode ser lida uma vez")};
    plan.addedInputs = commandLine.addedInputs;
    plan.unusableRows = commandLine.keepGoing ? UnusableRows::PassOver : UnusableRows::EndTheRun;
    plan.groupBy = commandLine.groupBy.value_or(std::string());
    plan.window = !plan.csv && !plan.figure && !plan.parameters && !plan.statistics && !plan.loopsDirectory;
    return {plan, {}};
}

} // namespace hysgraf
