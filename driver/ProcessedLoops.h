#pragma once
// ProcessedLoops: the reduction of every loop a run reads by the loop
// processing (curves/LoopProcessing.h), and what it found, kept by point
// (specimen and condition, whatever the point is named) for the tables and
// the diagram written after the reading.
//
//     ProcessedLoops processed(plan.loops);
//     choices.reducer = processed.reducer();    // handed to the readers
//     choices.batchReducer = processed.batchReducer(); // to those that hold many loops
//     ...                                       // the readers call it per loop
//     for (const ProcessedSpecimen& s : processed.specimens()) ...
//
// The reducer maps the method's values onto the sample table's: Bcr (from
// the remanence curve, or from the Mrh curve where there is none), Bc, Mrs
// and Ms, each with its uncertainty from the noise. A loop the method
// cannot process, or one with a value it cannot give, is left out with the
// reason. Only the numbers are kept (a few hundred bytes a specimen); Brh,
// sigma HYS and the quality verdict go with the sample into the table.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "curves/LoopOptions.h"
#include "input/LoopReduction.h"
#include "output/SpecimenParameters.h"

namespace hysgraf {

struct ProcessedLoop;

struct ProcessedSpecimen {
    PointKey key;
    const ProcessedLoop* loop = nullptr; // held by the ProcessedLoops
};

// Which values the reducer gives the sample table: the processed loop's, or
// (for a run that asks only for the statistics of the processing) those of
// the single method, reduceLoop.
enum class ReducerValues { Processed, SingleMethod };

// Whether a loop that fails the quality tests is drawn (marked) or left
// out with that reason.
enum class LoopQuality { All, GoodOnly };

class ProcessedLoops {
public:
    // `threads`: how many a batch of loops is shared out over at most (0:
    // one a core). The results are the same on any number.
    ProcessedLoops(const LoopOptions& options, LoopQuality quality, unsigned threads = 0);
    ProcessedLoops(const ProcessedLoops&) = delete;
    ProcessedLoops& operator=(const ProcessedLoops&) = delete;
    ~ProcessedLoops();

    // Valid while this object lives; it adds each processed specimen here.
    LoopReducer reducer(ReducerValues values = ReducerValues::Processed);
    // The same method over a table's loops at once, processed in parallel
    // where there are many, kept in the order given.
    LoopBatchReducer batchReducer(ReducerValues values = ReducerValues::Processed);
    // In the order the readers reduced them; the left-out ones are not here.
    std::span<const ProcessedSpecimen> specimens() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Why a processed loop fails the closure or linearity tests, in the words
// of the program's messages; empty for one that passes. The verdict goes
// with the sample (SampleEntry::loop), so a point of another input that has
// the same name is never taken for it.
std::string_view qualityProblem(LoopVerdict verdict);
// What a processed loop adds to its row of the MagIC specimens table
// (--parameters): see output/SpecimenParameters.h.
ProcessedParameters processedParameters(const ProcessedLoop& loop);

} // namespace hysgraf
