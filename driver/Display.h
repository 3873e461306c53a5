#pragma once
// Display: how a finished Canvas reaches the user.
//
// The driver owns one Display for the run. It records the mode in force at
// start, enters the graphics mode (resetting the Canvas the driver hands
// it), presents the Canvas, takes the final key, and gives the screen back.
//
//     HeadlessDisplay display;             // for -o and tests: no screen
//     display.setGraphicsMode(canvas);
//     ...draw...
//     display.present(canvas);
//     const WaitResult result = display.waitForKey(canvas, console, PendingKeys::Keep);
//     display.restoreDisplayMode();
//
// setGraphicsMode raises "Illegal function call" when the display cannot
// show the mode. restoreDisplayMode is safe to call on every path, also
// when the mode was never entered, and more than once.

#include <optional>

#include "canvas/Canvas.h"
#include "driver/Console.h"
#include "output/PngDecoder.h"

namespace hysgraf {

struct DesktopArea {
    int width = 0;
    int height = 0;
};

class Display {
public:
    virtual ~Display() = default;

    virtual void setGraphicsMode(Canvas& canvas) = 0;
    virtual bool graphicsModeEntered() const = 0;
    virtual void present(const Canvas& canvas) = 0;
    // One key, with the canvas on show: the wait at the end of a run
    // (PendingKeys::Keep) or the error prompt (PendingKeys::Discard, after a
    // short pause). What else may end it: Console::waitForKey.
    virtual WaitResult waitForKey(const Canvas& canvas, const Console& console, PendingKeys pending) = 0;
    virtual void restoreDisplayMode() = 0;
    // The true-colour mode instead of the canvas's: the picture shown as it
    // is (any size), for the key wait that follows. The canvas handed to
    // that wait is not shown, and graphicsModeEntered stays false (a report
    // is no longer drawn on the screen). Raises as setGraphicsMode does.
    virtual void showPicture(const RgbPicture& picture) = 0;
    // The desktop's usable area in pixels, for a picture to be drawn to fit
    // it before it is shown; nothing when there is no display to ask (then
    // showPicture reports why). Opens no window.
    virtual std::optional<DesktopArea> usableArea() = 0;
};

// A display that can always enter the mode and shows nothing: the canvas is
// the result. Its key wait is the console's.
class HeadlessDisplay final : public Display {
public:
    void setGraphicsMode(Canvas& canvas) override
    {
        canvas.setGraphicsMode();
        entered_ = true;
    }
    bool graphicsModeEntered() const override { return entered_; }
    void present(const Canvas&) override {}
    WaitResult waitForKey(const Canvas&, const Console& console, PendingKeys pending) override
    {
        return console.waitForKey(pending);
    }
    void restoreDisplayMode() override { entered_ = false; }
    void showPicture(const RgbPicture&) override {}
    std::optional<DesktopArea> usableArea() override { return std::nullopt; }

private:
    bool entered_ = false;
};

} // namespace hysgraf
