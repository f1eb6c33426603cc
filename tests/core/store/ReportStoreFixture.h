/*
 * Each test calls MakeStore with its viewer activity after SetUp, then feeds reports through Put
 * and reads the results back from the day 2026-12-14, either through ReadBack or through
 * ListLines. SetUp installs the clock and fills in two exchange names and four report numbers with
 * their groups, and TearDown uninstalls the clock. WrittenOrNotCases pairs each report with the
 * port and mode it arrives on and with whether the store should write it.
 */
#pragma once
// A viewer report store on a temporary data folder with a manual clock, for
// the store's own tests and for the viewer's tests of what listens to it.

#include "core/MainWindowLink.h"
#include "core/Mnemonics.h"
#include "core/Settings.h"
#include "core/StatusLine.h"
#include "core/Tables.h"
#include "core/ThreadStringList.h"
#include "core/store/DayStore.h"
#include "core/store/Housekeeping.h"
#include "core/store/ReportStore.h"
#include "core/store/StoreFormat.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/SoundOutput.h"

#include "tests/StoreTestHelpers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kestova::test {

// The line under the header: urgency, sequence number 0042, report number.
inline std::string Alarm(int rrn, const std::string& urgency = "***")
{
    // %04d pads with zeros: Alarm(168) gives "***  ALARM =0042.   0168", the layout that
    // HeaderParse reads as number 168, sequence 42 and urgency 3.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s  ALARM =0042.   %04d", urgency.c_str(), rrn);
    return buf;
}

// Reports that pass the store's guards but are not written (and one that is),
// by the port and mode they arrive on.
struct WriteCase {
    const char* what;
    bool multi;
    std::string port;
    std::vector<std::string> lines;
    bool written;
};
inline std::vector<WriteCase> WrittenOrNotCases()
{
    // Only the behaviour overview on the main port in single-port mode is expected to be written.
    return {
        {"status of another viewer", false, "COMA", {HeaderLine("KESTOVA STATUS"), Alarm(11), "X"}, false},
        {"behaviour overview, multi-port", true, "COMB", {HeaderLine("BEHAVIOR OVERVIEW"), Alarm(11), "X"}, false},
        {"behaviour overview, main port", false, "COMA", {HeaderLine("BEHAVIOR OVERVIEW"), Alarm(11), "X"}, true},
        {"collector link", false, "COMC", {HeaderLine("NORTH"), Alarm(168), "X"}, false},
    };
}

class ReportStoreFixture : public ::testing::Test {
protected:
    using Lines = std::vector<std::string>;

    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        dataDir_ = tmp_.path().toStdString() + "/";
        SetCurrentClock(&clock_);
        tables_.ExchangeNames[0] = "All Exchanges";
        tables_.ExchangeNames[1] = "NORTH";
        // Report numbers 11, 35, 168 and 1692 go to groups 3 to 6, in ascending order as AddRrn
        // requires.
        AddRrn(11, 3);
        AddRrn(35, 4);
        AddRrn(168, 5);
        AddRrn(1692, 6);
        ErrorText().Take();
    }
    void TearDown() override { SetCurrentClock(nullptr); }

    void MakeStore(const ViewerActivity& activity)
    {
        // importing_ and closing_ are read through lambdas that capture this, so a test may change
        // them after MakeStore and the store sees the new value.
        store_ = std::make_unique<ReportStore>(ReportStoreLinks{dataDir_, settings_, tables_, mnemonics_, window_,
                                                                sounds_, activity, status_, housekeeping_, seqArmed_,
                                                                seqNumber_, [this] { return importing_; },
                                                                [this] { return closing_; }});
    }

    // RRNs must be added in ascending order.
    void AddRrn(int16_t rrn, uint8_t group, uint8_t sound = 0, uint8_t callOut = 0)
    {
        // The pre-increment fills slot 1 first, and afterwards RrnCount equals the last filled
        // slot.
        tables_.RrnTable[static_cast<std::size_t>(++tables_.RrnCount)] = T_Rrn_Lst{rrn, group, sound, callOut};
    }

    void Put(const Lines& lines, uint8_t presetFlags = 0)
    {
        // The lines go into list_ and the store takes them from there; MakeStore must be called
        // first, because store_ is null until then.
        for (const auto& l : lines)
            list_.Add(l);
        store_->PutReportInFile(list_, presetFlags);
    }
    Lines ListLines()
    {
        // The lines are copied while the list is locked, and the lock is released before the copy
        // is returned.
        Lines l = list_.LockList();
        list_.UnlockList();
        return l;
    }

    std::string Day(const std::string& date = "20261214") const { return DayFolder(dataDir_, date); }
    std::string Index(const std::string& date = "20261214") const { return ReportIndexFile(Day(date), date); }
    Lines ReadBack(int32_t recNo, const std::string& date = "20261214") const
    {
        return ReadStoredReport(dataDir_, tables_.ExchangeNames, date, recNo);
    }

    // Declared first, so it is built before the other members; SetUp installs it as the current
    // clock, at 2026-12-14 12:00.
    ManualClock clock_{QDateTime(QDate(2026, 12, 14), QTime(12, 0))};
    QTemporaryDir tmp_;
    std::string dataDir_;
    ViewerSettings settings_;
    ClassificationTables tables_;
    MnemonicTable mnemonics_;
    NullMainWindowLink window_;
    NullSoundOutput sounds_;
    StatusLineState status_;
    HousekeepingState housekeeping_;
    bool seqArmed_ = false;
    int16_t seqNumber_ = 0;
    bool importing_ = false;
    bool closing_ = false;
    std::unique_ptr<ReportStore> store_;
    TThreadStringList list_;
};

} // namespace kestova::test
