// Random sequences of drawing operations with arbitrary coordinates, sizes
// and colours: they may fail only with the canvas's own errors, never touch
// memory outside the canvas (the sanitizers watch that) and never hang.

#include <vector>

#include "FuzzSupport.h"
#include "canvas/Canvas.h"
#include "canvas/TextOutput.h"
#include "common/FatalError.h"

using namespace hysgraf;
using hysgraf::fuzz::ByteStream;

namespace {

// Mostly coordinates near the screen, sometimes anything at all.
float coordinate(ByteStream& input)
{
    // Kinds 0 to 199 give a whole number from -799 to 799 divided by 1 to 4: kind 6 with 1001
    // gives 201 / 3 = 67.
    const auto kind = input.take<std::uint8_t>();
    if (kind < 200)
        return static_cast<float>(input.take<std::int16_t>() % 800) / static_cast<float>(1 + kind % 4);
    // Kinds 200 to 255 take four raw bytes as a float, so NaN, infinities and huge values also
    // reach the canvas.
    return input.take<float>();
}

// The braces fix the order of evaluation: the bytes of x are taken before those of y.
WorldPoint point(ByteStream& input) { return {coordinate(input), coordinate(input)}; }

void runOperation(Canvas& canvas, GridTextOutput& text, ByteStream& input)
{
    // Once the bytes run out every take gives zero, so an operation begun on the last byte still
    // runs, with zeros for its arguments.
    switch (input.take<std::uint8_t>() % 9) {
    case 0:
        canvas.setWorldWindow(coordinate(input), coordinate(input), coordinate(input), coordinate(input),
            input.take<std::uint8_t>() % 2 ? YDirection::Up : YDirection::Down);
        break;
    case 1:
        canvas.drawLine(point(input), point(input), input.take<std::int16_t>(), input.take<std::uint16_t>());
        break;
    case 2:
        canvas.drawBox(point(input), point(input), input.take<std::int16_t>(), input.take<std::uint16_t>(),
            input.take<std::uint8_t>() % 2 ? BoxMode::Filled : BoxMode::Outlined);
        break;
    case 3:
        canvas.drawCircle(point(input), coordinate(input), input.take<std::int16_t>());
        break;
    case 4:
        canvas.fillRegion(point(input), input.take<std::int16_t>(), input.take<std::int16_t>());
        break;
    case 5: {
        const int width = 1 + input.take<std::uint8_t>() % 24;
        const int height = 1 + input.take<std::uint8_t>() % 24;
        const int bytesPerPlaneRow = (width + 7) / 8;
        // Two header words, then four planes a row in whole bytes, packed two to a word: 10 by 5
        // needs 2 bytes a plane row, 40 bytes, 20 words, 22 in all. The header must agree with
        // this length; only the pixel words are arbitrary.
        std::vector<std::int16_t> image(2 + static_cast<std::size_t>((4 * bytesPerPlaneRow * height + 1) / 2));
        image[0] = static_cast<std::int16_t>(width);
        image[1] = static_cast<std::int16_t>(height);
        for (std::size_t i = 2; i < image.size(); ++i)
            image[i] = input.take<std::int16_t>();
        canvas.putImage(point(input), image, 0, static_cast<PutMode>(input.take<std::uint8_t>() % 5));
        break;
    }
    case 6:
        text.printText(input.takeText(input.take<std::uint8_t>() % 200),
            input.take<std::uint8_t>() % 2 ? LineEnd::NewLine : LineEnd::None);
        break;
    case 7:
        text.tabToColumn(input.take<std::int16_t>());
        break;
    case 8:
        // The results are dropped, since only a failure matters here.
        canvas.pixelToWorldX(coordinate(input));
        canvas.pixelToWorldY(coordinate(input));
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ByteStream input(data, size);
    Canvas canvas;
    canvas.setGraphicsMode();
    GridTextOutput text(canvas);
    // The limit of 64 bounds the work for a long input; bytes beyond it stay unread.
    for (int operations = 0; operations < 64 && !input.empty(); ++operations) {
        // Caught inside the loop, a refused operation does not end the sequence: the next one runs
        // on whatever state it left.
        try {
            runOperation(canvas, text, input);
        } catch (const FatalError& error) {
            const ErrorCode code = error.code();
            HYSGRAF_FUZZ_CHECK(code == ErrorCode::IllegalFunctionCall || code == ErrorCode::Overflow,
                "unexpected failure %d", static_cast<int>(code));
        }
    }
    // Colours were passed as arbitrary 16-bit numbers, yet each stored pixel must be 0 to 15.
    for (std::uint8_t value : canvas.pixels())
        HYSGRAF_FUZZ_CHECK(value < 16, "pixel colour %d", value);
    return 0;
}
