// A plot kind's figure on the screen canvas.
#include "plot/FigurePlot.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "canvas/Canvas.h"
#include "canvas/TextOutput.h"
#include "common/Arithmetic.h"
#include "common/FatalError.h"
#include "figure/AxisPadding.h"
#include "font/MicroFont.h"
#include "plot/DayPlot.h"

namespace hysgraf {
namespace {

constexpr Location tickXSite{0x3000, 0x0060};
constexpr Location tickYSite{0x3000, 0x0061};
constexpr Location nameYSite{0x3000, 0x0062};
constexpr Location lastTickXSite{0x3000, 0x0063};

constexpr std::int16_t lineColour = -1;
constexpr std::int16_t guideColour = 7;
constexpr float labelColour = 15.0f;
constexpr std::int16_t errorBarColour = 7;
// Four bits set, four clear, twice over; guides that are not dashed get 0xFFFF, with no bit clear.
constexpr std::uint16_t dashedStyle = 0xF0F0;
constexpr int titleColumn = 16;
// A micro-font character is 4 pixels wide, the left margin 12.
constexpr int characterWidth = 4;
// Three characters of 4 pixels fill the 12-pixel margin exactly, so this count must change along
// with setPlotWindow's left margin.
constexpr int marginCharacters = 3;
constexpr int canvasWidth = 640;

// A tick's label as the micro font writes it: decades as the Day
// diagram's (".1", "10", "1E4"); others without a leading 0 (".5").
std::string screenTickText(const FigureAxis& axis, const AxisTick& tick)
{
    // On a log axis the position is already log10 of the value, so rounding it gives the decade:
    // 2.0 becomes 2. This holds for major ticks only; a minor tick at 0.301 would round to decade
    // 0, so callers skip those first.
    if (axis.scale == AxisScale::Logarithmic)
        return decadeText(static_cast<int>(std::lround(tick.position)));
    // "0.5" becomes ".5" and "-0.5" becomes "-.5"; a plain "0" has no point after it and stays
    // whole.
    std::string text = tick.text;
    if (text.starts_with("0."))
        text.erase(0, 1);
    else if (text.starts_with("-0."))
        text.erase(1, 1);
    return text;
}

// Needs the world window already set, since every pixel measure and row or column lookup here
// depends on it.
void drawAxesAndGuides(Canvas& canvas, const MicroFont& font, const Figure& figure)
{
    const PlotExtents& w = figure.window;
    canvas.drawLine({w.xMin, w.yMin}, {w.xMax, w.yMin}, lineColour);
    canvas.drawLine({w.xMin, w.yMin}, {w.xMin, w.yMax}, lineColour);
    for (const GuideLine& guide : figure.guides) {
        const std::uint16_t style = guide.style == GuideStyle::Dashed ? dashedStyle : 0xFFFF;
        if (guide.axis == Axis::Y)
            canvas.drawLine({w.xMin, guide.position}, {w.xMax, guide.position}, guideColour, style);
        else
            canvas.drawLine({guide.position, w.yMin}, {guide.position, w.yMax}, guideColour, style);
    }

    // Under the x axis, 8 rows down, each label starting on its tick's
    // column; one that would run into the one before is left out.
    const float tickY = storeSingle(Extended(w.yMin) + pixelHeightToWorld(canvas, 8), tickYSite);
    // The first column a label may start on; the negative start lets the first label through.
    int freeFrom = -1000;
    for (const AxisTick& tick : figure.x.ticks) {
        if (tick.kind != TickKind::Major)
            continue;
        const std::string label = screenTickText(figure.x, tick);
        const int column = canvas.worldToPixelX(tick.position);
        if (column < freeFrom)
            continue;
        // The last label ends at the screen's right edge rather than past it.
        const int width = characterWidth * static_cast<int>(label.size());
        // A three-character label at column 632 would end at 644, so it overflows by 4 and starts
        // 4 pixels left of its tick.
        const int overflow = std::max(0, column + width - canvasWidth);
        float x = overflow == 0 ? tick.position
                                : storeSingle(Extended(tick.position) - pixelWidthToWorld(canvas, float(overflow)), lastTickXSite);
        drawLabel(canvas, font, x, tickY, label, labelColour);
        // One blank character follows each label: "10" at column 100 ends at 108, and the next may
        // start from 112.
        freeFrom = column - overflow + width + characterWidth;
    }
    // Left of the y axis, in the margin, on the tick's row; the guides'
    // labels (".5", ".87") take precedence over a tick too near them.
    std::vector<int> taken;
    // Cuts the label to what the margin holds and ends it at the y axis: ".5" starts 8 pixels left
    // of it, ".87" the full 12. The row is noted in `taken`, so ticks drawn later keep clear of
    // guides and of earlier ticks alike.
    const auto drawLeft = [&](float position, std::string_view label) {
        const int characters = std::min<int>(static_cast<int>(label.size()), marginCharacters);
        float x = storeSingle(Extended(w.xMin) - pixelWidthToWorld(canvas, float(characterWidth * characters)), tickXSite);
        drawLabel(canvas, font, x, position, label.substr(0, static_cast<std::size_t>(characters)), labelColour);
        taken.push_back(canvas.worldToPixelY(position));
    };
    for (const GuideLine& guide : figure.guides)
        if (guide.axis == Axis::Y && !guide.screenLabel.empty())
            drawLeft(guide.position, guide.screenLabel);
    const std::vector<std::string> labels = screenYTickLabels(figure);
    std::size_t next = 0;
    for (const AxisTick& tick : figure.y.ticks) {
        if (tick.kind != TickKind::Major)
            continue;
        // `next` must advance for each major tick, even one skipped below, or later ticks would
        // get their neighbours' labels.
        const std::string& label = labels[next++];
        const int row = canvas.worldToPixelY(tick.position);
        // An empty label is one that screenMarginLabels dropped. Rows 6 apart clash, rows 7 apart
        // do not.
        if (label.empty() || std::any_of(taken.begin(), taken.end(), [&](int other) { return std::abs(other - row) < 7; }))
            continue;
        drawLeft(tick.position, label);
    }
}

void drawMarks(Canvas& canvas, const MicroFont& font, const Figure& figure)
{
    const float ringRadius = pixelWidthToWorld(canvas, 2);
    const float openRingRadius = pixelWidthToWorld(canvas, 5);
    const float nameRaise = pixelHeightToWorld(canvas, 4);
    const std::size_t count = figure.markCount();
    for (std::size_t index = 0; index < count; ++index) {
        const DataMark mark = figure.mark(index);
        const std::int16_t ring = screenGroupColour(mark.group);
        canvas.drawLine({mark.xLow, mark.yMid}, {mark.xHigh, mark.yMid}, errorBarColour);
        canvas.drawLine({mark.xMid, mark.yLow}, {mark.xMid, mark.yHigh}, errorBarColour);
        canvas.drawCircle({mark.xMid, mark.yMid}, ringRadius, ring);
        if (mark.openRing)
            canvas.drawCircle({mark.xMid, mark.yMid}, openRingRadius, ring);
        float nameX = mark.xMid;
        // pixelHeightToWorld measures downward: adding 8 rows put the tick labels below the x
        // axis, so subtracting 4 lifts the name above the centre.
        const float nameY = storeSingle(Extended(mark.yMid) - nameRaise, nameYSite);
        drawLabel(canvas, font, nameX, nameY, mark.name, labelColour);
    }
}

// The screen's measures of a mark against the window, in pixels: the
// window spans columns 12 to 640 and rows 0 to 468 (setPlotWindow).
constexpr double plotLeft = 12;
constexpr double plotWidth = 628;
constexpr double plotHeight = 468;
// The same radii, in pixels, that drawMarks gives its two rings; the two places must agree.
constexpr double ringReach = 2;
constexpr double openRingReach = 5;
constexpr double edgeClearance = 2;
// Wider than the other edges' clearance, on the side where drawMarks writes the name, whose own
// extent is not measured below.
constexpr double topClearance = 14;

// Works from the window's numbers alone, without a canvas, so it can run before anything is drawn.
TouchedEdges screenEdgesTouched(const Figure& figure)
{
    const PlotExtents& w = figure.window;
    const auto column = [&](float x) { return plotLeft + (double(x) - w.xMin) / (double(w.xMax) - w.xMin) * plotWidth; };
    // Rows count downward, so yMax falls on row 0 and yMin on row 468. Both mappings divide by the
    // window's span, which must not be zero.
    const auto row = [&](float y) { return (double(w.yMax) - y) / (double(w.yMax) - w.yMin) * plotHeight; };
    TouchedEdges touched;
    const std::size_t count = figure.markCount();
    for (std::size_t index = 0; index < count; ++index) {
        const DataMark mark = figure.mark(index);
        // Marks centred outside the window ask for no padding. Being a negated test, it also skips
        // a centre that is NaN.
        if (!(mark.xMid >= w.xMin && mark.xMid <= w.xMax && mark.yMid >= w.yMin && mark.yMid <= w.yMax))
            continue;
        const double ring = mark.openRing ? openRingReach : ringReach;
        // Bars are clipped to the window first, so one running past the left edge counts as column
        // 12 and touches. A plain ring centred on column 15 reaches 13, under the limit of 14, and
        // touches too; one on column 16 does not.
        const double left = std::min(column(mark.xMid) - ring, column(std::max(mark.xLow, w.xMin)));
        const double right = std::max(column(mark.xMid) + ring, column(std::min(mark.xHigh, w.xMax)));
        const double top = std::min(row(mark.yMid) - ring, row(std::min(mark.yHigh, w.yMax)));
        const double bottom = std::max(row(mark.yMid) + ring, row(std::max(mark.yLow, w.yMin)));
        touched.left = touched.left || left < plotLeft + edgeClearance;
        touched.right = touched.right || right > plotLeft + plotWidth - edgeClearance;
        touched.top = touched.top || top < topClearance;
        touched.bottom = touched.bottom || bottom > plotHeight - edgeClearance;
    }
    return touched;
}

} // namespace

// The result has one entry per label, in the same order, with dropped labels left empty so that
// indices still match the ticks.
std::vector<std::string> screenMarginLabels(std::span<const std::string> labels)
{
    const auto fits = [](const std::string& label) { return label.size() <= std::size_t(marginCharacters); };
    std::vector<std::string> kept(labels.size());
    // Every step-th label from the first that lets each kept one fit, by
    // the steps of round values.
    for (std::size_t decade = 1; decade <= labels.size(); decade *= 10)
        for (const std::size_t factor : {1, 2, 5}) {
            const std::size_t step = decade * factor;
            // Smaller steps come first, to keep more labels. With "0", ".125", ".25", ".375",
            // ".5", step 1 fails on ".125", then step 2 from the first label keeps "0", ".25" and
            // ".5".
            for (std::size_t first = 0; first < step && first < labels.size(); ++first) {
                bool all = true;
                for (std::size_t i = first; i < labels.size() && all; i += step)
                    all = fits(labels[i]);
                if (!all)
                    continue;
                for (std::size_t i = first; i < labels.size(); i += step)
                    kept[i] = labels[i];
                return kept;
            }
        }
    // No step keeps only labels that fit: those that fit, alone.
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (fits(labels[i]))
            kept[i] = labels[i];
    // An empty span enters neither loop and comes back empty; if no label fits, every entry is
    // empty.
    return kept;
}

// One entry per major tick, in tick order, which drawAxesAndGuides relies on when it pairs them up
// again.
std::vector<std::string> screenYTickLabels(const Figure& figure)
{
    std::vector<std::string> labels;
    for (const AxisTick& tick : figure.y.ticks)
        if (tick.kind == TickKind::Major)
            labels.push_back(screenTickText(figure.y, tick));
    return screenMarginLabels(labels);
}

// Measures the given figure, then describes it anew with a wider window on the touched sides,
// rather than altering the figure in place.
Figure screenFigure(const Figure& figure, const SampleSet& samples, std::string_view dataFileName,
    const DiagramOptions& options)
{
    const TouchedEdges touched = screenEdgesTouched(figure);
    // A window set in the options is kept as it is, even when marks touch its edges.
    if (!touched.any() || options.ratioWindow)
        return describeFigure(figure.kind, samples, dataFileName, options);
    const PlotExtents& w = figure.window;
    const PaddedAxis x = paddedAxis(w.xMin, w.xMax, touched.left, touched.right, figure.x.scale);
    const PaddedAxis y = paddedAxis(w.yMin, w.yMax, touched.bottom, touched.top, AxisScale::Linear);
    const bool logarithmic = figure.x.scale == AxisScale::Logarithmic;
    DiagramOptions padded = options;
    // ratioWindow holds ratios, while a log axis is padded in decades, so the x bounds are raised
    // back: -1 becomes 0.1 and 2 becomes 100. The y axis is padded as linear and needs no such
    // step.
    padded.ratioWindow = PlotExtents{static_cast<float>(logarithmic ? std::pow(10.0, x.low) : x.low),
        static_cast<float>(logarithmic ? std::pow(10.0, x.high) : x.high), static_cast<float>(y.low),
        static_cast<float>(y.high)};
    return describeFigure(figure.kind, samples, dataFileName, padded);
}

std::int16_t screenGroupColour(std::size_t group)
{
    constexpr std::int16_t colours[] = {-1, 14, 11, 10, 12, 13, 9, 6};
    // Colours repeat after eight groups: group 8 is drawn in the default foreground again, like
    // group 0.
    return colours[group % std::size(colours)];
}

void drawFigure(Canvas& canvas, TextOutput& text, const MicroFont& font, const Figure& figure)
{
    // Comes first because the later steps turn pixels into world units through this window; the
    // marks come last, to lie over the axes and guides.
    setPlotWindow(canvas, figure.window);
    drawAxesAndGuides(canvas, font, figure);
    text.tabToColumn(titleColumn);
    text.printText("", LineEnd::None);
    text.printText(figure.title, LineEnd::NewLine);
    drawMarks(canvas, font, figure);
}

} // namespace hysgraf
