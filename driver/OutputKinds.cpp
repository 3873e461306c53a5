/*
 * Holds the table of figure formats and answers from it the questions about them: which row a kind
 * or name has, which kind a file name asks for, and how the formats are listed in messages and
 * help. A new format needs a row in kinds and its array of extensions; the lookups and lists then
 * follow. The table's order is the order users see. Rows are handed out by reference or pointer
 * and stay valid for the whole run, since the table is static.
 */
#include "driver/OutputKinds.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "common/Translation.h"
#include "driver/FigureWriters.h"

namespace hysgraf {
namespace {

// The empty entry matches a file name without an extension, which makes PNG the kind for such
// names.
constexpr std::string_view pngExtensions[] = {".png", ""};
constexpr std::string_view svgExtensions[] = {".svg"};
constexpr std::string_view pdfExtensions[] = {".pdf"};

constexpr OutputKindRow kinds[] = {
    {OutputKind::Png, "png", "PNG", pngExtensions, FigureCanvas::Screen, OutputContent::Binary,
        translatable("a imagem da tela, 640x480"), writePngFigure},
    {OutputKind::Svg, "svg", "SVG", svgExtensions, FigureCanvas::PrintSurface, OutputContent::Text,
        translatable("a figura para impressão, 160x120 mm"), writeSvgFigure},
    {OutputKind::Pdf, "pdf", "PDF", pdfExtensions, FigureCanvas::PrintSurface, OutputContent::Binary,
        translatable("a figura para impressão, 160x120 mm"), writePdfFigure},
};

// Changes ASCII letters only and leaves other bytes alone, whatever the locale.
std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// "a, b ou c", as Portuguese lists them.
std::string listed(std::span<const std::string_view> items, std::string_view lastJoin = " ou ")
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The last join goes before the final item: three items give "a, b ou c", two give "a ou
        // b", and a single one stands alone.
        if (i > 0)
            text += i + 1 == items.size() ? lastJoin : ", ";
        text += items[i];
    }
    return text;
}

// An extensions cell of --help: ".png ou nenhuma".
std::string extensionsCell(const OutputKindRow& row)
{
    std::string cell;
    bool bareName = false;
    for (std::string_view extension : row.extensions) {
        // Held back to the end, so that "ou nenhuma" closes the cell wherever the empty entry
        // stands in the row.
        if (extension.empty()) {
            bareName = true;
            continue;
        }
        if (!cell.empty())
            cell += ", ";
        cell += extension;
    }
    return bareName ? cell + translated(" ou nenhuma") : cell;
}

} // namespace

std::span<const OutputKindRow> outputKinds() { return kinds; }

const OutputKindRow& outputKind(OutputKind kind)
{
    // Every kind has its row: a kind without one is caught by the test of
    // the table.
    return *std::find_if(std::begin(kinds), std::end(kinds), [&](const OutputKindRow& row) { return row.kind == kind; });
}

const OutputKindRow* outputKindNamed(std::string_view name)
{
    // Only the argument is lowered, so the names in the table must be in small letters.
    const std::string lower = lowerCase(name);
    for (const OutputKindRow& row : kinds)
        if (row.name == lower)
            return &row;
    return nullptr;
}

std::optional<OutputKind> kindOfName(std::string_view path)
{
    // extension() keeps the dot and takes the last part: "a.b.PDF" gives ".pdf". A name such as
    // ".svg" counts as having no extension and so gives PNG, while "a.jpg" matches no row and
    // gives nullopt.
    const std::string extension = lowerCase(std::filesystem::path(path).extension().string());
    for (const OutputKindRow& row : kinds)
        if (std::find(row.extensions.begin(), row.extensions.end(), extension) != row.extensions.end())
            return row.kind;
    return std::nullopt;
}

std::string outputKindNames(std::string_view lastJoin)
{
    std::vector<std::string_view> names;
    for (const OutputKindRow& row : kinds)
        names.push_back(row.name);
    return listed(names, lastJoin);
}

std::string outputKindExtensions()
{
    std::vector<std::string_view> extensions;
    for (const OutputKindRow& row : kinds)
        for (std::string_view extension : row.extensions)
            if (!extension.empty())
                extensions.push_back(extension);
    return listed(extensions);
}

std::string outputKindsHelp()
{
    constexpr std::size_t descriptionColumn = 24;
    constexpr std::size_t indent = 2; // under the description of -o
    std::size_t width = 0;
    for (const OutputKindRow& row : kinds)
        width = std::max(width, extensionsCell(row).size());
    std::string text;
    for (const OutputKindRow& row : kinds) {
        const std::string cell = extensionsCell(row);
        text += std::string(descriptionColumn + indent, ' ') + cell + std::string(width - cell.size() + 2, ' ')
            + translated(row.help.data()) + '\n';
    }
    return text;
}

} // namespace hysgraf
