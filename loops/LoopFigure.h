#pragma once
// LoopFigure: one specimen's reduction drawn as an SVG file, so that a user
// sees at a glance whether it is sound (--loops DIR).
//
//     readSamples(file, table, [&](const SpecimenCurves& curves) {
//         OutputFile out(directory + "/" + names.next(curves.specimen), input);
//         out.write(loopFigureSvg(curves));
//         out.commit();
//     });
//
// Left, the loop: the measured points in grey, the corrected loop
// (M' = M - chi_hf B) in black, the two high-field lines dashed over the
// fields they were fitted to, Mrs marked where each branch crosses B = 0
// and Hc where each crosses M' = 0. Right, the backfield curve against |B|
// with Hcr marked. Below, the values and their errors. A 260 x 130 mm page,
// one user unit to the millimetre; fields are shown in mT.
//
// The SVG is written here and not through the print figure's surfaces:
// the two meet when the print figure lands, and this file should then draw
// through its SvgSurface.

#include <set>
#include <string>
#include <string_view>

#include "input/MeasurementsTable.h"

namespace hysgraf {

std::string loopFigureSvg(const SpecimenCurves& curves);

// File names for the figures, one per specimen, safe in any directory:
// every byte other than A-Z, a-z, 0-9, "-", "_" and "." becomes "_", a
// leading "." becomes "_", an empty name is "_", and a long one is cut to
// 200 bytes; ".svg" follows. A name already given gets "-2", "-3", ...
// before ".svg". No name holds a "/" or is "." or "..".
class LoopFileNames {
public:
    std::string next(std::string_view specimen);

private:
    std::set<std::string> given_;
};

} // namespace hysgraf
