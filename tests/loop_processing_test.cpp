// Loop processing on synthetic loops whose truth is known (LoopSynthetic.h):
// each correction recovers what was put in, within four times the
// uncertainty the method reports from the noise (plus, for Brh, the bias of
// linear interpolation on the grid, 5e-5 T at 400 points a branch); the
// automatic choices pick the right corrections on clear cases; a loop
// measured from negative saturation and a batch on several threads give
// the very same numbers; a loop the method cannot process says why.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "curves/HighFieldSlope.h"
#include "curves/LoopProcessing.h"
#include "curves/SingleMethod.h"
#include "tests/LoopSynthetic.h"

namespace hysgraf {
namespace {

using synthetic::SyntheticLoop;

SyntheticLoop noisyLoop()
{
    SyntheticLoop s;
    s.noise = 1e-3;
    s.pointsPerBranch = 400;
    return s;
}

LoopOptions withDrift(DriftMode drift)
{
    LoopOptions options;
    options.drift = drift;
    return options;
}

struct RecoveryCase {
    const char* name;
    SyntheticLoop loop;
    LoopOptions options;
    DriftApplied drift;
    SlopeApplied slope;
};

std::vector<RecoveryCase> recoveryCases()
{
    std::vector<RecoveryCase> cases;
    const SyntheticLoop base = noisyLoop();
    cases.push_back({"clean loop, automatic", base, LoopOptions {}, DriftApplied::PositiveField, SlopeApplied::Linear});
    SyntheticLoop offsets = base;
    offsets.fieldOffset = 0.005;
    offsets.momentOffset = 0.02;
    cases.push_back({"field and moment offsets", offsets, LoopOptions {}, DriftApplied::PositiveField, SlopeApplied::Linear});
    SyntheticLoop initial = base;
    initial.initialCurve = true;
    cases.push_back({"initial curve", initial, LoopOptions {}, DriftApplied::PositiveField, SlopeApplied::Linear});
    SyntheticLoop positive = base;
    positive.positiveFieldDrift = 0.02;
    cases.push_back({"drift at positive fields, automatic", positive, LoopOptions {}, DriftApplied::PositiveField,
        SlopeApplied::Linear});
    SyntheticLoop upper = base;
    upper.upperBump = 0.02;
    cases.push_back({"drift of the upper branch", upper, withDrift(DriftMode::UpperBranch), DriftApplied::UpperBranch,
        SlopeApplied::Linear});
    SyntheticLoop linear = base;
    linear.linearDrift = 5e-5;
    cases.push_back({"drift linear in time, symmetric averaging", linear, withDrift(DriftMode::Symmetric),
        DriftApplied::Symmetric, SlopeApplied::Linear});
    SyntheticLoop thermal = base;
    thermal.chi = 20;
    thermal.temperatureRatio = 1.01;
    cases.push_back({"paramagnetic thermal drift, model alone", thermal, withDrift(DriftMode::ParamagneticOnly),
        DriftApplied::ParamagneticOnly, SlopeApplied::Linear});
    SyntheticLoop approach = base;
    approach.msReversible = 0.3;
    approach.alpha = -0.05;
    cases.push_back({"approach to saturation, automatic", approach, LoopOptions {}, DriftApplied::PositiveField,
        SlopeApplied::Saturation});
    return cases;
}

void expectWithin(const char* what, double value, double truth, double tolerance)
{
    EXPECT_TRUE(std::isfinite(value) && std::isfinite(tolerance) && tolerance > 0) << what;
    EXPECT_NEAR(value, truth, tolerance) << what;
}

TEST(LoopProcessing, CorrectionsRecoverWhatWasPutIn)
{
    for (const RecoveryCase& c : recoveryCases()) {
        SCOPED_TRACE(c.name);
        const synthetic::SyntheticCurves curves = synthetic::makeLoop(c.loop, 7);
        const ProcessedLoop r = processLoop(curves.loop, curves.remanence, c.options);
        ASSERT_EQ(r.problem, LoopProblem::None);
        EXPECT_EQ(r.drift, c.drift);
        EXPECT_EQ(r.slope, c.slope);
        expectWithin("Ms", r.ms, synthetic::msTruth(c.loop), 4 * r.dMs);
        expectWithin("chi_HF", r.chiHf, c.loop.chi, 4 * r.dChiHf);
        expectWithin("Mrs", r.mrs, synthetic::mrsTruth(c.loop), 4 * r.dMrs);
        expectWithin("Bc", r.bc, synthetic::bcTruth(c.loop), 4 * r.dBc);
        expectWithin("Brh", r.brh, synthetic::brhTruth(c.loop), 4 * r.dBrh + 5e-5);
        expectWithin("Bcr", r.bcr, c.loop.bcr, 4 * r.dBcr);
        EXPECT_EQ(r.bcrSource, BcrSource::RemanenceCurve);
        // The noise put in, read back from the noise curve within 15 % (the
        // grid's interpolation correlates neighbouring points, which the
        // estimate does not undo in full).
        expectWithin("point noise", r.pointNoise, c.loop.noise, 0.15 * c.loop.noise);
    }
}

TEST(LoopProcessing, CentringAndThermalModelRecoverTheirParameters)
{
    SyntheticLoop offsets = noisyLoop();
    offsets.fieldOffset = 0.005;
    offsets.momentOffset = 0.02;
    const synthetic::SyntheticCurves a = synthetic::makeLoop(offsets, 11);
    const ProcessedLoop centred = processLoop(a.loop, a.remanence, LoopOptions {});
    // A field offset to a tenth of the field step, a moment offset to the
    // noise of one point.
    EXPECT_NEAR(centred.fieldOffset, 0.005, 0.1 * 2 * offsets.bMax / offsets.pointsPerBranch);
    EXPECT_NEAR(centred.momentOffset, 0.02, offsets.noise);

    SyntheticLoop thermal = noisyLoop();
    thermal.chi = 20;
    thermal.temperatureRatio = 1.01;
    const synthetic::SyntheticCurves b = synthetic::makeLoop(thermal, 12);
    const ProcessedLoop fitted = processLoop(b.loop, b.remanence, withDrift(DriftMode::ParamagneticOnly));
    // 1e-3 in T0/TA is 0.3 K at room temperature; Ms and chi_HF to 0.5 %.
    EXPECT_NEAR(fitted.temperatureRatio, 1.01, 1e-3);
    // The rate per measurement to 5 %, and no field offset read from the
    // drift (the loop has none): a tenth of the field step.
    const double rate = thermal.thermalRelaxations / static_cast<double>(b.loop.size());
    EXPECT_NEAR(fitted.thermalRate, rate, 0.05 * rate);
    EXPECT_NEAR(fitted.fieldOffset, 0, 0.1 * 2 * thermal.bMax / thermal.pointsPerBranch);
    EXPECT_NEAR(fitted.ms, synthetic::msTruth(thermal), 5e-3 * synthetic::msTruth(thermal));
    EXPECT_NEAR(fitted.chiHf, thermal.chi, 5e-3 * thermal.chi);
    EXPECT_EQ(fitted.driftModel.size(), fitted.fields.size());
    const ProcessedLoop given = processLoop(b.loop, b.remanence, withDrift(DriftMode::ParamagneticOnly), 1.01);
    EXPECT_EQ(given.temperatureRatio, 1.01);
    LoopOptions knownRatio = withDrift(DriftMode::ParamagneticOnly);
    knownRatio.temperatureRatio = 1.012;
    EXPECT_EQ(processLoop(b.loop, b.remanence, knownRatio).temperatureRatio, 1.012);
    const ProcessedLoop combined = processLoop(b.loop, b.remanence, withDrift(DriftMode::Paramagnetic));
    EXPECT_TRUE(combined.drift == DriftApplied::ParamagneticPositiveField
        || combined.drift == DriftApplied::ParamagneticUpperBranch);
    EXPECT_NEAR(combined.ms, synthetic::msTruth(thermal), 5e-3 * synthetic::msTruth(thermal));
}

TEST(LoopProcessing, AutomaticChoicesOnClearCases)
{
    struct Case {
        const char* name;
        SyntheticLoop loop;
        std::optional<DriftApplied> drift; // where the case is about the drift
        SlopeApplied slope;
        SlopeReason reason;
    };
    const SyntheticLoop base = noisyLoop();
    SyntheticLoop paramagnet = base;
    paramagnet.msFerro = 0;
    SyntheticLoop open = base;
    open.width = 0.6; // far from saturation at Bmax
    SyntheticLoop approach = base;
    approach.msReversible = 0.3;
    approach.alpha = -0.05;
    SyntheticLoop lowFieldDrift = base;
    lowFieldDrift.upperWave = 0.02;
    SyntheticLoop highFieldDrift = base;
    highFieldDrift.positiveFieldDrift = 0.02;
    const Case cases[] = {
        {"a paramagnet: the whole loop is linear", paramagnet, {}, SlopeApplied::None, SlopeReason::LinearLoop},
        {"open at high fields", open, {}, SlopeApplied::None, SlopeReason::OpenAtHighField},
        {"saturated with a paramagnetic slope", base, {}, SlopeApplied::Linear, SlopeReason::LinearFits},
        {"approaching saturation", approach, {}, SlopeApplied::Saturation, SlopeReason::SaturationFits},
        {"drift at low fields of the upper branch", lowFieldDrift, DriftApplied::UpperBranch, SlopeApplied::Linear,
            SlopeReason::LinearFits},
        {"drift at high fields", highFieldDrift, DriftApplied::PositiveField, SlopeApplied::Linear,
            SlopeReason::LinearFits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const synthetic::SyntheticCurves curves = synthetic::makeLoop(c.loop, 5);
        const ProcessedLoop r = processLoop(curves.loop, curves.remanence, LoopOptions {});
        ASSERT_EQ(r.problem, LoopProblem::None);
        if (c.drift) {
            EXPECT_EQ(r.drift, *c.drift);
        }
        EXPECT_EQ(r.slope, c.slope);
        EXPECT_EQ(r.slopeReason, c.reason);
        EXPECT_EQ(r.passesQuality(), c.reason != SlopeReason::LinearLoop && c.reason != SlopeReason::OpenAtHighField);
    }
}

// The quality tests under every slope mode: the whole loop a line fails
// in all; an uncorrected loop is judged at 70, 80 and 90 % of Bmax as the
// automatic one is; a loop corrected above a field asked for, at that
// field, whatever it is at the higher ones.
TEST(LoopProcessing, QualityIsJudgedUnderEverySlopeMode)
{
    struct Case {
        const char* name;
        SyntheticLoop loop;
        SlopeMode slope;
        SlopeField field;
        QualityFault fault;
    };
    const SyntheticLoop base = noisyLoop();
    SyntheticLoop paramagnet = base;
    paramagnet.msFerro = 0;
    SyntheticLoop open = base;
    open.width = 0.6;
    SyntheticLoop approach = base;
    approach.msReversible = 0.3;
    approach.alpha = -0.05;
    const SlopeField at70 {};
    const SlopeField at100mT {SlopeField::Kind::Field, 0.1};
    const Case cases[] = {
        {"closed, uncorrected", base, SlopeMode::None, at70, QualityFault::None},
        {"closed, a line above 70 %", base, SlopeMode::Linear, at70, QualityFault::None},
        {"approaching saturation, fitted above 70 %", approach, SlopeMode::Saturation, at70, QualityFault::None},
        {"closed above 70 %, a line above 100 mT", base, SlopeMode::Linear, at100mT, QualityFault::OpenAtSlopeField},
        {"closed above 70 %, saturation above 100 mT", base, SlopeMode::Saturation, at100mT,
            QualityFault::OpenAtSlopeField},
        {"open, uncorrected", open, SlopeMode::None, at70, QualityFault::OpenAtHighField},
        {"open, a line above 70 %", open, SlopeMode::Linear, at70, QualityFault::OpenAtSlopeField},
        {"a paramagnet, uncorrected", paramagnet, SlopeMode::None, at70, QualityFault::LinearLoop},
        {"a paramagnet, a line above 70 %", paramagnet, SlopeMode::Linear, at70, QualityFault::LinearLoop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const synthetic::SyntheticCurves curves = synthetic::makeLoop(c.loop, 5);
        LoopOptions options;
        options.slope = c.slope;
        options.slopeField = c.field;
        const ProcessedLoop r = processLoop(curves.loop, curves.remanence, options);
        ASSERT_EQ(r.problem, LoopProblem::None);
        EXPECT_EQ(r.qualityFault, c.fault);
        EXPECT_EQ(r.passesQuality(), c.fault == QualityFault::None);
    }
}

// The thermal model on loops of a strong paramagnet (chi_HF 20 Ms per T,
// sigma 1e-3 Ms) with no, a mild (T0/TA 1.001, a drift of 2 % of Ms at the
// tips) and a strong drift (1.01, 13 %; 0.99, a specimen that warms): on
// every loop Ms, Mrs, Bc and chi_HF lie within four uncertainties of the
// truth, and over the loops the RMS of error over uncertainty stays near 1,
// with the ratio fitted or given and with the automatic correction after
// the model. Before the loop was centred again with the model taken off, a
// strong drift put Ms 3.9 and chi_HF 3.6 uncertainties off on average, Mrs
// and Bc 10 and 14 after the automatic correction.
TEST(LoopProcessing, TheThermalModelRecoversWhatWasPutIn)
{
    enum class Ratio { Fitted, Given };
    struct Case {
        const char* name;
        double temperatureRatio;
        DriftMode drift;
        Ratio ratio;
        int loops;
    };
    const Case cases[] = {
        {"no thermal drift", 1.0, DriftMode::ParamagneticOnly, Ratio::Fitted, 50},
        {"T0/TA 1.001", 1.001, DriftMode::ParamagneticOnly, Ratio::Fitted, 50},
        {"T0/TA 1.01", 1.01, DriftMode::ParamagneticOnly, Ratio::Fitted, 30},
        {"T0/TA 1.01 given", 1.01, DriftMode::ParamagneticOnly, Ratio::Given, 30},
        {"T0/TA 1.01, then the automatic correction", 1.01, DriftMode::Paramagnetic, Ratio::Fitted, 30},
        {"T0/TA 1.001 given, then the automatic correction", 1.001, DriftMode::Paramagnetic, Ratio::Given, 30},
        {"T0/TA 0.99", 0.99, DriftMode::ParamagneticOnly, Ratio::Fitted, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticLoop s = noisyLoop();
        s.chi = 20;
        s.temperatureRatio = c.temperatureRatio;
        LoopOptions options = withDrift(c.drift);
        if (c.ratio == Ratio::Given)
            options.temperatureRatio = c.temperatureRatio;
        struct Statistic {
            const char* name;
            double ProcessedLoop::*value;
            double ProcessedLoop::*uncertainty;
            double truth;
            double squares = 0;
        };
        Statistic statistics[] = {
            {"Ms", &ProcessedLoop::ms, &ProcessedLoop::dMs, synthetic::msTruth(s)},
            {"Mrs", &ProcessedLoop::mrs, &ProcessedLoop::dMrs, synthetic::mrsTruth(s)},
            {"Bc", &ProcessedLoop::bc, &ProcessedLoop::dBc, synthetic::bcTruth(s)},
            {"chi_HF", &ProcessedLoop::chiHf, &ProcessedLoop::dChiHf, s.chi},
        };
        for (int seed = 0; seed < c.loops; ++seed) {
            const synthetic::SyntheticCurves curves = synthetic::makeLoop(s, 500 + seed);
            const ProcessedLoop r = processLoop(curves.loop, curves.remanence, options);
            ASSERT_EQ(r.problem, LoopProblem::None);
            ASSERT_TRUE(r.drift == DriftApplied::ParamagneticOnly || c.drift == DriftMode::Paramagnetic);
            for (Statistic& t : statistics) {
                const double z = (r.*t.value - t.truth) / (r.*t.uncertainty);
                EXPECT_LT(std::fabs(z), 4) << t.name << ", seed " << 500 + seed;
                t.squares += z * z;
            }
        }
        for (const Statistic& t : statistics)
            EXPECT_LT(std::sqrt(t.squares / c.loops), 1.3) << t.name;
    }
}

TEST(LoopProcessing, MeasuredFromNegativeSaturationGivesTheSameNumbers)
{
    SyntheticLoop s = noisyLoop();
    s.fieldOffset = 0.003;
    s.linearDrift = 1e-5;
    const synthetic::SyntheticCurves positive = synthetic::makeLoop(s, 3);
    std::vector<MeasuredPoint> negative = positive.loop;
    for (MeasuredPoint& p : negative)
        p = {-p.field, -p.moment};
    const ProcessedLoop a = processLoop(positive.loop, positive.remanence, LoopOptions {});
    const ProcessedLoop b = processLoop(negative, positive.remanence, LoopOptions {});
    ASSERT_EQ(a.problem, LoopProblem::None);
    EXPECT_FALSE(a.measuredFromNegative);
    EXPECT_TRUE(b.measuredFromNegative);
    for (auto value : {&ProcessedLoop::ms, &ProcessedLoop::mrs, &ProcessedLoop::bc, &ProcessedLoop::brh,
             &ProcessedLoop::chiHf, &ProcessedLoop::dMs, &ProcessedLoop::dBc, &ProcessedLoop::q,
             &ProcessedLoop::qf, &ProcessedLoop::noiseRms, &ProcessedLoop::mce})
        EXPECT_EQ(a.*value, b.*value);
    EXPECT_EQ(b.fieldOffset, -a.fieldOffset);
    const std::size_t n = a.fields.size();
    ASSERT_EQ(b.fields.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(b.upper[i], -a.lower[n - 1 - i]) << i;
        ASSERT_EQ(b.lower[i], -a.upper[n - 1 - i]) << i;
    }
}

TEST(LoopProcessing, PlateausAndRepeatedFieldsSplitLikeSinglePoints)
{
    // The same loop with each turning field held for five readings and
    // every tenth field read twice: the branches are the same, the
    // statistics within their uncertainties of the plain loop's.
    const SyntheticLoop s = noisyLoop();
    const synthetic::SyntheticCurves plain = synthetic::makeLoop(s, 21);
    std::vector<MeasuredPoint> held;
    const std::size_t turn = static_cast<std::size_t>(s.pointsPerBranch);
    for (std::size_t i = 0; i < plain.loop.size(); ++i) {
        const bool turning = i == 0 || i == turn || i + 1 == plain.loop.size();
        const int copies = turning ? 5 : (i % 10 == 0 ? 2 : 1);
        for (int k = 0; k < copies; ++k)
            held.push_back({plain.loop[i].field, plain.loop[i].moment + (k % 2 ? 1 : -1) * (k > 0) * s.noise});
    }
    const ProcessedLoop a = processLoop(plain.loop, plain.remanence, LoopOptions {});
    const ProcessedLoop b = processLoop(held, plain.remanence, LoopOptions {});
    ASSERT_EQ(b.problem, LoopProblem::None);
    EXPECT_EQ(b.fields.size(), a.fields.size());
    EXPECT_NEAR(b.ms, a.ms, 4 * a.dMs);
    EXPECT_NEAR(b.mrs, a.mrs, 4 * a.dMrs);
    EXPECT_NEAR(b.bc, a.bc, 4 * a.dBc);
}

TEST(LoopProcessing, BcrFromTheMrhCurveWithoutARemanenceCurve)
{
    const SyntheticLoop s = noisyLoop();
    const synthetic::SyntheticCurves curves = synthetic::makeLoop(s, 9);
    const ProcessedLoop r = processLoop(curves.loop, {}, LoopOptions {});
    EXPECT_EQ(r.bcrSource, BcrSource::MrhCurve);
    EXPECT_EQ(r.bcr, r.brh);
    EXPECT_EQ(r.dBcr, r.dBrh);
    // A remanence curve that never changes sign gives no Bcr, not the Mrh one.
    const std::vector<MeasuredPoint> positiveOnly {{0, 1.0}, {-0.01, 0.8}, {-0.02, 0.6}, {-0.03, 0.5}};
    const ProcessedLoop none = processLoop(curves.loop, positiveOnly, LoopOptions {});
    EXPECT_EQ(none.bcrSource, BcrSource::None);
    EXPECT_TRUE(std::isnan(none.bcr));
}

// Every value and every curve of a result, for comparing two runs bit for bit.
std::vector<double> everyNumber(const ProcessedLoop& r)
{
    std::vector<double> v {r.fieldOffset, r.momentOffset, r.bMax, r.driftRatio, r.temperatureRatio, r.chiHf, r.dChiHf,
        r.ms, r.dMs, r.mrs, r.dMrs, r.bc, r.dBc, r.bcr, r.dBcr, r.brh, r.dBrh, r.bih, r.sigmaHys, r.mce, r.bsat,
        r.q, r.qf, r.qrh, r.qih, r.noiseRms, r.pointNoise, r.wholeLoopLinearity.f, r.wholeLoopLinearity.p};
    for (const std::vector<double>* curve : {&r.fields, &r.upper, &r.lower, &r.mrh, &r.mih, &r.noise, &r.smoothedNoise})
        v.insert(v.end(), curve->begin(), curve->end());
    return v;
}

TEST(LoopProcessing, ABatchOnSeveralThreadsEqualsOneThread)
{
    std::vector<synthetic::SyntheticCurves> curves;
    for (int k = 0; k < 24; ++k) {
        SyntheticLoop s = noisyLoop();
        s.pointsPerBranch = 100 + 10 * k;
        s.linearDrift = 1e-6 * k;
        curves.push_back(synthetic::makeLoop(s, static_cast<std::uint64_t>(k)));
    }
    std::vector<LoopMeasurements> specimens;
    for (const synthetic::SyntheticCurves& c : curves)
        specimens.push_back({c.loop, c.remanence, std::nullopt});
    const std::vector<ProcessedLoop> one = processLoops(specimens, LoopOptions {}, 1);
    const std::vector<ProcessedLoop> many = processLoops(specimens, LoopOptions {}, 5);
    LoopOptions numbersOnly;
    numbersOnly.curves = CurveOutput::Drop;
    const std::vector<ProcessedLoop> lean = processLoops(specimens, numbersOnly, 3);
    ASSERT_EQ(one.size(), specimens.size());
    ASSERT_EQ(many.size(), specimens.size());
    for (std::size_t k = 0; k < specimens.size(); ++k) {
        const std::vector<double> a = everyNumber(one[k]), b = everyNumber(many[k]);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0) << "specimen " << k;
        // Without its curves a result has the same numbers.
        const std::vector<double> c = everyNumber(lean[k]);
        EXPECT_TRUE(lean[k].fields.empty() && lean[k].upper.empty());
        ASSERT_LE(c.size(), a.size());
        EXPECT_EQ(std::memcmp(a.data(), c.data(), c.size() * sizeof(double)), 0) << "specimen " << k;
    }
}

TEST(LoopProcessing, LoopsTheMethodCannotProcessSayWhy)
{
    const synthetic::SyntheticCurves good = synthetic::makeLoop(noisyLoop(), 1);
    std::vector<MeasuredPoint> descending;
    for (int k = 0; k <= 40; ++k)
        descending.push_back({1.0 - 0.05 * k, std::tanh((1.0 - 0.05 * k) / 0.1)});
    std::vector<MeasuredPoint> positiveFields;
    for (int k = 0; k <= 40; ++k)
        positiveFields.push_back({k <= 20 ? 1.0 - 0.04 * k : 0.2 + 0.04 * (k - 20), 0.0 + k});
    LoopOptions aboveAll;
    aboveAll.slope = SlopeMode::Linear;
    aboveAll.slopeField = {SlopeField::Kind::Field, 1.5};
    LoopOptions atPeak;
    atPeak.slope = SlopeMode::Saturation;
    atPeak.slopeField = {SlopeField::Kind::ShareOfPeak, 1.0};
    LoopOptions lastPoints;
    lastPoints.slope = SlopeMode::Linear;
    lastPoints.slopeField = {SlopeField::Kind::Field, 0.999};
    const std::vector<MeasuredPoint> few(good.loop.begin(), good.loop.begin() + 7);
    struct Case {
        const char* name;
        std::span<const MeasuredPoint> loop;
        LoopOptions options;
        LoopProblem problem;
        const char* text;
    };
    const Case cases[] = {
        {"seven points", few, LoopOptions {}, LoopProblem::TooFewPoints, "menos de 8 pontos no laço"},
        {"one sweep down", descending, LoopOptions {}, LoopProblem::NoSecondBranch,
            "o campo não volta a subir depois do mínimo: falta o ramo inferior"},
        {"fields of one sign", positiveFields, LoopOptions {}, LoopProblem::FieldsOfOneSign,
            "os campos do laço não cobrem os dois sinais"},
        {"slope field 1.5 T on a 1 T loop", good.loop, aboveAll, LoopProblem::SlopeFieldAbovePeak,
            "o campo da correção de inclinação não fica abaixo de Bmax"},
        {"slope field at 100 %", good.loop, atPeak, LoopProblem::SlopeFieldAbovePeak,
            "o campo da correção de inclinação não fica abaixo de Bmax"},
        {"slope field above all but the last grid field", good.loop, lastPoints, LoopProblem::TooFewHighFieldPoints,
            "pontos de campo alto insuficientes para a correção de inclinação"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessedLoop r = processLoop(c.loop, {}, c.options);
        EXPECT_EQ(r.problem, c.problem);
        EXPECT_EQ(std::string(loopProblemText(r.problem)), c.text);
        EXPECT_TRUE(r.fields.empty());
        EXPECT_TRUE(std::isnan(r.ms));
    }
}

TEST(LoopProcessing, RandomPointsAreProcessedOrRefusedWithAReason)
{
    // Scattered points, fields on a few levels, one field only, a loop of
    // zeros, NaN and infinite values among them: each run either gives a
    // grid of at least 8 fields and finite Ms, or a problem and no grid.
    // Under the sanitizers this is where an empty or one-sided branch shows.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> uniform(-1, 1);
    for (int round = 0; round < 300; ++round) {
        const int count = 1 + static_cast<int>(random() % 60);
        const int kind = round % 5;
        std::vector<MeasuredPoint> points;
        for (int i = 0; i < count; ++i) {
            const double sweep = i < count / 2 ? 1 - 4.0 * i / count : -1 + 4.0 * (i - count / 2) / count;
            double b = kind == 0 ? uniform(random) : kind == 1 ? std::round(3 * uniform(random)) / 3
                : kind == 2 ? 0.5 : sweep;
            double m = kind == 3 ? std::tanh(5 * b) : kind == 4 ? 0 : uniform(random);
            if (random() % 40 == 0)
                b = std::nan("");
            if (random() % 40 == 0)
                m = std::numeric_limits<double>::infinity();
            points.push_back({b, m});
        }
        LoopOptions options;
        options.drift = static_cast<DriftMode>(round % 7);
        options.slope = static_cast<SlopeMode>(round % 4);
        const ProcessedLoop r = processLoop(points, {}, options);
        if (r.problem == LoopProblem::None) {
            EXPECT_GE(r.fields.size(), 8u) << round;
            EXPECT_TRUE(std::isfinite(r.ms)) << round;
        } else {
            EXPECT_TRUE(r.fields.empty()) << round;
            EXPECT_FALSE(loopProblemText(r.problem).empty()) << round;
        }
    }
}

TEST(LoopProcessing, FTestTailsMatchTheFDistribution)
{
    // Reference values: scipy.stats.f.sf.
    struct Case {
        double f, df1, df2, p;
    };
    const Case cases[] = {
        {3.0, 2, 10, 0.095367431640625},
        {1.5, 20, 40, 0.13535083518171215},
        {0.5, 5, 5, 0.7674886808696213},
        {12.0, 3, 100, 8.932952179775604e-07},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(fTest(c.f, c.df1, c.df2).p, c.p, 1e-12 * std::max(c.p, 1e-3)) << c.f << " " << c.df1;
    EXPECT_EQ(fTest(-1, 2, 10).p, 1);
    EXPECT_TRUE(std::isnan(fTest(1, 0, 10).p));
}

} // namespace
} // namespace hysgraf

namespace hysgraf {
namespace {

// The existing method (reduceLoop) is the processing with no drift
// correction and a line above 70 % of Bmax, except that it neither centres
// nor grids the loop and fits the two high-field ends apart: on a centred,
// noise-free loop measured at the grid's own fields the two agree to 1e-7
// (the centring's search stops within about 1e-9 T of no offset). They cannot agree bit for bit in general (a loop off centre or
// between grid fields reads differently), so the program keeps reduceLoop
// for those options.
TEST(LoopProcessing, AgreesWithTheExistingMethodOnACentredNoiseFreeLoop)
{
    synthetic::SyntheticLoop s;
    s.pointsPerBranch = 400;
    const synthetic::SyntheticCurves c = synthetic::makeLoop(s, 1);
    LoopOptions existing;
    existing.drift = DriftMode::None;
    existing.slope = SlopeMode::Linear;
    const ProcessedLoop r = processLoop(c.loop, c.remanence, existing);
    const LoopReduction old = reduceLoop(c.loop, c.remanence);
    ASSERT_EQ(old.problem, ReductionProblem::None);
    EXPECT_NEAR(r.ms, old.ms, 1e-7);
    EXPECT_NEAR(r.mrs, old.mrs, 1e-7);
    EXPECT_NEAR(r.bc, old.hc, 1e-7);
    EXPECT_NEAR(r.bcr, old.hcr, 1e-12);
    EXPECT_NEAR(r.chiHf, old.chiHf, 1e-7);
}

} // namespace
} // namespace hysgraf
