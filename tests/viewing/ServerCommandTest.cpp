// The report server's command lines, its two pseudo reports, the client's
// reading of the status report, and the security list file.
#include "core/ThreadStringList.h"
#include "core/multiport/MultiPortChannel.h"
#include "platform/Clock.h"
#include "platform/TickWait.h"
#include "tests/TestFiles.h"
#include "tests/viewing/ServerTestHost.h"
#include "core/Settings.h"
#include "viewing/ReportServing.h"
#include "viewing/SecurityList.h"
#include "viewing/ServerFeed.h"
#include "viewing/ServerCommand.h"
#include "viewing/ServerFilter.h"
#include "viewing/ServerState.h"

#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace kestova {
namespace {

std::string Flags(const auto& flags)
{
    std::string s;
    for (bool f : flags)
        s += f ? '1' : '0';
    return s;
}

TEST(ServerCommand, LinesChangeTheFlagsAsTheServerReadsThem)
{
    const std::string ones65(65, '1');
    const std::string exch0Only = "1" + std::string(64, '0');
    const std::string group3Off = "110" + std::string(38, '1');
    struct Case {
        std::string line;
        std::string exch, groups;  // expected, starting from all 1 (or all 0 with startOff)
        bool startOff;
        bool status, behavior;
    } cases[] = {
        {"setexchstatus=" + exch0Only, exch0Only, std::string(41, '1'), false, false, false},
        // 64 flags: too few, nothing changes.
        {"SETEXCHSTATUS=" + std::string(64, '0'), ones65, std::string(41, '1'), false, false, false},
        // Found anywhere, and any character may stand for the "=".
        {"xx SETEXCHSTATUS:" + exch0Only + " trailing", exch0Only, std::string(41, '1'), false, false, false},
        {"SETGROUPSTATUS=" + group3Off, ones65, group3Off, false, false, false},
        {"SETGROUPSTATUS=" + std::string(40, '0'), ones65, std::string(41, '1'), false, false, false},
        {"RESETSERVER GIVESTATUS", ones65, std::string(41, '1'), true, true, false},
        // Control characters are blanks; both pseudo reports in one line.
        {"give\tstatus GIVESTATUS\x01GIVELATESTBHI", std::string(65, '0'), std::string(41, '0'), true, true, true},
        // Everything after 255 characters is not read.
        {std::string(250, ' ') + "GIVESTATUS", std::string(65, '0'), std::string(41, '0'), true, false, false},
    };
    for (const Case& c : cases) {
        ServerState state;
        if (c.startOff) {
            state.ServerExchStatus.fill(false);
            state.ServerGroupStatus.fill(false);
        }
        const ServerCommandRequests asked = ApplyServerCommand(c.line, state);
        EXPECT_EQ(Flags(state.ServerExchStatus), c.exch) << c.line;
        EXPECT_EQ(Flags(state.ServerGroupStatus), c.groups) << c.line;
        EXPECT_EQ(asked.GiveStatus, c.status) << c.line;
        EXPECT_EQ(asked.GiveBehavior, c.behavior) << c.line;
    }
}

TEST(ServerCommand, StatusReportLineForLine)
{
    ServerState state;
    ApplyServerCommand("SETEXCHSTATUS=" + std::string(3, '1') + std::string(62, '0'), state);
    ApplyServerCommand("SETGROUPSTATUS=10" + std::string(39, '1'), state);
    ExchangeNameList names{};
    names[1] = "NORTH";
    names[2] = "A NAME LONGER THAN EIGHTEEN";
    const QDateTime now(QDate(2026, 12, 14), QTime(9, 7, 42));
    const std::vector<std::string> r = StatusPseudoReport(now, state, names);
    ASSERT_EQ(r.size(), 8u + 65u + 1u + 3u);
    const std::vector<std::string> head = {
        "\x02",
        "    KESTOVA STATUS    2026-12-14  09:07:00  XX",
        "",
        "                            00011",
        "    Kestova generated Status Overview",
        "",
        std::string(67, ' ') + "KESTOVA REPORT",
        "        " + std::string(73, '-'),
    };
    EXPECT_EQ(std::vector<std::string>(r.begin(), r.begin() + 8), head);
    EXPECT_EQ(r[8], "        EXCH00=1 ");
    EXPECT_EQ(r[9], "        EXCH01=1 NORTH");
    EXPECT_EQ(r[10], "        EXCH02=1 A NAME LONGER THAN");
    EXPECT_EQ(r[11], "        EXCH03=0 ");
    EXPECT_EQ(r[72], "        EXCH64=0 ");
    EXPECT_EQ(r[73], "        GROUPMASK=0" + std::string(39, '1'));
    EXPECT_EQ(r[74], "");
    EXPECT_EQ(r[75], "         SOLICITED REPORT   NO = 00011");
    EXPECT_EQ(r[76], "\x03");
}

// What the store hands the feed for each report: only a report that passes
// the flags reaches the clients' queue.
TEST(ServerCommand, FeedPassesReportsByTheirExchangeAndGroupFlags)
{
    ViewerSettings settings;
    settings.ServerActive = true;
    ServerState state;
    state.ServerSlots[0] = 1;
    ServerFeed feed(settings, state);
    ExchangeNameList names{};
    std::vector<std::string> status = StatusPseudoReport(QDateTime(QDate(2026, 12, 14), QTime(9, 7)), state, names);
    status.erase(status.begin());  // the store takes the STX line off
    const std::vector<std::string> ordinary = {"    NORTH             2026-12-14  09:07:00", "***  ALARM =0042.   0011"};
    struct Case {
        const char* what;
        const std::vector<std::string>& lines;
        uint8_t exchange, group;
        bool exchangeOn, groupOn;
        bool queued;
    };
    const Case cases[] = {
        {"flags on", ordinary, 1, 5, true, true, true},
        {"group off", ordinary, 1, 5, true, false, false},
        {"exchange off", ordinary, 1, 5, false, true, false},
        // A group past the 40 flags has none a client could clear.
        {"group past the flags", ordinary, 1, 41, true, true, true},
        {"last group", ordinary, 1, 255, true, true, true},
        {"group past the flags, exchange off", ordinary, 1, 41, false, true, false},
        // The status answers the client's own request, whatever it filters.
        {"status, its group off", status, 0, 1, true, false, true},
        {"status, its exchange off", status, 0, 1, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state.ServerExchStatus.fill(true);
        state.ServerGroupStatus.fill(true);
        if (!c.exchangeOn)
            state.ServerExchStatus[c.exchange] = false;
        if (!c.groupOn && c.group < state.ServerGroupStatus.size())
            state.ServerGroupStatus[c.group] = false;
        T_ReportIndex_rec rec;
        rec.Rrn = 11;
        rec.Exchange = c.exchange;
        rec.Group = c.group;
        TThreadStringList list;
        StoredReport report{rec, list, c.lines};
        state.ServerSendQueue.Clear();
        feed.ReportStored(report);
        EXPECT_EQ(state.ServerSendQueue.Count(), c.queued ? static_cast<int>(c.lines.size()) + 2 : 0);
    }
}

TEST(ServerCommand, BehaviorReportKeepsTheLast4990Lines)
{
    std::vector<std::string> list;
    for (int i = 0; i < 6000; ++i)
        list.push_back("B" + std::to_string(i));
    const QDateTime now(QDate(2026, 1, 2), QTime(23, 59, 59));
    const std::vector<std::string> r = BehaviorPseudoReport(now, list);
    ASSERT_EQ(r.size(), 8u + 4990u + 3u);
    EXPECT_EQ(r[1], "    BEHAVIOR OVERVIEW 2026-01-02  23:59:00  XX");
    EXPECT_EQ(r[4], "    Kestova generated Behavior Overview");
    EXPECT_EQ(r[8], "        B1010");
    EXPECT_EQ(r[8 + 4989], "        B5999");
    EXPECT_EQ(r.back(), "\x03");
    EXPECT_EQ(BehaviorPseudoReport(now, {"ONE"}).size(), 8u + 1u + 3u);
}

TEST(ServerCommand, Channel33TakesPseudoReportsWhileFewerThan126Wait)
{
    MultiPortChannel ch(33);
    ch.ChannelReportCount = 125;
    const std::vector<std::string> lines = {"\x02", "HEADER", "\x03"};
    EXPECT_TRUE(FeedChannel33(ch, lines));
    EXPECT_EQ(ch.ChannelReportCount, 126);
    EXPECT_EQ(ch.Queue.Count(), 3);
    EXPECT_EQ(ch.Queue.Get(0), "\x02");
    EXPECT_FALSE(FeedChannel33(ch, lines));
    EXPECT_EQ(ch.ChannelReportCount, 126);
    EXPECT_EQ(ch.Queue.Count(), 3);
}

struct FilterFixture : ::testing::Test {
    ManualClock clock;
    ManualTickWaiter waiter{clock};
    void SetUp() override { SetTickWaiter(&waiter); }
    void TearDown() override { SetTickWaiter(nullptr); }
    ServerState state;
    ExchangeNameList names{};
    std::vector<std::string> sent;
    bool up = true;
    ServerFilterClient client{state, names, {[this] { return up; }, [this](const std::string& s) { sent.push_back(s); }}};

    void Receive(const std::vector<std::string>& lines)
    {
        TThreadStringList list;
        for (const std::string& l : lines)
            list.Add(l);
        client.ExtractServerStatusData(list);
    }
};

TEST_F(FilterFixture, StatusReportFromTheServerUpdatesNamesFlagsAndWindow)
{
    ServerState server;
    ApplyServerCommand("SETEXCHSTATUS=1" + std::string(63, '1') + "0", server);
    ApplyServerCommand("SETGROUPSTATUS=1" + std::string(39, '1') + "0", server);
    ExchangeNameList serverNames{};
    serverNames[0] = "ZERO";
    serverNames[5] = "A NAME LONGER THAN EIGHTEEN";
    std::vector<std::string> report = StatusPseudoReport(QDateTime::currentDateTime(), server, serverNames);
    // Lines for exchanges outside 1..64 are ignored.
    report.insert(report.begin() + 9, "        EXCH65=0 SIXTYFIVE");
    client.SetWindowExists(true);
    EXPECT_EQ(client.UpdatingLabel(), "Not updated");
    EXPECT_FALSE(client.SaveEnabled());
    Receive(report);
    EXPECT_EQ(names[0], "");
    EXPECT_EQ(names[5], "A NAME LONGER THAN");
    EXPECT_TRUE(state.ServerExchStatus[63]);
    EXPECT_FALSE(state.ServerExchStatus[64]);
    EXPECT_TRUE(state.ServerGroupStatus[39]);
    EXPECT_FALSE(state.ServerGroupStatus[40]);
    EXPECT_EQ(client.UpdatingLabel(), "Updated");
    EXPECT_TRUE(client.SaveEnabled());
}

TEST_F(FilterFixture, StatusReportWithoutTheWindowTakesTheFlagsOnly)
{
    Receive({"\x02", std::string(27, '-'), "        GROUPMASK=0" + std::string(39, '1'), "\x03"});
    EXPECT_FALSE(state.ServerGroupStatus[1]);
    EXPECT_TRUE(state.ServerGroupStatus[2]);
    EXPECT_EQ(client.UpdatingLabel(), "Not updated");
    EXPECT_FALSE(client.SaveEnabled());
}

TEST_F(FilterFixture, StatusReportWithoutItsDashesChangesNothing)
{
    client.SetWindowExists(true);
    Receive({"\x02", "    KESTOVA STATUS    2026-12-14  09:07:00  XX", "        EXCH01=0 X",
             "        GROUPMASK=" + std::string(40, '0'), "\x03"});
    EXPECT_EQ(names[1], "");
    EXPECT_TRUE(state.ServerExchStatus[1]);
    EXPECT_TRUE(state.ServerGroupStatus[1]);
    EXPECT_EQ(client.UpdatingLabel(), "Not updated");
    EXPECT_FALSE(client.SaveEnabled());
}

// A name is cut to 18 characters as another server may send it longer; the
// report's last line is not read.
TEST_F(FilterFixture, StatusNamesAreCutAndTheLastLineIsNotRead)
{
    Receive({"\x02", std::string(27, '-'), "        EXCH01=0 FIRST NAME IS LONGER THAN THAT", "        EXCH02=0 LAST"});
    EXPECT_EQ(names[1], "FIRST NAME IS LONG");
    EXPECT_FALSE(state.ServerExchStatus[1]);
    EXPECT_EQ(names[2], "");
    EXPECT_TRUE(state.ServerExchStatus[2]);
}

TEST_F(FilterFixture, SaveStatesSendsExchangeZeroAlwaysOn)
{
    std::array<bool, GroupCount> groups{};
    groups[2] = true;
    client.Button2Click(groups);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "SETEXCHSTATUS=1" + std::string(64, '0') + "\r");
    EXPECT_EQ(sent[1], "SETGROUPSTATUS=101" + std::string(38, '0') + "\r");
    EXPECT_EQ(sent[2], "GIVESTATUS\r");
    EXPECT_EQ(client.SavedLabel(), "Saved");
    sent.clear();
    client.ActivateAll1Click();
    EXPECT_EQ(sent, (std::vector<std::string>{"RESETSERVER\r", "GIVESTATUS\r"}));
}

// The link drops after the exchanges went out: the groups never reached the
// server, so the window must not say the states were saved.
TEST_F(FilterFixture, SaveStatesCutShortByTheLinkIsNotSaved)
{
    ServerFilterClient dropping{state, names, {[this] { return up; }, [this](const std::string& s) {
                                                   sent.push_back(s);
                                                   up = false;
                                               }}};
    dropping.ExchangeList1ClickCheck();
    dropping.Button1Click({}, {});
    EXPECT_EQ(sent, std::vector<std::string>{"SETEXCHSTATUS=1" + std::string(64, '0') + "\r"});
    EXPECT_EQ(dropping.SavedLabel(), "Not Saved");
    EXPECT_EQ(dropping.UpdatingLabel(), "Not Updated");
    // The client's copy of the server's groups stays what the server has.
    EXPECT_EQ(Flags(state.ServerGroupStatus), std::string(GroupCount, '1'));
    EXPECT_EQ(Flags(state.ServerExchStatus), "1" + std::string(64, '0'));
}

// A status report built before the save (the answer to an earlier
// GIVESTATUS) arrives while "Save States" waits between its two commands: the
// window must go on showing the exchanges just sent, not the old ones.
TEST_F(FilterFixture, StatusReportDuringSaveStatesKeepsTheExchangesSent)
{
    const std::vector<std::string> old = StatusPseudoReport(QDateTime::currentDateTime(), ServerState{}, names);
    ServerFilterClient* saving = nullptr;
    ServerFilterClient client2{state, names, {[this] { return up; }, [&](const std::string& s) {
                                                  sent.push_back(s);
                                                  if (!s.starts_with("SETEXCHSTATUS"))
                                                      return;
                                                  QTimer::singleShot(0, [&] {
                                                      TThreadStringList list;
                                                      for (const std::string& l : old)
                                                          list.Add(l);
                                                      ASSERT_TRUE(saving->ExtractServerStatusData(list));
                                                  });
                                              }}};
    saving = &client2;
    client2.SetWindowExists(true);
    std::array<bool, ExchangeCount> exchanges{};
    exchanges.fill(true);
    exchanges[3] = false;
    std::array<bool, GroupCount> groups{};
    groups.fill(true);
    groups[7] = false;
    client2.Button1Click(exchanges, groups);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(client2.SavedLabel(), "Saved");
    EXPECT_EQ(Flags(state.ServerExchStatus), Flags(exchanges));
    EXPECT_EQ(Flags(state.ServerGroupStatus), Flags(groups));
    // What the window shows is what was sent, not yet the server's answer.
    EXPECT_EQ(client2.UpdatingLabel(), "Not Updated");
}

// The old status report comes during the save's wait and then the link
// drops before the groups go out: the window goes on showing the operator's
// checks, not the old report's flags, so another "Save States" sends them.
TEST_F(FilterFixture, StatusReportDuringASaveCutShortLeavesTheOperatorsChecks)
{
    struct Shown final : ServerFilterView {
        const ServerState& state;
        std::string exch, groups;
        explicit Shown(const ServerState& s) : state(s) {}
        void ReloadData() override
        {
            exch = Flags(state.ServerExchStatus);
            groups = Flags(state.ServerGroupStatus);
        }
        void ShowChecks(const std::array<bool, ExchangeCount>& e, const std::array<bool, GroupCount>& g) override
        {
            exch = Flags(e);
            groups = Flags(g);
        }
    } shown(state);
    const std::vector<std::string> old = StatusPseudoReport(QDateTime::currentDateTime(), ServerState{}, names);
    ServerFilterClient* saving = nullptr;
    ServerFilterClient client2{state, names, {[this] { return up; }, [&](const std::string& s) {
                                                  sent.push_back(s);
                                                  QTimer::singleShot(0, [&] {
                                                      TThreadStringList list;
                                                      for (const std::string& l : old)
                                                          list.Add(l);
                                                      ASSERT_TRUE(saving->ExtractServerStatusData(list));
                                                      up = false;
                                                  });
                                              }}};
    saving = &client2;
    client2.SetWindowExists(true);
    client2.SetView(&shown);
    std::array<bool, ExchangeCount> exchanges{};
    exchanges[3] = true;
    std::array<bool, GroupCount> groups{};
    groups[7] = true;
    client2.ExchangeList1ClickCheck();
    client2.Button1Click(exchanges, groups);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(client2.SavedLabel(), "Not Saved");
    EXPECT_EQ(shown.exch, Flags(exchanges));
    EXPECT_EQ(shown.groups, Flags(groups));
}

// "De-Activate All" unchecks every exchange in the window; with the link down
// none of that reached the server.
TEST_F(FilterFixture, DeActivateAllWithTheLinkDownIsNotSaved)
{
    up = false;
    ASSERT_EQ(client.SavedLabel(), "Saved");
    client.Button2Click({});
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(client.SavedLabel(), "Not Saved");
    EXPECT_EQ(client.UpdatingLabel(), "Not Updated");
    up = true;
    client.Button2Click({});
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_EQ(client.SavedLabel(), "Saved");
}

struct NoServerWindows final : ServerWindowMaker {
    void MakeServerWindow(ReportServer&) override {}
    void FreeServerWindow() override {}
    void ShowServerWindow() override {}
    void MakeFilterWindow(ServerFilterClient&) override {}
    void ShowFilterWindow() override {}
    void FreeFilterWindow() override {}
};

// A serving viewer in multi-port mode stores the status reports its own
// server builds (and any a source sends): they must not set its forwarding
// flags back to what they were when the report was built, nor rename its
// exchanges.
TEST_F(FilterFixture, StatusReportStoredInMultiPortModeLeavesFlagsAndNames)
{
    test::ServerTestHost host;
    ViewerSettings settings;
    NoServerWindows windows;
    ReportServing serving({state, host, settings, names, [] { return std::string("/nonexistent/"); },
                           {[] { return false; }, [](const std::string&) {}}, clock},
                          windows);
    names[1] = "OWN ONE";
    ExchangeNameList otherNames{};
    otherNames[1] = "OTHER ONE";
    // Built for a GIVESTATUS; a client's command is obeyed while it waits
    // in channel 33.
    const std::vector<std::string> waiting = StatusPseudoReport(QDateTime::currentDateTime(), state, otherNames);
    ApplyServerCommand("SETEXCHSTATUS=1" + std::string(64, '0'), state);
    TThreadStringList list;
    for (const std::string& l : waiting)
        list.Add(l);
    serving.ExtractServerStatusData(list);
    EXPECT_EQ(Flags(state.ServerExchStatus), "1" + std::string(64, '0'));
    EXPECT_EQ(names[1], "OWN ONE");

    // A viewer that is a client (not in multi-port mode) takes them.
    host.multi = false;
    serving.ExtractServerStatusData(list);
    EXPECT_EQ(Flags(state.ServerExchStatus), std::string(65, '1'));
    EXPECT_EQ(names[1], "OTHER ONE");
}

TEST_F(FilterFixture, NothingIsSentWhileTheLinkIsDown)
{
    up = false;
    client.Button1Click({}, {});
    client.ActivateAll1Click();
    client.GetNamesAndStates1Click();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(client.UpdatingLabel(), "Not Updated");
    EXPECT_TRUE(state.ServerExchStatus[5]);
}

TEST(SecurityList, FileReadWrittenAndLoaded)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/Kestova.sec";
    test::WriteBytes(path, "X,10.1.2.3,office\r\nx,10.1.2.4,lower case\r\n0,10.1.2.5,off\r\nX,,empty\r\nX, 10.1.2.6,blank\r\n");
    const std::vector<SecurityEntry> entries = ReadSecurityFile(path);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[1].Flag, "x");
    EXPECT_EQ(entries[1].Description, "lower case");
    EXPECT_EQ(ActiveAddresses(entries), (std::vector<std::string>{"10.1.2.3", "", " 10.1.2.6"}));
    // The lower-case flag is written back active.
    std::vector<SecurityEntry> edited = entries;
    edited[4].Address = NormaliseIpAddress(edited[4].Address);
    ASSERT_TRUE(WriteSecurityFile(path, edited));
    EXPECT_EQ(test::ReadBytes(path),
              "X,10.1.2.3,office\r\nX,10.1.2.4,lower case\r\n0,10.1.2.5,off\r\nX,,empty\r\nX,10.1.2.6,blank\r\n");
    EXPECT_TRUE(ReadSecurityFile(path + ".missing").empty());

    // A list written by hand, its descriptions with commas, is saved by the
    // dialog as it was.
    const std::string byHand = "X,10.1.2.3,office, second floor\r\n0,10.1.2.5,spare,,unused\r\n";
    test::WriteBytes(path, byHand);
    ASSERT_TRUE(WriteSecurityFile(path, SecurityGrid(ReadSecurityFile(path)).Entries()));
    EXPECT_EQ(test::ReadBytes(path), byHand);

    // An editor's byte order mark is no part of the first entry's flag.
    test::WriteBytes(path, "\xEF\xBB\xBFX,10.1.2.3,office\r\n");
    EXPECT_EQ(ActiveAddresses(ReadSecurityFile(path)), std::vector<std::string>{"10.1.2.3"});
}

TEST(SecurityList, AddressesAreNormalised)
{
    const std::pair<std::string, std::string> cases[] = {
        {"127.0.0.1", "127.0.0.1"},    {" 10.0.0.1 ", "10.0.0.1"},       {"10.000.0.01", "10.0.0.1"},
        {"host.example", "255.255.255.255"}, {"", "255.255.255.255"}, {"::1", "255.255.255.255"},
        {"300.1.1.1", "255.255.255.255"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NormaliseIpAddress(in), out) << in;
}

TEST(SecurityList, DialogRowsShowEditAndWriteTheEntries)
{
    SecurityGrid empty({});
    ASSERT_EQ(empty.Rows().size(), 1u);
    // The first entry goes into the empty row and stays inactive until toggled.
    empty.New("10.0.0.7", "first");
    EXPECT_EQ(empty.Entries(), (std::vector<SecurityEntry>{{"0", "10.0.0.7", "first"}}));
    empty.New("not an address", "second");
    EXPECT_EQ(empty.Rows()[1].Active, "    Y");
    EXPECT_EQ(empty.Rows()[1].Address, "255.255.255.255");
    empty.Toggle(0);
    empty.Edit(1, "10.0.0.8", "second, edited");
    EXPECT_EQ(empty.Entries(), (std::vector<SecurityEntry>{{"X", "10.0.0.7", "first"}, {"X", "10.0.0.8", "second, edited"}}));
    empty.Delete(0);
    empty.Delete(0);
    EXPECT_EQ(empty.Rows().size(), 1u);
    EXPECT_TRUE(empty.Entries().empty());

    // A stray key on the empty row of a new list makes no entry: an active
    // one without an address would let no client in.
    SecurityGrid fresh({});
    fresh.Toggle(0);
    EXPECT_TRUE(fresh.Entries().empty());
    fresh.New("10.0.0.9", "typed after the key");
    EXPECT_EQ(fresh.Rows().size(), 1u);
    EXPECT_EQ(fresh.Entries(), (std::vector<SecurityEntry>{{"0", "10.0.0.9", "typed after the key"}}));

    SecurityGrid read({{"x", "10.0.0.1", "lower"}, {"0", "10.0.0.2", "off"}});
    EXPECT_EQ(read.Rows()[0].Active, "    Y");
    EXPECT_EQ(read.Rows()[1].Active, "    N");
    EXPECT_EQ(read.Entries()[0].Flag, "X");
}

} // namespace
} // namespace kestova
