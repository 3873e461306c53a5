#pragma once
// Dunlop's theoretical mixing curves for the Day diagram.
//
// Three families, all for magnetite at room temperature:
//
//   SD+MD       mixtures of single-domain and multidomain grains, from the
//               pure SD point (1.25, 0.5) at f = 1 to the pure MD point
//               (5.35, 0.019) at f = 0, with marks at f = 0.8 ... 0.02;
//   SP+SD       single-domain grains mixed with superparamagnetic grains of
//               10, 15, 25 and 30 nm, for an SD fraction from 1 to 0.01;
//   SP envelope the limit of SP grains that saturate in low fields.
//
// Points are (Hcr/Hc, Mrs/Ms). The curves are traced for one output: the
// plot window in ratios, how the axes are scaled, and how long a unit of
// either axis is on that output (pixels, points). Every curve is cut where it
// first leaves the window, and consecutive points lie at most `longestStep`
// apart on the output:
//
//     CurveFrame frame{AxisScale::Logarithmic, {1, 100, 0.005f, 1}, 313.5L, 203.0L, 2.5L};
//     for (const MixingCurve& curve : traceMixingCurves(frame))
//         draw(curve.points, curve.label);   // "SD+MD", "10 nm", ..., "SP envelope"
//
// The end members and constants are the one table `dunlopMagnetite`.

#include <array>
#include <string>
#include <vector>

#include "common/Arithmetic.h"
#include "input/SampleTable.h"
#include "plot/DayDiagram.h"
#include "plot/LogAxes.h"

namespace hysgraf {

// A point of the Day diagram, in extended precision.
struct DayPoint {
    Extended coercivityRatio = 0; // Hcr/Hc
    Extended remanenceRatio = 0;  // Mrs/Ms
};

// Hysteresis parameters of one end member. The units of the fields and of
// the susceptibilities are arbitrary but shared: they cancel in the ratios.
struct EndMember {
    Extended remanenceRatio;          // Mrs/Ms
    Extended coercivity;              // Hc
    Extended remanentCoercivity;      // Hcr
    Extended susceptibility;          // chi, the weight of Hc in a mixture
    Extended remanenceSusceptibility; // chi_r, the weight of Hcr
};

struct MagnetiteModel {
    EndMember singleDomain;
    EndMember multiDomain;
    // SP+SD mixtures: the SD grains' susceptibility, and what fixes the SP
    // grains' susceptibility mu0 V Ms^2 / (3 k T).
    Extended singleDomainSusceptibility;
    Extended saturationMagnetisation; // A/m
    Extended temperature;             // K
    std::array<int, 4> spDiameters;   // nm
    Extended smallestSdFraction;      // where the SP+SD curves end
    std::array<Extended, 7> sdFractionMarks;
};

// Magnetite at 300 K after Dunlop, D. J. (2002), Theory and application of
// the Day plot (Mrs/Ms versus Hcr/Hc) 1. Theoretical curves and tests using
// titanomagnetite data, J. Geophys. Res. 107(B3), 2056,
// doi:10.1029/2001JB000486: end members that reproduce his published SD+MD
// and SP+SD curves and his SP saturation envelope.
inline constexpr MagnetiteModel dunlopMagnetite{
    .singleDomain = {0.5L, 400.0L, 500.0L, 0.6L, 0.48L},
    .multiDomain = {0.019L, 43.0L, 230.0L, 0.209L, 0.039L},
    .singleDomainSusceptibility = 3.0L,
    .saturationMagnetisation = 478.0e3L,
    .temperature = 300.0L,
    .spDiameters = {10, 15, 25, 30},
    .smallestSdFraction = 0.01L,
    .sdFractionMarks = {0.8L, 0.6L, 0.4L, 0.2L, 0.1L, 0.05L, 0.02L},
};

// The vacuum permeability 4 pi 1e-7 H/m and Boltzmann's constant in J/K.
Extended vacuumPermeability();
inline constexpr Extended boltzmannConstant = 1.380649e-23L;

// f is the SD volume fraction, 0 to 1.
DayPoint sdMdMixture(Extended sdFraction);
// The initial susceptibility of non-interacting SP spheres of the diameter.
Extended spSusceptibility(Extended diameterNanometres);
DayPoint spSdMixture(Extended spSusceptibility, Extended sdFraction);
// The envelope at an SP fraction from 0 towards 1/3, where Hcr/Hc grows
// without bound.
DayPoint spSaturationEnvelope(Extended spFraction);

// A point of a traced curve, in ratios.
struct CurvePoint {
    float coercivityRatio = 0;
    float remanenceRatio = 0;
};

struct CurveMark {
    CurvePoint point;
    float sdFraction = 0; // 0.8 ... 0.02
};

struct MixingCurve {
    CurveFamily family = CurveFamily::SdMd;
    std::string label;               // "SD+MD", "10 nm" ... "30 nm", "SP envelope"
    std::vector<CurvePoint> points;  // from the curve's start to where it ends or leaves the window
    std::vector<CurveMark> marks;    // SD+MD only: the marks that lie in the window
};

// The window and the output the curves are traced for. A unit is one ratio
// on a linear axis, one decade on a logarithmic one.
struct CurveFrame {
    AxisScale scale = AxisScale::Linear;
    PlotExtents window;        // in ratios; on logarithmic axes every bound > 0
    Extended lengthPerUnitX = 1;
    Extended lengthPerUnitY = 1;
    Extended longestStep = 1;  // the longest step between two points
};

// SD+MD, the four SP+SD curves, the SP envelope, in that order. A curve
// whose start lies outside the window has no points.
std::vector<MixingCurve> traceMixingCurves(const CurveFrame& frame);

} // namespace hysgraf
