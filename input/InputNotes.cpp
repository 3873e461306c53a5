/*
 * Names the first reason, in a fixed order, why a record was refused; dMs is blamed when nothing
 * else fits.
 */
#include "input/InputNotes.h"

namespace hysgraf {

SampleProblem refusedRatioProblem(float hc, float dHc, float ms)
{
    if (hc == 0)
        return SampleProblem::HcZero;
    if (ms == 0)
        return SampleProblem::MsZero;
    if (dHc == hc || dHc == -hc)
        return SampleProblem::HcErrorEqualsValue;
    return SampleProblem::MsErrorEqualsValue;
}

} // namespace hysgraf
