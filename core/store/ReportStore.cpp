#include "core/store/ReportStore.h"

#include "analysis/AnalysisServices.h"
#include "callout/CallOutServices.h"
#include "core/MainWindowLink.h"
#include "core/Mnemonics.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "core/ThreadStringList.h"
#include "core/store/DayStore.h"
#include "core/store/Housekeeping.h"
#include "core/store/ReportHeader.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/SoundOutput.h"
#include "viewing/PrintQueueRecord.h"
#include "viewing/ServerState.h"
#include "viewing/ViewState.h"

#include <algorithm>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>

namespace kestova {

namespace {

constexpr uint8_t kSubDirFlags = IdxFlagSubDir | IdxFlagNamedSubDir;

std::vector<std::string> Snapshot(TThreadStringList& list)
{
    std::vector<std::string> lines = list.LockList();
    list.UnlockList();
    return lines;
}

void Assign(TThreadStringList& list, const std::vector<std::string>& lines)
{
    list.LockList() = lines;
    list.UnlockList();
}

// "yyyymmdd" as the pop-up list writes it, "yyyy:mm:dd".
std::string ColonDate(const std::string& yyyymmdd)
{
    return yyyymmdd.substr(0, 4) + ":" + yyyymmdd.substr(4, 2) + ":" + yyyymmdd.substr(6, 2);
}

// The record number of a pop-up line is read at its full seven digits, so
// numbers above 65535 survive.
bool RenumberLine(std::string& line, const std::string& colonDate, int32_t insertedRecNo)
{
    if (line.size() < 44 || line.compare(10, 10, colonDate) != 0)
        return false;
    const int32_t recNo = TextToLong(line.substr(36, 7));
    if (recNo < insertedRecNo)
        return false;
    line = line.substr(0, 36) + LongToText(recNo + 1, 7, true) + ")";
    return true;
}

bool AnyLineHolds(const std::vector<std::string>& lines, std::size_t count, std::string_view text)
{
    if (text.empty())
        return false;
    return std::any_of(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count),
                       [text](const std::string& line) { return line.find(text) != std::string::npos; });
}

} // namespace

ReportStore::ReportStore(ReportStoreLinks links) : links_(std::move(links))
{
    made_.Messages = links_.Messages;
    state_.LastStoreDay = TodayYYYYMMDD();
}

void ReportStore::PutReportInFile(TThreadStringList& lines, uint8_t presetFlags)
{
    LastIoResult = 0;
    if ((links_.ProgramClosing && links_.ProgramClosing()) || storeBlocked_ || lines.Count() <= 2)
        return;
    storeBlocked_ = true;
    try {
        Store(lines, presetFlags);
    } catch (...) {
        RecordException("PutReportInFile", std::current_exception());
    }
    storeBlocked_ = false;
}

void ReportStore::Store(TThreadStringList& list, uint8_t presetFlags)
{
    const ViewerSettings& s = links_.Settings;
    const bool multi = s.UseMulti;
    std::vector<std::string> lines = Snapshot(list);

    // The framing may leave junk and the STX marker above the header.
    if (multi) {
        while (!lines.empty() && lines.front().size() < 3)
            lines.erase(lines.begin());
    }
    if (!lines.empty() && lines.front() == "\x02")
        lines.erase(lines.begin());
    if (lines.empty()) {
        list.Clear();
        return;
    }

    T_ReportIndex_rec& rec = state_.IndexRecNew;
    rec = T_ReportIndex_rec{};
    rec.Flags = presetFlags;
    if (!s.AllowExternal)
        rec.Flags |= IdxFlagSubstituted;
    if (multi)
        rec.Flags |= kSubDirFlags;
    else
        rec.Flags &= static_cast<uint8_t>(~kSubDirFlags);

    if (!s.Halvik) {
        const HeaderFields header = ParseReportHeader(lines, NoRrnSearch::LastTwoLines);
        rec.Rrn = header.Rrn;
        rec.SeqNo = header.SeqNo;
        rec.Urgency = header.Urgency;
    }

    links_.MainWindow.Status(links_.View.ViewMode ? (links_.View.CopyActive ? "Copying" : "Viewing") : "On Line");
    LookUpRrn(rec.Rrn);
    if (!s.Halvik)
        rec.Exchange = FindExchange(lines.front(), links_.Tables.ExchangeNames, true);
    state_.MnemPopUpHit = links_.Mnemonics.Substitute(lines, rec.Rrn, rec.Exchange);
    WarningSound();

    const QDateTime now = CurrentClock().Now();
    const std::string today = TodayYYYYMMDD();
    const std::string nowText = NowHHNNSS();
    if (!links_.PrintQueue.PrintQueOpen && state_.LastStoreDay != today && nowText.substr(0, 2) > "01") {
        if (!(s.ComPortName == "COMB" && !multi))
            links_.Housekeeping.DeleteOldDue = true;
        state_.LastStoreDay = today;
    }

    const DateCheckRules rules{.SearchLaterHeader = multi,
                               .LoaderCheck = !multi,
                               .ClockTest = !(links_.ImportRunning && links_.ImportRunning())};
    const DateCheckResult check = CheckReportDate(lines, rules, now);
    state_.DateTimeError = check.DateTimeError;
    if (check.LoaderReport) {
        rec.Rrn = 11;
        LookUpRrn(rec.Rrn);
    }
    if (!state_.DateTimeError) {
        rec.SetTime(check.Time);
        rec.SetDate(check.Date);
    } else {
        if (s.WarningSound && !s.Halvik)
            links_.Sounds.PlaySystemSound(SystemSound::Asterisk);
        lines.insert(lines.begin(), DateTimeErrorLine(now, s.Halvik));
        if (!s.Halvik)
            links_.StatusLine.StatusText = "???????";
        rec.SetTime(nowText);
        rec.SetDate(today);
        links_.StatusLine.StatusHoldCount = 20;
        state_.DateTimeErrorText = (HeaderColumns(lines[1], 23, 10) + " " + HeaderColumns(lines[1], 35, 8)).substr(0, 20);
        links_.StatusLine.StatusChanged = true;
    }
    Assign(list, lines);

    const std::string date = rec.DateText();
    const std::string dayFolder = DayFolder(links_.DataDir, date);
    state_.StoreDataFolder = dayFolder + (multi ? ExchangeSubDir(rec.Exchange, rec.Flags, links_.Tables.ExchangeNames) : "");
    MakeStoreFolders(made_, dayFolder, state_.StoreDataFolder);

    AnalysisShared& analysis = links_.Analysis.Shared();
    if (analysis.MonitorDay != today) {
        analysis.MonitorDay = today;
        if (s.RepmonActive) {
            analysis.MonitorFeedBusy = true;
            links_.Analysis.InitOverView(1);
            analysis.MonitorFeedBusy = false;
        }
    }

    rec.PrintState = 0;
    state_.InsertedRecNo = -1;
    if (ShouldWrite(lines)) {
        rec.Reserved = 0;
        const StoreOptions options{.Compress = s.Compress, .ZippedReports = s.ZippedReports, .AllowExternal = s.AllowExternal};
        auto monitorFeed = [&](const T_ReportIndex_rec& written) {
            if (!s.RepmonActive)
                return;
            analysis.MonitorFeedBusy = true;
            links_.Analysis.PutReportInMonitor1(1, written, date, dayFolder, list);
            analysis.MonitorFeedBusy = false;
        };
        const std::string dataName = ReportDataFile("", date, rec.Group);
        const std::string indexName = ReportIndexFile("", date);
        const StoreEntryResult stored =
            StoreInDay(made_, dayFolder, state_.StoreDataFolder, dataName, indexName, rec, lines, options, monitorFeed);
        if (stored.Index.Ok) {
            state_.NewIndexRecNo = stored.Index.AppendedAt;
            state_.InsertedRecNo = stored.Index.RecNo;
            if (stored.Index.AppendedAt > 0)
                AfterInsert(stored.Index);
        }
        if (!links_.View.ViewMode && !links_.View.QueuesClearing) {
            links_.StatusLine.StatusText = "On Line";
            links_.StatusLine.StatusChanged = true;
        }
    }

    Dispatch(list, lines);
    list.Clear();
}

void ReportStore::LookUpRrn(int16_t rrn)
{
    const RrnLookup found = RrnToType(links_.Tables, rrn);
    state_.IndexRecNew.Group = static_cast<uint8_t>(found.Group);
    state_.RrnSoundNbr = found.RrnSoundNbr;
    state_.RrnCallOut = found.RrnCallOut;
}

void ReportStore::WarningSound()
{
    const ViewerSettings& s = links_.Settings;
    const T_ReportIndex_rec& rec = state_.IndexRecNew;
    int sound = state_.RrnSoundNbr;
    if (!s.WarningSound || !(sound > 0 || rec.Urgency == 3 || state_.MnemPopUpHit))
        return;
    if (s.ShowKestova)
        links_.MainWindow.BringKestovaToFront();

    // Sounds 1..5 are the system sounds; 6..99 name wave files.
    std::string wave;
    if (sound >= 6 && sound <= 99) {
        wave = links_.Tables.SoundTable[static_cast<std::size_t>(sound)].WaveFile;
        if (!wave.empty() && wave.front() != '/')
            wave = links_.DataDir + wave;
    }
    struct stat st {};
    if (!wave.empty() && ::stat(wave.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (links_.Sounds.WavePlaying())
            links_.Sounds.StopWave();
        links_.Sounds.PlayWave(wave);
        return;
    }
    if (rec.Urgency == 3 && sound == 0)
        sound = 1;
    if (sound >= 1 && sound <= 5)
        links_.Sounds.PlaySystemSound(static_cast<SystemSound>(sound));
}

bool ReportStore::ShouldWrite(const std::vector<std::string>& lines)
{
    const T_ReportIndex_rec& rec = state_.IndexRecNew;
    const std::string& header = lines.front();
    if (rec.Rrn == 11 && header.starts_with("    KESTOVA STATUS"))
        return false;  // another viewer's status, not a report of ours
    if (links_.Settings.UseMulti && rec.Rrn == 11 && header.starts_with("    BEHAVIOR OVERVIEW"))
        return false;
    if (links_.SeqArmed && rec.SeqNo == links_.SeqNumber) {
        // The report repeated after a log-in is already stored.
        links_.SeqArmed = false;
        links_.SeqNumber = 0;
        return false;
    }
    return links_.Settings.ComPortName != "COMC";  // the collector has stored it
}

void ReportStore::AfterInsert(const IndexInsertResult& insert)
{
    const T_ReportIndex_rec& rec = state_.IndexRecNew;
    ViewState& view = links_.View;
    view.AtFirstReport = false;
    view.AtLastReport = false;
    view.NavDirection = 0;
    if (view.Nav.CurrentRecNo >= insert.RecNo && view.Nav.IndexRecView.DateText() == rec.DateText()) {
        ++view.Nav.CurrentRecNo;
        ++view.Nav.LastRecNo;
    }
    RenumberPrintQueue(links_.DataDir, rec.DateText(), insert.PrintQueueMoves);
    if (insert.Moved)
        RenumberAlarmLines(insert.RecNo);
}

void ReportStore::RenumberAlarmLines(int32_t insertedRecNo)
{
    if (!links_.Settings.PopUpFlag)
        return;
    CallOutServices& callOut = links_.CallOut;
    const std::string date = state_.IndexRecNew.DateText();
    const std::string colonDate = ColonDate(date);
    for (int i = 0; i < callOut.AlarmBoxCount(); ++i) {
        std::string line = callOut.AlarmBoxLine(i);
        if (RenumberLine(line, colonDate, insertedRecNo))
            callOut.SetAlarmBoxLine(i, line);
    }
    if (callOut.Shared().ReloadListDate != date)
        return;
    for (int i = 0; i < callOut.ReloadBoxCount(); ++i) {
        std::string line = callOut.ReloadBoxLine(i);
        if (RenumberLine(line, colonDate, insertedRecNo)) {
            callOut.SetReloadBoxLine(i, line);
            callOut.Shared().IndexResorted = true;
        }
    }
}

void ReportStore::Dispatch(const TThreadStringList& list, const std::vector<std::string>& lines)
{
    if (state_.InsertedRecNo >= 0)
        AddPopUpLine();
    RunHandlerChains(list, lines);
    const bool callOutReport = CallOut(list, lines);
    QueueForServer(lines, callOutReport);
}

void ReportStore::AddPopUpLine()
{
    const ViewerSettings& s = links_.Settings;
    const T_ReportIndex_rec& rec = state_.IndexRecNew;
    const int popUpLevel = !s.NonUrgentFlag ? 2 : (!s.LowUrgentFlag ? 1 : 0);
    if (!s.PopUpFlag || !(rec.Urgency > popUpLevel || state_.MnemPopUpHit))
        return;
    if (!s.WarningSound && s.ShowKestova)
        links_.MainWindow.BringKestovaToFront();
    CallOutShared& shared = links_.CallOut.Shared();
    shared.PopUpBlink = true;
    links_.CallOut.AppendAlarmBoxLine(AlarmBoxLine(rec, state_.InsertedRecNo));
    if (s.PopUpBringToFront)
        links_.CallOut.ShowPopUpForm(true);
    links_.CallOut.ScrollAlarmBoxToEnd();
    shared.PopUpBlinkClass = std::max<int16_t>(shared.PopUpBlinkClass, rec.Urgency);
}

void ReportStore::RunHandlerChains(const TThreadStringList& list, const std::vector<std::string>& lines)
{
    const ViewerSettings& s = links_.Settings;
    const T_ReportIndex_rec& rec = state_.IndexRecNew;
    const std::string& header = lines.front();
    const std::size_t count = lines.size();
    const auto& programs = Availability.StatisticsProgramFlags;
    AnalysisServices& analysis = links_.Analysis;
    CallOutServices& callOut = links_.CallOut;

    // First chain: only the first entry that applies runs.
    if (rec.Rrn == 11 && header.starts_with("    KESTOVA STATUS")) {
        if (ExtractServerStatusData)
            ExtractServerStatusData(list);
    } else if (rec.Rrn == 11 && header.starts_with("    BEHAVIOR OVERV")) {
        analysis.ExtractBHIData(list);
    } else if (rec.Rrn == 11 && s.CalloutAlarmListActive && callOut.CalloutAlarmListFormExists()) {
        callOut.StoreNewAlarmReport(rec, list);
    } else if (rec.Rrn == 168 && programs[0] && count >= 38) {
        analysis.ExtractHourlyReport(rec, list);
    } else if (rec.Rrn == 4445 && programs[1] && count >= 26) {
        analysis.ExtractGermanHourlyReport(rec, list);
    } else if (rec.Rrn == 480 && programs[2] && count >= 20) {
        analysis.ExtractSwissTKGReport(rec, list);
    } else if (rec.Rrn == 7403 && programs[3] && count >= 15) {
        analysis.ExtractTKG7403Report(rec, list);
    } else if (rec.Rrn == 8361 && programs[4] && count >= 15) {
        analysis.ExtractBSC8361Report(rec, list);
    } else if (rec.Rrn == 35 && s.BehaviorValues && count >= 15) {
        analysis.GetBehaviorValues(rec, list);
    }

    // Second chain, in every case.
    if (rec.Rrn == 5554 && s.DoublePaging && count >= 19) {
        callOut.GetDoublePagingStatus(rec, list);
    } else if (rec.Rrn == 35 && s.DoublePaging && count >= 19) {
        callOut.GetDoublePagingValues(rec, list);
    } else if ((rec.Rrn == 6080 || rec.Rrn == 4791) && s.BehaviorValues && count >= 15) {
        analysis.GetVlrOccupancy(rec, list);
    } else if (rec.Rrn == 8362 && (programs[5] || s.Hourlyrep8362GSM) && count >= 30) {
        analysis.ExtractHourlyReportQXR(rec, list);
    } else if (rec.Rrn == 7703 && Availability.Cmd7703Active && count >= 22) {
        analysis.ExtractCallOverFlow(rec, list);
    } else if (rec.Rrn == 1692 && s.ReleaseSLIFConn && count >= 22) {
        analysis.ExtractDisplayConn(rec, list);
    }
}

bool ReportStore::CallOut(const TThreadStringList& list, const std::vector<std::string>& lines)
{
    if (!links_.Settings.AlarmCtrActive)
        return false;
    CallOutShared& shared = links_.CallOut.Shared();
    const T_ReportIndex_rec& rec = state_.IndexRecNew;
    const std::size_t searched = lines.empty() ? 0 : lines.size() - 1;  // the last line is not searched

    state_.TriggerMatched = false;
    shared.TriggerMessage.clear();
    const std::vector<std::string>& triggers = shared.TriggerStrings;
    for (std::size_t g = 0; g + 5 <= triggers.size(); g += 5) {
        bool match = AnyLineHolds(lines, searched, triggers[g]);
        for (std::size_t k = 1; k < 4 && match; ++k)
            match = triggers[g + k] == "F" || AnyLineHolds(lines, searched, triggers[g + k]);
        if (match) {
            state_.TriggerMatched = true;
            if (triggers[g + 4] != "F")
                shared.TriggerMessage = triggers[g + 4];
            break;
        }
    }
    if (state_.RrnCallOut && (AnyLineHolds(lines, searched, " HOTBILL") || AnyLineHolds(lines, searched, " HOT ")))
        state_.RrnCallOut = 0;

    const bool callOut =
        state_.TriggerMatched || (state_.RrnCallOut && (rec.Urgency == 3 || links_.Settings.CalloutOnAnyReport));
    if (callOut) {
        shared.StoringAlarm = true;
        try {
            links_.CallOut.StoreAlarmRecord(rec, list);
        } catch (...) {
            shared.StoringAlarm = false;
            throw;
        }
        shared.StoringAlarm = false;
    }
    return callOut;
}

void ReportStore::QueueForServer(const std::vector<std::string>& lines, bool callOutReport)
{
    ServerState& server = links_.Server;
    if (!links_.Settings.ServerActive || !server.AnyClient()) {
        server.ServerSendQueue.Clear();
        return;
    }
    if (links_.Settings.ServerFiltered && !callOutReport)
        return;
    const T_ReportIndex_rec& rec = state_.IndexRecNew;
    const bool csReport = lines.size() >= 19 && (lines[17].find(" 883 CS") != std::string::npos ||
                                                 lines[18].find(" 883 CS") != std::string::npos);
    const bool exchangeOn = rec.Exchange < server.ServerExchStatus.size() && server.ServerExchStatus[rec.Exchange];
    const bool groupOn = rec.Group < server.ServerGroupStatus.size() && server.ServerGroupStatus[rec.Group];
    if (!(exchangeOn && groupOn) && !(rec.Rrn == 35 && csReport))
        return;
    server.ServerSendQueue.Add("\x02\r\n");
    for (const std::string& line : lines)
        server.ServerSendQueue.Add(TrimRightStr(line).substr(0, 253) + "\r\n");
    server.ServerSendQueue.Add("\x03\r\n");
}

std::string AlarmBoxLine(const T_ReportIndex_rec& rec, int32_t recNo)
{
    const std::string t = rec.TimeText();
    const char mark = rec.Urgency == 3 ? '#' : (rec.Urgency == 1 ? '~' : '_');
    return std::string(1, mark) + t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2) + " " +
           ColonDate(rec.DateText()) + " " + WordToText(static_cast<uint16_t>(rec.Rrn), 5, true) + "      (" +
           WordToText(rec.Group, 2, true) + " " + LongToText(recNo, 7, true) + ")";
}

void RenumberPrintQueue(const std::string& dataDir, const std::string& date, const std::vector<PrintQueueMove>& moves)
{
    if (moves.empty())
        return;
    const auto path = FindPathNoCase(dataDir, PrintQueueFileName);
    if (!path)
        return;
    FileHandle fd(::open(path->c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.ok()) {
        LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
        return;
    }
    for (const PrintQueueMove& move : moves) {
        if (move.PrintQueueRec < 0)
            continue;
        const off_t at = static_cast<off_t>(move.PrintQueueRec) * static_cast<off_t>(sizeof(T_PrintQueue_rec));
        T_PrintQueue_rec entry;
        if (!PReadAll(fd.get(), &entry, sizeof entry, at))
            continue;
        if (entry.DateLen != 8 || std::string(entry.Date, 8) != date || entry.IndexRec != move.RecNo - 1)
            continue;
        const int32_t recNo = move.RecNo;
        if (!PWriteAll(fd.get(), &recNo, sizeof recNo, at + static_cast<off_t>(offsetof(T_PrintQueue_rec, IndexRec))))
            LastIoResult = static_cast<int16_t>(errno ? errno : EIO);
    }
}

} // namespace kestova
