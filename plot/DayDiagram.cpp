// The one description of the Day diagram.
#include "plot/DayDiagram.h"

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdint>

#include "common/Arithmetic.h"
#include "common/FatalError.h"
#include "plot/MixingCurves.h"

namespace hysgraf {
namespace {

constexpr Location centreXSite{0x3000, 0x0010};
constexpr Location centreYSite{0x3000, 0x0011};
constexpr Location logXSite{0x3000, 0x0048};
constexpr Location logYSite{0x3000, 0x0049};
constexpr Location logCentreXSite{0x3000, 0x004A};
constexpr Location logCentreYSite{0x3000, 0x004B};

// The curves are traced so finely that no step is longer than this part of
// the window's width or height: 2.5 pixels on the screen, which its rounding
// to whole pixels keeps below 4, and under 2 points on a print.
constexpr Extended curveStepOfWindow = 1.0L / 250;

// The reference values of a Day diagram.
constexpr float lowRemanenceRatio = 0.05f;  // below: multi-domain
constexpr float highRemanenceRatio = 0.5f;  // above: single-domain
constexpr float lowCoercivityRatio = 1.5f;  // below: single-domain
constexpr float highCoercivityRatio = 4.0f; // above: multi-domain

// At most this many steps of the round tick spacing fit across an axis.
constexpr long double maximumTickSteps = 7;

// A point of the field at these fractions of its width and height from its
// lower left corner.
DiagramPoint pointIn(const DiagramRect& area, long double across, long double up)
{
    return {static_cast<float>(area.left + (Extended(area.right) - area.left) * across),
        static_cast<float>(area.bottom + (Extended(area.top) - area.bottom) * up)};
}

// n times ten to the power `exponent`, written as the decimal it is
// ("3", "300", "0.03", "2.5"), or as "1e+06" from a million on.
std::string decimalText(std::int64_t n, int exponent)
{
    if (n == 0)
        return "0";
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string text = n < 0 ? "-" : "";
    if (exponent >= 0) {
        const long double value = static_cast<long double>(n < 0 ? -n : n) * std::pow(10.0L, exponent);
        if (value >= 1e6L) {
            char buffer[32];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                std::chars_format::scientific);
            return text + std::string(buffer, result.ptr);
        }
        return text + digits + std::string(static_cast<std::size_t>(exponent), '0');
    }
    const std::size_t decimals = static_cast<std::size_t>(-exponent);
    if (digits.size() <= decimals)
        digits.insert(0, decimals - digits.size() + 1, '0');
    digits.insert(digits.size() - decimals, 1, '.');
    while (digits.back() == '0')
        digits.pop_back();
    if (digits.back() == '.')
        digits.pop_back();
    return text + digits;
}

} // namespace

std::string DiagramTitle::text() const
{
    std::string text(prefix);
    text += dataFileName;
    text += suffix;
    return text;
}

std::size_t DayDiagram::sampleCount() const { return samples_ ? samples_->sampleCount() : 0; }

SampleMark DayDiagram::sample(std::size_t index) const
{
    const SampleEntry entry = samples_->entry(index);
    SampleMark mark;
    mark.xLow = toWorldX(entry.xLow());
    mark.xHigh = toWorldX(entry.xHigh());
    mark.yLow = toWorldY(entry.yLow());
    mark.yHigh = toWorldY(entry.yHigh());
    if (options.axes == AxisScale::Logarithmic) {
        // The centre is the sample's own ratios, not the middle of the
        // logarithms of its bounds.
        mark.xMid = toWorldX(storeSingle((Extended(entry.xLow()) + entry.xHigh()) / 2, logCentreXSite));
        mark.yMid = toWorldY(storeSingle((Extended(entry.yLow()) + entry.yHigh()) / 2, logCentreYSite));
    } else {
        mark.xMid = storeSingle((Extended(mark.xLow) + mark.xHigh) / 2, centreXSite);
        mark.yMid = storeSingle((Extended(mark.yLow) + mark.yHigh) / 2, centreYSite);
    }
    mark.name = entry.sampleName;
    mark.group = entry.group;
    mark.openRing = std::binary_search(openRings.begin(), openRings.end(), index);
    return mark;
}

// On log axes a ratio at or below 0, which has no logarithm, lies on the
// axis: the window's left or bottom edge.
float DayDiagram::toWorldX(float ratio) const
{
    return options.axes == AxisScale::Logarithmic ? logCoordinate(ratio, window.xMin, logXSite) : ratio;
}

float DayDiagram::toWorldY(float ratio) const
{
    return options.axes == AxisScale::Logarithmic ? logCoordinate(ratio, window.yMin, logYSite) : ratio;
}

namespace {


// Dunlop's curves in the diagram's world units, traced finely enough for
// every surface.
std::vector<DiagramCurve> describeMixingCurves(const DayDiagram& diagram, const PlotExtents& ratios)
{
    const PlotExtents& w = diagram.window;
    CurveFrame frame;
    frame.scale = diagram.options.axes;
    frame.window = ratios;
    frame.lengthPerUnitX = 1 / (Extended(w.xMax) - w.xMin);
    frame.lengthPerUnitY = 1 / (Extended(w.yMax) - w.yMin);
    frame.longestStep = curveStepOfWindow;

    // Every point of a curve is a positive ratio inside the window; its
    // logarithm in double precision is exact to the last bit of a float
    // but for rare near-ties, and a third of the cost of toWorldX's.
    const bool logarithmic = diagram.options.axes == AxisScale::Logarithmic;
    const auto toWorld = [&](const CurvePoint& point) {
        if (logarithmic)
            return DiagramPoint{static_cast<float>(std::log10(double(point.coercivityRatio))),
                static_cast<float>(std::log10(double(point.remanenceRatio)))};
        return DiagramPoint{point.coercivityRatio, point.remanenceRatio};
    };
    std::vector<DiagramCurve> curves;
    for (MixingCurve& traced : traceMixingCurves(frame)) {
        DiagramCurve curve;
        curve.family = traced.family;
        curve.points.reserve(traced.points.size());
        for (const CurvePoint& point : traced.points)
            curve.points.push_back(toWorld(point));
        for (const CurveMark& mark : traced.marks) {
            curve.marks.push_back(toWorld(mark.point));
            curve.markFractions.push_back(mark.sdFraction);
        }
        switch (traced.family) {
        case CurveFamily::SdMd:
            curve.style = CurveStyle::Solid;
            curve.label = traced.label;
            curve.legendName = "SD+MD";
            break;
        case CurveFamily::SpSd:
            curve.style = CurveStyle::Dashed;
            curve.label = traced.label; // "10 nm" ...
            curve.legendName = "SP+SD";
            break;
        case CurveFamily::SpEnvelope:
            curve.style = CurveStyle::Dotted;
            curve.legendName = "SP envelope";
            break;
        }
        curves.push_back(std::move(curve));
    }
    return curves;
}

} // namespace

DayDiagram describeDayDiagram(const SampleSet& samples, std::string_view dataFileName, const DiagramOptions& options)
{
    DayDiagram diagram;
    diagram.options = options;
    diagram.samples_ = &samples;
    diagram.title.dataFileName = dataFileName;

    const bool logarithmic = options.axes == AxisScale::Logarithmic;
    const PlotExtents extents = options.ratioWindow ? *options.ratioWindow
        : logarithmic                               ? logarithmicExtents(samples)
                                                    : samples.extents();
    diagram.window = logarithmic ? logarithmicWorld(extents)
                                 : PlotExtents{diagram.toWorldX(extents.xMin), diagram.toWorldX(extents.xMax),
                                       diagram.toWorldY(extents.yMin), diagram.toWorldY(extents.yMax)};
    const PlotExtents& w = diagram.window;

    const float low05 = diagram.toWorldY(lowRemanenceRatio);
    const float high05 = diagram.toWorldY(highRemanenceRatio);
    const float low15 = diagram.toWorldX(lowCoercivityRatio);
    const float high4 = diagram.toWorldX(highCoercivityRatio);
    diagram.referenceLines = {{
        {Axis::Y, lowRemanenceRatio, low05, ".05", "0.05"},
        {Axis::Y, highRemanenceRatio, high05, ".5", "0.5"},
        {Axis::X, lowCoercivityRatio, low15, "1.5", "1.5"},
        {Axis::X, highCoercivityRatio, high4, "4", "4"},
    }};

    // The seeds stand well inside their fields for every window the sample
    // table can give: (1, 0.6) under the top edge (yMax >= 0.66), (5, 0.04)
    // at or left of the right edge (xMax >= 5).
    const DiagramRect singleDomain{w.xMin, high05, low15, w.yMax};
    const DiagramRect pseudoSingleDomain{low15, low05, high4, high05};
    const DiagramRect multiDomain{high4, w.yMin, w.xMax, low05};
    // The names stand near the top of the SD and PSD fields and towards the
    // right end of the MD strip, where samples are few, leaving the centres
    // to the shading.
    diagram.fields = {{
        {"SD", singleDomain, {diagram.toWorldX(1.0f), diagram.toWorldY(0.6f)}, pointIn(singleDomain, 0.5L, 0.85L)},
        {"PSD", pseudoSingleDomain, {diagram.toWorldX(2.0f), diagram.toWorldY(0.4f)},
            pointIn(pseudoSingleDomain, 0.5L, 0.9L)},
        {"MD", multiDomain, {diagram.toWorldX(5.0f), diagram.toWorldY(0.04f)}, pointIn(multiDomain, 0.85L, 0.5L)},
    }};

    if (logarithmic) {
        // The linear seeds would lie on the y axis (x = 1) or too near the
        // lines; the middle of each field lies clear of every line and label.
        for (DiagramField& field : diagram.fields)
            field.seed = field.labelAt;
        diagram.xTicks = logAxisTicks(w.xMin, w.xMax);
        diagram.yTicks = logAxisTicks(w.yMin, w.yMax);
    } else {
        diagram.xTicks = roundTicks(w.xMin, w.xMax);
        diagram.yTicks = roundTicks(w.yMin, w.yMax);
    }
    if (options.mixingCurves)
        diagram.curves = describeMixingCurves(diagram, extents);
    return diagram;
}

std::vector<AxisTick> roundTicks(float low, float high)
{
    std::vector<AxisTick> ticks;
    const long double range = Extended(high) - low;
    if (!(range > 0) || !std::isfinite(range))
        return ticks;
    // The smallest of 1, 2 and 5 times a power of ten that crosses the axis
    // in at most maximumTickSteps steps.
    int exponent = static_cast<int>(std::floor(std::log10(range / maximumTickSteps)));
    std::int64_t multiple = 1;
    for (;;) {
        const long double step = multiple * std::pow(10.0L, exponent);
        if (range / step <= maximumTickSteps)
            break;
        if (multiple == 1)
            multiple = 2;
        else if (multiple == 2)
            multiple = 5;
        else {
            multiple = 1;
            ++exponent;
        }
    }
    const long double unit = std::pow(10.0L, exponent);
    const long double step = multiple * unit;
    const std::int64_t first = static_cast<std::int64_t>(std::ceil(low / step));
    const std::int64_t last = static_cast<std::int64_t>(std::floor(high / step));
    for (std::int64_t i = first; i <= last; ++i) {
        const std::int64_t n = i * multiple;
        ticks.push_back({static_cast<float>(n * unit), TickKind::Major, decimalText(n, exponent)});
    }
    return ticks;
}

std::vector<AxisTick> logAxisTicks(float low, float high)
{
    std::vector<AxisTick> ticks;
    for (const int exponent : decadesBetween(low, high))
        ticks.push_back({static_cast<float>(exponent), TickKind::Major, decadePrintText(exponent)});
    for (const Extended position : minorTicksBetween(low, high))
        ticks.push_back({static_cast<float>(position), TickKind::Minor, {}});
    return ticks;
}

} // namespace hysgraf
