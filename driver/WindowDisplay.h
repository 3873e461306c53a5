#pragma once
// The windowed display: the canvas in an SDL window.
//
// SDL lives in a module of its own (driver/WindowModule.h), loaded when the
// graphics mode is first entered; a module that cannot be loaded counts as
// no display. The module is handed only what it shows: the canvas's
// palette indices, the palette and the title.
//
//     auto display = makeWindowDisplay("AMOSTRAS.VSM");  // opens nothing yet
//     display->setGraphicsMode(canvas);   // the window, hidden, or "Illegal function call"
//     ...draw...
//     display->present(canvas);           // shown, scaled by a whole factor
//     const WaitResult wait = display->waitForKey(canvas, console, PendingKeys::Keep);
//     display->restoreDisplayMode();      // the window is gone, SDL shut down
//
// The window shows the 640x480 canvas in the palette's exact colours,
// enlarged by the largest whole factor that fits the usable desktop
// (nearest neighbour, black around it when the window is resized). It is
// titled "HYSGRAF - " followed by dataFileName and stays hidden until the
// first present, so the user never sees a half-drawn diagram.
//
// showPicture opens the window instead for a true-colour picture (the FORC
// figure) at its own size, by the same rules of scale and placement on that
// size, shown at once; the canvas is then not shown, and the key wait is the
// same.
//
// The key wait ends with a key pressed in the window that yields a character
// or an extended key (modifier and lock keys alone do not), with a close
// request for the window, and with a key in the terminal when standard input
// is one; standard input that is not a terminal is not read, and its end
// ends nothing (Console::waitForKey tells the rest: signals, job control,
// background runs). The window
// redraws itself meanwhile. A window that goes away while it waits
// (destroyed or killed by another client, the display connection lost) ends
// the wait with WaitEnd::WindowLost. When no display can be opened,
// setGraphicsMode writes one line on standard error naming the cause and
// suggesting -o, and raises "Illegal function call".

#include <memory>
#include <string_view>

#include "driver/Display.h"

namespace hysgraf {

std::unique_ptr<Display> makeWindowDisplay(std::string_view dataFileName);

} // namespace hysgraf
