// Decade labels and mixing curves on the screen canvas.
#include "plot/ScreenOverlays.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "common/Arithmetic.h"
#include "common/FatalError.h"
#include "font/MicroFont.h"
#include "plot/LogAxes.h"

namespace hysgraf {
namespace {

constexpr Location decadeXSite{0x3000, 0x0050};
constexpr Location decadeYSite{0x3000, 0x0051};
constexpr Location decadeRowSite{0x3000, 0x0052};
constexpr Location markLeftSite{0x3000, 0x0053};
constexpr Location markRightSite{0x3000, 0x0054};
constexpr Location markBottomSite{0x3000, 0x0055};
constexpr Location markTopSite{0x3000, 0x0056};
constexpr Location curveLabelXSite{0x3000, 0x0057};
constexpr Location curveLabelYSite{0x3000, 0x0058};

constexpr float labelColour = 15.0f;

// The micro font's cells: 3 by 5 pixels, 4 columns apart.
constexpr int cellHeight = 5;
int labelWidth(std::size_t characters) { return 4 * static_cast<int>(characters) - 1; }

// The title's first text row, pixel rows 0 to 15, is drawn after the frame
// in opaque cells from the left edge: a y label there would vanish.
constexpr int titleBandBottom = 15;

// The pixels a label covers, both corners included.
struct PixelBox {
    int left, top, right, bottom;

    // Overlapping, or without a blank column or row between.
    bool touches(const PixelBox& other) const
    {
        return left <= other.right + 1 && other.left <= right + 1 && top <= other.bottom + 1
            && other.top <= bottom + 1;
    }
};

bool touchesAny(const std::vector<PixelBox>& taken, const PixelBox& box)
{
    return std::any_of(taken.begin(), taken.end(), [&](const PixelBox& other) { return other.touches(box); });
}

// A label whose anchor (its first cell's lower left pixel) is at `column`,
// `row`.
PixelBox labelBox(int column, int row, std::size_t characters)
{
    return PixelBox{column, row - (cellHeight - 1), column + labelWidth(characters) - 1, row};
}

} // namespace

std::int16_t curveColour(CurveFamily family)
{
    switch (family) {
    case CurveFamily::SdMd: return 14;       // yellow
    case CurveFamily::SpSd: return 11;       // light cyan
    case CurveFamily::SpEnvelope: return 13; // light magenta
    }
    return 15;
}

void drawDecadeLabels(Canvas& canvas, const MicroFont& font, const DayDiagram& diagram)
{
    const PlotExtents& window = diagram.window;
    const int axisColumn = canvas.worldToPixelX(window.xMin);
    const float tickY = storeSingle(Extended(window.yMin) + pixelHeightToWorld(canvas, 8), decadeRowSite);
    const int tickRow = canvas.worldToPixelY(tickY);

    // The reference labels, where drawFrame puts them: ".05" and ".5" 2 and
    // 8 columns left of the y axis on their lines' rows; "1.5" 4 columns
    // left of its line and "4" on its line, 8 rows below the x axis.
    std::vector<PixelBox> taken;
    const int referenceLeft[4] = {2, 8, 4, 0};
    for (int i = 0; i < 4; ++i) {
        const ReferenceLine& line = diagram.referenceLines[static_cast<std::size_t>(i)];
        const std::size_t characters = line.screenLabel.size();
        if (line.axis == Axis::Y)
            taken.push_back(labelBox(axisColumn - referenceLeft[i], canvas.worldToPixelY(line.position), characters));
        else
            taken.push_back(labelBox(canvas.worldToPixelX(line.position) - referenceLeft[i], tickRow, characters));
    }

    // Under the x axis, centred on the decade as far as the screen allows.
    for (const AxisTick& tick : diagram.xTicks) {
        if (tick.kind != TickKind::Major)
            continue;
        const std::string text = decadeText(static_cast<int>(std::lround(tick.position)));
        const int width = labelWidth(text.size());
        const int column = canvas.worldToPixelX(tick.position);
        const int left = std::clamp(column - (width - 1) / 2, 0, canvasWidth - width);
        const PixelBox box = labelBox(left, tickRow, text.size());
        if (touchesAny(taken, box))
            continue;
        taken.push_back(box);
        float x = storeSingle(Extended(tick.position) - pixelWidthToWorld(canvas, float(column - left)), decadeXSite);
        drawLabel(canvas, font, x, tickY, text, labelColour);
    }

    // Left of the y axis on the decade's row: two characters end before the
    // axis, as ".5" does; longer ones run over it, as ".05" does.
    for (const AxisTick& tick : diagram.yTicks) {
        if (tick.kind != TickKind::Major)
            continue;
        const std::string text = decadeText(static_cast<int>(std::lround(tick.position)));
        const int leftOfAxis = text.size() <= 2 ? 8 : 2;
        const int row = canvas.worldToPixelY(tick.position);
        const PixelBox box = labelBox(axisColumn - leftOfAxis, row, text.size());
        if (box.top <= titleBandBottom || box.bottom >= canvasHeight || touchesAny(taken, box))
            continue;
        taken.push_back(box);
        float x = storeSingle(Extended(window.xMin) - pixelWidthToWorld(canvas, float(leftOfAxis)), decadeYSite);
        drawLabel(canvas, font, x, tick.position, text, labelColour);
    }
}

void drawMixingCurves(Canvas& canvas, const MicroFont& font, const DayDiagram& diagram)
{
    // A mark is a 3 by 3 pixel square on its point.
    const float markWidth = pixelWidthToWorld(canvas, 1);
    const float markHeight = pixelHeightToWorld(canvas, 1);
    for (const DiagramCurve& curve : diagram.curves) {
        const std::int16_t colour = curveColour(curve.family);
        for (std::size_t i = 1; i < curve.points.size(); ++i) {
            const DiagramPoint& from = curve.points[i - 1];
            const DiagramPoint& to = curve.points[i];
            canvas.drawLine({from.x, from.y}, {to.x, to.y}, colour);
        }
        for (const DiagramPoint& mark : curve.marks) {
            const WorldPoint lowerLeft{storeSingle(Extended(mark.x) - markWidth, markLeftSite),
                storeSingle(Extended(mark.y) + markHeight, markBottomSite)};
            const WorldPoint upperRight{storeSingle(Extended(mark.x) + markWidth, markRightSite),
                storeSingle(Extended(mark.y) - markHeight, markTopSite)};
            canvas.drawBox(lowerLeft, upperRight, colour, 0xFFFF, BoxMode::Filled);
        }
    }

    // The labels come after every curve, so that no curve crosses one.
    const PlotExtents& window = diagram.window;
    const PixelBox dataArea{canvas.worldToPixelX(window.xMin) + 1, 0, canvasWidth - 1,
        canvas.worldToPixelY(window.yMin) - 1};
    std::vector<PixelBox> taken;
    for (const DiagramCurve& curve : diagram.curves) {
        if (curve.label.empty() || curve.points.empty())
            continue;
        const DiagramPoint end = curve.points.back();
        const int column = canvas.worldToPixelX(end.x);
        const int row = canvas.worldToPixelY(end.y);
        const int width = labelWidth(curve.label.size());
        // Anchor offsets from the end pixel: right and above, right and
        // below, left and below, left and above, 2 pixels clear of it.
        const int sides[4][2] = {{3, -3}, {3, 3 + cellHeight - 1}, {-2 - width, 3 + cellHeight - 1}, {-2 - width, -3}};
        for (const auto& side : sides) {
            const PixelBox box = labelBox(column + side[0], row + side[1], curve.label.size());
            const bool inside = box.left >= dataArea.left && box.right <= dataArea.right && box.top >= dataArea.top
                && box.bottom <= dataArea.bottom;
            if (!inside || touchesAny(taken, box))
                continue;
            taken.push_back(box);
            float x = storeSingle(Extended(end.x) + pixelWidthToWorld(canvas, float(side[0])), curveLabelXSite);
            const float y = storeSingle(Extended(end.y) + pixelHeightToWorld(canvas, float(side[1])), curveLabelYSite);
            drawLabel(canvas, font, x, y, curve.label, float(curveColour(curve.family)));
            break;
        }
    }
}

} // namespace hysgraf
