#pragma once
// A canvas that writes down what it was asked to draw, for tests and the
// benchmark: every call in order with its position, font and text.

#include "viewing/PrintCanvas.h"

#include <string>
#include <vector>

namespace kestova {

class PrintRecordingCanvas final : public PrintCanvas {
public:
    enum class Op { Begin, Font, Text, NewPage, End };
    struct Call {
        Op What;
        int X = 0, Y = 0;
        std::string Text;  // the text, the font's name, or the document's title
        std::string Printer;  // Begin: the printer the document went to
    };

    // A page of pageHeight units whose lines are lineHeight high.
    explicit PrintRecordingCanvas(std::vector<std::string> printers = {"Office"}, int pageHeight = 7200,
                                  int lineHeight = 100);

    std::vector<std::string> Printers() const override { return printers_; }
    std::vector<std::string> PrinterFonts() const override { return fonts_; }
    void SetPrinterFonts(std::vector<std::string> fonts) { fonts_ = std::move(fonts); }
    std::string DefaultPrinter() const override { return printers_.empty() ? std::string() : printers_.front(); }
    bool BeginDoc(const std::string& printer, const std::string& title) override;
    int PageHeight() const override { return pageHeight_; }
    void SetFont(const std::string& name, const FontSpec& spec) override;
    int FontHeight() const override { return lineHeight_; }
    void TextOut(int x, int y, const std::string& text) override;
    void NewPage() override;
    void EndDoc() override;

    const std::vector<Call>& Calls() const { return calls_; }
    // The pages of the documents so far: the texts printed on each, empty
    // texts left out.
    std::vector<std::vector<std::string>> Pages() const;
    // Keeps counting but stops writing calls down (the benchmark's load).
    void SetKeepCalls(bool keep) { keep_ = keep; }
    std::size_t TextCount() const { return texts_; }

private:
    void Add(Call call);

    std::vector<std::string> printers_;
    std::vector<std::string> fonts_;
    int pageHeight_;
    int lineHeight_;
    std::vector<Call> calls_;
    bool keep_ = true;
    std::size_t texts_ = 0;
};

} // namespace kestova
