#pragma once
// Printing stored reports through the queue file "KsPrtQue.IDX": a print
// command appends an entry and marks the report's index record; the idle
// pass works the queue off in small steps (an entry, a report, a line, a
// character), onto the printer canvas or, while print-to-file is on, into
// the target file through the copy output buffer. The document stays open
// 20 seconds after the last report so that reports queued meanwhile go on
// the same pages.

#include "viewing/CopyOutput.h"
#include "viewing/CopyQueue.h"
#include "viewing/PrintCanvas.h"
#include "viewing/PrintQueueFile.h"
#include "viewing/ReadRetries.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestova {

class ClassificationTables;
struct ViewState;
struct ViewerSettings;

// The print flags the viewer reads. Their one owner is the viewing steps'
// state; the queue writes them through these references.
struct PrintFlags {
    bool& PrinterReady;
    bool& PrintToFile;
    bool& PrintJobOpen;
    bool& EndPrintJobRequested;
    int16_t& PrinterTimer;
};

struct PrintLinks {
    // The main window's caption: the document's title.
    std::function<std::string()> Caption;
    std::function<void(int32_t total, int32_t done)> Progress;
    std::function<bool()> ProgramClosing;
    // Lets the window run between lines put on paper.
    std::function<void()> ProcessEvents;
    // The target file's diskette change, status texts, beeps and free space,
    // as the copy has them.
    CopyLinks File;
};

class PrintQueue {
public:
    PrintQueue(ViewState& view, PrintQueueState& queue, PrintFlags flags, std::string dataDir,
               const ViewerSettings& settings, const ClassificationTables& tables, PrintCanvas& canvas,
               PrintLinks links);
    ~PrintQueue();
    PrintQueue(const PrintQueue&) = delete;
    PrintQueue& operator=(const PrintQueue&) = delete;

    // --- Queueing ---
    // Queues the report being viewed.
    void PutIntoPrintQueue();
    // "Print Job": after the operator's yes, queues every report of the
    // viewed day with the viewed report's sequence number and exchange.
    void Alt_O();
    // The start-up: offers to delete a queue left from the last run (deletes
    // it unasked when no printer is installed), then resumes what is left.
    void ClearPrintQueue();
    void InitPrintQueue();

    // --- The worker ---
    // One step; true when there is nothing left to print.
    bool CheckPrintQueue();
    // One character to the file or the canvas; true when it was taken.
    bool PrintChar(char c);
    // The 1-s timer: ends the document 20 s (2 s after an end request) after
    // the last report, then deletes the emptied queue file.
    void PrinterTimerStage();
    // Prints lines now (the view's N7 expansion), unless a document is open
    // or the queue runs. Taken by value: events run while they print, and
    // the view may be refilled meanwhile.
    void PrintLines(std::vector<std::string> lines);

    // --- The printer ---
    // The start-up's choice by PrinterName; sets PrinterReady.
    void ChoosePrinterByName();
    // With no printer ready: the last printer matching the known types.
    void ChoosePrinterByType();
    bool PrinterInstalled() const { return !canvas_.Printers().empty(); }
    const std::string& CurrentPrinter() const { return currentPrinter_; }
    void SetCurrentPrinter(std::string name) { currentPrinter_ = std::move(name); }

    // --- Print-to-file ---
    // Print output goes to target from now on; false (and the beeps and
    // "Diskette Error!!") when it cannot be had.
    bool StartPrintToFile(const std::string& target, CopyOutput::Mode mode);
    // "Abort Copying" or a closing program: what the buffer holds is
    // written and the target closed; the print queue stops and its file is
    // deleted.
    void StopPrintToFile();
    // The program closes: the open document ended, the file's output
    // written and closed, the queue file deleted.
    void CloseOutput();
    const CopyOutput& FileOutput() const { return file_; }

    int32_t PrintQueSize() const { return size_; }
    int32_t PrintQueDone() const { return done_; }
    uint16_t PrintedCount() const { return printedCount_; }
    // A copy starting counts the printed reports from nought again.
    void ResetPrintedCount() { printedCount_ = 0; }
    // The step the next call runs; 6 hands over one character.
    int Step() const { return step_; }
    static constexpr int CharacterStep = 6;

private:
    bool Closing() const;
    bool OnComc() const;
    void Status(const std::string& text);
    void Progress();
    void BeginDoc();
    void NewPage();
    void EndDoc();
    void PrintAssembledLine();
    // The report ends: marked printed at once when it went into a file, on
    // paper once the document goes to the printer.
    void ReportDone();
    // The entry marked printed and the index record's mark cleared where the
    // store keeps it now.
    void MarkPrinted(int32_t queueRec, const T_PrintQueue_rec& known, const T_ReportIndex_rec& printed);
    void SkipEntry();
    // The queue file goes unprinted: its waiting reports lose their marks,
    // which a later queue would take for its own entries'.
    void ClearWaitingMarks();
    void PutInFile(char c);
    // The target lost its name after taking output: said on the terminal.
    void ReportRemovedTarget();

    ViewState& view_;
    PrintQueueState& queue_;
    PrintFlags flags_;
    std::string dataDir_;
    const ViewerSettings& settings_;
    const ClassificationTables& tables_;
    PrintCanvas& canvas_;
    PrintLinks links_;
    std::string currentPrinter_;

    int32_t size_ = 0;  // PrintQueSize
    int32_t done_ = 0;  // PrintQueDone: the next entry to print
    int step_ = 1;
    T_PrintQueue_rec entry_{};
    T_ReportIndex_rec PrintIndexRec{};
    std::vector<std::string> lines_;  // the report's lines, STX and ETX included
    std::size_t lineIndex_ = 0;
    std::string line_;                // the current line with its CR LF
    std::size_t charPos_ = 0;
    int32_t lineCount_ = 0;
    uint16_t printedCount_ = 0;
    bool noPrinterLogged_ = false;  // a failed document start was recorded
    ReadRetries unread_;
    bool printingLines_ = false;    // PrintLines has the document
    // Where the job now printing goes, fixed when it begins: print-to-file
    // switched on or off part way never splits a job between paper and file.
    bool jobToFile_ = false;
    // The reports queued in this run, by entry: on the collector link the
    // collector moves index records without renumbering the queue.
    std::map<int32_t, T_ReportIndex_rec> queued_;
    // Reports printed into the open document: marked printed when it ends.
    struct OnPaper {
        int32_t QueueRec;
        T_PrintQueue_rec Entry;
        T_ReportIndex_rec Rec;
    };
    std::vector<OnPaper> onPaper_;

    // The document on the canvas.
    int PrintSpaceLeft = 0;
    int PrintLineHeight = 0;
    int PageLineCount = 0;
    int PrintY = 0;
    std::string assembled_;

    CopyOutput file_;
    std::string target_;
};

} // namespace kestova
