#pragma once
// Showing one stored report: DisplayReport reads the report an index record
// points at through the day store's reader, prepares its lines (header
// suffix, computed additions, search marks) and fills the view model that the
// report view window mirrors. In search mode it only looks for the search
// texts and shows nothing without a hit.

#include "core/store/ReportIndex.h"
#include "core/terminal/TerminalEngine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

class ClassificationTables;
struct ViewState;
struct ViewerSettings;

// What the report view shows; written by DisplayReport (and the N7 expansion,
// which sets N7Expanded), read by the view window.
struct ReportViewModel {
    std::vector<std::string> Lines;  // the view box
    ColorPair Colors{0, 15};         // text and background, indexes into ColorTable
    int MarkerLine = -1;             // index of the "->>>" line, -1 for none
    bool ExpandN7Visible = false;    // the menu item "Expand N7"
    bool N7Expanded = false;
    bool Compressed1567 = false;     // the RRN 1567 layout is on the screen
    std::string ExcludeRrnField;     // the exclusion window's RRN field
    std::string SearchDateLabel;     // the search window's "yyyy-mm-dd hh:mm:ss"
    std::string StatusLine2;         // status panel 2; cleared by every call
    bool SelectionAtStart = false;   // the view's selection goes back to the start
    uint64_t Shown = 0;              // counts the reports put on the screen
};

// The view's colours by urgency: the settings' pair of urgency 0..3, black
// on white with colours off; another urgency leaves colors as they are.
void SetViewColors(ColorPair& colors, int urgency, bool colorSetting);

// The terminal line for a report its data file does not hold: which is " ",
// "+ " or "- ", position the record (or byte) named, fileName the file's
// name as shown.
std::string NoReportLine(const char* which, int64_t position, const std::string& fileName);
// Whole records of a data file; 0 when it is missing.
int64_t DataFileRecords(const std::string& path);

struct ReportDisplayLinks {
    // A line of text on the terminal (the error lines).
    std::function<void(std::string_view)> WriteLine;
    std::function<bool()> ProgramClosing;
};

class ReportDisplay {
public:
    ReportDisplay(ViewState& view, std::string dataDir, const ViewerSettings& settings,
                  const ClassificationTables& tables, ReportDisplayLinks links);

    // Shows the report of rec, or searches it in search mode. True: searched
    // without a hit, unreadable or its data file gone, so not shown (the walk
    // goes on); false: shown.
    bool DisplayReport(const T_ReportIndex_rec& rec);

    const ReportViewModel& Model() const { return model_; }
    ReportViewModel& Model() { return model_; }

private:
    // The report's lines, or false when there is nothing to show.
    bool ReadLines(const T_ReportIndex_rec& rec, const std::string& path, const std::string& fileName,
                   std::vector<std::string>& lines);
    void Show(const T_ReportIndex_rec& rec, std::vector<std::string>& lines, int firstHit);
    void WriteTerminal(const std::string& text);

    ViewState& view_;
    std::string dataDir_;
    const ViewerSettings& settings_;
    const ClassificationTables& tables_;
    ReportDisplayLinks links_;
    ReportViewModel model_;
};

} // namespace kestova
