#pragma once
// The FORC distribution rho(Ba, Bb) = -1/2 d2M/dBa dBb on a prepared grid.
//
//     const ForcGrid grid = prepareForcGrid(curves, {});
//     ForcSmoothing smoothing;                 // Pike et al. (1999), SF 3
//     smoothing.factor = 5;
//     const ForcDistribution rho = computeForcDistribution(grid, smoothing, 0);  // 0: every core
//     if (rho.defined(i, j)) use(rho.rho(i, j), rho.standardError(i, j));
//
// At every defined node of the grid a second-order polynomial
//     M = a1 + a2 x + a3 x^2 + a4 y + a5 y^2 + a6 x y
// (x, y the offsets in Ba and Bb, in grid steps) is fitted by weighted least
// squares to the defined nodes of a window around it; rho = -a6 / (2 dBa dBb).
// The windows:
//   Pike          the square of (2 SF + 1)^2 nodes, every node of weight 1
//                 (Pike, Roberts and Verosub 1999);
//   Loess         the nodes within SF steps (an ellipse in steps of Ba and
//                 Bb), of tricube weight (1 - u^3)^3, u the distance over
//                 SF: the locally weighted regression of Harrison and
//                 Feinberg (2008), with the window of PmagPy's forc.py;
//   Variforc      Egli's (2013) variable smoothing, in the reading of
//                 FORCsensei: smoothing factors along Bc and Bu that grow
//                 away from the axes, s(B) = min((1 - lambda) s1 + lambda |B|/dB,
//                 max(s0, |B|/dB)) with sc at the node's Bc and su at its Bu,
//                 the nodes with |dBc|/dB < sc and |dBu|/dB < su, weighted by
//                 the product of Egli's smooth-edged box in each direction.
// A node's fit needs at least half the nodes of its full window (7 at the
// least) and a well-conditioned system; the node is undefined otherwise, as
// is every node whose moment is undefined (Bb < Ba, outside the measured
// span). The standard error of rho takes the weights as precisions, as
// FORCsensei does: s^2 = sum(w r^2) / (n - 6), Var(a) = s^2 (X'WX)^-1, with
// sum(w r^2) formed as sum(w v^2) - a'X'Wv over the moments v less the
// node's own: exact data keep a floor of about 1e-16 of sum(w v^2) there.
//
// The nodes are split over threads by rows; every node is one independent
// fit, so the result does not depend on the number of threads. Bad smoothing
// parameters throw FatalError at segment 0x8100.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "curves/ForcCurves.h"
#include "curves/WorkerPool.h"

namespace hysgraf {

enum class SmoothingKind { Pike, Loess, Variforc };

struct VariforcFactors {
    double sc0 = 3, sc1 = 7; // along Bc: on the Bu axis and far from it
    double sb0 = 3, sb1 = 7; // along Bu (VARIFORC's Sb): on the Bc axis and far from it
    double lambda = 0.1;     // how fast the factors grow away from the axes
};

struct ForcSmoothing {
    SmoothingKind kind = SmoothingKind::Pike;
    int factor = 3; // SF, for Pike and Loess: 1 to 50
    VariforcFactors variforc; // for Variforc: factors 1 to 50, sc0 <= sc1, sb0 <= sb1, lambda 0 to 1
};

// Storage whose resize() leaves new values as the allocator gives them:
// the threads that compute a node write it, and are the first to touch
// its page.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using NodeValues = std::vector<double, UninitializedAllocator<double>>;

struct ForcDistribution {
    std::size_t rows = 0, columns = 0;
    double baFirst = 0, baStep = 0;
    double bbFirst = 0, bbStep = 0;
    // In units of the moment per T^2 (Am^2/T^2 for moments in Am^2); NaN
    // where undefined.
    NodeValues rhoValues;
    NodeValues standardErrors;
    ForcSmoothing smoothing;

    double ba(std::size_t i) const { return baFirst + static_cast<double>(i) * baStep; }
    double bb(std::size_t j) const { return bbFirst + static_cast<double>(j) * bbStep; }
    // Bc = (Bb - Ba) / 2 and Bu = (Ba + Bb) / 2, Pike et al. (1999).
    double bc(std::size_t i, std::size_t j) const { return (bb(j) - ba(i)) / 2; }
    double bu(std::size_t i, std::size_t j) const { return (ba(i) + bb(j)) / 2; }
    bool defined(std::size_t i, std::size_t j) const { return rhoValues[i * columns + j] == rhoValues[i * columns + j]; }
    double rho(std::size_t i, std::size_t j) const { return rhoValues[i * columns + j]; }
    double standardError(std::size_t i, std::size_t j) const { return standardErrors[i * columns + j]; }
};

// threads: 0 for one a core (of those the process may run on).
ForcDistribution computeForcDistribution(const ForcGrid& grid, const ForcSmoothing& smoothing, unsigned threads);
// The same on the threads of a pool that the run keeps for its later steps.
ForcDistribution computeForcDistribution(const ForcGrid& grid, const ForcSmoothing& smoothing, WorkerPool& pool);
// The same, with `rowFitted(distribution, row, worker)` called by the worker
// that fitted a row as soon as the row's values are in place, so that a
// later step can take each row while the others are still being fitted;
// worker 0 (the caller), once out of rows, is called with forcNoRowFitted
// whenever a few more rows are done, until the others are, so that it can
// hand on what they made. Rows are handed out in order; of the
// distribution only the rows already passed to the call may be read, and
// only its grid fields (rows, steps) besides. What the call throws ends the
// fits and is thrown again here.
using ForcRowFitted = std::function<void(const ForcDistribution& distribution, std::size_t row, unsigned worker)>;
inline constexpr std::size_t forcNoRowFitted = static_cast<std::size_t>(-1);
ForcDistribution computeForcDistribution(const ForcGrid& grid, const ForcSmoothing& smoothing, WorkerPool& pool,
    const ForcRowFitted& rowFitted);
// The threads worth starting for the distribution of this grid, at most
// `threads` (0: one a core).
unsigned forcThreads(const ForcGrid& grid, unsigned threads);

} // namespace hysgraf
