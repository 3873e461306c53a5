// The FORC reader and the distribution behind it over arbitrary input: a
// MicroMag FORC file ends in curves that the preparation, the smoothing,
// the summary and the grid rows take without a crash or a hang, or in one
// of the reader's or the preparation's own failures.
//
// The first byte chooses: bit 0 units given, bits 1 and 2 the smoothing
// factor (1 to 4), bit 3 no drift correction, bits 4 and 5 the first point
// (keep, replace, drop), bit 6 the lower branch subtracted, bit 7 VARIFORC.
// The rest is the file, told apart as the program tells it (detectInput):
// a MagIC file of FORC records is read by the MagIC reader
// (input/MagicForc.h), every other through the bytes peeked at.

#include <cmath>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "common/FatalError.h"
#include "curves/ForcCurves.h"
#include "curves/ForcDistribution.h"
#include "curves/ForcStatistics.h"
#include "input/ByteSource.h"
#include "input/ForcFile.h"
#include "input/InputKind.h"
#include "input/MagicForc.h"
#include "input/PeekedSource.h"

using namespace hysgraf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ByteStream input(data, size);
    const auto mode = input.take<std::uint8_t>();
    const std::string text(input.takeText(1 << 20));

    std::optional<ColumnUnits> units;
    if (mode & 1)
        units = ColumnUnits{1e-3, 1e-3};
    MemoryByteSource bytes(text);
    PeekedSource source(bytes);
    // Telling the kind reads a header's cells as numbers, as the table
    // readers do: a number out of range is refused there already.
    bool magic = false;
    try {
        magic = detectInput(source).kind == InputKind::MagicForcTable;
    } catch (const FatalError& error) {
        HYSGRAF_FUZZ_CHECK(error.code() == ErrorCode::Overflow || error.code() == ErrorCode::TypeMismatch,
            "unexpected failure telling the kind %d", static_cast<int>(error.code()));
        return 0;
    }
    ForcFile file;
    try {
        file = magic ? readMagicForcs(source) : readMicroMagForc(source, units);
    } catch (const FatalError& error) {
        const ErrorCode code = error.code();
        HYSGRAF_FUZZ_CHECK(code == ErrorCode::IllegalFunctionCall || code == ErrorCode::InputPastEndOfFile
                || code == ErrorCode::NotANumber || code == ErrorCode::UnknownUnits || code == ErrorCode::UnitsDoNotMatch
                || code == ErrorCode::NotText || code == ErrorCode::LineTooLong
                || (magic
                    && (code == ErrorCode::MissingColumn || code == ErrorCode::TooManyCells
                        || code == ErrorCode::DuplicateColumn || code == ErrorCode::Overflow)),
            "unexpected failure %d", static_cast<int>(code));
        return 0;
    }
    HYSGRAF_FUZZ_CHECK(!file.curves.empty(), "a file read without a curve");
    HYSGRAF_FUZZ_CHECK(!file.curvesCounted || *file.curvesCounted == file.curves.size(), "the count not checked");
    std::vector<ForcCurve> curves;
    for (const MeasuredForc& curve : file.curves) {
        // A MagIC block may name a single point; the preparation leaves it out.
        HYSGRAF_FUZZ_CHECK(curve.points.size() >= (magic ? 1u : 2u), "a curve of %zu points", curve.points.size());
        HYSGRAF_FUZZ_CHECK(curve.reversalField == curve.points.front().field, "the reversal field not the first");
        curves.push_back({curve.reversalField, curve.points, curve.calibration});
    }

    ForcPreparation preparation;
    preparation.drift = (mode & 8) ? DriftCorrection::None : DriftCorrection::Linear;
    const int firstPoint = (mode >> 4) & 3;
    preparation.firstPoint = firstPoint == 0 ? FirstPoint::Keep : firstPoint == 1 ? FirstPoint::Replace : FirstPoint::Drop;
    preparation.lowerBranch = (mode & 64) ? LowerBranch::Subtract : LowerBranch::Keep;
    ForcSmoothing smoothing;
    smoothing.factor = 1 + ((mode >> 1) & 3);
    if (mode & 128) {
        smoothing.kind = SmoothingKind::Variforc;
        smoothing.variforc = {1, 3, 1, 3, 0.1};
    }
    try {
        const ForcGrid grid = prepareForcGrid(curves, preparation);
        const ForcDistribution distribution = computeForcDistribution(grid, smoothing, 1);
        std::size_t defined = 0;
        for (std::size_t i = 0; i < distribution.rows; ++i)
            for (std::size_t j = 0; j < distribution.columns; ++j)
                if (distribution.defined(i, j)) {
                    ++defined;
                    HYSGRAF_FUZZ_CHECK(std::isfinite(distribution.rho(i, j)), "rho not finite");
                }
        const ForcSummary summary = summarizeForc(distribution);
        HYSGRAF_FUZZ_CHECK(!summary.peakFound || std::isfinite(summary.peakRho), "the peak not finite");
        const std::string csv = forcGridCsv(distribution);
        std::size_t rows = 0;
        for (char c : csv)
            rows += c == '\n';
        HYSGRAF_FUZZ_CHECK(rows == defined + 1, "%zu rows for %zu nodes", rows, defined);
    } catch (const FatalError& error) {
        HYSGRAF_FUZZ_CHECK(error.code() == ErrorCode::IllegalFunctionCall, "unexpected failure %d",
            static_cast<int>(error.code()));
    }
    return 0;
}
