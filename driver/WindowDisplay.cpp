#include "driver/WindowDisplay.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "canvas/Palette.h"
#include "common/FatalError.h"
#include "common/Translation.h"
#include "driver/ModuleLoader.h"
#include "driver/WindowLayout.h"
#include "driver/WindowModule.h"

namespace hysgraf {
namespace {

constexpr std::uint16_t windowSegment = 0x1100;
constexpr Location moduleSite{windowSegment, 0x0010};

// The palette as the module takes it: red, green, blue bytes per entry.
constexpr std::array<unsigned char, 3 * palette.size()> paletteBytes = [] {
    std::array<unsigned char, 3 * palette.size()> bytes{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        bytes[3 * i] = palette[i].red;
        bytes[3 * i + 1] = palette[i].green;
        bytes[3 * i + 2] = palette[i].blue;
    }
    return bytes;
}();

[[noreturn]] void failNoDisplay(const std::string& cause, Location where)
{
    // The module's own causes are texts of the catalog; SDL's come back
    // from it as they are.
    // Translators: {} is why there is none, as the window module or SDL gives it.
    const std::string line = fillIn(translated("não há tela disponível ({}); use -o ARQUIVO para gravar o diagrama em PNG"),
        {translated(cause.empty() ? "causa desconhecida" : cause.c_str())});
    std::fprintf(stderr, "hysgraf: %s\n", line.c_str());
    std::fflush(stderr);
    throw FatalError(ErrorCode::IllegalFunctionCall, where);
}

// Stands in for the window until the graphics mode is entered, then loads
// the module and has it open the window. The module stays loaded to the end
// of the program.
class LoadedWindowDisplay final : public Display, private KeyWindow {
public:
    explicit LoadedWindowDisplay(std::string dataFileName)
        : title_(windowTitle(dataFileName))
    {
    }
    LoadedWindowDisplay(const LoadedWindowDisplay&) = delete;
    LoadedWindowDisplay& operator=(const LoadedWindowDisplay&) = delete;
    ~LoadedWindowDisplay() override { restoreDisplayMode(); }

    void setGraphicsMode(Canvas& canvas) override
    {
        if (picture_)
            restoreDisplayMode();
        if (window_ == nullptr)
            openWindow(canvasWidth, canvasHeight);
        canvas.setGraphicsMode();
    }
    bool graphicsModeEntered() const override { return window_ != nullptr && !picture_; }
    void present(const Canvas& canvas) override
    {
        // A window opened for a picture has no room for the canvas.
        if (window_ == nullptr || picture_)
            return;
        table_.present(window_, canvas.pixels().data(), paletteBytes.data());
        shown_ = true;
    }
    WaitResult waitForKey(const Canvas& canvas, const Console& console, PendingKeys pending) override
    {
        if (window_ == nullptr)
            return console.waitForKey(pending);
        if (!shown_)
            present(canvas);
        return console.waitForKey(pending, this);
    }
    void restoreDisplayMode() override
    {
        if (window_ != nullptr)
            table_.close(window_);
        window_ = nullptr;
        shown_ = false;
        picture_ = false;
    }
    void showPicture(const RgbPicture& picture) override
    {
        restoreDisplayMode();
        openWindow(static_cast<int>(picture.width), static_cast<int>(picture.height));
        picture_ = true;
        table_.presentRgb(window_, picture.rgb.data());
        shown_ = true;
    }

    std::optional<DesktopArea> usableArea() override
    {
        // A module that cannot be loaded is reported when the picture is
        // shown, after the run's numbers, as it is without this question.
        if (!loaded_ && !loadModule(windowModuleName, windowModuleVersion, &table_, sizeof table_).empty())
            return std::nullopt;
        loaded_ = true;
        DesktopArea area;
        if (table_.usableArea(&area.width, &area.height) != 0)
            return std::nullopt;
        return area;
    }

private:
    Event poll() override
    {
        switch (table_.poll(window_)) {
        case hysgrafWindowKey:
        case hysgrafWindowCloseRequest: return Event::EndsWait;
        case hysgrafWindowLost: return Event::Lost;
        default: return Event::Nothing;
        }
    }
    void discardKeys() override { table_.discardKeys(window_); }

    void openWindow(int width, int height)
    {
        if (!loaded_) {
            const std::string problem = loadModule(windowModuleName, windowModuleVersion, &table_, sizeof table_);
            if (!problem.empty()) {
                // Translators: {} is why the module could not be loaded.
                const std::string line = fillIn(
                    translated("não foi possível carregar a janela ({}); use -o ARQUIVO para gravar o diagrama em PNG"),
                    {problem});
                std::fprintf(stderr, "hysgraf: %s\n", line.c_str());
                std::fflush(stderr);
                throw FatalError(ErrorCode::IllegalFunctionCall, moduleSite);
            }
            loaded_ = true;
        }
        char problem[512] = "";
        void* window = nullptr;
        const int failedStep = table_.open(title_.c_str(), width, height, &window, problem, sizeof problem);
        if (failedStep != 0)
            failNoDisplay(problem, Location{windowSegment, static_cast<std::uint16_t>(failedStep)});
        window_ = window;
    }

    std::string title_;
    bool loaded_ = false;
    bool shown_ = false;
    bool picture_ = false; // the window shows a true-colour picture, not the canvas
    HysgrafWindowTable table_{};
    void* window_ = nullptr;
};

} // namespace

std::unique_ptr<Display> makeWindowDisplay(std::string_view dataFileName)
{
    return std::make_unique<LoadedWindowDisplay>(std::string(dataFileName));
}

} // namespace hysgraf
