// The print figure's layout: every size and distance of the page, in mm.
#include "print/PrintFigure.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "print/TextWidths.h"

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

double plotRight() { return printPlotArea.left + printPlotArea.width; }
double plotBottom() { return printPlotArea.top + printPlotArea.height; }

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

// The round ticks with their labels, less those whose label would run into
// a reference value's label, which the axis also shows.
std::vector<AxisLabel> axisLabels(const Figure& diagram, Axis axis)
{
    std::vector<AxisLabel> references;
    for (const GuideLine& line : diagram.guides) {
        if (line.axis != axis || line.axisLabel.empty())
            continue;
        const PagePoint at = axis == Axis::X ? pagePosition(diagram, line.position, diagram.window.yMin)
                                             : pagePosition(diagram, diagram.window.xMin, line.position);
        const double halfExtent = axis == Axis::X ? textWidthInEms(line.axisLabel) * tickTextSize / 2
                                                  : capHeight * tickTextSize / 2;
        AxisLabel reference{axis == Axis::X ? at.x : at.y, halfExtent, std::string(line.axisLabel),
            referenceTickLength};
        // In a wide window two reference values can meet: the second keeps
        // its tick mark and loses its label.
        for (const AxisLabel& earlier : references) {
            if (!earlier.text.empty()
                && std::fabs(earlier.position - reference.position) < earlier.halfExtent + reference.halfExtent + 0.8)
                reference.text.clear();
        }
        references.push_back(reference);
    }
    std::vector<AxisLabel> labels;
    for (const AxisTick& tick : axis == Axis::X ? diagram.x.ticks : diagram.y.ticks) {
        const PagePoint at = axis == Axis::X ? pagePosition(diagram, tick.position, diagram.window.yMin)
                                             : pagePosition(diagram, diagram.window.xMin, tick.position);
        const double halfExtent = axis == Axis::X ? textWidthInEms(tick.text) * tickTextSize / 2
                                                  : capHeight * tickTextSize / 2;
        AxisLabel label{axis == Axis::X ? at.x : at.y, halfExtent, tick.text,
            tick.kind == TickKind::Major ? tickLength : tickLength / 2};
        if (tick.kind == TickKind::Minor)
            label.text.clear();
        const bool collides = std::any_of(references.begin(), references.end(), [&](const AxisLabel& reference) {
            const double clearance = label.text.empty() ? 0.01 : reference.halfExtent + label.halfExtent + 0.8;
            return std::fabs(reference.position - label.position) < clearance;
        });
        if (!collides)
            labels.push_back(label);
    }
    labels.insert(labels.end(), references.begin(), references.end());
    return labels;
}

void drawAxes(const Figure& diagram, PrintSurface& surface)
{
    const TextStyle below{tickTextSize, black, TextAnchor::Middle, TextTurn::None};
    const TextStyle left{tickTextSize, black, TextAnchor::End, TextTurn::None};
    std::vector<PageSegment> ticks;
    for (const AxisLabel& label : axisLabels(diagram, Axis::X)) {
        ticks.push_back({{label.position, plotBottom()}, {label.position, plotBottom() + label.tick}});
        if (!label.text.empty())
            surface.drawText({label.position, plotBottom() + tickLength + 1.0 + capHeight * tickTextSize},
                label.text, below);
    }
    for (const AxisLabel& label : axisLabels(diagram, Axis::Y)) {
        ticks.push_back({{printPlotArea.left - label.tick, label.position}, {printPlotArea.left, label.position}});
        if (!label.text.empty())
            surface.drawText({printPlotArea.left - referenceTickLength - 0.8, label.position + capHeight * tickTextSize / 2},
                label.text, left);
    }
    surface.strokeSegments(ticks, solid(frameWidth));

    const PageRect& p = printPlotArea;
    const PageSegment frame[] = {
        {{p.left, p.top}, {plotRight(), p.top}},
        {{plotRight(), p.top}, {plotRight(), plotBottom()}},
        {{plotRight(), plotBottom()}, {p.left, plotBottom()}},
        {{p.left, plotBottom()}, {p.left, p.top}},
    };
    surface.strokeSegments(frame, solid(frameWidth));

    surface.drawText({p.left + p.width / 2, plotBottom() + 10.5}, printableName(diagram.x.title),
        {axisTitleSize, black, TextAnchor::Middle, TextTurn::None});
    surface.drawText({p.left - 13, p.top + p.height / 2}, printableName(diagram.y.title),
        {axisTitleSize, black, TextAnchor::Middle, TextTurn::QuarterLeft});
}

void drawFields(const Figure& diagram, PrintSurface& surface)
{
    for (const DiagramField& field : diagram.regions) {
        const PagePoint topLeft = pagePosition(diagram, field.area.left, field.area.top);
        const PagePoint bottomRight = pagePosition(diagram, field.area.right, field.area.bottom);
        surface.fillRectangle({topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y}, fieldGrey);
    }
    std::vector<PageSegment> lines;
    std::vector<PageSegment> dashedLines;
    for (const GuideLine& line : diagram.guides) {
        std::vector<PageSegment>& into = line.style == GuideStyle::Dashed ? dashedLines : lines;
        if (line.axis == Axis::Y) {
            const double y = pagePosition(diagram, diagram.window.xMin, line.position).y;
            into.push_back({{printPlotArea.left, y}, {plotRight(), y}});
        } else {
            const double x = pagePosition(diagram, line.position, diagram.window.yMin).x;
            into.push_back({{x, printPlotArea.top}, {x, plotBottom()}});
        }
    }
    if (!lines.empty())
        surface.strokeSegments(lines, solid(referenceLineWidth));
    if (!dashedLines.empty())
        surface.strokeSegments(dashedLines, {referenceLineWidth, black, LineDash::Dashed});
    const TextStyle nameStyle{fieldNameSize, fieldNameGrey, TextAnchor::Middle, TextTurn::None};
    for (const DiagramField& field : diagram.regions) {
        const PagePoint at = pagePosition(diagram, field.labelAt.x, field.labelAt.y);
        surface.drawText({at.x, at.y + capHeight * fieldNameSize / 2}, field.name, nameStyle);
    }
    // A guide's own label sits above its right end (a vertical one's by its
    // top, to its left).
    const TextStyle guideStyle{curveLabelSize, fieldNameGrey, TextAnchor::End, TextTurn::None};
    for (const GuideLine& line : diagram.guides) {
        if (line.label.empty())
            continue;
        if (line.axis == Axis::Y) {
            const double y = pagePosition(diagram, diagram.window.xMin, line.position).y;
            surface.drawText({plotRight() - 1.0, y - 0.8}, printableName(line.label), guideStyle);
        } else {
            const double x = pagePosition(diagram, line.position, diagram.window.yMin).x;
            surface.drawText({x - 0.8, printPlotArea.top + 1.0 + capHeight * curveLabelSize}, printableName(line.label),
                guideStyle);
        }
    }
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

// A curve's label goes right of and above its last point in the window;
// where that leaves the plot area, left of and below it (every curve comes
// from the upper left), and clear of the labels before it, a line lower at
// a time.
PagePoint curveLabelStart(PagePoint end, double width, std::vector<PageRect>& placed)
{
    constexpr double offset = 0.8;
    const double height = capHeight * curveLabelSize;
    double left = end.x + offset;
    double baseline = end.y - offset;
    if (left + width > plotRight() - nameMargin) {
        left = end.x - offset - width;
        baseline = end.y + offset + height;
    }
    if (baseline - height < printPlotArea.top + nameMargin)
        baseline = end.y + offset + height;
    const auto overlaps = [&](const PageRect& other) {
        return left < other.left + other.width && other.left < left + width && baseline - height < other.top + other.height
            && other.top < baseline;
    };
    for (int line = 0; line < 8 && std::any_of(placed.begin(), placed.end(), overlaps); ++line)
        baseline += height + 0.4;
    placed.push_back({left, baseline - height, width, height});
    return {left, baseline};
}

void drawCurves(const Figure& diagram, PrintSurface& surface)
{
    if (diagram.curves.empty())
        return;
    // A mark is a dot: a small ring stroked nearly solid.
    constexpr double markRadius = 0.3;
    const StrokeStyle markStroke = solid(0.45);
    std::vector<PagePoint> points;
    std::vector<PageRect> placed;
    for (const DiagramCurve& curve : diagram.curves) {
        points.clear();
        for (const DiagramPoint& point : curve.points)
            points.push_back(pagePosition(diagram, point.x, point.y));
        surface.strokePolyline(points, {curveWidth, black, dashOf(curve.style)});
        for (const DiagramPoint& mark : curve.marks)
            surface.strokeCircle(pagePosition(diagram, mark.x, mark.y), markRadius, markStroke);
        const auto last = std::find_if(curve.points.rbegin(), curve.points.rend(),
            [&](const DiagramPoint& point) { return insideWindow(diagram, point.x, point.y); });
        if (!curve.label.empty() && last != curve.points.rend()) {
            const std::string label = printableName(curve.label);
            const PagePoint at = curveLabelStart(pagePosition(diagram, last->x, last->y),
                textWidthInEms(label) * curveLabelSize, placed);
            surface.drawText(at, label, {curveLabelSize, black, TextAnchor::Start, TextTurn::None});
        }
    }

    // One legend entry per name, in the order the curves bring them, in a
    // box at the plot's top right.
    std::vector<const DiagramCurve*> entries;
    for (const DiagramCurve& curve : diagram.curves) {
        if (!curve.legendName.empty()
            && std::none_of(entries.begin(), entries.end(),
                [&](const DiagramCurve* entry) { return entry->legendName == curve.legendName; }))
            entries.push_back(&curve);
    }
    if (entries.empty())
        return;
    constexpr double rowHeight = 3.6;
    constexpr double sampleLength = 6;
    double widest = 0;
    for (const DiagramCurve* entry : entries)
        widest = std::max(widest, textWidthInEms(printableName(entry->legendName)) * curveLabelSize);
    const double width = 1.5 + sampleLength + 1.2 + widest + 1.5;
    const double height = rowHeight * static_cast<double>(entries.size()) + 1.2;
    const PageRect box{plotRight() - 2 - width, printPlotArea.top + 2, width, height};
    surface.fillRectangle(box, {0xFF, 0xFF, 0xFF});
    const PageSegment border[] = {
        {{box.left, box.top}, {box.left + box.width, box.top}},
        {{box.left + box.width, box.top}, {box.left + box.width, box.top + box.height}},
        {{box.left + box.width, box.top + box.height}, {box.left, box.top + box.height}},
        {{box.left, box.top + box.height}, {box.left, box.top}},
    };
    surface.strokeSegments(border, solid(referenceLineWidth));
    double y = box.top + 0.6 + rowHeight / 2;
    for (const DiagramCurve* entry : entries) {
        const PagePoint line[] = {{box.left + 1.5, y}, {box.left + 1.5 + sampleLength, y}};
        surface.strokePolyline(line, {curveWidth, black, dashOf(entry->style)});
        surface.drawText({box.left + 1.5 + sampleLength + 1.2, y + capHeight * curveLabelSize / 2},
            printableName(entry->legendName), {curveLabelSize, black, TextAnchor::Start, TextTurn::None});
        y += rowHeight;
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

// The groups' legend: a box at the plot's top right (where a Day diagram
// has the fewest samples), below the curves' legend if there is one; one
// row per group with its marker and the input's name.
void drawLegend(const Figure& diagram, PrintSurface& surface)
{
    if (diagram.legend.empty())
        return;
    constexpr double rowHeight = 3.6;
    std::vector<std::string_view> curveNames;
    for (const DiagramCurve& curve : diagram.curves)
        if (!curve.legendName.empty()
            && std::find(curveNames.begin(), curveNames.end(), curve.legendName) == curveNames.end())
            curveNames.push_back(curve.legendName);
    const double top = printPlotArea.top + 2
        + (curveNames.empty() ? 0 : rowHeight * static_cast<double>(curveNames.size()) + 1.2 + 1.5);
    double widest = 0;
    for (const LegendEntry& entry : diagram.legend)
        widest = std::max(widest, textWidthInEms(printableName(entry.name)) * curveLabelSize);
    const double width = 1.5 + 2.5 + 1.2 + widest + 1.5;
    const double height = rowHeight * static_cast<double>(diagram.legend.size()) + 1.2;
    const PageRect box{plotRight() - 2 - width, top, width, height};
    surface.fillRectangle(box, {0xFF, 0xFF, 0xFF});
    const PageSegment border[] = {
        {{box.left, box.top}, {box.left + box.width, box.top}},
        {{box.left + box.width, box.top}, {box.left + box.width, box.top + box.height}},
        {{box.left + box.width, box.top + box.height}, {box.left, box.top + box.height}},
        {{box.left, box.top + box.height}, {box.left, box.top}},
    };
    surface.strokeSegments(border, solid(referenceLineWidth));
    double y = box.top + 0.6 + rowHeight / 2;
    for (const LegendEntry& entry : diagram.legend) {
        drawMarker(surface, {box.left + 1.5 + 1.25, y}, entry.marker, groupColour(entry.colour));
        surface.drawText({box.left + 1.5 + 2.5 + 1.2, y + capHeight * curveLabelSize / 2}, printableName(entry.name),
            {curveLabelSize, black, TextAnchor::Start, TextTurn::None});
        y += rowHeight;
    }
}

void drawSamples(const Figure& diagram, PrintSurface& surface)
{
    const StrokeStyle bars = solid(barWidth);
    const StrokeStyle ring = solid(ringWidth);
    const TextStyle nameStyle{nameSize, black, TextAnchor::Start, TextTurn::None};
    std::vector<PageSegment> segments;
    std::string name;
    const std::size_t count = diagram.markCount();
    // One group draws every mark as it always was: black ring and bars.
    const bool grouped = !diagram.legend.empty();
    for (std::size_t index = 0; index < count; ++index) {
        const DataMark mark = diagram.mark(index);
        const PrintColour colour = grouped ? groupColour(mark.group) : black;
        const PagePoint centre = pagePosition(diagram, mark.xMid, mark.yMid);
        const double left = pagePosition(diagram, mark.xLow, mark.yMid).x;
        const double right = pagePosition(diagram, mark.xHigh, mark.yMid).x;
        const double top = pagePosition(diagram, mark.xMid, mark.yHigh).y;
        const double bottom = pagePosition(diagram, mark.xMid, mark.yLow).y;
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
        if (!segments.empty())
            surface.strokeSegments(segments, grouped ? StrokeStyle{barWidth, colour, LineDash::Solid} : bars);
        if (grouped)
            drawMarker(surface, centre, groupMarker(mark.group), colour);
        else
            surface.strokeCircle(centre, ringRadius, ring);
        if (mark.openRing)
            surface.strokeCircle(centre, openRingRadius, ring);

        if (mark.name.empty() || !insideWindow(diagram, mark.xMid, mark.yMid))
            continue;
        name = printableName(mark.name);
        const double width = textWidthInEms(name) * nameSize;
        // On the screen the name starts on the centre's column, just above
        // the ring; here it starts just right of the ring's edge, clear of
        // the vertical bar, unless that leaves the plot area.
        double x = centre.x + ringRadius + nameGap / 2;
        double baseline = centre.y - ringRadius - nameGap;
        x = std::min(x, plotRight() - nameMargin - width);
        x = std::max(x, printPlotArea.left + nameMargin);
        if (baseline - ascent * nameSize < printPlotArea.top + nameMargin)
            baseline = centre.y + ringRadius + nameGap + ascent * nameSize;
        surface.drawText({x, baseline}, name, nameStyle);
    }
}

void drawTitle(const Figure& diagram, PrintSurface& surface)
{
    if (diagram.title.empty())
        return;
    const std::string title = printableName(diagram.title);
    // A long file name makes the line smaller rather than wider than the page.
    const double available = printPageSize.width - 8;
    const double size = std::min(titleSize, available / std::max(textWidthInEms(title), 1e-9));
    surface.drawText({printPageSize.width / 2, 8.0}, title,
        {size, black, TextAnchor::Middle, TextTurn::None});
}

} // namespace

PagePoint pagePosition(const PlotExtents& w, float x, float y)
{
    const double across = (double(x) - w.xMin) / (double(w.xMax) - w.xMin);
    const double up = (double(y) - w.yMin) / (double(w.yMax) - w.yMin);
    // Points far off the page (a negative ratio in a window of thousands)
    // stay far off it, at a distance every surface can still represent.
    constexpr double farOff = 10000;
    return {std::clamp(printPlotArea.left + across * printPlotArea.width, -farOff, farOff),
        std::clamp(plotBottom() - up * printPlotArea.height, -farOff, farOff)};
}

PagePoint pagePosition(const Figure& diagram, float x, float y) { return pagePosition(diagram.window, x, y); }
PagePoint pagePosition(const DayDiagram& diagram, float x, float y) { return pagePosition(diagram.window, x, y); }

void drawPrintFigure(const Figure& diagram, PrintSurface& surface)
{
    surface.fillRectangle({0, 0, printPageSize.width, printPageSize.height}, {0xFF, 0xFF, 0xFF});
    drawTitle(diagram, surface);
    surface.beginClip(printPlotArea);
    drawFields(diagram, surface);
    drawCurves(diagram, surface);
    drawSamples(diagram, surface);
    drawLegend(diagram, surface);
    surface.endClip();
    drawAxes(diagram, surface);
    surface.finish();
}

void drawPrintFigure(const DayDiagram& diagram, PrintSurface& surface)
{
    drawPrintFigure(figureOfDayDiagram(diagram), surface);
}

} // namespace hysgraf
