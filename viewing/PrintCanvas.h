#pragma once
// The one surface printing draws on: the installed printers, a document of
// pages, a font and text at a position. The program's canvas is the Qt
// printer; tests use a recording canvas or a PDF file.

#include "core/Settings.h"

#include <string>
#include <vector>

namespace kestova {

class PrintCanvas {
public:
    virtual ~PrintCanvas() = default;

    // The installed printers, by name.
    virtual std::vector<std::string> Printers() const = 0;
    // The fixed-pitch fonts the printers offer, by name.
    virtual std::vector<std::string> PrinterFonts() const = 0;
    // The printer a document goes to when no name matches; "" for none.
    virtual std::string DefaultPrinter() const = 0;
    // Starts a document titled title on the default printer, or on the one
    // named printer when it is installed; false when none can be had.
    virtual bool BeginDoc(const std::string& printer, const std::string& title) = 0;
    // Height of a page in the canvas's units.
    virtual int PageHeight() const = 0;
    // The font of the text that follows: face name, size and style of spec.
    virtual void SetFont(const std::string& name, const FontSpec& spec) = 0;
    // Height of a line in the current font, in the canvas's units.
    virtual int FontHeight() const = 0;
    virtual void TextOut(int x, int y, const std::string& text) = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
};

} // namespace kestova
