// The report server's thin windows, offscreen, as the viewer makes them: the
// port change, the security dialog writing "Kestova.sec", the filter window's
// lists, F2 and a status report refreshing it.
#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "core/multiport/MultiPortChannel.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/TickWait.h"
#include "tests/EventSpin.h"
#include "tests/TestFiles.h"
#include "tests/viewing/ServerTestHost.h"
#include "viewing/ReportServing.h"
#include "viewing/ServerCommand.h"
#include "viewing/ServerState.h"
#include "viewing/widgets/SecurityForm.h"
#include "viewing/widgets/ServerFilterForm.h"
#include "viewing/widgets/ServerWindow.h"
#include "viewing/widgets/ServerWindows.h"

#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QApplication>
#include <gtest/gtest.h>

#include <functional>

namespace kestova {
namespace {

using test::FreePort;

// Members are built in declaration order, so dir exists before dataDir reads its path, values
// before the settings file that is handed it, and state, names and groups before the windows that
// take them.
struct Windows : ::testing::Test {
    QTemporaryDir dir;
    // The trailing slash lets file names be appended directly, as in dataDir + "Kestova.sec".
    std::string dataDir = dir.path().toStdString() + "/";
    ViewerSettings values;
    ViewerSettingsFile settings{values};
    ServerState state;
    test::ServerTestHost host;
    ExchangeNameList names{};
    std::array<std::string, GroupCount> groups{};
    // The folder is given as a function, so the windows read dataDir when they need it rather than
    // once here.
    QtServerWindows windows{settings, [this] { return dataDir; }, state, names, groups};
    // Each test starts from what LoadSettings reads in its own fresh temporary folder.
    void SetUp() override { settings.LoadSettings(dataDir); }
    // The filter link is empty by default; the F2 test passes a pair of functions, the first
    // saying whether the link is up and the second sending a text.
    ReportServingLinks Links(ServerFilterLink link = {})
    {
        return {state, host, values, names, [this] { return dataDir; }, std::move(link), CurrentClock()};
    }
};

// The viewer's close frees the server window also while its security
// dialog is open; the close then ends every event loop, the dialog's too.
TEST_F(Windows, TheServerWindowFreedWhileItsSecurityDialogIsOpen)
{
    // FreePort's probe closes on return, so the port is free only at that moment; the setting
    // holds 16 signed bits, and every check compares against the same cast.
    values.ServerPort = static_cast<int16_t>(FreePort());
    ReportServing serving(Links(), windows);
    serving.CreateServer1();
    ASSERT_NE(windows.ServerWindow(), nullptr);
    // Security1Click blocks in the dialog's event loop, so this timer fires inside it: it frees
    // the server window from there, then closes the active modal widget so that Security1Click can
    // return.
    QTimer::singleShot(0, [&] {
        serving.FreeServer1();
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    windows.ServerWindow()->Security1Click();
    // Reaching this line at all shows that the dialog's loop ended once the window was freed.
    EXPECT_FALSE(serving.Server1Exists());
    EXPECT_EQ(windows.ServerWindow(), nullptr);
}

TEST_F(Windows, OkListensAgainOnAChangedPort)
{
    const uint16_t first = FreePort();
    values.ServerPort = static_cast<int16_t>(first);
    ReportServing serving(Links(), windows);
    EXPECT_FALSE(serving.Server1Exists());
    serving.CreateServer1();
    ASSERT_TRUE(serving.Server1Exists());
    ASSERT_NE(windows.ServerWindow(), nullptr);
    TServer1& window = *windows.ServerWindow();
    ASSERT_TRUE(window.Server().Listening());
    EXPECT_EQ(window.HostPort1->text().toStdString(), LongToText(first, 5, false));
    // A client of the old port stays connected.
    QTcpSocket early;
    early.connectToHost(QHostAddress::LocalHost, first);
    // SpinUntil runs events until the server has counted the accepted connection.
    ASSERT_TRUE(test::SpinUntil([&] { return window.Server().ServerConnCount() == 1; }));
    const uint16_t second = FreePort();
    window.HostPort1->setText(QString::number(second));
    // OK takes the typed port, listens on it, and writes it into values.ServerPort.
    window.OkBtnClick();
    EXPECT_EQ(window.Server().Port(), second);
    EXPECT_EQ(values.ServerPort, static_cast<int16_t>(second));
    // A reload of the settings file keeps the port the server listens on.
    settings.LoadSettings(dataDir);
    EXPECT_EQ(values.ServerPort, static_cast<int16_t>(second));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, second);
    ASSERT_TRUE(test::SpinUntil([&] { return window.Server().ServerConnCount() == 2; }));
    // ServerBox lists one row per connection: the early client on the old port and this one on the
    // new port.
    EXPECT_EQ(window.ServerBox->count(), 2);
    EXPECT_EQ(early.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(window.HostAddressLabel->text().startsWith("Host Address : 127.0.0.1"));
    QTcpSocket old;
    old.connectToHost(QHostAddress::LocalHost, first);
    // A fresh connect to the old port fails and ends unconnected, which shows that the server
    // stopped listening there.
    ASSERT_TRUE(test::SpinUntil([&] { return old.state() == QAbstractSocket::UnconnectedState; }));
    // The close: connections first, then the window and the server.
    serving.CloseConnections();
    ASSERT_TRUE(test::SpinUntil([&] { return early.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(state.AnyClient());
    serving.FreeServer1();
    EXPECT_EQ(windows.ServerWindow(), nullptr);
    EXPECT_FALSE(serving.Server1Exists());
}

// The port field takes five digits: one above the largest port is refused,
// not wrapped round to some other port.
TEST_F(Windows, OkRefusesAPortAboveTheLargest)
{
    const uint16_t first = FreePort();
    values.ServerPort = static_cast<int16_t>(first);
    ReportServing serving(Links(), windows);
    serving.CreateServer1();
    ASSERT_NE(windows.ServerWindow(), nullptr);
    TServer1& window = *windows.ServerWindow();
    DefaultMessageBoxes().Clear();
    // 70000 fits the five-digit field but not 16 bits; wrapped, it would become 70000 - 65536 =
    // 4464.
    window.HostPort1->setText("70000");
    window.OkBtnClick();
    EXPECT_EQ(window.Server().Port(), first);
    EXPECT_TRUE(window.Server().Listening());
    EXPECT_EQ(values.ServerPort, static_cast<int16_t>(first));
    // The boxes were cleared at the top of this test, so exactly one box means the refusal
    // produced a single message.
    ASSERT_EQ(DefaultMessageBoxes().Boxes().size(), 1u);
    EXPECT_EQ(DefaultMessageBoxes().Boxes()[0].text, "The port must be a number up to 65535.");
}

// The window is hidden, not freed: a port typed and cancelled must not be
// what it shows next time, for an OK then to take.
TEST_F(Windows, CancelledPortIsNotShownAgainNorTakenByALaterOk)
{
    const uint16_t first = FreePort();
    values.ServerPort = static_cast<int16_t>(first);
    ReportServing serving(Links(), windows);
    serving.CreateServer1();
    ASSERT_NE(windows.ServerWindow(), nullptr);
    TServer1& window = *windows.ServerWindow();
    serving.ShowServer1();
    window.HostPort1->setText(QString::number(FreePort()));
    // Cancel only hides the window, so the typed port would still be in the field unless
    // ShowServer1 refills it.
    window.CancelBtnClick();
    ASSERT_FALSE(window.isVisible());

    serving.ShowServer1();
    // ShowServer1 refills the field from values.ServerPort, in the same five-character form as
    // when the server was created.
    EXPECT_EQ(window.HostPort1->text().toStdString(), LongToText(first, 5, false));
    window.OkBtnClick();
    EXPECT_EQ(window.Server().Port(), first);
    EXPECT_EQ(values.ServerPort, static_cast<int16_t>(first));
}

TEST_F(Windows, TheServerTakesItsAddressListFromTheDataFolder)
{
    values.ServerPort = static_cast<int16_t>(FreePort());
    // Without SecurityActive the address list is not expected to apply.
    values.SecurityActive = true;
    test::WriteBytes(dataDir + "Kestova.sec", "X,127.0.0.2,other\r\nx,127.0.0.3,lower\r\n");
    ReportServing serving(Links(), windows);
    serving.CreateServer1();
    ASSERT_NE(serving.Server(), nullptr);
    EXPECT_EQ(serving.Server()->IpWhiteList(), std::vector<std::string>{"127.0.0.2"});
    test::WriteBytes(dataDir + "Kestova.sec", "X,127.0.0.4,other\r\n");
    // LoadIpAddressList rereads the file into the running server without recreating it.
    serving.LoadIpAddressList();
    EXPECT_EQ(serving.Server()->IpWhiteList(), std::vector<std::string>{"127.0.0.4"});
}

// A list copied over in another spelling is still the list: the server lets
// only its addresses in, and the dialog edits that file, not a new one.
TEST_F(Windows, AddressListInAnotherSpellingIsTheOneUsedAndEdited)
{
    values.ServerPort = static_cast<int16_t>(FreePort());
    values.SecurityActive = true;
    const std::string path = dataDir + "KESTOVA.SEC";
    test::WriteBytes(path, "X,127.0.0.2,other\r\n");
    ReportServing serving(Links(), windows);
    serving.CreateServer1();
    ASSERT_NE(serving.Server(), nullptr);
    EXPECT_EQ(serving.Server()->IpWhiteList(), std::vector<std::string>{"127.0.0.2"});

    std::vector<std::string> shown;
    // The dialog is modal, so the edit runs from a timer inside its loop. It selects row 0, opens
    // the Edit task, and types a new address; PanelOk writes that address to the grid, and OkClick
    // saves the list and ends the dialog.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TSecurityForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        for (const auto& row : form->Grid().Rows())
            shown.push_back(row.Address);
        form->AccessGrid->setCurrentCell(0, 0);
        form->StartTask(TSecurityForm::Task::Edit);
        form->IpAddress1->setText("127.0.0.5");
        form->PanelOk();
        form->OkClick();
    });
    windows.ServerWindow()->Security1Click();
    EXPECT_EQ(shown, std::vector<std::string>{"127.0.0.2"});
    EXPECT_EQ(test::ReadBytes(path), "X,127.0.0.5,other\r\n");
    // The save went to the upper-case file that was read; no "Kestova.sec" was made beside it.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dataDir + "Kestova.sec")));
    EXPECT_EQ(serving.Server()->IpWhiteList(), std::vector<std::string>{"127.0.0.5"});
}

TEST_F(Windows, F2MakesTheFilterWindowOnceAndAStatusReportRefreshesIt)
{
    // With multi set to false, the viewer acts as a client, and only then does F2 apply.
    host.multi = false;  // F2 is a client viewer's, outside multi-port mode
    std::vector<std::string> sent;
    ReportServing serving(Links({[] { return true; }, [&](const std::string& s) { sent.push_back(s); }}), windows);
    serving.ShowServerFilter();
    TServerFilterForm1* form = windows.FilterWindow();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    serving.ShowServerFilter();
    EXPECT_EQ(windows.FilterWindow(), form);
    // Each ShowServerFilter asks the other viewer for its status, also when the window already
    // exists.
    EXPECT_EQ(sent, (std::vector<std::string>{"GIVESTATUS\r", "GIVESTATUS\r"}));
    EXPECT_EQ(form->UpdatingLabel1->text(), "Not updated");

    // The other viewer's status: exchange 3 named and off.
    ServerState server;
    // Status and names are indexed by exchange number, and the list's rows start at exchange 01,
    // so exchange 3 is item 2.
    server.ServerExchStatus[3] = false;
    ExchangeNameList serverNames{};
    serverNames[3] = "SOUTH";
    TThreadStringList report;
    report.AddLines(StatusPseudoReport(QDateTime(QDate(2026, 12, 14), QTime(12, 0)), server, serverNames));
    serving.ExtractServerStatusData(report);
    EXPECT_EQ(form->UpdatingLabel1->text(), "Updated");
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_EQ(form->ExchangeList1->item(2)->text(), "03 : SOUTH");
    EXPECT_EQ(form->ExchangeList1->item(2)->checkState(), Qt::Unchecked);
    // The fixture's names also take the name from the report.
    EXPECT_EQ(names[3], "SOUTH");
}

TEST_F(Windows, SecurityDialogWritesTheListNormalised)
{
    const std::string path = dataDir + "Kestova.sec";
    test::WriteBytes(path, "x,10.0.0.1,lower case\r\n");
    TSecurityForm form(settings, path);
    // A lower-case "x" is read as an active entry and shown as "    Y".
    EXPECT_EQ(form.AccessGrid->item(0, 0)->text(), "    Y");
    form.StartTask(TSecurityForm::Task::New);
    EXPECT_TRUE(form.InputPanel->isVisibleTo(&form));
    // Worked through: the leading space is trimmed, the comma in "new, one" becomes a space
    // because commas split the fields, and the address "no address" is written as 255.255.255.255.
    // The edited row stays first, and the new row is added after it.
    form.IpAddress1->setText(" 10.0.0.9");
    form.Description1->setText("new, one");
    form.PanelOk();
    form.AccessGrid->setCurrentCell(0, 0);
    form.StartTask(TSecurityForm::Task::Edit);
    EXPECT_EQ(form.IpAddress1->text(), "10.0.0.1");
    form.IpAddress1->setText("no address");
    form.PanelOk();
    // Ticking CheckBox1 and pressing OK switches SecurityActive on.
    form.CheckBox1->setChecked(true);
    form.OkClick();
    EXPECT_EQ(test::ReadBytes(path), "X,255.255.255.255,lower case\r\nX,10.0.0.9,new  one\r\n");
    EXPECT_TRUE(values.SecurityActive);
}

// A list saved as UTF-16 holds no entry in the form the server reads: shown
// as garbage and saved, its addresses would be lost.
TEST_F(Windows, SecurityListSavedAsUtf16IsNotSavedOver)
{
    const std::string path = dataDir + "Kestova.sec";
    const QString text = "X,10.0.0.1,desk\r\n";
    // The bytes are the FF FE mark followed by the QString's raw 16-bit units, two bytes per
    // character.
    const std::string utf16 = "\xFF\xFE" + std::string(reinterpret_cast<const char*>(text.utf16()),
                                                      static_cast<std::size_t>(text.size()) * 2);
    test::WriteBytes(path, utf16);
    DefaultMessageBoxes().Clear();
    TSecurityForm form(settings, path);
    ASSERT_EQ(DefaultMessageBoxes().Boxes().size(), 1u);
    EXPECT_EQ(DefaultMessageBoxes().Boxes()[0].text, path + " cannot be read: the list is not saved over it.");
    // Even with the box ticked, OK shows a second message, leaves the bytes as they were, keeps
    // security off, and rejects the dialog.
    form.CheckBox1->setChecked(true);
    form.OkClick();
    EXPECT_EQ(DefaultMessageBoxes().Boxes().size(), 2u);
    EXPECT_EQ(test::ReadBytes(path), utf16);
    EXPECT_FALSE(values.SecurityActive);
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

// A typed key toggles the selected entry as a double click does; moving
// through the grid does not.
TEST_F(Windows, TypedKeyOnTheSecurityGridTogglesTheEntry)
{
    const std::string path = dataDir + "Kestova.sec";
    test::WriteBytes(path, "X,10.0.0.1,one\r\n0,10.0.0.2,two\r\n");
    TSecurityForm form(settings, path);
    form.AccessGrid->setCurrentCell(1, 0);
    const auto key = [&](Qt::Key k, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(form.AccessGrid, &press);
        return form.AccessGrid->item(1, 0)->text().toStdString();
    };
    // Row 1 starts as "N" (flag "0"). Space turns it to "Y"; "y" turns it back to "N", because any
    // typed character toggles the entry rather than setting it.
    EXPECT_EQ(key(Qt::Key_Space, " "), "    Y");
    EXPECT_EQ(key(Qt::Key_Y, "y"), "    N");
    // Up only moves the current row to 0, and neither row changes.
    EXPECT_EQ(key(Qt::Key_Up, ""), "    N");
    EXPECT_EQ(form.AccessGrid->currentRow(), 0);
    EXPECT_EQ(form.AccessGrid->item(0, 0)->text(), "    Y");
}

TEST_F(Windows, FilterWindowShowsTheServersStatus)
{
    ManualClock clock;
    ManualTickWaiter waiter(clock);
    // The form's waits run against a manual clock. The form lives in the inner scope, so it is
    // destroyed before the waiter is cleared at the end.
    SetTickWaiter(&waiter);
    names[1] = "NORTH";
    groups[2] = "ALARMS";
    state.ServerExchStatus[2] = false;
    bool up = false;
    std::vector<std::string> sent;
    ServerFilterClient client(state, names, {[&] { return up; }, [&](const std::string& s) { sent.push_back(s); }});
    {
        TServerFilterForm1 form(client, state, names, groups);
        // The form always lists 64 exchanges and 40 groups, whatever names are set.
        ASSERT_EQ(form.ExchangeList1->count(), 64);
        ASSERT_EQ(form.GroupList1->count(), 40);
        EXPECT_EQ(form.ExchangeList1->item(0)->text(), "01 : NORTH");
        // Item 1 is exchange 2, which is unchecked because its status in state is false.
        EXPECT_EQ(form.ExchangeList1->item(1)->checkState(), Qt::Unchecked);
        // Groups use the same layout: groups[2] appears at row 1 as "02".
        EXPECT_EQ(form.GroupList1->item(1)->text(), "02 : ALARMS");
        EXPECT_EQ(form.UpdatingLabel1->text(), "Not updated");
        EXPECT_FALSE(form.Button1->isEnabled());
        // With the link down, a direct click sends nothing and the label changes to "Not Updated",
        // with a capital U.
        form.Button1Click();
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(form.UpdatingLabel1->text(), "Not Updated");
        up = true;
        // Changing a check marks the settings "Not Saved" until a save gets through.
        form.ExchangeList1->item(0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(form.Saved1->text(), "Not Saved");
        form.Button1Click();
        ASSERT_EQ(sent.size(), 3u);
        // There are 65 digits: a "1", then "0" for exchange 1 (just unchecked) and "0" for
        // exchange 2 (off in state), then "1" for the 62 exchanges up to 64.
        EXPECT_EQ(sent[0], "SETEXCHSTATUS=100" + std::string(62, '1') + "\r");
    }
    SetTickWaiter(nullptr);
}

// With the link down "Save States" and "Activate All" send nothing and say
// "Not Updated"; the operator's unsaved checks stay as they were set.
TEST_F(Windows, SaveOrActivateWithTheLinkDownKeepsTheOperatorsChecks)
{
    std::vector<std::string> sent;
    ServerFilterClient client(state, names, {[] { return false; }, [&](const std::string& s) { sent.push_back(s); }});
    TServerFilterForm1 form(client, state, names, groups);
    QPushButton* activateAll = nullptr;
    // The "Activate All" button has no member name here, so it is found by its caption.
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text() == "Activate All")
            activateAll = b;
    ASSERT_NE(activateAll, nullptr);
    // Each pass first sets the same two unsaved checks, so both buttons face the same state.
    for (const auto& press : {std::function<void()>([&] { form.Button1Click(); }), std::function<void()>([&] { activateAll->click(); })}) {
        form.ExchangeList1->item(0)->setCheckState(Qt::Unchecked);
        form.GroupList1->item(4)->setCheckState(Qt::Unchecked);
        press();
        EXPECT_EQ(form.ExchangeList1->item(0)->checkState(), Qt::Unchecked);
        EXPECT_EQ(form.GroupList1->item(4)->checkState(), Qt::Unchecked);
        EXPECT_EQ(form.ExchangeList1->item(1)->checkState(), Qt::Checked);
        EXPECT_EQ(form.UpdatingLabel1->text(), "Not Updated");
        EXPECT_EQ(form.Saved1->text(), "Not Saved");
    }
    EXPECT_TRUE(sent.empty());

    // "De-Activate All" unchecks every exchange in the window, link or not.
    form.Button2Click();
    for (int i = 0; i < form.ExchangeList1->count(); ++i)
        EXPECT_EQ(form.ExchangeList1->item(i)->checkState(), Qt::Unchecked) << i;
    EXPECT_EQ(form.GroupList1->item(0)->checkState(), Qt::Checked);
    EXPECT_TRUE(sent.empty());
}

} // namespace
} // namespace kestova
