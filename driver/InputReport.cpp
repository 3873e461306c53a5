#include "driver/InputReport.h"

namespace hysgraf {

std::string unusableRowLine(std::string_view file, const UnusableRow& row)
{
    std::string line = reportDetail(file, 200) + ':' + std::to_string(row.line) + ": ";
    switch (row.fault) {
    case RowFault::NotANumber:
        line += row.column.empty() ? "não é um número" : "não é um número na coluna " + reportDetail(row.column);
        break;
    case RowFault::TooManyCells: line += "células além da última coluna"; break;
    }
    return line + '\n';
}

std::string refusedFileLine(std::string_view file, const FatalError& error)
{
    return "hysgraf: " + reportDetail(file, 200) + ": " + std::string(error.message()) + '\n';
}

std::string groupByNotATableLine(std::string_view file)
{
    return "hysgraf: " + reportDetail(file, 200)
        + " não é uma tabela MagIC nem delimitada: --group-by não o divide, as suas amostras são um grupo só\n";
}

std::string sameSpecimenLine(std::string_view specimen, std::string_view firstFile, std::string_view laterFile)
{
    return "hysgraf: espécime " + reportDetail(specimen, 64) + " em " + reportDetail(firstFile, 200) + " e em "
        + reportDetail(laterFile, 200) + '\n';
}

std::string moreSameSpecimensLine(std::size_t count)
{
    return "hysgraf: e mais " + std::to_string(count) + (count == 1 ? " espécime repetido" : " espécimes repetidos")
        + " em outro arquivo\n";
}

std::string emptyDirectoryLine(std::string_view directory)
{
    return "hysgraf: " + reportDetail(directory, 200) + ": nenhum arquivo de entrada no diretório\n";
}

std::string notesOfFile(std::string_view file, std::string_view notes)
{
    constexpr std::string_view prefix = "hysgraf: ";
    const std::string named = std::string(prefix) + reportDetail(file, 200) + ": ";
    std::string lines;
    while (!notes.empty()) {
        const std::size_t end = notes.find('\n');
        std::string_view line = notes.substr(0, end == std::string_view::npos ? notes.size() : end + 1);
        notes.remove_prefix(line.size());
        if (line.starts_with(prefix)) {
            lines += named;
            line.remove_prefix(prefix.size());
        }
        lines += line;
    }
    return lines;
}

} // namespace hysgraf
