#pragma once
// The window module's table (hysgraf-window.so, loaded by ModuleLoader):
// what the program hands the SDL window and what it gets back, as plain C
// values. The module draws nothing itself; it shows the palette indices it
// is given in the colours it is given, or the true-colour pixels it is given.
//
//     open      the window, hidden, titled `title` (UTF-8), for a canvas or
//               a picture of width by height pixels. 0 and *window set on success;
//               otherwise the number of the step that failed (1 video,
//               2 window, 3 renderer, 4 texture) and a line in `problem`.
//     present   the indices (width * height of them, row by row, each 0..15)
//               in the palette (16 entries of red, green, blue bytes); the
//               window is shown the first time.
//     presentRgb   (version 2) the true-colour picture: width * height
//               pixels of the size the window was opened for, row by row,
//               each a red, a green and a blue byte; shown as present is.
//     poll      takes the window's pending events (it never waits) and says
//               what they amount to: a WindowEvent.
//     discardKeys  drops the key presses already waiting.
//     close     the window and SDL's video are gone.
//     usableArea   (version 3) the usable area of the first display (the
//               desktop without the panels that the window manager keeps
//               free), in pixels, found with SDL's video started and
//               stopped again, before any window is open: 0 and the sizes
//               set, or not 0 when there is no display to ask.

#include <cstddef>
#include <cstdint>

extern "C" {

enum HysgrafWindowEvent : int {
    hysgrafWindowNothing = 0,      // nothing that ends the wait
    hysgrafWindowKey = 1,          // a key that yields a character or an extended key
    hysgrafWindowCloseRequest = 2, // the window's close button, or the window manager asking
    hysgrafWindowLost = 3,         // the window is gone: destroyed or killed by another client, or the display connection lost
};

struct HysgrafWindowTable {
    int (*open)(const char* title, int width, int height, void** window, char* problem, std::size_t problemSize);
    void (*present)(void* window, const unsigned char* indices, const unsigned char* paletteRgb);
    int (*poll)(void* window);
    void (*discardKeys)(void* window);
    void (*close)(void* window);
    void (*presentRgb)(void* window, const unsigned char* rgb);
    int (*usableArea)(int* width, int* height);
};

} // extern "C"

namespace hysgraf {

inline constexpr const char* windowModuleName = "hysgraf-window.so";
inline constexpr std::uint32_t windowModuleVersion = 3;

} // namespace hysgraf
