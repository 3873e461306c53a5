// The SDL window, built as a module of its own (hysgraf-window.so) that the
// program loads only when it opens a window, so that runs without one (-o,
// --csv) never load SDL and the libraries behind it. Its interface is the
// plain table of driver/WindowModule.h; nothing of the program's own code
// is linked in, and nothing thrown leaves it.

#include "driver/WindowModule.h"
#include "driver/WindowLayout.h"
#include "common/Translation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <dlfcn.h>
#include <pthread.h>
#include <setjmp.h>

#include <SDL.h>
#include <SDL_syswm.h>

#define HYSGRAF_WINDOW_EXPORT __attribute__((visibility("default")))

// The module's causes are marked for the catalog; the program translates
// them when it reports them.
using hysgraf::translatable;

namespace {

enum FailedStep : int { videoStep = 1, windowStep = 2, rendererStep = 3, textureStep = 4 };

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

// Without WAYLAND_DISPLAY there is no compositor to find, and the Wayland
// client library, asked anyway, writes a line of its own ("error:
// XDG_RUNTIME_DIR is invalid or not set in the environment.") before the
// program's. SDL is then given its other video drivers, in its own order;
// a choice of the user's (SDL_VIDEODRIVER) stays as it is.
void skipWaylandWithoutCompositor()
{
    if (std::getenv("SDL_VIDEODRIVER") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr)
        return;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string_view name = SDL_GetVideoDriver(i);
        if (name == "wayland")
            continue;
        if (!drivers.empty())
            drivers += ',';
        drivers += name;
    }
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_DEFAULT);
}

// ---------------------------------------------------------------------------
// Xlib's fatal paths. Left to itself, Xlib ends the program when another
// client destroys or kills the window (a protocol error on a window that is
// gone) or when the connection to the X server breaks (the server ended, an
// SSH forwarding dropped): it prints its own text and calls exit(), with the
// terminal still raw. The module takes both over while a window is open:
// the error handler notes the failure, and the I/O error exit handler notes
// the lost connection. Xlib's state is undefined once that handler has been
// called: the call that found the connection broken may go on reading a
// reply that is not there and abort the program ("Too much data requested
// from _XRead", seen under load). So while the window waits or draws, the
// handler does not return into Xlib: it jumps back to where the module
// called SDL (see LostConnection), and nothing of SDL's or Xlib's runs on
// that connection again. The window then reports hysgrafWindowLost, and the
// program ends through its own report.
//
// Xlib hands its error handler no context of the caller's, so, as for a
// signal handler, the flag it sets has to be static; it is only ever set
// from the one thread that runs SDL. libX11 is the one SDL has loaded: it is
// looked up, never loaded here.

volatile bool xProtocolErrorSeen = false;

extern "C" int noteXError(Display*, XErrorEvent*)
{
    xProtocolErrorSeen = true;
    return 0;
}

extern "C" int quietXIOError(Display*) { return 0; }

// The lost connection as the exit handler finds it: noted, and, while the
// module is inside a call to SDL (armed), the way back out of it. Only the
// thread that armed the way back takes it.
struct LostConnection {
    volatile bool seen = false;
    volatile bool armed = false;
    pthread_t owner{};
    sigjmp_buf escape{};
};

using XErrorHandlerFunction = int (*)(Display*, XErrorEvent*);
using XIOErrorHandlerFunction = int (*)(Display*);
using XIOErrorExitHandlerFunction = void (*)(Display*, void*);

class XlibGuard {
public:
    // Takes over the handlers when SDL runs on X11; otherwise does nothing.
    void install(SDL_Window* window, LostConnection* connection)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
            return;
        library_ = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (library_ == nullptr)
            return;
        setError_ = reinterpret_cast<XErrorHandlerFunction (*)(XErrorHandlerFunction)>(
            ::dlsym(library_, "XSetErrorHandler"));
        setIOError_ = reinterpret_cast<XIOErrorHandlerFunction (*)(XIOErrorHandlerFunction)>(
            ::dlsym(library_, "XSetIOErrorHandler"));
        auto setIOErrorExit = reinterpret_cast<void (*)(Display*, XIOErrorExitHandlerFunction, void*)>(
            ::dlsym(library_, "XSetIOErrorExitHandler"));
        sync_ = reinterpret_cast<int (*)(Display*, int)>(::dlsym(library_, "XSync"));
        display_ = info.info.x11.display;
        windowId_ = info.info.x11.window;
        xProtocolErrorSeen = false;
        if (setError_ != nullptr)
            previousError_ = setError_(noteXError);
        // Without the exit handler (libX11 before 1.7) Xlib would still end
        // the program, so the I/O handlers are only replaced together.
        if (setIOError_ != nullptr && setIOErrorExit != nullptr) {
            previousIOError_ = setIOError_(quietXIOError);
            setIOErrorExit(display_, noteLostConnection, connection);
            ioHandlersInstalled_ = true;
        }
        // DestroyNotify for the window comes to the wait as a window
        // manager event.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }

    // Waits for the server's answers to everything sent so far, so that an
    // error they hold (destroying a window another client destroyed first)
    // comes to the module's handler: SDL puts Xlib's own back before it
    // closes the display.
    void sync() const
    {
        if (sync_ != nullptr)
            sync_(display_, 0);
    }

    // After SDL has let go of the display.
    void uninstall()
    {
        if (library_ == nullptr)
            return;
        if (setError_ != nullptr)
            setError_(previousError_);
        if (ioHandlersInstalled_)
            setIOError_(previousIOError_);
        ::dlclose(library_);
        library_ = nullptr;
        sync_ = nullptr;
        ioHandlersInstalled_ = false;
    }

    bool protocolErrorSeen() const { return library_ != nullptr && xProtocolErrorSeen; }

    bool isDestroyNotifyForWindow(const SDL_SysWMmsg* message) const
    {
        return library_ != nullptr && message != nullptr && message->subsystem == SDL_SYSWM_X11
            && message->msg.x11.event.type == DestroyNotify
            && message->msg.x11.event.xdestroywindow.window == windowId_;
    }

private:
    static void noteLostConnection(Display*, void* data)
    {
        auto* connection = static_cast<LostConnection*>(data);
        connection->seen = true;
        if (connection->armed && ::pthread_equal(connection->owner, ::pthread_self()) != 0) {
            connection->armed = false;
            ::siglongjmp(connection->escape, 1);
        }
    }

    void* library_ = nullptr;
    Display* display_ = nullptr;
    Window windowId_ = 0;
    XErrorHandlerFunction (*setError_)(XErrorHandlerFunction) = nullptr;
    XIOErrorHandlerFunction (*setIOError_)(XIOErrorHandlerFunction) = nullptr;
    int (*sync_)(Display*, int) = nullptr;
    XErrorHandlerFunction previousError_ = nullptr;
    XIOErrorHandlerFunction previousIOError_ = nullptr;
    bool ioHandlersInstalled_ = false;
};

// ---------------------------------------------------------------------------

// SDL's video, started as every window of the module starts it. False, with
// the cause in `problem` and the video stopped again, when there is nothing
// to show a window on.
bool startVideo(std::string& problem)
{
    // See the choice of renderer in SdlWindow::open; SDL's environment
    // overrides it.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // The program handles its signals itself while the window waits.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    skipWaylandWithoutCompositor();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        problem = SDL_GetError();
        return false;
    }
    if (isInvisibleVideoDriver(SDL_GetCurrentVideoDriver())) {
        // One whole text of the catalog for each of the two drivers that
        // isInvisibleVideoDriver knows.
        problem = std::string_view(SDL_GetCurrentVideoDriver()) == "dummy"
            ? translatable("o SDL só achou o vídeo sem tela \"dummy\"")
            : translatable("o SDL só achou o vídeo sem tela \"offscreen\"");
        SDL_Quit();
        return false;
    }
    return true;
}

class SdlWindow {
public:
    SdlWindow(int width, int height)
        : width_(width)
        , height_(height)
    {
    }
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;
    ~SdlWindow() { close(); }

    // Opens SDL's video, the window (hidden), its renderer and the streaming
    // texture. On any failure whatever was opened is closed again, so the
    // screen stays as it was; the step that failed is returned.
    int open(const char* title, std::string& problem)
    {
        if (!startVideo(problem))
            return videoStep;
        videoStarted_ = true;

        SDL_Rect usable{0, 0, width_, height_};
        SDL_GetDisplayUsableBounds(0, &usable);
        const int scale = hysgraf::windowScale(usable.w, usable.h, width_, height_);
        window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED_DISPLAY(0), SDL_WINDOWPOS_CENTERED_DISPLAY(0),
            width_ * scale, height_ * scale, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (window_ == nullptr)
            return failAfterStart(windowStep, problem);
        SDL_SetWindowMinimumSize(window_, width_, height_);
        xlib_.install(window_, &connection_);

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
            return failAfterStart(rendererStep, problem);
        if (!makeTexture())
            return failAfterStart(textureStep, problem);
        // Keys are what the wait reads, not text: no input method in between.
        SDL_StopTextInput();
        return 0;
    }

    void present(const unsigned char* indices, const unsigned char* paletteRgb)
    {
        for (std::size_t i = 0; i < framePalette_.size(); ++i)
            framePalette_[i] = std::uint32_t{paletteRgb[3 * i]} << 16 | std::uint32_t{paletteRgb[3 * i + 1]} << 8
                | paletteRgb[3 * i + 2];
        frame_.assign(indices, indices + static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
        rgbFrame_.clear();
        show();
    }

    void presentRgb(const unsigned char* rgb)
    {
        rgbFrame_.assign(rgb, rgb + 3 * static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
        frame_.clear();
        show();
    }

    // Takes the window's pending events (takeEvents).
    //
    // The wait never sleeps inside SDL: SDL_WaitEventTimeout arms a wake-up
    // message for the window, sent over a second X connection when an event
    // is queued, and one sent as the window is being destroyed fails with
    // BadWindow (seen under load).
    int poll()
    {
        if (lost())
            return hysgrafWindowLost;
        return throughSdl([this] { return takeEvents(); });
    }

    void discardKeys()
    {
        if (lost())
            return;
        throughSdl([] {
            SDL_PumpEvents();
            SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYUP);
            return 0;
        });
    }
    void close()
    {
        if (connection_.seen) {
            // Nothing is left to give back on a dead connection, and SDL's
            // own closing (XCloseDisplay on its second connection, which
            // has Xlib's exit handler) would end the program: SDL is let go
            // as it is, and the handlers stay to keep any later call quiet.
            texture_ = nullptr;
            renderer_ = nullptr;
            window_ = nullptr;
            videoStarted_ = false;
            return;
        }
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
        xlib_.sync();
        if (videoStarted_) {
            SDL_Quit();
            videoStarted_ = false;
        }
        xlib_.uninstall();
    }

private:
    // The window's pending events, redrawing it once after a burst of them
    // when it needs it.
    int takeEvents()
    {
        SDL_Event event;
        bool needsRedraw = false;
        while (SDL_PollEvent(&event) != 0) {
            switch (event.type) {
            case SDL_QUIT:
                return hysgrafWindowCloseRequest;
            case SDL_KEYDOWN:
                if (!isModifierOrLock(event.key.keysym))
                    return hysgrafWindowKey;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                    return hysgrafWindowCloseRequest;
                needsRedraw = true;
                break;
            case SDL_SYSWMEVENT:
                if (xlib_.isDestroyNotifyForWindow(event.syswm.msg))
                    destroyedByOthers_ = true;
                break;
            case SDL_RENDER_TARGETS_RESET:
                needsRedraw = true;
                break;
            case SDL_RENDER_DEVICE_RESET:
                // The texture went with the device: make it again.
                SDL_DestroyTexture(texture_);
                if (makeTexture())
                    fillTexture();
                needsRedraw = true;
                break;
            default:
                break;
            }
            if (lost())
                return hysgrafWindowLost;
        }
        if (needsRedraw && shown_)
            redraw();
        return lost() ? hysgrafWindowLost : hysgrafWindowNothing;
    }

    // Runs a step that calls SDL with the way back out armed (see
    // LostConnection): a connection found broken on the way ends the step
    // there, as lost. The jump back skips the frames in between, so none of
    // them may own anything with a destructor (the steps hold plain values
    // only).
    template <class Step>
    int throughSdl(Step step)
    {
        if (::sigsetjmp(connection_.escape, 0) != 0)
            return hysgrafWindowLost;
        connection_.owner = ::pthread_self();
        connection_.armed = true;
        const int result = step();
        connection_.armed = false;
        return result;
    }

    void show()
    {
        if (lost())
            return;
        throughSdl([this] {
            fillTexture();
            if (!shown_) {
                SDL_ShowWindow(window_);
                shown_ = true;
            }
            redraw();
            return 0;
        });
    }

    bool lost() const { return connection_.seen || destroyedByOthers_ || xlib_.protocolErrorSeen(); }

    int failAfterStart(int step, std::string& problem)
    {
        problem = SDL_GetError();
        close();
        return step;
    }

    // The streaming texture that holds the frame on show between redraws,
    // copied pixel for pixel when enlarged.
    bool makeTexture()
    {
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width_, height_);
        if (texture_ == nullptr)
            return false;
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        return true;
    }

    // The frame into the texture, one palette look-up a pixel (or the
    // true-colour pixel packed), written in place (the locked memory is
    // write-only: every pixel is written).
    void fillTexture()
    {
        void* memory = nullptr;
        int pitch = 0;
        if (!rgbFrame_.empty()) {
            if (SDL_LockTexture(texture_, nullptr, &memory, &pitch) != 0)
                return;
            const unsigned char* in = rgbFrame_.data();
            for (int row = 0; row < height_; ++row) {
                auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(memory) + row * pitch);
                for (int column = 0; column < width_; ++column, in += 3)
                    out[column] = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
            }
            SDL_UnlockTexture(texture_);
            return;
        }
        if (frame_.empty() || SDL_LockTexture(texture_, nullptr, &memory, &pitch) != 0)
            return;
        const unsigned char* in = frame_.data();
        for (int row = 0; row < height_; ++row, in += width_) {
            auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(memory) + row * pitch);
            for (int column = 0; column < width_; ++column)
                out[column] = framePalette_[in[column] & 0x0F];
        }
        SDL_UnlockTexture(texture_);
    }

    // Black all round, the canvas (or the picture) enlarged and centred.
    void redraw()
    {
        int width = 0;
        int height = 0;
        if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0)
            SDL_GetWindowSize(window_, &width, &height);
        const hysgraf::CanvasPlacement place = hysgraf::placeCanvas(width, height, width_, height_);
        const SDL_Rect target{place.x, place.y, place.width, place.height};
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        SDL_RenderPresent(renderer_);
    }

    int width_;
    int height_;
    bool videoStarted_ = false;
    bool shown_ = false;
    LostConnection connection_;
    bool destroyedByOthers_ = false;
    XlibGuard xlib_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::array<std::uint32_t, 16> framePalette_{}; // each entry as SDL_PIXELFORMAT_RGB888 (0x00RRGGBB)
    std::basic_string<unsigned char> frame_;
    std::basic_string<unsigned char> rgbFrame_; // the true-colour frame instead, 3 bytes a pixel
};

// The table's functions: nothing thrown gets out of them.

int openWindow(const char* title, int width, int height, void** window, char* problem, std::size_t problemSize)
{
    std::string cause;
    int step = videoStep;
    try {
        auto* opened = new SdlWindow(width, height);
        step = opened->open(title, cause);
        if (step == 0) {
            *window = opened;
            return 0;
        }
        delete opened;
    } catch (...) {
        cause = translatable("sem memória");
    }
    std::snprintf(problem, problemSize, "%s", cause.empty() ? translatable("causa desconhecida") : cause.c_str());
    return step;
}

void presentWindow(void* window, const unsigned char* indices, const unsigned char* paletteRgb)
{
    try {
        static_cast<SdlWindow*>(window)->present(indices, paletteRgb);
    } catch (...) {
        // Without memory for the frame the window keeps what it showed.
    }
}

void presentRgbWindow(void* window, const unsigned char* rgb)
{
    try {
        static_cast<SdlWindow*>(window)->presentRgb(rgb);
    } catch (...) {
        // Without memory for the frame the window keeps what it showed.
    }
}

// The video is stopped again as close() stops it, so that the window
// opened next starts from nothing, as it would without the question.
int usableArea(int* width, int* height)
{
    try {
        std::string problem;
        if (!startVideo(problem))
            return 1;
        SDL_Rect usable{};
        const int found = SDL_GetDisplayUsableBounds(0, &usable);
        SDL_Quit();
        if (found != 0 || usable.w <= 0 || usable.h <= 0)
            return 1;
        *width = usable.w;
        *height = usable.h;
        return 0;
    } catch (...) {
        return 1;
    }
}

int pollWindow(void* window) { return static_cast<SdlWindow*>(window)->poll(); }
void discardWindowKeys(void* window) { static_cast<SdlWindow*>(window)->discardKeys(); }
void closeWindow(void* window) { delete static_cast<SdlWindow*>(window); }

} // namespace

// The module's one entry point (driver/ModuleLoader.h).
extern "C" HYSGRAF_WINDOW_EXPORT int hysgrafModuleEntry(std::uint32_t version, void* table, std::size_t tableSize)
{
    if (version != hysgraf::windowModuleVersion || tableSize != sizeof(HysgrafWindowTable) || table == nullptr)
        return 1;
    *static_cast<HysgrafWindowTable*>(table)
        = HysgrafWindowTable{openWindow, presentWindow, pollWindow, discardWindowKeys, closeWindow, presentRgbWindow, usableArea};
    return 0;
}
