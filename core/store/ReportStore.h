#pragma once
// The viewer's report store: every complete report of every intake passes
// PutReportInFile, which reads its header, writes it into the day store,
// moves its index record into time order and then announces it: the index
// move to every list that holds record numbers, the report to its listeners
// (pop-up list, handler chains, call-out, report server) in the order they
// were registered.

#include "core/store/DayWriter.h"
#include "core/store/ReportIndex.h"
#include "core/store/ReportSink.h"
#include "core/store/StoreNotices.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestova {

class ClassificationTables;
class MainWindowLink;
class MessageBoxService;
class MnemonicTable;
class SoundOutput;
class TThreadStringList;
struct HousekeepingState;
struct StatusLineState;
struct ViewerSettings;

// What the store reads and changes of the rest of the viewer. Everything is
// owned elsewhere and must outlive the store.
struct ReportStoreLinks {
    std::string DataDir;  // ends in "/"
    ViewerSettings& Settings;
    ClassificationTables& Tables;
    MnemonicTable& Mnemonics;
    MainWindowLink& MainWindow;
    SoundOutput& Sounds;
    const ViewerActivity& Activity;
    StatusLineState& StatusLine;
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
    // True while the report being stored comes from an imported file; the
    // duplicate test above is for the port's repeat only.
    std::function<bool()> StoringImport{};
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
};

class ReportStore final : public ReportSink {
public:
    explicit ReportStore(ReportStoreLinks links);

    bool StoreBlocked() const override { return storeBlocked_; }
    // Held by the preferences dialog while it rewrites the day's files.
    void SetStoreBlocked(bool blocked) { storeBlocked_ = blocked; }
    // Reports go in packed, whatever the settings say, while the day's files
    // are being padded for plain records.
    void SetKeepPacked(bool packed) { keepPacked_ = packed; }

    // A report whose data entry or index record could not be written (a
    // full disk, a folder that cannot be made) is dispatched all the same, so
    // that its alarms reach the operator, and kept: it stays in its list, not
    // to be acknowledged, and the next offer of the same list writes it
    // without dispatching it again.
    void PutReportInFile(TThreadStringList& lines, uint8_t presetFlags) override;
    bool ReportKept() const override { return kept_; }
    bool ReportRefused() const override { return refused_; }
    bool ReportFailed() const override { return failed_; }
    void BeginStorePass() override { files_.BeginStorePass(); }
    void EndStorePass() override { files_.EndStorePass(); }

    ReportStoreState& State() { return state_; }
    const ReportStoreState& State() const { return state_; }

    // Registration by the composing program; each listener must outlive the
    // store. Stored-report listeners run in the order added.
    void AddListener(StoredReportListener& listener) { reportListeners_.push_back(&listener); }
    void AddListener(IndexMovedListener& listener) { indexListeners_.push_back(&listener); }
    void AddListener(DataEntryListener& listener) { entryListeners_.push_back(&listener); }

private:
    // A dispatched report waiting to be written.
    struct KeptReport {
        const TThreadStringList* List = nullptr;
        std::vector<std::string> Lines;  // the list's lines as they were kept
        // The report as it came, to be written: a handler may have changed
        // the list for the handlers after it.
        std::vector<std::string> Received;
        T_ReportIndex_rec Rec;
        std::string Date, DayFolder, DataFolder, DataName, IndexName;
        StoreOptions Options;
        std::optional<EntryWriteResult> Entry;  // written already; its index record is owed
        // As it was announced, for the listeners once it is written.
        bool MnemPopUpHit = false;
        uint8_t RrnCallOut = 0;
        bool DateTimeError = false;
    };

    void Store(TThreadStringList& list, uint8_t presetFlags);
    // The report kept in list, unless the list holds another report now.
    std::optional<KeptReport> TakeKept(TThreadStringList& list);
    void StoreKept(TThreadStringList& list, KeptReport kept);
    // Writes lines with rec where target names; false when the report is
    // kept to be written later.
    bool Write(TThreadStringList& list, std::vector<std::string>& lines, T_ReportIndex_rec& rec, KeptReport& target);
    void LookUpRrn(int16_t rrn);
    void WarningSound();
    bool ShouldWrite(const std::vector<std::string>& lines);
    void Dispatch(TThreadStringList& list, const std::vector<std::string>& lines);

    ReportStoreLinks links_;
    ReportStoreState state_;
    MadeFolders made_;
    DayFiles files_;
    bool storeBlocked_ = false;
    bool keepPacked_ = false;
    bool pastWrite_ = false;  // the report went past its write (written or not to be)
    bool refused_ = false;    // of the last PutReportInFile: the day store can never hold it
    bool failed_ = false;     // of the last PutReportInFile: an exception before the write
    bool kept_ = false;       // of the last PutReportInFile: not written, waits in its list
    bool storeFailing_ = false;  // the last write failed; its error is told once
    std::vector<KeptReport> keptReports_;  // one per list at most
    std::vector<StoredReportListener*> reportListeners_;
    std::vector<IndexMovedListener*> indexListeners_;
    std::vector<DataEntryListener*> entryListeners_;
};

} // namespace kestova
