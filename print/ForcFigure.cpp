/*
 * Samples the distribution once into a raster, from which the map's image, contour lines, axes and
 * colour bar are all drawn, so that they share one scale and one extent. The two profiles come
 * ready from the summary and choose their own ranges. Fields arrive in T and become mT here. Page
 * positions are in mm with y growing downwards, so an upward axis is placed from its bottom with a
 * negative length. NaN marks an undefined pixel throughout: the image leaves it transparent and
 * the contours skip its cells.
 */
#include "print/ForcFigure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/Translation.h"
#include "print/PngImage.h"
#include "print/TextWidths.h"

namespace hysgraf {
namespace {

constexpr PrintColour black{0, 0, 0};
constexpr PrintColour grey{110, 110, 110};
constexpr PrintColour positiveHue{178, 24, 43};
constexpr PrintColour negativeHue{33, 102, 172};

// The panels' left edges leave room for the tick numbers and for the turned label 12 mm to the
// left. The map ends at y = 114 and its x label stands at 122.5, above the lower panels' titles at
// 136; a change to one area has to keep these distances.
constexpr PageRect mapArea{25, 24, 108, 90};
constexpr PageRect barArea{141, 24, 5, 90};
constexpr PageRect ridgeArea{25, 138, 55, 42};
constexpr PageRect cutArea{105, 138, 55, 42};

constexpr double labelSize = 3.2;
// Also the smallest size to which the file's name is reduced before it is cut.
constexpr double tickSize = 2.6;

// Whoever fills a range keeps high above low, since place() divides by the difference and
// roundStep() takes its logarithm.
struct Range {
    double low = 0;
    double high = 1;
};

// The page position of a value in a range over [from, from + length].
double place(double value, const Range& range, double from, double length)
{
    // With a negative length the axis runs up the page: 0 in the range -50 to 50, from 114 with
    // length -90, falls at 114 - 45 = 69.
    return from + (value - range.low) / (range.high - range.low) * length;
}

// A number written with the point of printf ("C" numbers) in the language's
// decimal mark: a comma in Portuguese.
std::string withDecimalMark(std::string_view text)
{
    // Translators: the decimal mark of the numbers in the FORC figure.
    const std::string_view mark = translatedInContext("marca decimal", ",");
    // Only the point is replaced, so signs and exponents pass unchanged, and the mark may be
    // longer than one byte.
    std::string marked;
    for (const char c : text) {
        if (c == '.')
            marked.append(mark);
        else
            marked.push_back(c);
    }
    return marked;
}

// As many decimals as the step needs: "0", "2,5", "0,02".
std::string tickText(double value, double step)
{
    // A step of 0.02 gives 1.7, rounded up to 2 decimals; a step of 50 gives a negative count,
    // raised to 0. The 1e-9 keeps a step such as 0.1 from gaining a decimal when its logarithm
    // comes out a hair above 1.
    const int digits = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 12);
    char text[48];
    // A tick that misses zero by rounding, or is a negative zero, would otherwise be written with
    // a minus sign.
    std::snprintf(text, sizeof text, "%.*f", digits, std::abs(value) < step * 1e-6 ? 0.0 : value);
    return withDecimalMark(text);
}

std::string scientificText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2E", value);
    return withDecimalMark(text);
}

// 1, 2 or 5 times a power of ten, about a fifth of the span.
double roundStep(double span)
{
    // The span must be above zero. A span of 90 gives a rough step of 18 and a power of 10, so 20
    // is the first that is large enough.
    const double rough = span / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough)
            return factor * power;
    // Reached when the rough step is above 5 times the power: a span of 300 gives 60, which
    // becomes 100.
    return 10 * power;
}

std::vector<double> ticks(const Range& range)
{
    std::vector<double> values;
    const double step = roundStep(range.high - range.low);
    // Counts in whole steps rather than adding the step up, so that errors do not gather. From -35
    // to 62 the step is 20 and k runs from -1 to 3: -20, 0, 20, 40, 60. The tolerances keep a tick
    // that lies exactly on an end of the range.
    for (double k = std::ceil(range.low / step - 1e-9); k * step <= range.high + step * 1e-9; k += 1)
        values.push_back(k * step);
    return values;
}

void strokeFrame(PrintSurface& surface, const PageRect& area)
{
    strokeRectangle(surface, area, {0.25, black, LineDash::Solid});
}

// Ticks and their numbers below (x) and left of (y) a frame, values in mT.
void drawAxes(PrintSurface& surface, const PageRect& area, const Range& x, const Range& y, std::string_view xLabel,
    std::string_view yLabel)
{
    strokeFrame(surface, area);
    std::vector<PageSegment> marks;
    const double bottom = area.top + area.height;
    // The same steps that ticks() finds from the same spans, needed here to give the numbers their
    // decimals.
    const double xStep = roundStep(x.high - x.low);
    const double yStep = roundStep(y.high - y.low);
    for (double value : ticks(x)) {
        const double at = place(value, x, area.left, area.width);
        marks.push_back({{at, bottom}, {at, bottom + 1.2}});
        surface.drawText({at, bottom + 4}, tickText(value, xStep), {tickSize, black, TextAnchor::Middle, TextTurn::None});
    }
    for (double value : ticks(y)) {
        const double at = place(value, y, bottom, -area.height);
        marks.push_back({{area.left - 1.2, at}, {area.left, at}});
        surface.drawText({area.left - 1.8, at + 0.9}, tickText(value, yStep), {tickSize, black, TextAnchor::End, TextTurn::None});
    }
    surface.strokeSegments(marks, {0.2, black, LineDash::Solid});
    surface.drawText({area.left + area.width / 2, bottom + 8.5}, xLabel, {labelSize, black, TextAnchor::Middle, TextTurn::None});
    surface.drawText({area.left - 12, area.top + area.height / 2}, yLabel,
        {labelSize, black, TextAnchor::Middle, TextTurn::QuarterLeft});
}

// The raster's rho, row 0 at the top (the highest Bu); NaN where undefined.
struct Raster {
    Range bc, bu; // mT
    unsigned width = 0, height = 0;
    std::vector<double> rho;
    // Both maxima count only pixels at or above the Bc where the scale starts, so a pixel below it
    // may exceed them. They stay 0 when no such pixel has a value to raise them, which is tested
    // before they are used as a divisor or for contour levels.
    double largest = 0;         // of |rho|
    double largestPositive = 0; // of rho

    double at(unsigned row, unsigned column) const { return rho[static_cast<std::size_t>(row) * width + column]; }
};

struct Extent {
    Range bc{0, 1}, bu{0, 1}; // mT
};

// Bc from 0 to the largest defined, Bu over the defined nodes.
Extent definedExtent(const ForcDistribution& distribution)
{
    // Starts from infinities of the wrong sign, so that the first defined node replaces them and a
    // distribution without one fails the test below.
    Extent extent;
    double bcHigh = -std::numeric_limits<double>::infinity();
    double buLow = std::numeric_limits<double>::infinity();
    double buHigh = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < distribution.rows; ++i)
        for (std::size_t j = 0; j < distribution.columns; ++j)
            if (distribution.defined(i, j)) {
                bcHigh = std::max(bcHigh, distribution.bc(i, j));
                buLow = std::min(buLow, distribution.bu(i, j));
                buHigh = std::max(buHigh, distribution.bu(i, j));
            }
    // Without a positive Bc and two different Bu the default ranges of 0 to 1 stay, so both spans
    // are above zero for the divisions that follow.
    if (bcHigh > 0 && buHigh > buLow) {
        extent.bc = {0, bcHigh * 1e3};
        extent.bu = {buLow * 1e3, buHigh * 1e3};
    }
    return extent;
}

unsigned pixelsOver(double span, double pixel, unsigned low, unsigned high)
{
    // The 1e-9 keeps a span of a whole number of pixels from getting one more through rounding.
    const double count = std::ceil(span / pixel - 1e-9);
    if (!(count >= low)) // also NaN, a step of zero
        return low;
    // Compared before the cast, because converting a double beyond the range of unsigned is
    // undefined; an infinite count also ends at the upper bound.
    return count > high ? high : static_cast<unsigned>(count);
}

Raster sampleRaster(const ForcDistribution& distribution, double scaleFromBc)
{
    Raster raster;
    const Extent extent = definedExtent(distribution);
    raster.bc = extent.bc;
    raster.bu = extent.bu;
    const RasterSize size = forcRasterSize(distribution);
    raster.width = size.width;
    raster.height = size.height;
    // Starts as NaN everywhere, so a pixel that the loop passes over stays undefined.
    raster.rho.assign(static_cast<std::size_t>(raster.width) * raster.height, std::numeric_limits<double>::quiet_NaN());
    for (unsigned row = 0; row < raster.height; ++row) {
        // Samples at the pixel's centre, hence the half. With 4 rows over -50 to 50 mT, row 0 lies
        // at 50 - 100 * 0.5 / 4 = 37.5.
        const double bu = raster.bu.high - (raster.bu.high - raster.bu.low) * (row + 0.5) / raster.height;
        for (unsigned column = 0; column < raster.width; ++column) {
            const double bc = raster.bc.high * (column + 0.5) / raster.width;
            ForcProfilePoint sample;
            if (!sampleForc(distribution, bc * 1e-3, bu * 1e-3, sample) || !std::isfinite(sample.rho))
                continue;
            raster.rho[static_cast<std::size_t>(row) * raster.width + column] = sample.rho;
            // Comes after the value is stored: a pixel below the limit is still drawn, but has no
            // say in the scale.
            if (bc < scaleFromBc * 1e3)
                continue;
            raster.largest = std::max(raster.largest, std::abs(sample.rho));
            raster.largestPositive = std::max(raster.largestPositive, sample.rho);
        }
    }
    return raster;
}

std::vector<unsigned char> rasterImage(const Raster& raster)
{
    // Four bytes a pixel, red, green, blue and alpha; the zeros make a skipped pixel fully
    // transparent.
    std::vector<std::uint8_t> pixels(raster.rho.size() * 4, 0);
    for (std::size_t k = 0; k < raster.rho.size(); ++k) {
        if (std::isnan(raster.rho[k]))
            continue; // transparent
        // With a largest value of 0 forcColour would divide by zero, so the defined pixels are
        // simply white.
        const PrintColour colour
            = raster.largest > 0 ? forcColour(raster.rho[k], raster.largest) : PrintColour{255, 255, 255};
        pixels[4 * k] = colour.red;
        pixels[4 * k + 1] = colour.green;
        pixels[4 * k + 2] = colour.blue;
        pixels[4 * k + 3] = 255;
    }
    return encodeRgbaPng(raster.width, raster.height, pixels);
}

// Marching squares over the cells between pixel centres whose four corners
// are defined. Where the corners alternate (a saddle) the cell's mean
// decides which corners the line cuts off: those on the other side of it.
std::vector<PageSegment> contourSegments(const Raster& raster, double level, double fromBc)
{
    std::vector<PageSegment> segments;
    const auto page = [&](double column, double row) {
        // The same half pixel as in sampleRaster, so that the lines lie over the image's pixel
        // centres: with 240 columns, column 0 is at 0.5 / 240 * 108 = 0.225 mm from the map's left
        // edge.
        return PagePoint{mapArea.left + (column + 0.5) / raster.width * mapArea.width,
            mapArea.top + (row + 0.5) / raster.height * mapArea.height};
    };
    const auto at = [&](unsigned row, unsigned column) { return raster.at(row, column); };
    for (unsigned row = 0; row + 1 < raster.height; ++row)
        for (unsigned column = 0; column + 1 < raster.width; ++column) {
            // Judged by the cell's left corners, so a contour cell has no corner below fromBc
            // (mT).
            if (raster.bc.high * (column + 0.5) / raster.width < fromBc)
                continue; // inside the ridge, which is drawn at full colour
            // Corners: top left, top right, bottom right, bottom left.
            const std::array<double, 4> v{at(row, column), at(row, column + 1), at(row + 1, column + 1), at(row + 1, column)};
            // NaN compares false with any level and would pass for a low corner, drawing a line
            // along the edge of the defined region.
            if (std::any_of(v.begin(), v.end(), [](double x) { return std::isnan(x); }))
                continue;
            std::array<bool, 4> high{};
            for (int k = 0; k < 4; ++k)
                high[k] = v[k] >= level;
            // Most cells lie wholly on one side: their corners are never placed.
            if (high[0] == high[1] && high[1] == high[2] && high[2] == high[3])
                continue;
            const std::array<PagePoint, 4> corner{page(column, row), page(column + 1, row), page(column + 1, row + 1),
                page(column, row + 1)};
            // Edge k runs from corner k to corner k + 1.
            const auto crossing = [&](int k) {
                const int next = (k + 1) % 4;
                // Linear interpolation along the edge: values 2 and 6 with level 3 give t = 0.25.
                // Only called for an edge whose corners lie on different sides of the level, so
                // the divisor is not zero.
                const double t = (level - v[k]) / (v[next] - v[k]);
                return PagePoint{corner[k].x + t * (corner[next].x - corner[k].x),
                    corner[k].y + t * (corner[next].y - corner[k].y)};
            };
            // Going round the four corners the side changes an even number of times, and none was
            // ruled out above, so the count is 2 or 4.
            std::array<int, 4> crossed{};
            int count = 0;
            for (int k = 0; k < 4; ++k)
                if (high[k] != high[(k + 1) % 4])
                    crossed[count++] = k;
            if (count == 2) {
                segments.push_back({crossing(crossed[0]), crossing(crossed[1])});
            } else if (count == 4) {
                // Corners 5, 1, 5, 1 have the mean 3. At level 2 the centre is high and the lines
                // cut off the two low corners; at level 4 it is low and they cut off the two high
                // ones. The high or low middle thus stays connected.
                const bool centreHigh = (v[0] + v[1] + v[2] + v[3]) / 4 >= level;
                for (int k = 0; k < 4; ++k)
                    if (high[k] != centreHigh) // corner k lies between edges k - 1 and k
                        segments.push_back({crossing((k + 3) % 4), crossing(k)});
            }
        }
    return segments;
}

void drawColourBar(PrintSurface& surface, const Raster& raster)
{
    constexpr int steps = 64;
    const double height = barArea.height / steps;
    for (int k = 0; k < steps; ++k) {
        // Values are fractions of the largest |rho|, sampled at each strip's middle: the first of
        // the 64 is 1 - 1/64. As forcColour depends only on that fraction, the bar matches the
        // image.
        const double value = 1 - (k + 0.5) * 2.0 / steps; // top: +1
        // Each strip reaches 0.1 mm under the next, so that no hairline shows between them; the
        // last one does not, or it would stick out of the frame.
        surface.fillRectangle({barArea.left, barArea.top + k * height, barArea.width, k + 1 < steps ? height + 0.1 : height},
            forcColour(value, 1));
    }
    strokeFrame(surface, barArea);
    const double right = barArea.left + barArea.width;
    const std::array<double, 3> values{raster.largest, 0, -raster.largest};
    std::vector<PageSegment> marks;
    for (int k = 0; k < 3; ++k) {
        const double y = barArea.top + barArea.height * k / 2;
        marks.push_back({{right, y}, {right + 1.2, y}});
        surface.drawText({right + 1.8, y + 0.9}, k == 1 ? "0" : scientificText(values[k]),
            {tickSize, black, TextAnchor::Start, TextTurn::None});
    }
    surface.strokeSegments(marks, {0.2, black, LineDash::Solid});
    surface.drawText({barArea.left + barArea.width / 2, barArea.top - 2.5}, "Am²/T²",
        {tickSize, black, TextAnchor::Middle, TextTurn::None});
}

void drawProfile(PrintSurface& surface, const PageRect& area, const std::vector<ForcProfilePoint>& profile,
    std::string_view xLabel, std::string_view title)
{
    Range x{0, 1};
    Range y{0, 1};
    if (profile.size() >= 2) {
        // Takes the profile to be in ascending order of its coordinate. With fewer than two points
        // the default ranges stay.
        x = {profile.front().coordinate * 1e3, profile.back().coordinate * 1e3};
        // Starting both at 0 keeps zero within the range, even when the values are all positive or
        // all negative.
        double low = 0, high = 0;
        for (const ForcProfilePoint& point : profile) {
            low = std::min(low, point.rho);
            high = std::max(high, point.rho);
        }
        if (high > low)
            y = {low, high};
    }
    // Also catches a profile whose ends coincide or are NaN, though only a finite start gives a
    // usable range.
    if (!(x.high > x.low))
        x = {x.low, x.low + 1};
    // rho in the unit of its largest value's power of ten, said in the label.
    const double scale = std::pow(10.0, std::floor(std::log10(std::max(std::abs(y.low), std::abs(y.high)))));
    // Values from -0.0004 to 0.0032 give a scale of 0.001, so the axis shows -0.4 to 3.2 and the
    // label says 1E-3. The range above is never 0 to 0, so the logarithm is finite for finite
    // values.
    const Range shown{y.low / scale, y.high / scale};
    char unit[48];
    // Rounded, not truncated: the logarithm may come out just beside the whole exponent.
    std::snprintf(unit, sizeof unit, "ρ (1E%+d Am²/T²)", static_cast<int>(std::lround(std::log10(scale))));
    drawAxes(surface, area, x, shown, xLabel, unit);
    surface.drawText({area.left, area.top - 2}, title, {tickSize, black, TextAnchor::Start, TextTurn::None});
    std::vector<PagePoint> points;
    points.reserve(profile.size());
    for (const ForcProfilePoint& point : profile)
        points.push_back({place(point.coordinate * 1e3, x, area.left, area.width),
            place(point.rho / scale, shown, area.top + area.height, -area.height)});
    // Keeps the curve inside the frame, also when its points lie outside the default ranges; it
    // must end before anything is drawn outside the panel.
    surface.beginClip(area);
    // Otherwise zero is the range's lower end and the frame itself marks it.
    if (y.low < 0) {
        const double zero = place(0, shown, area.top + area.height, -area.height);
        const std::array<PageSegment, 1> axis{{{{area.left, zero}, {area.left + area.width, zero}}}};
        surface.strokeSegments(axis, {0.15, grey, LineDash::Dashed});
    }
    surface.strokePolyline(points, {0.3, black, LineDash::Solid});
    surface.endClip();
}

// The name in at most `width` mm: at its size, else smaller down to the
// ticks' size, else from its end as much as fits after an ellipsis.
struct FittedText {
    std::string text;
    double size = 0;
};

FittedText fittedName(std::string_view name, double size, double smallest, double width)
{
    // The width grows in proportion to the size, so one measure in ems serves for every size
    // tried.
    const double ems = textWidthInEms(name);
    if (ems * size <= width)
        return {std::string(name), size};
    // The largest size that fits: 40 ems in 135 mm would need 144 mm at 3.6 but only 104 at 2.6,
    // so the name is set at 135 / 40 = 3.375.
    if (ems * smallest <= width)
        return {std::string(name), width / ems};
    const std::string ellipsis = "…";
    std::size_t start = 0;
    // Drops one more leading character each time round, so the first result that fits keeps the
    // longest possible end of the name.
    while (start < name.size()) {
        // The next character's first byte (the name is UTF-8).
        ++start;
        // Bytes of the form 10xxxxxx continue a character; stopping on one would cut it in half
        // and leave invalid UTF-8.
        while (start < name.size() && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80)
            ++start;
        const std::string shortened = ellipsis + std::string(name.substr(start));
        if (textWidthInEms(shortened) * smallest <= width)
            return {shortened, smallest};
    }
    // The ellipsis alone is returned even where it is wider than the space.
    return {ellipsis, smallest};
}

} // namespace

RasterSize forcRasterSize(const ForcDistribution& distribution)
{
    const Extent extent = definedExtent(distribution);
    // The smaller of the two steps decides for both sides. Steps of 2 mT give pixels of 1 mT, so a
    // Bc span of 300 mT takes 300 pixels, while a Bu span of 100 mT is raised to 240.
    const double pixel = std::min(distribution.baStep, distribution.bbStep) * 1e3 / 2; // mT
    return {pixelsOver(extent.bc.high - extent.bc.low, pixel, forcRasterFewest, forcRasterMost),
        pixelsOver(extent.bu.high - extent.bu.low, pixel, forcRasterFewest, forcRasterMost)};
}

PrintColour forcColour(double rho, double largest)
{
    // The clamp matters for pixels below the scale's start, whose |rho| may exceed the largest:
    // they get the full hue.
    const double t = std::clamp(std::abs(rho) / largest, 0.0, 1.0);
    const PrintColour hue = rho >= 0 ? positiveHue : negativeHue;
    // Goes from white to the hue as t goes from 0 to 1: at t = 0.5 the red of the positive hue is
    // 255 - 38.5 = 216.5, rounded to 217. With t clamped the result always fits a byte.
    const auto mix = [t](std::uint8_t to) { return static_cast<std::uint8_t>(std::lround(255 + t * (to - 255.0))); };
    return {mix(hue.red), mix(hue.green), mix(hue.blue)};
}

void drawForcFigure(const ForcFigure& figure, PrintSurface& surface)
{
    const Raster raster = sampleRaster(figure.distribution, figure.scaleFromBc);
    // Leaves 170 - 10 - 25 = 135 mm, a margin of 10 mm at the right of the page.
    const FittedText name = fittedName(figure.fileName, 3.6, tickSize, forcFigurePage.width - 10 - mapArea.left);
    surface.drawText({mapArea.left, 9}, name.text, {name.size, black, TextAnchor::Start, TextTurn::None});
    surface.drawText({mapArea.left, 15}, "FORC, " + std::string(figure.smoothing),
        {tickSize, black, TextAnchor::Start, TextTurn::None});
    surface.drawImage(mapArea, rasterImage(raster));
    // Where no counted pixel is positive the levels would all be 0, so no contours are drawn.
    if (raster.largestPositive > 0) {
        surface.beginClip(mapArea);
        for (double fraction : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            // The limit is turned from T to mT, the unit of the raster's ranges.
            const std::vector<PageSegment> segments
                = contourSegments(raster, fraction * raster.largestPositive, figure.scaleFromBc * 1e3);
            surface.strokeSegments(segments, {0.15, black, LineDash::Solid});
        }
        surface.endClip();
    }
    // Uses the raster's own ranges, so the ticks fit the image, and comes after it, so that the
    // frame is drawn over the image's edge.
    drawAxes(surface, mapArea, raster.bc, raster.bu, "Bc (mT)", "Bu (mT)");
    drawColourBar(surface, raster);
    drawProfile(surface, ridgeArea, figure.summary.ridge, "Bc (mT)", translated("crista (Bu = 0)"));
    char cut[64];
    // A peak at 0.03127 T is written 31.27, then given the language's decimal mark.
    std::snprintf(cut, sizeof cut, "%.2f", figure.summary.peakBc * 1e3);
    // Translators: {} is the coercivity of the peak, in mT.
    drawProfile(surface, cutArea, figure.summary.cut, "Bu (mT)",
        fillIn(translated("corte em Bc = {} mT"), {withDecimalMark(cut)}));
}

} // namespace hysgraf
