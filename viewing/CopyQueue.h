#pragma once
// Copying a period of stored reports into one file: the period walk fills
// the copy queue file, then the idle pass works it off one report per step
// through the output buffer. A target that fills up or fails to take a
// write goes to the diskette change; a flat-file copy is zipped at its end.

#include "viewing/CopyOutput.h"
#include "viewing/CopyQueueFile.h"
#include "viewing/ReadRetries.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kestova {

class ClassificationTables;
class ReportWalker;
struct ViewState;
struct ViewerSettings;

struct CopyPeriod {
    std::string FromDate, FromTime, ToDate, ToTime;  // yyyymmdd, hhnnss
};

// How a copy run ended, for whoever started it.
enum class CopyOutcome { Completed, Aborted };

// What the copy calls outside itself; every member may be left empty.
struct CopyLinks {
    // The diskette change dialog with caption and the target's name; the new
    // name, or nullopt when cancelled.
    std::function<std::optional<std::string>(const std::string& caption, const std::string& target)> ChangeDiskette;
    std::function<void(int32_t total, int32_t done)> Progress;
    // The progress window's "Zip" gauge: shown with the archive's percent
    // while a flat file is zipped, hidden otherwise.
    std::function<void(bool shown, int percent)> ZipGauge;
    std::function<void(const std::string& text)> Status;
    std::function<void(const std::string& text)> WriteLine;
    std::function<void(int times)> Beep;
    // Free KB where the target goes; the day store's measure when unset.
    std::function<int32_t(const std::string& target)> FreeKB;
    std::function<bool()> ProgramClosing;
};

// A copy target (print-to-file's too) with less free space counts as full.
inline constexpr int32_t CopyMinSpaceKB = 6;
// Free KB where target goes: links.FreeKB, else the day store's measure.
int32_t TargetFreeKB(const CopyLinks& links, const std::string& target, const std::string& dataDir);

// The diskette change of a copy target (print-to-file's too): asks for a
// new target, first with firstCaption, until one opens with at least
// CopyMinSpaceKB free; false when the operator gave up. target follows the
// answers.
bool ChangeCopyDiskette(CopyOutput& out, std::string& target, const std::string& firstCaption, const CopyLinks& links,
                        const std::string& dataDir);

class CopyQueue {
public:
    CopyQueue(ViewState& view, std::string dataDir, const ViewerSettings& settings,
              const ClassificationTables& tables, ReportWalker& walker, CopyLinks links);

    // The target of the dialog's OK: created, overwritten or appended to.
    bool OpenTarget(const std::string& target, CopyOutput::Mode mode);
    // The period walk: queues every report of the period that passes the
    // view's filter and exchange (with group 0 when with00). An end time of
    // one to five digits is filled up with nines unless asTyped. The number
    // of reports queued; -1 when the queue file could not take them all
    // (none is kept then).
    int32_t QueuePeriod(CopyPeriod period, bool with00, bool asTyped = false);
    // Starts working off the queue into the open target; false (and the
    // queue dropped) when nothing is queued or the target cannot be had.
    // done is called once when the run ends either way.
    bool StartCopy(const CopyForm& form, std::function<void(CopyOutcome)> done = {});
    // One step; true when the copy has just ended.
    bool CheckCopyQueue();
    // "Abort Copying": ends the run now, keeping what was written.
    void AbortCopy();
    // Drops a queue left from an earlier run.
    void ClearCopyQueue();
    // The program closes: whatever is buffered is written, the target closed.
    void CloseOutput();

    // The flat-file export zips each finished target into this archive.
    void ZipWhenDone(std::string zipPath) { zipPath_ = std::move(zipPath); }

    bool CopyActive() const;
    // Counts the runs started, so a run can be told from the next one.
    uint32_t Runs() const { return runs_; }
    const std::string& CopyTarget() const { return target_; }
    int32_t ProgressTotal() const { return total_; }
    int32_t ProgressDone() const { return pos_; }
    const CopyOutput& Output() const { return out_; }

private:
    void EndCopy(CopyOutcome outcome);
    // The target's close failed: the run ends aborted. True, as the step's result.
    bool TargetNotClosed();
    // The diskette change; false when the operator gave up.
    bool ChangeDiskette(const std::string& firstCaption);
    void SetStatus(const std::string& text);

    ViewState& view_;
    std::string dataDir_;
    const ViewerSettings& settings_;
    const ClassificationTables& tables_;
    ReportWalker& walker_;
    CopyLinks links_;

    CopyQueueFile queue_;
    CopyOutput out_;
    CopyForm form_;
    std::string target_;
    std::string zipPath_;
    int32_t pos_ = 0;
    int32_t size_ = 0;
    int32_t total_ = 0;
    ReadRetries unread_;
    // Apart from unread_: a queue entry's passes are not its report's.
    ReadRetries entryUnread_;
    int CopyState = 0;
    uint32_t runs_ = 0;
    std::function<void(CopyOutcome)> done_;
};

} // namespace kestova
