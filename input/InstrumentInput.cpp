/*
 * Reads one instrument file as a specimen's loop, finds its remanence curve if there is one, and
 * passes both on to be reduced. readInstrumentSpecimen first rejects a file that holds no loop,
 * then applies the chosen temperature, then names the point, and opens the remanence file last, so
 * a loop left out for its temperature costs no second read. What was not used, and why, goes into
 * the notes; a file that is no loop is raised as an error.
 */
#include "input/InstrumentInput.h"

#include <cmath>

#include "common/FatalError.h"
#include "input/MicroMagFile.h"
#include "input/PeekedSource.h"
#include "input/TwoColumnFile.h"

namespace hysgraf {
namespace {

constexpr std::uint16_t segment = 0x2A00;
// Lies outside the offsets of the stored values, so isInstrumentFileFault counts it as a fault of
// the file.
constexpr Location noLoopSite{segment, 0x0020};

// How far from the chosen temperature a loop may have been measured, in K
// (the MagIC tables' rule).
constexpr double temperatureTolerance = 1.0;

} // namespace

std::optional<std::string> temperatureLabel(double kelvin)
{
    // Written as a negation so that NaN is refused too; the upper bound keeps the cast to long
    // long in range.
    if (!(kelvin >= 0 && kelvin < 1e9))
        return std::nullopt;
    // 293.15 gives "293 K" and 77.5 gives "78 K"; loops that round to the same kelvin share a
    // label.
    return std::to_string(static_cast<long long>(std::round(kelvin))) + " K";
}

bool isInstrumentFileFault(Location location)
{
    // 0x2A00:0010 to 0017 are the reduced values stored (Overflow).
    if (location.segment == segment)
        return location.offset < 0x0010 || location.offset >= 0x0020;
    return location.segment == 0x2A10 || location.segment == 0x2A20;
}

std::optional<InstrumentFormat> instrumentFormat(std::string_view firstLine)
{
    // The order decides: a first line that both tests accept is read as MicroMag.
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

MagicMeasurementsResult readInstrumentSpecimen(ByteSource& loopFile, InstrumentFormat format, SampleTable& table,
    const SpecimenVisitor& visit, const InstrumentOptions& options, InputNotes& notes,
    MeasurementFileFallback* fallback)
{
    const InstrumentCurve loop = format == InstrumentFormat::TwoColumn
        ? readTwoColumnFile(loopFile, options.units, fallback)
        : readInstrumentCurve(loopFile, format, options.units);
    // The reader has handed the file over for another reader, so the curve is not judged and an
    // empty result goes back.
    if (fallback && fallback->rest)
        return {};
    // A file that does not say what it holds is taken as a loop.
    if (loop.kind != CurveKind::HysteresisLoop && loop.kind != CurveKind::Unknown)
        throw FatalError(ErrorCode::NoHysteresisLoop, noLoopSite, "in this file: " + std::string(curveKindText(loop.kind)));
    if (loop.points.size() <= loop.initialCurveEnd)
        throw FatalError(ErrorCode::NoHysteresisLoop, noLoopSite, "in this file: it holds no data points after its heads");
    if (options.temperature) {
        const TemperatureChoice& choice = *options.temperature;
        notes.temperature = TemperatureChoice{choice.asked, std::nullopt, 0};
        if (!loop.temperature) {
            notes.temperature->withoutTemperature = 1;
            return {};
        }
        // Where a nearest temperature was chosen, it replaces the one asked: with 300 asked and
        // 295 nearest, a loop at 295.8 K stays and one at 300 K is left out. A difference of
        // exactly 1 K is kept.
        if (std::fabs(*loop.temperature - choice.nearest.value_or(choice.asked)) > temperatureTolerance)
            return {};
    }
    std::string point = options.specimen;
    std::optional<double> namedTemperature;
    if (options.pointName == PointName::SpecimenAndTemperature && loop.temperature)
        if (const std::optional<std::string> label = temperatureLabel(*loop.temperature)) {
            point += ' ' + *label;
            namedTemperature = loop.temperature;
        }
    const auto reduce = [&](const InstrumentCurve* remanence) {
        MagicMeasurementsResult result = reduceInstrumentSpecimen(point, loop, remanence, table, visit, options.reducer);
        // The result was built under the longer point name, so the specimen's own name is put back
        // beside it.
        if (namedTemperature)
            for (ReducedSpecimen& reduced : result.reduced) {
                reduced.tableSpecimen = options.specimen;
                reduced.namedTemperature = namedTemperature;
            }
        return result;
    };

    std::optional<InstrumentCurve> remanence;
    if (options.openRemanenceFile) {
        if (const std::unique_ptr<ByteSource> file = options.openRemanenceFile()) {
            // The first line is needed to tell the format and again by the reader, which is
            // therefore given peeked and not the file.
            PeekedSource peeked(*file);
            const std::optional<InstrumentFormat> remanenceFormat = instrumentFormat(peeked.firstLine());
            if (!remanenceFormat) {
                notes.unusedRemanence = CurveKind::Unknown;
                return reduce(nullptr);
            }
            InstrumentCurve curve = readInstrumentCurve(peeked, *remanenceFormat, options.units);
            notes.unusedIrmPoints = curve.irmAcquisition.size();
            // Must come before the next test, which would otherwise take this curve without points
            // as the backfield curve.
            if (curve.kind == CurveKind::Backfield && curve.points.empty() && !curve.irmAcquisition.empty())
                notes.unusedRemanence = CurveKind::IrmAcquisition;
            else if (curve.kind == CurveKind::Backfield || curve.kind == CurveKind::Unknown)
                remanence = std::move(curve);
            else
                notes.unusedRemanence = curve.kind;
        }
    }
    return reduce(remanence ? &*remanence : nullptr);
}

} // namespace hysgraf
