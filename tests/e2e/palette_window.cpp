// palette_window: the window display showing a test card instead of a
// diagram, then waiting for a key as the program does.
//
// The card has sixteen bands, 40 pixels wide, in palette order from the
// left, so that a screenshot shows every colour (the diagram uses only the
// greys, which cannot tell red from blue) and where the canvas lies in the
// window after a resize.

#include "canvas/Canvas.h"
#include "driver/Console.h"
#include "driver/WindowDisplay.h"

int main()
{
    using namespace hysgraf;
    Console console;
    Canvas canvas;
    auto display = makeWindowDisplay("PALETA.VSM");
    display->setGraphicsMode(canvas);
    for (int colour = 0; colour < 16; ++colour) {
        const float left = static_cast<float>(40 * colour);
        canvas.drawBox({left, 0.0f}, {left + 39.0f, 479.0f}, static_cast<std::int16_t>(colour), 0xFFFF,
            BoxMode::Filled);
    }
    display->present(canvas);
    const WaitResult wait = display->waitForKey(canvas, console, PendingKeys::Keep);
    display->restoreDisplayMode();
    return wait.end == WaitEnd::Key ? 0 : 1;
}
