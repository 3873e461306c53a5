// The SDL window, built as a module of its own (hysgraf-window.so) that the
// program loads only when it opens a window, so that runs without one (-o,
// --csv) never load SDL and the libraries behind it.

#include "driver/Display.h"
#include "driver/WindowLayout.h"

#include <algorithm>
#include <cstddef>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <poll.h>
#include <unistd.h>

#include <SDL.h>

#include "canvas/Canvas.h"
#include "canvas/Palette.h"
#include "common/FatalError.h"

#define HYSGRAF_WINDOW_EXPORT __attribute__((visibility("default")))

namespace hysgraf {
namespace {

constexpr std::uint16_t windowSegment = 0x1100;
constexpr Location videoStartSite{windowSegment, 0x0001};
constexpr Location windowSite{windowSegment, 0x0002};
constexpr Location rendererSite{windowSegment, 0x0003};
constexpr Location textureSite{windowSegment, 0x0004};

// How long the wait watches standard input before it looks at the window's
// events again: the longest a redraw waits.
constexpr int eventPollMilliseconds = 10;
// The pause before the error prompt starts listening, as on the console.
constexpr Uint32 promptPauseMilliseconds = 150;

// Each palette entry as an SDL_PIXELFORMAT_RGB888 pixel (0x00RRGGBB).
constexpr std::array<std::uint32_t, 16> framePalette = [] {
    std::array<std::uint32_t, 16> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = std::uint32_t{palette[i].red} << 16 | std::uint32_t{palette[i].green} << 8 | palette[i].blue;
    return entries;
}();

// Keys that yield neither a character nor an extended key when pressed alone.
bool isModifierOrLock(const SDL_Keysym& key)
{
    switch (key.sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE: // AltGr on layouts that map it to ISO_Level3_Shift
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
        return true;
    default:
        break;
    }
    // The layout may give a modifier position another key symbol; the
    // physical key still counts as the modifier. A key SDL can name in
    // neither way (a vendor key) yields nothing either.
    return (key.scancode >= SDL_SCANCODE_LCTRL && key.scancode <= SDL_SCANCODE_RGUI)
        || key.scancode == SDL_SCANCODE_MODE || key.scancode == SDL_SCANCODE_CAPSLOCK
        || key.scancode == SDL_SCANCODE_NUMLOCKCLEAR || key.scancode == SDL_SCANCODE_SCROLLLOCK
        || (key.sym == SDLK_UNKNOWN && key.scancode == SDL_SCANCODE_UNKNOWN);
}

// SDL's choices when there is nothing to show a window on.
bool isInvisibleVideoDriver(const char* name)
{
    const std::string_view driver = name != nullptr ? name : "";
    return driver == "offscreen" || driver == "dummy";
}

[[noreturn]] void failNoDisplay(const char* cause, Location where)
{
    std::fprintf(stderr, "hysgraf: não há tela disponível (%s); use -o ARQUIVO para gravar o diagrama em PNG\n",
        cause != nullptr && *cause != '\0' ? cause : "causa desconhecida");
    std::fflush(stderr);
    throw FatalError(ErrorCode::IllegalFunctionCall, where);
}

// Whether standard input has something for the wait within the time given.
// Its end and its errors (POLLHUP, POLLERR, POLLNVAL) count: the read that
// follows finds the end of the input, which ends the wait as well.
bool inputReady(int descriptor, int milliseconds)
{
    pollfd request{descriptor, POLLIN, 0};
    return ::poll(&request, 1, milliseconds) > 0 && request.revents != 0;
}

void readOneByte(int descriptor)
{
    unsigned char byte = 0;
    while (::read(descriptor, &byte, 1) < 0 && errno == EINTR) {
    }
}

class WindowDisplay final : public Display {
public:
    explicit WindowDisplay(std::string title)
        : title_(std::move(title))
    {
    }
    WindowDisplay(const WindowDisplay&) = delete;
    WindowDisplay& operator=(const WindowDisplay&) = delete;
    ~WindowDisplay() override { restoreDisplayMode(); }

    void setGraphicsMode(Canvas& canvas) override
    {
        if (window_ == nullptr)
            openWindow();
        canvas.setGraphicsMode();
    }

    bool graphicsModeEntered() const override { return window_ != nullptr; }

    void present(const Canvas& canvas) override
    {
        if (window_ == nullptr)
            return;
        fillTexture(canvas);
        if (!shown_) {
            SDL_ShowWindow(window_);
            shown_ = true;
        }
        redraw();
    }

    void waitForKey(const Canvas& canvas, const Console& console, PendingKeys pending) override
    {
        if (window_ == nullptr) {
            console.waitForKey(pending);
            return;
        }
        if (!shown_)
            present(canvas);
        // The terminal is raw and silent for the whole wait and set back on
        // every way out of it.
        std::optional<RawTerminal> terminal;
        if (console.inputIsTerminal())
            terminal.emplace(console.inputDescriptor());
        if (pending == PendingKeys::Discard) {
            SDL_Delay(promptPauseMilliseconds);
            SDL_PumpEvents();
            SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYUP);
            if (terminal)
                terminal->discardPending();
        }
        for (;;) {
            if (windowEndsWait(canvas))
                return;
            if (inputReady(console.inputDescriptor(), eventPollMilliseconds)) {
                if (terminal)
                    terminal->readKey();
                else
                    readOneByte(console.inputDescriptor());
                return;
            }
        }
    }

    void restoreDisplayMode() override
    {
        if (texture_ != nullptr)
            SDL_DestroyTexture(texture_);
        if (renderer_ != nullptr)
            SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr)
            SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        shown_ = false;
        if (videoStarted_) {
            SDL_Quit();
            videoStarted_ = false;
        }
    }

private:
    // Opens SDL's video, the window (hidden), its renderer and the streaming
    // texture. On any failure whatever was opened is closed again before
    // the error is raised, so the screen stays as it was.
    void openWindow()
    {
        // See the choice of renderer below; SDL's environment overrides it.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            failNoDisplay(SDL_GetError(), videoStartSite);
        videoStarted_ = true;
        if (isInvisibleVideoDriver(SDL_GetCurrentVideoDriver())) {
            const std::string cause = std::string("o SDL só achou o vídeo sem tela \"")
                + SDL_GetCurrentVideoDriver() + "\"";
            restoreDisplayMode();
            failNoDisplay(cause.c_str(), videoStartSite);
        }

        SDL_Rect usable{0, 0, canvasWidth, canvasHeight};
        SDL_GetDisplayUsableBounds(0, &usable);
        const int scale = windowScale(usable.w, usable.h);
        window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
            SDL_WINDOWPOS_CENTERED_DISPLAY(0), canvasWidth * scale, canvasHeight * scale,
            SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (window_ == nullptr)
            failAfterStart(windowSite);
        SDL_SetWindowMinimumSize(window_, canvasWidth, canvasHeight);

        // A still picture needs no 3D device: the software renderer with the
        // window system's own framebuffer (shared memory on X11) starts in
        // well under a millisecond, where an OpenGL context can take tens of
        // them. Where there is no such framebuffer (Wayland, KMS/DRM) SDL's
        // default renderer is used. Both show the palette's colours exactly
        // on a true-colour screen.
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ == nullptr)
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (renderer_ == nullptr)
            failAfterStart(rendererSite);

        if (!makeTexture())
            failAfterStart(textureSite);
        // Keys are what the wait reads, not text: no input method in between.
        SDL_StopTextInput();
    }

    // The streaming texture that holds the frame on show between redraws,
    // copied pixel for pixel when enlarged.
    bool makeTexture()
    {
        texture_ = SDL_CreateTexture(
            renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, canvasWidth, canvasHeight);
        if (texture_ == nullptr)
            return false;
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        return true;
    }

    // The canvas into the texture, one palette look-up a pixel, written in
    // place (the locked memory is write-only: every pixel is written).
    void fillTexture(const Canvas& canvas)
    {
        void* memory = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &memory, &pitch) != 0)
            return;
        const std::uint8_t* in = canvas.pixels().data();
        for (int row = 0; row < canvasHeight; ++row, in += canvasWidth) {
            auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(memory) + row * pitch);
            for (int column = 0; column < canvasWidth; ++column)
                out[column] = framePalette[in[column] & 0x0F];
        }
        SDL_UnlockTexture(texture_);
    }

    [[noreturn]] void failAfterStart(Location where)
    {
        const std::string cause = SDL_GetError();
        restoreDisplayMode();
        failNoDisplay(cause.c_str(), where);
    }

    // Black all round, the canvas enlarged and centred.
    void redraw()
    {
        int width = 0;
        int height = 0;
        if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0)
            SDL_GetWindowSize(window_, &width, &height);
        const CanvasPlacement place = placeCanvas(width, height);
        const SDL_Rect target{place.x, place.y, place.width, place.height};
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        SDL_RenderPresent(renderer_);
    }

    // Takes the window's pending events, redrawing it once after a burst of
    // them when it needs it. True when one of them ends the wait.
    //
    // The wait never sleeps inside SDL: SDL_WaitEventTimeout arms a wake-up
    // message for the window, sent over a second X connection when an event
    // is queued, and one sent as the window is being destroyed fails with
    // BadWindow, which Xlib answers by ending the program (seen under load).
    bool windowEndsWait(const Canvas& canvas)
    {
        SDL_Event event;
        bool needsRedraw = false;
        while (SDL_PollEvent(&event) != 0) {
            switch (event.type) {
            case SDL_QUIT:
                return true;
            case SDL_KEYDOWN:
                if (!isModifierOrLock(event.key.keysym))
                    return true;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                    return true;
                needsRedraw = true;
                break;
            case SDL_RENDER_TARGETS_RESET:
                needsRedraw = true;
                break;
            case SDL_RENDER_DEVICE_RESET:
                // The texture went with the device: make it again.
                SDL_DestroyTexture(texture_);
                if (makeTexture())
                    fillTexture(canvas);
                needsRedraw = true;
                break;
            default:
                break;
            }
        }
        if (needsRedraw)
            redraw();
        return false;
    }

    std::string title_;
    bool videoStarted_ = false;
    bool shown_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
};

} // namespace


} // namespace hysgraf

// The module's one entry point, looked up by name when the program first
// needs a window (driver/WindowDisplay.cpp). The caller owns the result.
extern "C" HYSGRAF_WINDOW_EXPORT hysgraf::Display* hysgrafCreateWindowDisplay(const char* dataFileName, std::size_t length)
{
    return new hysgraf::WindowDisplay(hysgraf::windowTitle(std::string_view(dataFileName, length)));
}
