#include "analysis/BehaviorReload.h"

#include "analysis/MonitorIndex.h"

#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/Paths.h"
#include "platform/ScopedFlag.h"

#include <QDate>

#include <cstdio>
#include <sys/stat.h>
#include <unordered_set>

namespace kestova {

namespace {

QDate DateOf(const std::string& yyyymmdd)
{
    if (!ValidCalendarDate(yyyymmdd))
        return {};
    return QDate::fromString(QString::fromStdString(yyyymmdd), "yyyyMMdd");
}

std::string TextOf(const QDate& date)
{
    return date.toString("yyyyMMdd").toStdString();
}

LineAt ViewLines(const std::vector<std::string>& view)
{
    static const std::string none;
    return [&view](int n) -> const std::string& {
        return n >= 0 && static_cast<std::size_t>(n) < view.size() ? view[static_cast<std::size_t>(n)] : none;
    };
}

bool IsVlrReport(uint16_t rrn)
{
    return rrn == 6080 || rrn == 4791;
}

} // namespace

BehaviorReload::BehaviorReload(BehaviorParts parts, BehaviorIndicator& indicator, bool& busy, BehaviorReloadLinks links)
    : p_(std::move(parts)), indicator_(indicator), busy_(busy), links_(std::move(links)), date_(TodayYYYYMMDD()),
      reloadBox_(reloadLines_, kReloadBoxLimit), reloadBox1_(reloadZoomLines_, BehaviorIndicator::kZoomBoxLimit)
{
}

void BehaviorReload::Refresh()
{
    indicator_.Changed();
}

bool BehaviorReload::CheckDate(const std::string& text)
{
    // Year, month and day as the tolerant conversion reads them.
    const int year = TextToWord(Cut(text, 1, 4));
    const int month = TextToWord(Cut(text, 5, 2));
    const int day = TextToWord(Cut(text, 7, 2));
    const QDate date(year, month, day);
    if (year < 1 || !date.isValid())
        return false;
    date_ = TextOf(date);
    return true;
}

void BehaviorReload::DateDown()
{
    // No day before the first of year 1.
    if (const std::string day = PreviousDayS(date_); ValidCalendarDate(day))
        date_ = day;
    DateEdited();
    indicator_.SetListMode(kReloadList);
    Refresh();
}

void BehaviorReload::DateUp()
{
    if (const QDate date = DateOf(date_); date.isValid() && date.startOfDay() < CurrentClock().Now())
        date_ = NextDayS(date_);
    DateEdited();
    indicator_.SetListMode(kReloadList);
    Refresh();
}

void BehaviorReload::DateEdited()
{
    controls_.ButtonCaption = "Reload";
    // A page change while a reload runs must not offer a second one.
    controls_.ButtonEnabled = !reloading_;
    Refresh();
}

void BehaviorReload::PageShown()
{
    indicator_.SetListMode(kReloadList);
    DateEdited();
}

void BehaviorReload::ZoomReload()
{
    const int selected = reloadBox_.Selected();
    // A zoom asked for while this one fills the list would fill it again
    // behind it.
    if (selected < 0 || zooming_)
        return;
    const ScopedFlag zooming(zooming_);
    indicator_.SetListMode(kReloadZoomList);
    const std::string exchange = Cut(reloadBox_.Lines()[static_cast<std::size_t>(selected)], 21, 18);
    reloadBox1_.Clear();
    // Events run between the lines: a reload or an exchange selection that
    // changes the list meanwhile ends the zoom.
    const uint64_t version = reloadBox_.Version();
    for (std::size_t n = 0; n < reloadBox_.Lines().size(); ++n) {
        const std::string& line = reloadBox_.Lines()[n];
        if (Cut(line, 21, 18) == exchange)
            reloadBox1_.Add(line);
        if (links_.ProcessEvents)
            links_.ProcessEvents();
        if (reloadBox_.Version() != version) {
            reloadBox1_.Clear();
            Refresh();
            return;
        }
    }
    reloadBox1_.SelectLast();
    controls_.ButtonCaption = "Unzoom";
    Refresh();
}

void BehaviorReload::UnzoomReload()
{
    indicator_.SetListMode(kReloadList);
    reloadBox1_.Clear();
    controls_.ButtonCaption = "Zoom";
    Refresh();
}

bool BehaviorReload::ReloadBtnClick(const std::string& dateText)
{
    if (controls_.ButtonCaption == "Unzoom") {
        UnzoomReload();
        return true;
    }
    if (controls_.ButtonCaption == "Zoom") {
        if (reloadBox_.Count() > 0)
            ZoomReload();
        return true;
    }
    if (!CheckDate(dateText))
        return false;
    // The running reload lets events in; one started inside it would empty
    // its list and move the view off the report it is reading.
    if (!reloading_)
        Reload();
    return true;
}

void BehaviorReload::Reload()
{
    behVlrOccupancy_.fill(T_ExchValue_rec());
    // A line or SSF a cancelled reload left waiting is not this reload's.
    behQuarterHourValue_.fill(T_ExchValue_rec());
    // The rows append to the file of any spelling, so that is the one to go.
    if (DoBhiOverView)
        if (const auto overview = FindPathNoCase(BhiFolder(p_.DataDir), "Overview.TXT"))
            std::remove(overview->c_str());

    busy_ = true;
    reloading_ = true;
    controls_.SelectVisible = false;
    controls_.CancelVisible = true;
    cancel_ = false;
    selecting_ = false;
    indicator_.SetListMode(kReloadList);
    if (links_.ReturnOnline)
        links_.ReturnOnline();
    indicator_.BringToFront();
    controls_.ButtonEnabled = false;
    controls_.DateEnabled = false;

    const std::string date = date_;
    const std::string indexFile = ReportIndexFile(DayFolder(p_.DataDir, date), date);
    controls_.ListGrey = true;
    reloadBox_.Clear();
    if (links_.ViewCommandsEnabled)
        links_.ViewCommandsEnabled(false);
    Refresh();

    // The controls come back on every way out, an unreadable index included.
    bool completed = false;
    try {
        struct stat st {};
        // The pop-up's reload list keeps its own day: its lines are not
        // this day's, and the store renumbers them by that day.
        if (::stat(indexFile.c_str(), &st) == 0) {
            const uint8_t exchange = links_.CurrentExchange ? links_.CurrentExchange() : 0;
            // The events let in may also take the window away (the viewer
            // closing): the reload has nothing left to fill then.
            const auto stopped = [this] { return cancel_ || (p_.WindowOpen && !p_.WindowOpen()); };
            // False once the reload is to stop.
            const auto reloadRecord = [&](const T_ReportIndex_rec& rec) {
                if (links_.ProcessEvents)
                    links_.ProcessEvents();
                if (stopped())
                    return false;
                if ((rec.Rrn == 35 || IsVlrReport(rec.Rrn)) && (exchange == 0 || rec.Exchange == exchange)) {
                    const std::vector<std::string>* view = links_.ShowReport ? links_.ShowReport(rec) : nullptr;
                    if (stopped())
                        return false;
                    if (view) {
                        if (rec.Rrn == 35)
                            GetBehaviorValues(rec, *view);
                        else
                            GetVlrOccupancy(rec, *view);
                    }
                }
                return !stopped();
            };
            // Reports stored meanwhile are reached too: the day index is read
            // to its end as it then stands, and again while that finds a
            // report not read yet, since one of an earlier time goes in before
            // the place reached and moves the later ones on by one.
            std::unordered_set<uint64_t> done;
            completed = true;
            for (bool found = true; found && completed;) {
                found = false;
                for (int32_t n = 0; completed && n < IndexRecordCount(indexFile); ++n) {
                    const std::optional<T_ReportIndex_rec> rec = ReadIndexRecord(indexFile, n);
                    if (!rec)
                        break;
                    if (!done.insert(StoredEntryKey(*rec)).second)
                        continue;
                    found = true;
                    completed = reloadRecord(*rec);
                }
            }
        }
        // A cancelled reload leaves the Current list as it was: it would
        // lose the day's later lines.
        if (completed && date == TodayYYYYMMDD() && (!links_.CurrentExchange || links_.CurrentExchange() == 0)) {
            BehaviorList& current = indicator_.BehaviorBox();
            current.Clear();
            for (const std::string& line : reloadBox_.Lines())
                current.Add(line);
            current.SelectLast();
        }
    } catch (...) {
        RecordException("ReloadBtnClick", std::current_exception());
    }
    controls_.CancelVisible = false;
    if (links_.ViewCommandsEnabled)
        links_.ViewCommandsEnabled(true);
    controls_.ListGrey = false;
    if (reloadBox_.Count() > 2 && !selecting_)
        controls_.ButtonCaption = "Zoom";
    controls_.ButtonEnabled = true;
    controls_.SelectVisible = true;
    controls_.DateEnabled = true;
    busy_ = false;
    reloading_ = false;
    Refresh();
}

void BehaviorReload::ExchangeSelectClick()
{
    selecting_ = true;
    cancel_ = true;
    if (links_.SelectExchange)
        links_.SelectExchange();
    if (links_.ReturnOnline)
        links_.ReturnOnline();
    indicator_.BringToFront();
    controls_.ButtonCaption = "Reload";
    controls_.ButtonEnabled = true;
    controls_.CancelVisible = false;
    indicator_.SetListMode(kReloadList);
    selecting_ = false;
    reloadBox_.Clear();
    busy_ = false;
    Refresh();
}

void BehaviorReload::GetVlrOccupancy(const T_ReportIndex_rec& rec, const std::vector<std::string>& view)
{
    if (rec.Exchange >= ExchangeCount)
        return;
    const LineAt line = ViewLines(view);
    int offset = -1;
    for (int n = 12; n <= 14; ++n) {
        if (Cut(line(n), 8, 16) == "TOTAL NUMBER SUB")
            offset = n - 12;
    }
    if (offset >= 0)
        behVlrOccupancy_[rec.Exchange] = ReadVlrOccupancy(line, offset);
}

void BehaviorReload::GetBehaviorValues(const T_ReportIndex_rec& rec, const std::vector<std::string>& view)
{
    if (rec.Rrn != 35 || rec.Lines <= 17 || rec.Exchange >= ExchangeCount)
        return;
    try {
        const LineAt line = ViewLines(view);
        const int last = static_cast<int>(view.size()) - 1;
        T_ExchValue_rec& waiting = behQuarterHourValue_[rec.Exchange];

        int section = -1;
        if (Cut(line(9), 8, 21) == "RESULTS OF GEN - STAT")
            section = 0;
        else if (Cut(line(10), 8, 21) == "RESULTS OF GEN - STAT")
            section = 1;
        bool has732 = false;
        for (int n = 16; n <= last; ++n)
            has732 = has732 || Cut(line(n), 10, 8) == "732 SSF ";
        if (section >= 0 && has732) {
            if (const std::optional<int64_t> ssf = SsfPercent(line, 16, last)) {
                const std::string t = SsfQuarter(line(0));
                const std::string& when = line(section);
                const std::string* name = rec.Exchange == 0 ? nullptr : &p_.ExchangeNames[rec.Exchange];
                // No warning here; only a line of ReloadBox counts as found.
                PairSsfValue(waiting, FittedNumber(*ssf, 3), t, Cut(when, 35, 4), Cut(when, 23, 10), name,
                             reloadBox_, reloadBox1_);
            }
        }

        int offset = -1;
        if (Cut(line(17), 10, 16) == BehaviorIndexMark)
            offset = 0;
        else if (Cut(line(18), 10, 16) == BehaviorIndexMark)
            offset = 1;
        if (offset < 0)
            return;
        const BehaviorCounters counters = CountBehaviorCounters(line, 16 + offset, rec.Lines - 3 + offset);
        if (!counters.Enough())
            return;
        const std::string& when = line(offset);
        std::string text = MakeBehaviorLine(waiting, when, line(0), counters.Total,
                                            counters.Bhi(p_.Settings.BehaviorValLimited), behVlrOccupancy_[rec.Exchange]);
        reloadBox_.Add(text);
        reloadBox_.SelectLast();
        if (DoBhiOverView && counters.Total > 0)
            AppendStatisticsRecords(folders_, BhiFolder(p_.DataDir), "Overview.TXT", OverviewRow(text, counters) + "\r\n",
                                    OverviewHeader() + "\r\n");
        Refresh();
    } catch (...) {
        RecordException("GetBehaviorValuesB", std::current_exception());
    }
}

} // namespace kestova
