#pragma once
// The choices of the loop processing (curves/LoopProcessing.h): the drift
// and high-field corrections and the field of the latter. Apart from the
// method so that a plan of the run can hold them without the method's
// types.

#include <optional>

namespace hysgraf {

enum class DriftMode {
    Automatic,        // positive-field or upper-branch, after the high-field to low-field drift ratio
    None,
    PositiveField,
    UpperBranch,
    Symmetric,
    Paramagnetic,     // the thermal model, then the automatic choice
    ParamagneticOnly,
};

enum class SlopeMode { Automatic, None, Linear, Saturation };

// The field above which the loop is taken as saturated (or approaching it):
// a share of Bmax (0.7 for 70 %) or a field in T.
struct SlopeField {
    enum class Kind { ShareOfPeak, Field };
    Kind kind = Kind::ShareOfPeak;
    double value = 0.7;
};

// Whether a result keeps its curves (for figures) or only its numbers (for
// tables of many specimens: a result without curves is a few hundred bytes).
enum class CurveOutput { Keep, Drop };

struct LoopOptions {
    DriftMode drift = DriftMode::Automatic;
    SlopeMode slope = SlopeMode::Automatic;
    // Used by Linear and Saturation; Automatic chooses among 70, 80, 90 %.
    SlopeField slopeField;
    CurveOutput curves = CurveOutput::Keep;
    // T0/TA of the paramagnetic thermal model where it is known (the
    // specimen's temperature at the start over the room's); otherwise the
    // model fits it. A ratio handed to processLoop itself comes first.
    std::optional<double> temperatureRatio;
};

} // namespace hysgraf
