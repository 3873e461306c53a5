#pragma once
// What --log and --curves add to the Day diagram on the screen canvas, each
// step called only when its option is on:
//
//     drawDecadeLabels(canvas, font, diagram);   // log axes: "1", "10", "100", ".01", ".1"
//     drawMixingCurves(canvas, font, diagram);   // Dunlop's curves, marks and labels
//
// The decade labels go with the reference tick labels, before the fields
// are filled; the curves after the fields and the title, before the
// samples, so that the samples stay on top. Both are drawn under the plot
// window, in the diagram's world units, in the micro font.
//
// A decade label is centred on its decade under the x axis, or stands left
// of the y axis on its decade's row like ".05" and ".5"; one that would
// touch another label or leave the screen is left out. Each curve is drawn
// as line segments between its points (no step of the description is longer
// than 4 pixels on the screen), in a colour of its family: SD+MD yellow,
// SP+SD light cyan, the SP envelope light magenta. Its label goes beside its
// last point, on the first side where it fits in the data rectangle clear of
// the other curve labels: right and above, right and below, left and below,
// left and above; where none does, the curve has no label.

#include <cstdint>

#include "plot/DayDiagram.h"

namespace hysgraf {

class Canvas;
class MicroFont;

std::int16_t curveColour(CurveFamily family);

void drawDecadeLabels(Canvas& canvas, const MicroFont& font, const DayDiagram& diagram);
void drawMixingCurves(Canvas& canvas, const MicroFont& font, const DayDiagram& diagram);

} // namespace hysgraf
