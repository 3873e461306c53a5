/*
 * Builds report text for runs over several inputs and returns it as strings; nothing is printed
 * here. The functions share no state, so they can be called in any order. Names taken from the
 * input pass through reportDetail before they enter a line, and the wording is looked up in the
 * user's language, except for the fixed parts and an error's own message.
 */
#include "driver/InputReport.h"

#include "common/Translation.h"

namespace hysgraf {

std::string unusableRowLine(std::string_view file, const UnusableRow& row)
{
    // This line starts with file and row number, as in "dados.csv:7: ", without the "hysgraf: "
    // that the other lines carry.
    std::string line = reportDetail(file, 200) + ':' + std::to_string(row.line) + ": ";
    switch (row.fault) {
    case RowFault::NotANumber:
        // A fault without a column name takes the shorter sentence, as the longer one would end in
        // a blank.
        if (row.column.empty())
            line += translated("não é um número");
        else
            // Translators: {} is the header of a column of the table.
            line += fillIn(translated("não é um número na coluna {}"), {reportDetail(row.column)});
        break;
    case RowFault::TooManyCells: line += translated("células além da última coluna"); break;
    }
    return line + '\n';
}

std::string refusedFileLine(std::string_view file, const FatalError& error)
{
    return "hysgraf: " + reportDetail(file, 200) + ": " + std::string(error.message()) + '\n';
}

std::string groupByNotATableLine(std::string_view file)
{
    // Translators: {} is the input's name.
    return "hysgraf: "
        + fillIn(translated("{} não é uma tabela MagIC nem delimitada: --group-by não o divide, as suas amostras são "
                            "um grupo só"),
            {reportDetail(file, 200)})
        + '\n';
}

std::string sameSpecimenLine(std::string_view specimen, std::string_view firstFile, std::string_view laterFile)
{
    // Translators: the specimen's name, then the two files that give it.
    return "hysgraf: "
        + fillIn(translated("espécime {} em {} e em {}"),
            {reportDetail(specimen, 64), reportDetail(firstFile, 200), reportDetail(laterFile, 200)})
        + '\n';
}

// A count of zero still gives a line, so the caller has to leave the call out when nothing more
// was repeated.
std::string moreSameSpecimensLine(std::size_t count)
{
    return "hysgraf: "
        + fillIn(translatedPlural("e mais {} espécime repetido em outro arquivo",
                     "e mais {} espécimes repetidos em outro arquivo", count),
            {std::to_string(count)})
        + '\n';
}

std::string emptyDirectoryLine(std::string_view directory)
{
    // Translators: {} is the directory's name.
    return "hysgraf: " + fillIn(translated("{}: nenhum arquivo de entrada no diretório"), {reportDetail(directory, 200)})
        + '\n';
}

// For a.csv, "hysgraf: x" becomes "hysgraf: a.csv: x"; a line without the prefix is copied
// unchanged, and empty notes give an empty string.
std::string notesOfFile(std::string_view file, std::string_view notes)
{
    constexpr std::string_view prefix = "hysgraf: ";
    const std::string named = std::string(prefix) + reportDetail(file, 200) + ": ";
    std::string lines;
    while (!notes.empty()) {
        const std::size_t end = notes.find('\n');
        // The line feed stays with its line, so even a blank line shortens the notes and the loop
        // ends; a last line without one is taken whole.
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
