#include "curves/ForcDistribution.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include <Eigen/Dense>

#include "common/FatalError.h"
#include "curves/WorkerPool.h"

namespace hysgraf {
namespace {

constexpr Location smoothingSite{0x8100, 0x0010};
constexpr Location variforcSite{0x8100, 0x0011};

constexpr int largestFactor = 50;
constexpr double undefined = std::numeric_limits<double>::quiet_NaN();
// Below this reciprocal condition (of the system in grid steps) the nodes of
// a window do not determine a quadratic surface.
constexpr double smallestReciprocalCondition = 1e-9;

using Matrix6 = Eigen::Matrix<double, 6, 6>;
using Vector6 = Eigen::Matrix<double, 6, 1>;

struct Offset {
    int di = 0; // rows, Ba
    int dj = 0; // columns, Bb
    double weight = 1;
};

Vector6 terms(double x, double y) { return (Vector6() << 1, x, x * x, y, y * y, x * y).finished(); }

struct Fit {
    double rho = undefined;
    double standardError = undefined;
};

// Egli's smooth-edged box: 1 well inside, falling to 0 at |u| = s over the
// last step by two parabolic arcs.
double variforcBox(double u, double s)
{
    const double a = std::fabs(u);
    if (a <= s - 1)
        return 1;
    if (a <= s - 0.5)
        return 1 - 2 * (a - s + 1) * (a - s + 1);
    return 2 * (a - s) * (a - s);
}

double variforcFactor(double s0, double s1, double lambda, double distance)
{
    return std::min((1 - lambda) * s1 + lambda * distance, std::max(s0, distance));
}

// Sums along one row of the grid over the columns of a Pike window, at
// every column the window fits around, of u = M(r, j + y) - M(r, j): the
// square window's sums are then sums of these over its rows, 2 SF + 1
// terms where the window has (2 SF + 1)^2. Each is taken about its own
// row's moment, so that no sum of squares loses digits to the moments'
// size.
// A thread keeps the sums of the 2 SF + 1 rows that the windows of one
// row of nodes cover, row r in slot r mod (2 SF + 1), and fills the next
// row's as it moves down: the memory is its own and small, where sums of
// the whole grid, filled by all threads at once, had them wait on one
// another for the system's page tables at every new page. The arrays are
// left as they come from the allocator: each row's `count` is set at
// every node, and the sums are read only where `count` is a whole window,
// which is where they were written.
struct RowSums {
    std::size_t slots = 0, columns = 0;
    std::unique_ptr<double[]> u0, u1, u2, uu; // sum u, sum y u, sum y^2 u, sum u^2
    std::unique_ptr<int[]> count;             // defined nodes; 0 where M(r, j) is not
    RowSums(std::size_t slotCount, std::size_t columnCount)
        : slots(slotCount)
        , columns(columnCount)
        , u0(std::make_unique_for_overwrite<double[]>(slotCount * columnCount))
        , u1(std::make_unique_for_overwrite<double[]>(slotCount * columnCount))
        , u2(std::make_unique_for_overwrite<double[]>(slotCount * columnCount))
        , uu(std::make_unique_for_overwrite<double[]>(slotCount * columnCount))
        , count(std::make_unique_for_overwrite<int[]>(slotCount * columnCount))
    {
    }
    // Where the sums of row r, column j are.
    std::size_t at(std::size_t r, std::size_t j) const { return (r % slots) * columns + j; }
};

// What one thread keeps between nodes: room for a window, and the solved
// systems of the cut windows met so far, by the set of their defined nodes
// (along the diagonal and the edges the same few sets come back at every
// row). A system is the same function of its set whether it comes from here
// or is solved anew, so the results do not depend on what a thread met.
struct Workspace {
    struct CutSystem {
        bool solvable = false;
        Matrix6 inverse;
    };
    std::vector<double> window;
    std::string mask;
    std::unordered_map<std::string, CutSystem> cutSystems;
    std::optional<RowSums> rowSums; // for the Pike window
};

class Fitter {
public:
    Fitter(const ForcGrid& grid, const ForcSmoothing& smoothing)
        : grid_(grid)
        , smoothing_(smoothing)
        , scale_(-0.5 / (grid.baStep * grid.bbStep))
    {
        if (smoothing.kind == SmoothingKind::Variforc)
            return;
        const int sf = smoothing.factor;
        side_ = 2 * sf + 1;
        // The window as a square of side 2 SF + 1, row by row; LOESS gives
        // the corners outside its ellipse weight 0.
        squareWeights_.resize(side_ * side_);
        for (int di = -sf; di <= sf; ++di)
            for (int dj = -sf; dj <= sf; ++dj) {
                double w = 1;
                if (smoothing.kind == SmoothingKind::Loess) {
                    const double u = std::sqrt(double(di) * di + double(dj) * dj) / sf;
                    w = u < 1 ? std::pow(1 - u * u * u, 3) : 0;
                }
                squareWeights_[static_cast<std::size_t>((di + sf) * side_ + dj + sf)] = w;
                if (w > 0)
                    window_.push_back({di, dj, w});
            }
        // Each node's share of the system and of the right side, for the
        // windows that the grid cuts.
        for (const Offset& o : window_) {
            for (int p = 0; p <= 4; ++p)
                for (int q = 0; q <= 4 - p; ++q)
                    windowMoments_.push_back(o.weight * std::pow(o.di, p) * std::pow(o.dj, q));
            windowTerms_.push_back(o.weight * terms(o.di, o.dj));
        }
        // The full window's system is the same at every node it fits in:
        // its solution is a fixed matrix on the moments.
        fullSystem_.setZero();
        for (const Offset& o : window_) {
            const Vector6 t = terms(o.di, o.dj);
            fullSystem_.noalias() += o.weight * t * t.transpose();
        }
        const Matrix6 inverse = fullSystem_.inverse();
        fullInverse_ = inverse;
        fullVariance_ = inverse(5, 5);
        fullSolution_.resize(6, side_ * side_);
        for (int di = -sf; di <= sf; ++di)
            for (int dj = -sf; dj <= sf; ++dj) {
                const Eigen::Index k = (di + sf) * side_ + dj + sf;
                fullSolution_.col(k) = squareWeights_[static_cast<std::size_t>(k)] * (inverse * terms(di, dj));
            }
    }

    bool separable() const { return smoothing_.kind == SmoothingKind::Pike; }

    void fillRowSums(std::size_t r, RowSums& sums) const
    {
        const long sf = smoothing_.factor;
        const long columns = static_cast<long>(grid_.columns);
        const double* row = &grid_.moment[r * grid_.columns];
        std::fill_n(&sums.count[sums.at(r, 0)], grid_.columns, 0);
        for (long j = sf; j + sf < columns; ++j) {
            const double c = row[j];
            if (!std::isfinite(c))
                continue;
            double u0 = 0, u1 = 0, u2 = 0, uu = 0;
            int count = 0;
            for (long y = -sf; y <= sf; ++y) {
                const double m = row[j + y];
                if (!std::isfinite(m))
                    continue;
                const double u = m - c;
                const double yd = static_cast<double>(y);
                u0 += u;
                u1 += yd * u;
                u2 += yd * yd * u;
                uu += u * u;
                ++count;
            }
            const std::size_t n = sums.at(r, static_cast<std::size_t>(j));
            sums.u0[n] = u0;
            sums.u1[n] = u1;
            sums.u2[n] = u2;
            sums.uu[n] = uu;
            sums.count[n] = count;
        }
    }

    Workspace workspace() const
    {
        Workspace w;
        w.window.resize(static_cast<std::size_t>(side_ * side_));
        w.mask.resize((window_.size() + 7) / 8);
        if (separable())
            w.rowSums.emplace(static_cast<std::size_t>(side_), grid_.columns);
        return w;
    }

    Fit fit(std::size_t i, std::size_t j, Workspace& workspace) const
    {
        std::vector<double>& scratch = workspace.window;
        const double centre = grid_.at(i, j);
        if (!std::isfinite(centre))
            return {};
        if (smoothing_.kind == SmoothingKind::Variforc)
            return fitVariforc(i, j, centre);
        const long rows = static_cast<long>(grid_.rows), columns = static_cast<long>(grid_.columns);
        const long ii = static_cast<long>(i), jj = static_cast<long>(j);
        const int sf = smoothing_.factor;
        if (workspace.rowSums && ii - sf >= 0 && ii + sf < rows && jj - sf >= 0 && jj + sf < columns) {
            if (const std::optional<Fit> fit = fitFromRowSums(i, j, centre, *workspace.rowSums))
                return *fit;
        } else if (ii - sf >= 0 && ii + sf < rows && jj - sf >= 0 && jj + sf < columns) {
            // The common case: every node of the square defined. The moments
            // less the centre's (so that the sum of squares below keeps its
            // digits), the coefficients as one product, and the residual sum
            // of squares as sum(w v^2) - a'Aa.
            const std::size_t side = static_cast<std::size_t>(side_);
            for (std::size_t r = 0; r < side; ++r)
                std::copy_n(&grid_.moment[(i - sf + r) * grid_.columns + j - sf], side, &scratch[r * side]);
            Eigen::Map<Eigen::VectorXd> values(scratch.data(), static_cast<Eigen::Index>(scratch.size()));
            values.array() -= centre;
            if (std::isfinite((values.array() * 0.0).sum())) {
                const Vector6 coefficients = fullSolution_ * values;
                const double squares = (Eigen::Map<const Eigen::ArrayXd>(squareWeights_.data(), values.size())
                    * values.array().square()).sum();
                const double residuals = std::max(0.0, squares - coefficients.dot(fullSystem_ * coefficients));
                const double variance = residuals / static_cast<double>(window_.size() - 6) * fullVariance_;
                return {scale_ * coefficients(5), std::fabs(scale_) * std::sqrt(variance)};
            }
        }
        // A window cut by the grid's edges or by undefined nodes: its set of
        // defined nodes, the right side and the sum of squares in one pass.
        std::string& mask = workspace.mask;
        std::fill(mask.begin(), mask.end(), '\0');
        Vector6 b = Vector6::Zero();
        double squares = 0;
        std::size_t count = 0;
        for (std::size_t k = 0; k < window_.size(); ++k) {
            const long r = ii + window_[k].di, c = jj + window_[k].dj;
            if (r < 0 || r >= rows || c < 0 || c >= columns)
                continue;
            const double m = grid_.at(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
            if (!std::isfinite(m))
                continue;
            const double v = m - centre;
            b.noalias() += v * windowTerms_[k];
            squares += window_[k].weight * v * v;
            mask[k / 8] = static_cast<char>(mask[k / 8] | (1 << (k % 8)));
            ++count;
        }
        if (count < std::max<std::size_t>(7, (window_.size() + 1) / 2))
            return {};
        auto found = workspace.cutSystems.find(mask);
        if (found == workspace.cutSystems.end()) {
            // Bounded, whatever the grid's holes.
            if (workspace.cutSystems.size() >= 4096)
                workspace.cutSystems.clear();
            found = workspace.cutSystems.emplace(mask, cutSystem(mask)).first;
        }
        if (!found->second.solvable)
            return {};
        const Matrix6& inverse = found->second.inverse;
        const Vector6 coefficients = inverse * b;
        const double residuals = std::max(0.0, squares - coefficients.dot(b));
        const double variance = residuals / static_cast<double>(count - 6) * inverse(5, 5);
        if (!std::isfinite(coefficients(5)) || !(variance >= 0))
            return {};
        return {scale_ * coefficients(5), std::fabs(scale_) * std::sqrt(variance)};
    }

    Workspace::CutSystem cutSystem(const std::string& mask) const
    {
        double moments[15] = {};
        for (std::size_t k = 0; k < window_.size(); ++k)
            if (mask[k / 8] & (1 << (k % 8)))
                for (int q = 0; q < 15; ++q)
                    moments[q] += windowMoments_[k * 15 + static_cast<std::size_t>(q)];
        Workspace::CutSystem system;
        const Eigen::LDLT<Matrix6> ldlt(systemOf(moments));
        if (ldlt.info() != Eigen::Success || !(ldlt.rcond() > smallestReciprocalCondition))
            return system;
        system.solvable = true;
        system.inverse = ldlt.solve(Matrix6::Identity());
        return system;
    }

private:
    // The whole Pike window from the row sums: v = M - centre is u plus
    // d = M(i + x, j) - centre on each row.
    std::optional<Fit> fitFromRowSums(std::size_t i, std::size_t j, double centre, const RowSums& sums) const
    {
        const int sf = smoothing_.factor;
        const int side = 2 * sf + 1;
        for (int x = -sf; x <= sf; ++x)
            if (sums.count[sums.at(i + x, j)] != side)
                return std::nullopt;
        const double sideD = side;
        const double y2 = static_cast<double>(sf) * (sf + 1) * (2 * sf + 1) / 3; // sum of y^2
        double squares = 0;
        Vector6 b = Vector6::Zero(); // over 1, x, x^2, y, y^2, xy
        for (int x = -sf; x <= sf; ++x) {
            const std::size_t n = sums.at(i + x, j);
            const double d = grid_.moment[(i + x) * grid_.columns + j] - centre;
            const double xd = x;
            squares += sums.uu[n] + 2 * d * sums.u0[n] + sideD * d * d;
            const double e0 = sums.u0[n] + sideD * d;
            b(0) += e0;
            b(1) += xd * e0;
            b(2) += xd * xd * e0;
            b(3) += sums.u1[n];
            b(4) += sums.u2[n] + d * y2;
            b(5) += xd * sums.u1[n];
        }
        const Vector6 coefficients = fullInverse_ * b;
        const double residuals = std::max(0.0, squares - coefficients.dot(b));
        const double variance = residuals / static_cast<double>(window_.size() - 6) * fullVariance_;
        return Fit{scale_ * coefficients(5), std::fabs(scale_) * std::sqrt(variance)};
    }

    // The weighted least squares over the nodes that `visit` hands to its
    // callback as (x, y, weight, moment less the centre's), in one pass:
    // the system is made of the 15 weighted moments sum(w x^p y^q), p + q
    // <= 4, and the residual sum of squares is sum(w v^2) - a'b. The full
    // window's size is read after the pass (VARIFORC counts it there).
    template<typename Visit>
    Fit solve(const Visit& visit, const std::size_t& fullCount) const
    {
        double moments[15] = {};
        Vector6 b = Vector6::Zero();
        double squares = 0;
        std::size_t count = 0;
        visit([&](double x, double y, double w, double v) {
            const double xs[5] = {w, w * x, w * x * x, w * x * x * x, w * x * x * x * x};
            const double ys[5] = {1, y, y * y, y * y * y, y * y * y * y};
            for (int p = 0; p <= 4; ++p)
                for (int q = 0; q <= 4 - p; ++q)
                    moments[momentIndex(p, q)] += xs[p] * ys[q];
            b.noalias() += (w * v) * terms(x, y);
            squares += w * v * v;
            ++count;
        });
        return finish(moments, b, squares, count, fullCount);
    }

    // Where sum(w x^p y^q) is kept among the 15 moments with p + q <= 4.
    static constexpr int momentIndex(int p, int q) { return p * (11 - p) / 2 + q; }

    static Matrix6 systemOf(const double (&moments)[15])
    {
        // The powers of x and y in each term of the polynomial.
        constexpr int px[6] = {0, 1, 2, 0, 0, 1};
        constexpr int py[6] = {0, 0, 0, 1, 2, 1};
        Matrix6 a;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c)
                a(r, c) = moments[momentIndex(px[r] + px[c], py[r] + py[c])];
        return a;
    }

    Fit finish(const double (&moments)[15], const Vector6& b, double squares, std::size_t count,
        std::size_t fullCount) const
    {
        if (count < std::max<std::size_t>(7, (fullCount + 1) / 2))
            return {};
        const Eigen::LDLT<Matrix6> ldlt(systemOf(moments));
        if (ldlt.info() != Eigen::Success || !(ldlt.rcond() > smallestReciprocalCondition))
            return {};
        Eigen::Matrix<double, 6, 2> right;
        right << b, Vector6::Unit(5);
        const Eigen::Matrix<double, 6, 2> solution = ldlt.solve(right);
        const double residuals = std::max(0.0, squares - solution.col(0).dot(b));
        const double variance = residuals / static_cast<double>(count - 6) * solution(5, 1);
        if (!std::isfinite(solution(5, 0)) || !(variance >= 0))
            return {};
        return {scale_ * solution(5, 0), std::fabs(scale_) * std::sqrt(variance)};
    }

    Fit fitVariforc(std::size_t i, std::size_t j, double centre) const
    {
        const VariforcFactors& f = smoothing_.variforc;
        const double step = grid_.bbStep;
        const double bc = (grid_.bb(j) - grid_.ba(i)) / 2, bu = (grid_.ba(i) + grid_.bb(j)) / 2;
        const double sc = variforcFactor(f.sc0, f.sc1, f.lambda, std::fabs(bc) / step);
        const double su = variforcFactor(f.sb0, f.sb1, f.lambda, std::fabs(bu) / step);
        const long reachRows = static_cast<long>(std::ceil((sc + su) * step / grid_.baStep));
        const long reachColumns = static_cast<long>(std::ceil(sc + su));
        const long rows = static_cast<long>(grid_.rows), columns = static_cast<long>(grid_.columns);
        const long ii = static_cast<long>(i), jj = static_cast<long>(j);
        std::size_t fullCount = 0;
        const auto visit = [&](const auto& use) {
            fullCount = 0;
            for (long di = -reachRows; di <= reachRows; ++di)
                for (long dj = -reachColumns; dj <= reachColumns; ++dj) {
                    const double dba = static_cast<double>(di) * grid_.baStep, dbb = static_cast<double>(dj) * step;
                    const double uc = (dbb - dba) / 2 / step, uu = (dba + dbb) / 2 / step;
                    if (!(std::fabs(uc) < sc && std::fabs(uu) < su))
                        continue;
                    ++fullCount;
                    const long r = ii + di, c = jj + dj;
                    if (r < 0 || r >= rows || c < 0 || c >= columns)
                        continue;
                    const double m = grid_.at(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
                    const double w = variforcBox(uc, sc) * variforcBox(uu, su);
                    if (std::isfinite(m) && w > 0)
                        use(static_cast<double>(di), static_cast<double>(dj), w, m - centre);
                }
        };
        return solve(visit, fullCount);
    }

    const ForcGrid& grid_;
    ForcSmoothing smoothing_;
    double scale_;
    std::vector<Offset> window_; // the nodes of weight above 0
    int side_ = 0;
    std::vector<double> squareWeights_;
    Matrix6 fullSystem_ = Matrix6::Zero();
    Matrix6 fullInverse_ = Matrix6::Zero();
    std::vector<double> windowMoments_; // 15 a node of the window, in momentIndex order
    std::vector<Vector6> windowTerms_;
    Eigen::Matrix<double, 6, Eigen::Dynamic> fullSolution_;
    double fullVariance_ = 0;
};

void checkSmoothing(const ForcSmoothing& smoothing)
{
    if (smoothing.kind != SmoothingKind::Variforc) {
        if (smoothing.factor < 1 || smoothing.factor > largestFactor)
            throw FatalError(ErrorCode::IllegalFunctionCall, smoothingSite,
                "in the FORC smoothing: SF " + std::to_string(smoothing.factor) + ", not 1 to 50");
        return;
    }
    const VariforcFactors& f = smoothing.variforc;
    const auto factor = [](double s) { return s >= 1 && s <= largestFactor; };
    if (!(factor(f.sc0) && factor(f.sc1) && factor(f.sb0) && factor(f.sb1) && f.sc0 <= f.sc1 && f.sb0 <= f.sb1
            && f.lambda >= 0 && f.lambda <= 1))
        throw FatalError(ErrorCode::IllegalFunctionCall, variforcSite,
            "in the VARIFORC smoothing: factors 1 to 50 with Sc0 <= Sc1, Sb0 <= Sb1, lambda 0 to 1");
}

} // namespace

unsigned forcThreads(const ForcGrid& grid, unsigned threads)
{
    if (threads == 0)
        threads = availableCores();
    // A thread for every few thousand nodes at most: below that, starting
    // one costs more than it saves.
    return static_cast<unsigned>(std::clamp<std::size_t>(grid.rows * grid.columns / 4096, 1, std::max(1u, threads)));
}

ForcDistribution computeForcDistribution(const ForcGrid& grid, const ForcSmoothing& smoothing, unsigned threads)
{
    checkSmoothing(smoothing);
    WorkerPool pool(forcThreads(grid, threads));
    pool.awaitStarted();
    return computeForcDistribution(grid, smoothing, pool);
}

ForcDistribution computeForcDistribution(const ForcGrid& grid, const ForcSmoothing& smoothing, WorkerPool& pool)
{
    return computeForcDistribution(grid, smoothing, pool, nullptr);
}

ForcDistribution computeForcDistribution(const ForcGrid& grid, const ForcSmoothing& smoothing, WorkerPool& pool,
    const ForcRowFitted& rowFitted)
{
    checkSmoothing(smoothing);
    ForcDistribution result;
    result.rows = grid.rows;
    result.columns = grid.columns;
    result.baFirst = grid.baFirst;
    result.baStep = grid.baStep;
    result.bbFirst = grid.bbFirst;
    result.bbStep = grid.bbStep;
    result.smoothing = smoothing;
    // Every node is written by the fits below.
    result.rhoValues.resize(grid.rows * grid.columns);
    result.standardErrors.resize(grid.rows * grid.columns);

    Fitter fitter(grid, smoothing);
    // Rows are handed out in runs of a few, about two runs a thread; a
    // thread fills the row sums of a run's first row's windows, then one
    // row more before each row it fits. Every row's results depend on the
    // grid alone, never on which thread or in what order.
    const std::size_t reach = fitter.separable() ? static_cast<std::size_t>(smoothing.factor) : 0;
    const std::size_t run = std::max<std::size_t>(1, (grid.rows + 2 * pool.size() - 1) / (2 * pool.size()));
    const std::size_t runs = (grid.rows + run - 1) / run;
    std::atomic<std::size_t> nextRun{0};
    // Runs handed out and runs ended (fitted, or given up on a failure):
    // worker 0, out of runs, waits on these to hand on rows as they come.
    std::atomic<std::size_t> runsTaken{0}, runsEnded{0};
    const auto takeRun = [&] {
        const std::size_t k = nextRun++;
        if (k < runs)
            ++runsTaken;
        return k;
    };
    struct RunEnd {
        std::atomic<std::size_t>& ended;
        ~RunEnd()
        {
            ++ended;
            ended.notify_all();
        }
    };
    pool.run([&](unsigned worker) {
        try {
            std::optional<Workspace> workspace;
            for (std::size_t k = takeRun(); k < runs; k = takeRun()) {
                const RunEnd end{runsEnded};
                if (!workspace)
                    workspace = fitter.workspace();
                const std::size_t first = k * run, last = std::min(grid.rows, first + run);
                if (workspace->rowSums)
                    for (std::size_t r = first > reach ? first - reach : 0; r < std::min(grid.rows, first + reach); ++r)
                        fitter.fillRowSums(r, *workspace->rowSums);
                for (std::size_t i = first; i < last; ++i) {
                    if (workspace->rowSums && i + reach < grid.rows)
                        fitter.fillRowSums(i + reach, *workspace->rowSums);
                    for (std::size_t j = 0; j < grid.columns; ++j) {
                        const Fit fit = fitter.fit(i, j, *workspace);
                        result.rhoValues[i * grid.columns + j] = fit.rho;
                        result.standardErrors[i * grid.columns + j] = fit.standardError;
                    }
                    if (rowFitted)
                        rowFitted(result, i, worker);
                }
            }
            if (rowFitted && worker == 0)
                for (;;) {
                    const std::size_t ended = runsEnded.load();
                    rowFitted(result, forcNoRowFitted, 0);
                    if (ended >= runsTaken.load())
                        break;
                    runsEnded.wait(ended);
                }
        } catch (...) {
            // No run is handed out after this.
            nextRun = runs;
            throw;
        }
    });
    return result;
}

} // namespace hysgraf
