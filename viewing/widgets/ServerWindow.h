#pragma once
// The report server window: host name and address, the port, the log of
// connections, and the security list dialog. The server itself is
// ReportServer, made before the window and freed after it.

#include "viewing/ReportServer.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kestova {

class ViewerSettingsFile;

class TServer1 : public QWidget, private ServerView {
    Q_OBJECT
public:
    TServer1(ReportServer& server, ViewerSettingsFile& settings, std::string dataDir, QWidget* parent = nullptr);
    ~TServer1() override;

    ReportServer& Server() { return server_; }
    // Rebuilds the address list from "Kestova.sec".
    void LoadIpAddressList();

    void OkBtnClick();
    void CancelBtnClick();
    void Security1Click();

    QLabel* HostNameLabel = nullptr;
    QLabel* HostAddressLabel = nullptr;
    QLineEdit* HostPort1 = nullptr;
    QListWidget* ServerBox = nullptr;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void LogChanged() override;
    void HostAddressChanged(const std::string& text) override;

    ViewerSettingsFile& settings_;
    std::string dataDir_;
    ReportServer& server_;
};

} // namespace kestova
