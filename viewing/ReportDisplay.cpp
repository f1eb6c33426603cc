#include "viewing/ReportDisplay.h"

#include "core/Settings.h"
#include "core/Tables.h"
#include "core/Advars.h"
#include "core/TextRoutines.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "platform/ErrorLog.h"
#include "viewing/ReportAdditions.h"
#include "viewing/ReportWalk.h"
#include "viewing/RrnExclusion.h"
#include "viewing/SearchMatch.h"
#include "viewing/ViewState.h"

#include <stdexcept>

#include <sys/stat.h>

namespace kestova {

namespace {

std::optional<int64_t> FileSize(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return st.st_size;
}

} // namespace

std::string NoReportLine(const char* which, int64_t position, const std::string& fileName)
{
    return std::string(" Error, no report found at record") + which
        + LongToText(static_cast<int32_t>(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX)), 10, false)
        + " of File " + fileName;
}

int64_t DataFileRecords(const std::string& path)
{
    return FileSize(path).value_or(0) / kDataRecordSize;
}

void SetViewColors(ColorPair& colors, int urgency, bool colorSetting)
{
    if (!colorSetting) {
        colors = ColorPair{0, 15};
        return;
    }
    switch (urgency) {
    case 0: colors = PairColors(UrgencyPair::Normal); break;
    case 1: colors = PairColors(UrgencyPair::LowUrgent); break;
    case 2: colors = PairColors(UrgencyPair::NonUrgent); break;
    case 3: colors = PairColors(UrgencyPair::Urgent); break;
    default: break;
    }
}

ReportDisplay::ReportDisplay(ViewState& view, std::string dataDir, const ViewerSettings& settings,
                             const ClassificationTables& tables, ReportDisplayLinks links)
    : view_(view), dataDir_(std::move(dataDir)), settings_(settings), tables_(tables), links_(std::move(links))
{
}

void ReportDisplay::WriteTerminal(const std::string& text)
{
    if (links_.WriteLine)
        links_.WriteLine(text);
}

bool ReportDisplay::ReadLines(const T_ReportIndex_rec& rec, const std::string& path, const std::string& fileName,
                              std::vector<std::string>& lines)
{
    EntryReadStatus status = EntryReadStatus::Ok;
    std::vector<std::string> soFar;
    if (auto read = ReadReportEntry(path, rec, &status, &soFar)) {
        lines = std::move(*read);
        return true;
    }
    const auto size = FileSize(path);
    switch (status) {
    case EntryReadStatus::Ok:
        return false;
    case EntryReadStatus::NoFile:
        // A file that went: nothing is read, the view keeps its text. One
        // that is there failed to read, which is told as a damaged entry is.
        if (size)
            throw std::runtime_error("report unreadable");
        return false;
    case EntryReadStatus::CutShort:
        // The lines before the end of the file, as far as they go.
        WriteTerminal(NoReportLine((rec.Flags & IdxFlagNoLineCodes) ? "+ " : " ", size.value_or(0) / kDataRecordSize,
                                   fileName));
        for (auto& line : soFar) {
            if (line.empty() || line[0] != '\x03')
                lines.push_back(std::move(line));
        }
        return true;
    case EntryReadStatus::OutOfFile: {
        // A record beyond the file: the error line and nothing after it, for
        // both kinds of entry (a packed one used to be read from wherever the
        // file stood, showing another report under this one's header).
        const bool packed = (rec.Flags & IdxFlagPacked) != 0;
        const int64_t limit = packed ? size.value_or(0) : (size.value_or(0) + kDataRecordSize - 1) / kDataRecordSize;
        if (rec.Position < 0 || rec.Position >= limit) {
            WriteTerminal(NoReportLine("- ", rec.Position, fileName));
            return true;
        }
        break;  // a packed block cut short by the end of the file
    }
    case EntryReadStatus::Damaged:
        break;
    }
    throw std::runtime_error("damaged entry");
}

void ReportDisplay::Show(const T_ReportIndex_rec& rec, std::vector<std::string>& lines, int firstHit)
{
    SetViewColors(model_.Colors, rec.Urgency, settings_.Color);
    ViewText view(lines, firstHit);
    model_.SelectionAtStart = ApplyComputedAdditions(view, rec.Rrn, rec.Lines, settings_.BehaviorValLimited);
    // The marker goes directly below the first matching line, wherever the
    // additions moved it.
    model_.MarkerLine = -1;
    if (view.Anchor() >= 0) {
        model_.MarkerLine = view.Anchor() + 1;
        view.Insert(model_.MarkerLine, "->>>");
    }
    if (rec.Rrn == 1567) {
        model_.Compressed1567 = false;
        ViewText compact(lines, model_.MarkerLine);
        if (Compress1567(compact)) {
            model_.Compressed1567 = true;
            model_.MarkerLine = -1;
        }
    }
    model_.Lines = std::move(lines);
    ++model_.Shown;
}

bool ReportDisplay::DisplayReport(const T_ReportIndex_rec& rec)
{
    bool stillSearching = view_.SearchMode;
    if (links_.ProgramClosing && links_.ProgramClosing())
        return stillSearching;

    DayNavigation& nav = view_.Nav;
    // A report not shown after all (unreadable, or its file gone) leaves the
    // screen and its place with the report before; the walk goes on past it.
    const auto notShown = [this, recNo = view_.ShownRecNo, dayFolder = view_.ShownDayFolder,
                           dataFile = view_.ShownDataFile] {
        view_.ShownRecNo = recNo;
        view_.ShownDayFolder = dayFolder;
        view_.ShownDataFile = dataFile;
        return true;
    };
    view_.ShownRecNo = nav.CurrentRecNo;
    view_.ShownDayFolder = nav.CurrentDayFolder;
    view_.ShownDataFile = nav.DataFileName;
    const std::string date = rec.DateText();
    const std::string fileName = date + "." + WordToText(rec.Group, 2, true);
    nav.DataFileName = ReportDataFolder(dataDir_, rec, tables_);
    const std::string path = nav.DataFileName + fileName;
    Advars().InflateOk = true;

    try {
        std::vector<std::string> lines;
        if (ReadLines(rec, path, fileName, lines)) {
            for (auto& line : lines) {
                if (line.compare(0, 4, "\x1b[4w") == 0)
                    line.replace(0, 4, "    ");
            }
            int firstHit = -1;
            if (stillSearching) {
                const SearchOutcome outcome = MarkSearchHits(lines, view_.Search, (rec.Flags & IdxFlagPacked) != 0);
                firstHit = outcome.FirstHitLine;
                if (outcome.Hit)
                    stillSearching = false;
            }
            // A packed report of one line gets no suffix.
            if (!lines.empty() && (lines.size() > 1 || (rec.Flags & IdxFlagPacked) == 0))
                lines[0] += HeaderSuffix(rec, nav.CurrentRecNo, settings_.Halvik, tables_);
            if (rec.Rrn == 8362) {
                if (std::string throughput = ThroughputLine8362(lines); !throughput.empty())
                    ViewText(lines).Put(18, std::move(throughput));
            }
            if (stillSearching) {
                model_.SearchDateLabel = SearchDateLabel(rec);
            } else {
                // Only a report put on the screen changes them: a search
                // without a hit leaves the view as it is.
                model_.ExpandN7Visible = rec.Rrn == 121;
                model_.N7Expanded = false;
                Show(rec, lines, firstHit);
                view_.ScreenNav = nav;
                view_.ScreenNav.IndexRecView = rec;
            }
            model_.StatusLine2.clear();
        } else if (!stillSearching) {
            // The data file went after the walk let the report through.
            return notShown();
        }
    } catch (...) {
        // A report that cannot be read is no hit: a search goes on past it,
        // and so does a walk.
        RecordException("DisplayReport", std::current_exception());
        if (!stillSearching)
            return notShown();
    }
    // A report searched without a hit is not on the screen: the field keeps
    // the RRN of the one that is, which Add would exclude.
    if (!stillSearching)
        model_.ExcludeRrnField = RrnText(rec.Rrn);
    return stillSearching;
}

} // namespace kestova
