#include "driver/ProcessedLoops.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "common/ShortestNumber.h"
#include "common/Translation.h"
#include "curves/LoopProcessing.h"
#include "curves/SingleMethod.h"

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

LoopVerdict loopVerdict(const ProcessedLoop& p)
{
    switch (p.qualityFault) {
    case QualityFault::None: return LoopVerdict::Passes;
    case QualityFault::LinearLoop: return LoopVerdict::Linear;
    case QualityFault::OpenAtHighField: return LoopVerdict::OpenAtHighField;
    case QualityFault::OpenAtSlopeField: return LoopVerdict::OpenAtSlopeField;
    }
    return LoopVerdict::OpenAtHighField;
}

// What the plots beyond the Day diagram need of a processed loop, fields
// in mT; a value the processing could not give stays NaN.
LoopSummary loopSummary(const ProcessedLoop& p)
{
    LoopSummary summary;
    const auto millitesla = [](double tesla) {
        return std::isfinite(tesla) ? static_cast<float>(tesla * 1000) : std::numeric_limits<float>::quiet_NaN();
    };
    summary.brh = millitesla(p.brh);
    summary.dBrh = millitesla(p.dBrh);
    summary.sigmaHys = std::isfinite(p.sigmaHys) ? static_cast<float>(p.sigmaHys) : std::numeric_limits<float>::quiet_NaN();
    summary.verdict = loopVerdict(p);
    return summary;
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
    // The figure of the loop (print/LoopFigure.h) draws the measured loop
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
    r.summary = loopSummary(p);
    return r;
}

// Fewer loops than this a thread are processed on fewer threads.
constexpr std::size_t minimumLoopsPerThread = 16;

unsigned effectiveThreads(unsigned asked)
{
    return asked != 0 ? asked : std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

struct ProcessedLoops::State {
    LoopOptions options;
    LoopQuality quality = LoopQuality::All;
    unsigned threads = 0;
    std::deque<ProcessedLoop> loops; // stable addresses for specimens
    std::vector<ProcessedSpecimen> specimens;

    void keep(const PointKey& point, ProcessedLoop&& processed)
    {
        loops.push_back(std::move(processed));
        specimens.push_back({point, &loops.back()});
    }

    // The sample table's values of one loop once it is processed, the
    // processing kept where the loop is drawn or counted.
    LoopReduction take(ReducerValues values, const PointKey& point, std::span<const MeasuredPoint> loop,
        std::span<const MeasuredPoint> backfield, const LoopReduction& single, ProcessedLoop&& processed)
    {
        if (values == ReducerValues::SingleMethod) {
            // The single method's values with the processing's verdict
            // only: the open ring of a loop that fails the quality tests,
            // while Brh and sigma HYS are the processing's, not this
            // method's.
            LoopReduction r = single;
            if (processed.problem == LoopProblem::None) {
                LoopSummary verdictOnly;
                verdictOnly.verdict = loopVerdict(processed);
                r.summary = verdictOnly;
                keep(point, std::move(processed));
            }
            return r;
        }
        LoopReduction r = tableValues(processed, loop, !backfield.empty());
        if (r.problem != ReductionProblem::None)
            return r;
        if (!processed.passesQuality() && quality == LoopQuality::GoodOnly) {
            r.problem = ReductionProblem::FailsQuality;
            return r;
        }
        keep(point, std::move(processed));
        return r;
    }

    // What the processing is not asked for: a point without a loop, and
    // under the single method a loop that method cannot reduce.
    static std::optional<LoopReduction> beforeProcessing(
        ReducerValues values, std::span<const MeasuredPoint> loop, std::span<const MeasuredPoint> backfield,
        LoopReduction& single)
    {
        if (values == ReducerValues::SingleMethod) {
            single = reduceLoop(loop, backfield);
            if (single.problem != ReductionProblem::None)
                return single;
            return std::nullopt;
        }
        if (loop.empty()) {
            LoopReduction r;
            r.problem = ReductionProblem::NoLoop;
            return r;
        }
        return std::nullopt;
    }
};

ProcessedLoops::ProcessedLoops(const LoopOptions& options, LoopQuality quality, unsigned threads)
    : state_(std::make_unique<State>())
{
    state_->options = options;
    state_->quality = quality;
    state_->threads = threads;
    state_->options.curves = CurveOutput::Drop;
}

ProcessedLoops::~ProcessedLoops() = default;

LoopReducer ProcessedLoops::reducer(ReducerValues values)
{
    State* state = state_.get();
    return [state, values](const PointKey& point, std::span<const MeasuredPoint> loop,
               std::span<const MeasuredPoint> backfield) -> LoopReduction {
        LoopReduction single;
        if (std::optional<LoopReduction> done = State::beforeProcessing(values, loop, backfield, single))
            return *done;
        return state->take(values, point, loop, backfield, single, processLoop(loop, backfield, state->options));
    };
}

LoopBatchReducer ProcessedLoops::batchReducer(ReducerValues values)
{
    State* state = state_.get();
    return [state, values](std::span<const LoopToReduce> loops) -> std::vector<LoopReduction> {
        std::vector<LoopReduction> results(loops.size());
        std::vector<LoopReduction> singles(loops.size());
        std::vector<bool> done(loops.size(), false);
        std::vector<LoopMeasurements> toProcess;
        toProcess.reserve(loops.size());
        for (std::size_t i = 0; i < loops.size(); ++i) {
            if (std::optional<LoopReduction> r = State::beforeProcessing(values, loops[i].loop, loops[i].backfield,
                    singles[i])) {
                results[i] = *r;
                done[i] = true;
            } else
                toProcess.push_back({loops[i].loop, loops[i].backfield, std::nullopt});
        }
        // Threads pay off only over enough loops each: a loop takes about
        // 0.1 ms, starting a thread about as long.
        const unsigned threads = static_cast<unsigned>(
            std::clamp<std::size_t>(toProcess.size() / minimumLoopsPerThread, 1, effectiveThreads(state->threads)));
        std::vector<ProcessedLoop> processed = processLoops(toProcess, state->options, threads);
        std::size_t next = 0;
        for (std::size_t i = 0; i < loops.size(); ++i)
            if (!done[i])
                results[i] = state->take(values, loops[i].point, loops[i].loop, loops[i].backfield, singles[i],
                    std::move(processed[next++]));
        return results;
    };
}

std::span<const ProcessedSpecimen> ProcessedLoops::specimens() const { return state_->specimens; }

std::string_view qualityProblem(LoopVerdict verdict)
{
    switch (verdict) {
    case LoopVerdict::Passes: return {};
    case LoopVerdict::Linear: return translated("o laço inteiro é uma reta");
    case LoopVerdict::OpenAtHighField:
        // xgettext:no-c-format
        return translated("aberto em campo alto (70, 80 e 90 % do campo máximo)");
    case LoopVerdict::OpenAtSlopeField: return translated("aberto no campo da correção de campo alto (--slope-field)");
    }
    return {};
}

ProcessedParameters processedParameters(const ProcessedLoop& p)
{
    // mu0 in T m / A: (A m2 / T) mu0 = m3.
    constexpr double mu0 = 1.25663706212e-6;
    ProcessedParameters result;
    const bool fromRemanence = p.bcrSource == BcrSource::RemanenceCurve;
    result.remBcr = fromRemanence ? p.bcr : notApplicable;
    result.hystBcr = p.brh;
    result.bcOffset = p.fieldOffset;
    result.xhf = std::isfinite(p.chiHf) ? p.chiHf * mu0 : notApplicable;
    result.methodCodes = fromRemanence ? "LP-HYS:LP-BCR-BF" : "LP-HYS";
    result.quality = p.passesQuality() ? 'g' : 'b';
    std::string& text = result.description;
    text = "centred; drift correction " + std::string(driftName(p.drift)) + "; high-field correction "
        + std::string(slopeName(p.slope));
    if (p.slope != SlopeApplied::None) {
        text += " above " + shortestText(p.slopeField) + " T";
    }
    text += fromRemanence ? "; Bcr from the remanence curve" : "; Bcr from the Mrh curve";
    switch (p.qualityFault) {
    case QualityFault::None: break;
    case QualityFault::OpenAtHighField:
        text += "; quality b: open at 70, 80 and 90 % of the peak field (SNR >= 8 dB and HAR >= -48 dB)";
        break;
    case QualityFault::OpenAtSlopeField:
        text += "; quality b: open at the field of the high-field correction (SNR >= 8 dB and HAR >= -48 dB)";
        break;
    case QualityFault::LinearLoop:
        text += "; quality b: the whole loop is linear (lack-of-fit F test, p >= 0.05)";
        break;
    }
    return result;
}

} // namespace hysgraf
