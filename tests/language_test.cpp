// The language of the program's texts after the locale: the help, the hints
// and the print figures in English or Portuguese, chosen by LC_ALL, then
// LC_MESSAGES, then LANG, and by gettext's LANGUAGE; the screen picture, the CSV bytes and the
// numbered reports the same in every locale.
//
// The machine need not have the locales: the test compiles en_US.UTF-8 and
// pt_BR.UTF-8 into its own directory with localedef and points glibc's
// LOCPATH there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProcessRunner.h"

namespace hysgraf {
namespace {

using test::readFile;
using test::runCommand;
using test::sourceDirectory;
using test::TemporaryDirectory;

// The two locales, compiled into a directory of their own; false when this
// machine cannot compile them (no locale sources).
bool compileLocales(const std::filesystem::path& directory)
{
    // Each locale gets a directory named as the environment variables will name it, such as
    // en_US.UTF-8, since glibc looks for that name under LOCPATH. The first one that cannot be
    // compiled ends the work, and the calling test skips itself.
    for (const char* locale : {"en_US", "pt_BR"}) {
        const std::filesystem::path target = directory / (std::string(locale) + ".UTF-8");
        // The target holds a slash, so localedef writes into that directory and not into the
        // system's archive. Its exit status is not looked at, because it can be non-zero for
        // warnings alone; what counts is whether the LC_MESSAGES part was written.
        runCommand({"localedef", "-i", locale, "-f", "UTF-8", target.string()}, directory);
        if (!std::filesystem::exists(target / "LC_MESSAGES"))
            return false;
    }
    return true;
}

// The values one run gets for the variables that choose a language, in order of precedence for the
// first three. The struct holds bare pointers and owns nothing, so the strings must outlive the
// run. An empty string counts as a variable that is not set.
struct Locale {
    const char* all;          // LC_ALL
    const char* messages;     // LC_MESSAGES
    const char* lang;         // LANG
    const char* language = ""; // LANGUAGE, gettext's list of languages
};

// Runs the program in the given directory with its language fixed by locale. The directory of
// compiled locales is a separate argument, although the tests here use one directory for both.
test::ProcessResult runIn(const Locale& locale, const std::filesystem::path& locales,
    const std::vector<std::string>& arguments, const std::filesystem::path& directory,
    const std::vector<std::string>& moreEnvironment = {})
{
    std::vector<std::string> command{HYSGRAF_EXECUTABLE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // All four language variables are given even when empty, so that a value from the desktop or
    // the build machine cannot choose the language in place of the case under test.
    std::vector<std::string> environment{"LOCPATH=" + locales.string(), std::string("LC_ALL=") + locale.all,
        std::string("LC_MESSAGES=") + locale.messages, std::string("LANG=") + locale.lang,
        std::string("LANGUAGE=") + locale.language};
    environment.insert(environment.end(), moreEnvironment.begin(), moreEnvironment.end());
    return runCommand(command, directory, {}, environment);
}

// A text without a line break comes back whole, since find then gives npos and substr takes
// everything.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

constexpr const char* englishUsage = "Usage:  hysgraf [options] data-file";
constexpr const char* portugueseUsage = "Uso:  hysgraf [opções] arquivo-dos-dados";
// The hints end with their line break because they are compared with the whole of standard error,
// so an extra line fails the test too.
constexpr const char* englishHint = "hysgraf: options come before the file name: \"-o\" was taken as part of the name\n";
constexpr const char* portugueseHint
    = "hysgraf: as opções vêm antes do nome do arquivo: \"-o\" foi tomado como parte do nome\n";

TEST(Language, TheLocaleChoosesTheLanguageOfTheHelpAndTheHints)
{
    TemporaryDirectory directory;
    if (!compileLocales(directory.path()))
        GTEST_SKIP() << "localedef cannot compile en_US.UTF-8 and pt_BR.UTF-8 here";
    // The braces of locale are read in the order LC_ALL, LC_MESSAGES, LANG, LANGUAGE. A false in
    // english means Portuguese, which is also what the program speaks when no usable locale is
    // set.
    struct Case {
        const char* what;
        Locale locale;
        bool english;
    };
    // Where a case says that one variable goes over another, the two disagree, so the answer shows
    // which was read. With LC_ALL pt_BR and both others en_US the help must be Portuguese; with
    // LC_ALL empty, LC_MESSAGES decides before LANG. en_GB fails to load because LOCPATH holds
    // just the two locales compiled above.
    const Case cases[] = {
        {"LANG in English", {"", "", "en_US.UTF-8"}, true},
        {"LANG in Portuguese", {"", "", "pt_BR.UTF-8"}, false},
        {"LC_MESSAGES over LANG", {"", "en_US.UTF-8", "pt_BR.UTF-8"}, true},
        {"LC_MESSAGES over LANG, back to Portuguese", {"", "pt_BR.UTF-8", "en_US.UTF-8"}, false},
        {"LC_ALL over LANG", {"en_US.UTF-8", "", "pt_BR.UTF-8"}, true},
        {"LC_ALL over LC_MESSAGES", {"pt_BR.UTF-8", "en_US.UTF-8", "en_US.UTF-8"}, false},
        {"the C locale", {"", "", "C"}, false},
        {"POSIX over English", {"POSIX", "", "en_US.UTF-8"}, false},
        {"a locale that is not there", {"", "", "en_GB.UTF-8"}, false},
        {"no locale at all", {"", "", ""}, false},
        // A Brazilian desktop's list: English only for a text that neither
        // pt_BR nor pt has, and the Portuguese catalog has every text.
        {"LANGUAGE pt_BR:pt:en", {"", "", "pt_BR.UTF-8", "pt_BR:pt:en"}, false},
        {"LANGUAGE en over LANG", {"", "", "pt_BR.UTF-8", "en"}, true},
        {"LANGUAGE pt over LANG", {"", "", "en_US.UTF-8", "pt"}, false},
        {"LANGUAGE is not read in the C locale", {"", "", "C", "en"}, false},
    };
    // The numbered report of the missing file, the same in every language.
    const std::string report = "\r\nBad file name in module HYSGRAF  at address 2400:0002\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The help tests a text on standard output, and the missing file below tests one on
        // standard error; the two together show that both streams follow the same choice.
        const test::ProcessResult help = runIn(c.locale, directory.path(), {"--help"}, directory.path());
        EXPECT_EQ(help.exitStatus, 0);
        EXPECT_EQ(firstLine(help.out), c.english ? englishUsage : portugueseUsage);
        EXPECT_EQ(help.err, "");

        // With the file name first, "-o" and "x.png" become part of the name. That gives two
        // messages from one run: the report of a missing file on standard output, which stays
        // untranslated, and the hint on standard error, which follows the locale.
        const test::ProcessResult missing
            = runIn(c.locale, directory.path(), {"ausente.vsm", "-o", "x.png"}, directory.path());
        EXPECT_EQ(missing.exitStatus, 1);
        EXPECT_EQ(missing.out, report);
        EXPECT_EQ(missing.err, c.english ? englishHint : portugueseHint);
    }
}

// An English catalog outside the program's catalog directory, named by a
// LANGUAGE entry that climbs out of it, is never read.
TEST(Language, NoLanguageEntryReadsACatalogOutsideTheProgramsOwn)
{
    TemporaryDirectory directory;
    if (!compileLocales(directory.path()))
        GTEST_SKIP() << "localedef cannot compile en_US.UTF-8 and pt_BR.UTF-8 here";
    // This directory takes the place of a language's directory: gettext looks for
    // LC_MESSAGES/hysgraf.mo below the name it is given, so the catalog is laid out in just that
    // way.
    const std::filesystem::path outside = directory.path() / "outside";
    std::filesystem::create_directories(outside / "LC_MESSAGES");
    // The catalog is the real English one. If the program read it, the usage line would turn
    // English and the comparison below would fail; an empty or invented catalog could be read
    // without a trace.
    const test::ProcessResult compiled = runCommand({"msgfmt", "-o", (outside / "LC_MESSAGES/hysgraf.mo").string(),
                                                        (sourceDirectory() / "po/en.po").string()},
        directory.path());
    // Without the compiled catalog there would be nothing to find outside, and the test would pass
    // without testing anything.
    ASSERT_EQ(compiled.exitStatus, 0) << compiled.err;
    // The catalog directory is reckoned from the executable, as ../share/locale beside its own
    // directory. canonical resolves links and dots, and throws if the directory does not exist.
    const std::filesystem::path catalogs
        = std::filesystem::canonical(std::filesystem::path(HYSGRAF_EXECUTABLE).parent_path() / "../share/locale");
    // The path from the catalogs to the outside directory, as a LANGUAGE entry would have to spell
    // it. From /b/share/locale to /t/outside it would be ../../../t/outside.
    const std::string climb = std::filesystem::relative(outside, catalogs).string();
    ASSERT_TRUE(climb.starts_with("..")) << climb;

    // The locale must be a real one: in the C locale LANGUAGE is not read, so the lists would
    // never be tried. Being Portuguese, it also makes an English usage line a sure sign that the
    // outside catalog was read.
    const Locale locale{"", "", "pt_BR.UTF-8", ""};
    // The climbing entry is tried alone, then with a proper language after it, then as an absolute
    // path in place of a relative one.
    for (const std::string& list : {climb, climb + ":pt", (outside).string()}) {
        SCOPED_TRACE(list);
        Locale listed = locale;
        // listed borrows the characters of list, which lives until the end of this round, so the
        // pointer holds for the run below.
        listed.language = list.c_str();
        const test::ProcessResult help = runIn(listed, directory.path(), {"--help"}, directory.path());
        EXPECT_EQ(firstLine(help.out), portugueseUsage);
    }
}

TEST(Language, TheScreenPictureAndTheTableStayTheSameWhileThePrintFiguresAreTranslated)
{
    TemporaryDirectory directory;
    if (!compileLocales(directory.path()))
        GTEST_SKIP() << "localedef cannot compile en_US.UTF-8 and pt_BR.UTF-8 here";
    std::filesystem::copy_file(sourceDirectory() / "examples/amostras.vsm", directory.path() / "amostras.vsm");
    std::filesystem::copy_file(sourceDirectory() / "examples/medidas.txt", directory.path() / "medidas.txt");
    // legends and titles run parallel to this array, index by index. The entries for C and pt_BR
    // are the same, since Portuguese is what the program falls back to.
    const Locale locales[] = {{"", "", "C"}, {"", "", "en_US.UTF-8"}, {"", "", "pt_BR.UTF-8"}};
    const char* const legends[] = {"cinza: medido; preto: corrigido (M − χhf·B)",
        "grey: measured; black: corrected (M − χhf·B)", "cinza: medido; preto: corrigido (M − χhf·B)"};
    const char* const titles[] = {"Colecao AMOSTRAS.VSM - Diagrama de Day: Mrs/Ms = f(Hcr/Hc)",
        "Collection AMOSTRAS.VSM - Day diagram: Mrs/Ms = f(Hcr/Hc)",
        "Colecao AMOSTRAS.VSM - Diagrama de Day: Mrs/Ms = f(Hcr/Hc)"};
    // The first round fills these two with the output under the C locale, and the later rounds
    // compare theirs with it. In round 0 the comparison is of a value with itself; the rounds for
    // en_US and pt_BR are the ones that test.
    std::string picture;
    std::string table;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(locales[i].lang);
        // Both figures are written over in each round. The asserted exit status keeps a failed run
        // from being judged by the file the round before left behind.
        ASSERT_EQ(runIn(locales[i], directory.path(), {"-o", "x.png", "amostras.vsm"}, directory.path()).exitStatus, 0);
        ASSERT_EQ(runIn(locales[i], directory.path(), {"-o", "x.svg", "amostras.vsm"}, directory.path()).exitStatus, 0);
        const test::ProcessResult csv = runIn(locales[i], directory.path(), {"--csv", "amostras.vsm"}, directory.path());
        ASSERT_EQ(csv.exitStatus, 0);
        if (i == 0) {
            picture = readFile(directory.path() / "x.png");
            table = csv.out;
        }
        EXPECT_EQ(readFile(directory.path() / "x.png"), picture);
        EXPECT_EQ(csv.out, table);
        const std::string svg = readFile(directory.path() / "x.svg");
        // The angle brackets tie the match to the whole text of an element, so a longer title that
        // merely contains this one does not pass. The message shows the first 2000 bytes, enough
        // to see the head of a large figure.
        EXPECT_NE(svg.find(std::string(">") + titles[i] + "<"), std::string::npos) << svg.substr(0, 2000);

        // The single method's loop figure carries the translated legend.
        const std::filesystem::path loops = directory.path() / ("loops" + std::to_string(i));
        // A directory for each locale, made before the run, so that sp00001.svg can only come from
        // this round.
        std::filesystem::create_directory(loops);
        ASSERT_EQ(runIn(locales[i], directory.path(), {"--drift", "none", "--slope", "linear", "--slope-field", "70%", "--loops", loops.string(), "medidas.txt"}, directory.path()).exitStatus, 0);
        const std::string loop = readFile(loops / "sp00001.svg");
        EXPECT_NE(loop.find(std::string(">") + legends[i] + "<"), std::string::npos) << loop;
    }
}

// Forty-one samples of one spot: more names than the figure has room for.
std::string crowdedFile()
{
    // The first sample lies alone at Hcr/Hc = 1.0/1 and Mrs/Ms = 0.6/1; the forty from the loop
    // all fall on 3.0 and 0.25. Names on one spot compete for the same room, while the lone sample
    // has its surroundings to itself.
    std::string bytes = "AMO,Isolada,1,g\r\nPAR,chi,0,0,Mr,0,0,Hcr,1.0,0,Hc,1,0,Mrs,0.6,0,Ms,1,0\r\n";
    for (int i = 0; i < 40; ++i)
        bytes += "AMO,Amostra " + std::to_string(i) + ",1,g\r\nPAR,chi,0,0,Mr,0,0,Hcr,3.0,0,Hc,1,0,Mrs,0.25,0,Ms,1,0\r\n";
    return bytes;
}

// The four-panel loop figure, the plot kinds' guide labels and the names
// hint in the locale's language; the C locale keeps the Portuguese bytes.
TEST(Language, TheLoopPanelsTheGuidesAndTheNamesHintFollowTheLocale)
{
    TemporaryDirectory directory;
    if (!compileLocales(directory.path()))
        GTEST_SKIP() << "localedef cannot compile en_US.UTF-8 and pt_BR.UTF-8 here";
    std::filesystem::copy_file(sourceDirectory() / "examples/amostras.vsm", directory.path() / "amostras.vsm");
    std::filesystem::copy_file(sourceDirectory() / "examples/medidas.txt", directory.path() / "medidas.txt");
    // The file is written as CHEIO.VSM while the cases ask for "cheio", so the program also has to
    // supply the extension and match the capitals.
    directory.write("CHEIO.VSM", crowdedFile());
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        const char* written; // the file to read, or nullptr for standard error
        const char* english;
        const char* portuguese;
    };
    // The loop cases give no correction options, which yields the panel figure and not the single
    // method's. The last case starts its text after the number of names left out, because that
    // number depends on how many fit; the hint for none written can be given whole, as it counts
    // all 41.
    const Case cases[] = {
        {"a panel title", {"--loops", "painel", "medidas.txt"}, "painel/sp00001.svg",
            ">(a) measured (centred) and processed loop<", ">(a) laço medido (centrado) e processado<"},
        {"an axis title", {"--loops", "painel", "medidas.txt"}, "painel/sp00001.svg", ">noise (10⁻⁹ Am²)<",
            ">ruído (10⁻⁹ Am²)<"},
        {"the caption's corrections", {"--loops", "painel", "medidas.txt"}, "painel/sp00001.svg",
            ">drift: positive    high field: linear above 700 mT    quality: g<",
            ">deriva: positive    campo alto: linear acima de 700 mT    qualidade: g<"},
        {"the decimal mark of a tick label", {"--loops", "painel", "medidas.txt"}, "painel/sp00002.svg", ">-0.5<",
            ">-0,5<"},
        {"a guide label", {"--plot", "bc", "-o", "bc.svg", "amostras.vsm"}, "bc.svg", ">uniaxial SD<", ">SD uniaxial<"},
        {"the names hint, none written", {"-o", "cheio.svg", "cheio"}, nullptr,
            "hysgraf: the 41 sample names do not all fit without overlapping: none was written in the figure "
            "(--names all writes those that fit, --names none none)\n",
            "hysgraf: os 41 nomes de amostra não cabem todos sem se sobrepor: nenhum foi escrito na figura "
            "(--names all escreve os que cabem, --names none nenhum)\n"},
        {"the names hint, some left out", {"--names", "all", "-o", "cheio.svg", "cheio"}, nullptr,
            " of 41 sample names were left out of the figure: they do not fit without covering another name or mark\n",
            " de 41 nomes de amostra ficaram fora da figura: não cabem sem cobrir outro nome ou marca\n"},
    };
    const Locale locales[] = {{"", "", "C"}, {"", "", "en_US.UTF-8"}, {"", "", "pt_BR.UTF-8"}};
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << c.what << " in " << locales[i].lang);
            // The panels of the round before are cleared away, so a figure found afterwards was
            // written in this language. remove_all does nothing when the directory is not there
            // yet, as in the first round.
            std::filesystem::remove_all(directory.path() / "painel");
            std::filesystem::create_directory(directory.path() / "painel");
            const test::ProcessResult run = runIn(locales[i], directory.path(), c.arguments, directory.path());
            ASSERT_EQ(run.exitStatus, 0) << run.err;
            const std::string text = c.written ? readFile(directory.path() / c.written) : run.err;
            const std::string expected = i == 1 ? c.english : c.portuguese;
            // A search and not an equality, as the expected text is a small piece of an SVG or the
            // tail of a hint.
            EXPECT_NE(text.find(expected), std::string::npos) << text;
            // For the hints the text must also close standard error, so nothing may follow it.
            if (!c.written)
                EXPECT_TRUE(text.ends_with(expected)) << text;
        }
    }
}


// The driver's lines on standard error follow the locale: the notes of what
// a table or a plot left out, the reports of several inputs, the FORC
// summary and the refusals of the command line, numbers with the
// language's decimal mark and digit groups; the C locale keeps the
// Portuguese bytes.
TEST(Language, TheDriversReportsFollowTheLocale)
{
    TemporaryDirectory directory;
    if (!compileLocales(directory.path()))
        GTEST_SKIP() << "localedef cannot compile en_US.UTF-8 and pt_BR.UTF-8 here";
    directory.write("lacunas.csv", "sample;Hcr;Hc;Mrs;Ms\nA;3;;1;4\n;3;2;;4\nB;3;2;1;4\n");
    directory.write("ruim.csv", "sample;Hcr;Hc;Mrs;Ms\nA1;3;2;1;4\nB;x;2;1;4\n");
    directory.write("outra.csv", "sample;Hcr;Hc;Mrs;Ms\nA1;3;2;1;4\n");
    // A table of ratios holds no Bc, so the bc plot has to leave out both rows; the second has no
    // name and is reported by its place.
    directory.write("razoes.csv", "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\nA1,2.5,0.1,0.2,0.01\n,3,0.1,0.1,0.01\n");
    std::filesystem::create_directory(directory.path() / "vazio");
    const std::filesystem::path instruments = sourceDirectory() / "tests/fixtures/instruments";
    std::filesystem::copy_file(instruments / "flat_forc.frc", directory.path() / "flat_forc.frc");
    // A loop whose remanence file holds an IRM acquisition curve beside its
    // backfield curve.
    std::filesystem::copy_file(instruments / "irm_acquisition.hys", directory.path() / "dupla.hys");
    // The copy shares the stem of dupla.hys, which is how the program comes to read it without its
    // being named in the arguments.
    std::filesystem::copy_file(instruments / "irm_and_dcd.rem", directory.path() / "dupla.rem");
    // More left out than are named: the count of the rest is grouped.
    std::string many = "sample;Hcr;Hc;Mrs;Ms\n";
    std::string manyEnglish;
    std::string manyPortuguese;
    // Of the 1025 samples, each without Hc, the first 20 are named and 1025 - 20 = 1005 are only
    // counted. The rest has to pass 999, or there would be no digit group to test.
    for (int i = 0; i < 1025; ++i) {
        const std::string name = "S" + std::to_string(i);
        many += name + ";3;;1;4\n";
        if (i < 20) {
            const std::string line = std::to_string(i + 2);
            manyEnglish += "hysgraf: sample " + name + " (line " + line + ") left out: no value in column Hc\n";
            manyPortuguese += "hysgraf: amostra " + name + " (linha " + line + ") deixada de fora: sem valor na coluna Hc\n";
        }
    }
    directory.write("muitas.csv", many);
    manyEnglish += "hysgraf: and 1,005 more samples left out\n";
    manyPortuguese += "hysgraf: e mais 1 005 amostras deixadas de fora\n";

    // The expected texts are strings and not pointers because two of them are built in the loop
    // above. The environment defaults to nothing, so a case that needs no extra variable can leave
    // it out.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        int exitStatus;
        std::string english;
        std::string portuguese;
        std::vector<std::string> environment = {};
    };
    // Status 0 goes with notes on what was left out, 1 with a window that cannot open, 2 with a
    // refused command line. The refused lines that name a data file "x" need no such file, as the
    // options are judged first. In the FORC case the same numbers carry a point in English and a
    // comma in Portuguese.
    const Case cases[] = {
        // SDL given only its video without a screen: the window's one line.
        {"no screen for the window", {"razoes.csv"}, 1,
            "hysgraf: no screen available (SDL found only the video without a screen \"offscreen\"); use -o FILE to "
            "write the diagram as PNG\n",
            "hysgraf: não há tela disponível (o SDL só achou o vídeo sem tela \"offscreen\"); use -o ARQUIVO para "
            "gravar o diagrama em PNG\n",
            {"SDL_VIDEODRIVER=offscreen"}},
        {"rows left out", {"--csv", "lacunas.csv"}, 0,
            "hysgraf: sample A (line 2) left out: no value in column Hc\n"
            "hysgraf: sample of line 3 left out: no value in column Mrs\n",
            "hysgraf: amostra A (linha 2) deixada de fora: sem valor na coluna Hc\n"
            "hysgraf: amostra da linha 3 deixada de fora: sem valor na coluna Mrs\n"},
        {"the rest counted", {"--csv", "muitas.csv"}, 0, manyEnglish, manyPortuguese},
        {"a row passed over, a specimen of two files", {"--keep-going", "--csv", "--add", "outra.csv", "ruim.csv"}, 0,
            "RUIM.CSV:3: not a number in column Hcr\nhysgraf: specimen A1 in RUIM.CSV and in outra.csv\n",
            "RUIM.CSV:3: não é um número na coluna Hcr\nhysgraf: espécime A1 em RUIM.CSV e em outra.csv\n"},
        {"an empty directory", {"--csv", "--add", "vazio"}, 0, "hysgraf: vazio: no input file in the directory\n",
            "hysgraf: vazio: nenhum arquivo de entrada no diretório\n"},
        {"an instrument's remanence file, a loop that fails the quality tests", {"--csv", "dupla.hys"}, 0,
            "hysgraf: file dupla.rem: the IRM acquisition curve (4 points) is kept apart, not used; Hcr comes from the "
            "backfield curve\n"
            "hysgraf: loop of dupla fails the quality tests: open at high field (70, 80 and 90 % of the peak field)\n",
            "hysgraf: arquivo dupla.rem: a curva de aquisição de IRM (4 pontos) fica à parte, não usada; o Hcr vem da "
            "curva de campo reverso\n"
            "hysgraf: laço de dupla fora dos testes de qualidade: aberto em campo alto (70, 80 e 90 % do campo máximo)\n"},
        {"samples left out of a plot", {"--plot", "bc", "-o", "x.svg", "razoes.csv"}, 0,
            "hysgraf: sample A1 left out of the bc plot: no measured Bc\n"
            "hysgraf: sample 2 (unnamed) left out of the bc plot: no measured Bc\n",
            "hysgraf: amostra A1 deixada de fora do gráfico bc: sem Bc medido\n"
            "hysgraf: amostra 2 (sem nome) deixada de fora do gráfico bc: sem Bc medido\n"},
        {"the FORC summary", {"--forc-grid", "g.csv", "--", "flat_forc.frc"}, 0,
            "FORC: curve 3 (Ba = -10.00 mT) left out: the reversal field repeats that of an earlier curve\n"
            "FORC: 2 curves, SF 3; no positive peak; half width of the ridge not found; sum 0.000E+00 Am2\n",
            "FORC: curva 3 (Ba = -10,00 mT) deixada de fora: o campo de reversão repete o de uma curva anterior\n"
            "FORC: 2 curvas, SF 3; sem pico positivo; meia largura da crista não encontrada; soma 0,000E+00 Am2\n"},
        {"an unknown option", {"--curve", "x"}, 2,
            "hysgraf: unknown option: --curve; did you mean --curves? (see hysgraf --help)\n",
            "hysgraf: opção desconhecida: --curve; você quis dizer --curves? (veja hysgraf --help)\n"},
        {"a value missing", {"--format"}, 2,
            "hysgraf: the option --format needs a kind (png, svg or pdf) (see hysgraf --help)\n",
            "hysgraf: a opção --format precisa de um tipo (png, svg ou pdf) (veja hysgraf --help)\n"},
        {"an output of no kind", {"-o", "x.jpg", "x"}, 2,
            "hysgraf: unknown kind of output: x.jpg (kinds: png, svg or pdf; use the extension .png, .svg or .pdf, or "
            "--format) (see hysgraf --help)\n",
            "hysgraf: tipo de saída desconhecido: x.jpg (tipos: png, svg ou pdf; use a extensão .png, .svg ou .pdf, ou "
            "--format) (veja hysgraf --help)\n"},
        {"a FORC option's bad value", {"--sf", "0", "x"}, 2,
            "hysgraf: invalid smoothing factor in --sf: \"0\" (a whole number from 1 to 50) (see hysgraf --help)\n",
            "hysgraf: fator de suavização inválido em --sf: \"0\" (um número inteiro de 1 a 50) (veja hysgraf --help)\n"},
    };
    // Index 1 is the one English locale; the comparison below relies on that place.
    const Locale locales[] = {{"", "", "C"}, {"", "", "en_US.UTF-8"}, {"", "", "pt_BR.UTF-8"}};
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << c.what << " in " << locales[i].lang);
            const test::ProcessResult run
                = runIn(locales[i], directory.path(), c.arguments, directory.path(), c.environment);
            // A wrong status does not stop the round, so the text is still compared and a failure
            // shows both.
            EXPECT_EQ(run.exitStatus, c.exitStatus);
            // The whole of standard error is compared, so a line too many, a line missing or a
            // changed order fails as surely as a wrong word.
            EXPECT_EQ(run.err, i == 1 ? c.english : c.portuguese);
        }
    }
}

} // namespace
} // namespace hysgraf
