#pragma once
// The "Callout Alarm List" window: a ten-column table of the exchange whose
// final alarm list part came last. A display only; the lists live in
// CalloutAlarmList.

#include "callout/AlarmWindows.h"

#include <QWidget>

class QTableWidget;

namespace kestova {

class AlarmListWindow final : public QWidget, public AlarmListView {
public:
    explicit AlarmListWindow(const CalloutAlarmList& list, QWidget* parent = nullptr);

    QTableWidget* StringGrid1 = nullptr;

    void GridChanged() override;
    void ShowWindow() override;

private:
    const CalloutAlarmList& list_;
};

} // namespace kestova
