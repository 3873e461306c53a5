/*
 * Lays out a processed loop as four framed panels and five caption lines on a PrintSurface. For
 * each panel the data's extent is gathered first, roundAxis widens it to round ends, and the
 * resulting Panel maps world values to page millimetres for the frame, curves and marks alike.
 * Curves and marks are drawn between beginClip and endClip, while frames and labels stay outside
 * the clip because the labels lie beyond the panel. Fields are kept in tesla and moments in the
 * input's unit; an axis' scale changes its labels and not its positions. Values that are not
 * finite are skipped in the drawing and shown as a dash in the caption.
 */
#include "print/ProcessedLoopFigure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/Translation.h"
#include "print/PolylineThinning.h"
#include "print/TextWidths.h"

namespace hysgraf {
namespace {

constexpr PrintColour black {0, 0, 0};
constexpr PrintColour white {255, 255, 255};
constexpr PrintColour grey {153, 153, 153};
constexpr PrintColour lightGrey {190, 190, 190};
constexpr PrintColour red {204, 0, 0};
constexpr PrintColour blue {0, 102, 204};
constexpr PrintColour green {0, 136, 0};

constexpr double labelSize = 2.6;
constexpr double captionSize = 3.0;

std::string number(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A value for the caption, or a dash where it does not apply.
std::string shown(const char* format, double value, double scale = 1)
{
    // Ratios may come here unchecked: a division by zero gives an infinity or NaN, which prints as
    // the dash.
    return std::isfinite(value) ? number(format, value * scale) : std::string("—");
}

std::string superscript(int exponent)
{
    // Strings rather than characters, because each superscript digit takes several bytes in UTF-8.
    // An exponent of -6 becomes "⁻⁶".
    static constexpr const char* digits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string text = exponent < 0 ? "⁻" : "";
    const std::string plain = std::to_string(exponent < 0 ? -exponent : exponent);
    for (char c : plain)
        text += digits[c - '0'];
    return text;
}

// One axis on the page: world values from low to high over the panel's
// side, labelled in `scale` times the value.
struct Axis {
    RoundAxis range;
    double scale = 1;      // label = value * scale
    std::string title;     // with its unit
};

// Labels that show the step: as many decimals as it needs.
std::string tickLabel(double value, const Axis& axis)
{
    // The step is taken in label units and multiplied by ten until it is whole within rounding:
    // 0.25, 2.5, 25 gives two decimals. The limit of nine ends the loop for a step that never
    // comes out whole.
    const double step = axis.range.step * axis.scale;
    int decimals = 0;
    for (double s = step; decimals < 9 && std::fabs(s - std::round(s)) > 1e-9 * std::max(1.0, std::fabs(s)); s *= 10)
        ++decimals;
    // A tick meant to be zero may come out as a tiny negative number after low + k * step;
    // anything far below one step is set to zero.
    double v = value * axis.scale;
    if (std::fabs(v) < step * 1e-9)
        v = 0; // no "-0"
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    // Translators: the decimal mark of the tick labels in the four-panel loop figure.
    const std::string_view mark = translatedInContext("marca decimal", ",");
    // Built afresh instead of replaced in place, since the translated mark may be longer than one
    // byte.
    std::string label;
    for (const char c : std::string_view(text)) {
        if (c == '.')
            label.append(mark);
        else
            label.push_back(c);
    }
    return label;
}

// A moment axis: the unit with the power of ten its numbers need.
Axis momentAxis(double low, double high, std::string_view name, std::string_view unit)
{
    // The power of ten is taken from the rounded ends, the largest numbers that get labels. With
    // ends of 0 and 2.5e-5 the exponent is -5, the scale 1e5, the top label 2.5 and the title "M
    // (10⁻⁵ unit)".
    Axis axis;
    axis.range = roundAxis(low, high);
    const double largest = std::max(std::fabs(axis.range.low), std::fabs(axis.range.high));
    const int exponent = largest > 0 ? static_cast<int>(std::floor(std::log10(largest))) : 0;
    std::string title = std::string(name) + " (";
    // Exponents from -2 to 3, so largest values from 0.01 to just under 10000, are labelled as
    // they are.
    if (exponent < -2 || exponent > 3) {
        axis.scale = std::pow(10.0, -exponent);
        title += "10" + superscript(exponent) + " ";
    }
    axis.title = title + std::string(unit) + ")";
    return axis;
}

Axis fieldAxis(double low, double high, std::string title)
{
    Axis axis;
    axis.range = roundAxis(low * 1000, high * 1000);
    axis.range.low /= 1000;
    axis.range.high /= 1000;
    axis.range.step /= 1000;
    axis.scale = 1000;
    axis.title = std::move(title);
    return axis;
}

// Page y grows downwards, so a world y is measured up from the panel's bottom edge. The divisions
// rely on roundAxis having widened an empty range. Values outside the axes map outside the area,
// which is why callers clip.
struct Panel {
    PageRect area;
    Axis x, y;

    PagePoint at(double wx, double wy) const
    {
        return {area.left + (wx - x.range.low) / (x.range.high - x.range.low) * area.width,
            area.top + area.height - (wy - y.range.low) / (y.range.high - y.range.low) * area.height};
    }
};

void text(PrintSurface& surface, PagePoint at, std::string_view utf8, double size, TextAnchor anchor = TextAnchor::Start,
    TextTurn turn = TextTurn::None)
{
    surface.drawText(at, utf8, TextStyle {size, black, anchor, turn});
}

void frame(PrintSurface& surface, const Panel& panel, std::string_view title)
{
    const PageRect& a = panel.area;
    const double right = a.left + a.width;
    const double bottom = a.top + a.height;
    strokeRectangle(surface, a, StrokeStyle {0.3, black, LineDash::Solid});
    std::vector<PageSegment> zeros, ticks;
    // Strictly inside: a zero at either end of the axis already lies on the frame.
    if (panel.x.range.low < 0 && panel.x.range.high > 0)
        zeros.push_back({{panel.at(0, 0).x, a.top}, {panel.at(0, 0).x, bottom}});
    if (panel.y.range.low < 0 && panel.y.range.high > 0)
        zeros.push_back({{a.left, panel.at(0, 0).y}, {right, panel.at(0, 0).y}});
    surface.strokeSegments(zeros, StrokeStyle {0.2, lightGrey, LineDash::Solid});
    const auto count = [](const RoundAxis& r) {
        // Rounded, since the quotient may fall a hair short of a whole number and truncation would
        // lose the last tick. An axis from -1 to 1 in steps of 0.5 has 4 intervals, so 5 labels.
        return static_cast<int>(std::lround((r.high - r.low) / r.step));
    };
    for (int k = 0, n = count(panel.x.range); k <= n; ++k) {
        // Computed from k each time, so rounding errors do not build up along the axis.
        const double v = panel.x.range.low + k * panel.x.range.step;
        const double px = panel.at(v, 0).x;
        ticks.push_back({{px, bottom}, {px, bottom - 1.2}});
        text(surface, {px, bottom + 3.6}, tickLabel(v, panel.x), labelSize, TextAnchor::Middle);
    }
    for (int k = 0, n = count(panel.y.range); k <= n; ++k) {
        const double v = panel.y.range.low + k * panel.y.range.step;
        const double py = panel.at(0, v).y;
        ticks.push_back({{a.left, py}, {a.left + 1.2, py}});
        // Text stands on its baseline; lowering it by 0.9 mm, about a third of the label size,
        // centres the digits on the tick.
        text(surface, {a.left - 1, py + 0.9}, tickLabel(v, panel.y), labelSize, TextAnchor::End);
    }
    surface.strokeSegments(ticks, StrokeStyle {0.25, black, LineDash::Solid});
    text(surface, {a.left + a.width / 2, bottom + 8}, panel.x.title, labelSize, TextAnchor::Middle);
    text(surface, {a.left - 12, a.top + a.height / 2}, panel.y.title, labelSize, TextAnchor::Middle, TextTurn::QuarterLeft);
    text(surface, {a.left, a.top - 2}, title, 3.0);
}

// A curve of up to this many points is drawn point for point; a longer one
// is thinned to the figure's pixel of 0.1 mm, at twice the pixel again
// until it keeps at most six points a pixel column of its panel.
constexpr std::size_t pointForPointLimit = 4096;
constexpr double figurePixel = 0.1;

// The shorter of the two spans sets the length, so an empty curve, such as a drift model that was
// not fitted, draws nothing. Points that are not finite are dropped and their neighbours joined by
// a straight line; the curve is not broken there.
void curve(PrintSurface& surface, const Panel& panel, std::span<const double> xs, std::span<const double> ys,
    const StrokeStyle& style)
{
    const std::size_t n = std::min(xs.size(), ys.size());
    std::vector<PagePoint> page;
    page.reserve(std::min(n, pointForPointLimit));
    if (n <= pointForPointLimit) {
        for (std::size_t i = 0; i < n; ++i)
            if (std::isfinite(xs[i]) && std::isfinite(ys[i]))
                page.push_back(panel.at(xs[i], ys[i]));
    } else {
        // For a panel 92 mm wide this is 12 * 920 = 11040 points.
        const std::size_t most = 6 * 2 * static_cast<std::size_t>(panel.area.width / figurePixel);
        double pixel = figurePixel;
        // Each pass thins the original points again with a pixel twice as large, from 0.1 mm up.
        // After the seventeenth pass the last result is drawn even if it is still above the limit.
        for (int doubling = 0; doubling <= 16; ++doubling, pixel *= 2) {
            PolylineThinner thinner(pixel);
            for (std::size_t i = 0; i < n; ++i)
                if (std::isfinite(xs[i]) && std::isfinite(ys[i]))
                    thinner.add(panel.at(xs[i], ys[i]));
            page = thinner.finish();
            if (page.size() <= most)
                break;
        }
    }
    if (page.size() > 1)
        surface.strokePolyline(page, style);
}

void mark(PrintSurface& surface, const Panel& panel, double x, double y, PrintColour colour)
{
    if (std::isfinite(x) && std::isfinite(y))
        surface.strokeCircle(panel.at(x, y), 1.1, StrokeStyle {0.4, colour, LineDash::Solid});
}

// dx is the half length, so the bar runs from x - dx to x + dx. A value without a finite
// uncertainty gets its circle from mark() but no bar.
void errorBar(PrintSurface& surface, const Panel& panel, double x, double dx, double y, PrintColour colour)
{
    if (!std::isfinite(x) || !std::isfinite(dx) || !std::isfinite(y))
        return;
    const PageSegment bar[] = {{panel.at(x - dx, y), panel.at(x + dx, y)}};
    surface.strokeSegments(bar, StrokeStyle {0.6, colour, LineDash::Solid});
}

// Widens the range it is given and does not reset it. The callers start from 0 and 0, so zero is
// on every moment axis and an empty curve leaves the range as it was.
void extend(double& low, double& high, std::span<const double> values)
{
    for (double v : values) {
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
}

std::string_view qualityWords(QualityFault fault)
{
    switch (fault) {
    case QualityFault::None: return "g";
    // Translators: "g" (good) and "b" (bad) are the quality grades of the
    // loop processing's papers; they stay as they are.
    case QualityFault::LinearLoop: return translated("b (o laço inteiro é uma reta)");
    // xgettext:no-c-format
    case QualityFault::OpenAtHighField: return translated("b (aberto em campo alto: 70, 80 e 90 % do campo máximo)");
    case QualityFault::OpenAtSlopeField: return translated("b (aberto no campo da correção de campo alto)");
    }
    return "g";
}

} // namespace

// A fifth of the range is rounded up to the next round step, then both ends move outwards to
// multiples of it. For 0 to 7 the raw step is 1.4, the power 1 and the step 2, giving an axis from
// 0 to 8.
RoundAxis roundAxis(double low, double high)
{
    if (!std::isfinite(low) || !std::isfinite(high))
        low = 0, high = 1;
    // Equal ends are spread by half their size: 4 and 4 become 2 and 6. At zero there is no size
    // to go by, so the range becomes -1 to 1.
    if (!(high > low)) {
        const double half = low == 0 ? 1 : std::fabs(low) / 2;
        low -= half;
        high += half;
    }
    const double raw = (high - low) / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // Used when the raw step is above 5 times the power: 7 takes a step of 10.
    double step = 10 * power;
    for (double m : {1.0, 2.0, 2.5, 5.0}) {
        if (m * power >= raw) {
            step = m * power;
            break;
        }
    }
    RoundAxis axis;
    axis.step = step;
    // The 1e-9 absorbs rounding: an end that is a multiple of the step but comes out as
    // 4.0000000001 steps stays at 4 and does not gain an empty fifth.
    axis.low = std::floor(low / step + 1e-9) * step;
    axis.high = std::ceil(high / step - 1e-9) * step;
    if (!(axis.high > axis.low))
        axis.high = axis.low + step;
    return axis;
}

// The field grid is taken as symmetric about zero with its middle at n / 2, and the curves indexed
// directly here, mrh above all, must be as long as fields. The surface is finished at the end, so
// the caller must not draw on it afterwards.
void drawProcessedLoopFigure(const ProcessedLoopFigure& figure, PrintSurface& surface)
{
    const ProcessedLoop& p = figure.loop;
    const std::size_t n = p.fields.size();
    const std::string unit(figure.momentUnit);

    surface.fillRectangle({0, 0, processedLoopFigurePage.width, processedLoopFigurePage.height}, white);
    text(surface, {10, 8}, printableName(figure.specimen), 4.5);

    // Millimetres. The gaps leave room for what frame() writes outside a panel: the y title 12
    // left of it, the x title 8 below and the panel title 2 above. The lower row ends at 152 and
    // its x titles stand at 160, clear of the caption at 170.
    const double left = 28, right = 158, top = 20, lower = 96, width = 92, height = 56;

    // (a) the loop.
    double aLow = 0, aHigh = 0;
    extend(aLow, aHigh, p.measuredUpper);
    extend(aLow, aHigh, p.measuredLower);
    extend(aLow, aHigh, p.upper);
    extend(aLow, aHigh, p.lower);
    const Panel loopPanel {{left, top, width, height}, fieldAxis(-p.bMax, p.bMax, "B (mT)"),
        momentAxis(aLow, aHigh, "M", unit)};
    frame(surface, loopPanel, translated("(a) laço medido (centrado) e processado"));
    surface.beginClip(loopPanel.area);
    curve(surface, loopPanel, p.fields, p.measuredUpper, StrokeStyle {0.3, grey, LineDash::Solid});
    curve(surface, loopPanel, p.fields, p.measuredLower, StrokeStyle {0.3, grey, LineDash::Solid});
    curve(surface, loopPanel, p.fields, p.upper, StrokeStyle {0.35, black, LineDash::Solid});
    curve(surface, loopPanel, p.fields, p.lower, StrokeStyle {0.35, black, LineDash::Solid});
    mark(surface, loopPanel, 0, p.mrs, blue);
    mark(surface, loopPanel, 0, -p.mrs, blue);
    mark(surface, loopPanel, -p.bc, 0, green);
    mark(surface, loopPanel, p.bc, 0, green);
    surface.endClip();

    // (b) Mrh and Mih.
    double bLow = 0, bHigh = 0;
    extend(bLow, bHigh, p.mrh);
    extend(bLow, bHigh, p.mih);
    const Panel curvesPanel {{right, top, width, height}, fieldAxis(-p.bMax, p.bMax, "B (mT)"),
        momentAxis(bLow, bHigh, "M", unit)};
    frame(surface, curvesPanel, translated("(b) Mrh (azul) e Mih (vermelho)"));
    surface.beginClip(curvesPanel.area);
    curve(surface, curvesPanel, p.fields, p.mih, StrokeStyle {0.35, red, LineDash::Solid});
    curve(surface, curvesPanel, p.fields, p.mrh, StrokeStyle {0.35, blue, LineDash::Solid});
    // Marks Brh at half the height Mrh has at the middle of the grid; n > 0 guards the index.
    if (std::isfinite(p.brh) && n > 0)
        mark(surface, curvesPanel, p.brh, p.mrh[n / 2] / 2, green);
    surface.endClip();

    // (c) the noise curve before the drift correction, smoothed, and the
    // thermal model.
    std::vector<double> measuredNoise(n);
    // Adds the upper branch at B to the lower one at -B, found at the mirrored index: with n = 5,
    // point 0 pairs with point 4. In a perfectly symmetric loop the two cancel. If either branch
    // has another length the loop does not run and the noise stays zero.
    for (std::size_t i = 0; i < n && p.measuredUpper.size() == n && p.measuredLower.size() == n; ++i)
        measuredNoise[i] = p.measuredUpper[i] + p.measuredLower[n - 1 - i];
    double cLow = 0, cHigh = 0;
    extend(cLow, cHigh, measuredNoise);
    extend(cLow, cHigh, p.driftModel);
    const Panel noisePanel {{left, lower, width, height}, fieldAxis(-p.bMax, p.bMax, "B (mT)"),
        // Translators: the noise curve's axis, "ruído (10⁻⁶ emu)".
        momentAxis(cLow, cHigh, translated("ruído"), unit)};
    frame(surface, noisePanel, p.driftModel.empty() ? translated("(c) curva de ruído e a sua suavização")
                                                    : translated("(c) curva de ruído, suavização e modelo térmico"));
    surface.beginClip(noisePanel.area);
    curve(surface, noisePanel, p.fields, measuredNoise, StrokeStyle {0.25, grey, LineDash::Solid});
    curve(surface, noisePanel, p.fields, p.smoothedNoise, StrokeStyle {0.35, black, LineDash::Solid});
    curve(surface, noisePanel, p.fields, p.driftModel, StrokeStyle {0.35, red, LineDash::Dashed});
    surface.endClip();

    // (d) the remanence curve, or the positive half of Mrh.
    const bool fromRemanence = p.bcrSource == BcrSource::RemanenceCurve && !figure.remanence.empty();
    std::vector<double> dx, dy;
    if (fromRemanence) {
        for (const MeasuredPoint& point : figure.remanence) {
            // The reverse fields are folded onto positive ones, so the curve shares the |B| axis
            // with Bcr.
            dx.push_back(std::fabs(point.field));
            dy.push_back(point.moment);
        }
    } else {
        // Starts at the middle point, so zero field is included: n = 5 takes points 2, 3 and 4.
        for (std::size_t i = n / 2; i < n; ++i) {
            dx.push_back(p.fields[i]);
            dy.push_back(p.mrh[i]);
        }
    }
    double xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
    extend(xLow, xHigh, dx);
    extend(yLow, yHigh, dy);
    const Panel remanencePanel {{right, lower, width, height}, fieldAxis(0, xHigh, "|B| (mT)"),
        momentAxis(yLow, yHigh, fromRemanence ? "M" : "Mrh", unit)};
    frame(surface, remanencePanel, fromRemanence ? translated("(d) curva de campo reverso e Bcr")
                                                 : translated("(d) sem curva de campo reverso: Bcr de Mrh"));
    surface.beginClip(remanencePanel.area);
    curve(surface, remanencePanel, dx, dy, StrokeStyle {0.35, black, LineDash::Solid});
    // The height at which Bcr is read: where the remanence curve crosses zero, or where Mrh falls
    // to half its value at the middle of the grid.
    const double bcrLevel = fromRemanence ? 0 : (n > 0 ? p.mrh[n / 2] / 2 : 0);
    mark(surface, remanencePanel, p.bcr, bcrLevel, green);
    errorBar(surface, remanencePanel, p.bcr, p.dBcr, bcrLevel, green);
    surface.endClip();

    // The caption.
    const auto withError = [&](const char* name, double value, double error, double scale, const std::string& suffix) {
        // A missing value drops its error and unit too, while a finite value with a missing error
        // still prints as "value ± —".
        if (!std::isfinite(value))
            return std::string(name) + " = —";
        return std::string(name) + " = " + shown("%.5g", value, scale) + " ± " + shown("%.2g", error, scale) + suffix;
    };
    // The baseline of the next caption line. Each call of line() moves it down 5 mm, so the five
    // lines stand at 170 to 190 on a page 200 high; a sixth would fall on 195.
    double y = 170;
    const auto line = [&](const std::string& words) {
        text(surface, {left, y}, words, captionSize);
        y += 5;
    };
    line(withError("Ms", p.ms, p.dMs, 1, " " + unit) + "    " + withError("Mrs", p.mrs, p.dMrs, 1, " " + unit)
        + "    Mrs/Ms = " + shown("%.4g", p.mrs / p.ms));
    // The scale of 1000 turns tesla into millitesla for value and error alike; the ratio is taken
    // from the unscaled values.
    line(withError("Bc", p.bc, p.dBc, 1000, " mT") + "    " + withError("Bcr", p.bcr, p.dBcr, 1000, " mT")
        + " " + (fromRemanence ? translated("(curva de campo reverso)") : translated("(de Mrh)"))
        + "    Bcr/Bc = " + shown("%.4g", p.bcr / p.bc));
    line(withError("χhf", p.chiHf, p.dChiHf, 1, " " + unit + "/T") + "    " + withError("Brh", p.brh, p.dBrh, 1000, " mT")
        + "    Bih = " + shown("%.4g", p.bih, 1000) + " mT    σhys = " + shown("%.3g", p.sigmaHys));
    line("Q = " + shown("%.3g", p.q) + "   Qf = " + shown("%.3g", p.qf) + "   Qrh = " + shown("%.3g", p.qrh)
        + "   Qih = " + shown("%.3g", p.qih) + "    " + translated("ruído RMS") + " = " + shown("%.3g", p.noiseRms)
        + " " + unit
        + "    SNR = " + shown("%.3g", p.atSlopeField.snrDb) + " dB   HAR = " + shown("%.3g", p.atSlopeField.harDb)
        + " dB");
    // The corrections' names are those of the options (--drift, --slope)
    // and stay as they are in every language.
    // Translators: {} is the drift correction's name, "none", "upper", ...
    std::string corrections = fillIn(translated("deriva: {}"), {driftName(p.drift)});
    if (std::isfinite(p.temperatureRatio))
        corrections += " (T0/TA = " + number("%.5g", p.temperatureRatio) + ")";
    // Translators: {} is the high-field correction's name, "none", "linear" or "saturation".
    corrections += "    " + fillIn(translated("campo alto: {}"), {slopeName(p.slope)});
    // The field limit is printed only when a correction was applied and has a finite limit.
    if (p.slope != SlopeApplied::None && std::isfinite(p.slopeField))
        // Translators: {} is the field above which the high-field correction fits, in mT.
        corrections += " " + fillIn(translated("acima de {} mT"), {number("%.4g", p.slopeField * 1000)});
    // Translators: {} is "g" or "b" with the reason.
    corrections += "    " + fillIn(translated("qualidade: {}"), {qualityWords(p.qualityFault)});
    line(corrections);
    surface.finish();
}

} // namespace hysgraf
