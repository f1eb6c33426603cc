#pragma once
// The client's "Server Filter" window: the exchanges and groups another
// viewer's report server forwards, with the buttons that send the commands.
// The logic is ServerFilterClient.

#include "viewing/ServerFilter.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

namespace kestova {

class TServerFilterForm1 : public QWidget, private ServerFilterView {
    Q_OBJECT
public:
    TServerFilterForm1(ServerFilterClient& client, const ServerState& state, const ExchangeNameList& names,
                       const std::array<std::string, GroupCount>& groupNames, QWidget* parent = nullptr);
    ~TServerFilterForm1() override;

    void ReloadData() override;
    void ShowLabels() override;
    void ShowChecks(const std::array<bool, ExchangeCount>& exchanges, const std::array<bool, GroupCount>& groups) override;
    void Button1Click();
    void Button2Click();

    QListWidget* ExchangeList1 = nullptr;
    QListWidget* GroupList1 = nullptr;
    QLabel* UpdatingLabel1 = nullptr;
    QLabel* Saved1 = nullptr;
    QPushButton* GetNamesAndStates1 = nullptr;
    QPushButton* Button1 = nullptr;  // "Save States"

private:
    std::array<bool, GroupCount> CheckedGroups() const;

    ServerFilterClient& client_;
    const ServerState& state_;
    const ExchangeNameList& names_;
    const std::array<std::string, GroupCount>& groupNames_;
    bool reloading_ = false;
};

} // namespace kestova
