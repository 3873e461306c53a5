#pragma once
// TextOutput: printText and tabToColumn, on the graphics screen or as bytes.
//
// Both forms share the cursor rules: a text longer than the columns left
// on the row starts a new line first (unless the cursor is in column 1);
// tabToColumn(n) writes blanks up to column ((n - 1) mod 80) + 1, after a
// new line when the cursor is already past it.
//
//     GridTextOutput screen(canvas);       // 8x16 cells on the canvas, 80x30
//     screen.tabToColumn(16);
//     screen.printText("Colecao ", LineEnd::None);
//
//     ByteTextOutput out(stdout);          // bytes; a new line is CR LF
//     out.printText("Uso:  HYSGRAF  arquivo-dos-dados", LineEnd::NewLine);
//
// The grid form wraps after column 80 and scrolls rows 1 to 29; the byte
// form never wraps and counts its column from the last new line. Text
// output reports no errors.

#include <cstdio>
#include <string_view>

namespace hysgraf {

class Canvas;

enum class LineEnd { None, NewLine };

class TextOutput {
public:
    virtual ~TextOutput() = default;
    void printText(std::string_view text, LineEnd lineEnd);
    void tabToColumn(int n);

protected:
    virtual int column() const = 0; // from 1; the grid stops at 81 (row full), the byte form does not
    virtual void writeCharacter(unsigned char code) = 0;
    virtual void newLine() = 0;
};

class GridTextOutput final : public TextOutput {
public:
    explicit GridTextOutput(Canvas& canvas);

protected:
    int column() const override;
    void writeCharacter(unsigned char code) override;
    void newLine() override;

private:
    Canvas& canvas_;
};

class ByteTextOutput final : public TextOutput {
public:
    explicit ByteTextOutput(std::FILE* stream);

protected:
    int column() const override;
    void writeCharacter(unsigned char code) override;
    void newLine() override;

private:
    std::FILE* stream_;
    int column_ = 1;
};

} // namespace hysgraf
