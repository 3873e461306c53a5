#include "print/LoopFigure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/Translation.h"
#include "print/PolylineThinning.h"
#include "print/TextWidths.h"

namespace hysgraf {
namespace {

constexpr std::size_t maximumStem = 200;

constexpr PrintColour black{0, 0, 0};
constexpr PrintColour white{255, 255, 255};
constexpr PrintColour grey{153, 153, 153};
constexpr PrintColour lightGrey{170, 170, 170};
constexpr PrintColour red{204, 0, 0};
constexpr PrintColour blue{0, 102, 204};
constexpr PrintColour green{0, 136, 0};

std::string number(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A world rectangle mapped onto a page rectangle, y upward.
struct Panel {
    PageRect area; // mm
    double xMin, xMax, yMin, yMax;

    PagePoint at(double x, double y) const
    {
        return {area.left + (x - xMin) / (xMax - xMin) * area.width,
            area.top + area.height - (y - yMin) / (yMax - yMin) * area.height};
    }
};

// Widens a range by a twentieth on each side; an empty range gets a width.
void pad(double& low, double& high)
{
    if (!(high > low)) {
        const double half = low == 0 ? 1 : std::fabs(low) / 2;
        low -= half;
        high += half;
        return;
    }
    const double margin = (high - low) / 20;
    low -= margin;
    high += margin;
}

void text(PrintSurface& surface, PagePoint at, const std::string& utf8, double size,
    TextAnchor anchor = TextAnchor::Start)
{
    surface.drawText(at, utf8, TextStyle {size, black, anchor, TextTurn::None});
}

// The panel's frame, its zero lines, and the ends of its axes.
void frame(PrintSurface& surface, const Panel& panel, const std::string& xName, double xScale)
{
    const PageRect& a = panel.area;
    const double right = a.left + a.width;
    const double bottom = a.top + a.height;
    strokeRectangle(surface, a, StrokeStyle {0.3, black, LineDash::Solid});
    std::vector<PageSegment> zeros;
    if (panel.xMin < 0 && panel.xMax > 0)
        zeros.push_back({{panel.at(0, 0).x, a.top}, {panel.at(0, 0).x, bottom}});
    if (panel.yMin < 0 && panel.yMax > 0)
        zeros.push_back({{a.left, panel.at(0, 0).y}, {right, panel.at(0, 0).y}});
    surface.strokeSegments(zeros, StrokeStyle {0.2, grey, LineDash::Solid});
    text(surface, {a.left, bottom + 4}, number("%.4g", panel.xMin * xScale), 2.8);
    text(surface, {right, bottom + 4}, number("%.4g", panel.xMax * xScale), 2.8, TextAnchor::End);
    text(surface, {a.left + a.width / 2, bottom + 4}, xName, 2.8, TextAnchor::Middle);
    text(surface, {a.left - 1, bottom}, number("%.3g", panel.yMin), 2.8, TextAnchor::End);
    text(surface, {a.left - 1, a.top + 2.5}, number("%.3g", panel.yMax), 2.8, TextAnchor::End);
    text(surface, {a.left - 1, a.top + a.height / 2}, "M", 2.8, TextAnchor::End);
}

// A curve of up to this many points is drawn point for point; a longer one
// is thinned to the figure's pixel (print/PolylineThinning.h).
constexpr std::size_t pointForPointLimit = 4096;
// The figure's pixel: 0.1 mm (254 to the inch), a third of the width of the
// curves' strokes.
constexpr double figurePixel = 0.1;
// A curve that steps one way across its panel, as each branch of a loop and
// the backfield curve do, keeps at most six points a pixel column and
// branch: this many for the two branches across the loop's 110 mm. One
// still longer after thinning (its field going back and forth across pixel
// columns) is thinned again at twice the pixel, until it is no longer; by
// the twelfth doubling a pixel is wider than the page, and the whole curve
// one run of at most six points.
constexpr std::size_t maximumDrawnPoints = 6 * 2 * 1100;

void curve(PrintSurface& surface, const Panel& panel, const std::vector<std::pair<double, double>>& points,
    const StrokeStyle& style)
{
    std::vector<PagePoint> page;
    if (points.size() <= pointForPointLimit) {
        page.reserve(points.size());
        for (const auto& [x, y] : points)
            page.push_back(panel.at(x, y));
    } else {
        double pixel = figurePixel;
        for (int doubling = 0; doubling <= 16; ++doubling, pixel *= 2) {
            PolylineThinner thinner(pixel);
            for (const auto& [x, y] : points)
                thinner.add(panel.at(x, y));
            page = thinner.finish();
            if (page.size() <= maximumDrawnPoints)
                break;
        }
    }
    if (page.size() > 1)
        surface.strokePolyline(page, style);
}

void mark(PrintSurface& surface, const Panel& panel, double x, double y, PrintColour colour)
{
    surface.strokeCircle(panel.at(x, y), 1.2, StrokeStyle {0.4, colour, LineDash::Solid});
}

} // namespace

void drawLoopFigure(const SpecimenCurves& curves, PrintSurface& surface)
{
    const LoopReduction& r = curves.reduction;
    const std::span<const MeasuredPoint> branches = curves.loop.subspan(r.upperBegin);

    std::vector<std::pair<double, double>> measured, corrected, steps;
    double mMin = 0, mMax = 0;
    for (const MeasuredPoint& p : branches) {
        const double c = p.moment - r.chiHf * p.field;
        measured.emplace_back(p.field, p.moment);
        corrected.emplace_back(p.field, c);
        mMin = std::min({mMin, p.moment, c});
        mMax = std::max({mMax, p.moment, c});
    }
    Panel loopPanel {{22, 14, 110, 80}, -r.bMax, r.bMax, mMin, mMax};
    pad(loopPanel.xMin, loopPanel.xMax);
    pad(loopPanel.yMin, loopPanel.yMax);

    double sMin = 0, sMax = 0, bTop = 0;
    for (const MeasuredPoint& p : curves.backfield) {
        steps.emplace_back(std::fabs(p.field), p.moment);
        sMin = std::min(sMin, p.moment);
        sMax = std::max(sMax, p.moment);
        bTop = std::max(bTop, std::fabs(p.field));
    }
    Panel stepPanel {{160, 14, 90, 80}, 0, bTop, sMin, sMax};
    pad(stepPanel.xMin, stepPanel.xMax);
    pad(stepPanel.yMin, stepPanel.yMax);

    // The units of MagIC's moment columns.
    const char* const unit = curves.moment == MomentColumn::Mass ? "Am²/kg"
        : curves.moment == MomentColumn::Volume                 ? "A/m"
                                                                : "Am²";
    surface.fillRectangle({0, 0, loopFigurePage.width, loopFigurePage.height}, white);
    text(surface, {10, 8}, printableName(curves.specimen), 4.5);
    frame(surface, loopPanel, "B (mT)", 1000);
    frame(surface, stepPanel, "|B| (mT)", 1000);

    surface.beginClip(loopPanel.area);
    curve(surface, loopPanel, measured, StrokeStyle {0.3, lightGrey, LineDash::Solid});
    const double threshold = 0.7 * r.bMax;
    const auto fitted = [&](const FieldLine& fit, double from, double to) {
        curve(surface, loopPanel, {{from, fit.intercept + fit.slope * from}, {to, fit.intercept + fit.slope * to}},
            StrokeStyle {0.3, red, LineDash::Dashed});
    };
    fitted(r.positiveHighField, threshold, r.bMax);
    fitted(r.negativeHighField, -r.bMax, -threshold);
    curve(surface, loopPanel, corrected, StrokeStyle {0.35, black, LineDash::Solid});
    mark(surface, loopPanel, 0, r.remanenceUpper, blue);
    mark(surface, loopPanel, 0, r.remanenceLower, blue);
    mark(surface, loopPanel, r.coercivityUpper, 0, green);
    mark(surface, loopPanel, r.coercivityLower, 0, green);
    surface.endClip();

    surface.beginClip(stepPanel.area);
    curve(surface, stepPanel, steps, StrokeStyle {0.35, black, LineDash::Solid});
    mark(surface, stepPanel, r.hcr, 0, green);
    const PageSegment bar[] = {{stepPanel.at(r.hcr - r.dHcr, 0), stepPanel.at(r.hcr + r.dHcr, 0)}};
    surface.strokeSegments(bar, StrokeStyle {0.6, green, LineDash::Solid});
    surface.endClip();

    const auto value = [](const char* name, double v, double error, double scale, const char* suffix) {
        return std::string(name) + " = " + number("%.5g", v * scale) + " ± " + number("%.2g", error * scale) + suffix;
    };
    const double y = 108;
    text(surface, {22, y}, value("Ms", r.ms, r.dMs, 1, "") + "   " + value("Mrs", r.mrs, r.dMrs, 1, "") + "   (" + unit + ")",
        3.2);
    text(surface, {22, y + 6}, value("Hc", r.hc, r.dHc, 1000, " mT") + "   " + value("Hcr", r.hcr, r.dHcr, 1000, " mT"), 3.2);
    text(surface, {22, y + 12}, "χhf = " + number("%.4g", r.chiHf) + " (" + std::string(unit) + "/T)   Mrs/Ms = "
            + number("%.4g", r.mrs / r.ms) + "   Hcr/Hc = " + number("%.4g", r.hcr / r.hc), 3.2);
    text(surface, {160, y}, translated("cinza: medido; preto: corrigido (M − χhf·B)"), 2.8);
    text(surface, {160, y + 5}, translated("tracejado: retas de campo alto (|B| ≥ 0,7 Bmax)"), 2.8);
    text(surface, {160, y + 10}, translated("azul: Mrs; verde: Hc e Hcr (barra: ± dHcr)"), 2.8);
    surface.finish();
}

std::string LoopFileNames::next(std::string_view specimen)
{
    std::string stem;
    for (char c : specimen.substr(0, maximumStem)) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.';
        stem += kept ? c : '_';
    }
    // No hidden file, and never "." or "..".
    if (stem.empty())
        stem.push_back('_');
    else if (stem.front() == '.')
        stem.front() = '_';
    std::string name = stem + extension_;
    for (int copy = 2; given_.contains(name); ++copy)
        name = stem + '-' + std::to_string(copy).append(extension_);
    given_.insert(name);
    return name;
}

bool isLoopFileName(std::string_view name, std::string_view extension)
{
    if (name.size() <= extension.size() || name.front() == '.')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.';
        if (!kept)
            return false;
        if (i >= name.size() - extension.size()) {
            const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            if (lower != extension[i - (name.size() - extension.size())])
                return false;
        }
    }
    return true;
}

} // namespace hysgraf
