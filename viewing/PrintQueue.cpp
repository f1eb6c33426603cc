#include "viewing/PrintQueue.h"

#include "core/Settings.h"
#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "core/store/DayStore.h"
#include "core/store/Housekeeping.h"
#include "core/store/StoreFormat.h"
#include "platform/ErrorLog.h"
#include "platform/MessageBox.h"
#include "viewing/ReportWalk.h"
#include "viewing/ViewState.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>

namespace kestova {

namespace {

constexpr uint8_t kQueuedBit = 0x01;   // PrintState: waiting in the print queue
constexpr uint8_t kLongLines = 0x80;   // Flags: a report with lines over 80 characters
constexpr std::size_t kPaperLine = 152;
constexpr int kReportRoomLines = 7;

// The steps of the worker.
enum Step { NextEntry = 1, IndexRecord = 2, OpenReport = 3, FetchLine = 4, LineStart = 5, PrintLine = 6,
            LineEnd = 7, ReportEnd = 13 };

void Catch(const char* name)
{
    RecordException(name, std::current_exception());
}

} // namespace

PrintQueue::PrintQueue(ViewState& view, PrintQueueState& queue, PrintFlags flags, std::string dataDir,
                       const ViewerSettings& settings, const ClassificationTables& tables, PrintCanvas& canvas,
                       PrintLinks links)
    : view_(view), queue_(queue), flags_(flags), dataDir_(std::move(dataDir)), settings_(settings), tables_(tables),
      canvas_(canvas), links_(std::move(links))
{
}

PrintQueue::~PrintQueue() = default;

bool PrintQueue::Closing() const
{
    return links_.ProgramClosing && links_.ProgramClosing();
}

// On "COMC" the collector is the store's only writer: the index is not
// touched from here.
bool PrintQueue::OnComc() const
{
    return settings_.ComPortName == "COMC";
}

void PrintQueue::Status(const std::string& text)
{
    if (links_.File.Status)
        links_.File.Status(text.substr(0, 80));
}

void PrintQueue::Progress()
{
    if (links_.Progress)
        links_.Progress(size_, done_);
}

// ---------------------------------------------------------------------------
// Queueing

void PrintQueue::PutIntoPrintQueue()
{
    if (Closing())
        return;
    try {
        if (!queue_.PrintQueOpen) {
            step_ = NextEntry;
            size_ = done_ = 0;
            // A queue stopped while retrying a read leaves no passes to this one.
            unread_.Done();
            // Opened only with its file: an open queue without one would
            // refuse every print command of the run.
            if (!CreatePrintQueue(dataDir_))
                throw std::runtime_error("queue file");
            queue_.PrintQueOpen = true;
            queued_.clear();
        }
        Progress();
        DayNavigation& nav = view_.Viewed();
        const std::string index = ReportIndexFile(nav.CurrentDayFolder, nav.CurrentDay);
        // The collector files reports without telling the view: the viewed
        // report may have moved up since it was shown.
        if (const auto here = ReadIndexRecord(index, nav.CurrentRecNo);
            here && !SameStoredEntry(*here, nav.IndexRecView)) {
            const std::vector<T_ReportIndex_rec> recs = ReadIndexFile(index);
            const int32_t moved = RecordMovedBelow(
                recs, nav.CurrentRecNo, [&](const T_ReportIndex_rec& r) { return SameStoredEntry(r, nav.IndexRecView); });
            if (moved >= 0) {
                nav.CurrentRecNo = moved;
                nav.LastRecNo = static_cast<int32_t>(recs.size()) - 1;
            }
        }
        T_PrintQueue_rec entry;
        std::memcpy(entry.Date, nav.CurrentDay.data(), std::min<std::size_t>(8, nav.CurrentDay.size()));
        entry.IndexRec = nav.CurrentRecNo;
        entry.Flags = nav.IndexRecView.Flags;
        entry.Exchange = nav.IndexRecView.Exchange;
        entry.State = 0;
        if (!WritePrintQueueEntry(dataDir_, size_, entry))
            throw std::runtime_error("queue file");
        const int32_t queueRec = size_++;
        queued_[queueRec] = nav.IndexRecView;
        if (OnComc())
            return;
        nav.IndexRecView.PrintState |= kQueuedBit;
        nav.IndexRecView.PrintQueueRec = queueRec;
        // Only the two fields change, in the record as it is on disk now.
        ChangeIndexRecord(
            index, nav.CurrentRecNo, [&](const T_ReportIndex_rec& r) { return SameStoredEntry(r, nav.IndexRecView); },
            [&](T_ReportIndex_rec& rec) {
                rec.PrintState |= kQueuedBit;
                rec.PrintQueueRec = queueRec;
                return true;
            });
    } catch (const std::runtime_error&) {
        Catch("PutIntoPrintQueue");
    }
}

void PrintQueue::Alt_O()
{
    if (Closing() || view_.Viewed().IndexRecView.SeqNo == 0)
        return;
    try {
        if (MessageBoxes().Show(MsgKind::Question, "Print", "Print all reports with this Sequence Number?",
                                MsgButtons::YesNo)
            != MsgResult::Yes)
            return;
        // Taken after the answer: the view may have moved meanwhile.
        DayNavigation& nav = view_.Viewed();
        const T_ReportIndex_rec saved = nav.IndexRecView;
        const int32_t savedRecNo = nav.CurrentRecNo;
        const std::vector<T_ReportIndex_rec> recs = ReadIndexFile(ReportIndexFile(nav.CurrentDayFolder, nav.CurrentDay));
        // Told, not taken for a day without the number.
        if (LastIoResult != 0)
            throw std::runtime_error("day index unreadable");
        for (std::size_t i = 0; i < recs.size(); ++i) {
            if (recs[i].SeqNo != saved.SeqNo || recs[i].Exchange != saved.Exchange)
                continue;
            nav.IndexRecView = recs[i];
            nav.CurrentRecNo = static_cast<int32_t>(i);
            PutIntoPrintQueue();
        }
        nav.IndexRecView = saved;
        nav.CurrentRecNo = savedRecNo;
        // The viewed report's mark as it is now on disk.
        if (auto now = ReadIndexRecord(ReportIndexFile(nav.CurrentDayFolder, nav.CurrentDay), savedRecNo);
            now && !OnComc()) {
            nav.IndexRecView.PrintState = now->PrintState;
            nav.IndexRecView.PrintQueueRec = now->PrintQueueRec;
        }
    } catch (const std::runtime_error&) {
        Catch("Alt_O");
    }
}

void PrintQueue::ClearPrintQueue()
{
    try {
        done_ = 0;
        queue_.PrintQueOpen = false;
        if (PrintQueuePath(dataDir_).empty())
            return;
        view_.QueuesClearing = true;
        if (!PrinterInstalled()
            || MessageBoxes().Show(MsgKind::Warning, "Print", "Clear Printer Queue ?", MsgButtons::YesNo) == MsgResult::Yes) {
            ClearWaitingMarks();
            RemovePrintQueue(dataDir_);
            step_ = NextEntry;
            size_ = 0;
        }
        Status("On Line");
        view_.QueuesClearing = false;
    } catch (const std::runtime_error&) {
        view_.QueuesClearing = false;
        Catch("ClearPrintQueue");
    }
}

void PrintQueue::InitPrintQueue()
{
    done_ = size_ = 0;
    unread_.Done();
    queued_.clear();
    queue_.PrintQueOpen = false;
    const int32_t count = PrintQueueCount(dataDir_);
    for (int32_t n = 0; n < count; ++n) {
        const auto entry = ReadPrintQueueEntry(dataDir_, n);
        // An entry that failed to read may be waiting: the queue resumes at
        // it, as the next command would start a new file over it.
        if (!entry || entry->State == 0) {
            size_ = count;
            done_ = n;
            step_ = NextEntry;
            queue_.PrintQueOpen = true;
            return;
        }
    }
    // Every entry printed: the next print command starts a new file.
}

// ---------------------------------------------------------------------------
// The worker

void PrintQueue::BeginDoc()
{
    const std::string title = links_.Caption ? links_.Caption() : std::string();
    if (!canvas_.BeginDoc(settings_.PrinterName, title))
        throw std::runtime_error("no printer");
    canvas_.SetFont(settings_.PNameN, settings_.PrinterFont);
    PrintSpaceLeft = canvas_.PageHeight();
    canvas_.TextOut(0, 0, {});
    PrintLineHeight = std::abs(canvas_.FontHeight());
    PageLineCount = PrintY = 0;
    flags_.PrintJobOpen = true;
}

void PrintQueue::NewPage()
{
    canvas_.NewPage();
    PrintSpaceLeft = canvas_.PageHeight();
    PageLineCount = PrintY = 0;
}

void PrintQueue::EndDoc()
{
    if (flags_.PrintJobOpen)
        canvas_.EndDoc();
    flags_.PrintJobOpen = false;
    for (const OnPaper& report : std::exchange(onPaper_, {}))
        MarkPrinted(report.QueueRec, report.Entry, report.Rec);
}

bool PrintQueue::CheckPrintQueue()
{
    if (Closing())
        return false;
    // The view's lines have the document until they end it: a report queued
    // meanwhile would print in among them and on past its end.
    if (printingLines_)
        return true;
    try {
        switch (step_) {
        case NextEntry: {
            if (done_ >= size_)
                return true;
            Progress();
            const auto entry = ReadPrintQueueEntry(dataDir_, done_);
            if (!entry) {
                // The file is gone or short: nothing is left to print. An
                // entry that is there but failed to read is tried again at
                // the next pass, until a lasting error gives it up: it
                // cannot say which report it names, so it is left as it is.
                if (PrintQueueCount(dataDir_) <= done_) {
                    done_ = size_;
                } else if (!unread_.Again(done_)) {
                    unread_.Done();
                    RecordException("CheckPrintQueue",
                                    std::make_exception_ptr(std::runtime_error("print queue entry unreadable")));
                    ++done_;
                    Progress();
                }
                return true;
            }
            unread_.Done();
            // Done already: a queue resumed at an entry given up unread has
            // printed those after it.
            if (entry->State != 0) {
                ++done_;
                Progress();
                return false;
            }
            entry_ = *entry;
            step_ = IndexRecord;
            return false;
        }
        case IndexRecord: {
            // The store may have moved the record since the entry was read;
            // it keeps the entry's IndexRec right.
            if (const auto entry = ReadPrintQueueEntry(dataDir_, done_))
                entry_ = *entry;
            const std::string date = entry_.DateText();
            const std::string index = ReportIndexFile(DayFolder(dataDir_, date), date);
            auto rec = ReadIndexRecord(index, entry_.IndexRec);
            // A record that is there but failed to read is tried again at
            // the next pass, until a lasting error gives it up; one that is
            // gone is skipped at once.
            if (!rec && entry_.IndexRec >= 0 && IndexRecordCount(index) > entry_.IndexRec) {
                if (unread_.Again(done_))
                    return true;
                unread_.Done();
                RecordException("CheckPrintQueue",
                                std::make_exception_ptr(std::runtime_error("report index record unreadable")));
                SkipEntry();
                return false;
            }
            unread_.Done();
            // Another report at the entry's number: the queued one was moved
            // up by reports filed before it that the queue was not told of.
            // A queue resumed at start-up knows its reports only by the
            // marks on their records, which the collector link does not write.
            const auto known = queued_.find(done_);
            const auto isQueued = [&](const T_ReportIndex_rec& r) {
                if (known != queued_.end())
                    return SameStoredEntry(r, known->second);
                return (r.PrintState & kQueuedBit) && r.PrintQueueRec == done_ && r.Exchange == entry_.Exchange
                       && r.Flags == entry_.Flags;
            };
            // A report queued again bears its later entry's number, and that
            // entry names the same place: it is this entry's report, whatever
            // mark a cleared queue left further down.
            const auto queuedAgainHere = [&](const T_ReportIndex_rec& r) {
                if (!(r.PrintState & kQueuedBit) || r.PrintQueueRec <= done_ || r.PrintQueueRec >= size_)
                    return false;
                const auto later = ReadPrintQueueEntry(dataDir_, r.PrintQueueRec);
                return later && later->IndexRec == entry_.IndexRec && later->DateText() == date
                       && later->Exchange == entry_.Exchange && later->Flags == entry_.Flags;
            };
            if (rec && (known != queued_.end() || !OnComc()) && !isQueued(*rec)) {
                const std::vector<T_ReportIndex_rec> recs = ReadIndexFile(index);
                // Its own mark first: a report queued later may stand at the
                // old number with a later entry naming it there.
                int32_t found = RecordMovedBelow(recs, entry_.IndexRec, isQueued);
                if (found < 0 && known == queued_.end() && !queuedAgainHere(*rec))
                    found = RecordMovedBelow(recs, entry_.IndexRec, queuedAgainHere);
                if (found >= 0) {
                    rec = recs[static_cast<std::size_t>(found)];
                    entry_.IndexRec = found;
                    WritePrintQueueEntry(dataDir_, done_, entry_);
                }
            }
            if (!rec || rec->DateText() != date) {
                // The record is gone; it is not printed from what was known.
                SkipEntry();
                return false;
            }
            PrintIndexRec = *rec;
            lineCount_ = 0;
            step_ = OpenReport;
            return false;
        }
        case OpenReport: {
            const std::string date = entry_.DateText();
            const std::string folder = ReportDataFolder(dataDir_, PrintIndexRec, tables_);
            EntryReadStatus status = EntryReadStatus::Ok;
            std::vector<std::string> soFar;
            const std::string dataFile = ReportDataFile(folder, date, PrintIndexRec.Group);
            auto text = ReadReportEntry(dataFile, PrintIndexRec, &status, &soFar);
            // A data file that is there but failed to open is tried again at
            // the next pass, not printed as an empty report.
            struct stat st {};
            if (!text && status == EntryReadStatus::NoFile && ::stat(dataFile.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                && st.st_size > 0 && unread_.Again(done_))
                return true;
            unread_.Done();
            if (!text && status == EntryReadStatus::CutShort)
                text = std::move(soFar);
            lines_.clear();
            lines_.emplace_back(1, '\x02');
            if (text)
                lines_.insert(lines_.end(), text->begin(), text->end());
            else
                RecordException("GetReportForCopy", std::make_exception_ptr(std::runtime_error("report unreadable")));
            lines_.emplace_back(1, '\x03');
            lineIndex_ = 0;
            jobToFile_ = flags_.PrintToFile;
            if (!jobToFile_ && !flags_.PrintJobOpen) {
                try {
                    BeginDoc();
                    noPrinterLogged_ = false;
                } catch (const std::runtime_error&) {
                    // No printer now: the report stays queued, and this
                    // idle pass stops trying. The log hears it once.
                    if (!std::exchange(noPrinterLogged_, true))
                        Catch("CheckPrintQueue");
                    return true;
                }
            } else if (!jobToFile_
                       && (PageLineCount > settings_.LinesPerPage - kReportRoomLines
                           || PrintSpaceLeft < kReportRoomLines * PrintLineHeight)) {
                NewPage();  // a report never starts in a page's last seven lines
            }
            step_ = FetchLine;
            return false;
        }
        case FetchLine: {
            if (lineIndex_ >= lines_.size()) {
                step_ = ReportEnd;
                return false;
            }
            std::string line = lines_[lineIndex_++];
            if (PrintIndexRec.Flags & IdxFlagPacked) {
                line.resize(std::min<std::size_t>(line.size(), kMaxReportLine));
                if (!line.empty() && line.front() == '\n')
                    line = line.substr(1, 200);
            } else if ((PrintIndexRec.Flags & IdxFlagNoLineCodes) && !jobToFile_) {
                // Paper takes no more; a file gets the line whole, as from
                // the other stored forms.
                line.resize(std::min(line.size(), kPaperLine));
            }
            std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
            line += "\r\n";
            const auto chars = static_cast<std::size_t>(std::max<int16_t>(settings_.CharsPerLine, 1));
            if (settings_.CutLongLines && jobToFile_ && line.size() > chars + 2)
                line.insert(chars, "\r\n");
            line_ = std::move(line);
            charPos_ = 0;
            step_ = LineStart;
            return false;
        }
        case LineStart:
            if (lineCount_ == 0 && !jobToFile_)
                canvas_.SetFont(PrintIndexRec.Flags >= kLongLines ? settings_.PNameW : settings_.PNameN,
                                settings_.PrinterFont);
            step_ = PrintLine;
            return false;
        case PrintLine:
            if (charPos_ >= line_.size()) {
                ++lineCount_;
                step_ = LineEnd;
            } else if (PrintChar(line_[charPos_])) {
                ++charPos_;
            }
            return false;
        case LineEnd:
            charPos_ = 0;
            step_ = FetchLine;
            if (line_.front() == '\x03' || lineIndex_ >= lines_.size()) {
                step_ = ReportEnd;
                if (!jobToFile_)
                    flags_.PrinterTimer = flags_.EndPrintJobRequested ? 2 : 20;
            }
            return false;
        case ReportEnd:
            ReportDone();
            return false;
        default:
            return false;
        }
    } catch (const std::runtime_error&) {
        Catch("CheckPrintQueue");
        return false;
    }
}

void PrintQueue::SkipEntry()
{
    entry_.State = 1;
    WritePrintQueueEntry(dataDir_, done_, entry_);
    ++done_;
    Progress();
    step_ = NextEntry;
}

void PrintQueue::ClearWaitingMarks()
{
    if (OnComc())
        return;
    const int32_t count = PrintQueueCount(dataDir_);
    for (int32_t n = 0; n < count; ++n) {
        const auto entry = ReadPrintQueueEntry(dataDir_, n);
        if (!entry || entry->State != 0 || entry->DateLen != 8)
            continue;
        const std::string date = entry->DateText();
        // Only a mark that names this entry, where the record is now.
        const auto names = [n](const T_ReportIndex_rec& r) { return (r.PrintState & kQueuedBit) && r.PrintQueueRec == n; };
        ChangeIndexRecord(ReportIndexFile(DayFolder(dataDir_, date), date), entry->IndexRec, names,
                          [&](T_ReportIndex_rec& rec) {
                              if (!names(rec))
                                  return false;
                              rec.PrintState &= static_cast<uint8_t>(~kQueuedBit);
                              return true;
                          });
    }
}

void PrintQueue::ReportDone()
{
    lines_.clear();
    ++printedCount_;
    Status("FilePrinting " + WordToText(printedCount_, 5, true));
    const int32_t queueRec = done_;
    ++done_;
    Progress();
    step_ = NextEntry;
    // Pages still in the open document are lost with the program until the
    // printer has them: the report stays queued until then.
    if (jobToFile_)
        MarkPrinted(queueRec, entry_, PrintIndexRec);
    else
        onPaper_.push_back({queueRec, entry_, PrintIndexRec});
}

void PrintQueue::MarkPrinted(int32_t queueRec, const T_PrintQueue_rec& known, const T_ReportIndex_rec& printed)
{
    // The entry as the store keeps it now; only its State changes. One that
    // fails to read is the one printed: left waiting, it would print again.
    auto entry = ReadPrintQueueEntry(dataDir_, queueRec);
    if (!entry && PrintQueueCount(dataDir_) > queueRec)
        entry = known;
    if (!entry)
        return;
    entry->State = 1;
    WritePrintQueueEntry(dataDir_, queueRec, *entry);
    if (OnComc())
        return;
    // The record the entry names now, and only when it is still this
    // entry's: another report's record is never written over. The collector
    // may have filed reports before it while it printed.
    const std::string date = entry->DateText();
    ChangeIndexRecord(
        ReportIndexFile(DayFolder(dataDir_, date), date), entry->IndexRec,
        [&printed](const T_ReportIndex_rec& r) { return SameStoredEntry(r, printed); },
        [queueRec](T_ReportIndex_rec& rec) {
            if (!(rec.PrintState & kQueuedBit) || rec.PrintQueueRec != queueRec)
                return false;
            rec.PrintState &= static_cast<uint8_t>(~kQueuedBit);
            return true;
        });
}

bool PrintQueue::PrintChar(char c)
{
    if (Closing())
        return false;
    try {
        if (jobToFile_) {
            // A file job whose print-to-file has ended is not finished on paper.
            if (flags_.PrintToFile)
                PutInFile(c);
            return true;
        }
        // DirectPrint counts as off: there is no raw port writer.
        if (c == '\x02' || c == '\x03' || c == '\r')
            return true;
        if (c != '\n') {
            if (assembled_.size() < kPaperLine)
                assembled_ += c;
            return true;
        }
        PrintAssembledLine();
        if (links_.ProcessEvents)
            links_.ProcessEvents();
        return true;
    } catch (const std::runtime_error&) {
        Catch("PrintChar");
        return true;
    }
}

void PrintQueue::PrintAssembledLine()
{
    canvas_.TextOut(0, PrintY, assembled_);
    assembled_.clear();
    PrintSpaceLeft -= PrintLineHeight;
    PrintY += PrintLineHeight;
    ++PageLineCount;
    if (PrintSpaceLeft < PrintLineHeight || PageLineCount >= settings_.LinesPerPage)
        NewPage();
}

void PrintQueue::PutInFile(char c)
{
    const uint16_t before = file_.CopyBufLen;
    file_.Put(std::string_view(&c, 1));
    if (file_.CopyBufLen > before && !file_.Failed())
        return;
    // The buffer went to the target: a full or failing one is changed.
    if (file_.Failed() || file_.CopySpaceKB < CopyMinSpaceKB) {
        ReportRemovedTarget();
        if (!ChangeCopyDiskette(file_, target_, "Change Diskette, and give new filename!", links_.File, dataDir_)) {
            // Given up like "Abort Copying": the rest stays off paper too.
            StopPrintToFile();
            return;
        }
        Status("FilePrinting " + WordToText(printedCount_, 5, true));
    }
    file_.CopyBufCap = CopyBufCapFor(file_.CopySpaceKB);
}

void PrintQueue::ReportRemovedTarget()
{
    if (!file_.Removed() || !file_.CloseFailed())
        return;
    // The reports printed into it went with it; the next target cannot
    // bring them back, so the operator must hear of it.
    RecordException("PrintChar", std::make_exception_ptr(std::runtime_error("removed " + target_)));
    if (links_.File.WriteLine)
        links_.File.WriteLine("FilePrinting: " + target_ + " was removed, the reports printed into it are lost");
    if (links_.File.Beep)
        links_.File.Beep(3);
}

void PrintQueue::PrinterTimerStage()
{
    try {
        const bool empty = done_ >= size_;
        if (flags_.EndPrintJobRequested && flags_.PrinterTimer > 1 && empty) {
            flags_.EndPrintJobRequested = false;
            flags_.PrinterTimer = 1;
        }
        if (flags_.PrinterTimer <= 0)
            return;
        // A report queued meanwhile may be part way out: the document ends
        // only once the queue is empty, and the report's end sets the timer
        // anew.
        if (flags_.PrinterTimer == 1 && empty) {
            EndDoc();
            if (!flags_.PrintToFile) {
                RemovePrintQueue(dataDir_);
                done_ = size_ = 0;
                queue_.PrintQueOpen = false;
            }
        }
        if (empty)
            --flags_.PrinterTimer;
    } catch (const std::runtime_error&) {
        Catch("PrinterTimer");
    }
}

void PrintQueue::PrintLines(std::vector<std::string> lines)
{
    // A queue with nothing left to print (print-to-file keeps it open) is
    // no reason to refuse.
    if (flags_.PrintJobOpen || (queue_.PrintQueOpen && done_ < size_))
        return;
    printingLines_ = true;
    struct Done {
        bool& printing;
        ~Done() { printing = false; }
    } done{printingLines_};
    try {
        // Print-to-file given up on meanwhile (a cancelled diskette change)
        // ends the lines: no document was begun for the rest.
        const bool toFile = flags_.PrintToFile;
        jobToFile_ = toFile;
        if (!toFile)
            BeginDoc();
        flags_.PrintJobOpen = true;
        const auto givenUp = [&] { return toFile && !flags_.PrintToFile; };
        for (const std::string& line : lines) {
            const std::string text = line + "\r\n";
            for (const char c : text) {
                if (givenUp())
                    break;
                while (!PrintChar(c) && !Closing())
                    if (links_.ProcessEvents)
                        links_.ProcessEvents();
            }
        }
        if (!toFile)
            EndDoc();
        flags_.PrintJobOpen = false;
    } catch (const std::runtime_error&) {
        flags_.PrintJobOpen = false;
        Catch("Print2Click");
    }
}

// ---------------------------------------------------------------------------
// The printer

void PrintQueue::ChoosePrinterByName()
{
    const std::vector<std::string> printers = canvas_.Printers();
    if (!printers.empty())
        currentPrinter_ = canvas_.DefaultPrinter();
    flags_.PrinterReady = false;
    if (settings_.PrinterName.empty())
        return;
    for (const std::string& name : printers) {
        if (name.starts_with(settings_.PrinterName)) {
            currentPrinter_ = name;
            flags_.PrinterReady = true;
        }
    }
}

void PrintQueue::ChoosePrinterByType()
{
    for (const char* type : {"Epson SQ-870", "Epson SQ-870 Scalable", "EPSON  SQ-870"})
        for (const std::string& name : canvas_.Printers())
            if (name.find(type) != std::string::npos)
                currentPrinter_ = name;
}

// ---------------------------------------------------------------------------
// Print-to-file

bool PrintQueue::StartPrintToFile(const std::string& target, CopyOutput::Mode mode)
{
    target_ = target;
    file_.CopyBytesOut = 0;
    printedCount_ = 0;
    file_.DropUnwritten();
    const bool opened = file_.Open(target, mode);
    file_.CopySpaceKB = TargetFreeKB(links_.File, target, dataDir_);
    if (!opened && file_.CopySpaceKB < CopyMinSpaceKB) {
        Status("Diskette Error!!");
        flags_.PrintToFile = false;
        if (links_.File.Beep)
            links_.File.Beep(3);
        return false;
    }
    file_.CopyBufLen = 0;
    file_.CopyBufCap = CopyBufSize;
    flags_.PrintToFile = true;
    Status("On Line");
    if (links_.File.Beep)
        links_.File.Beep(2);
    return true;
}

void PrintQueue::StopPrintToFile()
{
    flags_.PrintToFile = false;
    // The last buffer must reach a target too: one that fails it is changed
    // as during the run, unless the program is closing.
    while (file_.IsOpen() && !Closing() && !file_.Close()) {
        ReportRemovedTarget();
        if (!ChangeCopyDiskette(file_, target_, "Change Diskette, and give new filename!", links_.File, dataDir_))
            break;
    }
    // At close no other target can be asked for: what this one did not
    // keep is at least on record.
    if (!file_.Close() && Closing()) {
        std::string lost = file_.Removed() ? " was removed" : file_.CloseFailed() ? " could not be closed" : "";
        if (file_.Unwritten() > 0)
            lost += (lost.empty() ? ": " : ", ") + std::to_string(file_.Unwritten()) + " bytes not written";
        AppendErrorLog(dataDir_, "Print to file " + target_ + lost);
    }
    // What is still queued does not go on onto paper, now or after a
    // restart; the next print command starts a new queue.
    queue_.PrintQueOpen = false;
    ClearWaitingMarks();
    RemovePrintQueue(dataDir_);
    onPaper_.clear();
    done_ = size_ = 0;
    step_ = NextEntry;
    lines_.clear();
    assembled_.clear();
}

void PrintQueue::CloseOutput()
{
    // The open document goes to the printer now, so its reports count as
    // printed.
    if (!printingLines_)
        EndDoc();
    if (!flags_.PrintToFile)
        return;
    StopPrintToFile();
}

} // namespace kestova
