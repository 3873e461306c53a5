// The plot kinds: each a function from the samples to a Figure.
#include "figure/Figure.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "common/Arithmetic.h"
#include "common/FatalError.h"
#include "common/Translation.h"

namespace hysgraf {
namespace {

constexpr Location logXSite{0x3400, 0x0001};
constexpr Location logLowSite{0x3400, 0x0002};
constexpr Location logHighSite{0x3400, 0x0003};
constexpr Location boundSite{0x3400, 0x0004};
constexpr Location centreSite{0x3400, 0x0005};

// Tauxe et al. (2002): the squareness of non-interacting single-domain
// particles, uniaxial and with cubic (multiaxial) anisotropy.
constexpr float uniaxialSquareness = 0.5f;
constexpr float cubicSquareness = 0.87f;


// One value with its half-range error, as the plot puts it on an axis.
struct Value {
    float value;
    float error;
};

// What a kind takes from a sample on each axis, or nothing where the
// sample lacks a value.
struct KindValues {
    Value x;
    Value y;
};
using ValuesOf = std::optional<KindValues> (*)(const SampleEntry&);

std::optional<KindValues> coercivityValues(const SampleEntry& s)
{
    if (!s.measured)
        return std::nullopt;
    return KindValues{{s.measured->hc, s.measured->dHc}, {s.y, s.dy}};
}

std::optional<KindValues> remanentCoercivityValues(const SampleEntry& s)
{
    if (!s.measured)
        return std::nullopt;
    return KindValues{{s.measured->hcr, s.measured->dHcr}, {s.y, s.dy}};
}

std::optional<KindValues> brhValues(const SampleEntry& s)
{
    if (!s.measured || !s.loop || !std::isfinite(s.loop->brh) || !(s.measured->hc > 0))
        return std::nullopt;
    const Extended ratio = Extended(s.loop->brh) / s.measured->hc;
    // The relative errors of Brh and Bc added in quadrature.
    const Extended brhShare = std::isfinite(s.loop->dBrh) && s.loop->brh != 0 ? Extended(s.loop->dBrh) / s.loop->brh : 0;
    const Extended bcShare = Extended(s.measured->dHc) / s.measured->hc;
    const Extended error = std::fabs(ratio) * std::sqrt(brhShare * brhShare + bcShare * bcShare);
    return KindValues{{static_cast<float>(ratio), static_cast<float>(error)}, {s.y, s.dy}};
}

std::optional<KindValues> shapeValues(const SampleEntry& s)
{
    if (!s.loop || !std::isfinite(s.loop->sigmaHys))
        return std::nullopt;
    return KindValues{{s.x, s.dx}, {s.loop->sigmaHys, 0.0f}};
}

struct KindRules {
    PlotKind kind;
    ValuesOf values;
    std::string_view xTitle;
    std::string_view yTitle;
    std::string_view titleSuffix;
    // Mrs/Ms axes run from 0 to at least 1; sigma HYS around 0.
    bool squareness;
};

constexpr KindRules kindRules[] = {
    {PlotKind::SquarenessCoercivity, coercivityValues, "Bc (mT)", "Mrs/Ms", " - Mrs/Ms = f(Bc)", true},
    {PlotKind::SquarenessBcr, remanentCoercivityValues, "Bcr (mT)", "Mrs/Ms", " - Mrs/Ms = f(Bcr)", true},
    {PlotKind::SquarenessBrh, brhValues, "Brh/Bc", "Mrs/Ms", " - Mrs/Ms = f(Brh/Bc)", true},
    {PlotKind::Shape, shapeValues, "Bcr/Bc", "sigmaHYS", " - sigmaHYS = f(Bcr/Bc)", false},
};

float bound(Extended value) { return storeSingle(value, boundSite); }

// low..high as it is; a span of nothing becomes one around it. The
// surfaces pad it where a mark would touch the frame
// (figure/AxisPadding.h), so that it is padded once.
std::pair<float, float> dataRange(Extended low, Extended high)
{
    if (!(high > low)) {
        const Extended half = low == 0 ? 1 : std::fabs(low) / 2;
        return {bound(low - half), bound(high + half)};
    }
    return {bound(low), bound(high)};
}

// The marks of a kind other than Day, formed from the samples on demand.
struct KindMarks {
    const SampleSet* samples;
    const KindRules* rules;
    std::vector<std::size_t> included;
    AxisScale xScale;
    float xAxisWorld;

    float toWorldX(float value) const
    {
        return xScale == AxisScale::Logarithmic ? logCoordinate(value, xAxisWorld, logXSite) : value;
    }

    DataMark operator()(std::size_t index) const
    {
        const SampleEntry entry = samples->entry(included[index]);
        const KindValues v = *rules->values(entry);
        DataMark mark;
        const float xLow = bound(Extended(v.x.value) - v.x.error);
        const float xHigh = bound(Extended(v.x.value) + v.x.error);
        mark.xLow = toWorldX(xLow);
        mark.xHigh = toWorldX(xHigh);
        mark.xMid = xScale == AxisScale::Logarithmic ? toWorldX(v.x.value)
                                                     : storeSingle((Extended(mark.xLow) + mark.xHigh) / 2, centreSite);
        mark.yLow = bound(Extended(v.y.value) - v.y.error);
        mark.yHigh = bound(Extended(v.y.value) + v.y.error);
        mark.yMid = storeSingle((Extended(mark.yLow) + mark.yHigh) / 2, centreSite);
        mark.name = entry.sampleName;
        mark.group = entry.group;
        mark.openRing = entry.loop && entry.loop->verdict != LoopVerdict::Passes;
        return mark;
    }
};

// One entry per group that has samples, when two or more have.
std::vector<LegendEntry> legendOf(const SampleSet& samples, std::span<const std::size_t> included, bool all)
{
    const std::span<const std::string> names = samples.groupNames();
    std::vector<bool> used(names.size(), false);
    const std::size_t count = all ? samples.sampleCount() : included.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t group = samples.entry(all ? i : included[i]).group;
        if (group < used.size())
            used[group] = true;
    }
    std::vector<LegendEntry> legend;
    for (std::size_t g = 0; g < names.size(); ++g)
        if (used[g])
            legend.push_back({names[g], g, groupMarker(g)});
    if (legend.size() < 2)
        legend.clear();
    return legend;
}

Figure describeKind(const KindRules& rules, const SampleSet& samples, std::string_view dataFileName,
    const DiagramOptions& options, Figure figure)
{
    auto marks = std::make_shared<KindMarks>();
    marks->samples = &samples;
    marks->rules = &rules;
    marks->xScale = options.axes;

    // The data's extent on each axis: bounds on x, positive ones only on a
    // log axis; on y Mrs/Ms from 0, sigma HYS around 0.
    Extended xLow = INFINITY, xHigh = -INFINITY, yLow = 0, yHigh = rules.squareness ? 1 : 0;
    const bool logarithmic = options.axes == AxisScale::Logarithmic;
    for (std::size_t i = 0; i < samples.sampleCount(); ++i) {
        const SampleEntry entry = samples.entry(i);
        const std::optional<KindValues> v = rules.values(entry);
        if (!v) {
            figure.leftOut.push_back(i);
            continue;
        }
        marks->included.push_back(i);
        const Extended low = Extended(v->x.value) - v->x.error;
        const Extended high = Extended(v->x.value) + v->x.error;
        // On a log axis only positive values count: a bar reaching 0 is
        // cut at the axis.
        if (!logarithmic || low > 0)
            xLow = std::min(xLow, low);
        else if (v->x.value > 0)
            xLow = std::min(xLow, Extended(v->x.value));
        xHigh = std::max(xHigh, high);
        yLow = std::min(yLow, Extended(v->y.value) - v->y.error);
        yHigh = std::max(yHigh, Extended(v->y.value) + v->y.error);
    }
    if (logarithmic) {
        // Whole decades around the positive values; 1 to 1000 without any.
        const bool none = !(xHigh > 0) || !std::isfinite(xLow);
        const Extended low = none ? 1 : std::pow(10.0L, std::floor(std::log10(xLow)));
        Extended high = none ? 1000 : std::pow(10.0L, std::ceil(std::log10(xHigh)));
        if (!(high > low))
            high = low * 10;
        figure.window.xMin = storeSingle(std::log10(low), logLowSite);
        figure.window.xMax = storeSingle(std::log10(high), logHighSite);
        figure.x.ticks = logAxisTicks(figure.window.xMin, figure.window.xMax);
    } else {
        if (!std::isfinite(xLow)) {
            xLow = 0;
            xHigh = rules.kind == PlotKind::SquarenessCoercivity || rules.kind == PlotKind::SquarenessBcr ? 100 : 5;
        }
        // A quantity that is never negative keeps its axis at 0.
        const auto [low, high] = dataRange(std::min(xLow, Extended(0)), xHigh);
        figure.window.xMin = xLow >= 0 ? 0.0f : low;
        figure.window.xMax = high;
        figure.x.ticks = roundTicks(figure.window.xMin, figure.window.xMax);
    }
    const auto [yMin, yMax] = dataRange(yLow, yHigh);
    figure.window.yMin = rules.squareness && yLow >= 0 ? 0.0f : yMin;
    figure.window.yMax = yMax;
    if (options.ratioWindow) {
        // The ranges asked for, as given: the axis shows what the reader
        // chose, or what a surface padded.
        const PlotExtents& asked = *options.ratioWindow;
        if (logarithmic && asked.xMin > 0 && asked.xMax > asked.xMin) {
            figure.window.xMin = storeSingle(std::log10(Extended(asked.xMin)), logLowSite);
            figure.window.xMax = storeSingle(std::log10(Extended(asked.xMax)), logHighSite);
            figure.x.ticks = logAxisTicks(figure.window.xMin, figure.window.xMax);
        } else if (!logarithmic && asked.xMax > asked.xMin) {
            figure.window.xMin = asked.xMin;
            figure.window.xMax = asked.xMax;
            figure.x.ticks = roundTicks(figure.window.xMin, figure.window.xMax);
        }
        if (asked.yMax > asked.yMin) {
            figure.window.yMin = asked.yMin;
            figure.window.yMax = asked.yMax;
        }
    }
    figure.y.ticks = roundTicks(figure.window.yMin, figure.window.yMax);
    figure.x.scale = options.axes;
    figure.x.title = rules.xTitle;
    figure.y.title = rules.yTitle;
    marks->xAxisWorld = figure.window.xMin;

    if (rules.squareness) {
        figure.guides.push_back({Axis::Y, uniaxialSquareness, "0.5", ".5", translatable("SD uniaxial"), GuideStyle::Dashed});
        if (figure.window.yMax >= cubicSquareness)
            figure.guides.push_back({Axis::Y, cubicSquareness, "0.87", ".87", translatable("SD cúbico"), GuideStyle::Dashed});
    } else if (figure.window.yMin < 0 && figure.window.yMax > 0) {
        // Fabian (2003): above 0 wasp-waisted loops, below pot-bellied.
        figure.guides.push_back({Axis::Y, 0.0f, {}, {}, {}, GuideStyle::Solid});
    }
    figure.title = std::string(DiagramTitle::prefix) + std::string(dataFileName) + std::string(rules.titleSuffix);
    figure.dataFileName = dataFileName;
    figure.legend = legendOf(samples, marks->included, false);
    const std::size_t count = marks->included.size();
    figure.setMarks(count, [marks](std::size_t index) { return (*marks)(index); });
    return figure;
}

} // namespace

Marker groupMarker(std::size_t group)
{
    // Shapes and fills in a cycle of ten: a shape is never repeated with
    // the same fill before every pair has been used.
    constexpr MarkerShape shapes[] = {MarkerShape::Circle, MarkerShape::Square, MarkerShape::Triangle,
        MarkerShape::Diamond, MarkerShape::TriangleDown};
    const std::size_t step = group % 10;
    return {shapes[step % 5], (step % 5 + step / 5) % 2 == 0 ? MarkerFill::Open : MarkerFill::Filled};
}

const PlotKindName* findPlotKind(std::string_view name)
{
    for (const PlotKindName& kind : plotKindNames)
        if (kind.name == name)
            return &kind;
    return nullptr;
}

Figure figureOfDayDiagram(const DayDiagram& diagram)
{
    Figure figure;
    figure.kind = PlotKind::Day;
    figure.window = diagram.window;
    figure.x = {diagram.options.axes, AxisTitles::x, diagram.xTicks};
    figure.y = {diagram.options.axes, AxisTitles::y, diagram.yTicks};
    for (const ReferenceLine& line : diagram.referenceLines)
        figure.guides.push_back({line.axis, line.position, line.printLabel, line.screenLabel, {}, GuideStyle::Solid});
    figure.regions.assign(diagram.fields.begin(), diagram.fields.end());
    figure.curves = diagram.curves;
    figure.title = diagram.title.text();
    figure.dataFileName = diagram.title.dataFileName;
    const SampleSet* set = diagram.sampleSet();
    if (set)
        figure.legend = legendOf(*set, {}, true);
    figure.setMarks(diagram.sampleCount(), [&diagram, set](std::size_t index) {
        const SampleMark sample = diagram.sample(index);
        const SampleEntry entry = set->entry(index);
        return DataMark{sample.xLow, sample.xHigh, sample.yLow, sample.yHigh, sample.xMid, sample.yMid, sample.name,
            entry.group, sample.openRing};
    });
    return figure;
}

Figure describeFigure(PlotKind kind, const SampleSet& samples, std::string_view dataFileName, const DiagramOptions& options)
{
    if (kind == PlotKind::Day) {
        // The figure keeps the diagram its marks are formed by.
        DayDiagram day = describeDayDiagram(samples, dataFileName, options);
        for (std::size_t i = 0; i < samples.sampleCount(); ++i) {
            const SampleEntry entry = samples.entry(i);
            if (entry.loop && entry.loop->verdict != LoopVerdict::Passes)
                day.openRings.push_back(i);
        }
        auto diagram = std::make_shared<const DayDiagram>(std::move(day));
        Figure figure = figureOfDayDiagram(*diagram);
        std::function<DataMark(std::size_t)> marks = figure.marks();
        figure.setMarks(figure.markCount(), [diagram, marks = std::move(marks)](std::size_t index) { return marks(index); });
        return figure;
    }
    Figure figure;
    figure.kind = kind;
    const KindRules* rules = std::find_if(std::begin(kindRules), std::end(kindRules),
        [&](const KindRules& r) { return r.kind == kind; });
    return describeKind(*rules, samples, dataFileName, options, std::move(figure));
}

} // namespace hysgraf
