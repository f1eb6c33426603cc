#pragma once
// Reports written by the store's own entry writer in each entry kind, and a
// ReportDisplay over them whose terminal lines are recorded.

#include "core/Advars.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "platform/ErrorLog.h"
#include "viewing/ReportDisplay.h"
#include "viewing/ViewState.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace kestova::test {

using Lines = std::vector<std::string>;

enum class EntryKind { Packed, Coded, Plain };

inline const char* KindName(EntryKind kind)
{
    return kind == EntryKind::Packed ? "packed" : kind == EntryKind::Coded ? "64-byte coded" : "64-byte plain";
}

// Line text padded with blanks so that the next text starts at column col
// (counted from 1).
inline std::string Pad(std::string line, std::size_t col)
{
    if (line.size() < col - 1)
        line.resize(col - 1, ' ');
    return line;
}

class DisplayFixture : public ::testing::Test {
protected:
    static constexpr const char* kDate = "20261214";

    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        dataDir_ = tmp_.path().toStdString() + "/";
        tables_.ExchangeNames[0] = "All Exchanges";
        tables_.ExchangeNames[1] = "NORTH";
        for (int16_t rrn : {35, 121, 168, 1567, 1661, 7403, 8361, 8362})
            tables_.RrnTable[static_cast<std::size_t>(++tables_.RrnCount)] = T_Rrn_Lst{rrn, 1, 0, 0};
        view_.Nav.CurrentRecNo = 42;
        view_.Nav.CurrentDayFolder = DayFolder(dataDir_, kDate);
        ErrorText().Take();
    }

    ReportDisplay& Display()
    {
        if (!display_) {
            ReportDisplayLinks links;
            links.WriteLine = [this](std::string_view text) { terminal_.emplace_back(text); };
            links.ProgramClosing = [this] { return closing_; };
            display_ = std::make_unique<ReportDisplay>(view_, dataDir_, settings_, tables_, std::move(links));
        }
        return *display_;
    }
    const ReportViewModel& Model() { return Display().Model(); }

    // Writes lines as one entry of the kind into the day's data file of the
    // record's group and sub-folder; the record points at it.
    T_ReportIndex_rec Store(const Lines& lines, EntryKind kind, int16_t rrn = 168, uint8_t subFolder = 0,
                            uint8_t urgency = 0)
    {
        T_ReportIndex_rec rec;
        rec.SetDate(kDate);
        rec.SetTime("113000");
        rec.Rrn = rrn;
        rec.Group = 1;
        rec.Exchange = 1;
        rec.Urgency = urgency;
        const std::string day = DayFolder(dataDir_, kDate);
        const std::string folder = day + ExchangeSubDir(rec.Exchange, subFolder, tables_.ExchangeNames);
        QDir().mkpath(QString::fromStdString(folder));
        StoreOptions options;
        options.Compress = kind == EntryKind::Coded;
        options.ZippedReports = kind == EntryKind::Packed;
        const auto entry = AppendReportEntry(DataFile(rec, subFolder), lines, subFolder, options);
        EXPECT_TRUE(entry.ok());
        rec.Position = entry.Position;
        rec.Lines = entry.Lines;
        rec.Flags = entry.Flags;
        return rec;
    }
    std::string DataFile(const T_ReportIndex_rec& rec, uint8_t subFolder = 0) const
    {
        return ReportDataFile(DayFolder(dataDir_, kDate) + ExchangeSubDir(rec.Exchange, subFolder, tables_.ExchangeNames),
                              kDate, rec.Group);
    }

    // Shows rec as the walk does: with the record as the view's last read.
    bool Show(const T_ReportIndex_rec& rec)
    {
        view_.Nav.IndexRecView = rec;
        return Display().DisplayReport(rec);
    }

    QTemporaryDir tmp_;
    std::string dataDir_;
    ViewerSettings settings_;
    ClassificationTables tables_;
    ViewState view_;
    std::vector<std::string> terminal_;
    bool closing_ = false;
    std::unique_ptr<ReportDisplay> display_;
};

} // namespace kestova::test
