// A FORC file through the program: told from its first lines, its grid
// written as CSV rows, its numbers on standard error, and one report for a
// run that a FORC file cannot give or FORC options that do not fit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include <png.h>

#include "ForcSynthetic.h"
#include "ProcessRunner.h"
#include "curves/ForcStatistics.h"
#include "input/InputKind.h"

namespace hysgraf {
namespace {

using test::readFile;
using test::runHysgraf;
using test::sourceDirectory;
using test::TemporaryDirectory;

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%+.9E", value);
    return text;
}

// A flat-header MicroMag file of the curves in cgs (Oe and emu), each
// calibration point a block of its own, as the instrument writes them.
std::string micromagFile(const std::vector<ForcCurve>& curves)
{
    std::string text = "MicroMag 2900/3900 Data File (Series 0015)\r\nFirst-order reversal curves\r\n"
                       "Configuration   :  VSM\r\nUnits of measure:  cgs\r\nHCal           = +1.000000E+03\r\n"
                       "NCrv           = "
        + std::to_string(curves.size()) + "\r\n\r\n";
    for (const ForcCurve& curve : curves) {
        if (curve.calibration)
            text += number(curve.calibration->field * 1e4) + "," + number(curve.calibration->moment * 1e3) + "\r\n\r\n";
        for (const MeasuredPoint& point : curve.points)
            text += number(point.field * 1e4) + "," + number(point.moment * 1e3) + "\r\n";
        text += "\r\n";
    }
    return text + "MicroMag 2900/3900 Data File ends\r\n";
}

synthetic::ForcSpecimen specimen()
{
    synthetic::ForcSpecimen s;
    s.curves = 150; // Ba down to -50 mT: the whole distribution
    s.step = 0.001;
    s.top = 0.1;
    s.calibration = true;
    s.components = {synthetic::Gaussian{1.0, 0.02, 0.0, 0.006, 0.004}};
    return s;
}

TEST(ForcRun, AForcFileGivesItsGridAndItsNumbers)
{
    TemporaryDirectory directory;
    const synthetic::ForcSpecimen s = specimen();
    directory.write("s.frc", micromagFile(synthetic::makeForcs(s)));
    const test::ProcessResult run = runHysgraf({"--forc-grid", "rho.csv", "--", "s.frc"}, directory.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string grid = readFile(directory.path() / "rho.csv");
    ASSERT_TRUE(grid.starts_with("bc_T,bu_T,ba_T,bb_T,rho,rho_se\n"));
    // The peak: the node of the largest rho lies within a step of the
    // distribution's centre (Bc 20 mT, Bu 0).
    std::istringstream rows(grid.substr(grid.find('\n') + 1));
    std::string row;
    double bestRho = -1, bestBc = 0, bestBu = 0;
    while (std::getline(rows, row)) {
        double bc = 0, bu = 0, ba = 0, bb = 0, rho = 0, se = 0;
        ASSERT_EQ(std::sscanf(row.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &bc, &bu, &ba, &bb, &rho, &se), 6) << row;
        if (rho > bestRho) {
            bestRho = rho;
            bestBc = bc;
            bestBu = bu;
        }
    }
    EXPECT_NEAR(bestBc, 0.02, 0.001);
    EXPECT_NEAR(bestBu, 0.0, 0.001);
    EXPECT_NEAR(bestRho, 1.0, 0.1);
    EXPECT_TRUE(run.err.starts_with("FORC: curva 1 (Ba = 99,00 mT) deixada de fora: menos de 3 pontos\nFORC: 149 curvas, SF 3; pico em Bc = 2")) << run.err;
    EXPECT_NE(run.err.find("meia largura da crista "), std::string::npos) << run.err;
    EXPECT_TRUE(run.err.ends_with(" Am2\n")) << run.err;
}

TEST(ForcRun, AForcFileIsDrawnAsSvgIntoAFileOrOntoStandardOutput)
{
    TemporaryDirectory directory;
    directory.write("s.frc", micromagFile(synthetic::makeForcs(specimen())));
    const test::ProcessResult toFile = runHysgraf({"-o", "x.svg", "--", "s.frc"}, directory.path());
    ASSERT_EQ(toFile.exitStatus, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_TRUE(toFile.err.starts_with("FORC: curva 1 (Ba = 99,00 mT)")) << toFile.err;
    const std::string svg = readFile(directory.path() / "x.svg");
    const test::ProcessResult toOutput = runHysgraf({"--format", "svg", "-o", "-", "--", "s.frc"}, directory.path());
    ASSERT_EQ(toOutput.exitStatus, 0) << toOutput.err;
    EXPECT_EQ(toOutput.out, svg);
    EXPECT_TRUE(svg.starts_with("<?xml ")) << svg.substr(0, 80);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    const std::size_t image = svg.find("<image ");
    ASSERT_NE(image, std::string::npos);
    EXPECT_EQ(svg.find("<image ", image + 1), std::string::npos);
    EXPECT_NE(svg.find("xlink:href=\"data:image/png;base64,iVBORw0KGgo", image), std::string::npos);
    EXPECT_NE(svg.find(">S.FRC</text>"), std::string::npos); // the name as the reports give it
    EXPECT_NE(svg.find(">FORC, SF 3</text>"), std::string::npos);
}

struct Rgb {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> pixels; // RGB, rows top to bottom
};

Rgb decodedPng(const std::string& bytes)
{
    Rgb rgb;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
        return rgb;
    image.format = PNG_FORMAT_RGB;
    rgb.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.pixels.data(), 0, nullptr) == 0)
        return {};
    rgb.width = image.width;
    rgb.height = image.height;
    return rgb;
}

// The PDF holds the colour map as one image (with its mask of the blank
// region) and its words as text; the PNG is the same page in pixels at
// 150 dpi, the default resolution: what poppler draws of the PDF at that
// resolution, but for the smoothing of edges.
TEST(ForcRun, AForcFileIsDrawnAsPdfAndAsAPngOfTheSamePage)
{
    TemporaryDirectory directory;
    directory.write("s.frc", micromagFile(synthetic::makeForcs(specimen())));
    for (const char* name : {"x.pdf", "x.png"}) {
        const test::ProcessResult run = runHysgraf({"-o", name, "--", "s.frc"}, directory.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(run.err.starts_with("FORC: curva 1 (Ba = 99,00 mT)")) << run.err;
    }
    const test::ProcessResult info = test::runCommand({"pdfinfo", "x.pdf"}, directory.path());
    EXPECT_NE(info.out.find("Page size:       481.89 x 566.929 pts"), std::string::npos) << info.out;
    const test::ProcessResult images = test::runCommand({"pdfimages", "-list", "x.pdf"}, directory.path());
    ASSERT_EQ(images.exitStatus, 0) << images.err;
    std::istringstream rows(images.out);
    std::vector<std::string> kinds;
    for (std::string row; std::getline(rows, row);) {
        std::istringstream words(row);
        std::string page, number, kind;
        if (words >> page >> number >> kind && page == "1")
            kinds.push_back(kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"image", "smask"})) << images.out;
    const test::ProcessResult text = test::runCommand({"pdftotext", "-raw", "x.pdf", "-"}, directory.path());
    for (const char* word : {"S.FRC", "FORC, SF 3", "Bc (mT)", "Am²/T²", "crista (Bu = 0)"})
        EXPECT_NE(text.out.find(word), std::string::npos) << word << "\n" << text.out;

    const Rgb ours = decodedPng(readFile(directory.path() / "x.png"));
    ASSERT_EQ(ours.width, 1004u);
    ASSERT_EQ(ours.height, 1182u);
    const test::ProcessResult drawn
        = test::runCommand({"pdftoppm", "-r", "150", "-png", "-singlefile", "x.pdf", "poppler"}, directory.path());
    ASSERT_EQ(drawn.exitStatus, 0) << drawn.err;
    const Rgb poppler = decodedPng(readFile(directory.path() / "poppler.png"));
    ASSERT_EQ(poppler.width, ours.width);
    ASSERT_EQ(poppler.height, ours.height);
    // Over the page and inside the colour map (25 to 133 mm across, 24 to
    // 114 mm down: 148 to 785 and 142 to 673 pixels), channel by channel;
    // without the colour map the map area differs by 2,9.
    struct Area {
        const char* what;
        unsigned left, top, right, bottom;
        double most; // of the mean difference
    };
    for (const Area& area : {Area{"page", 0, 0, ours.width, ours.height, 2.0}, Area{"map", 150, 144, 784, 672, 1.2}}) {
        double difference = 0;
        for (unsigned y = area.top; y < area.bottom; ++y)
            for (unsigned x = area.left * 3; x < area.right * 3; ++x) {
                const std::size_t k = static_cast<std::size_t>(y) * ours.width * 3 + x;
                difference += std::abs(static_cast<int>(ours.pixels[k]) - static_cast<int>(poppler.pixels[k]));
            }
        const double pixels = 3.0 * (area.right - area.left) * (area.bottom - area.top);
        EXPECT_LT(difference / pixels, area.most) << area.what;
    }

    const test::ProcessResult toOutput = runHysgraf({"--format", "png", "-o", "-", "--", "s.frc"}, directory.path());
    ASSERT_EQ(toOutput.exitStatus, 0) << toOutput.err;
    EXPECT_EQ(toOutput.out, readFile(directory.path() / "x.png"));
}

// The same curves as a MagIC measurements table of LP-FORC records in
// PmagPy's form: blocks named in the measurement, point 0 the calibration.
std::string magicTable(const std::vector<ForcCurve>& curves)
{
    std::string text = "measurement\texperiment\tspecimen\tsequence\tquality\tmethod_codes\tmeas_field_dc\tmagn_moment\tmagn_uncal\n";
    int sequence = 0;
    const auto row = [&](std::size_t block, std::size_t point, const MeasuredPoint& p) {
        text += "LP-FORC-s-" + std::to_string(block) + "-" + std::to_string(point) + "\tLP-FORC-s\ts\t"
            + std::to_string(++sequence) + "\tg\tLP-FORC\t" + number(p.field) + "\t\t" + number(p.moment) + "\n";
    };
    for (std::size_t k = 0; k < curves.size(); ++k) {
        if (curves[k].calibration)
            row(k + 1, 0, *curves[k].calibration);
        for (std::size_t p = 0; p < curves[k].points.size(); ++p)
            row(k + 1, p + 1, curves[k].points[p]);
    }
    return text;
}

// A MagIC table of FORCs gives the diagram of the MicroMag file that holds
// the same curves: the same grid, the same numbers.
TEST(ForcRun, AMagicTableOfForcsGivesTheDiagramOfTheSameCurves)
{
    TemporaryDirectory directory;
    const std::vector<ForcCurve> curves = synthetic::makeForcs(specimen());
    directory.write("s.frc", micromagFile(curves));
    directory.write("s.txt", magicTable(curves));
    const test::ProcessResult micromag = runHysgraf({"--forc-grid", "f.csv", "--", "s.frc"}, directory.path());
    ASSERT_EQ(micromag.exitStatus, 0) << micromag.err;
    const test::ProcessResult magic = runHysgraf({"-o", "m.svg", "--forc-grid", "m.csv", "--", "s.txt"}, directory.path());
    ASSERT_EQ(magic.exitStatus, 0) << magic.err;
    EXPECT_EQ(magic.err, micromag.err);
    // The MicroMag file is in Oe and emu, the table in T and Am2: the same
    // nodes, rho equal but for the last bits of the conversion.
    std::istringstream fromTable(readFile(directory.path() / "m.csv"));
    std::istringstream fromFile(readFile(directory.path() / "f.csv"));
    std::string a, b;
    std::size_t rows = 0;
    while (std::getline(fromTable, a) && std::getline(fromFile, b)) {
        if (rows++ == 0) {
            ASSERT_EQ(a, b);
            continue;
        }
        double x[6], y[6];
        ASSERT_EQ(std::sscanf(a.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &x[0], &x[1], &x[2], &x[3], &x[4], &x[5]), 6) << a;
        ASSERT_EQ(std::sscanf(b.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &y[0], &y[1], &y[2], &y[3], &y[4], &y[5]), 6) << b;
        for (int k = 0; k < 5; ++k)
            ASSERT_NEAR(x[k], y[k], 1e-9) << "row " << rows << ": " << a << " / " << b;
    }
    EXPECT_FALSE(std::getline(fromTable, a) || std::getline(fromFile, b));
    EXPECT_GT(rows, 1000u);
    EXPECT_NE(readFile(directory.path() / "m.svg").find(">S.TXT</text>"), std::string::npos);
}

// The kind of the input alone makes the run a FORC run: on standard input
// as from a file, and a MagIC upload whose measurements table of FORCs
// comes after its other tables. FORC options make a FORC run of a MagIC
// table whose FORCs lie past the head the kind is told from. Each gives
// what the plain file gives.
TEST(ForcRun, TheKindOfTheInputChoosesTheForcRun)
{
    TemporaryDirectory directory;
    const std::vector<ForcCurve> curves = synthetic::makeForcs(specimen());
    const std::string micromag = micromagFile(curves);
    const std::string table = magicTable(curves);
    directory.write("s.frc", micromag);
    directory.write("s.txt", table);
    const std::string upload = "tab\tspecimens\nspecimen\tsample\ns\tx\n>>>>>>>>>>\ntab\tmeasurements\n" + table;
    directory.write("upload.txt", upload);
    std::string sites = "tab\tsites\nsite\tlat\n";
    while (sites.size() < magicHeadLimit)
        sites += "site" + std::to_string(sites.size()) + "\t10.5\n";
    directory.write("far.txt", sites + ">>>>>>>>>>\ntab\tmeasurements\n" + table);
    const test::ProcessResult fromFrc = runHysgraf({"--forc-grid", "frc.csv", "--", "s.frc"}, directory.path());
    ASSERT_EQ(fromFrc.exitStatus, 0) << fromFrc.err;
    const test::ProcessResult fromTxt = runHysgraf({"--forc-grid", "txt.csv", "--", "s.txt"}, directory.path());
    ASSERT_EQ(fromTxt.exitStatus, 0) << fromTxt.err;

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string input;         // standard input
        const char* sameAs;        // the grid it must equal
    };
    const Case cases[] = {
        {"MicroMag on standard input, -o only", {"-o", "g.svg", "-"}, micromag, nullptr},
        {"MicroMag on standard input", {"--forc-grid", "g.csv", "-"}, micromag, "frc.csv"},
        {"MagIC on standard input", {"--forc-grid", "g.csv", "-"}, table, "txt.csv"},
        {"an upload file", {"--forc-grid", "g.csv", "--", "upload.txt"}, "", "txt.csv"},
        {"an upload on standard input", {"--forc-grid", "g.csv", "-"}, upload, "txt.csv"},
        {"FORCs past the head", {"--forc-grid", "g.csv", "--", "far.txt"}, "", "txt.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(directory.path() / "g.csv");
        const test::ProcessResult run = runHysgraf(c.arguments, directory.path(), c.input);
        ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
        EXPECT_EQ(run.err, c.input == micromag ? fromFrc.err : fromTxt.err);
        if (c.sameAs)
            EXPECT_TRUE(readFile(directory.path() / "g.csv") == readFile(directory.path() / c.sameAs));
        else
            EXPECT_NE(readFile(directory.path() / "g.svg").find("</svg>"), std::string::npos);
    }
}

// --extend: rows below Bb = Ba in the grid (Bc < 0), the reversible ridge
// at Bc = 0 far above the rest, and the peak still the distribution's.
TEST(ForcRun, TheExtensionGivesTheRidgeAndKeepsThePeak)
{
    TemporaryDirectory directory;
    directory.write("s.frc", micromagFile(synthetic::makeForcs(specimen())));
    const test::ProcessResult run = runHysgraf({"--extend", "--forc-grid", "g.csv", "--", "s.frc"}, directory.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.err.find("FORC: 149 curvas, SF 3; pico em Bc = 20,00 mT, Bu = "), std::string::npos) << run.err;
    std::istringstream rows(readFile(directory.path() / "g.csv"));
    std::string row;
    std::getline(rows, row);
    double lowestBc = 1, ridge = 0;
    while (std::getline(rows, row)) {
        double bc = 0, bu = 0, ba = 0, bb = 0, rho = 0, se = 0;
        ASSERT_EQ(std::sscanf(row.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &bc, &bu, &ba, &bb, &rho, &se), 6) << row;
        lowestBc = std::min(lowestBc, bc);
        if (std::abs(bc) < 1e-9)
            ridge = std::max(ridge, rho);
    }
    EXPECT_NEAR(lowestBc, -0.005, 1e-9); // the extension's 3 SF + 1 = 10 steps of Bb: Bc = -5 mT
    EXPECT_GT(ridge, 10.0);             // the reversible slope 0.5 over a few steps, against a peak of 1
}

TEST(ForcRun, CurvesThatCannotBeUsedAreNamedAndTheRestIsUsed)
{
    std::vector<ForcCurve> curves = synthetic::makeForcs(specimen());
    std::swap(curves[5].points[3], curves[5].points[4]); // Ba = 94 mT: fields that fall
    curves[9].calibration.reset();
    curves[20].points.resize(2);
    TemporaryDirectory directory;
    directory.write("s.frc", micromagFile(curves));
    const test::ProcessResult run = runHysgraf({"--forc-grid", "rho.csv", "--", "s.frc"}, directory.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(run.err.starts_with("FORC: curva 1 (Ba = 99,00 mT) deixada de fora: menos de 3 pontos\n"
                                    "FORC: curva 6 (Ba = 94,00 mT) deixada de fora: os campos não sobem ao longo da curva\n"
                                    "FORC: curva 21 (Ba = 79,00 mT) deixada de fora: menos de 3 pontos\n"
                                    "FORC: 1 curva sem ponto de calibração (a deriva foi interpolada entre as vizinhas)\n"
                                    "FORC: 147 curvas, SF 3; pico em Bc = "))
        << run.err;
    EXPECT_TRUE(std::filesystem::exists(directory.path() / "rho.csv"));
}

TEST(ForcRun, WhatAForcRunCannotDoIsOneReport)
{
    struct Case {
        std::vector<std::string> arguments; // before the file
        const char* file;                   // "forc" or a fixture of instruments/
        int status;
        std::string err;   // a part of standard error (or of standard output)
        bool onError;      // the report goes to standard error
    };
    const Case cases[] = {
        {{"-o", "g.svg", "--forc-grid", "g.svg"}, "forc", 1,
            "Illegal function call (-o and --forc-grid name the same file)", false},
        {{"--statistics"}, "forc", 1,
            "Illegal function call (a FORC file needs -o FILE or --forc-grid FILE)", true},
        {{"--sf", "0", "--forc-grid", "g.csv"}, "forc", 2,
            "hysgraf: fator de suavização inválido em --sf: \"0\" (um número inteiro de 1 a 50) (veja hysgraf --help)\n", true},
        {{"--variforc", "3,2,3,7,0.1", "--forc-grid", "g.csv"}, "forc", 2, "fatores inválidos em --variforc", true},
        {{"--forc-drift", "quadratic", "--forc-grid", "g.csv"}, "forc", 2, "correção desconhecida em --forc-drift", true},
        {{"--sf", "3", "--variforc", "3,7,3,7,0.1"}, "forc", 2, "--sf e --variforc não vão juntas", true},
        {{"--forc-grid", "g.csv"}, "sectioned_hybrid_si.hys", 1,
            "Illegal function call (not a FORC file: a file of a hysteresis loop)", false},
        {{"--sf", "3", "--csv"}, "sectioned_hybrid_si.hys", 1,
            "Illegal function call (not a FORC file: a file of a hysteresis loop)", true},
        {{"--sf", "3", "--csv"}, "forc", 1,
            "Illegal function call (a FORC file gives its figure and --forc-grid)", true},
        {{"--forc-grid", "g.csv"}, "loops.txt", 1, "Input past end of file (no FORC measurements in the table)", false},
    };
    const std::string forcBytes = micromagFile(synthetic::makeForcs(specimen()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        TemporaryDirectory directory;
        const std::string name = std::string(c.file) == "forc" ? "s.frc" : c.file;
        // A MagIC table of loops only.
        const std::string loops = "tab\tmeasurements\nspecimen\tmethod_codes\tmeas_field_dc\tmagn_moment\n"
                                  "s\tLP-HYS\t0.1\t5e-06\ns\tLP-HYS\t-0.1\t-5e-06\n";
        directory.write(name,
            std::string(c.file) == "forc"            ? forcBytes
                : std::string(c.file) == "loops.txt" ? loops
                                                     : readFile(sourceDirectory() / "tests" / "fixtures" / "instruments" / c.file));
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--");
        arguments.push_back(name);
        const test::ProcessResult run = runHysgraf(arguments, directory.path());
        EXPECT_EQ(run.exitStatus, c.status);
        EXPECT_NE((c.onError ? run.err : run.out).find(c.err), std::string::npos) << run.out << run.err;
        EXPECT_FALSE(std::filesystem::exists(directory.path() / "g.csv"));
        EXPECT_FALSE(std::filesystem::exists(directory.path() / "x.png"));
        EXPECT_FALSE(std::filesystem::exists(directory.path() / "x.pdf"));
    }
}

// Without a file to write, the FORC figure goes to the window; with one,
// no window is opened. SDL is given only its video without a screen, which
// the window refuses with its one line: the line shows the window was
// tried, and no run can wait for a key.
TEST(ForcRun, AForcFileWithoutAFileToWriteGoesToTheWindow)
{
    constexpr const char* noScreen
        = "hysgraf: não há tela disponível (o SDL só achou o vídeo sem tela \"offscreen\"); use -o ARQUIVO para "
          "gravar o diagrama em PNG\n";
    struct Case {
        std::vector<std::string> arguments; // before the file
        bool window;                        // the window is tried
        const char* written;                // the file the run leaves, or null
    };
    const Case cases[] = {
        {{}, true, nullptr},
        {{"--sf", "5"}, true, nullptr},
        {{"-o", "x.png"}, false, "x.png"},
        {{"-o", "x.svg"}, false, "x.svg"},
        {{"--forc-grid", "g.csv"}, false, "g.csv"},
    };
    const std::string forcBytes = micromagFile(synthetic::makeForcs(specimen()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? std::string("(no options)") : c.arguments.front());
        TemporaryDirectory directory;
        directory.write("s.frc", forcBytes);
        std::vector<std::string> command{HYSGRAF_EXECUTABLE};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        command.push_back("s.frc");
        const test::ProcessResult run
            = test::runCommand(command, directory.path(), {}, {"SDL_VIDEODRIVER=offscreen"});
        // The numbers come first in every case: the figure is computed before
        // any window is opened.
        EXPECT_EQ(run.err.rfind("FORC: ", 0), 0u) << run.err;
        if (c.window) {
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_EQ(run.out, "\r\nIllegal function call in module HYSGRAF  at address 1100:0001\r\n");
            ASSERT_GE(run.err.size(), std::string_view(noScreen).size());
            EXPECT_EQ(run.err.substr(run.err.size() - std::string_view(noScreen).size()), noScreen);
        } else {
            EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err.find("hysgraf:"), std::string::npos) << run.err;
        }
        for (const char* name : {"x.png", "x.svg", "g.csv"})
            EXPECT_EQ(std::filesystem::exists(directory.path() / name), c.written != nullptr && std::string(name) == c.written)
                << name;
    }
}

} // namespace
} // namespace hysgraf
