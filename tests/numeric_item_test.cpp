// The numeric conversion of an item text. Expected values are exact: they
// were worked out with exact rational arithmetic, rounding the decimal
// value to 64 significant bits, then to double, then to single, each time
// to nearest with ties to even.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include "common/FatalError.h"
#include "input/FieldReader.h"

namespace hysgraf {
namespace {

struct NumericCase {
    std::string text;
    float expected = 0.0f;
    std::optional<ErrorCode> error = std::nullopt;
};

constexpr auto overflow = ErrorCode::Overflow;
constexpr auto typeMismatch = ErrorCode::TypeMismatch;

const NumericCase numericCases[] = {
    // The forms of the item rules.
    {"12abc", 12.0f},
    {"abc", 0.0f},
    {"-.5E+2", -50.0f},
    {"1E", 1.0f},
    {"2.5D-3", 0.0025f},
    {"&HFF", 255.0f},
    {"&HFFFF", -1.0f},
    {"&HFFFF&", 65535.0f},
    {"&H10000", 65536.0f},
    {"&17", 15.0f},
    {"3%", 3.0f},
    {"3.5%", 0, typeMismatch},
    {"40000%", 0, typeMismatch},
    {"1E39", 0, overflow},
    // Decimal syntax.
    {" \t\n1.5", 1.5f},
    {"1 2 .\t5\r\n", 12.5f},            // blanks, tabs, CR and LF anywhere
    {"- 5", -5.0f},
    {"1e2", 100.0f},
    {"1d2", 100.0f},
    {"1e 2", 100.0f},
    {"1E+", 1.0f},
    {"1E-", 1.0f},
    {"1E.5", 1.0f},
    {"1E5E3", 1e5f},
    {"1.2.3", 1.2f},                    // a second point ends the number
    {"5.", 5.0f},
    {".5", 0.5f},
    {".", 0.0f},
    {"", 0.0f},
    {"+-5", 0.0f},
    {"-0", 0.0f},                       // never a negative zero
    {"-1E-50", 0.0f},
    {"0E99999", 0.0f},
    {std::string(254, '\t') + "12", 1.0f}, // only 255 characters take part
    // Suffixes, also after blanks.
    {"3!", 3.0f},
    {"3#", 3.0f},
    {"3 %", 3.0f},
    {"-32768%", -32768.0f},
    {"32768%", 0, typeMismatch},
    {"3E0%", 0, typeMismatch},
    {"1E%", 0, typeMismatch},
    {"1.0&", 0, typeMismatch},
    {"2147483647&", 2147483648.0f},
    {"-2147483648&", -2147483648.0f},
    {"2147483648&", 0, typeMismatch},
    {"7x%", 7.0f},                      // the x ends the conversion
    {"1E39%", 0, overflow},             // the value is formed before the suffix is looked at
    // Hexadecimal and octal.
    {"&O17", 15.0f},
    {"&o-1", -1.0f},
    {"&H-1", -1.0f},
    {"&Hff", 255.0f},
    {"&H8000", -32768.0f},
    {"&H8000&", 32768.0f},
    {"&H-FFFF", -65535.0f},
    {"&H7FFFFFFF", 2147483648.0f},
    {"&HFFFFFFFF", -1.0f},
    {"&H0000000000FF", 255.0f},
    {"&H100000000", 0, overflow},       // more than 32 bits
    {"&O40000000000", 0, overflow},
    {"&H", 0.0f},
    {"&", 0.0f},
    {"&8", 0.0f},
    {"&H 1F", 0.0f},                    // no blanks inside this form
    {"&H1G", 1.0f},
    {"&HFFFF%", -1.0f},
    {"&H10000%", 0, typeMismatch},
    // The single range.
    {"3.4028235E38", 0x1.fffffep+127f},
    {"3.40282356E38", 0x1.fffffep+127f},
    {"3.4028236E38", 0, overflow},
    {"-3.4028236E38", 0, overflow},
    {"1E308", 0, overflow},
    {"1E309", 0, overflow},             // beyond the double range
    {"1E99999999999999999999", 0, overflow},
    {"1.17549435E-38", 0x1p-126f},
    {"1E-45", 0x1p-149f},               // subnormal
    {"7.1E-46", 0x1p-149f},
    {"7E-46", 0.0f},
    // Significant digits: 18, then truncated, further digits before the
    // point only for the magnitude.
    {"123456789012345678", 0x1.b69b4cp+56f},
    {"1234567890123456789012", 0x1.0bb448p+70f},
    {"1.0000000596046448865", 1.0f},    // all 20 digits would give 1.0000001
    {"10000000596046448865E-19", 1.0f},
    {"0.000000000000000000000000000001", 0x1.4484c0p-100f},
    // Double rounding: each case lies beside a midpoint of two singles, so
    // that rounding to double first lands on the midpoint and the tie goes
    // to the even one, unlike a direct rounding to single.
    {"1.00000005960464478", 1.0f},      // direct: 0x1.000002p+0
    {"1.00000017881393432", 0x1.000004p+0f}, // direct: 0x1.000002p+0
    {"210194769648722560E-62", 0x1p-148f}, // subnormal; direct: 0x1p-149
    {"16777217.000000001", 0x1p+24f},    // direct: 0x1.000002p+24
    // Exact midpoints go to the even neighbour; just above one, up.
    {"16777217", 0x1p+24f},
    {"16777219", 0x1.000004p+24f},
    {"16777217.00000001", 0x1.000002p+24f},
    // At the end of the exact powers of ten (10^27) and just past it.
    {"150000019349949554E-27", 0x1.49da80p-33f},
    {"150000005472161745E-27", 0x1.49da80p-33f},
    {"150000021084673030E-28", 0x1.07e200p-36f},
    {"150000003737438269E-28", 0x1.07e200p-36f},
    {"1E27", 0x1.9d971ep+89f},
    {"1E28", 0x1.027e72p+93f},
    {"0.1", 0x1.99999ap-4f},
    // The plain forms of a file, and their edges: a sign, at most 18 digits,
    // an exponent of at most four digits; one step past each edge.
    {"+2.5", 2.5f},
    {"-1.646E-05", -0x1.14272ap-16f},
    {"1E-0045", 0x1p-149f},
    {"1E+00039", 0, overflow},
    {"00000000000000000001.5", 1.5f},  // 21 digits, the leading zeros not significant
    {"1.5E-5 ", 0x1.f75104p-17f},      // a blank after it
    {"-", 0.0f},
    {"1.5e", 1.5f},
};

TEST(NumericItemTest, Conversion)
{
    for (const NumericCase& c : numericCases) {
        const std::string shown = c.text.size() > 40 ? std::to_string(c.text.size()).append(" characters") : c.text;
        try {
            const float value = convertNumericItem(c.text);
            if (c.error)
                ADD_FAILURE() << shown << " gave " << value << ", expected error " << static_cast<int>(*c.error);
            else
                EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(c.expected))
                    << shown << " gave " << value << ", expected " << c.expected;
        } catch (const FatalError& error) {
            if (!c.error)
                ADD_FAILURE() << shown << " raised " << static_cast<int>(error.code());
            else
                EXPECT_EQ(error.code(), *c.error) << shown;
        }
    }
}

} // namespace
} // namespace hysgraf
