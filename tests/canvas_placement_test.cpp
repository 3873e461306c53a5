// The point placement against the mapping as first written: the rounding
// primitives and the four forward mappings give the same pixel, or the same
// "Overflow", for every value tried, millions of them, with the exact halves,
// their neighbours, the edges of the 16- and 32-bit ranges and NaN, infinity
// and denormals among them. And a point placed twice is placed again under a
// new window.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "canvas/Canvas.h"
#include "canvas/PixelRounding.h"
#include "common/Arithmetic.h"

namespace hysgraf {
namespace {

// nullopt stands for "Overflow".
using Position = std::optional<std::int16_t>;

// The mapping's rounding as first written: half to even in extended
// precision (std::nearbyint, which is what the first version's std::rint
// does in the program's rounding mode), "Overflow" beyond 32 bits, the
// position clamped to 16 bits.
std::optional<std::int32_t> referenceRound(Extended value)
{
    const Extended rounded = std::nearbyint(value);
    if (!(rounded >= -2147483648.0L && rounded <= 2147483647.0L))
        return std::nullopt;
    return static_cast<std::int32_t>(static_cast<double>(rounded));
}

std::int16_t referenceClamp(std::int64_t rounded)
{
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(rounded, -32768, 32767));
}

Position referencePosition(Extended value)
{
    const std::optional<std::int32_t> rounded = referenceRound(value);
    if (!rounded)
        return std::nullopt;
    return referenceClamp(*rounded);
}

Position referenceNegatedPosition(Extended value)
{
    const std::optional<std::int32_t> rounded = referenceRound(value);
    if (!rounded)
        return std::nullopt;
    return referenceClamp(-std::int64_t{*rounded});
}

template<typename Function>
Position positionOf(Function function)
{
    try {
        return function();
    } catch (const FatalError& error) {
        EXPECT_EQ(error.code(), ErrorCode::Overflow);
        return std::nullopt;
    }
}

std::string describe(Position position) { return position ? std::to_string(*position) : "Overflow"; }

// Counts the mismatches and reports the first few of them.
class Mismatches {
public:
    template<typename Value>
    void check(Position actual, Position expected, const char* what, Value input)
    {
        if (actual == expected)
            return;
        if (++count_ <= 10)
            ADD_FAILURE() << what << " of " << std::hexfloat << input << ": " << describe(actual) << ", expected "
                          << describe(expected);
    }
    int count() const { return count_; }

private:
    int count_ = 0;
};

// Extended values for the rounding: the halves of -33000..33000 and of the
// edges of the 32-bit range with their neighbouring extended values, values
// of random exponent and significand, and the special values.
std::vector<Extended> roundingInputs()
{
    std::vector<Extended> values;
    const auto addAround = [&values](Extended centre) {
        Extended below = centre;
        Extended above = centre;
        values.push_back(centre);
        for (int step = 0; step < 3; ++step) {
            below = std::nextafter(below, -std::numeric_limits<Extended>::infinity());
            above = std::nextafter(above, std::numeric_limits<Extended>::infinity());
            values.push_back(below);
            values.push_back(above);
        }
    };
    for (int k = -33000; k <= 33000; ++k) {
        addAround(k + 0.5L);
        addAround(Extended(k));
    }
    for (const Extended edge : {2147483647.0L, 2147483648.0L, 2147483646.0L, 4294967296.0L}) {
        for (const Extended offset : {-0.5L, 0.0L, 0.5L}) {
            addAround(edge + offset);
            addAround(-(edge + offset));
        }
    }
    std::mt19937_64 random(1972);
    std::uniform_int_distribution<int> exponent(-70, 36);
    for (int i = 0; i < 1'500'000; ++i) {
        const std::uint64_t significand = random() | (std::uint64_t{1} << 63);
        const Extended magnitude = std::ldexp(static_cast<Extended>(significand), exponent(random) - 63);
        values.push_back(random() % 2 == 0 ? magnitude : -magnitude);
    }
    const Extended specials[] = {0.0L, -0.0L, std::numeric_limits<Extended>::infinity(),
        -std::numeric_limits<Extended>::infinity(), std::numeric_limits<Extended>::quiet_NaN(),
        std::numeric_limits<Extended>::denorm_min(), -std::numeric_limits<Extended>::denorm_min(),
        std::numeric_limits<Extended>::min(), std::numeric_limits<Extended>::max(),
        -std::numeric_limits<Extended>::max(), 32767.0L, -32767.0L, 32768.0L, -32768.0L, 1e300L, -1e300L};
    values.insert(values.end(), std::begin(specials), std::end(specials));
    return values;
}

TEST(PointPlacement, RoundingMatchesTheFirstFormulaForEveryValueTried)
{
    constexpr Location here{0x7000, 0x0001};
    Mismatches mismatches;
    for (const Extended value : roundingInputs()) {
        mismatches.check(positionOf([&] { return pixelPosition(value, here); }), referencePosition(value),
            "pixelPosition", value);
        mismatches.check(positionOf([&] { return negatedPixelPosition(value, here); }),
            referenceNegatedPosition(value), "negatedPixelPosition", value);
    }
    EXPECT_EQ(mismatches.count(), 0);
}

// A window as setWorldWindow forms it, for the mappings as first written.
struct ReferenceWindow {
    bool active = false;
    bool yDown = true;
    double x1 = 0.0, y1 = 0.0, x2 = 639.0, y2 = 479.0;
    double pixelsPerUnitX = 1.0, pixelsPerUnitY = 1.0;

    Position mapX(float x) const
    {
        if (!active)
            return referencePosition(Extended(x));
        return referencePosition((Extended(x) - Extended(x1)) * Extended(pixelsPerUnitX));
    }

    Position mapY(float y) const
    {
        if (!active)
            return referencePosition(Extended(y));
        if (yDown)
            return referencePosition((Extended(y) - Extended(y1)) * Extended(pixelsPerUnitY));
        return referenceNegatedPosition((Extended(y) - Extended(y2)) * Extended(pixelsPerUnitY));
    }
};

ReferenceWindow referenceWindow(float x1, float y1, float x2, float y2, YDirection direction)
{
    ReferenceWindow window;
    window.active = true;
    window.yDown = direction == YDirection::Down;
    window.x1 = std::min<double>(x1, x2);
    window.x2 = std::max<double>(x1, x2);
    window.y1 = std::min<double>(y1, y2);
    window.y2 = std::max<double>(y1, y2);
    window.pixelsPerUnitX = static_cast<double>(639.0L / (Extended(window.x2) - Extended(window.x1)));
    window.pixelsPerUnitY = static_cast<double>(479.0L / (Extended(window.y2) - Extended(window.y1)));
    return window;
}

struct WindowCase {
    float x1, y1, x2, y2;
    YDirection direction;
};

// The font window, the default plot window, and windows small and large,
// near zero and far from it, narrow and wide.
std::vector<WindowCase> windowCases()
{
    std::vector<WindowCase> cases = {
        {0.0f, 0.0f, 639.0f, 479.0f, YDirection::Up},
        {0.0f, 0.0f, 639.0f, 479.0f, YDirection::Down},
        {-0.09375f, -0.0165000007f, 5.0f, 0.66000003f, YDirection::Up},
        {-1.0f, -1.0f, 1.0f, 1.0f, YDirection::Up},
        {1e-30f, 1e-30f, 1.0000001e-30f, 1.0000001e-30f, YDirection::Up},
        {-3e38f, -3e38f, 3e38f, 3e38f, YDirection::Down},
        {1e6f, 1e6f, 1.0001e6f, 1.0001e6f, YDirection::Up},
        {16777216.0f, 0.0f, 16777220.0f, 2.0f, YDirection::Up},
    };
    std::mt19937 random(639);
    std::uniform_int_distribution<int> exponent(-40, 40);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    while (cases.size() < 40) {
        const float left = std::ldexp(unit(random), exponent(random));
        const float bottom = std::ldexp(unit(random), exponent(random));
        const float width = std::ldexp(std::abs(unit(random)) + 0.01f, exponent(random));
        const float height = std::ldexp(std::abs(unit(random)) + 0.01f, exponent(random));
        const float right = left + width;
        const float top = bottom + height;
        if (right != left && top != bottom && std::isfinite(right) && std::isfinite(top))
            cases.push_back({left, bottom, right, top, cases.size() % 3 == 0 ? YDirection::Down : YDirection::Up});
    }
    return cases;
}

// World coordinates for one axis of a window: those that land nearest the
// pixel halves over the 16-bit range and around the edges of the 32-bit
// range, with their neighbouring floats, and random bit patterns.
std::vector<float> axisInputs(double low, double pixelsPerUnit, std::mt19937& random)
{
    std::vector<float> values;
    const auto addAround = [&values](float centre) {
        float below = centre;
        float above = centre;
        values.push_back(centre);
        for (int step = 0; step < 3; ++step) {
            below = std::nextafter(below, -std::numeric_limits<float>::infinity());
            above = std::nextafter(above, std::numeric_limits<float>::infinity());
            values.push_back(below);
            values.push_back(above);
        }
    };
    const auto worldOf = [&](Extended pixels) {
        return static_cast<float>(Extended(low) + pixels / Extended(pixelsPerUnit));
    };
    std::uniform_int_distribution<int> pixel(-33000, 33000);
    for (int i = 0; i < 6000; ++i)
        addAround(worldOf(pixel(random) + 0.5L));
    for (const Extended edge : {32767.5L, 32768.5L, 2147483647.5L, 2147483648.0L, 2147483648.5L}) {
        addAround(worldOf(edge));
        addAround(worldOf(-edge));
    }
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 4000; ++i) {
        const std::uint32_t pattern = bits(random);
        float value;
        std::memcpy(&value, &pattern, sizeof value);
        values.push_back(value);
    }
    return values;
}

TEST(PointPlacement, MappingsMatchTheFirstFormulaUnderEveryWindowTried)
{
    std::mt19937 random(1972);
    Mismatches mismatches;
    std::size_t tried = 0;
    const auto checkAll = [&](Canvas& canvas, const ReferenceWindow& reference) {
        const std::vector<float> xs = axisInputs(reference.x1, reference.pixelsPerUnitX, random);
        const std::vector<float> ys = axisInputs(reference.yDown ? reference.y1 : reference.y2, reference.pixelsPerUnitY, random);
        for (const float x : xs)
            mismatches.check(positionOf([&] { return canvas.worldToPixelX(x); }), reference.mapX(x), "worldToPixelX", x);
        for (const float y : ys)
            mismatches.check(positionOf([&] { return canvas.worldToPixelY(y); }), reference.mapY(y), "worldToPixelY", y);
        tried += xs.size() + ys.size();
        // The same mappings as a drawing operation places its points, for
        // some of the pairs: lastPoint's pixel, or "Overflow".
        for (std::size_t i = 0; i < std::min(xs.size(), ys.size()); i += 5) {
            const WorldPoint point{xs[i], ys[i]};
            const Position column = reference.mapX(point.x);
            const Position row = reference.mapY(point.y);
            const bool placeable = column && row;
            const Position placedColumn = positionOf([&] {
                canvas.drawLine(point, point, 15);
                return canvas.lastPixel().column;
            });
            const Position placedRow = placedColumn ? Position{canvas.lastPixel().row} : std::nullopt;
            mismatches.check(placedColumn, placeable ? column : std::nullopt, "drawLine column", point.x);
            mismatches.check(placedRow, placeable ? row : std::nullopt, "drawLine row", point.y);
        }
    };

    Canvas identity;
    identity.setGraphicsMode();
    checkAll(identity, ReferenceWindow{});
    for (const WindowCase& c : windowCases()) {
        // A fresh canvas each time: lastPoint, left anywhere by the checks,
        // would be re-expressed under the next window, perhaps beyond the
        // single-precision range.
        Canvas canvas;
        canvas.setGraphicsMode();
        canvas.setWorldWindow(c.x1, c.y1, c.x2, c.y2, c.direction);
        checkAll(canvas, referenceWindow(c.x1, c.y1, c.x2, c.y2, c.direction));
    }
    EXPECT_EQ(mismatches.count(), 0);
    EXPECT_GT(tried, 3'000'000u);
}

TEST(PointPlacement, PointsPlacedAgainAfterAWindowChangeArePlacedUnderTheNewWindow)
{
    // Column 5 of the font window is world x 16777216 under the second
    // window, whose floats lie two units, 319.5 columns, apart: back on
    // column 0, not 5. A refused window leaves the identity, where the point
    // first placed lies on row 5, not 474.
    struct Case {
        const char* change;
        void (*apply)(Canvas&);
    };
    const Case cases[] = {
        {"a window too coarse for its pixels",
            [](Canvas& c) { c.setWorldWindow(16777216.0f, 0.0f, 16777220.0f, 479.0f, YDirection::Up); }},
        {"a refused window",
            [](Canvas& c) {
                try {
                    c.setWorldWindow(1, 0, 1, 5, YDirection::Up);
                } catch (const FatalError&) {
                }
            }},
    };
    const std::int16_t image[] = {1, 1, 0, 0};
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.setGraphicsMode();
        canvas.setWorldWindow(0, 0, 639, 479, YDirection::Up);
        canvas.drawLine({5, 5}, {5, 5}, 15);
        ASSERT_EQ(canvas.lastPixel(), (PixelPoint{5, 474}));
        c.apply(canvas);
        // lastPoint's own world values, placed again.
        const WorldPoint point = canvas.lastWorld();
        const PixelPoint expected{canvas.worldToPixelX(point.x), canvas.worldToPixelY(point.y)};
        EXPECT_NE(expected, canvas.lastPixel()) << c.change;
        Canvas lines = canvas;
        lines.drawLine(point, point, 15);
        EXPECT_EQ(lines.lastPixel(), expected) << c.change << ", line";
        Canvas images = canvas;
        images.putImage(point, image, 0, PutMode::Copy);
        EXPECT_EQ(images.lastPixel(), expected) << c.change << ", image";
    }
}

} // namespace
} // namespace hysgraf
