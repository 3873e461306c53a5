/*
 * Gives the wording for the outcome of a loop reduction and guards the call that produces it.
 * reduceWith passes a point's key, loop and backfield curve on to the reducer it was handed and
 * returns the result as it comes. The problem stored in that result is what problemText then puts
 * into words. Neither function keeps state between calls.
 */
#include "input/LoopReduction.h"

#include "common/FatalError.h"
#include "common/Translation.h"

namespace hysgraf {
namespace {

// The loop reduction's own segment beside the measurements reader's 0x2700.
constexpr Location noMethodSite{0x2710, 0x0001};

} // namespace

const char* problemText(ReductionProblem problem)
{
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point out a reason added to ReductionProblem without a text here.
    switch (problem) {
    case ReductionProblem::None: return "";
    case ReductionProblem::NoLoop: return translatable("sem laço de histerese");
    case ReductionProblem::NoBackfieldCurve: return translatable("sem curva de campo reverso");
    case ReductionProblem::NoNegativeHighField: return translatable("nenhum ponto do laço em -0,7 Bmax ou abaixo");
    case ReductionProblem::TooFewPositiveHighField: return translatable("menos de 3 pontos em +0,7 Bmax ou acima");
    case ReductionProblem::TooFewNegativeHighField: return translatable("menos de 3 pontos em -0,7 Bmax ou abaixo");
    case ReductionProblem::HighFieldWithoutSpread: return translatable("os pontos de campo alto estão todos no mesmo campo");
    case ReductionProblem::NoFieldZeroOnUpperBranch: return translatable("o ramo superior não passa pelo campo 0");
    case ReductionProblem::NoFieldZeroOnLowerBranch: return translatable("o ramo inferior não passa pelo campo 0");
    case ReductionProblem::NoMomentSignChangeOnUpperBranch: return translatable("o momento corrigido não muda de sinal no ramo superior");
    case ReductionProblem::NoMomentSignChangeOnLowerBranch: return translatable("o momento corrigido não muda de sinal no ramo inferior");
    case ReductionProblem::NoBackfieldSignChange: return translatable("o momento não muda de sinal na curva de campo reverso");
    case ReductionProblem::RatioNotFormed: return translatable("Hc ou Ms nulo, ou erro igual ao valor: as razões não se formam");
    case ReductionProblem::ValueBelowSingle: return translatable("Hc ou Ms abaixo da precisão simples, lido como 0: as razões não se formam");
    case ReductionProblem::TooFewLoopPoints: return translatable("menos de 8 pontos no laço");
    case ReductionProblem::NoSecondBranch: return translatable("o campo não volta a subir depois do mínimo: falta o ramo inferior");
    case ReductionProblem::TooFewGridPoints: return translatable("menos de 8 pontos de um ramo dentro de [-Bmax, Bmax]");
    case ReductionProblem::FieldsOfOneSign: return translatable("os campos do laço não cobrem os dois sinais");
    case ReductionProblem::SlopeFieldAbovePeak: return translatable("o campo da correção de inclinação não fica abaixo de Bmax");
    case ReductionProblem::TooFewHighFieldPoints: return translatable("pontos de campo alto insuficientes para a correção de inclinação");
    case ReductionProblem::NoUncertainty: return translatable("o ruído do laço não dá a incerteza de um valor");
    case ReductionProblem::FailsQuality: return translatable("o laço não passa nos testes de qualidade (--quality good)");
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer;
    // it gets the same empty text as None.
    return "";
}

LoopReduction reduceWith(const LoopReducer& reducer, const PointKey& point, std::span<const MeasuredPoint> loop,
    std::span<const MeasuredPoint> backfield)
{
    // Calling an empty std::function would throw std::bad_function_call, which carries no error
    // code or site; the test raises a FatalError with both instead.
    if (!reducer)
        throw FatalError(ErrorCode::IllegalFunctionCall, noMethodSite, "(no method of loop reduction given)");
    // The spans are views, so the caller's points must stay alive and unmoved until the reducer
    // returns. Whatever the reducer throws passes through to the caller.
    return reducer(point, loop, backfield);
}

} // namespace hysgraf
