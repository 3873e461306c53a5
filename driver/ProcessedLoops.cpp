#include "driver/ProcessedLoops.h"

#include <cmath>
#include <deque>
#include <limits>
#include <unordered_map>
#include <vector>

#include "curves/LoopProcessing.h"

namespace hysgraf {
namespace {

ReductionProblem reductionProblem(LoopProblem problem)
{
    switch (problem) {
    case LoopProblem::None: return ReductionProblem::None;
    case LoopProblem::TooFewPoints: return ReductionProblem::TooFewLoopPoints;
    case LoopProblem::NoSecondBranch: return ReductionProblem::NoSecondBranch;
    case LoopProblem::TooFewGridPoints: return ReductionProblem::TooFewGridPoints;
    case LoopProblem::FieldsOfOneSign: return ReductionProblem::FieldsOfOneSign;
    case LoopProblem::SlopeFieldAbovePeak: return ReductionProblem::SlopeFieldAbovePeak;
    case LoopProblem::TooFewHighFieldPoints: return ReductionProblem::TooFewHighFieldPoints;
    }
    return ReductionProblem::TooFewLoopPoints;
}

// The values of the sample table from a processed loop, or the reason there
// are none: a value the method could not give is named as reduceLoop names
// it.
LoopReduction tableValues(const ProcessedLoop& p, std::span<const MeasuredPoint> loop, bool withBackfield)
{
    LoopReduction r;
    if (p.problem != LoopProblem::None) {
        r.problem = reductionProblem(p.problem);
        return r;
    }
    if (!std::isfinite(p.bc))
        r.problem = ReductionProblem::NoMomentSignChangeOnUpperBranch;
    else if (!std::isfinite(p.bcr))
        r.problem = withBackfield ? ReductionProblem::NoBackfieldSignChange : ReductionProblem::NoBackfieldCurve;
    else if (!std::isfinite(p.mrs))
        r.problem = ReductionProblem::NoFieldZeroOnUpperBranch;
    else if (!std::isfinite(p.ms))
        r.problem = ReductionProblem::TooFewPositiveHighField;
    else if (!std::isfinite(p.dBc) || !std::isfinite(p.dBcr) || !std::isfinite(p.dMrs) || !std::isfinite(p.dMs))
        r.problem = ReductionProblem::NoUncertainty;
    if (r.problem != ReductionProblem::None)
        return r;
    // The figure of the loop (loops/LoopFigure.h) draws the measured loop
    // from the upper branch's start, the slope taken off, the lines of the
    // high-field fit and the values on each branch: here those of the
    // processing, the loop's measured points as they are.
    std::size_t lowest = 0;
    for (std::size_t i = 1; i < loop.size(); ++i)
        if (loop[i].field < loop[lowest].field)
            lowest = i;
    std::size_t upperBegin = 0;
    for (std::size_t i = 1; i < lowest; ++i)
        if (loop[i].field > loop[upperBegin].field)
            upperBegin = i;
    r.upperBegin = upperBegin;
    r.lowest = lowest;
    r.bMax = p.bMax;
    r.chiHf = std::isfinite(p.chiHf) ? p.chiHf : 0;
    r.positiveHighField = {p.ms, r.chiHf};
    r.negativeHighField = {-p.ms, r.chiHf};
    r.remanenceUpper = p.mrs;
    r.remanenceLower = -p.mrs;
    r.coercivityUpper = -p.bc;
    r.coercivityLower = p.bc;
    r.hcr = p.bcr;
    r.dHcr = p.dBcr;
    r.hc = p.bc;
    r.dHc = p.dBc;
    r.mrs = p.mrs;
    r.dMrs = p.dMrs;
    r.ms = p.ms;
    r.dMs = p.dMs;
    // The sample keeps what the plots beyond the Day diagram need, fields
    // in mT; a value the processing could not give stays NaN.
    LoopSummary summary;
    const auto millitesla = [](double tesla) {
        return std::isfinite(tesla) ? static_cast<float>(tesla * 1000) : std::numeric_limits<float>::quiet_NaN();
    };
    summary.brh = millitesla(p.brh);
    summary.dBrh = millitesla(p.dBrh);
    summary.sigmaHys = std::isfinite(p.sigmaHys) ? static_cast<float>(p.sigmaHys) : std::numeric_limits<float>::quiet_NaN();
    summary.verdict = p.passesQuality() ? LoopVerdict::Passes
        : p.slopeReason == SlopeReason::LinearLoop ? LoopVerdict::Linear
                                                   : LoopVerdict::OpenAtHighField;
    r.summary = summary;
    return r;
}

} // namespace

struct ProcessedLoops::State {
    LoopOptions options;
    LoopQuality quality = LoopQuality::All;
    std::deque<ProcessedLoop> loops; // stable addresses for specimens
    std::vector<ProcessedSpecimen> specimens;
};

ProcessedLoops::ProcessedLoops(const LoopOptions& options, LoopQuality quality)
    : state_(std::make_unique<State>())
{
    state_->options = options;
    state_->quality = quality;
    state_->options.curves = CurveOutput::Drop;
}

ProcessedLoops::~ProcessedLoops() = default;

LoopReducer ProcessedLoops::reducer(ReducerValues values)
{
    State* state = state_.get();
    return [state, values](std::string_view specimen, std::span<const MeasuredPoint> loop,
               std::span<const MeasuredPoint> backfield) -> LoopReduction {
        if (values == ReducerValues::SingleMethod) {
            const LoopReduction single = reduceLoop(loop, backfield);
            if (single.problem != ReductionProblem::None)
                return single;
            ProcessedLoop processed = processLoop(loop, backfield, state->options);
            if (processed.problem == LoopProblem::None) {
                state->loops.push_back(std::move(processed));
                state->specimens.push_back({std::string(specimen), &state->loops.back()});
            }
            return single;
        }
        if (loop.empty()) {
            LoopReduction r;
            r.problem = ReductionProblem::NoLoop;
            return r;
        }
        ProcessedLoop processed = processLoop(loop, backfield, state->options);
        LoopReduction r = tableValues(processed, loop, !backfield.empty());
        if (r.problem != ReductionProblem::None)
            return r;
        if (!processed.passesQuality() && state->quality == LoopQuality::GoodOnly) {
            r.problem = ReductionProblem::FailsQuality;
            return r;
        }
        state->loops.push_back(std::move(processed));
        state->specimens.push_back({std::string(specimen), &state->loops.back()});
        return r;
    };
}

std::span<const ProcessedSpecimen> ProcessedLoops::specimens() const { return state_->specimens; }

std::string_view qualityProblem(LoopVerdict verdict)
{
    switch (verdict) {
    case LoopVerdict::Passes: return {};
    case LoopVerdict::Linear: return "o laço inteiro é uma reta";
    case LoopVerdict::OpenAtHighField: return "aberto em campo alto (70, 80 e 90 % do campo máximo)";
    }
    return {};
}

} // namespace hysgraf
