#pragma once
// The one way a complete report leaves an intake (main port, multi-port pump,
// file import): the report store of the viewer, or a test double.

#include <cstdint>

namespace kestova {

class TThreadStringList;

class ReportSink {
public:
    virtual ~ReportSink() = default;

    // While set, a completed report must wait in its list and the intake
    // marks it pending; the idle scheduler stores it later.
    virtual bool StoreBlocked() const = 0;

    // Stores the report in lines (line 0 the header). presetFlags are the
    // intake's index flags: 00h normally, 02h when the next STX ended the
    // report, 10h at a silence end. The list is empty afterwards when the
    // store ran to its end; a guard (closing, blocked, two lines or fewer)
    // leaves it as it was.
    virtual void PutReportInFile(TThreadStringList& lines, uint8_t presetFlags) = 0;

    // After PutReportInFile: the report could not be written for a reason
    // that may pass (a full disk, a folder that cannot be made). The store
    // left its lines in the list to be offered again, and the report is not
    // acknowledged meanwhile.
    virtual bool ReportKept() const { return false; }

    // After PutReportInFile: the report can never be stored (more lines than
    // an entry counts, a data file at its size limit); it is dropped.
    virtual bool ReportRefused() const { return false; }

    // After PutReportInFile: the store failed on the report with an
    // exception before it was written, and caught it itself; it is dropped.
    virtual bool ReportFailed() const { return false; }

    // An intake that stores several reports in one go brackets them with a
    // pass, so that the store locks the day's files once for all of them
    // rather than for each report. Passes may nest; a store outside any pass
    // is whole on its own.
    virtual void BeginStorePass() {}
    virtual void EndStorePass() {}
};

// A store pass for the life of the object, of a sink or of anything else
// that has the two steps.
template <class Passes>
class StorePass {
public:
    explicit StorePass(Passes& passes) : passes_(passes) { passes_.BeginStorePass(); }
    ~StorePass() { passes_.EndStorePass(); }
    StorePass(const StorePass&) = delete;
    StorePass& operator=(const StorePass&) = delete;

private:
    Passes& passes_;
};

} // namespace kestova
