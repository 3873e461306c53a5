// Dunlop's mixing curves: the formulas and the tracing for one output.
#include "plot/MixingCurves.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>
#include <vector>

namespace hysgraf {
namespace {

constexpr const MagnetiteModel& model = dunlopMagnetite;

// The pure SD point, where every curve starts.
constexpr Extended sdCoercivityRatio = model.singleDomain.remanentCoercivity / model.singleDomain.coercivity;

bool insideWindow(const PlotExtents& window, const DayPoint& point)
{
    return point.coercivityRatio >= window.xMin && point.coercivityRatio <= window.xMax
        && point.remanenceRatio >= window.yMin && point.remanenceRatio <= window.yMax;
}

// A point of a curve where it lies on the output: world coordinates times
// the output's lengths per unit. It only decides how many steps a curve
// takes, never where a point lies, so double precision is ample, and half
// the cost of the tracing is saved against extended precision.
struct OutputPoint {
    double x = 0;
    double y = 0;
};

OutputPoint onOutput(const CurveFrame& frame, const DayPoint& point)
{
    const auto world = [&](Extended ratio) {
        return frame.scale == AxisScale::Logarithmic ? std::log10(double(ratio)) : double(ratio);
    };
    return OutputPoint{world(point.coercivityRatio) * double(frame.lengthPerUnitX),
        world(point.remanenceRatio) * double(frame.lengthPerUnitY)};
}

double squaredDistance(const OutputPoint& a, const OutputPoint& b)
{
    return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
}

// 10^u for a curve's parameter. The parameter only says where along the
// curve a point lies; the point itself is then formed in extended precision
// and lies on the curve exactly as well, so the power is taken in double
// precision, at a tenth of the cost of std::pow on long double.
Extended powerOfTen(Extended u) { return std::exp(double(u) * std::numbers::ln10); }

CurvePoint toCurvePoint(const DayPoint& point)
{
    return CurvePoint{static_cast<float>(point.coercivityRatio), static_cast<float>(point.remanenceRatio)};
}

// Traces a curve given as a function of a parameter that runs from `start`
// to `end`. Each curve leaves the window at most once (Hcr/Hc grows and
// Mrs/Ms falls along all of them), so the first of a few even samples that
// lies outside it, and halving from there, find where it leaves. The part
// inside is then sampled in even steps of the parameter: as many as the
// longest of a few coarse steps asks for, with a quarter more for the
// curvature between them, and twice as many again in the rare case that
// a step still comes out too long. Every point is evaluated once or twice,
// which keeps the tracing of all curves well under a millisecond.
template<typename PointAt>
std::vector<CurvePoint> traceCurve(const CurveFrame& frame, Extended start, Extended end, PointAt pointAt)
{
    std::vector<CurvePoint> points;
    if (!insideWindow(frame.window, pointAt(start)))
        return points;

    constexpr int searchSteps = 32;
    for (int step = 1; step <= searchSteps; ++step) {
        const Extended parameter = start + (end - start) * step / searchSteps;
        if (insideWindow(frame.window, pointAt(parameter)))
            continue;
        // 40 halvings take the parameter far below what single precision
        // shows of the point.
        Extended inside = start + (end - start) * (step - 1) / searchSteps;
        Extended outside = parameter;
        for (int halving = 0; halving < 40; ++halving) {
            const Extended middle = (inside + outside) / 2;
            (insideWindow(frame.window, pointAt(middle)) ? inside : outside) = middle;
        }
        end = inside;
        break;
    }

    const auto parameterAt = [&](int step, int steps) { return start + (end - start) * step / steps; };
    constexpr int coarseSteps = 32;
    double longestCoarse = 0;
    OutputPoint previous = onOutput(frame, pointAt(start));
    for (int step = 1; step <= coarseSteps; ++step) {
        const OutputPoint next = onOutput(frame, pointAt(parameterAt(step, coarseSteps)));
        longestCoarse = std::max(longestCoarse, squaredDistance(previous, next));
        previous = next;
    }
    longestCoarse = std::sqrt(longestCoarse);

    // A bound for curves that no window makes longer than a few thousand
    // steps; it only keeps a broken frame from running away.
    constexpr int mostSteps = 1 << 16;
    const double longestStep = double(frame.longestStep);
    const double wanted = std::ceil(coarseSteps * longestCoarse / longestStep * 1.25);
    int steps = static_cast<int>(std::clamp(wanted, 1.0, double(mostSteps)));
    for (;;) {
        points.clear();
        points.reserve(static_cast<std::size_t>(steps) + 1);
        bool shortEnough = true;
        DayPoint point = pointAt(start);
        previous = onOutput(frame, point);
        points.push_back(toCurvePoint(point));
        for (int step = 1; step <= steps; ++step) {
            point = pointAt(parameterAt(step, steps));
            const OutputPoint next = onOutput(frame, point);
            shortEnough = shortEnough && squaredDistance(previous, next) <= longestStep * longestStep;
            previous = next;
            points.push_back(toCurvePoint(point));
        }
        if (shortEnough || steps >= mostSteps)
            return points;
        steps *= 2;
    }
}

} // namespace

Extended vacuumPermeability()
{
    return 4 * std::numbers::pi_v<Extended> * 1e-7L;
}

DayPoint sdMdMixture(Extended sdFraction)
{
    const EndMember& sd = model.singleDomain;
    const EndMember& md = model.multiDomain;
    const Extended f = sdFraction;
    const Extended remanenceRatio = f * sd.remanenceRatio + (1 - f) * md.remanenceRatio;
    const Extended coercivity = (f * sd.susceptibility * sd.coercivity + (1 - f) * md.susceptibility * md.coercivity)
        / (f * sd.susceptibility + (1 - f) * md.susceptibility);
    const Extended remanentCoercivity
        = (f * sd.remanenceSusceptibility * sd.remanentCoercivity
              + (1 - f) * md.remanenceSusceptibility * md.remanentCoercivity)
        / (f * sd.remanenceSusceptibility + (1 - f) * md.remanenceSusceptibility);
    return DayPoint{remanentCoercivity / coercivity, remanenceRatio};
}

Extended spSusceptibility(Extended diameterNanometres)
{
    const Extended diameter = diameterNanometres * 1e-9L;
    const Extended volume = std::numbers::pi_v<Extended> / 6 * diameter * diameter * diameter;
    const Extended ms = model.saturationMagnetisation;
    return vacuumPermeability() * volume * ms * ms / (3 * boltzmannConstant * model.temperature);
}

// SP grains add to the induced magnetisation, which lowers Hc, but carry no
// remanence, so Hcr keeps its SD value and Mrs/Ms scales with fSD.
DayPoint spSdMixture(Extended spSusceptibility, Extended sdFraction)
{
    const Extended chiSd = model.singleDomainSusceptibility;
    const Extended f = sdFraction;
    return DayPoint{sdCoercivityRatio * (f * chiSd + (1 - f) * spSusceptibility) / (f * chiSd),
        f * model.singleDomain.remanenceRatio};
}

DayPoint spSaturationEnvelope(Extended spFraction)
{
    const Extended f = spFraction;
    return DayPoint{sdCoercivityRatio / (1 - 2 * f / (1 - f)), model.singleDomain.remanenceRatio * (1 - f)};
}

std::vector<MixingCurve> traceMixingCurves(const CurveFrame& frame)
{
    std::vector<MixingCurve> curves;
    curves.reserve(2 + model.spDiameters.size());

    // SD+MD, in even steps of log Mrs/Ms, which is linear in f: the MD end,
    // where Mrs/Ms is smallest, is the steep one on log axes.
    {
        const Extended sdRemanence = model.singleDomain.remanenceRatio;
        const Extended mdRemanence = model.multiDomain.remanenceRatio;
        MixingCurve curve{CurveFamily::SdMd, "SD+MD", {}, {}};
        curve.points = traceCurve(frame, std::log10(sdRemanence), std::log10(mdRemanence), [&](Extended logRemanence) {
            const Extended f = (powerOfTen(logRemanence) - mdRemanence) / (sdRemanence - mdRemanence);
            return sdMdMixture(std::clamp(f, Extended(0), Extended(1)));
        });
        for (const Extended f : model.sdFractionMarks) {
            const DayPoint mark = sdMdMixture(f);
            if (insideWindow(frame.window, mark))
                curve.marks.push_back(CurveMark{toCurvePoint(mark), static_cast<float>(f)});
        }
        curves.push_back(std::move(curve));
    }

    // SP+SD, from fSD = 1 down to the smallest fraction, in even steps of
    // log Hcr/Hc. Even steps of log fSD would bunch the points where the
    // curve is flat and leave long jumps where it is steep: for 30 nm the
    // first 1 % of fSD already takes Hcr/Hc from 1.25 to 2.6, and 4-pixel
    // steps would need 16 000 points. Hcr/Hc = r (1 + (chiSP / chiSD) g)
    // with g = (1 - fSD) / fSD gives fSD back from Hcr/Hc.
    for (const int diameter : model.spDiameters) {
        const Extended chiSp = spSusceptibility(diameter);
        const Extended chiSd = model.singleDomainSusceptibility;
        const Extended end = spSdMixture(chiSp, model.smallestSdFraction).coercivityRatio;
        MixingCurve curve{CurveFamily::SpSd, std::to_string(diameter) + " nm", {}, {}};
        curve.points = traceCurve(frame, std::log10(sdCoercivityRatio), std::log10(end), [&](Extended logRatio) {
            const Extended g = (powerOfTen(logRatio) / sdCoercivityRatio - 1) * chiSd / chiSp;
            const Extended f = 1 / (1 + std::max(g, Extended(0)));
            return spSdMixture(chiSp, std::max(f, model.smallestSdFraction));
        });
        curves.push_back(std::move(curve));
    }

    // The envelope, in even steps of log Hcr/Hc: fSP = (x - r) / (3x - r)
    // puts it at Hcr/Hc = x, r being the SD value. It runs off to the right
    // as fSP nears 1/3; 10^40 lies beyond every window.
    {
        MixingCurve curve{CurveFamily::SpEnvelope, "SP envelope", {}, {}};
        curve.points = traceCurve(frame, std::log10(sdCoercivityRatio), 40, [&](Extended logRatio) {
            const Extended x = powerOfTen(logRatio);
            return spSaturationEnvelope((x - sdCoercivityRatio) / (3 * x - sdCoercivityRatio));
        });
        curves.push_back(std::move(curve));
    }
    return curves;
}

} // namespace hysgraf
