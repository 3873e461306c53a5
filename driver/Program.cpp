#include "driver/Program.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "canvas/Canvas.h"
#include "canvas/TextOutput.h"
#include "common/FatalError.h"
#include "common/FileIdentity.h"
#include "common/SystemError.h"
#include "common/Translation.h"
#include "curves/SingleMethod.h"
#include "driver/CommandLine.h"
#include "driver/Console.h"
#include "driver/Display.h"
#include "driver/ForcRun.h"
#include "driver/Hints.h"
#include "driver/InputReport.h"
#include "driver/InstrumentFiles.h"
#include "driver/LeftOutNote.h"
#include "driver/FigureWriters.h"
#include "print/PrintFigure.h"
#include "driver/ProcessedLoops.h"
#include "driver/RunPlan.h"
#include "driver/StandardStreams.h"
#include "driver/WindowDisplay.h"
#include "font/MicroFont.h"
#include "input/InputKind.h"
#include "input/PeekedSource.h"
#include "input/InputList.h"
#include "input/InstrumentCurve.h"
#include "input/InputFile.h"
#include "input/SampleTable.h"
#include "output/LoopStatistics.h"
#include "print/LoopFigure.h"
#include "output/OutputFile.h"
#include "output/SampleCsv.h"
#include "output/SpecimenParameters.h"
#include "plot/DayDiagram.h"
#include "plot/DayPlot.h"
#include "plot/FigurePlot.h"

namespace hysgraf {
namespace {

constexpr std::string_view usageLine = "Uso:  HYSGRAF  arquivo-dos-dados";
constexpr std::string_view promptText = "Hit any key to return to system";
constexpr std::string_view moduleName = "HYSGRAF ";
constexpr std::string_view versionText = "hysgraf " HYSGRAF_VERSION "\n";
// "{kinds}" stands for the lines of the output kinds and "{words}" for the
// words of --format, from their table (driver/OutputKinds.h): the text stays
// one whole, translated as one entry of the catalog where it is written.
constexpr const char* helpText = translatable(
      "Uso:  hysgraf [opções] arquivo-dos-dados\n"
      "\n"
      "Desenha o diagrama de Day (Mrs/Ms contra Hcr/Hc) das amostras de um arquivo\n"
      "de medidas de histerese do magnetômetro de amostra vibrante (VSM), de uma\n"
      "tabela MagIC (specimens, rmag_hysteresis ou measurements, com as curvas\n"
      "brutas), de uma planilha CSV/TSV, de um arquivo do MicroMag 2900/3900 ou de\n"
      "um texto de duas colunas (campo, momento); o tipo se vê pela primeira linha.\n"
      "Um laço X.hys junta-se à curva de campo reverso ao lado (X.dcd, X.irm, X.bcr,\n"
      "X.rem ou X.bf, em qualquer caixa).\n"
      "Sem ponto no nome, acrescenta-se \".VSM\"; maiúsculas e minúsculas não se\n"
      "distinguem no nome do arquivo.\n"
      "O nome - lê os dados da entrada padrão.\n"
      "\n"
      "Opções:\n"
      "  -o, --output ARQUIVO  grava o diagrama num arquivo e termina; o tipo segue a\n"
      "                        extensão, em qualquer caixa:\n"
      "{kinds}"
      "      --format TIPO     {words}: o tipo do arquivo de -o, seja qual for\n"
      "                        o nome (para -o - ou /dev/stdout)\n"
      "      --dpi N           -o ARQUIVO.png com a figura para impressão, a N pontos\n"
      "                        por polegada (de 50 a 1200), em vez da imagem da tela\n"
      "      --csv             escreve a tabela das amostras em CSV na saída padrão\n"
      "      --parameters      escreve os parâmetros reduzidos de uma tabela MagIC\n"
      "                        measurements (curvas brutas) como tabela MagIC specimens\n"
      "                        na saída padrão\n"
      "      --statistics      estatísticas dos laços processados em CSV\n"
      "      --loops DIR       grava em DIR uma figura do laço e da curva de campo\n"
      "                        reverso de cada espécime reduzido (--loops-format)\n"
      "      --temperature K   de um arquivo MagIC ou de arquivos MicroMag, só os pontos\n"
      "                        medidos a até 1 K de K kelvins (ou os da temperatura\n"
      "                        mais próxima)\n"
      "      --reduce          de um arquivo MagIC com tabela specimens e medidas, toma\n"
      "                        das curvas reduzidas todo espécime que tem um laço\n"
      "      --units CAMPO,MOMENTO\n"
      "                        as unidades de curvas que não dizem as suas, como\n"
      "                        mT,emu (campo: T, mT, Oe, G, A/m; momento: Am2, emu)\n"
      "      --drift TIPO      deriva dos laços: auto, none, positive, upper,\n"
      "                        symmetric, paramagnetic, paramagnetic-only\n"
      "      --slope TIPO      campo alto: auto, none, linear, saturation\n"
      "      --slope-field CAMPO\n"
      "                        início do campo alto: 70% (do máximo), 400mT, 0.4T\n"
      "      --quality good    deixa de fora os laços que falham nos testes\n"
      "      --loops-format TIPO\n"
      "                        svg (padrão), pdf ou png: o tipo das figuras de --loops\n"
      "      --temperature-ratio R\n"
      "                        T0/TA conhecido do modelo térmico (--drift paramagnetic)\n"
      "      --curves          sobrepõe as curvas teóricas de Dunlop (2002) para a\n"
      "                        magnetita: mistura SD+MD (marcas de 80 % a 2 % SD),\n"
      "                        misturas SP+SD de 10, 15, 25 e 30 nm e o envelope de\n"
      "                        saturação SP\n"
      "      --log             eixos logarítmicos: Hcr/Hc de 1 a 100 (ou ao maior\n"
      "                        limite), Mrs/Ms de 0,005 (ou do menor limite) a 1\n"
      "      --plot TIPO       o gráfico: day (padrão, Mrs/Ms contra Hcr/Hc), bc (contra\n"
      "                        Bc), bcr (contra Bcr), brh (contra Brh/Bc) ou shape\n"
      "                        (sigmaHYS contra Bcr/Bc); com --log, o eixo x em log\n"
      "      --add ARQUIVO     lê também ARQUIVO, com o nome como está escrito; pode\n"
      "                        vir várias vezes; um diretório lê cada arquivo nele,\n"
      "                        em ordem de nome; - é a entrada padrão\n"
      "      --keep-going      pula as linhas de tabela que não podem ser usadas,\n"
      "                        cada uma nomeada como arquivo:linha: motivo\n"
      "      --group-by COLUNA agrupa as amostras de tabelas MagIC e delimitadas pelo\n"
      "                        valor de COLUNA (site, sample, location ou outra): um\n"
      "                        grupo, uma cor e uma legenda cada valor\n"
      "      --forc-grid ARQUIVO\n"
      "                        de um arquivo FORC do MicroMag: grava a distribuição\n"
      "                        FORC em CSV (bc_T,bu_T,ba_T,bb_T,rho,rho_se); o pico,\n"
      "                        a meia largura da crista e a soma vão para a saída\n"
      "                        de erros; -o ARQUIVO.svg, .pdf ou .png desenha o\n"
      "                        diagrama FORC\n"
      "      --sf N            o fator de suavização da distribuição FORC (Pike et\n"
      "                        al. 1999), de 1 a 50; padrão 3\n"
      "      --variforc SC0,SC1,SB0,SB1,LAMBDA\n"
      "                        a suavização variável de Egli (2013) em vez de --sf\n"
      "      --forc-drift TIPO none, linear (padrão) ou cubic: a correção da deriva\n"
      "                        pelos pontos de calibração\n"
      "      --first-point TIPO\n"
      "                        keep, replace (padrão) ou drop: o primeiro ponto de\n"
      "                        cada curva FORC\n"
      "      --lower-branch    subtrai de cada curva FORC o ramo inferior (a curva\n"
      "                        do menor campo de reversão)\n"
      "      --extend          estende as curvas FORC abaixo do campo de reversão\n"
      "                        (Pike 2003): a crista reversível em Bc = 0\n"
      "      --names TIPO      nomes das amostras na figura SVG/PDF: auto (padrão;\n"
      "                        todos se todos cabem sem se sobrepor, senão nenhum),\n"
      "                        all (os que cabem) ou none\n"
      "      --title TEXTO     o título da figura SVG/PDF; vazio para nenhum\n"
      "      --xrange BAIXO,ALTO\n"
      "                        o eixo x da figura SVG/PDF (como 1,20), nas unidades\n"
      "                        do gráfico (Hcr/Hc; Bc e Bcr em mT)\n"
      "      --yrange BAIXO,ALTO\n"
      "                        o eixo y da figura SVG/PDF (como 0,0.6)\n"
      "      --size LxA        o tamanho da figura SVG/PDF em mm (como 120x90),\n"
      "                        de 60x50 a 1000x1000; estas cinco opções não mudam\n"
      "                        a janela nem a imagem PNG da tela\n"
      "  -h, --help            mostra esta ajuda e termina\n"
      "      --version         mostra a versão e termina\n"
      "  --                    fim das opções (para nomes que começam com \"-\")\n"
      "\n"
      "Com o diagrama na tela, qualquer tecla encerra o programa.\n");

// A bad_alloc from deep inside a container is reported like any other
// failure: "Out of memory".
constexpr Location outOfMemorySite{0x1000, 0x0001};
// --parameters or --loops on a file that holds no curves to reduce.
constexpr Location noCurvesSite{0x1000, 0x0002};
// --loops names something that is not a directory.
constexpr Location loopsDirectorySite{0x1000, 0x0003};
// Two outputs of the same run that would be one file: a loop figure
// named as another output, or -o as the file standard output writes.
constexpr Location outputsCollideSite{0x1000, 0x0004};
// Bytes for standard output that did not reach it.
constexpr Location standardOutputSite{0x1000, 0x0010};
// A FORC file with an output it cannot give, or FORC options without one.
constexpr Location forcOutputSite{0x1000, 0x0020};
constexpr Location forcOptionsSite{0x1000, 0x0021};
// The window went away while it waited: destroyed or killed by another
// client, or the connection to the display lost.
constexpr Location windowLostSite{0x1100, 0x0020};

void writeText(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// "File not found in module HYSGRAF  at address 2400:0021"
std::string reportLine(const FatalError& error)
{
    std::string line(error.message());
    line += " in ";
    line += "module ";
    line += moduleName;
    line += " at address ";
    line += formatLocation(error.location());
    return line;
}

void writeReportLine(std::FILE* stream, const FatalError& error) { writeText(stream, "\r\n" + reportLine(error) + "\r\n"); }

// Gives the screen back however the run ends.
class DisplayGuard {
public:
    explicit DisplayGuard(Display& display)
        : display_(display)
    {
    }
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;
    ~DisplayGuard() { display_.restoreDisplayMode(); }

private:
    Display& display_;
};

// The state of one run, owned here and handed down to the steps.
class Run {
public:
    Run(const CommandLine& commandLine, const RunPlan& plan, std::string dataFileName)
        : commandLine_(commandLine)
        , plan_(plan)
        , dataFileName_(std::move(dataFileName))
        , processed_(plan.loops, plan.quality)
        , display_(plan.batch() ? std::make_unique<HeadlessDisplay>() : makeWindowDisplay(dataFileName_))
    {
    }

    ExitStatus execute()
    {
        DisplayGuard guard(*display_);
        try {
            listInputs();
            if (const std::optional<ExitStatus> forc = runForcInput())
                return *forc;
            // The outputs are looked at before anything is read or written,
            // so that one that cannot be written, or that is an input file
            // under another name, is refused while nothing has changed. A
            // FIFO or device is opened only at its first write, after the
            // input has been read and found good: opening one can wait for
            // ever.
            const std::optional<FileIdentity> firstIdentity
                = inputIdentities_.empty() ? std::nullopt : std::optional<FileIdentity>(inputIdentities_.front());
            if (plan_.figure)
                checkApartFromOtherInputs(plan_.figure->path);
            if (plan_.writesStandardOutputTable())
                checkApartFromOtherInputs(std::string(OutputFile::standardOutput));
            std::optional<OutputFile> figure;
            if (plan_.figure) {
                figure.emplace(plan_.figure->path, firstIdentity, outputKind(plan_.figure->kind).content);
            }
            std::optional<OutputFile> table;
            if (plan_.writesStandardOutputTable()) {
                table.emplace(OutputFile::standardOutput, firstIdentity, OutputContent::Text);
                if (figure)
                    checkFigureApartFromStandardOutput(plan_.figure->path);
            }
            std::optional<OutputDirectory> loops;
            if (plan_.loopsDirectory)
                loops.emplace(*plan_.loopsDirectory, loopsDirectorySite);

            readInputs(loops ? &*loops : nullptr);
            DayDiagram diagram = describeDayDiagram(*samples_, dataFileName_, plan_.diagram);
            if (plan_.processesLoops())
                diagram.openRings = markLoopsOfPoorQuality();
            // The Day diagram is drawn from its own description, as it always
            // was; every other kind from the figure it describes.
            const Figure plot = plan_.plot == PlotKind::Day
                ? figureOfDayDiagram(diagram)
                : describeFigure(plan_.plot, *samples_, dataFileName_, plan_.diagram);
            if (plan_.drawsScreen() || figure)
                writeText(stderr, leftOutOfPlotNote(*samples_, plot.leftOut, plan_.plot));
            if (plan_.drawsScreen())
                drawDiagram(diagram, plot);
            if (figure) {
                printOutcome_ = outputKind(plan_.figure->kind)
                                    .write({diagram, plot, canvas_, *samples_, dataFileName_, plan_.print, plan_.figure->dotsPerInch}, *figure);
                figure->commit();
                writeNamesHint();
            }
            if (table) {
                if (plan_.csv)
                    writeSampleCsv(*table, *samples_);
                else if (plan_.statistics)
                    writeLoopStatistics(*table, statisticsRows(),
                        !measurements_ || measurements_->moment == MomentColumn::Moment ? "Am2"
                            : measurements_->moment == MomentColumn::Mass            ? "Am2_per_kg"
                                                                                     : "A_per_m");
                else if (plan_.processesLoops()) {
                    // Each point's processed values, by its specimen and
                    // condition (the first of a point that two inputs give).
                    std::unordered_map<PointKey, ProcessedParameters, PointKeyHash> values;
                    for (const ProcessedSpecimen& specimen : processed_.specimens())
                        values.try_emplace(specimen.key, processedParameters(*specimen.loop));
                    writeSpecimenParameters(*table, measurements_->reduced, measurements_->moment,
                        [&](const PointKey& point) -> const ProcessedParameters* {
                            const auto found = values.find(point);
                            return found == values.end() ? nullptr : &found->second;
                        });
                } else
                    writeSpecimenParameters(*table, measurements_->reduced, measurements_->moment);
                table->commit();
            }
            if (plan_.window) {
                display_->present(canvas_);
                return waitForTheKey();
            }
            return ExitStatus::Success;
        } catch (const FatalError& error) {
            return reportFatalError(error);
        } catch (const std::bad_alloc&) {
            return reportFatalError(FatalError(ErrorCode::OutOfMemory, outOfMemorySite));
        }
    }

private:
    bool batch() const { return plan_.batch(); }

    // The key that ends a run with its window (the Day diagram's or the
    // FORC figure's).
    ExitStatus waitForTheKey()
    {
        const WaitResult wait = display_->waitForKey(canvas_, console_, PendingKeys::Keep);
        if (wait.end == WaitEnd::WindowLost) {
            windowLost_ = true;
            throw FatalError(ErrorCode::DeviceUnavailable, windowLostSite);
        }
        if (wait.end == WaitEnd::Signal)
            return exitStatusForSignal(wait.signal);
        return ExitStatus::Success;
    }

    // A FORC file gives a FORC run: told by the kind of the input
    // (detectInput), a pipe as well as a file, and taken for one where FORC
    // options are given. Nothing when the input is for the other outputs,
    // which then read it from the bytes peeked here (firstPeeked_).
    std::optional<ExitStatus> runForcInput()
    {
        const bool forcOptions = commandLine_.forc.any();
        const bool single = inputFiles_.size() == 1 && inputFiles_.front().open && plan_.addedInputs.empty();
        if (!single) {
            if (forcOptions)
                throw FatalError(ErrorCode::IllegalFunctionCall, forcOptionsSite, "(the FORC options are for one FORC file)");
            return std::nullopt;
        }
        InputFile& file = *inputFiles_.front().open;
        std::optional<ColumnUnits> units;
        if (commandLine_.units)
            units = parseUnitsPair(*commandLine_.units);
        currentInput_ = inputFiles_.front().shown;
        PeekedSource& source = firstPeeked_.emplace(file);
        const InputKind kind = detectInput(source).kind;
        currentInput_.clear();
        // FORC options take a MagIC table for FORCs wherever in it they lie:
        // its kind was told from its head alone.
        const bool magicForcs = kind == InputKind::MagicForcTable || (forcOptions && kind == InputKind::MagicText);
        const bool holds = kind == InputKind::MicroMagForcFile || magicForcs;
        const ForcFormat format = magicForcs ? ForcFormat::Magic : ForcFormat::MicroMag;
        if (forcOptions && !holds) {
            // FORC options on a file that holds none: the FORC reader says
            // what it holds instead.
            currentInput_ = inputFiles_.front().shown;
            static_cast<void>(readMicroMagForc(source, units));
        }
        const bool forc = forcOptions || holds;
        // Outputs of loops: the loop's reader refuses the file for what it holds.
        const bool loopOutputs = plan_.csv || plan_.parameters || plan_.loopsDirectory;
        if (!forc || (loopOutputs && !forcOptions))
            return std::nullopt;
        if (loopOutputs)
            throw FatalError(ErrorCode::IllegalFunctionCall, forcOutputSite,
                "(a FORC file gives its figure and --forc-grid)");
        ForcPlanChoice choice = planForc(commandLine_.forc);
        if (!choice.plan)
            throw FatalError(ErrorCode::IllegalFunctionCall, forcOptionsSite, "(" + choice.problem + ")");
        if (plan_.figure) {
            choice.plan->figureFile = plan_.figure->path;
            choice.plan->figureKind = plan_.figure->kind;
            if (plan_.figure->dotsPerInch)
                choice.plan->dotsPerInch = *plan_.figure->dotsPerInch;
        }
        // Without a file to write, the figure goes to the window, as the
        // Day diagram does; outputs that rule the window out leave a FORC
        // run nothing to give.
        if (!choice.plan->gridFile && !choice.plan->figureFile) {
            if (!plan_.window)
                throw FatalError(ErrorCode::IllegalFunctionCall, forcOutputSite,
                    "(a FORC file needs -o FILE or --forc-grid FILE)");
            choice.plan->screen = ForcScreen::Window;
            if (const std::optional<DesktopArea> area = display_->usableArea())
                choice.plan->windowDotsPerInch = forcWindowResolution(area->width, area->height);
        }
        if (choice.plan->gridFile && choice.plan->figureFile && *choice.plan->gridFile == *choice.plan->figureFile)
            throw FatalError(ErrorCode::IllegalFunctionCall, forcOutputSite,
                "(-o and --forc-grid name the same file)");
        currentInput_ = inputFiles_.front().shown;
        choice.plan->shownName = currentInput_;
        choice.plan->format = format;
        const ForcOutcome outcome = runForc(source, *choice.plan, units, file.identity());
        currentInput_.clear();
        writeText(stderr, outcome.report);
        if (outcome.picture) {
            display_->showPicture(*outcome.picture);
            return waitForTheKey();
        }
        return ExitStatus::Success;
    }

    // One file of the run's inputs. The data file, standard input and the
    // files of --add are opened while the inputs are listed, so that a
    // name that cannot be read is refused before anything is written; the
    // files of a directory are opened in their turn, since a directory may
    // hold more files than a process may have open.
    struct NamedInput {
        std::string shown;                   // as reports name it
        std::string path;                    // opened in its turn, when `open` is empty
        std::optional<InputFile> open;       // opened already
        std::size_t group = 0;               // the input named on the command line
        std::size_t specimen = 0;            // files of one specimen share it
        bool seed = false;                   // the data file named after the options
    };

    // A remanence file of a directory that follows its loop: the loop's
    // reader reads it.
    bool readByTheLoop(std::size_t i) const
    {
        return i > 0 && inputFiles_[i].specimen == inputFiles_[i - 1].specimen
            && inputFiles_[i].group == inputFiles_[i - 1].group;
    }

    bool lastToRead(std::size_t i) const
    {
        for (std::size_t j = i + 1; j < inputFiles_.size(); ++j)
            if (!readByTheLoop(j))
                return false;
        return true;
    }

    void addInputFile(NamedInput file, std::optional<FileIdentity> identity)
    {
        if (identity)
            inputIdentities_.push_back(*identity);
        file.specimen = inputFiles_.empty() ? 0 : inputFiles_.back().specimen + 1;
        inputFiles_.push_back(std::move(file));
    }

    // A terminal on standard input is not a file that an output could
    // overwrite: writing to it takes nothing from what is read.
    static std::optional<FileIdentity> standardInputIdentity(const InputFile& file)
    {
        struct stat status {};
        if (::fstat(STDIN_FILENO, &status) == 0 && S_ISCHR(status.st_mode))
            return std::nullopt;
        return file.identity();
    }

    void addStandardInput(std::size_t group)
    {
        currentInput_ = standardInputShown;
        InputFile file = openStandardInput();
        const std::optional<FileIdentity> identity = standardInputIdentity(file);
        addInputFile({std::string(standardInputShown), {}, std::move(file), group, 0}, identity);
    }

    // The inputs in command-line order: the data file name (by its own
    // rule, as it always was), then each --add. Nothing is read yet.
    void listInputs()
    {
        std::size_t group = 0;
        severalInputs_ = !plan_.addedInputs.empty();
        if (namesStandardInput(commandLine_.argumentText)) {
            severalInputs_ = true;
            addStandardInput(group++);
            inputNames_.emplace_back(standardInputName);
        } else if (const std::string seed = completeDataFileName(commandLine_.argumentText); !seed.empty()) {
            inputNames_.push_back(typedFileName(commandLine_.argumentText));
            currentInput_ = seed;
            InputFile file = openMeasurementFile(seed);
            const std::optional<FileIdentity> identity = file.identity();
            addInputFile({seed, {}, std::move(file), group++, 0, true}, identity);
        }
        for (const std::string& name : plan_.addedInputs) {
            inputNames_.push_back(name);
            if (name == standardInputName) {
                addStandardInput(group++);
                continue;
            }
            currentInput_ = name;
            struct stat status {};
            if (::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
                addDirectory(name, group++);
                continue;
            }
            InputFile file = openInputFile(name);
            const std::optional<FileIdentity> identity = file.identity();
            addInputFile({name, {}, std::move(file), group++, 0}, identity);
        }
        currentInput_.clear();
    }

    void addDirectory(const std::string& directory, std::size_t group)
    {
        std::vector<std::string> names = inputFileNames(directory);
        if (names.empty())
            writeText(stderr, emptyDirectoryLine(directory));
        for (const SpecimenFiles& specimen : pairSpecimenFiles(std::move(names))) {
            const std::size_t number = inputFiles_.empty() ? 0 : inputFiles_.back().specimen + 1;
            for (const std::string& name : specimen.names) {
                std::string path = shownInputName(directory, name);
                struct stat status {};
                std::optional<FileIdentity> identity;
                if (::stat(path.c_str(), &status) == 0)
                    identity = fileIdentity(status);
                if (identity)
                    inputIdentities_.push_back(*identity);
                inputFiles_.push_back({path, path, std::nullopt, group, number});
            }
        }
    }

    // -o or standard output as one of the inputs after the first (the
    // first is the output file's own check): refused as that check refuses.
    void checkApartFromOtherInputs(const std::string& path) const
    {
        if (inputIdentities_.size() < 2)
            return;
        std::optional<FileIdentity> target;
        if (const std::optional<int> descriptor = namedDescriptor(path))
            target = descriptorIdentity(*descriptor);
        else if (struct stat status {}; ::stat(path.c_str(), &status) == 0)
            target = fileIdentity(status);
        if (target && std::find(inputIdentities_.begin() + 1, inputIdentities_.end(), *target) != inputIdentities_.end())
            throw FatalError(ErrorCode::PermissionDenied, OutputFile::sameAsInputSite);
    }

    // The points that are processed loops failing the quality tests, each
    // named on standard error (the first notesKept, then their count), and
    // where a diagram is drawn, said to be ringed.
    std::vector<std::size_t> markLoopsOfPoorQuality() const
    {
        std::vector<std::size_t> marked;
        std::string lines;
        for (std::size_t i = 0; i < samples_->sampleCount(); ++i) {
            const SampleEntry entry = samples_->entry(i);
            const std::string_view name = entry.sampleName;
            const std::string_view why = entry.loop ? qualityProblem(entry.loop->verdict) : std::string_view();
            if (why.empty())
                continue;
            if (marked.size() < notesKept)
                // Translators: the specimen's name, then the test it fails.
                lines += "hysgraf: "
                    + fillIn(plan_.figure || plan_.window
                            ? translated("laço de {} fora dos testes de qualidade: {}; marcado com um anel aberto")
                            : translated("laço de {} fora dos testes de qualidade: {}"),
                        {name, why})
                    + '\n';
            marked.push_back(i);
        }
        if (marked.size() > notesKept)
            // Translators: the Portuguese writes the plural for every count, as it always has.
            lines += "hysgraf: "
                + fillIn(translatedPlural("e mais {} laços fora dos testes de qualidade",
                             "e mais {} laços fora dos testes de qualidade", marked.size() - notesKept),
                    {std::to_string(marked.size() - notesKept)})
                + '\n';
        writeText(stderr, lines);
        return marked;
    }

    // The processed loops that are points of the run, in the order they
    // were read, each with its specimen and condition as the table of
    // parameters names them.
    std::vector<StatisticsRow> statisticsRows() const
    {
        std::unordered_map<PointKey, const ReducedSpecimen*, PointKeyHash> points;
        if (measurements_)
            for (const ReducedSpecimen& reduced : measurements_->reduced)
                points.emplace(reduced.key, &reduced);
        std::vector<StatisticsRow> rows;
        for (const ProcessedSpecimen& specimen : processed_.specimens()) {
            const auto found = points.find(specimen.key);
            if (found == points.end())
                continue;
            const ReducedSpecimen& point = *found->second;
            rows.push_back({point.namedTemperature ? point.tableSpecimen : point.specimen, point.namedTemperature,
                specimen.loop, point.mass, point.volume});
        }
        return rows;
    }

    void readInputs(const OutputDirectory* loops)
    {
        SampleTable table;
        // Each figure is written when its specimen is reduced, while its
        // curves are at hand; each file is whole or not there.
        const std::vector<FileIdentity> keptFiles = filesBeingWritten();
        const std::optional<TargetPlace> figurePlace
            = plan_.figure ? targetPlace(plan_.figure->path) : std::optional<TargetPlace>();
        std::optional<FileIdentity> readIdentity; // of the file being read
        const SpecimenVisitor writeLoopFigures = [&](const SpecimenCurves& curves) {
            const std::string name = loopNames_.next(curves.specimen);
            checkLoopFigureName(*loops, name, keptFiles, figurePlace);
            checkLoopFigureApartFromInputs(*loops, name, readIdentity);
            OutputFile figure(*loops, name, readIdentity);
            if (plan_.processesLoops())
                writeProcessedLoopFigure(curves, plan_.loops, plan_.loopsKind, plan_.loopsDotsPerInch, figure);
            else
                writeLoopFigure(curves, plan_.loopsKind, plan_.loopsDotsPerInch, figure);
            figure.commit();
            ++loopFiguresWritten_;
        };
        // Loops are processed unless the plan asks for the single method.
        // --statistics processes them under the single method too, for its
        // rows; the diagram's values are then the single method's.
        const LoopReducer reducer = plan_.processesLoops() ? processed_.reducer()
            : plan_.statistics                             ? processed_.reducer(ReducerValues::SingleMethod)
                                                           : singleMethodReducer();
        MagicChoices magic = plan_.magic;
        magic.reducer = reducer;
        // A table's loops are processed together, over the cores.
        magic.batchReducer = plan_.processesLoops() ? processed_.batchReducer()
            : plan_.statistics                      ? processed_.batchReducer(ReducerValues::SingleMethod)
                                                    : LoopBatchReducer();
        const UnusableRowSink passOver = [&](const UnusableRow& row) { writeText(stderr, unusableRowLine(currentInput_, row)); };
        const UnusableRowSink unusable = plan_.unusableRows == UnusableRows::PassOver ? passOver : UnusableRowSink();
        const InstrumentConditions conditions = loopFileConditions();
        std::vector<std::size_t> fileEnds; // one past each file's last sample
        std::vector<std::size_t> filesRead; // the index in inputFiles_ of each of them
        for (std::size_t i = 0; i < inputFiles_.size(); ++i) {
            NamedInput& input = inputFiles_[i];
            // The files of one specimen (a loop and its remanence curves)
            // follow each other, the loop first: its reader opens the
            // remanence file itself, by the loop file's name.
            if (readByTheLoop(i))
                continue;
            currentInput_ = input.shown;
            // Each input is a group named as it was written, unless the
            // values of a column make the groups.
            const std::string_view groupName = plan_.groupBy.empty() ? std::string_view(inputNames_[input.group]) : "";
            if (i > 0 && plan_.groupBy.empty())
                table.beginFile(input.group != inputFiles_[i - 1].group ? GroupChange::NextGroup : GroupChange::SameGroup,
                    groupName);
            else
                table.beginFile(GroupChange::SameGroup, groupName);
            std::optional<InputFile> opened;
            if (!input.open)
                opened.emplace(openInputFile(input.path));
            InputFile& file = input.open ? *input.open : *opened;
            // The first input is read on from the bytes that told its kind.
            ByteSource& source = i == 0 && firstPeeked_ ? static_cast<ByteSource&>(*firstPeeked_) : file;
            readIdentity = file.identity();
            // Which file a refusal comes from: the input, or the remanence
            // file beside an instrument's loop once it is opened. The data
            // file is named as typed, not in the capitals it was opened by.
            std::string readingName = input.seed ? typedFileName(commandLine_.argumentText) : input.shown;
            std::string remanenceName;
            InstrumentOptions instrument;
            instrument.specimen = specimenName(readingName);
            instrument.reducer = reducer;
            if (conditions.severalTemperatures.contains(instrument.specimen))
                instrument.pointName = PointName::SpecimenAndTemperature;
            instrument.temperature = conditions.temperature;
            if (commandLine_.units)
                instrument.units = parseUnitsPair(*commandLine_.units);
            const std::string loopPath = input.path.empty() ? input.shown : input.path;
            instrument.openRemanenceFile = [&]() -> std::unique_ptr<ByteSource> {
                std::optional<RemanenceFile> found = [&] {
                    try {
                        return openRemanenceFile(loopPath, readingName);
                    } catch (const FatalError& error) {
                        writeText(stderr, refusedFileNote(specimenName(readingName) + " (" + std::string(remanenceExtensionsText) + ")", error));
                        throw;
                    }
                }();
                if (!found)
                    return nullptr;
                remanenceName = found->typedName;
                readingName = remanenceName;
                // -o never replaces the remanence file it reads.
                struct stat status {};
                if (plan_.figure && ::stat(plan_.figure->path.c_str(), &status) == 0 && found->file.identity()
                    && fileIdentity(status) == *found->file.identity())
                    throw FatalError(ErrorCode::PermissionDenied, OutputFile::sameAsInputSite);
                return std::make_unique<InputFile>(std::move(found->file));
            };
            InputNotes notes;
            InputKind readAs = InputKind::MeasurementFile;
            std::optional<PeekedSource> peeked;
            try {
                // Under --group-by an input that is no table has no column
                // to group by: its samples are one group, named after it.
                if (!plan_.groupBy.empty()) {
                    peeked.emplace(source);
                    const InputKind kind = detectInputKind(peeked->firstLine(), peeked->firstLineComplete()).kind;
                    if (kind != InputKind::MagicText && kind != InputKind::DelimitedTable) {
                        table.selectGroup(inputNames_[input.group]);
                        writeText(stderr, groupByNotATableLine(readingName));
                    }
                }
                notes = readSamples(peeked ? static_cast<ByteSource&>(*peeked) : source, table,
                    loops ? writeLoopFigures : SpecimenVisitor(), magic, unusable, instrument, &readAs, plan_.groupBy);
            } catch (const FatalError& error) {
                // With several inputs the report names the file being read
                // anyway (reportFatalError): the remanence file, if that one
                // was at fault. The measurement file's reports stay as
                // they always were.
                currentInput_ = readingName;
                // A table's own faults, not those of an output (a loop
                // figure written while the table is read).
                const bool table = (readAs == InputKind::MagicText || readAs == InputKind::DelimitedTable)
                    && error.location().segment >= 0x2000 && error.location().segment < 0x3000;
                if (!severalInputs_ && (table || isInstrumentFileFault(error.location())))
                    writeText(stderr, refusedFileNote(readingName, error));
                throw;
            }
            fileEnds.push_back(table.sampleCount());
            filesRead.push_back(i);
            const bool last = lastToRead(i);
            if (last) {
                currentInput_.clear();
                samples_.emplace(std::move(table).finish());
            }
            if (!severalInputs_ && samples_->sampleCount() == 0 && notes.measurementFile && file.rewind()
                && holdsBareLineFeeds(file))
                writeHint(lineEndHint());
            file.close();
            if (i == 0)
                firstPeeked_.reset();
            input.open.reset();
            std::string lines;
            if (notes.unusedIrmPoints > 0 && !notes.unusedRemanence)
                lines += unusedIrmNote(remanenceName, notes.unusedIrmPoints);
            if (notes.unusedRemanence)
                lines += unusedRemanenceNote(remanenceName, instrument.specimen, *notes.unusedRemanence,
                    plan_.processesLoops() ? HcrWithoutRemanence::MrhCurve : HcrWithoutRemanence::None);
            lines += leftOutNote(notes);
            if (notes.measurements)
                lines += leftOutSpecimensNote(*notes.measurements);
            lines += pointChoiceNote(notes, plan_.magic);
            writeText(stderr, severalInputs_ ? notesOfFile(input.shown, lines) : lines);
            if (notes.measurements) {
                if (measurements_)
                    measurements_->append(std::move(*notes.measurements));
                else
                    measurements_ = std::move(notes.measurements);
            }
        }
        if (!samples_)
            samples_.emplace(std::move(table).finish());
        currentInput_.clear();
        writeSameSpecimens(fileEnds, filesRead);
        // Raised before any output is written.
        if ((plan_.parameters || plan_.loopsDirectory) && !measurements_)
            throw FatalError(ErrorCode::NoHysteresisLoop, noCurvesSite);
    }

    // The temperatures of the instrument files' headers, read before the
    // files are: a specimen of several temperatures gives one point each,
    // named by it, and --temperature chooses among all the files. Standard
    // input is read once, by its reader, and is not asked beforehand.
    InstrumentConditions loopFileConditions() const
    {
        std::vector<LoopFileCondition> files;
        for (std::size_t i = 0; i < inputFiles_.size(); ++i) {
            if (readByTheLoop(i))
                continue;
            const NamedInput& input = inputFiles_[i];
            const bool named = input.seed || !input.path.empty() || inputNames_[input.group] != standardInputName;
            files.push_back({specimenName(input.seed ? typedFileName(commandLine_.argumentText) : input.shown),
                named ? loopFileTemperature(input.path.empty() ? input.shown : input.path) : std::nullopt});
        }
        InstrumentConditions conditions = instrumentConditions(files, plan_.magic.temperature);
        if (conditions.temperature && conditions.temperature->nearest) {
            InputNotes choice;
            choice.temperature = conditions.temperature;
            writeText(stderr, pointChoiceNote(choice, plan_.magic));
        }
        return conditions;
    }

    // A specimen that two files give is drawn twice; the user is told which.
    // A remanence file read by its loop's reader is no file of its own
    // there: `filesRead` maps the files counted in `fileEnds` to the inputs.
    void writeSameSpecimens(const std::vector<std::size_t>& fileEnds, const std::vector<std::size_t>& filesRead) const
    {
        const std::vector<RepeatedPoint> repeats = repeatedPoints(*samples_, fileEnds);
        for (std::size_t i = 0; i < std::min(repeats.size(), sameSpecimensShown); ++i)
            writeText(stderr, sameSpecimenLine(repeats[i].name, inputFiles_[filesRead[repeats[i].firstInput]].shown,
                inputFiles_[filesRead[repeats[i].laterInput]].shown));
        if (repeats.size() > sameSpecimensShown)
            writeText(stderr, moreSameSpecimensLine(repeats.size() - sameSpecimensShown));
    }

    // The files that the run's other outputs are writing into as they
    // are (standard output, a descriptor given to -o): a loop figure renamed
    // over one of them would take its bytes into a file that no longer has
    // a name.
    std::vector<FileIdentity> filesBeingWritten() const
    {
        std::vector<FileIdentity> files;
        const auto keep = [&](int descriptor) {
            struct stat status {};
            if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
                files.push_back(fileIdentity(status));
        };
        if (plan_.standardOutputCarriesData())
            keep(STDOUT_FILENO);
        if (plan_.figure && plan_.figure->path != OutputFile::standardOutput) {
            if (const std::optional<int> descriptor = namedDescriptor(plan_.figure->path))
                keep(*descriptor);
        }
        return files;
    }

    // -o and standard output as one regular file: the figure renamed over
    // it would take the table's bytes into a file without a name, or the
    // two would write over each other.
    static void checkFigureApartFromStandardOutput(const std::string& figurePath)
    {
        struct stat figureStatus {};
        struct stat outputStatus {};
        if (::stat(figurePath.c_str(), &figureStatus) == 0 && ::fstat(STDOUT_FILENO, &outputStatus) == 0
            && S_ISREG(figureStatus.st_mode) && fileIdentity(figureStatus) == fileIdentity(outputStatus))
            throw FatalError(ErrorCode::PermissionDenied, outputsCollideSite);
    }

    // A loop figure never replaces another output of the run: -o's file
    // (refused up front for every name of the figures' form; this holds
    // for a link made while the run reads) or a file being written.
    static void checkLoopFigureName(const OutputDirectory& loops, const std::string& name,
        const std::vector<FileIdentity>& keptFiles, const std::optional<TargetPlace>& figurePlace)
    {
        if (figurePlace && *figurePlace == TargetPlace{loops.identity(), name})
            throw FatalError(ErrorCode::PermissionDenied, outputsCollideSite);
        struct stat status {};
        if (::fstatat(loops.descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
            && std::find(keptFiles.begin(), keptFiles.end(), fileIdentity(status)) != keptFiles.end())
            throw FatalError(ErrorCode::PermissionDenied, outputsCollideSite);
    }

    // A loop figure never replaces an input of the run: the file being read
    // is the figure file's own check, the others are looked at here, and
    // refused as that check refuses.
    void checkLoopFigureApartFromInputs(
        const OutputDirectory& loops, const std::string& name, const std::optional<FileIdentity>& reading) const
    {
        struct stat status {};
        if (inputIdentities_.size() < 2
            || ::fstatat(loops.descriptor(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        const FileIdentity entry = fileIdentity(status);
        if (entry != reading && std::find(inputIdentities_.begin(), inputIdentities_.end(), entry) != inputIdentities_.end())
            throw FatalError(ErrorCode::PermissionDenied, OutputFile::sameAsInputSite);
    }

    // The title and every report are drawn on the diagram, whatever standard
    // output is: the window is the screen, and a PNG shows the same.
    void drawDiagram(const DayDiagram& diagram, const Figure& plot)
    {
        startGraphics(*display_, canvas_, microFont_);
        GridTextOutput text(canvas_);
        if (plot.kind == PlotKind::Day)
            drawDayDiagram(canvas_, text, microFont_, diagram);
        else
            drawFigure(canvas_, text, microFont_, screenFigure(plot, *samples_, dataFileName_, plan_.diagram));
    }

    // After the figure is complete: what its names could not show.
    void writeNamesHint() const
    {
        const NamesWithheld withheld = plan_.print.names == NameMode::None ? NamesWithheld::Asked
            : printOutcome_.namesWithheld                                 ? NamesWithheld::NoRoomForAll
                                                                          : NamesWithheld::SomeLeftOut;
        if (const std::optional<std::string> hint
            = namesLeftOutHint(printOutcome_.names, printOutcome_.namesLeftOut, withheld))
            writeHint(*hint);
    }

    ExitStatus reportFatalError(const FatalError& error)
    {
        ExitStatus status = ExitStatus::FatalErrorReported;
        if (windowLost_) {
            // Nothing can be shown on a window that is gone: the report goes
            // where the user sees it, standard error and the terminal.
            display_->restoreDisplayMode();
            writeReportLine(stderr, error);
            if (console_.outputIsTerminal() && !sameTerminal(STDOUT_FILENO, STDERR_FILENO))
                writeReportLine(stdout, error);
        } else if (display_->graphicsModeEntered() && !batch()) {
            GridTextOutput text(canvas_);
            writeReport(text, error);
            display_->present(canvas_);
            if (console_.interactive()) {
                // A window lost now ends the prompt: the report follows below.
                const WaitResult wait = display_->waitForKey(canvas_, console_, PendingKeys::Discard);
                if (wait.end == WaitEnd::Signal)
                    status = exitStatusForSignal(wait.signal);
            }
            display_->restoreDisplayMode();
            // The window leaves nothing behind in the terminal: repeat the
            // report there so that it is not lost.
            writeText(stderr, reportLine(error) + "\n");
        } else {
            std::FILE* stream = plan_.standardOutputCarriesData() ? stderr : stdout;
            ByteTextOutput text(stream);
            writeReport(text, error);
            std::fflush(stream);
            if (stream == stdout && std::ferror(stdout) != 0)
                writeReportLine(stderr, error); // standard output took nothing: not lost all the same
            if (console_.interactive() && !batch()) {
                const WaitResult wait = console_.waitForKey(PendingKeys::Discard);
                if (wait.end == WaitEnd::Signal)
                    status = exitStatusForSignal(wait.signal);
                text.printText("", LineEnd::NewLine);
                std::fflush(stream);
            }
        }
        if (severalInputs_ && !currentInput_.empty())
            writeText(stderr, refusedFileLine(currentInput_, error));
        writeHints(error);
        return status;
    }

    void writeHints(const FatalError& error) const
    {
        if (error.code() == ErrorCode::FileNotFound || error.code() == ErrorCode::PathNotFound) {
            if (error.location().segment == measurementFileSegment)
                for (const std::string& hint : missingFileHints(commandLine_.argumentText, dataFileName_))
                    writeHint(hint);
        }
        if (error.code() == ErrorCode::BadFileName && error.location().segment == measurementFileSegment) {
            if (const std::optional<std::string> hint = optionAfterNameHint(commandLine_.argumentText))
                writeHint(*hint);
        }
        if (error.code() == ErrorCode::UnknownUnits && !commandLine_.units)
            writeHint(unitsHint());
        if (error.code() == ErrorCode::PermissionDenied && error.location() == OutputFile::sameAsInputSite)
            writeHint(sameAsInputHint(loopFiguresWritten_));
        if (error.code() == ErrorCode::PermissionDenied && error.location() == OutputFile::terminalSite)
            writeHint(terminalHint(plan_.figure ? outputKind(plan_.figure->kind).shown : "PNG"));
        if (error.code() == ErrorCode::PermissionDenied && error.location() == outputsCollideSite)
            writeHint(outputsCollideHint(loopFiguresWritten_));
    }

    // The report line framed by line ends, then the prompt on an interactive
    // console. Written a character at a time, so that on the graphics screen
    // it wraps at the end of a row rather than as a whole.
    void writeReport(TextOutput& text, const FatalError& error)
    {
        text.printText("", LineEnd::NewLine);
        for (char c : reportLine(error))
            text.printText(std::string_view(&c, 1), LineEnd::None);
        text.printText("", LineEnd::NewLine);
        if (console_.interactive() && !batch()) {
            text.printText("", LineEnd::NewLine);
            text.printText(promptText, LineEnd::None);
        }
    }

    const CommandLine& commandLine_;
    const RunPlan& plan_;
    std::string dataFileName_;
    ProcessedLoops processed_; // every loop read, where the plan processes them
    std::vector<std::string> inputNames_; // of each input on the command line, as written: the groups' names
    Console console_;
    std::unique_ptr<Display> display_;
    std::optional<SampleSet> samples_; // once the file is read
    std::optional<MagicMeasurementsResult> measurements_; // of a measurements table
    Canvas canvas_;
    MicroFont microFont_;
    bool windowLost_ = false;
    std::size_t loopFiguresWritten_ = 0; // so that no report claims nothing was written
    PrintOutcome printOutcome_; // what the print figure left out, for its hint
    std::vector<NamedInput> inputFiles_;        // in the order they are read
    std::vector<FileIdentity> inputIdentities_; // that no output may overwrite
    // The single input's first bytes, peeked at to tell its kind; the
    // input is read on through it. It refers into inputFiles_, which no
    // longer grows once it is made.
    std::optional<PeekedSource> firstPeeked_;
    bool severalInputs_ = false; // anything but the one data file: reports name the file
    std::string currentInput_;   // the file being opened or read, for its reports
    // Over all inputs, so that no figure replaces another.
    LoopFileNames loopNames_ {loopFigureExtension(plan_.loopsKind)};
};

std::string helpWithKinds(std::string_view help)
{
    std::string text(help);
    for (const auto& [marker, list] : {std::pair<std::string_view, std::string>{"{kinds}", outputKindsHelp()},
             std::pair<std::string_view, std::string>{"{words}", outputKindNames(translated(" ou "))}}) {
        if (const std::size_t at = text.find(marker); at != std::string::npos)
            text.replace(at, marker.size(), list);
    }
    return text;
}

// The help is longer than the stream's buffer: a write that fails while it
// goes out leaves only the error flag to the flush at the end, so the
// system's reason is taken here, while it is known.
ExitStatus writeWholeText(std::string_view text)
{
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return ExitStatus::Success;
    const int error = errno != 0 ? errno : EIO;
    writeReportLine(stderr, FatalError(errorCodeForErrno(error, SystemOperation::Writing), standardOutputSite));
    return ExitStatus::FatalErrorReported;
}

// The line of a command line that cannot run, with the way to the help.
std::string badOptionLine(std::string_view problem)
{
    // Translators: {} is what is wrong with the command line.
    return "hysgraf: " + fillIn(translated("{} (veja hysgraf --help)"), {problem}) + '\n';
}

ExitStatus runCommand(const CommandLine& commandLine)
{
    // A run's data reach standard output with one flush when the run ends,
    // which tells how a failure of it came about; help and version go out
    // whole here.
    switch (commandLine.action) {
    case Action::Help:
        return writeWholeText(helpWithKinds(translated(helpText)));
    case Action::Version:
        return writeWholeText(versionText);
    case Action::BadOption:
        writeText(stderr, badOptionLine(commandLine.problem));
        return ExitStatus::Usage;
    case Action::Run:
        break;
    }
    const PlanChoice choice = planRun(commandLine);
    if (!choice.plan) {
        writeText(stderr, badOptionLine(choice.problem));
        return ExitStatus::Usage;
    }
    if (const ForcPlanChoice forc = planForc(commandLine.forc); !forc.plan) {
        writeText(stderr, badOptionLine(forc.problem));
        return ExitStatus::Usage;
    }

    // The title names the data file, "-" for standard input, or the first
    // --add when there is no data file name.
    std::string dataFileName = namesStandardInput(commandLine.argumentText)
        ? std::string(standardInputName)
        : completeDataFileName(commandLine.argumentText);
    if (dataFileName.empty() && !choice.plan->addedInputs.empty())
        dataFileName = choice.plan->addedInputs.front();
    if (dataFileName.empty()) {
        ByteTextOutput text(stdout);
        text.printText(usageLine, LineEnd::NewLine);
        return ExitStatus::Usage;
    }
    Run run(commandLine, *choice.plan, std::move(dataFileName));
    return run.execute();
}

} // namespace

void startGraphics(Display& display, Canvas& canvas, MicroFont& font)
{
    display.setGraphicsMode(canvas);
    canvas.setWorldWindow(0.0f, 0.0f, 639.0f, 479.0f, YDirection::Up);
    font.build();
}

ExitStatus runProgram(std::span<const std::string_view> arguments)
{
    reserveStandardDescriptors();
    const CommandLine commandLine = parseCommandLine(arguments);
    ExitStatus status = runCommand(commandLine);
    if (const std::optional<int> error = standardOutputFailure()) {
        // A run that already ended in a report has said what went wrong;
        // that report went to standard error as well when it could not go
        // to standard output.
        if (status != ExitStatus::FatalErrorReported)
            writeReportLine(stderr, FatalError(errorCodeForErrno(*error, SystemOperation::Writing), standardOutputSite));
        status = ExitStatus::FatalErrorReported;
    }
    return status;
}

int signalForDefaultAction(ExitStatus status)
{
    const int code = static_cast<int>(status);
    if (code <= 128 || code > 128 + SIGRTMAX)
        return 0;
    const int signal = code - 128;
    // SIGINT and SIGTERM end a wait with an exit status of their own.
    return signal == SIGINT || signal == SIGTERM ? 0 : signal;
}

} // namespace hysgraf
