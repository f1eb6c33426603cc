#pragma once
// What the report store announces. The store knows nothing of the parts of
// the viewer that react to a new report (pop-up list, call-out, analysis,
// report server, view, print queue): each implements one of these small
// interfaces and is registered with the store by the program that composes
// them, in the manner of ReportSink.

#include "core/store/ReportIndex.h"
#include "core/store/StoreFormat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestova {

class TThreadStringList;

// A report that passed the store's guards, written or not. Listeners are told
// in the order they were registered, inside the store's call.
struct StoredReport {
    const T_ReportIndex_rec& IndexRecNew;
    // The store's list, as the handlers take it (a date-time error line on top
    // when the header failed the date test); a handler may widen a line in it
    // for the handlers after it.
    TThreadStringList& ReportLines;
    // The same lines, read once by the store.
    const std::vector<std::string>& Lines;
    int32_t RecNo = -1;  // where the record ended up in the day index; -1: not written
    bool MnemPopUpHit = false;
    uint8_t RrnCallOut = 0;  // the report number's call-out flag
    // The header failed the date test: ReportLines has the store's line on top.
    bool DateTimeError = false;
    // Written by the call-out step when the report starts a call-out; read by
    // the report server's feed, which runs after it.
    bool CallOutReport = false;

    bool Written() const { return RecNo >= 0; }
};

class StoredReportListener {
public:
    virtual ~StoredReportListener() = default;
    virtual void ReportStored(StoredReport& report) = 0;
    // A report announced unwritten because the store kept it is written now,
    // at report.RecNo; it is not announced again, so what only a written
    // report gets follows here.
    virtual void KeptReportWritten(StoredReport& /*report*/) {}
};

// A new record was placed in time order: the records AppendedAt-1 down to
// RecNo of that day moved up by one. Every list that holds record numbers of
// the day renumbers itself from this.
struct IndexMove {
    std::string Day;  // yyyymmdd
    int32_t RecNo = 0;       // where the new record landed
    int32_t AppendedAt = 0;  // where it was appended
    // The print-queue entries of the records that moved, with their new numbers.
    std::vector<PrintQueueMove> PrintQueueMoves;

    bool Moved() const { return RecNo < AppendedAt; }
};

class IndexMovedListener {
public:
    virtual ~IndexMovedListener() = default;
    virtual void IndexMoved(const IndexMove& move) = 0;
};

// The report monitor's place in the store: it sees every report's day and
// every data entry before its index record exists.
class DataEntryListener {
public:
    virtual ~DataEntryListener() = default;
    // Every report that got its folders, before the write decision.
    virtual void StoreDay(const std::string& today) = 0;
    // After the data entry is written, before its index record is appended.
    virtual void EntryWritten(const T_ReportIndex_rec& rec, const std::string& date, const std::string& dayFolder,
                              const TThreadStringList& lines) = 0;
};

// What the store reads of the report view and the queues.
class ViewerActivity {
public:
    virtual ~ViewerActivity() = default;
    virtual bool ViewMode() const = 0;        // stored reports are shown
    virtual bool CopyActive() const = 0;      // a copy run works off its queue
    virtual bool QueuesClearing() const = 0;  // a print or copy queue is being cleared
    virtual bool PrintQueueOpen() const = 0;  // the print queue has records to work off
};

} // namespace kestova
