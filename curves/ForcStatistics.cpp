#include "curves/ForcStatistics.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "common/ShortestNumber.h"
#include "curves/WorkerPool.h"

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

// The longest shortest form of a double ("-2.2250738585072014e-308").
constexpr std::size_t longestNumber = 24;
constexpr std::size_t longestLine = 6 * (longestNumber + 1);

char* putShortest(char* at, double value) { return std::to_chars(at, at + longestNumber, value).ptr; }

// The shortest forms of the coordinates, each value formatted once: over a
// regular grid Bc and Bu take a few hundred values where there are tens of
// thousands of nodes. A slot holds the last value whose bits led to it; a
// value that meets another in its slot is formatted anew, so the text never
// depends on what the cache met.
class CoordinateTexts {
public:
    CoordinateTexts() : slots_(slotCount) {}

    char* put(char* at, double value)
    {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        Slot& slot = slots_[(bits * 0x9E3779B97F4A7C15ull) >> (64 - slotBits)];
        if (slot.length == 0 || slot.bits != bits) {
            slot.bits = bits;
            slot.length = static_cast<unsigned char>(putShortest(slot.text, value) - slot.text);
        }
        return std::copy_n(slot.text, slot.length, at);
    }

private:
    static constexpr int slotBits = 11;
    static constexpr std::size_t slotCount = std::size_t{1} << slotBits;
    struct Slot {
        std::uint64_t bits = 0;
        unsigned char length = 0;
        char text[longestNumber];
    };
    std::vector<Slot> slots_;
};

// The text of one piece of the CSV: its bytes, and what went wrong making it.
struct Piece {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::exception_ptr failure;
};

// A made piece to the sink (or what went wrong making it, thrown), its
// bytes let go.
void handOn(Piece& piece, const std::function<void(std::string_view)>& sink)
{
    if (piece.failure)
        std::rethrow_exception(piece.failure);
    if (piece.size > 0)
        sink(std::string_view(piece.bytes.get(), piece.size));
    piece.bytes.reset();
}

// Grid rows a piece of the CSV, for pieces of about 64 kB (a row is at most
// some 80 bytes a node).
std::size_t rowsAPiece(std::size_t columns)
{
    return std::max<std::size_t>(1, (1 << 16) / std::max<std::size_t>(1, columns * 80));
}

std::size_t rowsAPiece(const ForcDistribution& distribution) { return rowsAPiece(distribution.columns); }

constexpr std::string_view gridHeader = "bc_T,bu_T,ba_T,bb_T,rho,rho_se\n";

// The shortest forms of the Bb nodes, the same for every grid row.
std::vector<std::string> bbColumnTexts(std::size_t columns, double bbFirst, double bbStep)
{
    std::vector<std::string> texts(columns);
    for (std::size_t j = 0; j < columns; ++j)
        appendShortest(texts[j], bbFirst + static_cast<double>(j) * bbStep);
    return texts;
}

// The CSV rows of grid rows [first, last), the Bb column's texts given.
void formatRows(const ForcDistribution& distribution, const std::vector<std::string>& bbTexts, std::size_t first,
    std::size_t last, CoordinateTexts& coordinates, Piece& piece)
{
    std::size_t nodes = 0;
    for (std::size_t i = first; i < last; ++i)
        for (std::size_t j = 0; j < distribution.columns; ++j)
            nodes += distribution.defined(i, j) ? 1 : 0;
    piece.bytes = std::make_unique_for_overwrite<char[]>(nodes * longestLine);
    char* at = piece.bytes.get();
    for (std::size_t i = first; i < last; ++i) {
        char baText[longestNumber];
        const std::size_t baLength = static_cast<std::size_t>(putShortest(baText, distribution.ba(i)) - baText);
        for (std::size_t j = 0; j < distribution.columns; ++j) {
            if (!distribution.defined(i, j))
                continue;
            at = coordinates.put(at, distribution.bc(i, j));
            *at++ = ',';
            at = coordinates.put(at, distribution.bu(i, j));
            *at++ = ',';
            at = std::copy_n(baText, baLength, at);
            *at++ = ',';
            at = std::copy(bbTexts[j].begin(), bbTexts[j].end(), at);
            *at++ = ',';
            at = putShortest(at, distribution.rho(i, j));
            *at++ = ',';
            at = putShortest(at, distribution.standardError(i, j));
            *at++ = '\n';
        }
    }
    piece.size = static_cast<std::size_t>(at - piece.bytes.get());
}

} // namespace

void writeForcGrid(const ForcDistribution& distribution, const std::function<void(std::string_view)>& sink,
    unsigned threads)
{
    if (threads == 0)
        threads = availableCores();
    // Threads enough for a few pieces each.
    const std::size_t pieceCount = (distribution.rows + rowsAPiece(distribution) - 1) / rowsAPiece(distribution);
    WorkerPool pool(static_cast<unsigned>(std::clamp<std::size_t>(pieceCount / 4, 1, threads)));
    pool.awaitStarted();
    writeForcGrid(distribution, sink, pool);
}

void writeForcGrid(const ForcDistribution& distribution, const std::function<void(std::string_view)>& sink,
    WorkerPool& pool)
{
    sink(gridHeader);
    const std::vector<std::string> bbTexts =
        bbColumnTexts(distribution.columns, distribution.bbFirst, distribution.bbStep);
    // Pieces of whole grid rows, formatted by the workers as they come and
    // handed on in order by worker 0 (the caller) as soon as each is ready,
    // worker 0 formatting too while the next piece is not: the same bytes
    // whatever the threads, and the writing of one piece goes on while the
    // next ones are made. Worker 0 waits only for a piece another worker has
    // taken, and a worker that has taken one finishes it without waiting.
    const std::size_t rows = rowsAPiece(distribution);
    const std::size_t pieceCount = (distribution.rows + rows - 1) / rows;
    std::vector<Piece> pieces(pieceCount);
    std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[pieceCount]);
    for (std::size_t k = 0; k < pieceCount; ++k)
        ready[k].store(false, std::memory_order_relaxed);
    std::atomic<std::size_t> nextPiece{0};
    // Formats the next piece nobody has taken; false when none is left.
    const auto formatOne = [&](CoordinateTexts& coordinates) {
        const std::size_t k = nextPiece++;
        if (k >= pieceCount)
            return false;
        try {
            const std::size_t first = k * rows;
            formatRows(distribution, bbTexts, first, std::min(distribution.rows, first + rows), coordinates,
                pieces[k]);
        } catch (...) {
            pieces[k].failure = std::current_exception();
        }
        ready[k].store(true, std::memory_order_release);
        ready[k].notify_one();
        return true;
    };
    pool.run([&](unsigned worker) {
        if (nextPiece.load() >= pieceCount && worker != 0)
            return;
        CoordinateTexts coordinates;
        if (worker != 0) {
            while (formatOne(coordinates)) {
            }
            return;
        }
        try {
            for (std::size_t k = 0; k < pieceCount; ++k) {
                while (!ready[k].load(std::memory_order_acquire))
                    if (!formatOne(coordinates))
                        ready[k].wait(false, std::memory_order_acquire);
                handOn(pieces[k], sink);
            }
        } catch (...) {
            // The other workers finish the pieces they took and find none left.
            nextPiece = pieceCount;
            throw;
        }
    });
}

ForcDistribution computeForcDistributionWithGrid(const ForcGrid& grid, const ForcSmoothing& smoothing,
    const std::function<void(std::string_view)>& sink, WorkerPool& pool)
{
    sink(gridHeader);
    const std::vector<std::string> bbTexts = bbColumnTexts(grid.columns, grid.bbFirst, grid.bbStep);
    // The pieces of writeForcGrid, each formatted by the worker that fits
    // its last row, and written in order by worker 0 (the caller) between
    // the rows it fits and, when it has no more, as the others' come.
    const std::size_t rows = rowsAPiece(grid.columns);
    const std::size_t pieceCount = (grid.rows + rows - 1) / rows;
    std::vector<Piece> pieces(pieceCount);
    std::unique_ptr<std::atomic<std::size_t>[]> rowsLeft(new std::atomic<std::size_t>[pieceCount]);
    std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[pieceCount]);
    for (std::size_t k = 0; k < pieceCount; ++k) {
        rowsLeft[k].store(std::min(grid.rows, (k + 1) * rows) - k * rows, std::memory_order_relaxed);
        ready[k].store(false, std::memory_order_relaxed);
    }
    std::vector<std::unique_ptr<CoordinateTexts>> coordinates(pool.size());
    std::size_t nextWritten = 0;
    const auto writeReady = [&] {
        for (; nextWritten < pieceCount && ready[nextWritten].load(std::memory_order_acquire); ++nextWritten)
            handOn(pieces[nextWritten], sink);
    };
    ForcDistribution distribution = computeForcDistribution(grid, smoothing, pool,
        [&](const ForcDistribution& fitted, std::size_t row, unsigned worker) {
            if (row == forcNoRowFitted) {
                writeReady();
                return;
            }
            const std::size_t k = row / rows;
            // The last of a piece's rows to be fitted sees all of them.
            if (rowsLeft[k].fetch_sub(1, std::memory_order_acq_rel) == 1) {
                try {
                    if (!coordinates[worker])
                        coordinates[worker] = std::make_unique<CoordinateTexts>();
                    formatRows(fitted, bbTexts, k * rows, std::min(grid.rows, (k + 1) * rows), *coordinates[worker],
                        pieces[k]);
                } catch (...) {
                    pieces[k].failure = std::current_exception();
                }
                ready[k].store(true, std::memory_order_release);
            }
            if (worker == 0)
                writeReady();
        });
    // Every row is fitted: every piece is made.
    writeReady();
    return distribution;
}

std::string forcGridCsv(const ForcDistribution& distribution, unsigned threads)
{
    std::string csv;
    writeForcGrid(distribution, [&](std::string_view piece) { csv += piece; }, threads);
    return csv;
}

} // namespace hysgraf
