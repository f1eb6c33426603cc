#pragma once
// The report server window: host name and address, the port, the log of
// connections, and the security list dialog. The server itself is
// ReportServer; the window owns it, so it lives while the window does.

#include "viewing/ReportServer.h"

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kestova {

class ViewerSettingsFile;

class TServer1 : public QWidget, private ServerView {
    Q_OBJECT
public:
    // Listens on ServerPort and starts the 10 ms send.
    TServer1(ServerState& state, ServerHost& host, ViewerSettingsFile& settings, std::string dataDir,
             QWidget* parent = nullptr);
    ~TServer1() override;

    ReportServer& Server() { return *server_; }
    // Rebuilds the address list from "Kestova.sec".
    void LoadIpAddressList();

    void OkBtnClick();
    void CancelBtnClick();
    void Security1Click();

    QLabel* HostNameLabel = nullptr;
    QLabel* HostAddressLabel = nullptr;
    QLineEdit* HostPort1 = nullptr;
    QListWidget* ServerBox = nullptr;

private:
    void LogChanged() override;
    void HostAddressChanged(const std::string& text) override;

    ViewerSettingsFile& settings_;
    std::string dataDir_;
    std::unique_ptr<ReportServer> server_;
};

} // namespace kestova
