#pragma once
// LoopFigure: one specimen's reduction drawn on a print surface, so that a
// user sees at a glance whether it is sound (--loops DIR writes it as SVG).
//
//     SvgSurface svg(sink, loopFigurePage);
//     drawLoopFigure(curves, svg);            // the whole page, then finish()
//
// Left, the loop: the measured points in grey, the corrected loop
// (M' = M - chi_hf B) in black, the two high-field lines dashed over the
// fields they were fitted to, Mrs marked where each branch crosses B = 0
// and Hc where each crosses M' = 0. Right, the backfield curve against |B|
// with Hcr marked and its error as a bar. Below, the values and their
// errors. Fields are shown in mT. A curve of more than 4096 points is
// thinned to the figure's pixel of 0.1 mm (print/PolylineThinning.h).

#include <set>
#include <string>
#include <string_view>

#include "input/MagicMeasurements.h"
#include "print/PrintFigure.h"
#include "print/PrintSurface.h"

namespace hysgraf {

inline constexpr PageSize loopFigurePage{260, 130};

void drawLoopFigure(const SpecimenCurves& curves, PrintSurface& surface);

// File names for the figures, one per specimen, safe in any directory:
// every byte other than A-Z, a-z, 0-9, "-", "_" and "." becomes "_", a
// leading "." becomes "_", an empty name is "_", and a long one is cut to
// 200 bytes; ".svg" (or the extension given) follows. A name already
// given gets "-2", "-3", ... before it. No name holds a "/" or is "." or
// "..".
class LoopFileNames {
public:
    explicit LoopFileNames(std::string_view extension = ".svg")
        : extension_(extension)
    {
    }
    std::string next(std::string_view specimen);

private:
    std::string extension_;
    std::set<std::string> given_;
};

// Whether LoopFileNames could give the name: bytes it keeps, no leading
// ".", and ".svg" (or the extension given, in lower case) at the end in
// any letter case (a file system that folds case holds "X.SVG" and "X.svg"
// as one).
bool isLoopFileName(std::string_view name, std::string_view extension = ".svg");

} // namespace hysgraf
