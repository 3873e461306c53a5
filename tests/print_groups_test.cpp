// Groups on the print figure: each its colour and marker, a legend entry
// each naming its input; one group drawn as it always was.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "figure/Figure.h"
#include "input/SampleTable.h"
#include "print/PrintFigure.h"
#include "print/SvgSurface.h"

namespace hysgraf {
namespace {

class StringSink final : public ByteSink {
public:
    void write(std::string_view bytes) override { text += bytes; }
    std::string text;
};

// Three inputs of one sample each; the second gives none.
SampleSet groupedSamples(int inputs)
{
    SampleTable table;
    table.beginFile(GroupChange::SameGroup, "amostras");
    table.nameSample("A");
    table.addParRecord(2, 0, 1, 0, 0.3f, 0, 1, 0);
    if (inputs > 1) {
        // Bc is 1 mT: the error of Hcr gives both kinds a bar.
        table.beginFile(GroupChange::NextGroup, "vazio.csv");
        table.beginFile(GroupChange::NextGroup, "lab/");
        table.nameSample("B");
        table.addParRecord(3, 0.3f, 1, 0.1f, 0.2f, 0, 1, 0);
    }
    return std::move(table).finish();
}

std::string svgOf(const Figure& figure)
{
    StringSink sink;
    SvgSurface svg(sink, printPageSize);
    drawPrintFigure(figure, svg);
    return sink.text;
}

std::size_t count(const std::string& text, const std::string& pattern)
{
    const std::regex re(pattern);
    return static_cast<std::size_t>(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

TEST(PrintGroupsTest, EachGroupItsColourMarkerAndLegendEntry)
{
    const SampleSet samples = groupedSamples(3);
    for (const PlotKind kind : {PlotKind::Day, PlotKind::SquarenessCoercivity}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const std::string svg = svgOf(describeFigure(kind, samples, "amostras"));
        // The legend names the inputs that gave samples, as written.
        EXPECT_EQ(count(svg, ">amostras</text>"), 1u);
        EXPECT_EQ(count(svg, ">lab/</text>"), 1u);
        EXPECT_EQ(count(svg, ">vazio.csv</text>"), 0u);
        // Group 0 an open black circle; group 2 Okabe and Ito's third colour
        // (blue), a triangle, open: in the plot and in the legend.
        EXPECT_EQ(count(svg, "<circle [^>]*r=\"0.7\" fill=\"none\" stroke=\"#000000\""), 2u);
        EXPECT_EQ(count(svg, "<polyline [^>]*stroke=\"#0072b2\""), 2u);
        EXPECT_EQ(count(svg, "stroke=\"#0072b2\""), 3u); // and the bars
    }
}

TEST(PrintGroupsTest, OneGroupHasNoLegend)
{
    const SampleSet samples = groupedSamples(1);
    const std::string svg = svgOf(describeFigure(PlotKind::Day, samples, "amostras"));
    EXPECT_EQ(count(svg, ">amostras</text>"), 0u);
    EXPECT_EQ(count(svg, "<polyline|<polygon"), 0u);
    EXPECT_EQ(count(svg, "<circle "), 1u);
}

} // namespace
} // namespace hysgraf
