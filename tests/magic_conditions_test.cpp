// One point per specimen and condition in MagIC files: the records of a
// specimen measured at different temperatures (or in different experiments
// of a series) are never averaged or pooled together, in tables of
// parameters and in measurements tables of both data models; which points
// --temperature keeps; and one source per specimen in an upload file with
// both a specimens table and the measurements it was made from.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/FatalError.h"
#include "driver/CommandLine.h"
#include "driver/LeftOutNote.h"
#include "driver/RunPlan.h"
#include "input/ByteSource.h"
#include "input/InputKind.h"
#include "input/MagicTable.h"
#include "output/SampleCsv.h"
#include "output/SpecimenParameters.h"
#include "tests/SingleMethodInput.h"

namespace hysgraf {
namespace {

// The CSV rows without their header, then "left out N: name@line ...",
// the measurements' left-out specimens as "not reduced: name ...", and the
// lines on the choice of points; or "!CODE message SSSS:OOOO".
std::string read(std::string_view bytes, const MagicChoices& choices = {})
{
    MemoryByteSource source(bytes);
    SampleTable table;
    InputNotes notes;
    try {
        notes = readSamples(source, table, {}, singleMethodMagic(choices));
    } catch (const FatalError& error) {
        return '!' + std::to_string(static_cast<int>(error.code())) + ' ' + std::string(error.message()) + ' '
            + formatLocation(error.location());
    }
    std::string out = sampleCsvText(std::move(table).finish());
    out.erase(0, out.find('\n') + 1);
    if (notes.leftOutCount > 0) {
        out += "left out " + std::to_string(notes.leftOutCount) + ':';
        for (const LeftOutSample& sample : notes.firstLeftOut)
            out += ' ' + sample.name + '@' + std::to_string(sample.line);
        out += '\n';
    }
    if (notes.measurements && notes.measurements->leftOutCount > 0) {
        out += "not reduced:";
        for (const LeftOutSpecimen& specimen : notes.measurements->leftOut)
            out += ' ' + specimen.specimen;
        out += '\n';
    }
    return out + pointChoiceNote(notes, choices);
}

// ---- Tables of parameters ----

constexpr std::string_view specimensHeader = "tab\tspecimens\n"
                                             "specimen\texperiments\tmethod_codes\tmeas_temp\thyst_bc\trem_bcr\t"
                                             "hyst_mr_moment\thyst_ms_moment\n";

std::string specimens(std::string_view records) { return std::string(specimensHeader) + std::string(records); }

// A loop record (Hc 0.02, Mrs 1e-6, Ms 4e-6) and a backfield record of Bcr
// `bcr`, at a temperature.
std::string loopRecord(std::string_view specimen, std::string_view kelvin, std::string_view codes = "LP-HYS")
{
    return std::string(specimen) + "\t" + std::string(specimen) + "-L\t" + std::string(codes) + "\t"
        + std::string(kelvin) + "\t0.02\t\t1e-6\t4e-6\n";
}

std::string backfieldRecord(std::string_view specimen, std::string_view kelvin, std::string_view bcr)
{
    return std::string(specimen) + "\t" + std::string(specimen) + "-B\tLP-IRM-DCD\t" + std::string(kelvin) + "\t\t"
        + std::string(bcr) + "\t\t\n";
}

// A low-temperature series as PmagPy's chi_magic example holds it: a loop
// at 9.88 K, backfield curves at 10.069 K and 300.043 K; and a specimen of
// room temperature.
const std::string lowTemperatureSeries = specimens(loopRecord("TC04", "9.88", "LP-HYS-T:LP-HYS")
    + backfieldRecord("TC04", "10.069", "0.06") + backfieldRecord("TC04", "300.043", "0.02")
    + loopRecord("sp2", "300.2") + backfieldRecord("sp2", "299.8", "0.04"));

struct ReadCase {
    const char* what;
    std::string bytes;
    MagicChoices choices;
    std::string expected;
};

const ReadCase parameterCases[] = {
    {"a temperature series: one point a temperature, named with it; the mean Bcr of all temperatures is gone",
        lowTemperatureSeries, {}, "TC04 10 K,3,0,0.25,0\nsp2 300 K,2,0,0.25,0\nleft out 1: TC04 300 K@5\n"},
    {"records within one whole kelvin are one condition, and averaged",
        specimens(loopRecord("sp1", "10.4") + backfieldRecord("sp1", "9.6", "0.04") + backfieldRecord("sp1", "10.2", "0.08")
            + loopRecord("sp1", "77") + backfieldRecord("sp1", "77.3", "0.03")),
        {}, "sp1 10 K,3,0,0.25,0\nsp1 77 K,1.5,0,0.25,0\n"},
    {"one temperature for the whole table: the names are the specimens' as before",
        specimens(loopRecord("sp1", "273") + backfieldRecord("sp1", "273", "0.05")), {}, "sp1,2.5,0,0.25,0\n"},
    {"no temperature: records of one specimen are averaged as before",
        specimens(loopRecord("sp1", "") + backfieldRecord("sp1", "", "0.04") + backfieldRecord("sp1", "", "0.08")), {},
        "sp1,3,0,0.25,0\n"},
    {"records without a temperature belong to the specimen's one condition, beside several to none",
        specimens(loopRecord("sp1", "300") + backfieldRecord("sp1", "", "0.06") + loopRecord("sp2", "10")
            + backfieldRecord("sp2", "", "0.04") + loopRecord("sp2", "77") + backfieldRecord("sp2", "77", "0.06")),
        {}, "sp1 300 K,3,0,0.25,0\nsp2 77 K,3,0,0.25,0\nleft out 2: sp2 10 K@5 sp2@6\n"},
    {"a temperature series without temperatures: each experiment its own condition",
        specimens("sp1\tlt-1\tLP-HYS-T\t\t0.02\t0.06\t1e-6\t4e-6\nsp1\tlt-2\tLP-HYS-T\t\t0.02\t0.04\t2e-6\t4e-6\n"), {},
        "sp1 lt-1,3,0,0.25,0\nsp1 lt-2,2,0,0.5,0\n"},
    {"the treatment temperature where the measurement temperature is missing",
        "tab\tspecimens\nspecimen\ttreat_temp\thyst_bc\trem_bcr\thyst_mr_moment\thyst_ms_moment\n"
        "sp1\t10\t0.02\t0.06\t1e-6\t4e-6\nsp1\t300\t0.02\t0.04\t1e-6\t4e-6\n",
        {}, "sp1 10 K,3,0,0.25,0\nsp1 300 K,2,0,0.25,0\n"},
    {"2.5 rmag_hysteresis with measurement_temp",
        "tab\trmag_hysteresis\ner_specimen_name\tmeasurement_temp\thysteresis_bc\thysteresis_bcr\t"
        "hysteresis_mr_moment\thysteresis_ms_moment\nsp1\t10\t0.02\t0.06\t1e-6\t4e-6\nsp1\t300\t0.02\t0.04\t1e-6\t4e-6\n",
        {}, "sp1 10 K,3,0,0.25,0\nsp1 300 K,2,0,0.25,0\n"},
    // --temperature.
    {"--temperature keeps the points within 1 K", lowTemperatureSeries, {CurveSource::ParametersTable, 10.5},
        "TC04 10 K,3,0,0.25,0\n"},
    {"--temperature without a point within 1 K takes the nearest and says so", lowTemperatureSeries,
        {CurveSource::ParametersTable, 250.0},
        "sp2 300 K,2,0,0.25,0\nleft out 1: TC04 300 K@5\n"
        "hysgraf: nenhum ponto medido a 1 K de 250 K; tomados os de 300 K, a temperatura mais próxima\n"},
    {"--temperature leaves out and counts the points without a temperature",
        specimens(loopRecord("sp1", "10") + backfieldRecord("sp1", "10", "0.06") + loopRecord("sp2", "")
            + backfieldRecord("sp2", "", "0.04")),
        {CurveSource::ParametersTable, 10.0},
        "sp1 10 K,3,0,0.25,0\nhysgraf: 1 ponto sem temperatura deixado de fora (--temperature)\n"},
    {"--temperature on a table that is not MagIC draws every point and says so",
        "sample,hcr,hc,mrs,ms\nA,3,2,1,4\n", {CurveSource::ParametersTable, 10.0},
        "A,1.5,0,0.25,0\nhysgraf: --temperature só escolhe pontos de arquivos MagIC e MicroMag: todos desenhados\n"},
    // Bad input.
    {"a temperature that is not a number", specimens(loopRecord("sp1", "10 K")), {},
        "!102 Not a number in line 3, column meas_temp 2500:0040"},
};

TEST(MagicConditions, TablesOfParameters)
{
    for (const ReadCase& c : parameterCases)
        EXPECT_EQ(read(c.bytes, c.choices), c.expected) << c.what;
}

// ---- Measurements tables ----

struct Point {
    double field;
    double moment;
};

// A piecewise-linear loop of Hc `hc` (Ms 1, slope 0.5) from 1 T to -1 T and
// back in 0.1 T steps, and a backfield curve crossing 0 at `hcr`.
std::vector<Point> loopOf(double hc)
{
    std::vector<Point> points;
    const auto ramp = [](double x) { return std::fmax(-1.0, std::fmin(1.0, x)); };
    for (int k = 10; k >= -10; --k)
        points.push_back({k / 10.0, ramp((k / 10.0 + hc) / 0.3) + 0.5 * k / 10.0});
    for (int k = -9; k <= 10; ++k)
        points.push_back({k / 10.0, ramp((k / 10.0 - hc) / 0.3) + 0.5 * k / 10.0});
    return points;
}

std::vector<Point> backfieldOf(double hcr)
{
    std::vector<Point> points;
    for (int k = 0; k <= 5; ++k)
        points.push_back({-k / 10.0, hcr - k / 10.0});
    return points;
}

struct Curve {
    std::string specimen;
    std::string experiment;
    std::string kelvin; // "" for none
    bool loop;
    double parameter; // Hc of a loop, Hcr of a backfield curve
};

enum class DataModel { Three, TwoFive };

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// The records of the curves, in the names of one data model; loop points
// carry their field in the loop-field column, backfield steps in the
// treatment-field column.
std::string measurements(const std::vector<Curve>& curves, DataModel model = DataModel::Three)
{
    std::string text = model == DataModel::Three
        ? "tab\tmeasurements\nspecimen\texperiment\tmethod_codes\tmeas_field_dc\ttreat_dc_field\tmagn_moment\tmeas_temp\tquality\n"
        : "tab \tmagic_measurements\ner_specimen_name\tmagic_experiment_name\tmagic_method_codes\tmeasurement_lab_field_dc\t"
          "treatment_dc_field\tmeasurement_magn_moment\tmeasurement_temp\tmeasurement_flag\n";
    for (const Curve& curve : curves)
        for (const Point& p : curve.loop ? loopOf(curve.parameter) : backfieldOf(curve.parameter)) {
            text += curve.specimen + '\t' + curve.experiment + '\t' + (curve.loop ? "LP-HYS" : "LP-IRM-DCD") + '\t';
            if (!curve.loop)
                text += '\t';
            text += number(p.field);
            text += curve.loop ? "\t\t" : "\t";
            text += number(p.moment) + '\t' + curve.kelvin + "\tg\n";
        }
    return text;
}

// The CSV row that one loop and one backfield curve give alone, under the
// name `name`.
std::string rowAlone(std::string_view name, double hc, double hcr)
{
    std::string row = read(measurements({{"x", "L", "", true, hc}, {"x", "B", "", false, hcr}}));
    return std::string(name) + row.substr(1);
}

TEST(MagicConditions, TwoLoopsOfOneSpecimenAreNeverPooled)
{
    // A 10 K loop and a 300 K loop of one specimen, each with its
    // backfield curve, in four experiments, the curves interleaved.
    const std::vector<Curve> curves = {
        {"sp1", "sp1-LT", "10", true, 0.2},
        {"sp1", "sp1-RT", "300", true, 0.1},
        {"sp1", "sp1-LT-B", "10", false, 0.3},
        {"sp1", "sp1-RT-B", "300", false, 0.25},
    };
    const std::string expected = rowAlone("sp1 10 K", 0.2, 0.3) + rowAlone("sp1 300 K", 0.1, 0.25);
    EXPECT_EQ(read(measurements(curves)), expected);
    // --parameters gives each point's specimen and temperature in their own
    // columns, and reads back to the same points.
    {
        const std::string bytes = measurements(curves);
        MemoryByteSource source(bytes);
        SampleTable table;
        const InputNotes notes = readSamples(source, table, {}, singleMethodMagic());
        ASSERT_TRUE(notes.measurements);
        EXPECT_EQ(expected, "sp1 10 K,1.5,0.25,0.6666667,0\nsp1 300 K,2.5,0.5,0.33333334,0\n");
        const std::string parameters = specimenParametersText(notes.measurements->reduced, notes.measurements->moment);
        EXPECT_TRUE(parameters.starts_with("tab\tspecimens\nspecimen\tmeas_temp\thyst_ms_moment\t")) << parameters;
        EXPECT_NE(parameters.find("\nsp1\t10\t"), std::string::npos) << parameters;
        // MagIC keeps no errors: the same points as their rings.
        EXPECT_EQ(read(parameters), "sp1 10 K,1.5,0,0.6666667,0\nsp1 300 K,2.5,0,0.33333334,0\n");
    }
    // The same curves as a 2.5 magic_measurements table.
    EXPECT_EQ(read(measurements(curves, DataModel::TwoFive)), expected);

    // Without temperatures, two loops of two experiments are two points,
    // each reduced with the backfield curve of the specimen.
    const std::vector<Curve> untimed = {
        {"sp1", "A", "", true, 0.2},
        {"sp1", "B", "", true, 0.1},
        {"sp1", "C", "", false, 0.3},
    };
    EXPECT_EQ(read(measurements(untimed)), rowAlone("sp1 A", 0.2, 0.3) + rowAlone("sp1 B", 0.1, 0.3));

    // A condition of backfield steps only is noted with its name;
    // --temperature reduces only the points it keeps.
    const std::vector<Curve> series = {
        {"sp1", "L", "10", true, 0.2},
        {"sp1", "B10", "10", false, 0.3},
        {"sp1", "B20", "20", false, 0.28},
    };
    EXPECT_EQ(read(measurements(series)), rowAlone("sp1 10 K", 0.2, 0.3) + "not reduced: sp1 20 K\n");
    // A backfield curve whose temperature was left blank belongs to the
    // specimen's one condition.
    EXPECT_EQ(read(measurements({{"sp1", "L", "10", true, 0.2}, {"sp1", "B", "", false, 0.3}})),
        rowAlone("sp1", 0.2, 0.3));
    EXPECT_EQ(read(measurements(series), {CurveSource::ParametersTable, 9.5}), rowAlone("sp1 10 K", 0.2, 0.3));
    // The nearest temperature is one of a loop: 20 K has backfield steps
    // only.
    EXPECT_EQ(read(measurements(series), {CurveSource::ParametersTable, 25.0}),
        rowAlone("sp1 10 K", 0.2, 0.3)
            + "hysgraf: nenhum ponto medido a 1 K de 25 K; tomados os de 10 K, a temperatura mais próxima\n");
}

TEST(MagicConditions, ReportsOfMeasurementsTables)
{
    const ReadCase cases[] = {
        {"2.5, acquisition and anhysteretic curves only",
            "tab\tmagic_measurements\ner_specimen_name\tmagic_method_codes\tmeasurement_magn_moment\n"
            "sp1\tLP-IRM\t1e-6\nsp1\tLP-AN-ARM : LT-AF-I\t2e-6\nsp2\tLP-IRM\t1e-6\n",
            {}, "!120 No hysteresis loop (curves found: LP-IRM, LP-AN-ARM) 2700:0007"},
        {"3.0, backfield steps only",
            "tab\tmeasurements\nspecimen\tmethod_codes\ttreat_dc_field\tmagn_moment\nsp1\tLP-IRM-DCD\t-0.1\t1e-6\n",
            {}, "!120 No hysteresis loop 2700:0007"},
        {"2.5, a loop point whose lab field column is missing",
            "tab\tmagic_measurements\ner_specimen_name\tmagic_method_codes\ttreatment_dc_field\tmeasurement_magn_moment\n"
            "sp1\tLP-HYS\t0.1\t1e-6\n",
            {}, "!101 Missing column measurement_lab_field_dc 2700:0004"},
        {"3.0, a measurement temperature that is not a number",
            "tab\tmeasurements\nspecimen\tmethod_codes\tmeas_field_dc\tmagn_moment\tmeas_temp\nsp1\tLP-HYS\t0.1\t1e-6\t3OO\n",
            {}, "!102 Not a number in line 3, column meas_temp 2700:0040"},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(read(c.bytes, c.choices), c.expected) << c.what;
}

// ---- One specimen, one source ----

TEST(MagicConditions, AnUploadFileDrawsEachSpecimenFromOneSource)
{
    // sp1 is in both tables, sp2 only in the specimens table, sp3 only in
    // the measurements; the measurements come first in the second file.
    const std::string parameters = specimens(loopRecord("sp1", "") + backfieldRecord("sp1", "", "0.06")
        + loopRecord("sp2", "") + backfieldRecord("sp2", "", "0.04"));
    const std::string curves = measurements({
        {"sp1", "L", "", true, 0.2},
        {"sp1", "B", "", false, 0.3},
        {"sp3", "L", "", true, 0.1},
        {"sp3", "B", "", false, 0.25},
    });
    const std::string fromTable = "sp1,3,0,0.25,0\nsp2,2,0,0.25,0\n";
    const std::string sp1Reduced = rowAlone("sp1", 0.2, 0.3);
    const std::string sp3Reduced = rowAlone("sp3", 0.1, 0.25);
    const ReadCase cases[] = {
        {"the specimens table's values by default, the loops for what it lacks", parameters + ">>>>>>>>>>\n" + curves, {},
            fromTable + sp3Reduced
                + "hysgraf: 2 pontos da tabela de parâmetros, 1 das curvas reduzidas (um espécime, uma fonte)\n"},
        {"the same with the measurements first: the points keep the order of the tables",
            curves + ">>>>>>>>>>\n" + parameters, {},
            sp3Reduced + fromTable
                + "hysgraf: 2 pontos da tabela de parâmetros, 1 das curvas reduzidas (um espécime, uma fonte)\n"},
        {"--reduce: the loops for every specimen that has one", parameters + ">>>>>>>>>>\n" + curves,
            {CurveSource::Loops, std::nullopt},
            "sp2,2,0,0.25,0\n" + sp1Reduced + sp3Reduced
                + "hysgraf: 1 ponto da tabela de parâmetros, 2 das curvas reduzidas (um espécime, uma fonte)\n"},
        {"a measurements table alone says nothing of sources", curves, {}, sp1Reduced + sp3Reduced},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(read(c.bytes, c.choices), c.expected) << c.what;
}

// ---- The same point from two files ----

TEST(MagicConditions, APointThatTwoInputsGiveIsNamed)
{
    // Three inputs read into one table: "sp1 10 K" twice in the first
    // (no repeat), again in the third; "sp2" in the second and third; an
    // unnamed sample in two.
    SampleTable table;
    std::vector<std::size_t> ends;
    for (const std::vector<std::string_view>& input : std::vector<std::vector<std::string_view>> {
             {"sp1 10 K", "sp1 10 K", ""}, {"sp2", "", "sp1 300 K"}, {"sp2", "sp1 10 K", "sp3"}}) {
        for (std::string_view name : input) {
            table.nameSample(name);
            table.addRatioRecord(2, 0, 0.25, 0);
        }
        ends.push_back(table.sampleCount());
    }
    const SampleSet samples = std::move(table).finish();
    const std::vector<RepeatedPoint> repeats = repeatedPoints(samples, ends);
    EXPECT_EQ(repeats, (std::vector<RepeatedPoint> {{"sp2", 1, 2}, {"sp1 10 K", 0, 2}}));
}

// ---- The options ----

TEST(MagicConditions, TheOptionsOfTheChoice)
{
    struct OptionCase {
        std::vector<std::string_view> arguments;
        std::optional<double> temperature;
        CurveSource source;
        std::string problem;
    };
    const OptionCase cases[] = {
        {{"--temperature", "10", "x"}, 10.0, CurveSource::ParametersTable, ""},
        {{"--temperature=77,5", "--reduce", "x"}, 77.5, CurveSource::Loops, ""},
        {{"--temperature", "4.2e1", "x"}, 42.0, CurveSource::ParametersTable, ""},
        {{"--temperature", "-3", "x"}, std::nullopt, CurveSource::ParametersTable,
            "--temperature precisa de uma temperatura em K (um número não negativo, como 10 ou 77,5): -3"},
        {{"--temperature", "10K", "x"}, std::nullopt, CurveSource::ParametersTable,
            "--temperature precisa de uma temperatura em K (um número não negativo, como 10 ou 77,5): 10K"},
        {{"--temperature"}, std::nullopt, CurveSource::ParametersTable,
            "a opção --temperature precisa de uma temperatura em K"},
    };
    for (const OptionCase& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        std::string problem = line.problem;
        std::optional<RunPlan> plan;
        if (line.action == Action::Run) {
            PlanChoice choice = planRun(line);
            problem = choice.problem;
            plan = choice.plan;
        }
        EXPECT_EQ(problem, c.problem) << c.arguments[0];
        if (!c.problem.empty())
            continue;
        ASSERT_TRUE(plan) << c.arguments[0];
        EXPECT_EQ(plan->magic.temperature, c.temperature) << c.arguments[0];
        EXPECT_EQ(plan->magic.source, c.source) << c.arguments[0];
    }
}

} // namespace
} // namespace hysgraf
