// The report server's thin windows, offscreen: the port change, the security
// dialog writing "Kestova.sec", and the filter window's lists.
#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "core/multiport/MultiPortChannel.h"
#include "platform/Clock.h"
#include "platform/TickWait.h"
#include "tests/EventSpin.h"
#include "tests/TestFiles.h"
#include "tests/viewing/ServerTestHost.h"
#include "viewing/ServerState.h"
#include "viewing/widgets/SecurityForm.h"
#include "viewing/widgets/ServerFilterForm.h"
#include "viewing/widgets/ServerWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kestova {
namespace {

using test::FreePort;

struct Windows : ::testing::Test {
    QTemporaryDir dir;
    std::string dataDir = dir.path().toStdString() + "/";
    ViewerSettings values;
    ViewerSettingsFile settings{values};
    ServerState state;
    test::ServerTestHost host;
    void SetUp() override { settings.LoadSettings(dataDir); }
};

TEST_F(Windows, OkListensAgainOnAChangedPort)
{
    const uint16_t first = FreePort();
    values.ServerPort = static_cast<int16_t>(first);
    TServer1 window(state, host, settings, dataDir);
    ASSERT_TRUE(window.Server().Listening());
    EXPECT_EQ(window.HostPort1->text().toStdString(), LongToText(first, 5, false));
    // A client of the old port stays connected.
    QTcpSocket early;
    early.connectToHost(QHostAddress::LocalHost, first);
    ASSERT_TRUE(test::SpinUntil([&] { return window.Server().ServerConnCount() == 1; }));
    const uint16_t second = FreePort();
    window.HostPort1->setText(QString::number(second));
    window.OkBtnClick();
    EXPECT_EQ(window.Server().Port(), second);
    EXPECT_EQ(values.ServerPort, static_cast<int16_t>(second));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, second);
    ASSERT_TRUE(test::SpinUntil([&] { return window.Server().ServerConnCount() == 2; }));
    EXPECT_EQ(window.ServerBox->count(), 2);
    EXPECT_EQ(early.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(window.HostAddressLabel->text().startsWith("Host Address : 127.0.0.1"));
    QTcpSocket old;
    old.connectToHost(QHostAddress::LocalHost, first);
    ASSERT_TRUE(test::SpinUntil([&] { return old.state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(Windows, SecurityDialogWritesTheListNormalised)
{
    const std::string path = dataDir + "Kestova.sec";
    test::WriteBytes(path, "x,10.0.0.1,lower case\r\n");
    TSecurityForm form(settings, path);
    EXPECT_EQ(form.AccessGrid->item(0, 0)->text(), "    Y");
    form.StartTask(TSecurityForm::Task::New);
    EXPECT_TRUE(form.InputPanel->isVisibleTo(&form));
    form.IpAddress1->setText(" 10.0.0.9");
    form.Description1->setText("new, one");
    form.PanelOk();
    form.AccessGrid->setCurrentCell(0, 0);
    form.StartTask(TSecurityForm::Task::Edit);
    EXPECT_EQ(form.IpAddress1->text(), "10.0.0.1");
    form.IpAddress1->setText("no address");
    form.PanelOk();
    form.CheckBox1->setChecked(true);
    form.OkClick();
    EXPECT_EQ(test::ReadBytes(path), "X,255.255.255.255,lower case\r\nX,10.0.0.9,new  one\r\n");
    EXPECT_TRUE(values.SecurityActive);
}

TEST_F(Windows, FilterWindowShowsTheServersStatus)
{
    ManualClock clock;
    ManualTickWaiter waiter(clock);
    SetTickWaiter(&waiter);
    ExchangeNameList names{};
    names[1] = "NORTH";
    std::array<std::string, GroupCount> groups{};
    groups[2] = "ALARMS";
    state.ServerExchStatus[2] = false;
    bool up = false;
    std::vector<std::string> sent;
    ServerFilterClient client(state, names, {[&] { return up; }, [&](const std::string& s) { sent.push_back(s); }});
    {
        TServerFilterForm1 form(client, state, names, groups);
        ASSERT_EQ(form.ExchangeList1->count(), 64);
        ASSERT_EQ(form.GroupList1->count(), 40);
        EXPECT_EQ(form.ExchangeList1->item(0)->text(), "01 : NORTH");
        EXPECT_EQ(form.ExchangeList1->item(1)->checkState(), Qt::Unchecked);
        EXPECT_EQ(form.GroupList1->item(1)->text(), "02 : ALARMS");
        EXPECT_EQ(form.UpdatingLabel1->text(), "Not updated");
        EXPECT_FALSE(form.Button1->isEnabled());
        form.Button1Click();
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(form.UpdatingLabel1->text(), "Not Updated");
        up = true;
        form.ExchangeList1->item(0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(form.Saved1->text(), "Not Saved");
        form.Button1Click();
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0], "SETEXCHSTATUS=100" + std::string(62, '1') + "\r");
    }
    SetTickWaiter(nullptr);
}

} // namespace
} // namespace kestova
