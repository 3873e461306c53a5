#pragma once
// DayDiagram: what the Day diagram of a sample set is, once, for every
// surface that draws it.
//
// The plot decides what is drawn; each surface draws it its own way. The
// screen canvas (plot/DayPlot.h) turns the description into its exact
// pixels, the print figure (print/PrintFigure.h) into a page for paper, and
// neither decides anything of its own about where a line, a field or a
// sample lies.
//
//     const DayDiagram diagram = describeDayDiagram(samples, "AMOSTRAS.VSM");
//     diagram.window;              // the data rectangle, world units
//     diagram.referenceLines;      // y = 0.05, 0.5, then x = 1.5, 4
//     diagram.fields;              // SD, PSD, MD
//     diagram.xTicks, yTicks;      // round steps for the axes of a print
//     diagram.curves;              // polylines over the fields, under the samples
//     diagram.sample(i);           // bars, centre and name, file order
//     diagram.title;               // "Colecao " NAME " - Diagrama de Day: ..."
//
// World units. Every position is in the diagram's world units: along x the
// Hcr/Hc ratio, along y Mrs/Ms, both growing away from the origin at the
// window's lower left corner. The plain diagram uses the ratios themselves;
// on log axes (DiagramOptions::axes) every position is log10 of its ratio,
// through toWorldX/toWorldY, a ratio at or below 0 on the axis, so that a
// surface only ever maps the window onto itself. There the window runs
// from 1 to max(100, xMax) and from min(0.005, smallest positive lower
// Mrs/Ms bound) to 1 (plot/LogAxes.h), the ticks are decades with minor
// ticks at 2 to 9 times each, the field seeds are the fields' middles, and
// a sample's centre is the logarithm of its ratios, not the middle of the
// logarithms of its bounds.
//
// Lifetime. The description refers to the sample set and the file name it
// was made from (sample names are views into the set); both must outlive it.
// Samples are not copied: sample(i) forms each mark when it is asked for,
// so a description of a million samples costs no more than one of ten.
//
// Arithmetic. Every value is formed in extended precision from
// single-precision operands and rounded once where it is stored, exactly as
// the screen has always drawn it.

#include <array>
#include <optional>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "input/SampleTable.h"
#include "plot/LogAxes.h"

namespace hysgraf {

// What the command line adds to the plain diagram. The defaults give the
// diagram as the screen has always shown it.
struct DiagramOptions {
    // --log: both axes logarithmic, log10 of the ratios as world units
    // (plot/LogAxes.h).
    AxisScale axes = AxisScale::Linear;
    // --curves: Dunlop's (2002) mixing curves over the fields
    // (plot/MixingCurves.h).
    bool mixingCurves = false;
    // The window in ratios, in place of the one the samples give: a print
    // figure's ranges and padding. None for the screen.
    std::optional<PlotExtents> ratioWindow;
};

enum class Axis { X, Y }; // X: Hcr/Hc, to the right; Y: Mrs/Ms, upward

struct DiagramPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// A rectangle in world units, left <= right and bottom <= top.
struct DiagramRect {
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
};

// One of the four reference values of a Day diagram: a line across the
// window at `position` (world units) of the other axis' direction: an
// Axis::Y line is horizontal, y = position; an Axis::X line vertical.
struct ReferenceLine {
    Axis axis = Axis::X;
    float ratio = 0.0f;            // 0.05, 0.5, 1.5 or 4
    float position = 0.0f;         // where it lies, world units
    std::string_view screenLabel;  // the micro-font tick label: ".05", ".5", "1.5", "4"
    std::string_view printLabel;   // the value as a print writes it: "0.05", ..., "4"
};

// A shaded field: SD, PSD or MD. `area` is the field within the window;
// `seed` a point inside it from which the screen floods the field up to its
// white border lines; `labelAt` where a print centres the name (off the
// field's centre, which stays plain shading).
struct DiagramField {
    std::string_view name;
    DiagramRect area;
    DiagramPoint seed;
    DiagramPoint labelAt;
};

enum class TickKind { Major, Minor };

// An axis tick for a print: at `position` (world units) along its axis,
// labelled `text` (empty for a minor tick).
struct AxisTick {
    float position = 0.0f;
    TickKind kind = TickKind::Major;
    std::string text;
};

// A log axis's ticks between two world values (decades): each decade
// labelled, with the minor ticks at 2 to 9 times each decade.
std::vector<AxisTick> logAxisTicks(float low, float high);

// A curve over the fields (drawn after them and the reference lines, before
// the samples): a polyline in world units, which surfaces clip to the
// window, with the label a surface writes by its last point inside the
// window; legendName groups curves under one legend entry (empty: none).
// The print figure draws curves, labels and legend; the screen draws none
// yet (its colours and micro-font labels are for it to decide).
enum class CurveStyle { Solid, Dashed, Dotted };
// Which of Dunlop's curves it is; a surface gives each family a colour.
enum class CurveFamily { SdMd, SpSd, SpEnvelope };
struct DiagramCurve {
    std::vector<DiagramPoint> points;
    CurveStyle style = CurveStyle::Solid;
    std::string label;
    std::string legendName;
    CurveFamily family = CurveFamily::SdMd;
    // Small marks along the curve (SD+MD: f = 0.8 ... 0.02), in the window.
    std::vector<DiagramPoint> marks;
    // The SD share of each mark (0.8 ... 0.02), in the same order.
    std::vector<float> markFractions;
};

// One sample's marks: the bars across its Hcr/Hc and Mrs/Ms intervals,
// crossing at the centre, where the ring goes; the name starts on the
// centre's column, above the ring.
struct SampleMark {
    float xLow = 0.0f;
    float xHigh = 0.0f;
    float yLow = 0.0f;
    float yHigh = 0.0f;
    float xMid = 0.0f; // (xLow + xHigh) / 2, rounded once
    float yMid = 0.0f;
    std::string_view name; // the AMO name's bytes, as the file holds them
    std::size_t group = 0; // the input it came from (SampleEntry::group)
    // A processed loop that fails the quality tests: a second, larger open
    // ring around the mark says so.
    bool openRing = false;
};

// "Colecao NAME - Diagrama de Day: Mrs/Ms = f(Hcr/Hc)" in its three parts:
// the screen lays them out as separate text items.
struct DiagramTitle {
    static constexpr std::string_view prefix = "Colecao ";
    static constexpr std::string_view suffix = " - Diagrama de Day: Mrs/Ms = f(Hcr/Hc)";
    std::string_view dataFileName;

    std::string text() const;
};

struct AxisTitles {
    static constexpr std::string_view x = "Hcr/Hc";
    static constexpr std::string_view y = "Mrs/Ms";
};

class DayDiagram {
public:
    DiagramOptions options;
    // The data rectangle: xMin..xMax, yMin..yMax in world units, the axes
    // on its left and bottom edges.
    PlotExtents window;
    // In drawing order: the horizontal lines y = 0.05 and 0.5, then the
    // vertical lines x = 1.5 and 4.
    std::array<ReferenceLine, 4> referenceLines;
    // SD (top left), PSD (centre), MD (bottom right).
    std::array<DiagramField, 3> fields;
    // Round steps along each axis, from the window's low edge to its high
    // edge; the reference values are not among them (see referenceLines).
    std::vector<AxisTick> xTicks;
    std::vector<AxisTick> yTicks;
    std::vector<DiagramCurve> curves;
    DiagramTitle title;
    // The samples (indices, ascending) whose marks get the open ring; none
    // unless the run processed loops that failed the quality tests.
    std::vector<std::size_t> openRings;

    std::size_t sampleCount() const;
    // index counts from 0, in file order: later samples are drawn over
    // earlier ones.
    SampleMark sample(std::size_t index) const;

    // The samples it was described from (none for a default diagram).
    const SampleSet* sampleSet() const { return samples_; }

    // A ratio in world units along each axis.
    float toWorldX(float ratio) const;
    float toWorldY(float ratio) const;

private:
    friend DayDiagram describeDayDiagram(const SampleSet&, std::string_view, const DiagramOptions&);
    const SampleSet* samples_ = nullptr;
};

DayDiagram describeDayDiagram(const SampleSet& samples, std::string_view dataFileName,
    const DiagramOptions& options = {});

// Ticks at round steps (1, 2 or 5 times a power of ten) from `low` to
// `high`, at least four and at most eleven of them, each labelled with the
// decimal it stands for ("0.1", "2", "1e+06").
std::vector<AxisTick> roundTicks(float low, float high);

} // namespace hysgraf
