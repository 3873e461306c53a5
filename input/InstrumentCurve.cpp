/*
 * Cuts a byte stream into checked text lines, converts units and numbers, and turns a specimen's
 * loop and remanence curve into one table record. LineSource::next lends a line straight from its
 * block where it can and gathers it in line_ where it spans blocks; fill reloads the block, which
 * ends the life of a lent line. restFromLastLine puts the unread bytes back together for another
 * reader. reduceInstrumentSpecimen runs the reducer, narrows its values to single precision and
 * then checks whether the table took the record.
 */
#include "input/InstrumentCurve.h"

#include <array>
#include <cstring>
#include <cmath>
#include <numbers>

#include <fast_float/fast_float.h>

#include "common/Arithmetic.h"
#include "common/FatalError.h"

namespace hysgraf {
namespace {

constexpr std::uint16_t segment = 0x2A00;
constexpr Location lineTooLongSite{segment, 0x0001};
constexpr Location notTextSite{segment, 0x0002};
// 0x0010 on: the reduced values, in the order addParRecord takes them.
constexpr Location storeSites[8] = {
    {segment, 0x0010}, {segment, 0x0011}, {segment, 0x0012}, {segment, 0x0013},
    {segment, 0x0014}, {segment, 0x0015}, {segment, 0x0016}, {segment, 0x0017},
};

constexpr std::size_t blockSize = 64 * 1024;

// Folds A to Z alone, whatever the locale, so the bytes of UTF-8 and Latin-1 characters pass
// unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

struct NamedFactor {
    std::string_view name;
    double factor;
};

// Compared without regard to case and with blanks, "·", "^" and "*"
// dropped, so that "A m^2", "A·m²" and "Am2" are one unit; "²" is taken in
// UTF-8 and in Latin-1, as the instrument writes it.
std::string unitKey(std::string_view unit)
{
    std::string key;
    for (std::size_t i = 0; i < unit.size(); ++i) {
        const char c = unit[i];
        // A full stop goes too, so "A.m2" gives the key "Am2".
        if (c == ' ' || c == '\t' || c == '^' || c == '*' || c == '.')
            continue;
        if (unit.substr(i).starts_with("\xC2\xB7")) { // middle dot
            ++i;
            continue;
        }
        // Both bytes are consumed together: a 0xC2 left in the key would keep it from matching a
        // table entry.
        if (unit.substr(i).starts_with("\xC2\xB2")) {
            key += '2';
            ++i;
            continue;
        }
        // The cast is needed because, where char is signed, a plain comparison with 0xB2 could not
        // hold.
        if (static_cast<unsigned char>(c) == 0xB2) {
            key += '2';
            continue;
        }
        // UTF-8 has two characters for it, the micro sign and the Greek letter mu; both become
        // "u".
        if (unit.substr(i).starts_with("\xC2\xB5") || unit.substr(i).starts_with("\xCE\xBC")) { // micro
            key += 'u';
            ++i;
            continue;
        }
        if (static_cast<unsigned char>(c) == 0xB5) {
            key += 'u';
            continue;
        }
        key += c;
    }
    return key;
}

// The whole key must equal an entry: " k A / m " becomes "kA/m" and is found, "Oersted" is not and
// gives nullopt.
std::optional<double> lookUp(std::string_view unit, std::span<const NamedFactor> table, bool caseMatters)
{
    const std::string key = unitKey(trimText(unit));
    for (const NamedFactor& entry : table)
        if (caseMatters ? key == entry.name : equalsIgnoringCase(key, entry.name))
            return entry.factor;
    return std::nullopt;
}

constexpr double mu0 = 4e-7 * std::numbers::pi;

} // namespace

std::string_view curveKindText(CurveKind kind)
{
    switch (kind) {
    case CurveKind::Unknown: return "a file of a curve";
    case CurveKind::HysteresisLoop: return "a file of a hysteresis loop";
    case CurveKind::Backfield: return "a file of a backfield (DCD) curve";
    case CurveKind::IrmAcquisition: return "a file of an IRM acquisition curve";
    case CurveKind::Forc: return "a FORC file (first-order reversal curves)";
    }
    // Reached for a value that is none of the enumerators, which an enum can hold through a cast.
    return "a file of a curve";
}

std::string_view trimText(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    // The second search cannot fail, since the character at start is itself no blank.
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool containsIgnoringCase(std::string_view text, std::string_view word)
{
    if (word.size() > text.size())
        return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
        if (equalsIgnoringCase(text.substr(i, word.size()), word))
            return true;
    return false;
}

std::optional<double> fieldUnitFactor(std::string_view unit)
{
    // Case matters only where it tells units apart: mT and MT are not one
    // (there is no megatesla here, but "MT" is no millitesla either).
    static constexpr std::array<NamedFactor, 11> units = {{
        {"T", 1}, {"mT", 1e-3}, {"uT", 1e-6}, {"nT", 1e-9},
        {"Oe", 1e-4}, {"kOe", 1e-1}, {"G", 1e-4}, {"kG", 1e-1},
        {"A/m", mu0}, {"kA/m", 1e3 * mu0}, {"Am-1", mu0},
    }};
    return lookUp(unit, units, true);
}

std::optional<double> momentUnitFactor(std::string_view unit)
{
    static constexpr std::array<NamedFactor, 10> units = {{
        {"Am2", 1}, {"mAm2", 1e-3}, {"uAm2", 1e-6}, {"nAm2", 1e-9}, {"J/T", 1},
        {"emu", 1e-3}, {"memu", 1e-6}, {"uemu", 1e-9}, {"nemu", 1e-12}, {"Am^2", 1},
    }};
    return lookUp(unit, units, true);
}

std::optional<ColumnUnits> parseUnitsPair(std::string_view text)
{
    // Split at the first comma: "mT,emu" gives {1e-3, 1e-3}; a second comma stays in the moment
    // unit and makes it unknown.
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const std::optional<double> field = fieldUnitFactor(text.substr(0, comma));
    const std::optional<double> moment = momentUnitFactor(text.substr(comma + 1));
    if (!field || !moment)
        return std::nullopt;
    return ColumnUnits{*field, *moment};
}

std::optional<double> instrumentNumber(std::string_view text, bool decimalComma)
{
    text = trimText(text);
    // from_chars takes no leading plus, so it is removed here. In "+-5" it stays, so that the text
    // is refused and not read as -5.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double value = 0;
    if (!decimalComma || text.find(',') == std::string_view::npos) {
        const auto [end, error] = fast_float::from_chars(text.data(), text.data() + text.size(), value);
        // The number must fill the whole text ("1.5T" is refused), and the "inf" and "nan" that
        // from_chars accepts are no measurements.
        if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
            return std::nullopt;
        return value;
    }
    if (text.size() > 64)
        return std::nullopt;
    char copy[64];
    std::size_t length = 0;
    // Every comma becomes a point, so "1,5" is 1.5, while "1.234,5" becomes "1.234.5", stops at
    // the second point and is refused: thousands separators are not understood.
    for (char c : text)
        copy[length++] = c == ',' ? '.' : c;
    const auto [end, error] = fast_float::from_chars(copy, copy + length, value);
    if (error != std::errc() || end != copy + length || !std::isfinite(value))
        return std::nullopt;
    return value;
}

LineSource::LineSource(ByteSource& source)
    : source_(source)
    , block_(std::make_unique_for_overwrite<unsigned char[]>(blockSize))
{
}

// Called when the block is used up, since it overwrites what is there. A read of 0 bytes is the
// end and is remembered, so the source is not asked again.
bool LineSource::fill()
{
    if (ended_)
        return false;
    begin_ = 0;
    end_ = source_.read({block_.get(), blockSize});
    if (end_ == 0)
        ended_ = true;
    return end_ != 0;
}

bool LineSource::next(std::string_view& line)
{
    line_.clear();
    lastTerminator_ = {};
    // Nearly every line lies whole in the block and holds no control
    // character: it is found with memchr and checked in one plain pass.
    if (begin_ < end_ && !afterCarriageReturn_) {
        // A lone CR counts as a control character here, so "a\rb\n" falls through to the loop
        // below, which cuts it after "a". A CR just before the LF is part of the line end.
        const unsigned char* data = block_.get();
        const void* found = std::memchr(data + begin_, '\n', end_ - begin_);
        if (found != nullptr) {
            const std::size_t stop = static_cast<const unsigned char*>(found) - data;
            std::size_t lineEnd = stop;
            if (lineEnd > begin_ && data[lineEnd - 1] == '\r')
                --lineEnd;
            unsigned controls = 0;
            for (std::size_t i = begin_; i < lineEnd; ++i)
                controls |= static_cast<unsigned>(data[i] < 0x20) & static_cast<unsigned>(data[i] != '\t');
            // A line that fails this test leaves begin_ and lineNumber_ as they were: the loop
            // below goes over the same bytes and raises the fitting error.
            if (controls == 0 && lineEnd - begin_ <= maxLineLength) {
                line = std::string_view(reinterpret_cast<const char*>(data + begin_), lineEnd - begin_);
                lastTerminator_ = lineEnd == stop ? std::string_view("\n") : std::string_view("\r\n");
                lastLine_ = line;
                begin_ = stop + 1;
                ++lineNumber_;
                return true;
            }
        }
    }
    // Whether this call has taken up a line. It lets a last line without a line end be handed out,
    // while data that end in LF give no extra empty line.
    bool any = false;
    for (;;) {
        if (begin_ == end_ && !fill()) {
            if (!any)
                return false;
            break;
        }
        const unsigned char* data = block_.get();
        // An LF right after the CR that ended the previous line belongs to that line end, even
        // when it is the first byte of a new block; taken as a line of its own, it would upset the
        // count.
        if (afterCarriageReturn_) {
            afterCarriageReturn_ = false;
            if (data[begin_] == '\n') {
                ++begin_;
                continue;
            }
        }
        // Tabs are the one control character that a line holds.
        std::size_t i = begin_;
        while (i < end_ && (data[i] >= 0x20 || data[i] == '\t'))
            ++i;
        // Checked before the piece is appended, so line_ stays within maxLineLength however many
        // blocks the line spans. The line is counted first because inLine reports lineNumber_.
        if (line_.size() + (i - begin_) > maxLineLength) {
            ++lineNumber_;
            throw FatalError(ErrorCode::LineTooLong, lineTooLongSite, inLine());
        }
        // A line that ends in the block is lent from it, uncopied; it stays
        // valid because the block is refilled only by the next call.
        const bool lent = !any && i < end_ && (data[i] == '\n' || data[i] == '\r');
        std::string_view piece(reinterpret_cast<const char*>(data + begin_), i - begin_);
        any = true;
        begin_ = i;
        if (lent) {
            ++begin_;
            // A following LF is left in place and the terminator is kept as a lone CR, so
            // restFromLastLine gives back CR and LF once each.
            afterCarriageReturn_ = data[i] == '\r';
            lastTerminator_ = data[i] == '\r' ? std::string_view("\r") : std::string_view("\n");
            lastLine_ = piece;
            ++lineNumber_;
            line = piece;
            return true;
        }
        // The line runs past the block or ends at another control character; the piece is copied
        // because the next fill would overwrite it.
        line_.append(piece);
        if (i == end_)
            continue;
        const unsigned char c = data[i];
        ++begin_;
        lastTerminator_ = c == '\n' ? std::string_view("\n") : c == '\r' ? std::string_view("\r") : std::string_view("\x1A");
        if (c == '\n')
            break;
        if (c == '\r') {
            afterCarriageReturn_ = true;
            break;
        }
        // Whatever follows the mark in the block is dropped and fill will read no more. The text
        // before the mark, even if empty, is still handed out as a line.
        if (c == 0x1A) {
            ended_ = true;
            begin_ = end_ = 0;
            break;
        }
        ++lineNumber_;
        throw FatalError(ErrorCode::NotText, notTextSite, inLine());
    }
    ++lineNumber_;
    line = line_;
    lastLine_ = line_;
    return true;
}

namespace {

// The bytes kept, then the rest of the source.
class RestSource final : public ByteSource {
public:
    RestSource(std::string kept, ByteSource& source)
        : kept_(std::move(kept))
        , source_(source)
    {
    }

    std::size_t read(std::span<unsigned char> buffer) override
    {
        // The kept bytes and the source are not mixed in one read: a short count is allowed, and 0
        // would mean the end.
        if (handedOut_ < kept_.size()) {
            const std::size_t count = std::min(buffer.size(), kept_.size() - handedOut_);
            std::memcpy(buffer.data(), kept_.data() + handedOut_, count);
            handedOut_ += count;
            return count;
        }
        return source_.read(buffer);
    }

private:
    std::string kept_;
    std::size_t handedOut_ = 0;
    // Not owned: the source must outlive this object, though the LineSource that made it need not.
    ByteSource& source_;
};

} // namespace

// The last line is copied before anything changes, as it may point into block_ or line_. With
// "a\r\nb\n" in the block and "a" handed out, kept is "a\r\nb\n" again, and the source goes on
// after it.
std::unique_ptr<ByteSource> LineSource::restFromLastLine()
{
    std::string kept(lastLine_);
    kept += lastTerminator_;
    kept.append(reinterpret_cast<const char*>(block_.get() + begin_), end_ - begin_);
    begin_ = end_ = 0;
    return std::make_unique<RestSource>(std::move(kept), source_);
}

MagicMeasurementsResult reduceInstrumentSpecimen(std::string_view specimen, const InstrumentCurve& loop,
    const InstrumentCurve* backfield, SampleTable& table, const SpecimenVisitor& visit, const LoopReducer& reducer)
{
    MagicMeasurementsResult result;
    result.loopFound = true;
    result.moment = MomentColumn::Moment;
    // min guards subspan, which is undefined for an offset beyond the end; an initial curve that
    // covers all points leaves an empty loop.
    const std::span<const MeasuredPoint> loopPoints
        = std::span<const MeasuredPoint>(loop.points).subspan(std::min(loop.initialCurveEnd, loop.points.size()));
    const std::span<const MeasuredPoint> steps
        = backfield ? std::span<const MeasuredPoint>(backfield->points) : std::span<const MeasuredPoint>();
    const LoopReduction r = reduceWith(reducer, specimen, loopPoints, steps);
    if (r.problem != ReductionProblem::None) {
        result.leaveOut(std::string(specimen), r.problem);
        return result;
    }
    // In the order of addParRecord and of storeSites, so a value that cannot be stored is reported
    // at its own location. All eight are converted before the table is touched.
    const double values[8] = {r.hcr, r.dHcr, r.hc, r.dHc, r.mrs, r.dMrs, r.ms, r.dMs};
    float stored[8];
    for (int i = 0; i < 8; ++i)
        stored[i] = storeSingle(values[i], storeSites[i]);
    // addParRecord tells of a refusal by adding no sample, so the count is compared before and
    // after.
    const std::size_t before = table.sampleCount();
    table.setFieldUnit(1000); // the loop is read in tesla
    table.nameSample(specimen);
    table.addParRecord(stored[0], stored[1], stored[2], stored[3], stored[4], stored[5], stored[6], stored[7]);
    if (table.sampleCount() == before) {
        // An Hc of 1e-50 is not zero as a double but is 0 in single precision; that is told apart
        // from a ratio that cannot be formed for another reason.
        const bool belowSingle = (stored[2] == 0 && r.hc != 0) || (stored[6] == 0 && r.ms != 0);
        result.leaveOut(std::string(specimen),
            belowSingle ? ReductionProblem::ValueBelowSingle : ReductionProblem::RatioNotFormed);
        return result;
    }
    if (r.summary)
        table.describeLastLoop(*r.summary);
    // The spans view the points of the caller's curves, so a visitor that wants them later must
    // copy them.
    if (visit)
        visit(SpecimenCurves{specimen, MomentColumn::Moment, loopPoints, steps, r});
    result.reduced.push_back({std::string(specimen), r, {}, {}, loop.mass, loop.volume});
    return result;
}

} // namespace hysgraf
