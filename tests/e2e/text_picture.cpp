// text_picture OUT.png LINE...: a black canvas with the lines written on
// the text grid from row 1, column 1, one row each, saved as PNG.
//
// The window tests look for these cells in a screenshot to read what the
// program wrote on its diagram, glyph for glyph.

#include <cstdio>

#include "canvas/Canvas.h"
#include "canvas/ScreenPicture.h"
#include "canvas/TextOutput.h"
#include "output/OutputFile.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: text_picture OUT.png LINE...\n", stderr);
        return 2;
    }
    hysgraf::Canvas canvas;
    canvas.setGraphicsMode();
    hysgraf::GridTextOutput text(canvas);
    for (int i = 2; i < argc; ++i)
        text.printText(argv[i], hysgraf::LineEnd::NewLine);
    hysgraf::writeWholeFile(argv[1], hysgraf::encodeScreenPicture(canvas));
    return 0;
}
