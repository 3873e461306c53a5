#pragma once
// The command line of hysgraf.
//
//     hysgraf [--csv | --parameters | --statistics] [-o FILE] [--format KIND] [--curves] [--log]
//             [--loops DIR] [--add FILE]... [--keep-going] [--temperature K] [--reduce]
//             [--units FIELD,MOMENT] [--drift KIND] [--slope KIND] [--slope-field FIELD]
//             [--quality good|all] [--sf N] [--variforc LIST] [--forc-grid FILE]
//             [--forc-drift KIND] [--first-point KIND] [--lower-branch] [--temperature-ratio R]
//             [--loops-format svg|pdf] [--names all|none|auto] [--title TEXT] [--xrange LOW,HIGH]
//             [--yrange LOW,HIGH] [--size WxH] [--dpi N] [--plot KIND] [--] NAME...
//
// Options are recognised only before the first other argument; "--" ends
// them, so a file whose name begins with "-" can still be named. A long
// option with a value takes it as the next argument or joined by "="
// (--output=FILE, --format=KIND, --loops=DIR). --add may be given any
// number of times: each names one more input, taken as it is written (no
// upper-casing, no ".VSM"), since the words after the options stay one name. An unknown option is a bad
// option whose problem names the nearest real one when there is one close
// to it ("opção desconhecida: --curve; você quis dizer --curves?"). The words
// after the options, joined with single blanks, are the argument text, from
// which the data file name is formed:
//
//     argumentText    "data"  ->  completeDataFileName  "DATA.VSM"
//                     "..\probe\data"                 "..\PROBE\DATA"
//
// Leading blanks are removed, the text ends at a CR or NUL, letters a..z
// become capitals, and ".VSM" is appended when the name holds no point.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hysgraf {

enum class Action { Run, Help, Version, BadOption };

// The options of a FORC file's run, as given; driver/ForcRun.h tells what
// they mean.
struct ForcCommandLine {
    std::optional<std::string> smoothingFactor; // --sf
    std::optional<std::string> variforc;        // --variforc Sc0,Sc1,Sb0,Sb1,LAMBDA
    std::optional<std::string> gridFile;        // --forc-grid
    std::optional<std::string> drift;           // --forc-drift
    std::optional<std::string> firstPoint;      // --first-point
    bool subtractLowerBranch = false;           // --lower-branch
    bool extend = false;                        // --extend
    bool any() const { return smoothingFactor || variforc || gridFile || drift || firstPoint || subtractLowerBranch || extend; }
};

// The print figure's layout, as given; driver/RunPlan.h tells what it means.
struct PrintCommandLine {
    std::optional<std::string> names;  // --names
    std::optional<std::string> title;  // --title, empty for none
    std::optional<std::string> xRange; // --xrange LOW,HIGH
    std::optional<std::string> yRange; // --yrange LOW,HIGH
    std::optional<std::string> size;   // --size WxH, mm
};

struct CommandLine {
    Action action = Action::Run;
    bool csv = false;
    bool curves = false;  // Dunlop's mixing curves over the diagram
    bool logAxes = false; // both axes logarithmic
    std::optional<std::string> outputPath;
    std::optional<std::string> format; // as given; driver/RunPlan.h tells what it means
    bool parameters = false;               // the reduced specimens as a MagIC table
    bool statistics = false;               // the statistics of processed loops as CSV
    std::optional<std::string> loopsDirectory; // one loop figure a specimen
    std::vector<std::string> addedInputs;      // --add, in command-line order
    bool keepGoing = false;                    // read past rows that cannot be used
    std::optional<std::string> temperature; // as given; the points measured there
    bool reduce = false; // a MagIC file's loops before its table of parameters
    std::optional<std::string> units;          // of instrument curves that do not state theirs: "mT,emu"
    std::optional<std::string> drift;          // as given: the drift correction of processed loops
    std::optional<std::string> slope;          // as given: their high-field correction
    std::optional<std::string> slopeField;     // as given: "70%", "400mT", "0.4T"
    std::optional<std::string> quality;        // as given: "good", "all"
    std::optional<std::string> plot;           // as given: "day", "bc", "bcr", "brh", "shape"
    std::optional<std::string> temperatureRatio; // as given: T0/TA of the thermal drift model
    std::optional<std::string> loopsFormat;      // as given: "svg", "pdf"
    ForcCommandLine forc;
    PrintCommandLine print;
    std::optional<std::string> groupBy; // the column whose values group a table's samples
    std::optional<std::string> dotsPerInch;    // as given: --dpi, the print figure as a PNG
    std::string argumentText;
    std::string problem; // for Action::BadOption: what was wrong, in Portuguese
};

CommandLine parseCommandLine(std::span<const std::string_view> arguments);

// The completed dataFileName; empty when the argument text names nothing
// (the usage case).
std::string completeDataFileName(std::string_view argumentText);

// Whether the argument text is "-" (leading blanks aside, up to a CR or
// NUL): standard input, not a file "-.VSM".
bool namesStandardInput(std::string_view argumentText);

} // namespace hysgraf
