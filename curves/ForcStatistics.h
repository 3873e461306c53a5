#pragma once
// The numbers of a FORC distribution: its peak, the profiles through it,
// the central ridge's half width, its sum, and the grid as CSV rows.
//
//     const ForcSummary summary = summarizeForc(rho);
//     if (summary.peakFound) report(summary.peakBc, summary.peakBu, summary.ridgeHalfWidth, summary.sum);
//     const std::string csv = forcGridCsv(rho);   // or writeForcGrid(rho, sink)
//
//   peak          the defined node of the largest rho (the first in row
//                 order among equals), with its Bc and Bu, among the nodes
//                 of Bc >= peakFromBc (0: all that lie on or above Bb = Ba;
//                 above the reversible ridge of an extended grid, its reach);
//   profiles      rho sampled every half field step, bilinearly between the
//                 four nodes around each sample (all four defined, else the
//                 sample is left out): the central ridge along Bu = 0 for
//                 Bc >= 0, and the cut across Bu at the peak's Bc;
//   half width    half the full width at half maximum of the cut across Bu,
//                 the half-maximum crossings interpolated linearly between
//                 samples on either side of the peak; not found when the cut
//                 does not fall to half the peak on both sides;
//   sum           the sum of rho dBa dBb over the defined nodes, in the unit
//                 of the moment: the integral of the density over the
//                 (Ba, Bb) plane (over the (Bc, Bu) plane, where
//                 dBc dBu = dBa dBb / 2, the same density integrates to half).
// The CSV has the header bc_T,bu_T,ba_T,bb_T,rho,rho_se and one row a
// defined node, in row order (Ba rising, then Bb rising), numbers in the
// shortest form that reads back to the same double.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "curves/ForcDistribution.h"
#include "curves/WorkerPool.h"

namespace hysgraf {

struct ForcProfilePoint {
    double coordinate = 0; // T: Bc on the ridge, Bu on the cut
    double rho = 0;
    double standardError = 0;
};

struct ForcSummary {
    bool peakFound = false;
    double peakRho = 0;
    double peakBc = 0, peakBu = 0, peakBa = 0, peakBb = 0;
    bool halfWidthFound = false;
    double ridgeHalfWidth = 0; // T
    double sum = 0;            // of rho dBa dBb: the moment's unit
    std::vector<ForcProfilePoint> ridge; // along Bu = 0
    std::vector<ForcProfilePoint> cut;   // across Bu at the peak's Bc
};

ForcSummary summarizeForc(const ForcDistribution& distribution, double peakFromBc = 0);

// rho and its standard error at (Bc, Bu), bilinear between the four nodes
// around it; false when one of them is undefined or the point is off the grid.
bool sampleForc(const ForcDistribution& distribution, double bc, double bu, ForcProfilePoint& sample);

// threads: 0 for one a core; the bytes do not depend on it. The sink gets
// the header, then pieces of whole lines of about 64 kB, on the calling
// thread.
void writeForcGrid(const ForcDistribution& distribution, const std::function<void(std::string_view)>& sink,
    unsigned threads = 1);
// The same on the threads of a pool that the run keeps.
void writeForcGrid(const ForcDistribution& distribution, const std::function<void(std::string_view)>& sink,
    WorkerPool& pool);
std::string forcGridCsv(const ForcDistribution& distribution, unsigned threads = 1);
// The distribution of a grid, as computeForcDistribution makes it, and its
// CSV, the bytes of writeForcGrid, at once: each piece goes to the sink (on
// the calling thread) as soon as its rows are fitted, so that the writing
// goes on beside the fits.
ForcDistribution computeForcDistributionWithGrid(const ForcGrid& grid, const ForcSmoothing& smoothing,
    const std::function<void(std::string_view)>& sink, WorkerPool& pool);

} // namespace hysgraf
