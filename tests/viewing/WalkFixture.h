#pragma once
// A day store written by the real writers (the viewer's store in each of its
// forms, the collector's store, the shared entry writer) and a walker over
// it whose report display and exclusion list are recording stand-ins.

#include "core/ThreadStringList.h"
#include "service/store/CollectorStore.h"
#include "tests/core/store/ReportStoreFixture.h"
#include "viewing/ReportWalk.h"
#include "viewing/ViewIndexFollower.h"
#include "viewing/ViewState.h"

#include <functional>
#include <ostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kestova::test {

struct IdleActivity final : ViewerActivity {
    bool ViewMode() const override { return true; }
    bool CopyActive() const override { return false; }
    bool QueuesClearing() const override { return false; }
    bool PrintQueueOpen() const override { return false; }
};

class WalkFixture : public ReportStoreFixture {
public:
    // What the display stand-in was handed: the record's day and number,
    // and the header of the report read back from the view's data folder.
    struct Shown {
        std::string day;
        int32_t recNo;
        std::string header;
        bool operator==(const Shown&) const = default;
        friend void PrintTo(const Shown& s, std::ostream* os) { *os << s.day << "/" << s.recNo << " " << s.header; }
    };

protected:

    void SetUp() override
    {
        ReportStoreFixture::SetUp();
        MakeStore(activity_);
        // The view's record numbers follow the store's inserts, as in the viewer.
        follower_ = std::make_unique<ViewIndexFollower>(dataDir_, view_);
        store_->AddListener(*follower_);
        collector_ = std::make_unique<CollectorStore>(CollectorStoreSettings{dataDir_}, tables_);
    }

    // Stores a report of exchange NORTH through the viewer's store on the
    // clock's day.
    void PutViewer(const std::string& date, const std::string& time, int rrn)
    {
        SetDay(date);
        Put({HeaderLine("NORTH", Dashed(date), time), Alarm(rrn), "LINE ==== OF       TEXT"});
    }
    // The same through the collector's store (packed, named sub-folder).
    void PutCollector(const std::string& date, const std::string& time, int rrn)
    {
        SetDay(date);
        TThreadStringList list;
        for (const std::string& l : {std::string("\x02"), HeaderLine("NORTH", Dashed(date), time), Alarm(rrn),
                                     std::string("COLLECTED TEXT"), std::string("END\x03"), std::string(),
                                     std::string()})
            list.Add(l);
        collector_->PutReportInFile(list);
    }
    void SetDay(const std::string& date)
    {
        clock_.Set(QDateTime(QDate::fromString(QString::fromStdString(date), "yyyyMMdd"), QTime(23, 0)));
    }
    static std::string Dashed(const std::string& date)
    {
        return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
    }

    ReportWalker& Walker()
    {
        if (!walker_) {
            WalkLinks links;
            links.DisplayReport = [this](const T_ReportIndex_rec& rec) { return Display(rec); };
            links.Excluded = [this](const std::string& rrn) {
                excludedAsked_.push_back(rrn);
                return excluded_.count(rrn) > 0;
            };
            links.LockDayStore = [this](bool request) {
                locks_ += request ? "+" : "-";
                if (onLock_)
                    onLock_(request);
            };
            links.WriteLine = [this](const std::string& text) { terminal_ += text; };
            links.ProcessEvents = [this] {
                ++yields_;
                if (onYield_)
                    onYield_();
            };
            links.ProgramClosing = [this] { return closing_; };
            links.BeginSearchWalk = [this] { ++searchWindowShown_; };
            links.EndSearchWalk = [this] { ++searchWindowHidden_; };
            walker_ = std::make_unique<ReportWalker>(view_, dataDir_, settings_, tables_, std::move(links));
        }
        return *walker_;
    }

    // As the real display does: the record goes on the screen unless a
    // search finds nothing in it.
    bool Display(const T_ReportIndex_rec& rec)
    {
        const std::string date = rec.DateText();
        const auto lines = ReadReportEntry(ReportDataFile(view_.Nav.DataFileName, date, rec.Group), rec);
        std::string header = lines && !lines->empty() ? lines->front() : "<unreadable>";
        // The header's time, enough to tell the reports apart.
        if (header.size() >= 42)
            header = header.substr(34, 8);
        shown_.push_back({view_.Nav.CurrentDay, view_.Nav.CurrentRecNo, header});
        if (onDisplay_)
            onDisplay_(rec);
        if (searchMisses_)
            return true;
        view_.ShownRecNo = view_.Nav.CurrentRecNo;
        view_.ShownDayFolder = view_.Nav.CurrentDayFolder;
        return false;
    }

    // The keys' steps (their flags as the keys set them).
    void F8(bool enter = false)
    {
        view_.NavDirection = 8;
        Walker().GetReportFromFile(true, enter);
    }
    void F9()
    {
        view_.NavDirection = 9;
        Walker().GetReportFromFile(false, false);
    }
    Shown LastShown() const { return shown_.empty() ? Shown{"<none>", -2, ""} : shown_.back(); }

    ViewState view_;
    IdleActivity activity_;
    std::unique_ptr<ViewIndexFollower> follower_;
    std::unique_ptr<CollectorStore> collector_;
    std::unique_ptr<ReportWalker> walker_;
    std::vector<Shown> shown_;
    std::set<std::string> excluded_;
    std::vector<std::string> excludedAsked_;
    std::string locks_;
    std::string terminal_;
    int yields_ = 0;
    int searchWindowShown_ = 0;
    int searchWindowHidden_ = 0;
    bool searchMisses_ = false;
    bool closing_ = false;
    std::function<void()> onYield_;
    std::function<void(bool)> onLock_;
    std::function<void(const T_ReportIndex_rec&)> onDisplay_;
};

} // namespace kestova::test
