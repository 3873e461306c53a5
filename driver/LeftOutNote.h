#pragma once
// The lines on standard error about what a table left out, one for each
// row, specimen or curve record, with its reason:
//
//     hysgraf: amostra A1 (linha 4) deixada de fora: sem valor na coluna Hc
//     hysgraf: amostra da linha 9 deixada de fora: Ms nulo: a razão Mrs/Ms não se forma
//     hysgraf: registro da linha 12 deixado de fora: sem valor na coluna magn_moment
//     hysgraf: espécime sp07 deixado de fora: sem curva de campo reverso
//
// Of each kind at most the first notesKept are named; one more line sums
// up the rest ("hysgraf: e mais 999 980 amostras deixadas de fora"), so
// that a table of a million bad rows gives a screenful, not a million
// lines. Names are shown without control characters. Empty when nothing
// was left out.

#include <span>
#include <string>

#include "input/InputNotes.h"
#include "input/MagicTable.h"
#include "figure/Figure.h"
#include "input/SampleTable.h"

namespace hysgraf {

// The rows of a delimited table and the specimens of a MagIC specimens
// table.
std::string leftOutNote(const InputNotes& notes);

// The curve records of a measurements table left out while it was read,
// then its specimens that could not be reduced.
std::string leftOutSpecimensNote(const MagicMeasurementsResult& result);

// How a MagIC file's points were chosen: where each came from, when the
// file holds both a table of parameters and measurements; what
// --temperature took.
//
//     hysgraf: 12 pontos da tabela de parâmetros, 3 das curvas reduzidas (um espécime, uma fonte)
//     hysgraf: nenhum ponto medido a 1 K de 4 K; tomados os de 9,9 K, a temperatura mais próxima
//     hysgraf: 2 pontos sem temperatura deixados de fora (--temperature)
//     hysgraf: --temperature só escolhe pontos de arquivos MagIC e MicroMag: todos desenhados
//
// The last when --temperature was asked of a file that is not MagIC. Empty
// when there is nothing to say.
std::string pointChoiceNote(const InputNotes& notes, const MagicChoices& choices = {});

// "9,9": a temperature in K as the notes give it, to a tenth.
std::string temperatureText(double kelvin);

// The remanence file beside an instrument's loop that holds no backfield
// curve: which curve it holds, and that the specimen goes without Hcr.
// What stands in for the remanence curve's Hcr: nothing (the single
// method), or the Mrh curve of a processed loop.
enum class HcrWithoutRemanence { None, MrhCurve };
std::string unusedRemanenceNote(std::string_view fileName, std::string_view specimen, CurveKind kind,
    HcrWithoutRemanence instead = HcrWithoutRemanence::None);

// The samples a plot kind leaves out for a value it needs (Figure::leftOut),
// named by the plot's --plot name, unnamed ones by their place:
//
//     hysgraf: amostra A1 deixada de fora do gráfico bc: sem Bc medido
//     hysgraf: amostra 7 (sem nome) deixada de fora do gráfico shape: sem sigmaHYS de um laço processado
//     hysgraf: e mais 12 amostras deixadas de fora
std::string leftOutOfPlotNote(const SampleSet& samples, std::span<const std::size_t> leftOut, PlotKind kind);

// A remanence file of both remanence curves: its IRM acquisition curve is
// kept apart and not used, Hcr comes from its backfield curve.
std::string unusedIrmNote(std::string_view fileName, std::uint64_t points);

// The reason of a left-out sample, as its note gives it.
std::string sampleProblemText(SampleProblem problem, std::string_view column);

} // namespace hysgraf
