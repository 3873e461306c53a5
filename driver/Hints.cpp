#include "driver/Hints.h"

#include <array>
#include <cstdio>
#include <utility>

#include "common/FatalError.h"
#include "common/Translation.h"
#include "input/InputFile.h"

namespace hysgraf {

bool holdsBareLineFeeds(ByteSource& bytes)
{
    std::array<unsigned char, 64 * 1024> block{};
    unsigned char previous = 0;
    for (;;) {
        const std::size_t count = bytes.read(block);
        if (count == 0)
            return false;
        for (std::size_t i = 0; i < count; ++i) {
            if (block[i] == '\n' && previous != '\r')
                return true;
            previous = block[i];
        }
    }
}

std::string lineEndHint()
{
    return translated("nenhuma amostra foi lida: as linhas do arquivo terminam só em LF, e o arquivo de medidas "
                      "precisa de fins de linha CR LF");
}

std::optional<std::string> optionAfterNameHint(std::string_view argumentText)
{
    // The first word is the name the user meant; one of the words after it
    // that looks like an option was probably meant as one.
    std::size_t start = argumentText.find(' ');
    while (start != std::string_view::npos) {
        const std::size_t begin = start + 1;
        const std::size_t end = argumentText.find(' ', begin);
        const std::string_view word = argumentText.substr(begin, end - begin);
        if (word.starts_with('-'))
            // Translators: {} is the word taken as part of the file name.
            return fillIn(translated("as opções vêm antes do nome do arquivo: \"{}\" foi tomado como parte do nome"),
                {word});
        start = end;
    }
    return std::nullopt;
}

std::vector<std::string> missingFileHints(std::string_view argumentText, std::string_view dataFileName)
{
    std::vector<std::string> hints;
    if (std::optional<std::string> hint = optionAfterNameHint(argumentText))
        hints.push_back(std::move(*hint));

    const std::size_t lastSeparator = dataFileName.find_last_of("/\\");
    if (lastSeparator != std::string_view::npos && dataFileName.substr(lastSeparator).find('.') == std::string_view::npos
        && dataFileName.substr(0, lastSeparator).find('.') != std::string_view::npos) {
        const std::string completed = std::string(dataFileName) + ".VSM";
        try {
            openMeasurementFile(completed);
            // Translators: {} is the name of the file that exists.
            hints.push_back(fillIn(
                translated("\".VSM\" não foi acrescentado porque há um ponto no caminho; o arquivo é \"{}\""),
                {completed}));
        } catch (const FatalError&) {
            // Not there either: the point is not the reason.
        }
    }
    return hints;
}

namespace {

// What the run had written when it stopped: nothing, or the loop figures.
std::string writtenPart(std::size_t loopFigures)
{
    if (loopFigures == 0)
        return translated("nada foi gravado");
    // Translators: {} is how many figures were written, 1 or more.
    return fillIn(translatedPlural("só {} figura de --loops foi gravada", "só {} figuras de --loops foram gravadas",
                      loopFigures),
        {std::to_string(loopFigures)});
}

} // namespace

std::string sameAsInputHint(std::size_t loopFiguresWritten)
{
    // Translators: {} is what the run had written ("nada foi gravado", ...).
    return fillIn(translated("o arquivo de saída é o próprio arquivo de medidas; {}"), {writtenPart(loopFiguresWritten)});
}

std::string terminalHint(std::string_view kind)
{
    // Translators: {} is the kind of figure, "PNG" or "PDF".
    return fillIn(
        translated("a figura {} não é escrita num terminal; use -o ARQUIVO ou redirecione a saída (> ARQUIVO, | programa)"),
        {kind});
}

std::string outputsCollideHint(std::size_t loopFiguresWritten)
{
    // Translators: {} is what the run had written ("nada foi gravado", ...).
    return fillIn(translated("duas saídas desta execução seriam o mesmo arquivo; {}"), {writtenPart(loopFiguresWritten)});
}

std::string unitsHint()
{
    return translated("o arquivo não diz as unidades do campo e do momento: dê-as com --units CAMPO,MOMENTO, "
                      "por exemplo --units mT,emu");
}

std::optional<std::string> namesLeftOutHint(std::size_t names, std::size_t leftOut, NamesWithheld withheld)
{
    if (leftOut == 0 || withheld == NamesWithheld::Asked)
        return std::nullopt;
    if (withheld == NamesWithheld::NoRoomForAll)
        // Translators: {} is how many sample names the figure has, 2 or more.
        return fillIn(translated("os {} nomes de amostra não cabem todos sem se sobrepor: nenhum foi escrito na figura "
                                 "(--names all escreve os que cabem, --names none nenhum)"),
            {std::to_string(names)});
    // Translators: the first {} is how many names were left out, the second
    // how many the figure has.
    return fillIn(translatedPlural("{} de {} nomes de amostra ficou fora da figura: não cabe sem cobrir outro nome ou marca",
                      "{} de {} nomes de amostra ficaram fora da figura: não cabem sem cobrir outro nome ou marca", leftOut),
        {std::to_string(leftOut), std::to_string(names)});
}

void writeHint(std::string_view hint)
{
    std::fprintf(stderr, "hysgraf: %.*s\n", static_cast<int>(hint.size()), hint.data());
    std::fflush(stderr);
}

} // namespace hysgraf
