/*
 * Records each canvas call as a Call, in order, so a test can check what a print produced. Add is
 * the one gate for recording and honours keep_, while TextOut counts texts even when calls are not
 * kept. Pages rebuilds the pages from the recorded calls alone, so it is empty once keeping is
 * off.
 */
#include "viewing/PrintRecordingCanvas.h"

#include <algorithm>

namespace kestova {

PrintRecordingCanvas::PrintRecordingCanvas(std::vector<std::string> printers, int pageHeight, int lineHeight)
    : printers_(std::move(printers)), pageHeight_(pageHeight), lineHeight_(lineHeight)
{
}

void PrintRecordingCanvas::Add(Call call)
{
    if (keep_)
        calls_.push_back(std::move(call));
}

bool PrintRecordingCanvas::BeginDoc(const std::string& printer, const std::string& title)
{
    // With no printers the start fails and nothing is recorded, so the caller sees no printer.
    if (printers_.empty())
        return false;
    // A name not among the printers falls back to the default, the first one; e.g. printers
    // {"Office"} and printer "Lab" record "Office".
    const bool named = std::find(printers_.begin(), printers_.end(), printer) != printers_.end();
    Add({Op::Begin, 0, 0, title, named ? printer : DefaultPrinter()});
    return true;
}

void PrintRecordingCanvas::SetFont(const std::string& name, const FontSpec&)
{
    Add({Op::Font, 0, 0, name, {}});
}

void PrintRecordingCanvas::TextOut(int x, int y, const std::string& text)
{
    ++texts_;
    Add({Op::Text, x, y, text, {}});
}

void PrintRecordingCanvas::NewPage()
{
    Add({Op::NewPage, 0, 0, {}, {}});
}

void PrintRecordingCanvas::EndDoc()
{
    Add({Op::End, 0, 0, {}, {}});
}

std::vector<std::vector<std::string>> PrintRecordingCanvas::Pages() const
{
    std::vector<std::vector<std::string>> pages;
    for (const Call& call : calls_) {
        // Begin opens a page as NewPage does, so a document's first page exists before its first
        // text; texts before any Begin have no page and are dropped.
        if (call.What == Op::Begin || call.What == Op::NewPage)
            pages.emplace_back();
        else if (call.What == Op::Text && !call.Text.empty() && !pages.empty())
            pages.back().push_back(call.Text);
    }
    return pages;
}

} // namespace kestova
