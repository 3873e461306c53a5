#pragma once
// Figure: one description of a plot of samples, for every renderer.
//
// A plot kind is one function from the samples to this description; the
// screen (plot/FigurePlot.h) and the print figure (print/PrintFigure.h)
// only draw it, and nothing of what they draw is decided by them.
//
//     const Figure figure = describeFigure(PlotKind::SquarenessCoercivity, samples, "lab", options);
//     figure.window;               // world units: the axes' ranges, padded
//     figure.x.title, figure.x.ticks;
//     figure.guides;               // lines across the window, with labels
//     figure.regions;              // shaded fields with their names
//     figure.curves;               // polylines with labels and marks
//     figure.mark(i);              // bars, centre, name, group, open ring
//     figure.legend;               // one entry per group, when there are two or more
//     figure.leftOut;              // samples that lack a value the plot needs
//     figure.title;
//
// World units. Along a linear axis a position is the value itself; along a
// logarithmic one log10 of it (plot/LogAxes.h), so that a renderer only
// ever maps the window onto its plot area. Fields are in mT.
//
// Lifetime. The description refers to the sample set (names are views into
// it); the set must outlive it. Marks are formed when asked for, so a
// figure of a million samples holds one index per sample at most.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "input/SampleTable.h"
#include "plot/DayDiagram.h"
#include "plot/LogAxes.h"

namespace hysgraf {

// --plot: which quantities a figure puts against each other.
enum class PlotKind {
    Day,                  // Mrs/Ms against Hcr/Hc (Day et al. 1977; Dunlop 2002)
    SquarenessCoercivity, // Mrs/Ms against Bc (Tauxe et al. 2002)
    SquarenessBcr,        // Mrs/Ms against Bcr
    SquarenessBrh,        // Mrs/Ms against Brh/Bc (Paterson et al. 2018)
    Shape,                // sigma HYS against Bcr/Bc (Fabian 2003)
};

struct PlotKindName {
    std::string_view name; // as --plot takes it
    PlotKind kind;
};
inline constexpr PlotKindName plotKindNames[] = {
    {"day", PlotKind::Day},
    {"bc", PlotKind::SquarenessCoercivity},
    {"bcr", PlotKind::SquarenessBcr},
    {"brh", PlotKind::SquarenessBrh},
    {"shape", PlotKind::Shape},
};

struct FigureAxis {
    AxisScale scale = AxisScale::Linear;
    std::string_view title; // "Bc (mT)", "Mrs/Ms"
    // Round steps from the window's low edge to its high edge, or decades
    // with minor ticks on a logarithmic axis.
    std::vector<AxisTick> ticks;
};

// A line across the window at `position` (world units): an Axis::Y line is
// horizontal. axisLabel is written on the axis as a tick label (the Day
// diagram's reference values); label, if any, inside the plot by the
// line's right (top) end, a message id that the print translates.
enum class GuideStyle { Solid, Dashed };
struct GuideLine {
    Axis axis = Axis::Y;
    float position = 0.0f;
    std::string_view axisLabel;
    std::string_view screenLabel; // the micro-font tick label
    std::string_view label;
    GuideStyle style = GuideStyle::Solid;
};

// A shaded field: area within the window, the seed the screen floods from,
// and where a print centres the name.
using ShadedRegion = DiagramField;

// Marker shapes for groups, told apart in grey and without colour: a
// renderer draws group g with shape markerShapes[g % size] and colour
// index g.
enum class MarkerShape : std::uint8_t { Circle, Square, Triangle, Diamond, TriangleDown };
enum class MarkerFill : std::uint8_t { Open, Filled };
struct Marker {
    MarkerShape shape = MarkerShape::Circle;
    MarkerFill fill = MarkerFill::Open;
};
// The marker of group g: the first group the open circle of every figure
// so far, the next ones filled and open shapes in turn.
Marker groupMarker(std::size_t group);

// One sample's mark: bars across its two intervals crossing at the centre;
// the name goes above the centre.
struct DataMark {
    float xLow = 0.0f;
    float xHigh = 0.0f;
    float yLow = 0.0f;
    float yHigh = 0.0f;
    float xMid = 0.0f;
    float yMid = 0.0f;
    std::string_view name;
    std::size_t group = 0;
    // A processed loop that fails the quality tests: a second, larger open
    // ring around the mark says so.
    bool openRing = false;
};

struct LegendEntry {
    std::string_view name; // the input as written on the command line
    std::size_t colour = 0; // the group's index
    Marker marker;
};

class Figure {
public:
    PlotKind kind = PlotKind::Day;
    PlotExtents window;
    FigureAxis x;
    FigureAxis y;
    std::vector<GuideLine> guides;
    std::vector<ShadedRegion> regions;
    std::vector<DiagramCurve> curves;
    std::vector<LegendEntry> legend; // empty for one group
    std::string title;
    std::string dataFileName; // as the title names it
    // The samples (indices into the set, ascending) that lack a value the
    // plot needs, for the note on standard error.
    std::vector<std::size_t> leftOut;

    std::size_t markCount() const { return markCount_; }
    // index counts from 0 over the marks drawn, in sample order: later
    // marks are drawn over earlier ones.
    DataMark mark(std::size_t index) const { return markAt_(index); }
    // What a plot kind gives: how many marks and how to form the i-th.
    void setMarks(std::size_t count, std::function<DataMark(std::size_t)> markAt)
    {
        markCount_ = count;
        markAt_ = std::move(markAt);
    }
    const std::function<DataMark(std::size_t)>& marks() const { return markAt_; }

private:
    std::size_t markCount_ = 0;
    std::function<DataMark(std::size_t)> markAt_;
};

// The figure of that kind: for PlotKind::Day the Day diagram of
// describeDayDiagram, its numbers unchanged, in this form. --log makes
// both axes of the Day diagram logarithmic, and the x axis of the others
// (their y values, Mrs/Ms and sigma HYS, stay linear). A ratioWindow in
// the options (a print's --xrange, --yrange) gives the others' window in
// their axes' own units (mT, ratios, sigma HYS), in place of the extent
// of the samples; that extent is padded by each surface where a mark
// would touch the frame (figure/AxisPadding.h), so that it is padded once.
Figure describeFigure(PlotKind kind, const SampleSet& samples, std::string_view dataFileName,
    const DiagramOptions& options = {});

// The Day diagram in the general form: its reference lines as guides with
// axis labels, its fields as regions, its marks through diagram.sample().
// The diagram must outlive the figure.
Figure figureOfDayDiagram(const DayDiagram& diagram);

// The plot kind --plot names, or none.
const PlotKindName* findPlotKind(std::string_view name);

} // namespace hysgraf
