#pragma once
// The viewer's report store: every complete report of every intake passes
// PutReportInFile, which reads its header, writes it into the day store,
// moves its index record into time order (keeping every reference to later
// records right) and hands it on to the pop-up list, the analysis and
// call-out handlers and the report server's send queue.

#include "core/store/DayWriter.h"
#include "core/store/ReportIndex.h"
#include "core/store/ReportSink.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestova {

class AnalysisServices;
class CallOutServices;
class ClassificationTables;
class MainWindowLink;
class MessageBoxService;
class MnemonicTable;
class SoundOutput;
class TThreadStringList;
struct HousekeepingState;
struct PrintQueueState;
struct ServerState;
struct StatusLineState;
struct ViewState;
struct ViewerSettings;

// What the store reads and changes of the rest of the viewer. Everything is
// owned elsewhere and must outlive the store.
struct ReportStoreLinks {
    std::string DataDir;  // ends in "/"
    ViewerSettings& Settings;
    ClassificationTables& Tables;
    MnemonicTable& Mnemonics;
    CallOutServices& CallOut;
    AnalysisServices& Analysis;
    MainWindowLink& MainWindow;
    SoundOutput& Sounds;
    ServerState& Server;
    ViewState& View;
    StatusLineState& StatusLine;
    PrintQueueState& PrintQueue;
    HousekeepingState& Housekeeping;
    // The main port framing's one-shot duplicate test after a log-in: the
    // first report with this sequence number is not written again.
    bool& SeqArmed;
    int16_t& SeqNumber;
    // True while a report file is imported or its pause runs: old headers
    // are expected then and not tested against the clock.
    std::function<bool()> ImportRunning;
    std::function<bool()> ProgramClosing;
    MessageBoxService* Messages = nullptr;  // told when a day folder cannot be made
};

// Start-up findings that decide which handlers a report may reach.
struct DispatchAvailability {
    // The statistics programs found in the data folder, in the order of
    // StatisticsProgramFiles.
    std::array<bool, 6> StatisticsProgramFlags{};
    bool Cmd7703Active = false;  // a command list was loaded
};

struct ReportStoreState {
    std::string StoreDataFolder;  // folder of the data file written last
    std::string LastStoreDay;     // yyyymmdd of the last store
    bool DateTimeError = false;   // the last report's header failed the date test
    std::string DateTimeErrorText;  // its date and time, for the status line
    int32_t NewIndexRecNo = -1;   // where the last index record was appended
    int32_t InsertedRecNo = -1;   // where it ended up in time order; -1 when not written
    T_ReportIndex_rec IndexRecNew;  // the report being stored, read by the handlers
    bool MnemPopUpHit = false;
    int16_t RrnSoundNbr = 0;
    uint8_t RrnCallOut = 0;
    bool TriggerMatched = false;
};

class ReportStore final : public ReportSink {
public:
    explicit ReportStore(ReportStoreLinks links);

    bool StoreBlocked() const override { return storeBlocked_; }
    // Held by the preferences dialog while it rewrites the day's files.
    void SetStoreBlocked(bool blocked) { storeBlocked_ = blocked; }

    void PutReportInFile(TThreadStringList& lines, uint8_t presetFlags) override;

    ReportStoreState& State() { return state_; }
    const ReportStoreState& State() const { return state_; }

    DispatchAvailability Availability;
    // The report server client's reading of another viewer's status report.
    std::function<void(const TThreadStringList&)> ExtractServerStatusData;

private:
    void Store(TThreadStringList& list, uint8_t presetFlags);
    void LookUpRrn(int16_t rrn);
    void WarningSound();
    bool ShouldWrite(const std::vector<std::string>& lines);
    void AfterInsert(const IndexInsertResult& insert);
    void RenumberAlarmLines(int32_t insertedRecNo);
    void Dispatch(const TThreadStringList& list, const std::vector<std::string>& lines);
    void AddPopUpLine();
    void RunHandlerChains(const TThreadStringList& list, const std::vector<std::string>& lines);
    bool CallOut(const TThreadStringList& list, const std::vector<std::string>& lines);
    void QueueForServer(const std::vector<std::string>& lines, bool callOutReport);

    ReportStoreLinks links_;
    ReportStoreState state_;
    MadeFolders made_;
    bool storeBlocked_ = false;
};

// The pop-up list line of a stored report: urgency mark, time, date, report
// number, group and record number in fixed columns (44 characters).
std::string AlarmBoxLine(const T_ReportIndex_rec& rec, int32_t recNo);

// Points the print queue entries of records that moved up by one at their
// new numbers. Only an entry that still names the record's day and old
// number is changed, so a queue made anew since cannot be corrupted.
void RenumberPrintQueue(const std::string& dataDir, const std::string& date,
                        const std::vector<PrintQueueMove>& moves);

} // namespace kestova
