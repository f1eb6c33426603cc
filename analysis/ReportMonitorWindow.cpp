#include "analysis/ReportMonitorWindow.h"

#include "analysis/MonitorIndex.h"
#include "core/store/AlarmReportView.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unordered_set>

namespace kestova {

namespace {

// Records a rebuild or an extraction takes per step before it lets the
// store and the operator in.
constexpr int kRecordsPerStep = 101;

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

void RemoveFile(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace

// A rebuild of the today lists or an extraction of another day's lists.
struct ReportMonitorWindow::Job {
    bool Today = true;
    std::string Day;
    std::string DayFolder;
    std::string IndexFile;
    int32_t Next = 0;     // the next record of the day index
    bool AbortRequested = false;
    // The data entries of the records handled, and how many there were when
    // the pass over the day index began.
    std::unordered_set<uint64_t> Done;
    std::size_t DoneAtPass = 0;
    // The day's monitor index could not be deleted: what it holds is no
    // guide to what this job has listed.
    bool IndexKept = false;
    int32_t Listed = 0;  // matches this job listed
};

int ReportMonitorWindow::AllGrid(const Job& job)
{
    return job.Today ? TodayAll : OtherDayAll;
}

ReportMonitorWindow::ReportMonitorWindow(MonitorWindowParts parts) : p_(std::move(parts))
{
    MonitorShared& s = p_.Shared;
    s.MonitorHidden = false;
    s.MonitorGridBusy = false;
    s.MonitorDay = Today();
    s.MonitorGridCount = 0;
    listChanged_ = p_.ClockSource.Now();
    RemoveFile(MonitorIndexFile(DayFolder(p_.DataDir, s.MonitorDay), s.MonitorDay));
    otherDate_ = p_.ClockSource.Now().date();
    geometryCountdown_ = 2;
    s.MonitorReloadCountdown = 1;
}

ReportMonitorWindow::~ReportMonitorWindow() = default;

std::string ReportMonitorWindow::Today() const
{
    return p_.ClockSource.Now().date().toString(QStringLiteral("yyyyMMdd")).toStdString();
}

bool ReportMonitorWindow::Closing() const
{
    return p_.Links.ProgramClosing && p_.Links.ProgramClosing();
}

void ReportMonitorWindow::Changed(int grid)
{
    if (display_)
        display_->GridChanged(grid);
}

void ReportMonitorWindow::Controls()
{
    if (display_)
        display_->ControlsChanged();
}

void ReportMonitorWindow::EmptyGrid(int grid)
{
    grids_[grid].Clear();
    if (grid == TodayAll)
        p_.Shared.MonitorGridCount = 0;
    Changed(grid);
}

void ReportMonitorWindow::EmptyLists(int allGrid)
{
    EmptyGrid(allGrid);
    EmptyGrid(allGrid + 1);
}

void ReportMonitorWindow::SetEnabled1(bool enabled)
{
    grids_[TodayAll].Enabled = enabled;
    refreshEnabled_ = enabled;
    Changed(TodayAll);
    Controls();
}

void ReportMonitorWindow::AddRow(int grid, MonitorRow row)
{
    grids_[grid].Rows.push_back(std::move(row));
    if (grid == TodayAll)
        p_.Shared.MonitorGridCount = static_cast<int32_t>(grids_[grid].Rows.size());
    if (display_)
        display_->RowsAppended(grid);
}

void ReportMonitorWindow::MoveToLast(int grid)
{
    p_.Shared.MonitorGridBusy = true;
    grids_[grid].SelectLast();
    if (display_)
        display_->SelectionMoved(grid);
    p_.Shared.MonitorGridBusy = false;
}

// --- The day list -----------------------------------------------------------

bool ReportMonitorWindow::InitOverView(int reload)
{
    if (stopped_)
        return true;
    p_.Matching.ReadTriggerStrings();
    grids_[TodayAll].Enabled = false;
    EmptyLists(TodayAll);
    const std::string today = Today();
    listDay_ = today;
    const std::string monitorIndex = MonitorIndexFile(DayFolder(p_.DataDir, today), today);
    std::vector<T_ReportIndex_rec> records;
    bool kept = FileExists(monitorIndex);
    if (kept) {
        records = ReadIndexFile(monitorIndex);
        // One that fails to read is rebuilt as a missing one is: an empty
        // list would pass for a day without matches.
        kept = LastIoResult == 0;
    }
    if (kept) {
        // Every recorded row stays, also one whose report no longer matches.
        for (std::size_t n = 0; n < records.size() && !Closing() && !stopped_; ++n)
            PutReportInMonitorScreen(records[n], static_cast<int32_t>(n), p_.Matching.GetReport(records[n]));
        MoveToLast(TodayAll);
    } else if (reload) {
        // The lists were just emptied: a rebuild still running starts again
        // rather than only stopping.
        rebuild_.reset();
        ExtractAllMonRecordsOfDay();
    }
    if (!rebuild_) {
        grids_[TodayAll].Enabled = true;
        Changed(TodayAll);
    }
    return true;
}

void ReportMonitorWindow::ExtractAllMonRecordsOfDay()
{
    if (rebuild_) {
        rebuild_->AbortRequested = true;
        return;
    }
    StartJob(true, p_.Shared.MonitorDay);
}

void ReportMonitorWindow::StartJob(bool today, const std::string& day)
{
    std::unique_ptr<Job>& job = today ? rebuild_ : extract_;
    job = std::make_unique<Job>();
    job->Today = today;
    job->Day = day;
    job->DayFolder = DayFolder(p_.DataDir, day);
    job->IndexFile = ReportIndexFile(job->DayFolder, day);
    if (today) {
        listDay_ = day;
        SetEnabled1(false);
        if (display_)
            display_->BringToFront();
    }
    p_.Matching.ReadTriggerStrings();
    EmptyLists(AllGrid(*job));
    const std::string monitorIndex = MonitorIndexFile(job->DayFolder, day);
    RemoveFile(monitorIndex);
    std::error_code ec;
    job->IndexKept = std::filesystem::exists(monitorIndex, ec);
    // Today's list is rebuilt when its monitor index is missing, so today's
    // stays missing; another day's stays, empty, when its folder exists.
    const bool nothing = today ? !FileExists(job->IndexFile) : IndexRecordCount(job->IndexFile) <= 0;
    if (nothing) {
        if (std::FILE* f = today ? nullptr : std::fopen(monitorIndex.c_str(), "wb"))
            std::fclose(f);
        EndJob(job, false);
        return;
    }
    Controls();
    if (display_)
        display_->WorkPending();
}

void ReportMonitorWindow::PutReportInMonitorScreen(const T_ReportIndex_rec& rec, int32_t recNo,
                                                   const MonitorMatch& match)
{
    AddMatchRow(TodayAll, rec, recNo, match);
    // The selection follows new rows while it is less than a screenful above
    // the new last row.
    const MonitorGrid& grid = grids_[TodayAll];
    const int screen = display_ ? display_->ScreenRows(TodayAll) : 0;
    if (rec.DateText() == Today() && grid.ShownRows() - grid.Selected < screen)
        MoveToLast(TodayAll);
}

bool ReportMonitorWindow::StepJobs()
{
    bool more = false;
    if (rebuild_)
        more = StepJob(rebuild_) || more;
    if (extract_)
        more = StepJob(extract_) || more;
    return more;
}

bool ReportMonitorWindow::StepJob(std::unique_ptr<Job>& job)
{
    if (Closing()) {
        job.reset();
        return false;
    }
    if (job->AbortRequested) {
        EndJob(job, true);
        return false;
    }
    int32_t count = IndexRecordCount(job->IndexFile);
    for (int n = 0; n < kRecordsPerStep && job->Next < count;) {
        const auto rec = ReadIndexRecord(job->IndexFile, job->Next++);
        if (!rec)
            break;
        // A record moved on by one filed before it was handled already.
        if (!job->Done.insert(StoredEntryKey(*rec)).second)
            continue;
        JobRecord(*job, *rec);
        ++n;
    }
    MoveToLast(AllGrid(*job));
    // The day index may have grown meanwhile: the job ends after the last
    // record present now. Records are filed by their time, so one filed
    // before the place reached is found by a further pass.
    count = IndexRecordCount(job->IndexFile);
    if (job->Next >= count) {
        if (job->Done.size() < static_cast<std::size_t>(count) && job->Done.size() > job->DoneAtPass) {
            job->Next = 0;
            job->DoneAtPass = job->Done.size();
            Controls();
            return true;
        }
        EndJob(job, false);
        return false;
    }
    Controls();
    return true;
}

void ReportMonitorWindow::JobRecord(Job& job, T_ReportIndex_rec rec)
{
    status_ = " " + rec.DateText() + " " + rec.TimeText();
    rec.Reserved = 0;
    const MonitorMatch match = p_.Matching.GetReport(rec);
    if (!match.MonitorMatchFound)
        return;
    // A report the store recorded while the job ran (its record may even
    // have gone in before the job's place) is in the monitor index already,
    // and listed: nothing here.
    bool unwritten = job.IndexKept;
    std::optional<int32_t> recNo;
    if (!unwritten)
        recNo = p_.Matching.RecordMatch(rec, MonitorIndexFile(job.DayFolder, job.Day), &unwritten);
    // A day whose monitor index cannot be written (a read-only folder) still
    // lists its matches; opening one finds its report only in a kept index.
    if (unwritten)
        recNo = job.Listed;
    if (!recNo)
        return;
    ++job.Listed;
    if (!job.Today) {
        AddMatchRow(OtherDayAll, rec, *recNo, match);
        return;
    }
    // Listed while its day is the list's, whatever day the view has moved
    // the monitor to meanwhile.
    if (!stopped_ && job.Day == listDay_)
        PutReportInMonitorScreen(rec, *recNo, match);
    MatchRecorded(job.Day, rec, *recNo, match);
}

void ReportMonitorWindow::AddMatchRow(int allGrid, const T_ReportIndex_rec& rec, int32_t recNo,
                                      const MonitorMatch& match)
{
    MonitorRow row = MakeMonitorRow(rec, recNo, match, p_.ExchangeNames);
    const std::string& chosen = ChosenExchange(allGrid + 1);
    if (!chosen.empty() && row[2] == chosen)
        AddRow(allGrid + 1, row);
    AddRow(allGrid, std::move(row));
}

void ReportMonitorWindow::MatchRecorded(const std::string& date, const T_ReportIndex_rec& rec, int32_t recNo,
                                        const MonitorMatch& match)
{
    if (extract_ && date == extract_->Day)
        AddMatchRow(OtherDayAll, rec, recNo, match);
}

void ReportMonitorWindow::EndJob(std::unique_ptr<Job>& job, bool aborted)
{
    const int grid = AllGrid(*job);
    job.reset();
    // Rows the store added meanwhile go into their time's place.
    if (aborted)
        AddRow(grid, MonitorRow{"", "", "", kRetrievalAborted, "", "", ""});
    else if (SortGrid(grid) && !ChosenExchange(grid + 1).empty())
        RefillOne(grid + 1);
    status_.clear();
    if (!rebuild_)
        SetEnabled1(!stopped_);
    Controls();
}

bool ReportMonitorWindow::ReSortMonIndex()
{
    return SortGrid(TodayAll);
}

bool ReportMonitorWindow::SortGrid(int grid)
{
    if (!SortMonitorRows(grids_[grid].Rows))
        return false;
    Changed(grid);
    return true;
}

// --- Menu, buttons, timer ---------------------------------------------------

void ReportMonitorWindow::CommandList1Click()
{
    if (!p_.Links.EditTriggers)
        return;
    // The editor runs on a copy, as the window and its links may be freed
    // before it returns.
    const auto edit = p_.Links.EditTriggers;
    const std::weak_ptr<bool> alive = alive_;
    const bool ok = edit([this, alive] {
        if (!alive.expired())
            listChanged_ = p_.ClockSource.Now();
    });
    if (!ok || alive.expired())
        return;
    p_.Matching.ReadTriggerStrings();
    p_.Shared.MonitorReloadCountdown = 1;
}

void ReportMonitorWindow::Stop1Click()
{
    stopped_ = !stopped_;
    SetEnabled1(!stopped_ && !rebuild_);
}

void ReportMonitorWindow::Refresh1Click()
{
    SetEnabled1(false);
    p_.Shared.MonitorUpdating = true;
    p_.Shared.MonitorDay = Today();
    const std::string& day = p_.Shared.MonitorDay;
    const std::string dayFolder = DayFolder(p_.DataDir, day);
    const std::string monitorIndex = MonitorIndexFile(dayFolder, day);
    // A file time later than now means the clock was set back since the
    // index was written: the times no longer tell whether the list changed.
    const QDateTime written = QFileInfo(QString::fromStdString(monitorIndex)).lastModified();
    if (!FileExists(monitorIndex) || written < listChanged_ || written > p_.ClockSource.Now()) {
        RemoveFile(dayFolder + day + ".Cmd");
        RemoveFile(monitorIndex);
    }
    InitOverView(1);
    p_.Shared.MonitorUpdating = false;
    if (!rebuild_)
        SetEnabled1(!stopped_);
}

void ReportMonitorWindow::Esc1Click()
{
    if (p_.Links.Esc1Click)
        p_.Links.Esc1Click();
}

void ReportMonitorWindow::Timer1Timer()
{
    uint16_t& countdown = p_.Shared.MonitorReloadCountdown;
    if (!stopped_ && countdown > 0 && --countdown == 0) {
        exchanges_.clear();
        for (int n = 1; n < ExchangeCount; ++n)
            if (std::string name = TrimBlanks(p_.ExchangeNames[n]); !name.empty())
                exchanges_.push_back(std::move(name));
        chosen_[0].clear();
        chosen_[1].clear();
        Controls();
        p_.Shared.MonitorDay = Today();
        // A rebuild still running works with the triggers or the day files
        // this reload is for: it starts again rather than only stopping.
        rebuild_.reset();
        ExtractAllMonRecordsOfDay();
        if (!rebuild_)
            SetEnabled1(true);
    }
    if (geometryCountdown_ > 0 && --geometryCountdown_ > 0) {
        geometryCountdown_ = -1;
        if (display_)
            display_->ApplyGeometry(p_.Top, p_.Left, p_.Height, p_.Width);
    }
}

void ReportMonitorWindow::FormResize(int top, int left, int height, int width)
{
    if (geometryCountdown_ != -1)
        return;
    p_.Top = top;
    p_.Left = left;
    p_.Height = height;
    p_.Width = width;
    if (p_.Links.SaveGeometry)
        p_.Links.SaveGeometry(top, left, height, width);
}

void ReportMonitorWindow::FormClose()
{
    p_.Shared.MonitorHidden = true;
}

void ReportMonitorWindow::RefillOne(int grid)
{
    MonitorGrid& target = grids_[grid];
    target.Rows = RowsOfExchange(grids_[grid - 1].Rows, ChosenExchange(grid));
    if (grid == TodayOne)
        p_.Shared.MonitorGridBusy = true;
    target.SelectLast();
    Changed(grid);
    if (grid == TodayOne)
        p_.Shared.MonitorGridBusy = false;
}

void ReportMonitorWindow::ChooseExchange(int grid, const std::string& text)
{
    chosen_[ExchangeSlot(grid)] = text;
    Controls();
    RefillOne(grid);
}

// The today lists follow Stop; the other-day lists do not.
bool ReportMonitorWindow::ExchangeLocked(int grid) const
{
    return grid == TodayOne && stopped_;
}

void ReportMonitorWindow::ExchangeChosen(int grid, const std::string& text)
{
    if (ExchangeLocked(grid))
        return;
    ChooseExchange(grid, text);
}

void ReportMonitorWindow::StepExchange(int grid, int step)
{
    if (exchanges_.empty() || ExchangeLocked(grid))
        return;
    const auto at = std::find(exchanges_.begin(), exchanges_.end(), ChosenExchange(grid));
    if (at == exchanges_.end()) {
        ChooseExchange(grid, exchanges_.front());
        return;
    }
    const auto to = (at - exchanges_.begin()) + step;
    if (to >= 0 && to < static_cast<std::ptrdiff_t>(exchanges_.size()))
        ChooseExchange(grid, exchanges_[static_cast<std::size_t>(to)]);
}

void ReportMonitorWindow::PreviousExchange(int grid)
{
    StepExchange(grid, -1);
}

void ReportMonitorWindow::NextExchange(int grid)
{
    StepExchange(grid, +1);
}

void ReportMonitorWindow::Extract1Click()
{
    if (extract_) {
        extract_->AbortRequested = true;
        return;
    }
    otherDay_ = otherDate_.toString(QStringLiteral("yyyyMMdd")).toStdString();
    if (otherDay_ == Today())
        return;
    StartJob(false, otherDay_);
}

// --- Opening rows -----------------------------------------------------------

void ReportMonitorWindow::SelectRow(int grid, int32_t row)
{
    grids_[grid].Selected = std::clamp<int32_t>(row, 1, grids_[grid].ShownRows());
    if (display_)
        display_->SelectionMoved(grid);
}

void ReportMonitorWindow::ShowReport(int grid, int step)
{
    if (stopped_ || showBusy_ || p_.Shared.MonitorGridBusy)
        return;
    const MonitorGrid& g = grids_[grid];
    const int32_t row = g.Selected + step;
    if (row < 1 || row > static_cast<int32_t>(g.Rows.size()))
        return;
    const MonitorRow& cells = g.Rows[static_cast<std::size_t>(row - 1)];
    const auto ref = RowReference(cells);
    if (!ref)
        return;
    showBusy_ = true;
    const std::string dayFolder = DayFolder(p_.DataDir, ref->Day);
    const std::string monitorIndex = MonitorIndexFile(dayFolder, ref->Day);
    auto target = ReadIndexRecord(monitorIndex, ref->RecNo);
    // The day's monitor index may have been written afresh since the row was
    // made (an extraction of that day): its number may name another report.
    if (target) {
        const MonitorRow now = MakeMonitorRow(*target, ref->RecNo, {}, p_.ExchangeNames);
        if (now[1] != cells[1] || now[4] != cells[4] || target->Exchange != cells.Exchange)
            target.reset();
    }
    if (target && p_.Links.ReportView) {
        // The row's own day becomes the view's day, so Previous and Next
        // walk on from the report shown.
        const std::string dayIndex = ReportIndexFile(dayFolder, ref->Day);
        const int32_t position = FindInDayIndex(dayIndex, *target);
        p_.Links.ReportView->SetPosition(ref->Day, dayFolder, position, IndexRecordCount(dayIndex) - 1);
        p_.Links.ReportView->ShowRecord(*target, dayFolder);
    }
    showBusy_ = false;
}

void ReportMonitorWindow::GridDoubleClick(int grid)
{
    if (p_.Shared.MonitorUpdating)
        return;
    if (p_.Links.ViewMode && !p_.Links.ViewMode() && p_.Links.F8prior2Click) {
        // Entering the view walks with events let in, which may free this
        // window (the monitor turned off, the viewer closed): the walk runs
        // on a copy of the link, and a freed window opens nothing.
        const auto enterView = p_.Links.F8prior2Click;
        const std::weak_ptr<bool> alive = alive_;
        enterView();
        if (alive.expired())
            return;
    }
    ShowReport(grid, 0);
    if (display_)
        display_->BringToFront();
}

} // namespace kestova
