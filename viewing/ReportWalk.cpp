#include "viewing/ReportWalk.h"

#include "core/Mnemonics.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "core/store/DayStore.h"
#include "core/store/Housekeeping.h"
#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/FileLock.h"
#include "viewing/ViewState.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>

namespace kestova {

namespace {

constexpr const char* NoReportsFound = "No Reports Found !!!\r\n";

void SetIoResult(bool ok)
{
    LastIoResult = ok ? 0 : static_cast<int16_t>(errno ? errno : EIO);
}

// A record without a date (never written, or a hole in the file) names no
// report.
bool HasDate(const T_ReportIndex_rec& rec)
{
    return rec.DateText().find_first_not_of("0 ") != std::string::npos;
}

} // namespace

// The day index, open read-only for the length of one walk. Errors are kept
// in LastIoResult; a failed read leaves the record as it was and says so.
class ReportWalker::IndexFile {
public:
    bool Open(const std::string& path)
    {
        fd_.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        SetIoResult(fd_.ok());
        return fd_.ok();
    }
    void Close() { fd_.Reset(); }
    // The defragmentation may have put a fresh copy in the index's place
    // while events ran; what is stored from then on goes into the copy.
    void FollowReplacement(const std::string& path)
    {
        if (!fd_.ok() || SameFile(fd_.get(), path))
            return;
        FileHandle fresh(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (fresh.ok())
            fd_ = std::move(fresh);
    }
    bool IsOpen() const { return fd_.ok(); }
    // Records in the file now; the store and the collector append meanwhile.
    int32_t Count() const
    {
        struct stat st {};
        if (!fd_.ok() || ::fstat(fd_.get(), &st) != 0)
            return 0;
        return static_cast<int32_t>(st.st_size / static_cast<off_t>(sizeof(T_ReportIndex_rec)));
    }
    bool Read(int32_t recNo, T_ReportIndex_rec& rec) const
    {
        if (!fd_.ok() || recNo < 0)
            return false;
        T_ReportIndex_rec read;
        const bool ok = PReadAll(fd_.get(), &read, sizeof read,
                                 static_cast<off_t>(recNo) * static_cast<off_t>(sizeof read));
        SetIoResult(ok);
        if (ok)
            rec = read;
        return ok;
    }
    // Where the report rec, last seen at from, stands now: the collector
    // files late reports before it without telling the view. -1 when it is
    // not found.
    int32_t Find(int32_t from, const T_ReportIndex_rec& rec) const
    {
        const int32_t count = Count();
        T_ReportIndex_rec at;
        for (int32_t n = std::max(from, 0); n < count; ++n) {
            if (Read(n, at) && SameStoredEntry(at, rec))
                return n;
        }
        return -1;
    }

private:
    FileHandle fd_;
};

ReportWalker::ReportWalker(ViewState& view, std::string dataDir, ViewerSettings& settings,
                           const ClassificationTables& tables, WalkLinks links)
    : view_(view), dataDir_(std::move(dataDir)), settings_(settings), tables_(tables), links_(std::move(links))
{
}

bool ReportWalker::Infilter(const T_ReportIndex_rec& rec, bool showWith00)
{
    try {
        const ViewState& v = view_;
        const int group = RrnToType(tables_, rec.Rrn).Group;  // the table's group, not the record's
        const bool exchangeMatches = v.CurrentExchange == 0 || v.CurrentExchange == rec.Exchange;
        bool pass = v.CurrentFilter == 0 && v.CurrentExchange == 0;
        if (group == 0) {
            if (showWith00 && exchangeMatches)
                pass = true;
        } else if (exchangeMatches) {
            // A group past the mask has no character to pass it by: no filter
            // lets it through, and no filter chosen shows every group.
            const auto g = static_cast<std::size_t>(group);
            if (g <= v.CurrentFilterMask.size() ? v.CurrentFilterMask[g - 1] == '1' : v.CurrentFilter == 0)
                pass = true;
        }
        if (!pass)
            return false;
        const std::string date = rec.DateText();
        view_.Nav.DataFileName = DataFolderOf(rec);
        struct stat st {};
        const std::string dataFile = ReportDataFile(view_.Nav.DataFileName, date, rec.Group);
        if (::stat(dataFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        const std::string rrn = LongToText(rec.Rrn, 5, true);
        return rrn == "00000" || !links_.Excluded || !links_.Excluded(rrn);
    } catch (...) {
        RecordException("Infilter", std::current_exception());
        return false;
    }
}

void ReportWalker::FollowMovedRecord(DayNavigation& nav) const
{
    IndexFile index;
    if (!HasDate(nav.IndexRecView) || !index.Open(ReportIndexFile(nav.CurrentDayFolder, nav.CurrentDay)))
        return;
    if (const int32_t n = index.Find(nav.CurrentRecNo, nav.IndexRecView); n > nav.CurrentRecNo) {
        nav.CurrentRecNo = n;
        nav.LastRecNo = index.Count() - 1;
    }
}

std::string ReportDataFolder(const std::string& dataDir, const std::string& yyyymmdd, uint8_t exchange, uint8_t flags,
                             const ClassificationTables& tables)
{
    return ExchangeDataFolder(DayFolder(dataDir, yyyymmdd), exchange, flags, tables.ExchangeNames);
}

std::string ReportDataFolder(const std::string& dataDir, const T_ReportIndex_rec& rec,
                             const ClassificationTables& tables)
{
    return ReportDataFolder(dataDir, rec.DateText(), rec.Exchange, rec.Flags, tables);
}

std::string ReportWalker::DataFolderOf(const T_ReportIndex_rec& rec) const
{
    return ReportDataFolder(dataDir_, rec, tables_);
}

void ReportWalker::WriteTerminal(const std::string& text)
{
    if (links_.WriteLine)
        links_.WriteLine(text);
}

void ReportWalker::GetReportFromFile(bool backward, bool fromLatest)
{
    if (settings_.Halvik)
        settings_.ShowWith00 = true;
    if ((links_.ProgramClosing && links_.ProgramClosing()) || view_.GetReportBusy)
        return;
    view_.GetReportBusy = true;
    // The lock is given back and the busy flag cleared however the walk ends.
    struct Finish {
        ReportWalker& w;
        ~Finish()
        {
            w.view_.GetReportBusy = false;
            try {
                if (w.links_.LockDayStore)
                    w.links_.LockDayStore(false);
            } catch (...) {
                RecordException("GetReportFromFile", std::current_exception());
            }
        }
    } finish{*this};
    try {
        // Taken before the lock: keys run while the walk waits for it, and
        // one that stops the search then must stop this walk too.
        const bool searching = view_.SearchMode;
        view_.SearchAbort = false;
        if (links_.LockDayStore)
            links_.LockDayStore(true);
        Walk(backward, fromLatest, searching);
        if (view_.WalkToNewestPending && !(links_.ProgramClosing && links_.ProgramClosing())) {
            view_.WalkToNewestPending = false;
            view_.SearchAbort = false;
            Walk(true, true, view_.SearchMode);
        }
    } catch (...) {
        RecordException("GetReportFromFile", std::current_exception());
    }
}

void ReportWalker::Walk(bool backward, bool fromLatest, bool startedSearching)
{
    ViewState& v = view_;
    DayNavigation& nav = v.Nav;
    const bool startedFromLatest = fromLatest;
    const bool startedViewing = v.ViewMode;
    // A key pressed or a report stored while the walk lets events run moves
    // the direction on; the end found then is not that key's to mark.
    const int16_t navDirection = v.NavDirection;
    if (v.SearchMode && links_.BeginSearchWalk)
        links_.BeginSearchWalk();

    v.ViewDirection = backward;
    bool shown = v.SearchMode;
    // Record numbers count per day: a new day has read none of its records.
    constexpr int32_t NoneRead = INT32_MIN;
    int32_t lastRead = NoneRead;
    bool end = false;
    v.ViewLineNo = 1;
    const std::string today = TodayYYYYMMDD();
    const bool pastNewest = !pastNewestFolder_.empty() && pastNewestFolder_ == nav.CurrentDayFolder
                            && SameStoredEntry(pastNewestRec_, nav.IndexRecView);
    pastNewestFolder_.clear();
    IndexFile index;
    const auto openDay = [&] {
        nav.DayIndexFile = ReportIndexFile(nav.CurrentDayFolder, nav.CurrentDay);
        return index.Open(nav.DayIndexFile);
    };

    // No day has an index: a search ends here as at the end of the store,
    // or every idle pass would walk it again and say so on the terminal.
    const auto noReports = [&] {
        WriteTerminal(NoReportsFound);
        v.SearchFlag = false;
        if (startedSearching && links_.EndSearchWalk)
            links_.EndSearchWalk();
    };

    if (fromLatest) {
        nav.CurrentDay = today;
        nav.CurrentDayFolder = DayFolder(dataDir_, today);
    }
    openDay();
    if (fromLatest && !index.IsOpen()) {
        if (PreviousDay(nav, dataDir_)) {
            openDay();
        } else {
            noReports();
            v.LastWalkShown = !shown;
            return;
        }
    }
    if (!index.IsOpen()) {
        // Nothing is shown; the next walk starts at the end of the earlier day.
        if (PreviousDay(nav, dataDir_)) {
            if (openDay()) {
                nav.LastRecNo = index.Count() - 1;
                // Just past the newest going back, so that the next walk
                // reads that one first instead of passing over it.
                nav.CurrentRecNo = backward ? nav.LastRecNo + 1 : nav.LastRecNo;
                if (backward) {
                    pastNewestFolder_ = nav.CurrentDayFolder;
                    pastNewestRec_ = nav.IndexRecView;
                }
            }
        } else {
            noReports();
        }
        v.LastWalkShown = !shown;
        return;
    }
    // The report on the screen, when it is the one at from, moves to to with
    // the walk's place.
    const auto followScreen = [&](int32_t from, int32_t to) {
        const bool onScreen = v.ShownRecNo == from && v.ShownDayFolder == nav.CurrentDayFolder;
        if (v.ScreenNav.CurrentRecNo == from && v.ScreenNav.CurrentDay == nav.CurrentDay
            && (onScreen || SameStoredEntry(v.ScreenNav.IndexRecView, nav.IndexRecView)))
            v.ScreenNav.CurrentRecNo = to;
        if (onScreen)
            v.ShownRecNo = to;
    };
    // The walk starts on the record of IndexRecView, so the collector moving
    // it before the first read can be followed.
    bool startsOnView = false;
    if (fromLatest) {
        nav.LastRecNo = index.Count() - 1;
        nav.CurrentRecNo = nav.LastRecNo;
    } else {
        // Just past the newest record, where a walk from a day whose index is
        // gone left the view: past the newest as it is now, since the store
        // may have filed late reports into the day meanwhile. (F5 and F6 also
        // start just past the report they want; that place stays.)
        if (backward && pastNewest && nav.LastRecNo >= 0 && nav.CurrentRecNo > nav.LastRecNo) {
            nav.LastRecNo = index.Count() - 1;
            nav.CurrentRecNo = nav.LastRecNo + 1;
        }
        // The report on the screen, or the one the last walk left the view on
        // while nothing has moved it since: the walk goes on from where it
        // stands now, or it would skip one report or show it again.
        const bool onScreen = v.ShownRecNo == nav.CurrentRecNo && v.ShownDayFolder == nav.CurrentDayFolder;
        const bool leftThere = v.WalkLeft.RecNo == nav.CurrentRecNo && v.WalkLeft.LastRecNo == nav.LastRecNo
                               && leftDayFolder_ == nav.CurrentDayFolder && SameStoredEntry(leftRec_, nav.IndexRecView);
        const int32_t n = (onScreen || leftThere) && HasDate(nav.IndexRecView)
                              ? index.Find(nav.CurrentRecNo, nav.IndexRecView)
                              : -1;
        if (n >= 0)
            startsOnView = true;
        if (n >= 0 && n > nav.CurrentRecNo) {
            followScreen(nav.CurrentRecNo, n);
            nav.CurrentRecNo = n;
            nav.LastRecNo = index.Count() - 1;
        }
    }

    const T_ReportIndex_rec savedRec = nav.IndexRecView;
    v.WalkReturn = {nav.CurrentDay, nav.CurrentRecNo, nav.LastRecNo};
    const std::string savedDayFolder = nav.CurrentDayFolder;

    bool passed = false;
    bool givenWay = false;
    bool toScreen = false;
    bool viewLeft = false;
    bool displayed = false;
    for (;;) {
        do {
            if (++v.WalkYieldCount > WalkYieldRecords) {
                // No sleep here: a search walks back to back while it has work.
                const int32_t before = nav.CurrentRecNo;
                const uint32_t placed = v.PlacedElsewhere;
                if (links_.ProcessEvents)
                    links_.ProcessEvents();
                else
                    QCoreApplication::processEvents();
                v.WalkYieldCount = 0;
                // The viewer closed meanwhile: the rest of the store is not
                // walked, nor anything shown.
                if (links_.ProgramClosing && links_.ProgramClosing())
                    return;
                // Another window put a report of its own on the screen meanwhile:
                // the view stays there, neither this walk's find nor its start.
                if (v.PlacedElsewhere != placed) {
                    givenWay = true;
                    break;
                }
                index.FollowReplacement(nav.DayIndexFile);
                // Where the walk stands: the record it read last, or before
                // its first read the one it starts from.
                const bool beforeFirstRead = lastRead == NoneRead && startsOnView;
                const bool onLastRead = lastRead == before;
                // A record stored meanwhile before the one last read moved it up.
                if (onLastRead)
                    lastRead = nav.CurrentRecNo;
                // The collector moves it without telling the view, also past
                // where the viewer's store has moved it.
                const int32_t place = beforeFirstRead || onLastRead ? nav.CurrentRecNo : -1;
                T_ReportIndex_rec at;
                if (place >= 0 && index.Read(place, at) && !SameStoredEntry(at, nav.IndexRecView)) {
                    if (const int32_t n = index.Find(place, nav.IndexRecView); n > place) {
                        if (beforeFirstRead)
                            followScreen(place, n);
                        else
                            lastRead = n;
                        nav.CurrentRecNo = n;
                        nav.LastRecNo = index.Count() - 1;
                    }
                }
            }
            if (fromLatest) {
                // Just past the newest record, so that the first backward step
                // reads the newest one itself.
                nav.LastRecNo = index.Count() - 1;
                nav.CurrentRecNo = backward ? nav.LastRecNo + 1 : nav.LastRecNo;
            }
            if (!backward) {
                if (nav.CurrentRecNo < nav.LastRecNo + 1)
                    ++nav.CurrentRecNo;
                if (nav.CurrentRecNo > nav.LastRecNo) {
                    nav.LastRecNo = index.Count() - 1;  // the store may have appended
                    if (nav.CurrentRecNo > nav.LastRecNo && nav.CurrentRecNo != lastRead) {
                        if (nav.CurrentDay == NextDayS(today) || !NextDay(nav, dataDir_, tables_.ExchangeNames)) {
                            end = true;
                            if (nav.CurrentRecNo > 0)
                                --nav.CurrentRecNo;
                        } else {
                            index.Close();
                            openDay();
                            nav.CurrentRecNo = 0;
                            nav.LastRecNo = index.Count() - 1;
                            lastRead = NoneRead;
                        }
                    }
                }
            } else if (nav.CurrentRecNo > 0) {
                --nav.CurrentRecNo;
            } else if (PreviousDay(nav, dataDir_)) {
                index.Close();
                openDay();
                nav.LastRecNo = index.Count() - 1;
                nav.CurrentRecNo = nav.LastRecNo;
                lastRead = NoneRead;
            } else {
                end = true;
            }

            if (nav.CurrentRecNo == lastRead) {
                end = true;
            } else {
                // A day index that shrank under the walk (a rewrite by the
                // collector or the defragmentation) is caught here.
                nav.LastRecNo = index.Count() - 1;
                if (nav.CurrentRecNo > nav.LastRecNo)
                    nav.CurrentRecNo = nav.LastRecNo;
                lastRead = nav.CurrentRecNo;
                const bool read = index.Read(nav.CurrentRecNo, nav.IndexRecView);
                v.IndexRecLast = nav.IndexRecView;
                fromLatest = false;
                nav.DataFileName = DataFolderOf(nav.IndexRecView);
                // A record that could not be read is not the one the view had.
                passed = read && Infilter(nav.IndexRecView, settings_.ShowWith00);
            }
        } while (!passed && !end && !v.SearchAbort);
        if (givenWay)
            break;
        const bool sameReport = v.ShownRecNo == nav.CurrentRecNo && v.ShownDayFolder == nav.CurrentDayFolder;
        // A search that runs off the end of the store, or is stopped inside a
        // walk, goes back to the report on the screen, not to the last one it
        // searched nor on to the next one; the store goes on past that report,
        // so the keys are not spent.
        toScreen = startedSearching && (end || v.SearchAbort) && !v.ScreenNav.CurrentDay.empty();
        // Esc or the time-out left the view while the walk let events run: the
        // walk goes back to where it started and puts nothing on the hidden view.
        viewLeft = startedViewing && !v.ViewMode;
        displayed = passed && !sameReport && HasDate(nav.IndexRecView) && !viewLeft && !toScreen;
        if (!displayed)
            break;
        shown = links_.DisplayReport && links_.DisplayReport(nav.IndexRecView);
        // Not searching, yet not shown: the report could not be read. The
        // view must not stand on it while the screen shows another, so the
        // walk goes on past it as a search does.
        if (!shown || v.SearchMode)
            break;
        shown = false;
        passed = false;
    }

    if (displayed && !shown && links_.ReportShown)
        links_.ReportShown();
    if (givenWay) {
        leftDayFolder_ = nav.CurrentDayFolder;
        v.WalkLeft = {nav.CurrentDay, nav.CurrentRecNo, nav.LastRecNo};
        leftRec_ = nav.IndexRecView;
        v.LastWalkShown = true;
        return;
    }
    if (!displayed && !viewLeft) {
        if (end && !toScreen && v.NavDirection == navDirection) {
            if (v.NavDirection == 8)
                v.AtFirstReport = true;
            if (v.NavDirection == 9)
                v.AtLastReport = true;
        }
        v.ShownRecNo = -1;
        v.ShownDayFolder = nav.CurrentDayFolder;
        v.SearchFlag = false;
        if (links_.EndSearchWalk)
            links_.EndSearchWalk();
    }

    if ((end || v.SearchAbort) && links_.EndSearchWalk)
        links_.EndSearchWalk();
    if (toScreen) {
        const DayNavigation& screen = v.ScreenNav;
        nav.IndexRecView = screen.IndexRecView;
        nav.CurrentRecNo = screen.CurrentRecNo;
        nav.CurrentDay = screen.CurrentDay;
        nav.CurrentDayFolder = screen.CurrentDayFolder;
        nav.DayIndexFile = ReportIndexFile(screen.CurrentDayFolder, screen.CurrentDay);
        nav.LastRecNo = screen.LastRecNo;
        nav.DataFileName = DataFolderOf(screen.IndexRecView);
    } else if (!(displayed && !shown) && (!passed || end || v.SearchAbort || viewLeft)) {
        // A report the walk showed is where it stands, end or not; gone back
        // from there, the start would be shown a second time in one walk.
        nav.IndexRecView = savedRec;
        nav.CurrentRecNo = v.WalkReturn.RecNo;
        nav.CurrentDay = v.WalkReturn.Day;
        nav.CurrentDayFolder = savedDayFolder;
        nav.DayIndexFile = ReportIndexFile(savedDayFolder, nav.CurrentDay);
        nav.LastRecNo = v.WalkReturn.LastRecNo;
        // The data folder too, or the report shown again would be looked
        // for where the last record examined lies.
        nav.DataFileName = DataFolderOf(savedRec);
        // The collector may have filed reports before it while events ran,
        // without telling the view; only a start on the report itself is
        // its place (F5 starts just past the chosen time).
        if (startsOnView) {
            FollowMovedRecord(nav);
            v.WalkReturn.RecNo = nav.CurrentRecNo;
            v.WalkReturn.LastRecNo = nav.LastRecNo;
        }
        if (!startedFromLatest && !viewLeft && HasDate(savedRec) && links_.DisplayReport)
            links_.DisplayReport(savedRec);
    }
    leftDayFolder_ = nav.CurrentDayFolder;
    v.WalkLeft = {nav.CurrentDay, nav.CurrentRecNo, nav.LastRecNo};
    leftRec_ = nav.IndexRecView;
    v.LastWalkShown = !shown;
}

} // namespace kestova
