#include "driver/Program.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "canvas/Canvas.h"
#include "canvas/PngWriter.h"
#include "canvas/TextOutput.h"
#include "common/FatalError.h"
#include "driver/CommandLine.h"
#include "driver/Console.h"
#include "driver/Display.h"
#include "driver/PrintOutput.h"
#include "driver/RunPlan.h"
#include "driver/SampleCsv.h"
#include "driver/WindowDisplay.h"
#include "font/MicroFont.h"
#include "input/FieldReader.h"
#include "input/MeasurementFile.h"
#include "input/ReadingLoop.h"
#include "input/SampleTable.h"
#include "plot/DayDiagram.h"
#include "plot/DayPlot.h"

namespace hysgraf {
namespace {

constexpr std::string_view usageLine = "Uso:  HYSGRAF  arquivo-dos-dados";
constexpr std::string_view promptText = "Hit any key to return to system";
constexpr std::string_view moduleName = "HYSGRAF ";
constexpr std::string_view versionText = "hysgraf 1.0.0\n";
constexpr std::string_view helpText
    = "Uso:  hysgraf [opções] arquivo-dos-dados\n"
      "\n"
      "Desenha o diagrama de Day (Mrs/Ms contra Hcr/Hc) das amostras de um arquivo\n"
      "de medidas de histerese do magnetômetro de amostra vibrante (VSM).\n"
      "Sem ponto no nome, acrescenta-se \".VSM\"; maiúsculas e minúsculas não se\n"
      "distinguem no nome do arquivo.\n"
      "\n"
      "Opções:\n"
      "  -o, --output ARQUIVO  grava o diagrama num arquivo e termina; o tipo segue a\n"
      "                        extensão: .png (ou nenhuma) a imagem da tela, 640x480;\n"
      "                        .svg e .pdf a figura para impressão, 160x120 mm\n"
      "      --format TIPO     png, svg ou pdf: o tipo do arquivo de -o, seja qual for\n"
      "                        o nome (para -o - ou /dev/stdout)\n"
      "      --csv             escreve a tabela das amostras em CSV na saída padrão\n"
      "      --curves          sobrepõe as curvas teóricas de Dunlop (2002) para a\n"
      "                        magnetita: mistura SD+MD (marcas de 80 % a 2 % SD),\n"
      "                        misturas SP+SD de 10, 15, 25 e 30 nm e o envelope de\n"
      "                        saturação SP\n"
      "      --log             eixos logarítmicos: Hcr/Hc de 1 a 100 (ou ao maior\n"
      "                        limite), Mrs/Ms de 0,005 (ou do menor limite) a 1\n"
      "  -h, --help            mostra esta ajuda e termina\n"
      "      --version         mostra a versão e termina\n"
      "  --                    fim das opções (para nomes que começam com \"-\")\n"
      "\n"
      "Com o diagrama na tela, qualquer tecla encerra o programa.\n";

// A bad_alloc from deep inside a container is reported like any other
// failure: "Out of memory".
constexpr Location outOfMemorySite{0x1000, 0x0001};

void writeText(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// "File not found in module HYSGRAF  at address 2400:0021"
std::string reportLine(const FatalError& error)
{
    std::string line(messageText(error.code()));
    line += " in ";
    line += "module ";
    line += moduleName;
    line += " at address ";
    line += formatLocation(error.location());
    return line;
}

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
    Run(const RunPlan& plan, std::string dataFileName)
        : plan_(plan)
        , dataFileName_(std::move(dataFileName))
        , display_(plan.batch() ? std::make_unique<HeadlessDisplay>() : makeWindowDisplay(dataFileName_))
    {
    }

    ExitStatus execute()
    {
        DisplayGuard guard(*display_);
        try {
            readMeasurementFile();
            const DayDiagram diagram = describeDayDiagram(*samples_, dataFileName_, plan_.diagram);
            if (plan_.drawsScreen())
                drawDiagram(diagram);
            if (plan_.figure)
                writeFigure(diagram, *plan_.figure);
            if (plan_.csv)
                writeSampleCsv(stdout, *samples_);
            if (plan_.window) {
                display_->present(canvas_);
                display_->waitForKey(canvas_, console_, PendingKeys::Keep);
            }
            return ExitStatus::Success;
        } catch (const FatalError& error) {
            reportFatalError(error);
        } catch (const std::bad_alloc&) {
            reportFatalError(FatalError(ErrorCode::OutOfMemory, outOfMemorySite));
        }
        return ExitStatus::FatalErrorReported;
    }

private:
    bool batch() const { return plan_.batch(); }

    void readMeasurementFile()
    {
        MeasurementFile file = openMeasurementFile(dataFileName_);
        FieldReader reader(file);
        SampleTable table;
        readingLoop(reader, table);
        file.close();
        samples_.emplace(std::move(table).finish());
    }

    void drawDiagram(const DayDiagram& diagram)
    {
        startGraphics(*display_, canvas_, microFont_);
        // Text goes onto the diagram unless standard output is redirected
        // while the diagram is on show; a PNG always carries its title.
        if (!plan_.window || console_.outputIsTerminal()) {
            GridTextOutput text(canvas_);
            drawDayDiagram(canvas_, text, microFont_, diagram);
        } else {
            ByteTextOutput text(stdout);
            drawDayDiagram(canvas_, text, microFont_, diagram);
            std::fflush(stdout);
        }
    }

    void writeFigure(const DayDiagram& diagram, const FigureFile& figure)
    {
        switch (figure.kind) {
        case OutputKind::Png: writePng(canvas_, figure.path); return;
        case OutputKind::Svg:
        case OutputKind::Pdf: writePrintFigure(diagram, figure.kind, figure.path); return;
        }
    }

    void reportFatalError(const FatalError& error)
    {
        const bool onDiagram = display_->graphicsModeEntered() && !batch() && console_.outputIsTerminal();
        if (onDiagram) {
            GridTextOutput text(canvas_);
            writeReport(text, error);
            display_->present(canvas_);
            if (console_.interactive())
                display_->waitForKey(canvas_, console_, PendingKeys::Discard);
            display_->restoreDisplayMode();
            // The window leaves nothing behind in the terminal: repeat the
            // report there so that it is not lost.
            writeText(stderr, reportLine(error) + "\n");
            return;
        }
        ByteTextOutput text(stdout);
        writeReport(text, error);
        std::fflush(stdout);
        if (console_.interactive() && !batch()) {
            console_.waitForKey(PendingKeys::Discard);
            text.printText("", LineEnd::NewLine);
            std::fflush(stdout);
        }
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

    const RunPlan& plan_;
    std::string dataFileName_;
    Console console_;
    std::unique_ptr<Display> display_;
    std::optional<SampleSet> samples_; // once the file is read
    Canvas canvas_;
    MicroFont microFont_;
};

} // namespace

void startGraphics(Display& display, Canvas& canvas, MicroFont& font)
{
    display.setGraphicsMode(canvas);
    canvas.setWorldWindow(0.0f, 0.0f, 639.0f, 479.0f, YDirection::Up);
    font.build();
}

ExitStatus runProgram(std::span<const std::string_view> arguments)
{
    const CommandLine commandLine = parseCommandLine(arguments);
    switch (commandLine.action) {
    case Action::Help:
        writeText(stdout, helpText);
        return ExitStatus::Success;
    case Action::Version:
        writeText(stdout, versionText);
        return ExitStatus::Success;
    case Action::BadOption:
        writeText(stderr, "hysgraf: " + commandLine.problem + " (veja hysgraf --help)\n");
        return ExitStatus::Usage;
    case Action::Run:
        break;
    }
    const PlanChoice choice = planRun(commandLine);
    if (!choice.plan) {
        writeText(stderr, "hysgraf: " + choice.problem + " (veja hysgraf --help)\n");
        return ExitStatus::Usage;
    }

    std::string dataFileName = completeDataFileName(commandLine.argumentText);
    if (dataFileName.empty()) {
        ByteTextOutput text(stdout);
        text.printText(usageLine, LineEnd::NewLine);
        std::fflush(stdout);
        return ExitStatus::Usage;
    }
    Run run(*choice.plan, std::move(dataFileName));
    return run.execute();
}

} // namespace hysgraf
