#pragma once
// OutputKinds: the one table of the kinds of figure file that -o writes.
//
//     kind  --format  extensions        drawn on          content
//     png   png       .png, none        the screen canvas binary
//     svg   svg       .svg              a print surface   text
//     pdf   pdf       .pdf              a print surface   binary
//
// Each row also holds the kind's line of --help and its writer. The command
// line, the run plan, the help text and the reports take their lists from
// here; the completion (packaging/hysgraf.bash) and the manual pages are
// held to it by tests, which name what they lack. A new kind is its value of
// OutputKind, one row here and its writer (driver/FigureWriters.h), and the
// words the tests then ask for in the completion and the manual pages.
// A FORC file is drawn as SVG only, by its own run (driver/ForcRun.h).
//
// Names and extensions are matched in any letter case, ASCII letters only:
// file names are bytes, not text in some locale.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "output/OutputFile.h"
#include "print/PrintLayout.h"

namespace hysgraf {

class Canvas;
class DayDiagram;
class Figure;
class SampleSet;

enum class OutputKind { Png, Svg, Pdf };

// What a kind is drawn on: the 640x480 canvas of the window (drawn for the
// run before the file is written), or a print surface of its own.
enum class FigureCanvas { Screen, PrintSurface };

// What a writer draws from: the screen's canvas as it stands, or the
// diagram with the samples and the print layout for a print surface.
struct FigureSources {
    const DayDiagram& diagram; // the screen's Day diagram, whatever the plot kind
    const Figure& figure;      // the plot kind's figure (for the Day kind, of the diagram)
    const Canvas& screen;
    const SampleSet& samples;
    std::string_view dataFileName;
    const PrintLayout& layout;
    std::optional<int> dotsPerInch {}; // --dpi: a PNG of the print figure instead of the screen's
};

// The outcome tells what names a print figure left out (none for the screen).
using FigureWriter = PrintOutcome (*)(const FigureSources& sources, OutputFile& file);

struct OutputKindRow {
    OutputKind kind;
    std::string_view name;  // --format's word, in lower case
    std::string_view shown; // as reports and hints name the kind: "PNG"
    // In lower case with the point; "" stands for a name without one.
    std::span<const std::string_view> extensions;
    FigureCanvas canvas;
    OutputContent content;
    std::string_view help; // what the file holds, for --help, in Portuguese
    FigureWriter write;
};

std::span<const OutputKindRow> outputKinds();

const OutputKindRow& outputKind(OutputKind kind);

// The row that --format's word names, in any letter case; null for none.
const OutputKindRow* outputKindNamed(std::string_view name);

// The kind that a name's extension asks for, or none for an extension that
// names no kind (".jpg", "."); "a.b/c" and ".svg" have no extension, as
// std::filesystem sees it.
std::optional<OutputKind> kindOfName(std::string_view path);

// "png, svg ou pdf": the words of --format, as the reports list them.
std::string outputKindNames(std::string_view lastJoin = " ou ");

// ".png, .svg ou .pdf": the extensions, as the reports list them.
std::string outputKindExtensions();

// The lines of --help under -o that give each kind's extensions and what
// the file holds, each starting at the column of the options' descriptions.
std::string outputKindsHelp();

} // namespace hysgraf
