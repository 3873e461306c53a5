#include "driver/CommandLine.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "common/Translation.h"
#include "driver/OutputKinds.h"
#include "input/InstrumentCurve.h"

namespace hysgraf {
namespace {

enum class Option { Csv, Parameters, Loops, Curves, Log, Output, Format, Add, KeepGoing, Temperature, Reduce, Units,
    Drift, Slope, SlopeField, Statistics, Quality, Sf, Variforc, ForcGrid, ForcDrift, FirstPoint, LowerBranch, Help,
    Version, Names, Title, XRange, YRange, Size, GroupBy, Extend, TemperatureRatio, LoopsFormat, Dpi, Plot };

struct OptionSpelling {
    std::string_view name;
    Option option;
    // What the value is, as the report of a missing one says it: a literal
    // marked for the catalog, translated there; empty for an option that
    // takes none. A long option with a value also takes it joined by "="
    // ("--loops=DIR").
    std::string_view value;
};

constexpr std::array<OptionSpelling, 38> spellings = {{
    {"--csv", Option::Csv, {}},
    {"--parameters", Option::Parameters, {}},
    {"--statistics", Option::Statistics, {}},
    {"--loops", Option::Loops, translatable("um diretório")},
    {"--curves", Option::Curves, {}},
    {"--log", Option::Log, {}},
    {"-o", Option::Output, translatable("um nome de arquivo")},
    {"--output", Option::Output, translatable("um nome de arquivo")},
    {"--format", Option::Format, translatable("um tipo")}, // and the kinds, listed from their table
    {"--add", Option::Add, translatable("um nome de arquivo ou diretório")},
    {"--keep-going", Option::KeepGoing, {}},
    {"--temperature", Option::Temperature, translatable("uma temperatura em K")},
    {"--reduce", Option::Reduce, {}},
    {"--units", Option::Units, translatable("as unidades do campo e do momento (como mT,emu)")},
    {"--drift", Option::Drift, translatable("uma correção de deriva")},
    {"--slope", Option::Slope, translatable("uma correção de campo alto")},
    {"--slope-field", Option::SlopeField, translatable("um campo (como 70%, 400mT ou 0.4T)")},
    {"--quality", Option::Quality, translatable("uma qualidade (good ou all)")},
    {"--sf", Option::Sf, translatable("um fator de suavização (1 a 50)")},
    {"--variforc", Option::Variforc, translatable("os fatores Sc0,Sc1,Sb0,Sb1,LAMBDA")},
    {"--forc-grid", Option::ForcGrid, translatable("um nome de arquivo")},
    {"--forc-drift", Option::ForcDrift, translatable("uma correção (none, linear ou cubic)")},
    {"--first-point", Option::FirstPoint, translatable("um tratamento (keep, replace ou drop)")},
    {"--lower-branch", Option::LowerBranch, {}},
    {"-h", Option::Help, {}},
    {"--help", Option::Help, {}},
    {"--version", Option::Version, {}},
    {"--names", Option::Names, translatable("uma escolha (all, none ou auto)")},
    {"--title", Option::Title, translatable("um título (vazio para nenhum)")},
    {"--xrange", Option::XRange, translatable("os limites BAIXO,ALTO do eixo x")},
    {"--yrange", Option::YRange, translatable("os limites BAIXO,ALTO do eixo y")},
    {"--size", Option::Size, translatable("um tamanho LARGURAxALTURA em mm (como 120x90)")},
    {"--group-by", Option::GroupBy, translatable("o nome de uma coluna")},
    {"--extend", Option::Extend, {}},
    {"--temperature-ratio", Option::TemperatureRatio, translatable("uma razão de temperaturas (como 1,02)")},
    {"--loops-format", Option::LoopsFormat, translatable("um tipo (svg, pdf ou png)")},
    {"--dpi", Option::Dpi, translatable("uma resolução em pontos por polegada")},
    {"--plot", Option::Plot, translatable("um tipo de gráfico (day, bc, bcr, brh ou shape)")},
}};

const OptionSpelling* findSpelling(std::string_view name)
{
    const auto found = std::find_if(spellings.begin(), spellings.end(), [&](const OptionSpelling& s) { return s.name == name; });
    return found == spellings.end() ? nullptr : &*found;
}

// The edit distance of optimal string alignment (insertions, deletions,
// substitutions and swaps of neighbours), or `bound` + 1 once it is known to
// be above `bound`; the rows are as long as `b`, which is an option's name.
std::size_t editDistance(std::string_view a, std::string_view b, std::size_t bound)
{
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > bound)
        return bound + 1;
    std::vector<std::size_t> beforePrevious(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        std::size_t rowLeast = current[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                current[j] = std::min(current[j], beforePrevious[j - 2] + 1);
            rowLeast = std::min(rowLeast, current[j]);
        }
        if (rowLeast > bound)
            return bound + 1;
        std::swap(beforePrevious, previous);
        std::swap(previous, current);
    }
    return std::min(previous[b.size()], bound + 1);
}

// The option a mistyped one was probably meant to be, from its name
// without dashes, value and capitals: the nearest name, at most two edits
// away and fewer edits than half its length ("--curve", "--CSV", "--cvs",
// but not "-x" for "-o"); or else the one name it begins ("--param").
std::optional<std::string_view> nearestOption(std::string_view word)
{
    constexpr std::size_t bound = 2;
    std::optional<std::string_view> nearest;
    std::size_t nearestDistance = bound + 1;
    for (const OptionSpelling& spelling : spellings) {
        const std::string_view name = spelling.name.substr(spelling.name.find_first_not_of('-'));
        const std::size_t distance = editDistance(word, name, bound);
        if (distance < nearestDistance && 2 * distance < name.size()) {
            nearest = spelling.name;
            nearestDistance = distance;
        }
    }
    if (nearest || word.size() < 2)
        return nearest;
    // Not close to any, but the beginning of one name only: the program
    // takes no abbreviation, as some others do ("--param"). A single letter
    // is too little to tell what was meant.
    for (const OptionSpelling& spelling : spellings) {
        const std::string_view name = spelling.name.substr(spelling.name.find_first_not_of('-'));
        if (name.starts_with(word)) {
            if (nearest && findSpelling(*nearest)->option != spelling.option)
                return std::nullopt;
            if (!nearest || name.size() > nearest->size())
                nearest = spelling.name;
        }
    }
    return nearest;
}

// An argument as a report may show it: no control character reaches the
// terminal.
std::string shown(std::string_view argument)
{
    std::string text(argument);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return text;
}

std::string unknownOption(std::string_view argument)
{
    // Translators: {} is the argument as given.
    const std::string problem = fillIn(translated("opção desconhecida: {}"), {shown(argument)});
    // Translators: the argument as given, then the option it was probably meant to be.
    const char* const meantPattern = translated("opção desconhecida: {}; você quis dizer {}?");
    // The name without its dashes, its value and its capitals.
    std::string word(argument.substr(0, argument.find('=')));
    word.erase(0, std::min(word.find_first_not_of('-'), word.size()));
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // A long option with one dash ("-output") is that option, before it is
    // a short one with its value run on, as other programs take it
    // ("-ox.png", "-o=x.png"): the value goes in the next argument here.
    if (const OptionSpelling* spelling = findSpelling("--" + word); spelling != nullptr)
        return fillIn(meantPattern, {shown(argument), spelling->name});
    for (const OptionSpelling& spelling : spellings) {
        if (spelling.name.size() == 2 && !spelling.value.empty() && argument.size() > 2 && argument.starts_with(spelling.name)) {
            std::string_view value = argument.substr(2);
            if (value.size() > 1 && value.front() == '=')
                value.remove_prefix(1);
            return fillIn(meantPattern, {shown(argument), std::string(spelling.name) + " " + shown(value)});
        }
    }
    if (const std::optional<std::string_view> meant = nearestOption(word))
        return fillIn(meantPattern, {shown(argument), *meant});
    return problem;
}

} // namespace

CommandLine parseCommandLine(std::span<const std::string_view> arguments)
{
    CommandLine line;
    const auto refuse = [&](std::string problem) {
        line.action = Action::BadOption;
        line.problem = std::move(problem);
        return line;
    };
    std::size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--") {
            ++i;
            break;
        }
        if (argument.size() < 2 || argument.front() != '-')
            break;
        const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
        const OptionSpelling* spelling = findSpelling(argument.substr(0, equals));
        if (spelling == nullptr)
            return refuse(unknownOption(argument));
        std::optional<std::string> value;
        if (equals != std::string_view::npos) {
            if (spelling->value.empty())
                // Translators: {} is the option's name.
                return refuse(fillIn(translated("a opção {} não leva valor"), {spelling->name}));
            value = std::string(argument.substr(equals + 1));
        } else if (!spelling->value.empty()) {
            if (i + 1 == arguments.size())
                // Translators: the option's name, then what its value is ("um diretório").
                return refuse(fillIn(translated("a opção {} precisa de {}"),
                                  {spelling->name, translated(spelling->value.data())})
                    + (spelling->option == Option::Format ? " (" + outputKindNames(translated(" ou ")) + ")" : std::string()));
            value = std::string(arguments[++i]);
        }
        switch (spelling->option) {
        case Option::Csv: line.csv = true; break;
        case Option::Parameters: line.parameters = true; break;
        case Option::Statistics: line.statistics = true; break;
        case Option::Loops: line.loopsDirectory = std::move(value); break;
        case Option::Curves: line.curves = true; break;
        case Option::Log: line.logAxes = true; break;
        case Option::Output: line.outputPath = std::move(value); break;
        case Option::Format: line.format = std::move(value); break;
        case Option::Add:
            if (value->empty())
                return refuse(translated("o nome de arquivo de --add está vazio"));
            line.addedInputs.push_back(std::move(*value));
            break;
        case Option::KeepGoing: line.keepGoing = true; break;
        case Option::Temperature: line.temperature = std::move(value); break;
        case Option::Reduce: line.reduce = true; break;
        case Option::Units: line.units = std::move(value); break;
        case Option::Drift: line.drift = std::move(value); break;
        case Option::Slope: line.slope = std::move(value); break;
        case Option::SlopeField: line.slopeField = std::move(value); break;
        case Option::Quality: line.quality = std::move(value); break;
        case Option::TemperatureRatio: line.temperatureRatio = std::move(value); break;
        case Option::LoopsFormat: line.loopsFormat = std::move(value); break;
        case Option::Sf: line.forc.smoothingFactor = std::move(value); break;
        case Option::Variforc: line.forc.variforc = std::move(value); break;
        case Option::ForcGrid: line.forc.gridFile = std::move(value); break;
        case Option::ForcDrift: line.forc.drift = std::move(value); break;
        case Option::FirstPoint: line.forc.firstPoint = std::move(value); break;
        case Option::LowerBranch: line.forc.subtractLowerBranch = true; break;
        case Option::Extend: line.forc.extend = true; break;
        case Option::Help: line.action = Action::Help; return line;
        case Option::Version: line.action = Action::Version; return line;
        case Option::Names: line.print.names = std::move(value); break;
        case Option::Title: line.print.title = std::move(value); break;
        case Option::XRange: line.print.xRange = std::move(value); break;
        case Option::YRange: line.print.yRange = std::move(value); break;
        case Option::Size: line.print.size = std::move(value); break;
        case Option::GroupBy:
            if (value->empty())
                return refuse(translated("o nome de coluna de --group-by está vazio"));
            line.groupBy = std::move(value);
            break;
        case Option::Dpi: line.dotsPerInch = std::move(value); break;
        case Option::Plot: line.plot = std::move(value); break;
        }
    }
    if (line.loopsDirectory && line.loopsDirectory->empty())
        return refuse(translated("o nome do diretório de --loops está vazio"));
    if (line.outputPath && line.outputPath->empty())
        return refuse(translated("o nome do arquivo de saída está vazio"));
    if (line.units && !parseUnitsPair(*line.units))
        // Translators: {} is the value given.
        return refuse(fillIn(translated("unidades desconhecidas em --units: {} (campo: T, mT, Oe, G ou A/m; momento: "
                                        "Am2, mAm2, emu ou memu)"),
            {shown(*line.units)}));
    for (std::size_t first = i; i < arguments.size(); ++i) {
        if (i > first)
            line.argumentText += ' ';
        line.argumentText += arguments[i];
    }
    return line;
}

bool namesStandardInput(std::string_view argumentText)
{
    const std::size_t start = argumentText.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return false;
    argumentText.remove_prefix(start);
    return argumentText.substr(0, argumentText.find_first_of(std::string_view("\r\0", 2))) == "-";
}

std::string completeDataFileName(std::string_view argumentText)
{
    const std::size_t start = argumentText.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return {};
    argumentText.remove_prefix(start);
    argumentText = argumentText.substr(0, argumentText.find_first_of(std::string_view("\r\0", 2)));

    std::string name(argumentText);
    for (char& c : name) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    if (!name.empty() && name.find('.') == std::string::npos)
        name += ".VSM";
    return name;
}

} // namespace hysgraf
