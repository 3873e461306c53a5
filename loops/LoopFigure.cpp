/*
 * Draws a specimen's loop and backfield curve as one SVG text, and makes distinct file names for
 * such figures. loopFigureSvg collects the points and their extremes, makes a Panel from each pair
 * of ranges, and has an Svg append the elements to a single string. Curves and marks are given in
 * data values, which the Panel turns into millimetres, while labels are placed in millimetres
 * directly. SVG paints later elements over earlier ones, so the order of the calls is the order of
 * the layers.
 */
#include "loops/LoopFigure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace hysgraf {
namespace {

// Bytes kept from the specimen's name; a copy number and ".svg" come on top of these.
constexpr std::size_t maximumStem = 200;

// Text from the data made fit for XML: valid UTF-8 without control
// characters, with the five special characters escaped. Anything else
// becomes "?".
std::string xmlText(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // Unsigned, because a plain char may be negative for bytes from 0x80 up and the range
        // tests below would then fail.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // Tab and line ends are control characters here too, so a label stays on one line.
            default: out += (c < 32 || c == 127) ? '?' : static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // The length of the sequence from its lead byte, and the range of
        // its second byte (which rules out overlong forms and surrogates).
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        // The lead bytes 0xC0, 0xC1 and those above 0xF4 begin no valid sequence, and neither does
        // a stray continuation byte; for these the length stays 0.
        if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // After 0xE0 a second byte below 0xA0 would encode a character that fits in two bytes;
            // after 0xED one above 0x9F would encode a surrogate. Further down, 0xF4 is held to
            // 0x8F so that nothing passes U+10FFFF.
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        }
        // The size is tested first, so a sequence cut off at the end of the text is refused
        // without reading past it.
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = k == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
        }
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Only the lead byte is given up, and scanning resumes at the next: the bytes E2 41
            // become "?A", keeping the letter.
            out += '?';
            ++i;
        }
    }
    return out;
}

std::string number(const char* format, double value)
{
    // The format must take exactly one double; snprintf cuts a longer result to 63 characters.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A world rectangle mapped onto a page rectangle, y upward.
struct Panel {
    double left, top, width, height; // mm
    double xMin, xMax, yMin, yMax;

    // Both mappings divide by the range, so it must not be empty; pad sees to that before a panel
    // is used.
    double x(double value) const { return left + (value - xMin) / (xMax - xMin) * width; }
    // SVG counts y downward, hence the subtraction: with top 14 and height 80, yMin lands at 94
    // and yMax at 14.
    double y(double value) const { return top + height - (value - yMin) / (yMax - yMin) * height; }
};

// Widens a range by a twentieth on each side; an empty range gets a width.
void pad(double& low, double& high)
{
    // A range 5 to 5 becomes 2.5 to 7.5, and 0 to 0 becomes -1 to 1. An ordinary range 0 to 100
    // becomes -5 to 105.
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

// The constructor opens the svg element and paints the white page, the methods append to it, and
// finish closes it. Until then the text is not a complete document.
class Svg {
public:
    Svg()
    {
        text_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"260mm\" height=\"130mm\" "
                "viewBox=\"0 0 260 130\">\n"
                "<rect x=\"0\" y=\"0\" width=\"260\" height=\"130\" fill=\"white\"/>\n";
    }

    void polyline(const Panel& panel, const std::vector<std::pair<double, double>>& points, const char* style)
    {
        // Without points no element is written, so a specimen with no backfield curve gets an
        // empty frame.
        if (points.empty())
            return;
        text_ += "<polyline fill=\"none\" " + std::string(style) + " points=\"";
        for (const auto& [x, y] : points)
            text_ += number("%.2f", panel.x(x)) + "," + number("%.2f", panel.y(y)) + " ";
        text_ += "\"/>\n";
    }

    // Takes page millimetres, unlike polyline and mark, so callers with data values map them
    // through the panel first.
    void line(double x1, double y1, double x2, double y2, const char* style)
    {
        text_ += "<line x1=\"" + number("%.2f", x1) + "\" y1=\"" + number("%.2f", y1) + "\" x2=\""
            + number("%.2f", x2) + "\" y2=\"" + number("%.2f", y2) + "\" " + style + "/>\n";
    }

    // The centre is in data values, but the radius is 1.2 mm whatever the panel's scale.
    void mark(const Panel& panel, double x, double y, const char* colour)
    {
        text_ += "<circle cx=\"" + number("%.2f", panel.x(x)) + "\" cy=\"" + number("%.2f", panel.y(y))
            + "\" r=\"1.2\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"0.4\"/>\n";
    }

    // `text` is already XML text.
    void label(double x, double y, const std::string& text, double size, const char* anchor = "start")
    {
        text_ += "<text x=\"" + number("%.2f", x) + "\" y=\"" + number("%.2f", y) + "\" font-family=\"DejaVu Sans, "
            "Arial, Helvetica, sans-serif\" font-size=\"" + number("%.1f", size) + "\" text-anchor=\"" + anchor
            + "\" xml:space=\"preserve\">" + text + "</text>\n";
    }

    // The panel's frame, its zero lines, and the ends of its axes.
    void frame(const Panel& panel, const std::string& xName, const std::string& yName, double xScale)
    {
        text_ += "<rect x=\"" + number("%.2f", panel.left) + "\" y=\"" + number("%.2f", panel.top) + "\" width=\""
            + number("%.2f", panel.width) + "\" height=\"" + number("%.2f", panel.height)
            + "\" fill=\"none\" stroke=\"black\" stroke-width=\"0.3\"/>\n";
        // A zero line is drawn only when zero lies strictly inside the range; elsewhere it would
        // fall on the frame or outside it.
        if (panel.xMin < 0 && panel.xMax > 0)
            line(panel.x(0), panel.top, panel.x(0), panel.top + panel.height, "stroke=\"#999\" stroke-width=\"0.2\"");
        if (panel.yMin < 0 && panel.yMax > 0)
            line(panel.left, panel.y(0), panel.left + panel.width, panel.y(0), "stroke=\"#999\" stroke-width=\"0.2\"");
        const double bottom = panel.top + panel.height;
        // xScale changes only the printed numbers, not the positions: with 1000, an end at 0.5 T
        // is labelled 500.
        label(panel.left, bottom + 4, number("%.4g", panel.xMin * xScale), 2.8);
        label(panel.left + panel.width, bottom + 4, number("%.4g", panel.xMax * xScale), 2.8, "end");
        label(panel.left + panel.width / 2, bottom + 4, xName, 2.8, "middle");
        label(panel.left - 1, bottom, number("%.3g", panel.yMin), 2.8, "end");
        label(panel.left - 1, panel.top + 2.5, number("%.3g", panel.yMax), 2.8, "end");
        label(panel.left - 1, panel.top + panel.height / 2, yName, 2.8, "end");
    }

    // Callable only on an rvalue, because it moves the text out and leaves the object spent.
    std::string finish() &&
    {
        text_ += "</svg>\n";
        return std::move(text_);
    }

private:
    std::string text_;
};

} // namespace

std::string loopFigureSvg(const SpecimenCurves& curves)
{
    const LoopReduction& r = curves.reduction;
    const std::span<const CurvePoint> loop = curves.loop;
    // Only the points from upperBegin on are drawn; the index must not exceed the loop's size.
    const std::span<const CurvePoint> branches = loop.subspan(r.upperBegin);

    std::vector<std::pair<double, double>> measured, corrected, steps;
    // Starting from 0 keeps M = 0 within the range even when all moments have one sign, so the
    // coercivity marks have a place on the panel.
    double mMin = 0, mMax = 0;
    for (const CurvePoint& p : branches) {
        // With chiHf 0.2, a moment of 1.3 at field 0.5 is corrected to 1.2. Both values widen the
        // range, as both curves share the panel.
        const double c = p.moment - r.chiHf * p.field;
        measured.emplace_back(p.field, p.moment);
        corrected.emplace_back(p.field, c);
        mMin = std::min({mMin, p.moment, c});
        mMax = std::max({mMax, p.moment, c});
    }
    Panel loopPanel {22, 14, 110, 80, -r.bMax, r.bMax, mMin, mMax};
    pad(loopPanel.xMin, loopPanel.xMax);
    pad(loopPanel.yMin, loopPanel.yMax);

    double sMin = 0, sMax = 0, bTop = 0;
    for (const CurvePoint& p : curves.backfield) {
        // Folded to the absolute field, so that the curve runs to the right and Hcr can be marked
        // on the same axis.
        steps.emplace_back(std::fabs(p.field), p.moment);
        sMin = std::min(sMin, p.moment);
        sMax = std::max(sMax, p.moment);
        bTop = std::max(bTop, std::fabs(p.field));
    }
    Panel stepPanel {160, 14, 90, 80, 0, bTop, sMin, sMax};
    pad(stepPanel.xMin, stepPanel.xMax);
    pad(stepPanel.yMin, stepPanel.yMax);

    // The units of MagIC's moment columns.
    const char* const unit = curves.moment == MomentColumn::Mass ? "Am²/kg"
        : curves.moment == MomentColumn::Volume                 ? "A/m"
                                                                : "Am²";
    Svg svg;
    svg.label(10, 8, xmlText(curves.specimen), 4.5);
    svg.frame(loopPanel, "B (mT)", "M", 1000);
    svg.frame(stepPanel, "|B| (mT)", "M", 1000);

    svg.polyline(loopPanel, measured, "stroke=\"#aaa\" stroke-width=\"0.3\"");
    // The lines come ready from the reduction; this only sets how far they are drawn: for bMax 1,
    // from 0.7 to 1 and from -1 to -0.7. The legend below states the same 0.7, so the two must
    // change together.
    const double threshold = 0.7 * r.bMax;
    const auto fitted = [&](const FieldLine& fit, double from, double to) {
        svg.polyline(loopPanel, {{from, fit.intercept + fit.slope * from}, {to, fit.intercept + fit.slope * to}},
            "stroke=\"#c00\" stroke-width=\"0.3\" stroke-dasharray=\"1.5,1\"");
    };
    fitted(r.positiveHighField, threshold, r.bMax);
    fitted(r.negativeHighField, -r.bMax, -threshold);
    svg.polyline(loopPanel, corrected, "stroke=\"black\" stroke-width=\"0.35\"");
    // Marks follow the curves so that they lie on top of them.
    svg.mark(loopPanel, 0, r.remanenceUpper, "#06c");
    svg.mark(loopPanel, 0, r.remanenceLower, "#06c");
    svg.mark(loopPanel, r.coercivityUpper, 0, "#080");
    svg.mark(loopPanel, r.coercivityLower, 0, "#080");

    svg.polyline(stepPanel, steps, "stroke=\"black\" stroke-width=\"0.35\"");
    svg.mark(stepPanel, r.hcr, 0, "#080");
    svg.line(stepPanel.x(r.hcr - r.dHcr), stepPanel.y(0), stepPanel.x(r.hcr + r.dHcr), stepPanel.y(0),
        "stroke=\"#080\" stroke-width=\"0.6\"");

    // One scale serves value and error, so 0.0312 with error 0.0005 and scale 1000 reads "31.2 ±
    // 0.5".
    const auto value = [](const char* name, double v, double error, double scale, const char* suffix) {
        return std::string(name) + " = " + number("%.5g", v * scale) + " ± " + number("%.2g", error * scale) + suffix;
    };
    // The panels end at 94 mm and their axis labels stand at 98, so the text begins clear of them.
    const double y = 108;
    svg.label(22, y, value("Ms", r.ms, r.dMs, 1, "") + "   " + value("Mrs", r.mrs, r.dMrs, 1, "") + "   (" + unit + ")",
        3.2);
    svg.label(22, y + 6, value("Hc", r.hc, r.dHc, 1000, " mT") + "   " + value("Hcr", r.hcr, r.dHcr, 1000, " mT"), 3.2);
    svg.label(22, y + 12, "χhf = " + number("%.4g", r.chiHf) + " (" + std::string(unit) + "/T)   Mrs/Ms = "
            + number("%.4g", r.mrs / r.ms) + "   Hcr/Hc = " + number("%.4g", r.hcr / r.hc), 3.2);
    // These labels are written as they stand, without xmlText, so they must not hold "&" or "<".
    svg.label(160, y, "cinza: medido; preto: corrigido (M − χhf·B)", 2.8);
    svg.label(160, y + 5, "tracejado: retas de campo alto (|B| ≥ 0,7 Bmax)", 2.8);
    svg.label(160, y + 10, "azul: Mrs; verde: Hc e Hcr (barra: ± dHcr)", 2.8);
    return std::move(svg).finish();
}

std::string LoopFileNames::next(std::string_view specimen)
{
    std::string stem;
    // Cut first, then replaced byte for byte, so the stem never exceeds the limit. "a/b" becomes
    // "a_b", and a letter of two UTF-8 bytes becomes "__".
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
    std::string name = stem + ".svg";
    // "a/b" and then "a b" give a_b.svg and a_b-2.svg. Whole names are tested, so if a specimen
    // called "a_b-2" came earlier, the number moves on to 3.
    for (int copy = 2; given_.contains(name); ++copy)
        name = stem + '-' + std::to_string(copy).append(".svg");
    // A numbered name is remembered too, or a later specimen could be given it again.
    given_.insert(name);
    return name;
}

} // namespace hysgraf
