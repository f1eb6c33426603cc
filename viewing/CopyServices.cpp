#include "viewing/CopyServices.h"

#include "core/Settings.h"
#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "core/store/DayStore.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/MessageBox.h"
#include "platform/TickWait.h"
#include "viewing/CopyQueueFile.h"
#include "viewing/CopyZip.h"
#include "viewing/PrintQueueFile.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// One of the store's own files, or a new file among them: a day's index or
// data, anything in a month folder, a queue file. Links and dots are
// followed first.
bool InStore(const std::string& dataDir, const std::string& target)
{
    const auto real = [](const std::string& path) {
        char* r = ::realpath(path.c_str(), nullptr);
        std::string s = r ? r : std::string();
        std::free(r);
        return s;
    };
    const std::string data = real(dataDir);
    std::string full = real(target);
    if (full.empty()) {
        const std::size_t slash = target.rfind('/');
        const std::string folder = real(slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash));
        if (folder.empty())
            return false;
        full = folder + "/" + target.substr(slash == std::string::npos ? 0 : slash + 1);
    }
    if (data.empty() || full.compare(0, data.size() + 1, data + "/") != 0)
        return false;
    const std::string rel = full.substr(data.size() + 1);
    const std::size_t slash = rel.find('/');
    if (slash == std::string::npos)
        return UpperStr(rel) == UpperStr(CopyQueueFileName) || UpperStr(rel) == UpperStr(PrintQueueFileName);
    return slash == 7 && (rel[0] == 'M' || rel[0] == 'm')
           && std::all_of(rel.begin() + 1, rel.begin() + 7, [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

CopyServices::CopyServices(ViewingSteps& steps, ViewState& view, std::string dataDir, ViewerSettingsFile& settings,
                           const ClassificationTables& tables, WalkLinks walkLinks, CopyWindowLinks links)
    : steps_(steps), view_(view), dataDir_(std::move(dataDir)), settingsFile_(settings), tables_(tables),
      links_(std::move(links))
{
    walker_ = std::make_unique<ReportWalker>(view_, dataDir_, settingsFile_.Values(), tables_, std::move(walkLinks));
    queue_ = std::make_unique<CopyQueue>(view_, dataDir_, settingsFile_.Values(), tables_, *walker_, links_.Copy);
}

CopyServices::~CopyServices() = default;

void CopyServices::ShowProgress(bool show)
{
    if (links_.ProgressWindow)
        links_.ProgressWindow(show);
}

void CopyServices::ClearCopyQueue()
{
    queue_->ClearCopyQueue();
}

void CopyServices::CloseOutputFiles()
{
    queue_->CloseOutput();
    if ((steps_.Own().FlatFileBusy && view_.CopyActive) || FlatFileShareOpen())
        DropCutFlatFile();
    // The program closes in mid-copy: the requester would otherwise wait
    // for an end that never comes.
    if (auto requester = std::exchange(requesterDone_, {}))
        requester(CopyOutcome::Aborted);
}

bool CopyServices::CheckCopyQueue()
{
    return queue_->CheckCopyQueue();
}

bool CopyServices::ConfirmCopyDialog(const CopyDialogValues& values)
{
    const std::string& name = values.Page == 2 ? values.Name2 : values.Name1;
    if (name.empty())
        return false;
    // Another program's copy may start while the dialog or the box below
    // waits: its target and queue must stay its own.
    // Print-to-file has a target of its own: the flat-file export, which
    // comes round whatever the operator does, goes on beside it.
    const auto running = [this] {
        if (!view_.CopyActive && (!steps_.Own().PrintToFile || steps_.Own().FlatFileBusy))
            return false;
        MessageBoxes().Show(MsgKind::Information, "Copying", "A copy is running; start this one when it has ended.",
                            MsgButtons::Ok);
        return true;
    };
    if (running())
        return false;
    steps_.Own().CopyTarget = name;
    CopyOutput::Mode mode = CopyOutput::Mode::Overwrite;
    if (FileExists(name) && !steps_.Own().FlatFileBusy
        && MessageBoxes().Show(MsgKind::Warning, "Copying", "The file exists, do yo want to delete(Yes) or append(No)",
                               MsgButtons::YesNo)
            == MsgResult::No)
        mode = CopyOutput::Mode::Append;
    if (running())
        return false;
    if (steps_.Own().FlatFileBusy && flatFileAppend_)
        mode = CopyOutput::Mode::Append;
    if (values.Page == 2) {
        printMode_ = mode;
        return true;
    }
    // A target that cannot be made is caught when the copy starts.
    queue_->OpenTarget(name, mode);
    return true;
}

void CopyServices::CopyFunction1Click()
{
    if (steps_.Own().PrintToFile || view_.CopyActive) {
        ShowProgress(true);
        return;
    }
    ViewerSettings& s = settingsFile_.Values();
    if (s.Halvik)
        s.CopyWith00 = true;
    auto orNow = [](const std::string& value, const std::string& now) { return value.empty() ? now : value; };
    CopyDialogValues v;
    v.Name1 = v.Name2 = steps_.Own().CopyTarget;
    v.BeginDate = orNow(period_.FromDate, TodayYYYYMMDD());
    v.BeginTime = orNow(period_.FromTime, NowHHNNSS());
    v.EndDate = orNow(period_.ToDate, TodayYYYYMMDD());
    v.EndTime = orNow(period_.ToTime, NowHHNNSS());
    v.Compressed = copyCompressed_;
    v.CutLongLines = s.CutLongLines;
    v.CharsPerLine = s.CharsPerLine;
    v.With00 = s.CopyWith00;

    const bool ok = links_.CopyDialog && links_.CopyDialog(v);
    if (!ok) {
        // The dialog's boxes act on its own values, so there is nothing to
        // undo; reading the file again would lose what the run changed and
        // has not written (the help folder, the direct printing turned off).
        if (links_.Copy.Beep)
            links_.Copy.Beep(2);
        return;
    }
    s.CutLongLines = v.CutLongLines;
    s.CharsPerLine = v.CharsPerLine;
    ShowProgress(true);
    settingsFile_.WritePrinterSection();
    if (v.Page == 2) {
        // From here the print queue writes into the target instead of the printer.
        if (links_.StartPrintToFile)
            links_.StartPrintToFile(steps_.Own().CopyTarget, printMode_);
        return;
    }
    RunPeriodCopy(v);
}

CopyStart CopyServices::RunPeriodCopy(const CopyDialogValues& values, bool quiet)
{
    ViewerSettings& s = settingsFile_.Values();
    s.CharsPerLine = values.CharsPerLine;
    copyCompressed_ = values.Compressed;
    if (values.With00 != s.CopyWith00) {
        s.CopyWith00 = values.With00;
        settingsFile_.WritePreferences();
    }
    period_ = {values.BeginDate, values.BeginTime, values.EndDate, values.EndTime};
    const int32_t queued = queue_->QueuePeriod(period_, s.CopyWith00, quiet);
    const CopyForm form{copyCompressed_, s.CutLongLines, s.CharsPerLine};
    // Nothing queued, or a queue file that could not take every report.
    if (queued <= 0) {
        ShowProgress(false);
        if (queued == 0 && !steps_.Own().FlatFileBusy && !quiet)
            MessageBoxes().Show(MsgKind::Information, "Copying", "No Reports found ! ", MsgButtons::Ok);
        // A copy another program started while the box waited owns the
        // output and the queue now.
        if (view_.CopyActive)
            return CopyStart::NothingFound;
        queue_->CloseOutput();
        queue_->StartCopy(form);  // drops the empty queue, status "On Line"
        if (queued == 0)
            return CopyStart::NothingFound;
        if (links_.Copy.Beep)
            links_.Copy.Beep(3);
        return CopyStart::TargetFailed;
    }
    if (links_.CopyStarting)
        links_.CopyStarting();
    if (!queue_->StartCopy(form, [this](CopyOutcome outcome) { OnCopyEnded(outcome); })) {
        ShowProgress(false);
        return CopyStart::TargetFailed;
    }
    return CopyStart::Started;
}

void CopyServices::OnCopyEnded(CopyOutcome outcome)
{
    ShowProgress(false);
    if (steps_.Own().FlatFileBusy) {
        if (outcome == CopyOutcome::Aborted)
            DropCutFlatFile();
        view_.CurrentExchange = 0;
        steps_.Own().FlatFileBusy = false;
        if (outcome == CopyOutcome::Aborted || flatFileExchange_ != 0)
            steps_.Own().FlatFileDoNow = false;
        if (outcome == CopyOutcome::Aborted)
            steps_.Own().FlatFileRunning = false;
    }
    if (links_.EnableCopyMenu)
        links_.EnableCopyMenu(true);
    if (auto requester = std::move(requesterDone_)) {
        requesterDone_ = {};
        requester(outcome);
    }
}

bool CopyServices::FlatFileShareOpen() const
{
    const ViewingSteps::State& s = steps_.Own();
    return flatFileShareOpen_ && (s.FlatFileRunning || s.FlatFileDoNow);
}

// A text file in the export folder stands for a finished export (whose
// zipping failed) or, empty, for an exchange without reports: a part-written
// one would pass for either.
void CopyServices::DropCutFlatFile()
{
    if (!flatFileName_.empty())
        ::unlink(flatFileName_.c_str());
}

void CopyServices::AbortCopying()
{
    if (steps_.Own().FlatFileBusy || steps_.Own().FlatFileDoNow || steps_.Own().FlatFileRunning) {
        if (FlatFileShareOpen())
            DropCutFlatFile();
        steps_.Own().FlatFileDoNow = steps_.Own().FlatFileRunning = false;
        queue_->AbortCopy();
        steps_.Own().FlatFileBusy = false;
        if (links_.EnableCopyMenu)
            links_.EnableCopyMenu(true);
    } else if (view_.CopyActive) {
        const uint32_t run = queue_->Runs();
        if (MessageBoxes().Show(MsgKind::Warning, "Copy progress", "Copy not complete, abort anyway?", MsgButtons::YesNo)
            != MsgResult::Yes)
            return;
        // The copy asked about may have ended while the box waited, and
        // another program's copy started: that one goes on.
        if (queue_->Runs() != run)
            return;
        queue_->AbortCopy();
    } else if (steps_.Own().PrintToFile) {
        if (links_.StopPrintToFile)
            links_.StopPrintToFile();
        steps_.Own().PrintToFile = false;
    }
    if (links_.Copy.Status)
        links_.Copy.Status("On Line");
    ShowProgress(false);
}

CopyStart CopyServices::CopyPeriodToFile(const CopyRequest& request, std::function<void(CopyOutcome)> done)
{
    if (view_.CopyActive || steps_.Own().PrintToFile)
        return CopyStart::Busy;
    CopyDialogValues v;
    v.Name1 = request.Target;
    v.BeginDate = request.Period.FromDate;
    v.BeginTime = request.Period.FromTime;
    v.EndDate = request.Period.ToDate;
    v.EndTime = request.Period.ToTime;
    v.Compressed = request.Compressed;
    v.CutLongLines = settingsFile_.Values().CutLongLines;
    v.CharsPerLine = settingsFile_.Values().CharsPerLine;
    v.With00 = settingsFile_.Values().CopyWith00;
    // The target comes from another program and is made anew unasked.
    if (v.Name1.empty() || InStore(dataDir_, v.Name1) || !queue_->OpenTarget(v.Name1, CopyOutput::Mode::Overwrite))
        return CopyStart::TargetFailed;
    steps_.Own().CopyTarget = v.Name1;
    requesterDone_ = std::move(done);
    ShowProgress(true);
    const CopyStart start = RunPeriodCopy(v, true);
    if (start != CopyStart::Started)
        requesterDone_ = {};
    return start;
}

// ---------------------------------------------------------------------------
// Flat files

void CopyServices::FlatFile2Click()
{
    ViewerSettings& s = settingsFile_.Values();
    if (!s.FlatFileFlag || !links_.FlatFileDialog)
        return;
    FlatFileDialogValues v;
    v.DayOfWeek = s.FlatFileDoW;
    v.Hour = s.FlatFileTOD;
    v.Begin = v.End = CurrentClock().Now();
    if (!links_.FlatFileDialog(v))
        return;
    if (!v.DoNow || v.SettingsChanged) {
        s.FlatFileDoW = static_cast<uint8_t>(v.DayOfWeek);
        s.FlatFileTOD = static_cast<uint8_t>(v.Hour);
    }
    settingsFile_.WritePreferences();
    if (!v.DoNow)
        return;
    // A second run would take over the running one's exchange and period,
    // and the asked-for export would end with that exchange's copy unmade.
    const ViewingSteps::State& running = steps_.Own();
    if (running.FlatFileRunning || running.FlatFileDoNow || running.FlatFileBusy) {
        MessageBoxes().Show(MsgKind::Information, "Flat File handling",
                            "A flat file export is running; Do Now was not started.", MsgButtons::Ok);
        return;
    }
    const FlatFilePeriod p = DoNowFlatFilePeriod(v.Begin, v.End, CurrentClock().Now());
    flatFileBegin_ = QDateTime(p.First, QTime(0, 0));
    flatFileEnd_ = QDateTime(p.Last, QTime(0, 0));
    flatFileExchange_ = view_.CurrentExchange;
    steps_.Own().FlatFileDoNow = true;
    steps_.Own().FlatFileTriggered = true;
    steps_.Own().FlatFileExch = 0;
    if (links_.EnableCopyMenu)
        links_.EnableCopyMenu(false);
}

void CopyServices::WeeklyFlatFileNow()
{
    const ViewingSteps::State& s = steps_.Own();
    // A second press during a run would start it over from the first exchange.
    if (!settingsFile_.Values().FlatFileFlag || s.FlatFileRunning || s.FlatFileDoNow || s.FlatFileBusy)
        return;
    steps_.StartWeeklyFlatFile();
}

void CopyServices::FlatFileExportStep()
{
    ViewingSteps::State& s = steps_.Own();
    ViewerSettings& settings = settingsFile_.Values();
    if (!settings.FlatFileFlag || !(s.FlatFileRunning || s.FlatFileDoNow) || s.FlatFileBusy || view_.CopyActive)
        return;
    s.FlatFileBusy = true;
    const bool weekly = !s.FlatFileDoNow;
    if (weekly)
        steps_.SelectFilter(0, tables_);
    if (links_.EnableCopyMenu)
        links_.EnableCopyMenu(false);
    settings.CutLongLines = false;
    copyCompressed_ = false;
    settings.CopyWith00 = false;

    // The week is the run's, also for the exchanges exported after midnight.
    if (weekly && s.FlatFileExch == 0)
        weeklyPeriod_ = WeeklyFlatFilePeriod(CurrentClock().Now().date());
    const int last = static_cast<int>(tables_.ExchangeNames.size()) - 1;
    bool found = false;
    if (s.FlatFileDoNow && flatFileExchange_ != 0) {
        s.FlatFileExch = static_cast<int16_t>(flatFileExchange_);
        found = !TrimBlanks(tables_.ExchangeNames[static_cast<std::size_t>(flatFileExchange_)]).empty();
    } else {
        // Each exchange once, the last one included.
        while (!found && s.FlatFileExch < last) {
            ++s.FlatFileExch;
            found = !TrimBlanks(tables_.ExchangeNames[static_cast<std::size_t>(s.FlatFileExch)]).empty();
        }
    }
    if (!found) {
        // Every exchange is done: the run ends, and the trigger may re-arm.
        s.FlatFileDoNow = s.FlatFileBusy = s.FlatFileRunning = false;
        if (links_.EnableCopyMenu)
            links_.EnableCopyMenu(true);
        view_.CurrentExchange = 0;
        return;
    }

    view_.CurrentExchange = static_cast<uint8_t>(s.FlatFileExch);
    // The umask decides whether the next operator of the group exports too.
    ::mkdir((dataDir_ + FlatFileFolder).c_str(), 0777);
    const FlatFilePeriod p = weekly ? weeklyPeriod_ : FlatFilePeriod{flatFileBegin_.date(), flatFileEnd_.date()};
    const std::string from = p.First.toString("yyyyMMdd").toStdString();
    const std::string to = p.Last.toString("yyyyMMdd").toStdString();
    flatFileName_ = FlatFileName(dataDir_, tables_.ExchangeNames, s.FlatFileExch, from, to);
    // Exchanges that share a name share its file: the first of them in the
    // run starts it, the others add to it, and the last one zips it.
    bool sharedBefore = false, sharedAfter = false;
    if (weekly || flatFileExchange_ == 0) {
        for (int j = 1; j <= last; ++j) {
            if (j == s.FlatFileExch || TrimBlanks(tables_.ExchangeNames[static_cast<std::size_t>(j)]).empty()
                || FlatFileName(dataDir_, tables_.ExchangeNames, j, from, to) != flatFileName_)
                continue;
            (j < s.FlatFileExch ? sharedBefore : sharedAfter) = true;
        }
    }
    flatFileAppend_ = sharedBefore;
    flatFileShareOpen_ = sharedAfter;

    CopyDialogValues v;
    v.Name1 = flatFileName_;
    v.BeginDate = from;
    v.BeginTime = "000000";
    v.EndDate = to;
    v.EndTime = "245959";
    v.CharsPerLine = settings.CharsPerLine;
    ShowProgress(true);
    ConfirmCopyDialog(v);
    flatFileAppend_ = false;
    queue_->ZipWhenDone(sharedAfter ? std::string() : FlatFileZipName(flatFileName_));
    // Nothing started is cleaned up before the wait: a copy another program
    // starts during it must keep its target.
    const CopyStart start = RunPeriodCopy(v);
    if (start != CopyStart::Started) {
        queue_->ZipWhenDone({});
        queue_->CloseOutput();
        // With nothing to copy no diskette is asked for: a file that could
        // not be made is told as a copy that cannot start, and logged, as
        // the next exchange's status hides it at once.
        if (start == CopyStart::NothingFound && !FileExists(flatFileName_)) {
            if (links_.Copy.Status)
                links_.Copy.Status("Diskette Error!!");
            if (links_.Copy.Beep)
                links_.Copy.Beep(3);
            RecordException("AppIdle", std::make_exception_ptr(std::runtime_error("cannot make " + flatFileName_)),
                            "FlatFileFlag");
        }
        // The last of a shared name zips what the others wrote.
        struct stat st {};
        if (sharedBefore && !sharedAfter && ::stat(flatFileName_.c_str(), &st) == 0 && st.st_size > 0
            && ZipSingleFile(flatFileName_, FlatFileZipName(flatFileName_)))
            ::unlink(flatFileName_.c_str());
        s.FlatFileBusy = false;
        view_.CurrentExchange = 0;
        // A "Do Now" of one exchange is over even when it found nothing.
        if (flatFileExchange_ != 0)
            s.FlatFileDoNow = false;
        if (links_.EnableCopyMenu)
            links_.EnableCopyMenu(true);
    }
    WaitTicks(1);
}

} // namespace kestova
