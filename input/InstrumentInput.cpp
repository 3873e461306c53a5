#include "input/InstrumentInput.h"

#include "common/FatalError.h"
#include "input/MicroMagFile.h"
#include "input/PeekedSource.h"
#include "input/TwoColumnFile.h"

namespace hysgraf {
namespace {

constexpr std::uint16_t segment = 0x2A00;
constexpr Location noLoopSite{segment, 0x0020};

} // namespace

bool isInstrumentFileFault(Location location)
{
    // 0x2A00:0010 to 0017 are the reduced values stored (Overflow).
    if (location.segment == segment)
        return location.offset < 0x0010 || location.offset >= 0x0020;
    return location.segment == 0x2A10 || location.segment == 0x2A20;
}

std::optional<InstrumentFormat> instrumentFormat(std::string_view firstLine)
{
    if (isMicroMagFirstLine(firstLine))
        return InstrumentFormat::MicroMag;
    if (isTwoColumnFirstLine(firstLine))
        return InstrumentFormat::TwoColumn;
    return std::nullopt;
}

InstrumentCurve readInstrumentCurve(ByteSource& source, InstrumentFormat format, const std::optional<ColumnUnits>& units)
{
    switch (format) {
    case InstrumentFormat::MicroMag: return readMicroMagFile(source, units);
    case InstrumentFormat::TwoColumn: return readTwoColumnFile(source, units);
    }
    return {};
}

MeasurementsResult readInstrumentSpecimen(ByteSource& loopFile, InstrumentFormat format, SampleTable& table,
    const SpecimenVisitor& visit, const InstrumentOptions& options, InputNotes& notes,
    MeasurementFileFallback* fallback)
{
    const InstrumentCurve loop = format == InstrumentFormat::TwoColumn
        ? readTwoColumnFile(loopFile, options.units, fallback)
        : readInstrumentCurve(loopFile, format, options.units);
    if (fallback && fallback->rest)
        return {};
    if (loop.kind != CurveKind::HysteresisLoop && loop.kind != CurveKind::Unknown)
        throw FatalError(ErrorCode::NoHysteresisLoop, noLoopSite, "in this file: " + std::string(curveKindText(loop.kind)));
    if (loop.points.size() <= loop.initialCurveEnd)
        throw FatalError(ErrorCode::NoHysteresisLoop, noLoopSite, "in this file: it holds no data points after its heads");

    std::optional<InstrumentCurve> remanence;
    if (options.openRemanenceFile) {
        if (const std::unique_ptr<ByteSource> file = options.openRemanenceFile()) {
            PeekedSource peeked(*file);
            const std::optional<InstrumentFormat> remanenceFormat = instrumentFormat(peeked.firstLine());
            if (!remanenceFormat) {
                notes.unusedRemanence = CurveKind::Unknown;
                return reduceInstrumentSpecimen(options.specimen, loop, nullptr, table, visit, options.reducer);
            }
            InstrumentCurve curve = readInstrumentCurve(peeked, *remanenceFormat, options.units);
            if (curve.kind == CurveKind::Backfield || curve.kind == CurveKind::Unknown)
                remanence = std::move(curve);
            else
                notes.unusedRemanence = curve.kind;
        }
    }
    return reduceInstrumentSpecimen(options.specimen, loop, remanence ? &*remanence : nullptr, table, visit, options.reducer);
}

} // namespace hysgraf
