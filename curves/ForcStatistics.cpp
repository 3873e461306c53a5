#include "curves/ForcStatistics.h"

#include <cmath>
#include <optional>
#include <atomic>
#include <thread>
#include <algorithm>

#include "common/ShortestNumber.h"

namespace hysgraf {
namespace {

// A position on one axis of the grid: the node below it and the weight of
// the node above; a position within a millionth of a step of a node is on it.
struct AxisPosition {
    std::size_t below = 0;
    double above = 0; // 0: on the node `below`
};

std::optional<AxisPosition> axisPosition(double value, double first, double step, std::size_t count)
{
    const double f = (value - first) / step;
    const double nearest = std::round(f);
    if (std::fabs(f - nearest) < 1e-6) {
        if (nearest < 0 || nearest > static_cast<double>(count) - 1)
            return std::nullopt;
        return AxisPosition{static_cast<std::size_t>(nearest), 0};
    }
    const double below = std::floor(f);
    if (below < 0 || below + 1 > static_cast<double>(count) - 1)
        return std::nullopt;
    return AxisPosition{static_cast<std::size_t>(below), f - below};
}

// Where the cut falls to `level` walking from the peak sample in one
// direction; the samples must follow each other without a gap.
std::optional<double> halfMaximumCrossing(const std::vector<ForcProfilePoint>& cut, std::size_t peak, int direction,
    double level, double spacing)
{
    std::size_t k = peak;
    while (true) {
        if (direction < 0 && k == 0)
            return std::nullopt;
        const std::size_t next = direction < 0 ? k - 1 : k + 1;
        if (next >= cut.size() || std::fabs(std::fabs(cut[next].coordinate - cut[k].coordinate) - spacing) > 1e-6 * spacing)
            return std::nullopt;
        if (cut[next].rho < level) {
            const double t = (cut[k].rho - level) / (cut[k].rho - cut[next].rho);
            return cut[k].coordinate + t * (cut[next].coordinate - cut[k].coordinate);
        }
        k = next;
    }
}

void appendNumber(std::string& text, double value) { appendShortest(text, value); }

} // namespace

bool sampleForc(const ForcDistribution& distribution, double bc, double bu, ForcProfilePoint& sample)
{
    const auto row = axisPosition(bu - bc, distribution.baFirst, distribution.baStep, distribution.rows);
    const auto column = axisPosition(bu + bc, distribution.bbFirst, distribution.bbStep, distribution.columns);
    if (!row || !column)
        return false;
    double rho = 0, error = 0;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            const double w = (a ? row->above : 1 - row->above) * (b ? column->above : 1 - column->above);
            if (w == 0)
                continue;
            const std::size_t i = row->below + static_cast<std::size_t>(a), j = column->below + static_cast<std::size_t>(b);
            if (!distribution.defined(i, j))
                return false;
            rho += w * distribution.rho(i, j);
            // The errors of neighbouring fits are strongly correlated (their
            // windows overlap); their weighted mean is the honest bound.
            error += w * distribution.standardError(i, j);
        }
    sample = {0, rho, error};
    return true;
}

ForcSummary summarizeForc(const ForcDistribution& distribution, double peakFromBc)
{
    ForcSummary summary;
    const double cell = distribution.baStep * distribution.bbStep;
    std::size_t peakRow = 0, peakColumn = 0;
    for (std::size_t i = 0; i < distribution.rows; ++i)
        for (std::size_t j = 0; j < distribution.columns; ++j) {
            if (!distribution.defined(i, j))
                continue;
            const double rho = distribution.rho(i, j);
            summary.sum += rho * cell;
            if (rho > summary.peakRho && distribution.bc(i, j) >= peakFromBc - 1e-9 * distribution.bbStep) {
                summary.peakFound = true;
                summary.peakRho = rho;
                peakRow = i;
                peakColumn = j;
            }
        }

    const double spacing = distribution.bbStep / 2;
    if (distribution.rows > 0 && distribution.columns > 0) {
        const double bcLast = (distribution.bb(distribution.columns - 1) - distribution.baFirst) / 2;
        for (long k = 0; static_cast<double>(k) * spacing <= bcLast + 1e-6 * spacing; ++k) {
            ForcProfilePoint sample;
            const double bc = static_cast<double>(k) * spacing;
            if (sampleForc(distribution, bc, 0, sample)) {
                sample.coordinate = bc;
                summary.ridge.push_back(sample);
            }
        }
    }
    if (!summary.peakFound)
        return summary;

    summary.peakBa = distribution.ba(peakRow);
    summary.peakBb = distribution.bb(peakColumn);
    summary.peakBc = distribution.bc(peakRow, peakColumn);
    summary.peakBu = distribution.bu(peakRow, peakColumn);

    // The cut: from the lowest Bu the grid reaches at this Bc to the highest.
    const double buLow = std::max(distribution.baFirst + summary.peakBc, distribution.bbFirst - summary.peakBc);
    const double buHigh = std::min(distribution.ba(distribution.rows - 1) + summary.peakBc,
        distribution.bb(distribution.columns - 1) - summary.peakBc);
    const long down = static_cast<long>(std::floor((summary.peakBu - buLow) / spacing + 1e-6));
    const long up = static_cast<long>(std::floor((buHigh - summary.peakBu) / spacing + 1e-6));
    std::size_t peakSample = 0;
    for (long k = -down; k <= up; ++k) {
        ForcProfilePoint sample;
        const double bu = summary.peakBu + static_cast<double>(k) * spacing;
        if (!sampleForc(distribution, summary.peakBc, bu, sample))
            continue;
        sample.coordinate = bu;
        if (k == 0)
            peakSample = summary.cut.size();
        summary.cut.push_back(sample);
    }
    const double level = summary.peakRho / 2;
    const auto below = halfMaximumCrossing(summary.cut, peakSample, -1, level, spacing);
    const auto above = halfMaximumCrossing(summary.cut, peakSample, +1, level, spacing);
    if (below && above) {
        summary.halfWidthFound = true;
        summary.ridgeHalfWidth = (*above - *below) / 2;
    }
    return summary;
}

namespace {

// The CSV rows of grid rows [first, last).
std::string gridRows(const ForcDistribution& distribution, std::size_t first, std::size_t last)
{
    std::string text;
    for (std::size_t i = first; i < last; ++i)
        for (std::size_t j = 0; j < distribution.columns; ++j) {
            if (!distribution.defined(i, j))
                continue;
            for (const double value : {distribution.bc(i, j), distribution.bu(i, j), distribution.ba(i),
                     distribution.bb(j), distribution.rho(i, j)}) {
                appendNumber(text, value);
                text += ',';
            }
            appendNumber(text, distribution.standardError(i, j));
            text += '\n';
        }
    return text;
}

} // namespace

void writeForcGrid(const ForcDistribution& distribution, const std::function<void(std::string_view)>& sink,
    unsigned threads)
{
    sink("bc_T,bu_T,ba_T,bb_T,rho,rho_se\n");
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    // Pieces of whole grid rows, about 64 kB each (a row is at most some 80
    // bytes a node), formatted by the threads as they come and handed on in
    // order: the same bytes whatever the threads.
    const std::size_t rowsAPiece = std::max<std::size_t>(1, (1 << 16) / std::max<std::size_t>(1, distribution.columns * 80));
    const std::size_t pieceCount = (distribution.rows + rowsAPiece - 1) / rowsAPiece;
    threads = static_cast<unsigned>(std::clamp<std::size_t>(pieceCount / 4, 1, threads));
    std::vector<std::string> pieces(pieceCount);
    std::atomic<std::size_t> nextPiece{0};
    const auto format = [&] {
        for (std::size_t k = nextPiece++; k < pieceCount; k = nextPiece++) {
            const std::size_t first = k * rowsAPiece;
            pieces[k] = gridRows(distribution, first, std::min(distribution.rows, first + rowsAPiece));
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(format);
    format();
    for (std::thread& thread : pool)
        thread.join();
    for (const std::string& piece : pieces)
        if (!piece.empty())
            sink(piece);
}

std::string forcGridCsv(const ForcDistribution& distribution, unsigned threads)
{
    std::string csv;
    writeForcGrid(distribution, [&](std::string_view piece) { csv += piece; }, threads);
    return csv;
}

} // namespace hysgraf
