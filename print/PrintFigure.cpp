// The print figure's layout: every size and distance of the page, in mm.
#include "print/PrintFigure.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/Translation.h"
#include "print/CurveLabels.h"
#include "print/LabelPlacement.h"
#include "print/TextWidths.h"
#include "print/TickLabels.h"

namespace hysgraf {
namespace {

constexpr PrintColour black{0, 0, 0};
constexpr PrintColour fieldGrey{0xD9, 0xD9, 0xD9};
constexpr PrintColour fieldNameGrey{0x59, 0x59, 0x59};

constexpr double frameWidth = 0.3;
constexpr double referenceLineWidth = 0.25;
constexpr double curveWidth = 0.3;
constexpr double barWidth = 0.18;
constexpr double ringWidth = 0.25;
constexpr double ringRadius = 0.7;
// Around the mark of a loop that fails the quality tests.
constexpr double openRingRadius = 1.8;
constexpr double capHalfLength = 0.5;

constexpr double tickLength = 1.5;
constexpr double referenceTickLength = 2.5;
constexpr double tickTextSize = 2.8;   // 8 pt
constexpr double axisTitleSize = 3.2;  // 9 pt
constexpr double fieldNameSize = 3.2;
constexpr double titleSize = 3.5;      // 10 pt
constexpr double nameSize = 2.3;       // 6.5 pt
constexpr double curveLabelSize = 2.3;

// DejaVu Sans: the height of capitals and digits, and the ascent, in ems.
constexpr double capHeight = 0.73;
constexpr double ascent = 0.76;

// A name clears the ring by this much and the plot's edges by this much.
constexpr double nameGap = 0.5;
constexpr double nameMargin = 0.4;

constexpr double leaderWidth = 0.1;
// A Dunlop mark's share of SD grains, beside it.
constexpr double markLabelSize = 1.9;
// The least room between two tick values, mm.
constexpr double tickGap = 0.8;

// The page one figure is laid out on: its size and where its plot lies.
struct Frame {
    const Figure& diagram;
    PageExtent page;
    PageRect plot;

    double right() const { return plot.left + plot.width; }
    double bottom() const { return plot.top + plot.height; }
    PagePoint at(float x, float y) const { return pagePosition(diagram, plot, x, y); }
};

bool insideWindow(const Figure& diagram, float x, float y)
{
    const PlotExtents& w = diagram.window;
    return x >= w.xMin && x <= w.xMax && y >= w.yMin && y <= w.yMax;
}

StrokeStyle solid(double width) { return {width, black, LineDash::Solid}; }

// A label along an axis: where it is, how wide, for telling collisions.
struct AxisLabel {
    double position = 0; // mm along the axis' page direction
    double halfExtent = 0;
    std::string text;
    double tick = tickLength;
};

bool insideAxis(const PlotExtents& w, Axis axis, float position)
{
    return axis == Axis::X ? position >= w.xMin && position <= w.xMax : position >= w.yMin && position <= w.yMax;
}

// The round ticks and the reference values' ticks with the labels that
// keep apart (print/TickLabels.h); a round tick where a reference value's
// stands gives way to it.
std::vector<AxisLabel> axisLabels(const Frame& frame, Axis axis)
{
    const Figure& diagram = frame.diagram;
    const auto positionOf = [&](float position) {
        return axis == Axis::X ? frame.at(position, diagram.window.yMin).x : frame.at(diagram.window.xMin, position).y;
    };
    const auto halfExtentOf = [&](std::string_view text) {
        return axis == Axis::X ? textWidthInEms(text) * tickTextSize / 2 : capHeight * tickTextSize / 2;
    };
    std::vector<AxisLabel> references;
    for (const GuideLine& line : diagram.guides) {
        if (line.axis == axis && !line.axisLabel.empty() && insideAxis(diagram.window, axis, line.position))
            references.push_back({positionOf(line.position), halfExtentOf(line.axisLabel), std::string(line.axisLabel),
                referenceTickLength});
    }
    std::vector<AxisLabel> labels;
    for (const AxisTick& tick : axis == Axis::X ? diagram.x.ticks : diagram.y.ticks) {
        AxisLabel label{positionOf(tick.position), halfExtentOf(tick.text), tick.text,
            tick.kind == TickKind::Major ? tickLength : tickLength / 2};
        const bool onReference = std::any_of(references.begin(), references.end(),
            [&](const AxisLabel& reference) { return std::fabs(reference.position - label.position) < 0.01; });
        if (!onReference)
            labels.push_back(label);
    }
    // Minor ticks have no text to keep apart.
    std::vector<TickLabelSlot> slots;
    std::vector<AxisLabel*> texts;
    for (AxisLabel& label : labels) {
        if (!label.text.empty()) {
            slots.push_back({label.position, label.halfExtent, TickRole::Round});
            texts.push_back(&label);
        }
    }
    for (AxisLabel& reference : references) {
        slots.push_back({reference.position, reference.halfExtent, TickRole::Reference});
        texts.push_back(&reference);
    }
    const std::vector<bool> shown = tickLabelsShown(slots, tickGap);
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (!shown[i])
            texts[i]->text.clear();
    labels.insert(labels.end(), references.begin(), references.end());
    return labels;
}

void drawAxes(const Frame& frame, PrintSurface& surface)
{
    const TextStyle below{tickTextSize, black, TextAnchor::Middle, TextTurn::None};
    const TextStyle left{tickTextSize, black, TextAnchor::End, TextTurn::None};
    const PageRect& p = frame.plot;
    std::vector<PageSegment> ticks;
    for (const AxisLabel& label : axisLabels(frame, Axis::X)) {
        ticks.push_back({{label.position, frame.bottom()}, {label.position, frame.bottom() + label.tick}});
        if (!label.text.empty())
            surface.drawText({label.position, frame.bottom() + tickLength + 1.0 + capHeight * tickTextSize},
                label.text, below);
    }
    for (const AxisLabel& label : axisLabels(frame, Axis::Y)) {
        ticks.push_back({{p.left - label.tick, label.position}, {p.left, label.position}});
        if (!label.text.empty())
            surface.drawText({p.left - referenceTickLength - 0.8, label.position + capHeight * tickTextSize / 2},
                label.text, left);
    }
    surface.strokeSegments(ticks, solid(frameWidth));

    strokeRectangle(surface, p, solid(frameWidth));

    surface.drawText({p.left + p.width / 2, frame.bottom() + 10.5}, printableName(frame.diagram.x.title),
        {axisTitleSize, black, TextAnchor::Middle, TextTurn::None});
    surface.drawText({p.left - 13, p.top + p.height / 2}, printableName(frame.diagram.y.title),
        {axisTitleSize, black, TextAnchor::Middle, TextTurn::QuarterLeft});
}

// The box a text takes on the page, from its baseline's start, with room
// for descenders.
PageRect textBox(PagePoint start, double width, double size)
{
    return {start.x, start.y - ascent * size, width, size};
}

// A field's area cut to the window (a range of the command line can leave
// one out, or all but a sliver).
DiagramRect cutToWindow(const PlotExtents& w, const DiagramRect& area)
{
    return DiagramRect{std::max(area.left, w.xMin), std::max(area.bottom, w.yMin), std::min(area.right, w.xMax),
        std::min(area.top, w.yMax)};
}

bool isEmpty(const DiagramRect& area) { return !(area.left < area.right && area.bottom < area.top); }

// The box of a field's name centred on the point, as drawn: the baseline
// half the capitals' height below it.
PageRect fieldNameBox(PagePoint centre, double width)
{
    return textBox({centre.x - width / 2, centre.y + capHeight * fieldNameSize / 2}, width, fieldNameSize);
}

// Where a field's name is centred. Its own place (the description's) while
// that covers nothing the placer knows: a ring, a bar's end, a curve, a
// guide line or its label, the legend. Else a spot inside the field, a
// little clear of its borders: the nearest to the own place with nothing
// around it either (so that the name does not take the room the samples'
// names beside it need), else the nearest free one, else the one that
// covers the fewest. A field's name is never left out while the field has
// room for it, as it is all that tells the grey fields apart; none for a
// field too small for it whose own place is outside the window.
std::optional<PagePoint> fieldNameCentre(const Frame& frame, const DiagramField& field, const DiagramRect& area,
    double width, const LabelPlacer& placer)
{
    // How far the name keeps from the field's borders, and how far apart
    // the spots tried are.
    constexpr double inset = 0.8;
    // A millimetre apart, farther on a large page: a few tens of thousands
    // of spots at most.
    constexpr double finestStep = 1.0;
    constexpr double mostSpots = 20000;
    // Room around the name: a sample's name beside its ring stands within
    // this of the ring's edge.
    constexpr double halo = 2.6;
    std::vector<PagePoint> spots;
    const bool ownInWindow = insideWindow(frame.diagram, field.labelAt.x, field.labelAt.y);
    const PagePoint own = frame.at(field.labelAt.x, field.labelAt.y);
    if (ownInWindow) {
        if (placer.countMet(fieldNameBox(own, width), LinesKept::All, 1) == 0)
            return own;
        spots.push_back(own);
    }
    const PagePoint topLeft = frame.at(area.left, area.top);
    const PagePoint bottomRight = frame.at(area.right, area.bottom);
    // The centres whose boxes lie inside the field less the inset.
    const PageRect probe = fieldNameBox({0, 0}, width);
    const double left = topLeft.x + inset - probe.left;
    const double right = bottomRight.x - inset - (probe.left + probe.width);
    const double top = topLeft.y + inset - probe.top;
    const double bottom = bottomRight.y - inset - (probe.top + probe.height);
    const std::size_t firstGridSpot = spots.size();
    if (left <= right && top <= bottom) {
        const double step = std::max(finestStep, std::sqrt((right - left) * (bottom - top) / mostSpots));
        const int columns = static_cast<int>(std::floor((right - left) / step)) + 1;
        const int rows = static_cast<int>(std::floor((bottom - top) / step)) + 1;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                // Spread evenly from edge to edge, both edges among them.
                const double x = columns == 1 ? (left + right) / 2 : left + (right - left) * column / (columns - 1);
                const double y = rows == 1 ? (top + bottom) / 2 : top + (bottom - top) * row / (rows - 1);
                spots.push_back({x, y});
            }
        }
        // Nearest to the own place first; where that is outside the window,
        // to the field's middle.
        const PagePoint from = ownInWindow ? own : PagePoint{(left + right) / 2, (top + bottom) / 2};
        const auto distance = [&](const PagePoint& p) { return std::hypot(p.x - from.x, p.y - from.y); };
        std::stable_sort(spots.begin() + static_cast<std::ptrdiff_t>(firstGridSpot), spots.end(),
            [&](const PagePoint& a, const PagePoint& b) { return distance(a) < distance(b); });
    }
    if (spots.empty())
        return std::nullopt;
    const auto roomy = [&](const PagePoint& spot) {
        const PageRect box = fieldNameBox(spot, width);
        const PageRect around{box.left - halo, box.top - halo, box.width + 2 * halo, box.height + 2 * halo};
        // The field's own borders, the guides, may lie within the halo.
        return placer.countMet(around, LinesKept::Curves, 1) == 0 && placer.countMet(box, LinesKept::All, 1) == 0;
    };
    for (std::size_t i = firstGridSpot; i < spots.size(); ++i)
        if (roomy(spots[i]))
            return spots[i];
    for (std::size_t i = firstGridSpot; i < spots.size(); ++i)
        if (placer.countMet(fieldNameBox(spots[i], width), LinesKept::All, 1) == 0)
            return spots[i];
    std::size_t best = 0;
    std::size_t fewest = placer.countMet(fieldNameBox(spots[0], width));
    for (std::size_t i = 1; i < spots.size() && fewest > 0; ++i) {
        const std::size_t met = placer.countMet(fieldNameBox(spots[i], width), LinesKept::All, fewest);
        if (met < fewest) {
            best = i;
            fewest = met;
        }
    }
    return spots[best];
}

// Where a guide's label ends (its baseline's end): above the line's right
// end (a vertical line's top, to its left), the label's own place, while
// that covers nothing; else slid along the line, a millimetre at a time,
// to the first place that covers nothing, above the line and then below
// it; where there is none, at the own place.
PagePoint guideLabelEnd(const Frame& frame, const GuideLine& line, double width, const LabelPlacer& placer)
{
    constexpr double gap = 0.8;   // from the line
    constexpr double margin = 1.0; // from the frame
    const double height = capHeight * curveLabelSize;
    const auto covers = [&](PagePoint end) {
        return placer.countMet(textBox({end.x - width, end.y}, width, curveLabelSize), LinesKept::All, 1) > 0;
    };
    const PlotExtents& w = frame.diagram.window;
    if (line.axis == Axis::Y) {
        const double y = frame.at(w.xMin, line.position).y;
        const PagePoint own{frame.right() - margin, y - gap};
        for (const double baseline : {y - gap, y + gap + height})
            for (double x = own.x; x - width >= frame.plot.left + margin; x -= 1.0)
                if (!covers({x, baseline}))
                    return {x, baseline};
        return own;
    }
    const double x = frame.at(line.position, w.yMin).x;
    const PagePoint own{x - gap, frame.plot.top + margin + height};
    for (const double end : {x - gap, x + gap + width})
        for (double y = own.y; y <= frame.bottom() - margin; y += 1.0)
            if (!covers({end, y}))
                return {end, y};
    return own;
}

// The fields cut to the window and their names, each at a free spot inside
// its field (fieldNameCentre); the names' boxes, and the guides' labels,
// are obstacles to every label after them.
void drawFields(const Frame& frame, PrintSurface& surface, LabelPlacer& placer, std::vector<PageRect>& fixedLabels)
{
    const Figure& diagram = frame.diagram;
    const PlotExtents& w = diagram.window;
    for (const DiagramField& field : diagram.regions) {
        const DiagramRect area = cutToWindow(w, field.area);
        if (isEmpty(area))
            continue;
        const PagePoint topLeft = frame.at(area.left, area.top);
        const PagePoint bottomRight = frame.at(area.right, area.bottom);
        surface.fillRectangle({topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y}, fieldGrey);
    }
    std::vector<PageSegment> lines;
    std::vector<PageSegment> dashedLines;
    for (const GuideLine& line : diagram.guides) {
        std::vector<PageSegment>& into = line.style == GuideStyle::Dashed ? dashedLines : lines;
        if (line.axis == Axis::Y) {
            const double y = frame.at(w.xMin, line.position).y;
            into.push_back({{frame.plot.left, y}, {frame.right(), y}});
        } else {
            const double x = frame.at(line.position, w.yMin).x;
            into.push_back({{x, frame.plot.top}, {x, frame.bottom()}});
        }
    }
    if (!lines.empty())
        surface.strokeSegments(lines, solid(referenceLineWidth));
    if (!dashedLines.empty())
        surface.strokeSegments(dashedLines, {referenceLineWidth, black, LineDash::Dashed});
    // The guides' own labels before the fields' names, which keep clear of
    // them.
    struct GuideLabel {
        std::string text;
        PagePoint end;
    };
    std::vector<GuideLabel> guideLabels;
    for (const GuideLine& line : diagram.guides) {
        if (line.label.empty() || !insideAxis(w, line.axis, line.position))
            continue;
        std::string label = printableName(translated(std::string(line.label).c_str()));
        const double width = textWidthInEms(label) * curveLabelSize;
        const PagePoint end = guideLabelEnd(frame, line, width, placer);
        fixedLabels.push_back(textBox({end.x - width, end.y}, width, curveLabelSize));
        placer.addObstacle(fixedLabels.back());
        guideLabels.push_back({std::move(label), end});
    }
    const TextStyle nameStyle{fieldNameSize, fieldNameGrey, TextAnchor::Middle, TextTurn::None};
    for (const DiagramField& field : diagram.regions) {
        const DiagramRect area = cutToWindow(w, field.area);
        if (isEmpty(area))
            continue;
        const double width = textWidthInEms(field.name) * fieldNameSize;
        const std::optional<PagePoint> at = fieldNameCentre(frame, field, area, width, placer);
        if (!at)
            continue;
        surface.drawText({at->x, at->y + capHeight * fieldNameSize / 2}, field.name, nameStyle);
        fixedLabels.push_back(fieldNameBox(*at, width));
        placer.addObstacle(fixedLabels.back());
    }
    const TextStyle guideStyle{curveLabelSize, fieldNameGrey, TextAnchor::End, TextTurn::None};
    for (const GuideLabel& label : guideLabels)
        surface.drawText(label.end, label.text, guideStyle);
}

LineDash dashOf(CurveStyle style)
{
    switch (style) {
    case CurveStyle::Solid: return LineDash::Solid;
    case CurveStyle::Dashed: return LineDash::Dashed;
    case CurveStyle::Dotted: return LineDash::Dotted;
    }
    return LineDash::Solid;
}

// One legend entry per name, in the order the curves bring them, in a
// box at the plot's top right.
constexpr double curveLegendRowHeight = 3.6;
constexpr double curveLegendSampleLength = 6;

std::vector<const DiagramCurve*> curveLegendEntries(const Figure& diagram)
{
    std::vector<const DiagramCurve*> entries;
    for (const DiagramCurve& curve : diagram.curves) {
        if (!curve.legendName.empty()
            && std::none_of(entries.begin(), entries.end(),
                [&](const DiagramCurve* entry) { return entry->legendName == curve.legendName; }))
            entries.push_back(&curve);
    }
    return entries;
}

PageRect curveLegendBox(const Frame& frame, const std::vector<const DiagramCurve*>& entries)
{
    double widest = 0;
    for (const DiagramCurve* entry : entries)
        widest = std::max(widest, textWidthInEms(printableName(entry->legendName)) * curveLabelSize);
    const double width = 1.5 + curveLegendSampleLength + 1.2 + widest + 1.5;
    const double height = curveLegendRowHeight * static_cast<double>(entries.size()) + 1.2;
    return {frame.right() - 2 - width, frame.plot.top + 2, width, height};
}

// A curve's mark is a dot: a small ring stroked nearly solid.
constexpr double curveMarkRadius = 0.3;

// Every line drawn across the plot, the guides and the curves, the curves'
// marks and their legend: obstacles to every label, so that no text is
// crossed by a line. Before the fields' names, which keep clear of them too.
void addLineObstacles(const Frame& frame, LabelPlacer& placer)
{
    const Figure& diagram = frame.diagram;
    const PlotExtents& w = diagram.window;
    for (const GuideLine& line : diagram.guides) {
        if (!insideAxis(w, line.axis, line.position))
            continue;
        if (line.axis == Axis::Y) {
            const double y = frame.at(w.xMin, line.position).y;
            placer.addLine({frame.plot.left, y}, {frame.right(), y}, LineKind::Guide);
        } else {
            const double x = frame.at(line.position, w.yMin).x;
            placer.addLine({x, frame.plot.top}, {x, frame.bottom()}, LineKind::Guide);
        }
    }
    for (const DiagramCurve& curve : diagram.curves) {
        for (std::size_t i = 1; i < curve.points.size(); ++i) {
            const DiagramPoint& a = curve.points[i - 1];
            const DiagramPoint& b = curve.points[i];
            placer.addLine(frame.at(a.x, a.y), frame.at(b.x, b.y), LineKind::Curve);
        }
        for (const DiagramPoint& mark : curve.marks) {
            const PagePoint at = frame.at(mark.x, mark.y);
            placer.addObstacle({at.x - 0.6, at.y - 0.6, 1.2, 1.2});
        }
    }
    const std::vector<const DiagramCurve*> entries = curveLegendEntries(diagram);
    if (!entries.empty())
        placer.addObstacle(curveLegendBox(frame, entries));
}

// "80%": a Dunlop mark's share of SD grains, to the percent.
std::string shareText(float sdFraction)
{
    return std::to_string(static_cast<int>(std::lround(double(sdFraction) * 100))) + "%";
}

void drawCurves(const Frame& frame, PrintSurface& surface, LabelPlacer& placer, std::vector<PageRect>& placed)
{
    const Figure& diagram = frame.diagram;
    if (diagram.curves.empty())
        return;
    const StrokeStyle markStroke = solid(0.45);
    std::vector<CurveOnPage> onPage;
    for (const DiagramCurve& curve : diagram.curves) {
        CurveOnPage& page = onPage.emplace_back();
        for (const DiagramPoint& point : curve.points)
            page.points.push_back(frame.at(point.x, point.y));
        const auto last = std::find_if(curve.points.rbegin(), curve.points.rend(),
            [&](const DiagramPoint& point) { return insideWindow(diagram, point.x, point.y); });
        if (last != curve.points.rend())
            page.lastInside = static_cast<std::size_t>(curve.points.rend() - last) - 1;
        surface.strokePolyline(page.points, {curveWidth, black, dashOf(curve.style)});
        for (const DiagramPoint& mark : curve.marks)
            surface.strokeCircle(frame.at(mark.x, mark.y), curveMarkRadius, markStroke);
    }
    // Each label by its own curve, in the curves' order (print/CurveLabels.h);
    // one left out there is named by the legend still.
    for (std::size_t i = 0; i < diagram.curves.size(); ++i) {
        if (diagram.curves[i].label.empty())
            continue;
        const std::string label = printableName(diagram.curves[i].label);
        const std::optional<PageRect> box
            = curveLabelBox(onPage, i, textWidthInEms(label) * curveLabelSize, curveLabelSize, placer, frame.plot);
        if (!box)
            continue;
        surface.drawText({box->left, box->top + ascent * curveLabelSize}, label,
            {curveLabelSize, black, TextAnchor::Start, TextTurn::None});
        placed.push_back(*box);
        placer.addObstacle(*box);
    }

    const std::vector<const DiagramCurve*> entries = curveLegendEntries(diagram);
    if (!entries.empty()) {
        const PageRect box = curveLegendBox(frame, entries);
        surface.fillRectangle(box, {0xFF, 0xFF, 0xFF});
        strokeRectangle(surface, box, solid(referenceLineWidth));
        double y = box.top + 0.6 + curveLegendRowHeight / 2;
        for (const DiagramCurve* entry : entries) {
            const PagePoint line[] = {{box.left + 1.5, y}, {box.left + 1.5 + curveLegendSampleLength, y}};
            surface.strokePolyline(line, {curveWidth, black, dashOf(entry->style)});
            surface.drawText({box.left + 1.5 + curveLegendSampleLength + 1.2, y + capHeight * curveLabelSize / 2},
                printableName(entry->legendName), {curveLabelSize, black, TextAnchor::Start, TextTurn::None});
            y += curveLegendRowHeight;
        }
    }

    // The marks' shares beside them, clear of the lines where they fit so,
    // else across a guide line; one that does not fit is left out without a
    // word, as the curve still shows its mark.
    const TextStyle shareStyle{markLabelSize, black, TextAnchor::Start, TextTurn::None};
    for (const DiagramCurve& curve : diagram.curves) {
        for (std::size_t i = 0; i < curve.marks.size() && i < curve.markFractions.size(); ++i) {
            const std::string text = shareText(curve.markFractions[i]);
            const LabelRequest request{frame.at(curve.marks[i].x, curve.marks[i].y), curveMarkRadius + 0.3,
                textWidthInEms(text) * markLabelSize, markLabelSize};
            std::optional<LabelSpot> spot = placer.place(request, LabelReach::Near);
            if (!spot)
                spot = placer.place(request, LabelReach::Near, LinesKept::Curves);
            if (spot)
                surface.drawText({spot->box.left, spot->box.top + ascent * markLabelSize}, text, shareStyle);
        }
    }
}

// Okabe and Ito's colours, black first, yellow last (faint on white): told
// apart by readers of every kind of colour vision, and in grey by the
// markers' shapes and fills.
constexpr PrintColour groupColours[] = {
    {0x00, 0x00, 0x00}, {0xE6, 0x9F, 0x00}, {0x00, 0x72, 0xB2}, {0x00, 0x9E, 0x73},
    {0xD5, 0x5E, 0x00}, {0xCC, 0x79, 0xA7}, {0x56, 0xB4, 0xE9}, {0xF0, 0xE4, 0x42},
};

PrintColour groupColour(std::size_t group) { return groupColours[group % std::size(groupColours)]; }

// A group's marker, about the ring's size, centred on the point.
void drawMarker(PrintSurface& surface, PagePoint centre, Marker marker, PrintColour colour)
{
    constexpr double r = ringRadius * 1.3;
    std::vector<PagePoint> outline;
    switch (marker.shape) {
    case MarkerShape::Circle:
        for (int i = 0; i < 16; ++i) {
            const double angle = i * M_PI / 8;
            outline.push_back({centre.x + ringRadius * std::cos(angle), centre.y + ringRadius * std::sin(angle)});
        }
        break;
    case MarkerShape::Square:
        outline = {{centre.x - r * 0.8, centre.y - r * 0.8}, {centre.x + r * 0.8, centre.y - r * 0.8},
            {centre.x + r * 0.8, centre.y + r * 0.8}, {centre.x - r * 0.8, centre.y + r * 0.8}};
        break;
    case MarkerShape::Triangle:
        outline = {{centre.x, centre.y - r}, {centre.x + r * 0.87, centre.y + r * 0.5}, {centre.x - r * 0.87, centre.y + r * 0.5}};
        break;
    case MarkerShape::Diamond:
        outline = {{centre.x, centre.y - r}, {centre.x + r, centre.y}, {centre.x, centre.y + r}, {centre.x - r, centre.y}};
        break;
    case MarkerShape::TriangleDown:
        outline = {{centre.x, centre.y + r}, {centre.x - r * 0.87, centre.y - r * 0.5}, {centre.x + r * 0.87, centre.y - r * 0.5}};
        break;
    }
    if (marker.fill == MarkerFill::Filled) {
        surface.fillPolygon(outline, colour);
        return;
    }
    if (marker.shape == MarkerShape::Circle) {
        surface.strokeCircle(centre, ringRadius, {ringWidth, colour, LineDash::Solid});
        return;
    }
    outline.push_back(outline.front());
    surface.strokePolyline(outline, {ringWidth, colour, LineDash::Solid});
}

constexpr double legendRowHeight = 3.6;

// The groups' legend box: at the plot's top right (where a Day diagram has
// the fewest samples), below the curves' legend if there is one. None for
// one group.
std::optional<PageRect> groupLegendBox(const Frame& frame)
{
    const Figure& diagram = frame.diagram;
    if (diagram.legend.empty())
        return std::nullopt;
    std::vector<std::string_view> curveNames;
    for (const DiagramCurve& curve : diagram.curves)
        if (!curve.legendName.empty()
            && std::find(curveNames.begin(), curveNames.end(), curve.legendName) == curveNames.end())
            curveNames.push_back(curve.legendName);
    const double top = frame.plot.top + 2
        + (curveNames.empty() ? 0 : legendRowHeight * static_cast<double>(curveNames.size()) + 1.2 + 1.5);
    double widest = 0;
    for (const LegendEntry& entry : diagram.legend)
        widest = std::max(widest, textWidthInEms(printableName(entry.name)) * curveLabelSize);
    const double width = 1.5 + 2.5 + 1.2 + widest + 1.5;
    const double height = legendRowHeight * static_cast<double>(diagram.legend.size()) + 1.2;
    return PageRect{frame.right() - 2 - width, top, width, height};
}

// One row per group with its marker and the input's name, over the marks
// (the names were placed clear of the box).
void drawLegend(const Frame& frame, const PageRect& box, PrintSurface& surface)
{
    surface.fillRectangle(box, {0xFF, 0xFF, 0xFF});
    strokeRectangle(surface, box, solid(referenceLineWidth));
    double y = box.top + 0.6 + legendRowHeight / 2;
    for (const LegendEntry& entry : frame.diagram.legend) {
        drawMarker(surface, {box.left + 1.5 + 1.25, y}, entry.marker, groupColour(entry.colour));
        surface.drawText({box.left + 1.5 + 2.5 + 1.2, y + capHeight * curveLabelSize / 2}, printableName(entry.name),
            {curveLabelSize, black, TextAnchor::Start, TextTurn::None});
        y += legendRowHeight;
    }
}

// Every sample's ring and its bars' ends, as obstacles to the labels.
void addMarkObstacles(const Frame& frame, LabelPlacer& placer)
{
    const Figure& diagram = frame.diagram;
    const std::size_t count = diagram.markCount();
    std::vector<MarkObstacle> marks;
    marks.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        const DataMark mark = diagram.mark(index);
        MarkObstacle obstacle;
        obstacle.centre = frame.at(mark.xMid, mark.yMid);
        obstacle.openRing = mark.openRing;
        obstacle.xBars = mark.xLow != mark.xHigh;
        obstacle.yBars = mark.yLow != mark.yHigh;
        if (obstacle.xBars) {
            obstacle.xEnds[0] = frame.at(mark.xLow, mark.yMid).x;
            obstacle.xEnds[1] = frame.at(mark.xHigh, mark.yMid).x;
        }
        if (obstacle.yBars) {
            obstacle.yEnds[0] = frame.at(mark.xMid, mark.yLow).y;
            obstacle.yEnds[1] = frame.at(mark.xMid, mark.yHigh).y;
        }
        marks.push_back(obstacle);
    }
    placer.setMarks(std::move(marks),
        {ringRadius + ringWidth / 2, openRingRadius + ringWidth / 2, barWidth, capHalfLength + barWidth / 2});
}

void drawSamples(const Frame& frame, PrintSurface& surface, LabelPlacer& placer, NameMode names, PrintOutcome& outcome)
{
    const Figure& diagram = frame.diagram;
    const StrokeStyle bars = solid(barWidth);
    const StrokeStyle ring = solid(ringWidth);
    std::vector<PageSegment> segments;
    const std::size_t count = diagram.markCount();
    // One group draws every mark as it always was: black ring and bars.
    const bool grouped = !diagram.legend.empty();
    for (std::size_t index = 0; index < count; ++index) {
        const DataMark mark = diagram.mark(index);
        const PagePoint centre = frame.at(mark.xMid, mark.yMid);
        const double left = frame.at(mark.xLow, mark.yMid).x;
        const double right = frame.at(mark.xHigh, mark.yMid).x;
        const double top = frame.at(mark.xMid, mark.yHigh).y;
        const double bottom = frame.at(mark.xMid, mark.yLow).y;
        segments.clear();
        if (mark.xLow != mark.xHigh) {
            segments.push_back({{left, centre.y}, {right, centre.y}});
            segments.push_back({{left, centre.y - capHalfLength}, {left, centre.y + capHalfLength}});
            segments.push_back({{right, centre.y - capHalfLength}, {right, centre.y + capHalfLength}});
        }
        if (mark.yLow != mark.yHigh) {
            segments.push_back({{centre.x, top}, {centre.x, bottom}});
            segments.push_back({{centre.x - capHalfLength, top}, {centre.x + capHalfLength, top}});
            segments.push_back({{centre.x - capHalfLength, bottom}, {centre.x + capHalfLength, bottom}});
        }
        const PrintColour colour = grouped ? groupColour(mark.group) : black;
        if (!segments.empty())
            surface.strokeSegments(segments, grouped ? StrokeStyle{barWidth, colour, LineDash::Solid} : bars);
        if (grouped)
            drawMarker(surface, centre, groupMarker(mark.group), colour);
        else
            surface.strokeCircle(centre, ringRadius, ring);
        if (mark.openRing)
            surface.strokeCircle(centre, openRingRadius, ring);
    }

    // The names over every mark, each where the placer finds room for it:
    // first every name that fits beside its mark, then the others farther
    // off, so that a leader never takes the place of a name that fitted;
    // none of them across a line. Last, those still without room beside
    // their marks where they may cross a guide line (never a curve).
    // A name as its mark's index and its spot's among those placed: the
    // text is made again for the few drawn, not kept for every mark.
    constexpr std::size_t noSpot = static_cast<std::size_t>(-1);
    struct Name {
        std::size_t mark = 0;
        std::size_t spot = noSpot;
    };
    std::vector<LabelSpot> spots;
    const auto placeName = [&](Name& name, const LabelRequest& request, LabelReach reach, LinesKept lines) {
        if (std::optional<LabelSpot> spot = placer.place(request, reach, lines)) {
            name.spot = spots.size();
            spots.push_back(std::move(*spot));
        }
    };
    const auto nameRequest = [&](const DataMark& mark, const std::string& text) {
        return LabelRequest{frame.at(mark.xMid, mark.yMid), (mark.openRing ? openRingRadius : ringRadius) + nameGap / 2,
            textWidthInEms(text) * nameSize, nameSize};
    };
    // Which names there are, and in auto whether they might all fit, before
    // any list of them is made: on a dense plot they are withheld, and the
    // list would be the largest thing the page holds.
    HoldTally tally = placer.holdTally();
    std::size_t named = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const DataMark mark = diagram.mark(index);
        if (mark.name.empty() || !insideWindow(diagram, mark.xMid, mark.yMid))
            continue;
        ++named;
        if (names == NameMode::Auto) {
            const LabelRequest request = nameRequest(mark, printableName(mark.name));
            tally.add(request.width, request.height);
        }
    }
    outcome.names += named;
    if (names == NameMode::None) {
        outcome.namesLeftOut = outcome.names;
        return;
    }
    // Auto writes every name or none, so it stops at the first sign that
    // one would be left out: the boxes' area before anything is placed,
    // then the first name that finds no place.
    const auto withhold = [&] {
        outcome.namesLeftOut = outcome.names;
        outcome.namesWithheld = true;
    };
    if (names == NameMode::Auto && !tally.mightHoldAll())
        return withhold();
    std::vector<Name> namesToPlace;
    std::vector<LabelRequest> requests;
    namesToPlace.reserve(named);
    requests.reserve(named);
    for (std::size_t index = 0; index < count; ++index) {
        const DataMark mark = diagram.mark(index);
        if (mark.name.empty() || !insideWindow(diagram, mark.xMid, mark.yMid))
            continue;
        requests.push_back(nameRequest(mark, printableName(mark.name)));
        namesToPlace.push_back({index, noSpot});
    }
    for (std::size_t i = 0; i < requests.size(); ++i)
        placeName(namesToPlace[i], requests[i], LabelReach::Near, LinesKept::All);
    for (std::size_t i = 0; i < requests.size(); ++i)
        if (namesToPlace[i].spot == noSpot)
            placeName(namesToPlace[i], requests[i], LabelReach::NearOrFar, LinesKept::All);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        Name& name = namesToPlace[i];
        if (name.spot == noSpot)
            placeName(name, requests[i], LabelReach::Near, LinesKept::Curves);
        if (name.spot == noSpot) {
            if (names == NameMode::Auto)
                return withhold();
            ++outcome.namesLeftOut;
        }
    }
    std::vector<PageSegment> leaders;
    for (const Name& name : namesToPlace)
        if (name.spot != noSpot && spots[name.spot].leader)
            leaders.push_back(*spots[name.spot].leader);
    if (!leaders.empty())
        surface.strokeSegments(leaders, solid(leaderWidth));
    const TextStyle nameStyle{nameSize, black, TextAnchor::Start, TextTurn::None};
    for (const Name& name : namesToPlace) {
        if (name.spot == noSpot)
            continue;
        const PageRect& box = spots[name.spot].box;
        surface.drawText({box.left, box.top + ascent * nameSize}, printableName(diagram.mark(name.mark).name), nameStyle);
    }
}

// The title line of each kind, {} the data file's name.
std::string_view titleFormat(PlotKind kind)
{
    switch (kind) {
    case PlotKind::Day: break;
    // Translators: {} is the name of the data file.
    case PlotKind::SquarenessCoercivity: return translated("Colecao {} - Mrs/Ms = f(Bc)");
    // Translators: {} is the name of the data file.
    case PlotKind::SquarenessBcr: return translated("Colecao {} - Mrs/Ms = f(Bcr)");
    // Translators: {} is the name of the data file.
    case PlotKind::SquarenessBrh: return translated("Colecao {} - Mrs/Ms = f(Brh/Bc)");
    // Translators: {} is the name of the data file.
    case PlotKind::Shape: return translated("Colecao {} - sigmaHYS = f(Bcr/Bc)");
    }
    // Translators: {} is the name of the data file.
    return translated("Colecao {} - Diagrama de Day: Mrs/Ms = f(Hcr/Hc)");
}

void drawTitle(const Frame& frame, const PrintLayout& layout, PrintSurface& surface)
{
    const std::string title = printableName(
        layout.title ? *layout.title : fillIn(titleFormat(frame.diagram.kind), {frame.diagram.dataFileName}));
    if (title.empty())
        return;
    // A long title makes the line smaller rather than wider than the page.
    const double available = frame.page.width - 8;
    const double size = std::min(titleSize, available / std::max(textWidthInEms(title), 1e-9));
    surface.drawText({frame.page.width / 2, 8.0}, title, {size, black, TextAnchor::Middle, TextTurn::None});
}

} // namespace

PageRect plotAreaOf(PageExtent page)
{
    // The margins of the 160 x 120 mm page: the title above, the values
    // and titles of the axes left and below.
    return {printPlotArea.left, printPlotArea.top, page.width - (printPageSize.width - printPlotArea.width),
        page.height - (printPageSize.height - printPlotArea.height)};
}

PagePoint pagePosition(const Figure& figure, float x, float y)
{
    return pagePosition(figure, printPlotArea, x, y);
}

namespace {

PagePoint pageOfWindow(const PlotExtents& w, const PageRect& plot, float x, float y)
{
    const double across = (double(x) - w.xMin) / (double(w.xMax) - w.xMin);
    const double up = (double(y) - w.yMin) / (double(w.yMax) - w.yMin);
    // Points far off the page (a negative ratio in a window of thousands)
    // stay far off it, at a distance every surface can still represent.
    constexpr double farOff = 10000;
    return {std::clamp(plot.left + across * plot.width, -farOff, farOff),
        std::clamp(plot.top + plot.height - up * plot.height, -farOff, farOff)};
}

} // namespace

PagePoint pagePosition(const Figure& figure, const PageRect& plot, float x, float y)
{
    return pageOfWindow(figure.window, plot, x, y);
}

PagePoint pagePosition(const DayDiagram& diagram, float x, float y)
{
    return pagePosition(diagram, printPlotArea, x, y);
}

PagePoint pagePosition(const DayDiagram& diagram, const PageRect& plot, float x, float y)
{
    return pageOfWindow(diagram.window, plot, x, y);
}

PrintOutcome drawPrintFigure(const DayDiagram& diagram, PrintSurface& surface, const PrintLayout& layout)
{
    return drawPrintFigure(figureOfDayDiagram(diagram), surface, layout);
}

PrintOutcome drawPrintFigure(const Figure& diagram, PrintSurface& surface, const PrintLayout& layout)
{
    const Frame frame{diagram, layout.page, plotAreaOf(layout.page)};
    PrintOutcome outcome;
    surface.fillRectangle({0, 0, layout.page.width, layout.page.height}, {0xFF, 0xFF, 0xFF});
    drawTitle(frame, layout, surface);
    surface.beginClip(frame.plot);
    // Labels stay a little inside the frame, clear of its line.
    LabelPlacer placer({frame.plot.left + nameMargin, frame.plot.top + nameMargin, frame.plot.width - 2 * nameMargin,
        frame.plot.height - 2 * nameMargin});
    addMarkObstacles(frame, placer);
    const std::optional<PageRect> legend = groupLegendBox(frame);
    if (legend)
        placer.addObstacle(*legend);
    addLineObstacles(frame, placer);
    std::vector<PageRect> fixedLabels;
    drawFields(frame, surface, placer, fixedLabels);
    drawCurves(frame, surface, placer, fixedLabels);
    drawSamples(frame, surface, placer, layout.names, outcome);
    if (legend)
        drawLegend(frame, *legend, surface);
    surface.endClip();
    drawAxes(frame, surface);
    surface.finish();
    return outcome;
}

std::vector<std::string> printTickTexts(const Figure& figure, Axis axis, const PrintLayout& layout)
{
    const Frame frame{figure, layout.page, plotAreaOf(layout.page)};
    std::vector<AxisLabel> labels = axisLabels(frame, axis);
    // Up the page on y, to the right on x: in the order of the values.
    std::sort(labels.begin(), labels.end(), [&](const AxisLabel& a, const AxisLabel& b) {
        return axis == Axis::X ? a.position < b.position : a.position > b.position;
    });
    std::vector<std::string> texts;
    for (const AxisLabel& label : labels)
        if (!label.text.empty())
            texts.push_back(label.text);
    return texts;
}

} // namespace hysgraf
