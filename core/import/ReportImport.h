#pragma once
// Import of captured report text: a file of exchange output, or text pasted
// into the terminal, is rewritten as the import file "rep.lll" in the data
// folder with one STX line before every report header and ETX lines between
// reports, then fed line by line into the import framing as if it came from
// the exchange, one report per idle pass. GUI-free; the import window and
// the main window reach it through the calls below.

#include "core/Tables.h"
#include "core/port/PortHooks.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

inline constexpr char kImportFileName[] = "rep.lll";
// A line of the import file is read up to this many characters and the rest
// of it skipped: far more than a stored line holds, and a file without line
// ends is not taken into memory whole.
inline constexpr std::size_t kMaxImportLineLength = 65536;

// ':' in column 40 and '-' in column 27 (the date and time of a header).
bool HasHeaderColumns(std::string_view line);
// A header line as the import file's reformatting counts it: the columns
// above, and no "Date-Time Error !!" marking.
bool IsImportHeaderLine(std::string_view line);

// Lines of text ended by CR LF, LF or CR alone; a final line without an end
// counts too.
std::vector<std::string> SplitTextLines(std::string_view text);

// "Nbr Reports Found = " and the count in 8 characters.
std::string ReportsFoundText(uint32_t count);
// "Nbr Reports Done  = " and the count in 8 characters.
std::string ReportsDoneText(uint32_t count);
// The count in 10 characters, for the first status field.
std::string ImportStatusText(uint32_t count);

// The rest of the viewer as the import sees it. Only CommunicateFile has no
// default.
class ImportHost {
public:
    virtual ~ImportHost() = default;

    // The import framing. False when it did not take the character (a
    // report waits for the store); it is passed again later.
    virtual bool CommunicateFile(char c) = 0;
    // True while an imported report waits for the store, or has nowhere to
    // go yet; no line is fed then. A report the file left open does not
    // count: the next import's STX ends it.
    virtual bool FileReportWaiting() const { return false; }
    // The import stopped before its end: the part of a report it fed is no
    // report, and the next import's STX would store it cut.
    virtual void DropOpenReport() {}
    // Lines of the main port waiting for its framing; the port goes first.
    virtual int PortLinesWaiting() const { return 0; }
    // Every fed character counts as link activity (last character, end-of-text
    // time-out).
    virtual void NoteLinkChar(unsigned char /*c*/) {}
    // A report was fed: the status line shows the count, the view time-out
    // restarts.
    virtual void ReportFed(uint32_t /*count*/) {}
    // Each line read holds off the Halvik silence end.
    virtual bool Halvik() const { return false; }
    virtual void ArmHalvikSilence() {}

    virtual void ClearStatusLine1() {}
    // Ctrl-F6 with no import: the import window, modal.
    virtual void OpenImportWindow() {}
    // After a reformatting: the view steps back as with its F8 key.
    virtual void F8prior2Click() {}
};

// The import window while it exists.
class ImportWindowLink {
public:
    virtual ~ImportWindowLink() = default;
    // Its Cancel: closes the window and ends the import.
    virtual void CancelImport() = 0;
    virtual void ShowReportsDone(uint32_t count) = 0;
};

// Progress of a reformatting, for the import window.
class ReformatProgress {
public:
    virtual ~ReformatProgress() = default;
    virtual void HeaderFound(uint32_t /*count*/) {}
    // A header names an exchange that is not in the exchange list.
    virtual void MissingExchange(const std::string& /*name*/) {}
    // Called once per 1001 headers, so the window can serve its buttons.
    virtual void ProcessMessages() {}
};

class TReportImport {
public:
    TReportImport(std::string dataDir, ImportHost& host);
    ~TReportImport();
    TReportImport(const TReportImport&) = delete;
    TReportImport& operator=(const TReportImport&) = delete;

    // An import runs: the idle feed takes lines from the import file.
    bool ImportActive = false;
    // 100 ms ticks to wait; no line is read while above 0, and the import
    // ends when it counts down to 0.
    int16_t ImportPause = 0;
    // Set by Cancel and at the end of an import, cleared by a reformatting;
    // Proceed does nothing while set.
    bool ImportCancelled = false;
    uint32_t ImportFoundCount = 0;
    uint32_t ImportReportCount = 0;
    bool ImportFeedBusy = false;

    // DataDir + "rep.lll".
    std::string ImportFilePath() const;
    bool ImportFileOpen() const { return importFile_ != nullptr; }

    void AttachWindow(ImportWindowLink* window) { window_ = window; }
    ImportWindowLink* Window() const { return window_; }

    // Rewrites fileName in the import layout (moving the original aside as
    // fileName + "tmp" meanwhile) and lists the header exchange names that
    // names (entries 1..64) lacks. A Cancel during it, or a new file that
    // cannot be written whole, puts the original back.
    bool CheckRep_lll(const std::string& fileName, const ExchangeNameList& names, ReformatProgress* progress = nullptr);
    bool Reformatting() const { return reformatting_; }

    // "Proceed": opens "rep.lll" and starts feeding. False, doing nothing,
    // while ImportCancelled is set or an import runs.
    bool StartImport();
    // Cancel: the import ends at once, without a pause.
    void EndImport();

    // The next line of the import file. At its end the pause of 10 s starts,
    // the file is closed, the import window is cancelled, and the result is
    // false.
    bool ReadIncludeFileLine(std::string& line);

    // One pass of the idle feed: lines up to and including the one in which
    // a report ended. Characters the framing did not take are passed first
    // at the next pass.
    void FeedPass();

    // Ctrl-F6: busy message while pausing, stop a running import, or the
    // import window.
    void ImportControl();
    // Ctrl-F6 on the buttons of the alarm and behaviour windows: the replay
    // of "rep.lll" off, or on from its start when the file exists. Refused
    // with the busy message while the end pause runs, as it would end a
    // replay started now.
    void ReplayToggle();
    // Ctrl-V: writes text as "rep.lll" with an STX line before every header
    // and starts the import. Refused with a message while an import is busy;
    // empty text does nothing. True when the import started.
    bool ClipboardImport(std::string_view text);
    // While an import runs or its end pause counts, "rep.lll" must stay as
    // it is: shows the busy message and returns true.
    bool RefuseWhileBusy() const;
    // "Import procedure is still busy, ..." with the seconds of the pause.
    std::string BusyText() const;

private:
    void OpenImportFile();
    void CloseImportFile();
    void DeleteTempCopy();

    std::string dataDir_;
    ImportHost& host_;
    ImportWindowLink* window_ = nullptr;
    std::FILE* importFile_ = nullptr;

    bool reformatting_ = false;
    bool reformatCancelled_ = false;
    // The original of a reformatting could not be put back: "rep.llltmp"
    // is its only copy.
    bool originalAside_ = false;
    // The rest of the line being fed, from the character not yet taken.
    std::string feedRest_;
};

// The import as the main port's 100 ms step counts its pause down. Channel
// 33 is the multi-port intake's; without it the channel counts as empty.
class ReportImportPacing final : public ImportPacing {
public:
    explicit ReportImportPacing(TReportImport& import, std::function<int()> channel33Count = {},
                                std::function<void()> clearChannel33 = {})
        : import_(import), count_(std::move(channel33Count)), clear_(std::move(clearChannel33))
    {
    }

    int16_t ImportPause() const override { return import_.ImportPause; }
    void SetImportPause(int16_t ticks) override { import_.ImportPause = ticks; }
    bool ImportActive() const override { return import_.ImportActive; }
    void SetImportActive(bool active) override { import_.ImportActive = active; }
    int Channel33Count() const override { return count_ ? count_() : 0; }
    void ClearChannel33() override
    {
        if (clear_)
            clear_();
    }

private:
    TReportImport& import_;
    std::function<int()> count_;
    std::function<void()> clear_;
};

} // namespace kestova
