// The whole run over arbitrary measurement files: read, reduce, draw the
// Day diagram and encode it as PNG in memory, and write the print figure as
// SVG in memory. Every input ends in an image and a figure, or in one
// numbered failure; the figure is UTF-8 without control characters, so that
// every name is text an XML parser takes.

#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "canvas/Canvas.h"
#include "canvas/ScreenPicture.h"
#include "canvas/TextOutput.h"
#include "common/FatalError.h"
#include "driver/Display.h"
#include "driver/Program.h"
#include "font/MicroFont.h"
#include "input/FieldReader.h"
#include "input/ReadingLoop.h"
#include "input/SampleTable.h"
#include "plot/DayDiagram.h"
#include "plot/DayPlot.h"
#include "print/PrintFigure.h"
#include "print/SvgSurface.h"
#include "print/TextWidths.h"

namespace {

class StringSink final : public hysgraf::ByteSink {
public:
    std::string bytes;
    void write(std::string_view more) override { bytes += more; }
};

} // namespace

using namespace hysgraf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    MemoryByteSource bytes(std::string_view(reinterpret_cast<const char*>(data), size));
    SampleTable table;
    HeadlessDisplay display;
    Canvas canvas;
    MicroFont font;
    try {
        FieldReader reader(bytes);
        readingLoop(reader, table);
        const SampleSet samples = std::move(table).finish();
        startGraphics(display, canvas, font);
        GridTextOutput text(canvas);
        drawDayDiagram(canvas, text, font, samples, "FUZZ.VSM");
        const std::vector<unsigned char> png = encodeScreenPicture(canvas);
        HYSGRAF_FUZZ_CHECK(png.size() > 8 && png[1] == 'P' && png[2] == 'N' && png[3] == 'G', "not a PNG");

        StringSink sink;
        SvgSurface svg(sink, printPageSize);
        drawPrintFigure(describeDayDiagram(samples, "FUZZ.VSM"), svg);
        HYSGRAF_FUZZ_CHECK(sink.bytes.starts_with("<?xml") && sink.bytes.ends_with("</svg>\n"), "not a whole SVG");
        std::string lines = sink.bytes;
        std::erase(lines, '\n');
        HYSGRAF_FUZZ_CHECK(printableName(lines) == lines, "the SVG holds bytes that are not printable UTF-8");
    } catch (const FatalError& error) {
        const ErrorCode code = error.code();
        HYSGRAF_FUZZ_CHECK(code == ErrorCode::InputPastEndOfFile || code == ErrorCode::Overflow
                || code == ErrorCode::TypeMismatch || code == ErrorCode::OutOfStringSpace
                || code == ErrorCode::IllegalFunctionCall,
            "unexpected failure %d", static_cast<int>(code));
    }
    return 0;
}
