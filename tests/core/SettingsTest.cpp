/*
 * Tests how ViewerSettingsFile reads the viewer's INI settings into the ViewerSettings it was
 * built on and writes each section back. Each fixture test gets its own temporary data folder and
 * a separate secret-key folder, resets the shared Advars colour state, and uses Kestovac.INI in
 * the data folder. Helpers build CRLF section text and parse written bytes back into ordered
 * key/value lists, so tests can compare key order as well as values. Per-section tables of
 * non-default values drive a full round trip, and other tests cover range checks, file
 * permissions, password protection, hand edits, failed reads and file-name case.
 */
#include "core/Settings.h"

#include "core/Advars.h"
#include "platform/ProtectedText.h"

#include "platform/ErrorLog.h"
#include "tests/FailingReads.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace kestova {
namespace {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

using test::ReadBytes;
using test::WriteBytes;

// The key lines of one section, in file order.
KeyValues SectionKeys(const std::string& file, const std::string& section)
{
    KeyValues keys;
    // inSection is set again at every header line, so keys are collected only between the matching
    // header and the next header of any name.
    bool inSection = false;
    std::istringstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // getline splits only on '\n', so CRLF lines keep their '\r'. Without stripping it,
        // "[Port]\r" would never equal "[Port]" and every value would end in '\r'.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // The header must match exactly, case and spacing included, so "[port]" does not open
            // the Port section.
            inSection = line == "[" + section + "]";
            continue;
        }
        // The key is cut at the first '=', so "A=b=c" gives key "A" and value "b=c".
        const std::size_t eq = line.find('=');
        // Lines with no '=' and comment lines starting with ';' are skipped. A non-npos eq also
        // means the line is not empty, so front() is only reached on a non-empty line.
        if (inSection && eq != std::string::npos && line.front() != ';')
            keys.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return keys;
}

// Drops the values so that two lists can be compared on key names and order alone.
std::vector<std::string> KeyNames(const KeyValues& keys)
{
    std::vector<std::string> names;
    for (const auto& kv : keys)
        names.push_back(kv.first);
    return names;
}

// Produces the CRLF form the tests search written files for. For example, SectionText("Port",
// {{"DataBits1","7"}}) gives "[Port]\r\nDataBits1=7\r\n".
std::string SectionText(const std::string& section, const KeyValues& keys)
{
    std::string text = "[" + section + "]\r\n";
    for (const auto& [key, value] : keys)
        text += key + "=" + value + "\r\n";
    return text;
}

// These four keys are the ones whose written value the round trip expects in protected form,
// compared through UnprotectSecret rather than as text.
bool IsSecretKey(const std::string& key)
{
    return key == "IpUserpassword" || key == "MMCPassword" || key == "ZmpPassword" || key == "ZmpMonitorPassword";
}

// Every key of each written section in table order, each with a value other
// than its default, in the form the writer gives it. Passwords are plain, as
// an older file holds them.
const KeyValues kTerminal = {
    {"ColorOnline", "255"}, {"HeightOnline", "-16"}, {"NameOnline", "Fixedsys"}, {"StyleOnline", "BOLD,ITALIC"},
    {"ColorView", "65280"}, {"HeightView", "-14"}, {"NameView", "Courier New"}, {"StyleView", "UNDERLINE,STRIKEOUT"},
    {"ScreenTop", "1"}, {"ScreenLeft", "2"}, {"ScreenHeight", "3"}, {"ScreenWidth", "4"},
    {"ShortDisplayTop", "5"}, {"ShortDisplayLeft", "6"}, {"ShortDisplayHeight", "7"}, {"ShortDisplayWidth", "8"},
    {"RepMonTop", "9"}, {"RepMonLeft", "10"}, {"RepMonHeight", "11"}, {"RepMonWidth", "12"},
    {"BehaviorScreenTop", "13"}, {"BehaviorScreenLeft", "14"}, {"BehaviorScreenHeight", "15"},
    {"BehaviorScreenWidth", "16"}, {"BehaviorBringToFront", "FALSE"}, {"PlaySound", "FALSE"},
    {"BehaviorAlarmValue", "95"}, {"BehaviorValLimited", "FALSE"},
    {"PopUpScreenTop", "17"}, {"PopUpScreenLeft", "18"}, {"PopUpScreenHeight", "19"}, {"PopUpScreenWidth", "20"},
    {"PopUpBringToFront", "FALSE"}, {"ShowKestova", "FALSE"},
};

const KeyValues kPrinter = {
    {"PrinterName", "HP LaserJet"}, {"DirectPrint", "FALSE"}, {"PNameN", "Courier 12cpi"},
    {"PNameW", "Courier 20cpi"}, {"PSizeN", "9"}, {"LinesPerPage", "66"}, {"CutLongLines", "TRUE"},
    {"CharsPerLine", "132"}, {"PStyle", "BOLD"},
};

// With UseMulti on below, the only main port the reader gives is none.
const KeyValues kPort = {
    {"ComPort1", "COMB"}, {"BaudRate1", "9600"}, {"Parity1", "EVEN"}, {"DataBits1", "7"}, {"StopBits1", "2"},
    {"IPAddress", "10.0.0.1 10.0.0.2"}, {"IpPort", "23 2323"}, {"Device", "Modem A"}, {"DeviceTapi", "Modem B"},
    {"D44ReportsViaIp", "TRUE"}, {"IpUsername", "OPER"}, {"IpUserpassword", "pw8chars"}, {"IpUserLDEV", "10020"},
};

// InCharUseHeap is TRUE because the reader gives TRUE whatever is stored (see the value cases), so
// only TRUE comes back unchanged.
const KeyValues kPreferences = {
    {"Compress", "FALSE"}, {"ZippedReports", "TRUE"}, {"Halvik", "TRUE"}, {"DoublePaging", "TRUE"},
    {"MMCUserid", "mmcuser"}, {"MMCPassword", "mmc secret"}, {"DeactivateTrigger", "3"},
    {"DoublePagingExecuteVia", "1"}, {"DeactivateValue", "100000"}, {"ActivateValue", "-5"},
    {"RepmonActive", "TRUE"}, {"ShortDisplayInOnline", "TRUE"}, {"Color", "FALSE"},
    {"FontFgColor", "1"}, {"FontBgColor", "2"}, {"FontFgColorLowUrg", "3"}, {"FontBgColorLowUrg", "4"},
    {"FontFgColorNonUrg", "5"}, {"FontBgColorNonUrg", "6"}, {"FontFgColorUrg", "7"}, {"FontBgColorUrg", "8"},
    {"WarningSound", "FALSE"}, {"DefaultFilter", "TRUE"}, {"PopUpFlag", "FALSE"}, {"NonUrgentFlag", "TRUE"},
    {"LowUrgentFlag", "TRUE"}, {"InCharUseHeap", "TRUE"}, {"ConfirmClose", "FALSE"}, {"UseMulti", "TRUE"},
    {"CopyWith00", "TRUE"}, {"ShowWith00", "TRUE"}, {"FlatFileFlag", "TRUE"}, {"FlatFileDoW", "7"},
    {"FlatFileTOD", "23"}, {"DeFragTime", "2330"}, {"DeFragOn", "FALSE"}, {"F6Dir", "/tmp/import"},
    {"NewN7Type", "FALSE"}, {"AllowExternal", "TRUE"}, {"SupportServer", "TRUE"}, {"AlarmCtrActive", "TRUE"},
    {"ServerFiltered", "TRUE"}, {"ServerActive", "TRUE"}, {"SecurityActive", "TRUE"},
    {"CalloutOnAnyReport", "TRUE"}, {"Hourlyrep8362GSM", "TRUE"}, {"BehaviorValues", "TRUE"},
    {"ServerPort", "5757"}, {"KestovaName", "North"}, {"LocalDrives", "CD"}, {"Help_RRN_location", "/srv/help"},
    {"FirefoxLocation", "/opt/ff"}, {"IExploreLocation", "/usr/bin/chromium"},
};

// CompressedEMail holds YES rather than TRUE or FALSE, and the round trip expects that same text
// to be written back.
const KeyValues kCallOut = {
    {"DoVoiceCallOut", "FALSE"}, {"SendToOtherPC", "TRUE"}, {"VoiceCallBoth", "TRUE"}, {"DoEmails", "FALSE"},
    {"DoPaging", "TRUE"}, {"CalloutAlarmListActive", "TRUE"}, {"HelpDeskAlways", "FALSE"},
    {"EmailViaDun", "FALSE"}, {"ModemSharedEmail", "FALSE"}, {"ModemSharedVoice", "FALSE"},
    {"ModemSharedToOtherPC", "TRUE"}, {"ExchangeName", "Central"}, {"EmailServer", "mail.example.org"},
    {"OwnEmailAddress", "k@example.org"}, {"HelpDeskEmailAddress", "h@example.org"},
    {"AdditionalEmailDests", "a@example.org"}, {"CompressedEMail", "YES"}, {"SMSShortFlag", "TRUE"},
    {"SMSDeviceName", "GSM"}, {"NbrAttemptPerNbr", "5"}, {"TimeBetweenCalls", "30"},
    {"NbrAttemptsToConnectToOtherPC", "2"}, {"TimeBetweenCallToOtherPC", "90"}, {"SendToOtherPcNumber", "555"},
    {"SendToOtherPCScheduled", "TRUE"}, {"PagerDelay", "9"}, {"PagerCallNumber", "777"}, {"PagerId", "P1"},
    {"ModemSharedPager", "FALSE"},
};

// Ten fixed keys, then six keys for each source 01 to 32, giving 10 + 32 × 6 = 202 keys in the
// order the writer uses.
KeyValues MultiPortKeys()
{
    KeyValues keys = {
        {"AllowAckn", "FALSE"}, {"ZMP_Process", "7"}, {"ZmpUserid", "ZUSER"}, {"ZmpPassword", "zpass"},
        {"ZmpLdev", "LD1"}, {"ZmpMonitorPassword", "AB-D"}, {"CreateDebugWindows", "TRUE"},
        {"MultiPortHeight", "500"}, {"CallOverFlowDir", "/var/spool/k"}, {"ReleaseSLIFConn", "TRUE"},
    };
    for (int n = 1; n <= 32; ++n) {
        // Zero-pads to two digits: n = 5 gives "05", n = 12 gives "12".
        const std::string nn = (n < 10 ? "0" : "") + std::to_string(n);
        // Zmp and MMC alternate between sources, so both values of each flag appear in the table.
        const bool odd = n % 2 == 1;
        keys.push_back({"Socket" + nn + "Active", "TRUE"});
        keys.push_back({"Socket" + nn + "Address", "10.1.0." + std::to_string(n)});
        keys.push_back({"Socket" + nn + "Port", std::to_string(1000 + n)});
        keys.push_back({"LogOn" + nn, "LOGIN " + std::to_string(n)});
        keys.push_back({"Zmp_" + nn, odd ? "TRUE" : "FALSE"});
        keys.push_back({"MMC_" + nn, odd ? "FALSE" : "TRUE"});
    }
    return keys;
}

// Members are built in declaration order, so values_ exists before file_ is built on it;
// LoadSettings fills values_ through file_.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before any file work if either temporary folder could
        // not be made.
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(keyDir_.isValid());
        // Each test protects and unprotects passwords with a key from its own folder, so a value
        // protected in one test never depends on another test's key. TearDown resets the folder to
        // an empty path.
        SetSecretKeyFolder(keyDir_.path().toStdString());
        // Advars() state outlives each test, so it is reset here; otherwise colours loaded by one
        // test would be seen by the next.
        Advars() = AdvarsState{};
        // The trailing '/' matters: LoadSettings and ReadPreferences take the folder, and paths
        // are built by appending names to it.
        dataDir_ = dir_.path().toStdString() + "/";
        path_ = dataDir_ + "Kestovac.INI";
    }
    void TearDown() override { SetSecretKeyFolder(""); }

    // Writes the file, then reads every section of it.
    // Every section that has a writer.
    void WriteEverySection()
    {
        // EXPECT rather than ASSERT, so a failing writer still lets the later sections be written
        // and checked.
        EXPECT_TRUE(file_.WriteTerminalSection());
        EXPECT_TRUE(file_.WritePrinterSection());
        EXPECT_TRUE(file_.WritePortSection());
        EXPECT_TRUE(file_.WritePreferences());
        EXPECT_TRUE(file_.WriteCallOutSection());
        EXPECT_TRUE(file_.WriteMultiPortSection());
    }

    // values_ is not cleared here. Tests that need every field back at its default reset it
    // themselves, as the value cases do.
    void Load(const std::string& text)
    {
        WriteBytes(path_, text);
        file_.LoadSettings(dataDir_);
    }

    QTemporaryDir dir_;
    QTemporaryDir keyDir_;
    std::string dataDir_;
    std::string path_;
    ViewerSettings values_;
    ViewerSettingsFile file_{values_};
};

TEST_F(SettingsTest, MissingFileGivesEveryDefaultAndWritesNothing)
{
    // No file exists in the fresh folder, so every field comes from its default.
    file_.LoadSettings(dataDir_);

    ViewerSettings expected;
    // The load sets PhoneBookFile from the folder it was given, so the expected object needs the
    // same path before the whole-struct compare.
    expected.PhoneBookFile = dataDir_ + "Kestova.Pb";
    // The whole-struct compare alone would still pass if a default changed on both sides, so the
    // checks below pin the default values themselves.
    EXPECT_TRUE(values_ == expected);
    EXPECT_EQ(values_.ComPortName, "COM1");
    EXPECT_EQ(values_.BaudRate1, 1200);
    EXPECT_EQ(values_.Parity1, 0);
    EXPECT_EQ(values_.DataBits1, 8);
    EXPECT_EQ(values_.StopBits1, 1);
    EXPECT_EQ(values_.XonChar1, 17);
    EXPECT_EQ(values_.XoffChar1, 19);
    EXPECT_EQ(values_.LinesPerPage, 72);
    EXPECT_EQ(values_.CharsPerLine, 80);
    EXPECT_EQ(values_.PrinterFont.Name, "Courier 10cpi");
    EXPECT_EQ(values_.PrinterFont.Size, 12);
    EXPECT_TRUE(values_.Compress);
    EXPECT_FALSE(values_.ZippedReports);
    EXPECT_EQ(values_.ServerPort, 23);
    EXPECT_EQ(values_.LocalDrives, "CDE");
    EXPECT_EQ(values_.DeFragTime, "0405");
    EXPECT_TRUE(values_.DeFragOn);
    EXPECT_EQ(values_.FirefoxLocation, "/usr/bin/firefox");
    EXPECT_EQ(values_.IExploreLocation, "/usr/bin/xdg-open");
    EXPECT_EQ(values_.ZmpLogin.MonitorPassword, "QZKW");
    EXPECT_EQ(values_.OnlineFont.Name, "Terminal");
    EXPECT_TRUE(values_.OnlineFont.FixedPitch);
    // Sources are indexed 1 to 32, not from 0.
    for (int n = 1; n <= 32; ++n) {
        EXPECT_FALSE(values_.MultiPortSources[n].Active);
        EXPECT_EQ(values_.MultiPortSources[n].Port, 23);
    }
    const AdvarsState& a = Advars();
    // The order is text then background for the normal, low, non-urgent and urgent levels. The
    // same eight values come back whenever a pair check resets the colours.
    EXPECT_EQ((std::vector<int>{a.FontFgColor, a.FontBgColor, a.LowFgColor, a.LowBgColor, a.NonUrgentFgColor,
                                a.NonUrgentBgColor, a.UrgentFgColor, a.UrgentBgColor}),
              (std::vector<int>{0, 15, 0, 7, 15, 12, 15, 9}));
    // Loading must not create the settings file when it is missing.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path_)));
}

// Every key is read under its name and written back under the same name, in
// table order; passwords from an older plain file come back protected.
TEST_F(SettingsTest, EveryWrittenSectionRoundTripsEveryKeyInTableOrder)
{
    // Every written section is stored in its plain table form, passwords included, in one source
    // file.
    const std::vector<std::pair<std::string, KeyValues>> sections = {
        {"QuartoTerminal", kTerminal}, {"QuartoPrinter", kPrinter}, {"Port", kPort},
        {"Preferences", kPreferences}, {"CallOut", kCallOut}, {"MultiPort", MultiPortKeys()},
    };
    std::string source;
    for (const auto& [name, keys] : sections)
        source += SectionText(name, keys);
    Load(source);

    QTemporaryDir outDir;
    ASSERT_TRUE(outDir.isValid());
    const std::string outPath = outDir.path().toStdString() + "/Kestovac.INI";
    // Writes go to a new, empty folder, so the output holds only what the six writers produce.
    file_.SettingsIni.SetFileName(outPath);
    WriteEverySection();

    const std::string written = ReadBytes(outPath);
    for (const auto& [name, keys] : sections) {
        SCOPED_TRACE(name);
        const KeyValues got = SectionKeys(written, name);
        // ASSERT because the index-by-index compare below needs both lists to have the same
        // length.
        ASSERT_EQ(KeyNames(got), KeyNames(keys));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(keys[i].first);
            if (IsSecretKey(keys[i].first)) {
                // rfind with position 0 tests whether the value starts with the prefix.
                EXPECT_EQ(got[i].second.rfind("ENC1:", 0), 0u);
                // The protected form must not contain the plain password anywhere.
                EXPECT_EQ(got[i].second.find(keys[i].second), std::string::npos);
                EXPECT_EQ(UnprotectSecret(got[i].second), keys[i].second);
            } else {
                EXPECT_EQ(got[i].second, keys[i].second);
            }
        }
    }

    // And the protected file reads back to the same values.
    ViewerSettings again;
    ViewerSettingsFile reread(again);
    reread.LoadSettings(outDir.path().toStdString() + "/");
    // PhoneBookFile follows the folder passed to LoadSettings, so it differs between the two
    // folders and is copied before the compare.
    again.PhoneBookFile = values_.PhoneBookFile;
    EXPECT_TRUE(again == values_);
    EXPECT_EQ(again.IpUserpassword, "pw8chars");
    EXPECT_EQ(again.ZmpLogin.MonitorPassword, "AB-D");
}

// Each row puts one stored value under one key in one section. held renders the field it lands in
// as text, so numeric, boolean and string fields share one table.
struct ValueCase {
    const char* section;
    const char* key;
    std::string stored;
    std::function<std::string(const ViewerSettings&)> held;
    std::string expected;
};

// int64_t holds bools, style bit sets and the integer fields alike without narrowing.
std::string Num(int64_t v) { return std::to_string(v); }

TEST_F(SettingsTest, ValuesAreCheckedCutAndDefaultedAsRead)
{
    // 70 characters, to show Load1 being cut to 60.
    const std::string seventy(70, 'x');
    // Over-long strings are cut: Load1 from 70 to 60, PNameN from 45 to 40, IpUsername and
    // ZmpUserid from 10 to 8, LocalDrives from 25 to 20, DeFragTime from 8 to 7 and
    // ZmpMonitorPassword from 6 to 4, while a 200-character CallOverFlowDir is kept. LinesPerPage
    // and CharsPerLine accept 1 but fall back to 72 and 80 for 0, negatives, 40000 or non-numbers.
    const std::vector<ValueCase> cases = {
        {"System", "Load1", seventy, [](auto& v) { return v.Load1; }, std::string(60, 'x')},
        {"Flow control", "XonChar1", "5", [](auto& v) { return Num(v.XonChar1); }, "5"},
        {"Flow control", "XoffChar1", "1000", [](auto& v) { return Num(v.XoffChar1); }, "19"},
        {"QuartoTerminal", "BehaviorAlarmValue", "49", [](auto& v) { return Num(v.BehaviorAlarmValue); }, "80"},
        {"QuartoTerminal", "BehaviorAlarmValue", "50", [](auto& v) { return Num(v.BehaviorAlarmValue); }, "50"},
        {"QuartoTerminal", "StyleOnline", "BOLD ITALIC", [](auto& v) { return Num(v.OnlineFont.Style); },
         Num(fsBold | fsItalic)},
        {"QuartoTerminal", "StyleView", "bold", [](auto& v) { return Num(v.ViewFont.Style); }, Num(fsStrikeOut)},
        {"QuartoPrinter", "PStyle", ", UNDERLINE,,BOLD", [](auto& v) { return Num(v.PrinterFont.Style); },
         Num(fsUnderline | fsBold)},
        {"QuartoPrinter", "DirectPrint", "MAYBE", [](auto& v) { return Num(v.DirectPrint); }, "1"},
        {"QuartoPrinter", "LinesPerPage", "abc", [](auto& v) { return Num(v.LinesPerPage); }, "72"},
        {"QuartoPrinter", "LinesPerPage", "0", [](auto& v) { return Num(v.LinesPerPage); }, "72"},
        {"QuartoPrinter", "LinesPerPage", "-66", [](auto& v) { return Num(v.LinesPerPage); }, "72"},
        {"QuartoPrinter", "LinesPerPage", "40000", [](auto& v) { return Num(v.LinesPerPage); }, "72"},
        {"QuartoPrinter", "LinesPerPage", "1", [](auto& v) { return Num(v.LinesPerPage); }, "1"},
        {"QuartoPrinter", "CharsPerLine", "0", [](auto& v) { return Num(v.CharsPerLine); }, "80"},
        {"QuartoPrinter", "CharsPerLine", "-5", [](auto& v) { return Num(v.CharsPerLine); }, "80"},
        {"QuartoPrinter", "CharsPerLine", "40000", [](auto& v) { return Num(v.CharsPerLine); }, "80"},
        {"QuartoPrinter", "CharsPerLine", "1", [](auto& v) { return Num(v.CharsPerLine); }, "1"},
        {"QuartoPrinter", "PNameN", std::string(45, 'n'), [](auto& v) { return v.PrinterFont.Name; },
         std::string(40, 'n')},
        {"Port", "BaudRate1", "1205", [](auto& v) { return Num(v.BaudRate1); }, "1205"},
        {"Port", "BaudRate1", "300", [](auto& v) { return Num(v.BaudRate1); }, "1200"},
        {"Port", "BaudRate1", "115209", [](auto& v) { return Num(v.BaudRate1); }, "115209"},
        {"Port", "BaudRate1", "115210", [](auto& v) { return Num(v.BaudRate1); }, "1200"},
        {"Port", "Parity1", "even", [](auto& v) { return Num(v.Parity1); }, "2"},
        {"Port", "Parity1", "MARK", [](auto& v) { return Num(v.Parity1); }, "0"},
        {"Port", "DataBits1", "9", [](auto& v) { return Num(v.DataBits1); }, "8"},
        {"Port", "DataBits1", "7", [](auto& v) { return Num(v.DataBits1); }, "7"},
        {"Port", "DataBits1", "6", [](auto& v) { return Num(v.DataBits1); }, "8"},
        {"Port", "StopBits1", "3", [](auto& v) { return Num(v.StopBits1); }, "1"},
        {"Port", "StopBits1", "0", [](auto& v) { return Num(v.StopBits1); }, "1"},
        {"Port", "StopBits1", "2", [](auto& v) { return Num(v.StopBits1); }, "2"},
        {"Port", "IpUsername", "ABCDEFGHIJ", [](auto& v) { return v.IpUsername; }, "ABCDEFGH"},
        {"Preferences", "FlatFileDoW", "300", [](auto& v) { return Num(v.FlatFileDoW); }, "44"},
        {"Preferences", "FlatFileTOD", "-1", [](auto& v) { return Num(v.FlatFileTOD); }, "255"},
        {"Preferences", "DeFragTime", "0405XXXX", [](auto& v) { return v.DeFragTime; }, "0405XXX"},
        {"Preferences", "LocalDrives", std::string(25, 'C'), [](auto& v) { return v.LocalDrives; },
         std::string(20, 'C')},
        {"Preferences", "InCharUseHeap", "FALSE", [](auto& v) { return Num(v.InCharUseHeap); }, "1"},
        {"Preferences", "ServerPort", "70000", [](auto& v) { return Num(v.ServerPort); }, "23"},
        {"MultiPort", "ZmpUserid", "ABCDEFGHIJ", [](auto& v) { return v.ZmpLogin.Userid; }, "ABCDEFGH"},
        {"MultiPort", "ZmpMonitorPassword", "ABCDEF", [](auto& v) { return v.ZmpLogin.MonitorPassword; }, "ABCD"},
        {"MultiPort", "CallOverFlowDir", std::string(200, 'd'), [](auto& v) { return v.CallOverFlowDir; },
         std::string(200, 'd')},
        {"MultiPort", "Socket05Port", "abc", [](auto& v) { return Num(v.MultiPortSources[5].Port); }, "23"},
    };
    // Further rows: FlatFileDoW 300 reads as 44 and FlatFileTOD -1 as 255, the low byte of each.
    // BehaviorAlarmValue keeps 50 but turns 49 into 80. A lower-case style word gives fsStrikeOut.
    // Parity "even" gives 2 and MARK gives 0.
    for (const ValueCase& c : cases) {
        // The trace names section, key and stored value, so a failure points at its row.
        SCOPED_TRACE(std::string(c.section) + " " + c.key + "=" + c.stored);
        // Each case starts from a default struct, so no field set by an earlier row can show
        // through.
        values_ = ViewerSettings{};
        // The file holds only this one key, so every other key is absent for the load.
        Load(SectionText(c.section, {{c.key, c.stored}}));
        EXPECT_EQ(c.held(values_), c.expected);
    }
}

// Each standard rate and the nine values above it are accepted. For example, 9600 to 9609 are
// valid while 9599 and 9610 are not, matching the value cases where 1205 and 115209 are kept and
// 115210 falls back to 1200.
TEST(BaudRateTest, EveryStandardRateAndTheNineAboveItAreValid)
{
    for (const int32_t rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
        EXPECT_TRUE(IsValidBaud(rate)) << rate;
        EXPECT_TRUE(IsValidBaud(rate + 9)) << rate + 9;
        EXPECT_FALSE(IsValidBaud(rate - 1)) << rate - 1;
        EXPECT_FALSE(IsValidBaud(rate + 10)) << rate + 10;
    }
    // Zero and negative rates are rejected like any other non-standard value.
    EXPECT_FALSE(IsValidBaud(0));
    EXPECT_FALSE(IsValidBaud(-1200));
}

TEST_F(SettingsTest, ComPortNamesOutsideTheKnownFormsBecomeCom1)
{
    // Lower case is raised ("com3" gives COM3). COMA, COMB and COMC are kept but COMD is not. One
    // or two digits are kept (COM0, COM09, COM99). Three or more digits, a sign, a trailing
    // letter, a bare "COM" or an empty value all give COM1.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"com3", "COM3"}, {"COMD", "COM1"}, {"COM", "COM1"}, {"COM123", "COM1"}, {"COMXY", "COM1"},
        {"COM09", "COM09"}, {"COMC", "COMC"}, {"COMA", "COMA"}, {"COMB", "COMB"}, {"COM0", "COM0"},
        {"com99", "COM99"}, {"COM+5", "COM1"}, {"COM123456789", "COM1"}, {"", "COM1"},
        {"COM1X", "COM1"},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        Load("[Port]\r\nComPort1=" + stored + "\r\n");
        EXPECT_EQ(values_.ComPortName, expected);
    }

    // The replacement reaches the file at the next write of [Port].
    Load("[Port]\r\nComPort1=COMXY\r\nBaudRate1=300\r\n");
    // No parity word is expected for 3: the written Parity1 below is empty.
    values_.Parity1 = 3;
    ASSERT_TRUE(file_.WritePortSection());
    const KeyValues port = SectionKeys(ReadBytes(path_), "Port");
    // The written values are the replacements made while reading: COMXY became COM1 and baud 300
    // became 1200.
    EXPECT_EQ(port[0], (std::pair<std::string, std::string>{"ComPort1", "COM1"}));
    EXPECT_EQ(port[1], (std::pair<std::string, std::string>{"BaudRate1", "1200"}));
    EXPECT_EQ(port[2], (std::pair<std::string, std::string>{"Parity1", ""}));
}

TEST_F(SettingsTest, StyleListsWriteBackWithCommas)
{
    // Words are written in the fixed order BOLD, ITALIC, UNDERLINE, STRIKEOUT, whatever order the
    // bits were or'ed in. An empty set writes an empty value.
    EXPECT_EQ(FontStyleListToText(0), "");
    EXPECT_EQ(FontStyleListToText(fsStrikeOut | fsBold | fsUnderline | fsItalic), "BOLD,ITALIC,UNDERLINE,STRIKEOUT");
    EXPECT_EQ(PrinterStyleFromText("UNDERLINE"), fsUnderline);
    // Only upper-case words match. "Underline" is not recognised and gives fsStrikeOut, as "bold"
    // does for StyleView.
    EXPECT_EQ(PrinterStyleFromText("Underline"), fsStrikeOut);

    // A space-separated list is read, and the writer puts it back comma-separated in the same
    // place.
    Load("[QuartoTerminal]\r\nStyleOnline=BOLD ITALIC\r\nStyleView=bold\r\n");
    ASSERT_TRUE(file_.WriteTerminalSection());
    const KeyValues keys = SectionKeys(ReadBytes(path_), "QuartoTerminal");
    // Existing keys keep their places.
    EXPECT_EQ(keys[0], (std::pair<std::string, std::string>{"StyleOnline", "BOLD,ITALIC"}));
    EXPECT_EQ(keys[1], (std::pair<std::string, std::string>{"StyleView", "STRIKEOUT"}));
}

TEST_F(SettingsTest, EqualTextAndBackgroundColoursGiveAllEightDefaults)
{
    // All three other pairs have equal text and background. Later loads show that this alone does
    // not trigger a reset.
    const std::string others =
        "FontFgColorLowUrg=1\r\nFontBgColorLowUrg=1\r\nFontFgColorNonUrg=1\r\nFontBgColorNonUrg=1\r\n"
        "FontFgColorUrg=1\r\nFontBgColorUrg=1\r\n";
    auto colours = [] {
        const AdvarsState& a = Advars();
        return std::vector<int>{a.FontFgColor, a.FontBgColor, a.LowFgColor, a.LowBgColor, a.NonUrgentFgColor,
                                a.NonUrgentBgColor, a.UrgentFgColor, a.UrgentBgColor};
    };

    // Equal text and background in the main pair (3, 3) reset all eight colours, the other pairs
    // included.
    Load("[Preferences]\r\nFontFgColor=3\r\nFontBgColor=3\r\n" + others);
    EXPECT_EQ(colours(), (std::vector<int>{0, 15, 0, 7, 15, 12, 15, 9}));

    // 260 is read as its low byte, 4, so the main pair differs. The other pairs stay at 1 and 1
    // even though each is equal, because only the main pair is checked.
    Load("[Preferences]\r\nFontFgColor=3\r\nFontBgColor=260\r\n" + others);
    EXPECT_EQ(colours(), (std::vector<int>{3, 4, 1, 1, 1, 1, 1, 1}));

    // Past the 16 colours an index would be painted as another one: 16 as
    // 0, black text on black. It reads as its key's default, and the pair
    // check then sees the equal colours.
    Load("[Preferences]\r\nFontFgColor=16\r\nFontBgColor=0\r\n" + others);
    EXPECT_EQ(colours(), (std::vector<int>{0, 15, 0, 7, 15, 12, 15, 9}));
    // Each value is taken as its low byte, and anything above 15 becomes its key's default. So 17
    // becomes 0, 255 becomes 15, and -1 (low byte 255) becomes 15. The main pair 3 and 4 differs,
    // so no reset follows.
    Load("[Preferences]\r\nFontFgColor=3\r\nFontBgColor=4\r\nFontFgColorLowUrg=17\r\nFontBgColorLowUrg=1\r\n"
         "FontFgColorNonUrg=255\r\nFontBgColorNonUrg=15\r\nFontFgColorUrg=-1\r\nFontBgColorUrg=1\r\n");
    EXPECT_EQ(colours(), (std::vector<int>{3, 4, 0, 1, 15, 15, 15, 1}));
}

TEST_F(SettingsTest, PreferencesWriteBackAddsEveryKeyInTableOrder)
{
    WriteBytes(path_, "[Port]\r\nComPort1=COM2\r\n");
    // Only the Preferences reader runs here. It still sets the file name the writer will use.
    file_.ReadPreferences(dataDir_);
    EXPECT_EQ(file_.SettingsIni.GetFileName(), path_);
    ASSERT_TRUE(file_.WritePreferences());

    const std::string written = ReadBytes(path_);
    // The section was absent, so the writer appends all of it with keys in table order.
    EXPECT_EQ(KeyNames(SectionKeys(written, "Preferences")), KeyNames(kPreferences));
    // The Port section, which has no writer call here, is left exactly as it was.
    EXPECT_EQ(SectionKeys(written, "Port"), (KeyValues{{"ComPort1", "COM2"}}));

    // The stored values are the defaults, and InCharUseHeap is TRUE.
    ViewerSettings again;
    ViewerSettingsFile reread(again);
    reread.ReadPreferences(dataDir_);
    // The values just written are all defaults, so a fresh read matches a default struct.
    EXPECT_TRUE(again == ViewerSettings{});
    EXPECT_NE(written.find("InCharUseHeap=TRUE\r\n"), std::string::npos);
    // An empty password is written as an empty value, not in protected form.
    EXPECT_NE(written.find("MMCPassword=\r\n"), std::string::npos);
}

TEST_F(SettingsTest, MultiPortSectionWithOneSourceFillsTheRest)
{
    // Only source 5 has keys. Every other source, and source 5's missing keys, must come from the
    // defaults.
    Load("[MultiPort]\r\nSocket05Active=TRUE\r\nSocket05Address=10.2.3.4\r\n");
    for (int n = 1; n <= 32; ++n) {
        SCOPED_TRACE(n);
        const TMultiPortSource& s = values_.MultiPortSources[n];
        EXPECT_EQ(s.Active, n == 5);
        EXPECT_EQ(s.Address, n == 5 ? "10.2.3.4" : "");
        EXPECT_EQ(s.Port, 23);
        EXPECT_FALSE(s.Zmp);
        EXPECT_FALSE(s.MMC);
    }

    ASSERT_TRUE(file_.WriteMultiPortSection());
    const KeyValues keys = SectionKeys(ReadBytes(path_), "MultiPort");
    // The two existing keys keep their places; the others follow in order.
    std::vector<std::string> expected = {"Socket05Active", "Socket05Address"};
    for (const std::string& key : KeyNames(MultiPortKeys()))
        if (key != "Socket05Active" && key != "Socket05Address")
            expected.push_back(key);
    EXPECT_EQ(KeyNames(keys), expected);
    // 202 keys in all: 10 fixed plus 32 × 6 per source.
    EXPECT_EQ(keys.size(), 10u + 192u);
}

TEST_F(SettingsTest, WritingEverySectionKeepsCommentsAndForeignSectionsByteForByte)
{
    const std::string head = "; Kestova viewer settings\r\n\r\n";
    const std::string observation = "[Observation]\r\nWatch1 = 12 ; odd spacing\r\n\r\n";
    const std::string foreign = "[Vendor Extras]\r\n;comment line\r\nAnything=goes here\r\nNoEquals\r\n\r\n";
    const std::string flow = "[Flow control]\r\nXonChar1=17\r\nHWFlowCtl1=TRUE\r\n";
    Load(head + observation + "[Port]\r\n; port comment\r\nComPort1=COM2\r\n\r\n" + foreign + flow);
    // The file is opened to everyone and loaded again, so the mode seen at load is 0666.
    ASSERT_EQ(::chmod(path_.c_str(), 0666), 0);
    file_.LoadSettings(dataDir_);

    WriteEverySection();

    const std::string written = ReadBytes(path_);
    // Missing Port keys are inserted directly after the section's last existing key, before its
    // trailing blank line. Comments and the spacing in the Observation section come out unchanged.
    EXPECT_EQ(written.rfind(head + observation + "[Port]\r\n; port comment\r\nComPort1=COM2\r\nBaudRate1=1200\r\n", 0),
              0u);
    // The blank line that separated Port from the foreign section stays in place after the added
    // keys.
    EXPECT_NE(written.find("\r\n\r\n" + foreign + flow), std::string::npos);

    // Nobody but the owner may write it; readers it had keep reading.
    struct stat st{};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // 0666 is written back as 0644: write access is dropped for group and others, and their read
    // access is kept.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// The program folder's file serves every operator's viewer: a rewrite by one
// of them (or by root) must not lock the others out of their start.
TEST_F(SettingsTest, RewriteKeepsTheReadAccessTheFileGaveGroupAndOthers)
{
    const struct {
        mode_t before;
        mode_t after;
    } cases[] = {{0640, 0640}, {0666, 0644}, {0, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        // 0: there is no file yet.
        WriteBytes(path_, "[Preferences]\r\nConfirmClose=TRUE\r\n");
        // Either sets the starting mode or removes the file for the no-file case.
        ASSERT_EQ(c.before ? ::chmod(path_.c_str(), c.before) : ::unlink(path_.c_str()), 0);
        ViewerSettings values;
        ViewerSettingsFile programFolder(values);
        // First path: ReadPreferences then WritePreferences, as a lone preferences read would.
        programFolder.ReadPreferences(dataDir_);
        ASSERT_TRUE(programFolder.WritePreferences());
        struct stat st{};
        ASSERT_EQ(::stat(path_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.after);

        if (c.before)
            ASSERT_EQ(::chmod(path_.c_str(), c.before), 0);
        else
            ASSERT_EQ(::unlink(path_.c_str()), 0);
        // Second path: a full load and a different writer must give the same mode.
        file_.LoadSettings(dataDir_);
        ASSERT_TRUE(file_.WritePortSection());
        ASSERT_EQ(::stat(path_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.after);
    }
}

// The administrator may open the file to the group or close it again while
// the viewer runs; its next rewrite follows the file as it is then.
TEST_F(SettingsTest, RewriteFollowsReadAccessChangedAfterTheLoad)
{
    const struct {
        mode_t atLoad;
        mode_t changedTo;
    } cases[] = {{0600, 0640}, {0644, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changedTo);
        WriteBytes(path_, "[Preferences]\r\nConfirmClose=TRUE\r\n");
        ASSERT_EQ(::chmod(path_.c_str(), c.atLoad), 0);
        file_.LoadSettings(dataDir_);
        // The mode changes between load and write, and the write follows the mode at write time,
        // not the one seen at load.
        ASSERT_EQ(::chmod(path_.c_str(), c.changedTo), 0);
        ASSERT_TRUE(file_.WritePortSection());
        struct stat st{};
        ASSERT_EQ(::stat(path_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.changedTo);
    }
}

TEST_F(SettingsTest, PasswordsAreStoredProtectedAndOldPlainValuesStillRead)
{
    // Old plain values are read as they stand.
    Load("[Port]\r\nIpUserpassword=oldpw\r\n[MultiPort]\r\nZmpMonitorPassword=WXYZ\r\n");
    EXPECT_EQ(values_.IpUserpassword, "oldpw");
    EXPECT_EQ(values_.ZmpLogin.MonitorPassword, "WXYZ");

    // Set after the load, so the write must protect a password the file never held.
    values_.ZmpLogin.Password = "zmp-pw";
    ASSERT_TRUE(file_.WritePortSection());
    ASSERT_TRUE(file_.WriteMultiPortSection());
    const std::string written = ReadBytes(path_);
    EXPECT_EQ(written.find("oldpw"), std::string::npos);
    EXPECT_EQ(written.find("zmp-pw"), std::string::npos);
    const KeyValues port = SectionKeys(written, "Port");
    const KeyValues multi = SectionKeys(written, "MultiPort");
    // Keys already in the file keep their first place in each section, now with the protected
    // value.
    EXPECT_EQ(port[0].first, "IpUserpassword");
    EXPECT_EQ(port[0].second.rfind("ENC1:", 0), 0u);
    EXPECT_EQ(multi[0].first, "ZmpMonitorPassword");
    EXPECT_EQ(multi[0].second.rfind("ENC1:", 0), 0u);

    ViewerSettings again;
    ViewerSettingsFile reread(again);
    reread.LoadSettings(dataDir_);
    EXPECT_EQ(again.IpUserpassword, "oldpw");
    EXPECT_EQ(again.ZmpLogin.Password, "zmp-pw");
    EXPECT_EQ(again.ZmpLogin.MonitorPassword, "WXYZ");

    // A value that cannot be unprotected (here: made with another key) reads
    // as the default.
    QTemporaryDir otherKey;
    ASSERT_TRUE(otherKey.isValid());
    // With a key folder that holds a different key, the stored protected values cannot be
    // unprotected.
    SetSecretKeyFolder(otherKey.path().toStdString());
    ViewerSettings foreign;
    ViewerSettingsFile foreignFile(foreign);
    foreignFile.LoadSettings(dataDir_);
    EXPECT_EQ(foreign.IpUserpassword, "");
    EXPECT_EQ(foreign.ZmpLogin.Password, "");
    // An unreadable value reads as the default: empty passwords and the default monitor password
    // checked in the missing-file test.
    EXPECT_EQ(foreign.ZmpLogin.MonitorPassword, "QZKW");
}

// Started once where the key is not at hand (another user or key folder),
// the viewer reads the passwords as their defaults; writing the sections
// must not put those over the stored passwords.
TEST_F(SettingsTest, PasswordThatCannotBeReadHereIsKeptWhenItsSectionIsWritten)
{
    // An empty file gives default values and an existing path for the writers.
    Load("");
    values_.IpUserpassword = "portpw";
    values_.ZmpLogin.MonitorPassword = "ABCD";
    ASSERT_TRUE(file_.WritePortSection());
    ASSERT_TRUE(file_.WriteMultiPortSection());

    QTemporaryDir otherKey;
    ASSERT_TRUE(otherKey.isValid());
    SetSecretKeyFolder(otherKey.path().toStdString());
    ViewerSettings elsewhere;
    ViewerSettingsFile elsewhereFile(elsewhere);
    elsewhereFile.LoadSettings(dataDir_);
    // The protected value cannot be read with this key, so the field holds the default.
    ASSERT_EQ(elsewhere.IpUserpassword, "");
    elsewhere.IpUsername = "OPER";
    // The writes succeed, put the changed user name in the file, and leave the stored protected
    // passwords in place.
    EXPECT_TRUE(elsewhereFile.WritePortSection());
    EXPECT_TRUE(elsewhereFile.WriteMultiPortSection());
    EXPECT_NE(ReadBytes(path_).find("IpUsername=OPER\r\n"), std::string::npos);

    SetSecretKeyFolder(keyDir_.path().toStdString());
    ViewerSettings back;
    ViewerSettingsFile backFile(back);
    backFile.LoadSettings(dataDir_);
    // Back under the first key, the passwords written there are intact.
    EXPECT_EQ(back.IpUserpassword, "portpw");
    EXPECT_EQ(back.ZmpLogin.MonitorPassword, "ABCD");
    EXPECT_EQ(back.IpUsername, "OPER");

    // A new password given there is stored.
    SetSecretKeyFolder(otherKey.path().toStdString());
    elsewhere.IpUserpassword = "newpw";
    EXPECT_TRUE(elsewhereFile.WritePortSection());
    // back reloads while the other key folder is still set, so the value protected with that key
    // can be read.
    backFile.LoadSettings(dataDir_);
    EXPECT_EQ(back.IpUserpassword, "newpw");
}

TEST_F(SettingsTest, PasswordIsNeverWrittenInTheClearWhenItCannotBeProtected)
{
    Load("[Port]\r\nIpUserpassword=oldpw\r\n");
    // A key file of the wrong size is not trusted.
    const std::string keyFile = keyDir_.path().toStdString() + "/secret.key";
    // The key file is replaced with content of the wrong size, and its mode is restricted to the
    // owner.
    WriteBytes(keyFile, "short");
    ASSERT_EQ(::chmod(keyFile.c_str(), 0600), 0);

    values_.IpUserpassword = "newpw";
    values_.IpUsername = "OPER";
    // The writer reports failure but still writes the section's other keys. The stored password
    // keeps its old value, and the new one appears nowhere.
    EXPECT_FALSE(file_.WritePortSection());
    const std::string written = ReadBytes(path_);
    EXPECT_EQ(written.find("newpw"), std::string::npos);
    EXPECT_NE(written.find("IpUserpassword=oldpw\r\n"), std::string::npos);
    EXPECT_NE(written.find("IpUsername=OPER\r\n"), std::string::npos);

    // A password too long for its protected form to be read back is not
    // stored either.
    std::remove(keyFile.c_str());
    // 200 characters are too long for the protected form to be read back.
    values_.MMCPassword = std::string(200, 'p');
    EXPECT_FALSE(file_.WritePreferences());
    // No MMCPassword key is written at all, since the file held none to keep. Every other
    // Preferences key is written.
    EXPECT_EQ(SectionKeys(ReadBytes(path_), "Preferences").size(), kPreferences.size() - 1);
}

// The file may be edited by hand while the viewer runs: writing one section
// keeps what was changed in the others since they were read.
TEST_F(SettingsTest, HandEditMadeAfterLoadingSurvivesTheWriteOfAnotherSection)
{
    Load("[Port]\r\nComPort1=COM2\r\n[MultiPort]\r\nSocket03Active=FALSE\r\nSocket33Active=TRUE\r\n");
    // The file is changed on disk after the load: Socket03Active becomes TRUE.
    WriteBytes(path_, "[Port]\r\nComPort1=COM2\r\n[MultiPort]\r\nSocket03Active=TRUE\r\nSocket33Active=TRUE\r\n");
    // Writing Port works from the file as it now is, so the MultiPort edit survives.
    ASSERT_TRUE(file_.WritePortSection());
    const std::string written = ReadBytes(path_);
    EXPECT_NE(written.find("[MultiPort]\r\nSocket03Active=TRUE\r\nSocket33Active=TRUE\r\n"), std::string::npos);

    // A source past the 32 is nobody's: it is neither read nor written over.
    file_.LoadSettings(dataDir_);
    // After reloading, source 3 reflects the hand edit.
    EXPECT_TRUE(values_.MultiPortSources[3].Active);
    ASSERT_TRUE(file_.WriteMultiPortSection());
    // Socket03Active stays first and Socket33Active second, with the written keys following. at()
    // fails the test cleanly if the section is shorter than expected.
    EXPECT_EQ(SectionKeys(ReadBytes(path_), "MultiPort").at(1), (std::pair<std::string, std::string>{"Socket33Active", "TRUE"}));
}

// A load whose reads fail part way keeps the settings in force, colours
// too: the defaults read in their place would be written back by the next
// save of a section.
TEST_F(SettingsTest, ALoadThatFailsPartWayKeepsTheSettingsInForce)
{
    // Three sections with non-default values, so a reset to defaults after the failed load would
    // be visible in all three.
    Load("[Port]\r\nComPort1=COM2\r\n[QuartoPrinter]\r\nCharsPerLine=132\r\n[Preferences]\r\nFontFgColor=4\r\n");
    ASSERT_EQ(values_.ComPortName, "COM2");
    ASSERT_EQ(values_.CharsPerLine, 132);
    // A copy of the loaded values to compare against after the failed reload.
    const ViewerSettings loaded = values_;
    const std::string text = ReadBytes(path_);
    {
        // The check that the file reads, and the first section's two keys.
        test::FailingReads failing("Kestovac.INI", 3 * text.size());
        file_.LoadSettings(dataDir_);
        // Confirms reads really failed. Otherwise the checks below would only show that a normal
        // reload changes nothing.
        EXPECT_GT(failing.Failed(), 0);
    }
    // Every field still holds the values from the successful load.
    EXPECT_TRUE(values_ == loaded);
    EXPECT_EQ(Advars().FontFgColor, 4);
    // The failure is reported in the error log under the LoadSettings name.
    EXPECT_NE(ErrorText().Take().find("LoadSettings"), std::string::npos);
    // The writers after the failed load put back the values in force, not defaults.
    EXPECT_TRUE(file_.WritePrinterSection());
    EXPECT_TRUE(file_.WritePreferences());
    const std::string written = ReadBytes(path_);
    EXPECT_NE(written.find("CharsPerLine=132\r\n"), std::string::npos);
    EXPECT_NE(written.find("FontFgColor=4\r\n"), std::string::npos);
}

TEST_F(SettingsTest, FileInAnotherLetterCaseIsUsedAndFailedWritesAreReported)
{
    // Same name in a different letter case, which a case-sensitive file system treats as a
    // separate file.
    const std::string copied = dataDir_ + "Kestovac.Ini";
    WriteBytes(copied, "[Port]\r\nComPort1=COM4\r\n");
    file_.LoadSettings(dataDir_);
    EXPECT_EQ(values_.ComPortName, "COM4");
    ASSERT_TRUE(file_.WritePortSection());
    // The file found under the other case is written in place, and no second file with the
    // expected name is created.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path_)));
    EXPECT_NE(ReadBytes(copied).find("BaudRate1=1200"), std::string::npos);

    ViewerSettings other;
    ViewerSettingsFile missing(other);
    // The folder does not exist, so neither writer can write and each returns false.
    missing.LoadSettings(dataDir_ + "no-such-folder/");
    EXPECT_FALSE(missing.WritePrinterSection());
    EXPECT_FALSE(missing.WritePreferences());
}

} // namespace
} // namespace kestova
