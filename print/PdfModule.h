#pragma once
// The boundary between HYSGRAF and its PDF module, hysgraf-pdf.so, which
// holds cairo so that only PDF runs load it.
//
// The module exports the one C entry point of every module of the program
// (driver/ModuleLoader.h), which fills the program's PdfModuleTable when it
// speaks pdfModuleVersion with a table of that size, and refuses otherwise.
// Only plain values cross: numbers, the trivially
// copyable structs of print/PrintSurface.h, and UTF-8 bytes with their
// length. Nothing throws across it: the module records the first failure
// (cairo's status is sticky) and finish() reports it as a value.
//
//     PdfModuleTable pdf{};
//     loadModule("hysgraf-pdf.so", pdfModuleVersion, &pdf, sizeof pdf);
//     PdfPage* page = pdf.open(160, 120, write, closure);     // mm; null: out of memory
//     pdf.drawText(page, &at, text.data(), text.size(), &style);
//     int status = pdf.finish(page, problem, sizeof problem); // page freed in every case
//
// openRaster draws the same page into pixels and finish() writes them as
// one PNG file, so that a figure with images has one raster form too.
//
// `write` is called with the file's bytes as cairo makes them; it returns
// false when it could not take them, which ends the page in
// PdfStatus::WriteFailed. Pages are 1:1 with files; coordinates are in
// millimetres from the top left, y downward, as on every PrintSurface.

#include <cstddef>
#include <cstdint>

#include "print/PrintSurface.h"

namespace hysgraf {

inline constexpr std::uint32_t pdfModuleVersion = 3;
inline constexpr const char* pdfModuleName = "hysgraf-pdf.so";

struct PdfPage; // the module's own

enum class PdfStatus : int {
    Written = 0,
    WriteFailed = 1, // the write callback said no
    Failed = 2,      // anything else; the problem text says what
};

using PdfWrite = bool (*)(void* closure, const unsigned char* data, std::size_t size);

struct PdfModuleTable {
    PdfPage* (*open)(double width, double height, PdfWrite write, void* closure);
    void (*fillRectangle)(PdfPage* page, const PageRect* area, const PrintColour* colour);
    void (*strokeSegments)(PdfPage* page, const PageSegment* segments, std::size_t count, const StrokeStyle* style);
    void (*strokePolyline)(PdfPage* page, const PagePoint* points, std::size_t count, const StrokeStyle* style);
    void (*strokeCircle)(PdfPage* page, const PagePoint* centre, double radius, const StrokeStyle* style);
    void (*drawText)(PdfPage* page, const PagePoint* at, const char* utf8, std::size_t length, const TextStyle* style);
    void (*beginClip)(PdfPage* page, const PageRect* area);
    void (*endClip)(PdfPage* page);
    // Completes the file and frees the page; problem gets a NUL-terminated
    // text for PdfStatus::Failed.
    int (*finish)(PdfPage* page, char* problem, std::size_t problemSize);
    // Frees the page without completing the file (a run that failed).
    void (*discard)(PdfPage* page);
    // A PNG image (its bytes) stretched over the area, its pixels kept
    // sharp; bytes that are no PNG fail the page.
    void (*drawImage)(PdfPage* page, const PageRect* area, const unsigned char* png, std::size_t size);
    // The same page drawn as a PNG raster at dotsPerInch on white instead
    // of a PDF file; finish() writes the PNG.
    PdfPage* (*openRaster)(double width, double height, double dotsPerInch, PdfWrite write, void* closure);
    // Version 3: a closed polygon filled in one colour.
    void (*fillPolygon)(PdfPage* page, const PagePoint* points, std::size_t count, const PrintColour* colour);
};

} // namespace hysgraf
