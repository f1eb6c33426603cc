#pragma once
// What a monitor window test keeps beside the window: a data folder, the
// clock, the tables and settings, the state the window shares with the
// viewer, and the matching it shows.

#include "analysis/ReportMonitor.h"
#include "analysis/ReportMonitorWindow.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

namespace kestova::test {

struct MonitorWindowState {
    MonitorShared Shared() { return {monitorDay_, updating_, gridBusy_, hidden_, gridCount_, reloadCountdown_}; }

    QTemporaryDir tmp_;
    std::string dir_ = tmp_.path().toStdString() + "/";
    ManualClock clock_{QDateTime(QDate(2026, 12, 14), QTime(15, 0))};
    ClassificationTables tables_;
    ViewerSettings settings_;
    std::string monitorDay_;
    bool updating_ = false, gridBusy_ = false, hidden_ = true;
    int32_t gridCount_ = 0;
    uint16_t reloadCountdown_ = 0;
    ReportMonitor monitor_{ReportMonitorParts{dir_, settings_, tables_, monitorDay_, [] { return false; }, [] {}}};
};

} // namespace kestova::test
