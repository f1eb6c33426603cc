// The viewer core headless: start-up, the guard, the close, the idle pass
// and the timers, on temporary folders with a manual clock.

#include "tests/viewer/ViewerTestRig.h"

#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "viewing/PreferencesEditor.h"
#include "tests/FileSizeLimit.h"
#include "tests/StoreTestHelpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kestova {
namespace {

using test::ReadBytes;
using test::ViewerRig;
using test::WriteBytes;

const std::string kHeader = test::HeaderLine("NORTH");

// One framed report as the exchange sends it.
std::string Framed(const std::string& header, int rrn = 11)
{
    return "\x02\r\n" + header + "\r\n*** ALARM\r\n  RRN=" + std::to_string(rrn) + " SEQ=0001\r\n  LINE A\r\n\x03\r\n";
}

TEST(ViewerStartUp, CopiesTheShippedFilesIntoANewDataFolderAndLogsTheStart)
{
    ViewerRig rig;
    test::WriteShippedTables(rig.ProgramDir);
    WriteBytes(rig.ProgramDir + "Kestova.Snd", "06 ring.wav\r\n");
    WriteBytes(rig.ProgramDir + "Kestovac.INI", "[Preferences]\r\nKestovaName=EAST\r\n");
    QDir().mkpath(QString::fromStdString(rig.ProgramDir + "n7"));
    WriteBytes(rig.ProgramDir + "n7/isup.txt", "ISUP\r\n");
    const std::string data = rig.Root + "deep/er/data";

    ViewerCore& core = rig.Make({data});
    ASSERT_EQ(core.FormCreate(), StartOutcome::Running);

    EXPECT_EQ(core.DataDir, data + "/");
    EXPECT_EQ(ReadBytes(data + "/Kestova.RRN"), ReadBytes(rig.ProgramDir + "Kestova.RRN"));
    EXPECT_EQ(ReadBytes(data + "/Kestova.Snd"), "06 ring.wav\r\n");
    EXPECT_EQ(ReadBytes(data + "/n7/isup.txt"), "ISUP\r\n");
    EXPECT_EQ(core.DataFolderName, "data");
    EXPECT_EQ(rig.Window.Caption, "Kestova EAST");
    EXPECT_EQ(rig.Window.Title, "EAST");
    EXPECT_TRUE(core.Timer1SecEnabled);
    EXPECT_TRUE(core.BuffersReady);
    EXPECT_EQ(core.OpenPortFirstTime, 4);
    EXPECT_EQ(core.SizeToFontTimer, 3);
    EXPECT_EQ(core.LoadMnemTranslator, 6);
    EXPECT_EQ(core.Tables().ExchangeNames[1], "NORTH");
    EXPECT_EQ(core.Tables().FilterTable[60].Name, "");
    EXPECT_TRUE(core.Instance().Held());
    EXPECT_EQ(ReadBytes(data + "/Errorlog.txt"), "2026 12 14 12:00 : Kestova Program Opened\r\n");
}

TEST(ViewerStartUp, ProgramFolderAsDataFolderCopiesNothing)
{
    // Also when it is named otherwise: copying a file onto itself would
    // empty it.
    for (const bool named : {false, true}) {
        ViewerRig rig;
        test::WriteShippedTables(rig.ProgramDir);
        WriteBytes(rig.ProgramDir + "Kestova.Hlp", "HELP TEXT");
        ViewerCore& core = rig.Make(named ? std::vector<std::string>{rig.ProgramDir + "."}
                                          : std::vector<std::string>{});
        ASSERT_EQ(core.FormCreate(), StartOutcome::Running);
        EXPECT_EQ(ReadBytes(rig.ProgramDir + "Kestova.Hlp"), "HELP TEXT");
        EXPECT_EQ(core.DataDir, named ? rig.ProgramDir + "./" : rig.ProgramDir);
        EXPECT_EQ(rig.Window.Title, "Kestova");
    }
}

// Folder names are bytes: an 8-bit letter in the program folder's name is
// no letter of any text encoding.
TEST(ViewerStartUp, AProgramFolderWithAn8BitNameServesAsItselfAndAsTheSource)
{
    for (const bool own : {true, false}) {
        ViewerRig rig;
        rig.ProgramDir = rig.Root + "K\xC5stova/";
        ASSERT_EQ(::mkdir(rig.ProgramDir.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((rig.ProgramDir + "n7").c_str(), 0700), 0);
        test::WriteShippedTables(rig.ProgramDir);
        WriteBytes(rig.ProgramDir + "n7/isup.txt", "ISUP\r\n");
        const std::string data = own ? rig.ProgramDir : rig.Root + "data/";
        ViewerCore& core = rig.Make(own ? std::vector<std::string>{} : std::vector<std::string>{data});
        ASSERT_EQ(core.FormCreate(), StartOutcome::Running) << own;
        EXPECT_EQ(core.DataDir, data);
        EXPECT_EQ(core.Tables().ExchangeNames[1], "NORTH");
        EXPECT_EQ(ReadBytes(data + "n7/isup.txt"), "ISUP\r\n");
        EXPECT_EQ(ReadBytes(data + "Errorlog.txt"), "2026 12 14 12:00 : Kestova Program Opened\r\n");
    }
}

// The guard tells two data folders apart by their names' bytes.
TEST(ViewerInstance, FoldersWhose8BitNamesDifferAreTwoDataFolders)
{
    ViewerRig first;
    ViewerRig second;
    second.LockDir = first.LockDir;
    first.ProgramDir = first.Root + "\xC5rhus/";
    second.ProgramDir = second.Root + "\xE5rhus/";
    for (ViewerRig* rig : {&first, &second}) {
        ASSERT_EQ(::mkdir(rig->ProgramDir.c_str(), 0700), 0);
        test::WriteShippedTables(rig->ProgramDir);
        EXPECT_EQ(rig->Make({}).FormCreate(), StartOutcome::Running);
    }
}

TEST(ViewerStartUp, EachMissingTableStopsTheStartWithItsMessage)
{
    const struct {
        const char* missing;
        const char* text;
    } cases[] = {
        {"Kestova.RRN", " Kestova.rrn not found !!"},
        {"Kestova.Fil", " Kestova.fil not found !!"},
        {"Kestova.Exc", " Kestova.Exc not found !!"},
    };
    for (const auto& c : cases) {
        ViewerRig rig;
        QDir().mkpath(QString::fromStdString(rig.DataDir));
        test::WriteShippedTables(rig.DataDir);
        const std::string exc = ReadBytes(rig.DataDir + "Kestova.Exc");
        QFile::remove(QString::fromStdString(rig.DataDir + c.missing));
        ViewerCore& core = rig.Make({rig.DataDir});
        EXPECT_EQ(core.FormCreate(), StartOutcome::TableMissing) << c.missing;
        EXPECT_NE(rig.TerminalText().find("File " + rig.DataDir + c.text), std::string::npos) << rig.TerminalText();
        EXPECT_FALSE(core.Timer1SecEnabled);
        EXPECT_FALSE(core.BuffersReady);
        EXPECT_EQ(rig.ErrorLog(), "");
        EXPECT_EQ(rig.Waiter.TicksWaited(), 100);

        // Closing writes no tables back.
        rig.Boxes.QueueAnswer(MsgResult::Yes);
        EXPECT_TRUE(core.FormCloseQuery());
        if (std::string(c.missing) != "Kestova.Exc") {
            EXPECT_EQ(ReadBytes(rig.DataDir + "Kestova.Exc"), exc);
        }
        EXPECT_NE(rig.ErrorLog().find(" : Kestova Program closed\r\n"), std::string::npos);
    }
}

// A table that is there but does not read is not taken for an empty one:
// start-up would save the defaults over the operator's table.
TEST(ViewerStartUp, ATableThatCannotBeReadStopsTheStartAndIsKept)
{
    const struct {
        const char* name;
        const char* text;
        bool directory;
    } cases[] = {
        {"Kestova.RRN", " Kestova.rrn cannot be read !!", false},
        {"Kestova.Fil", " Kestova.fil cannot be read !!", false},
        {"Kestova.Exc", " Kestova.Exc cannot be read !!", false},
        {"Kestova.Exc", " Kestova.Exc cannot be read !!", true},
    };
    for (const auto& c : cases) {
        ViewerRig rig;
        QDir().mkpath(QString::fromStdString(rig.DataDir));
        test::WriteShippedTables(rig.DataDir);
        const std::string path = rig.DataDir + c.name;
        QFile::remove(QString::fromStdString(path));
        if (c.directory)
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
        else
            ASSERT_EQ(::symlink("/proc/self/mem", path.c_str()), 0);
        ViewerCore& core = rig.Make({rig.DataDir});
        EXPECT_EQ(core.FormCreate(), StartOutcome::TableMissing) << c.name;
        EXPECT_NE(rig.TerminalText().find("File " + rig.DataDir + c.text), std::string::npos) << rig.TerminalText();
        rig.Boxes.QueueAnswer(MsgResult::Yes);
        EXPECT_TRUE(core.FormCloseQuery());
        core.FormDestroy();
        EXPECT_EQ(std::filesystem::is_directory(path), c.directory) << c.name;
        EXPECT_EQ(std::filesystem::is_symlink(path), !c.directory) << c.name;
    }
}

TEST(ViewerStartUp, TheClockMustBeSetToJanuary17Of1999OrLater)
{
    for (const auto& [date, outcome] : {std::pair{QDate(1999, 1, 16), StartOutcome::ClockNotSet},
                                        std::pair{QDate(1999, 1, 17), StartOutcome::Running}}) {
        ViewerRig rig;
        rig.Clock.Set(QDateTime(date, QTime(9, 0)));
        EXPECT_EQ(rig.Start().Outcome(), outcome) << date.toString().toStdString();
        const bool message = rig.TerminalText().find("Set first Date and Time, then restart program!!!!!!")
                             != std::string::npos;
        EXPECT_EQ(message, outcome == StartOutcome::ClockNotSet);
    }
}

TEST(ViewerStartUp, AnUncreatableDataFolderIsFatal)
{
    ViewerRig rig;
    test::WriteShippedTables(rig.ProgramDir);
    WriteBytes(rig.Root + "file", "x");
    ViewerCore& core = rig.Make({rig.Root + "file/data"});
    EXPECT_EQ(core.FormCreate(), StartOutcome::BadDataFolder);
    const auto boxes = rig.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Error creating directory! " + rig.Root + "file");
    EXPECT_EQ(boxes[1].text, "Error creating directory! " + rig.Root + "file/data");
    EXPECT_EQ(boxes[2].text, "Bad data storage directory! " + rig.Root + "file/data/\n\r Fatal Error, Exit Program!!!!");
    EXPECT_FALSE(core.Timer1SecEnabled);
}

// The folder check is one of the routines that log their name without the
// blank; a fault in it must still read as its own entry.
TEST(ViewerStartUp, AFaultInTheDataFolderCheckIsLoggedUnderItsName)
{
    ViewerRig rig;
    // The second box (the folder itself) fails; the first has already made
    // the check fail, so the start ends at the fatal box.
    class FailingSecond final : public MessageBoxService {
    public:
        explicit FailingSecond(MessageBoxService& then) : then_(then) {}
        MsgResult Show(MsgKind kind, const std::string& title, const std::string& text, MsgButtons buttons) override
        {
            if (++shown_ == 2)
                throw std::runtime_error("box failed");
            return then_.Show(kind, title, text, buttons);
        }

    private:
        MessageBoxService& then_;
        int shown_ = 0;
    } failing(rig.Boxes);
    rig.BoxesUsed = &failing;
    test::WriteShippedTables(rig.ProgramDir);
    WriteBytes(rig.Root + "file", "x");
    EXPECT_EQ(rig.Make({rig.Root + "file/data"}).FormCreate(), StartOutcome::BadDataFolder);
    EXPECT_EQ(ErrorText().Peek(), "VerifyKestovaPath+");
}

// A settings file that is there but does not read (another editor's UTF-16,
// a folder) would run the viewer on the defaults, another port among them,
// and its writes would put the defaults over the operator's file.
TEST(ViewerStartUp, ASettingsFileThatCannotBeReadStopsTheStartAndIsKept)
{
    const struct {
        const char* name;
        bool inProgramFolder;
        std::string text;  // empty: a folder of the file's name
        int error;
    } cases[] = {
        {"data folder, UTF-16", false, test::Utf16("[Port]\r\nComPort1=COMB\r\n"), EILSEQ},
        {"data folder, UTF-16 big-endian", false, test::Utf16("[Port]\r\nComPort1=COMB\r\n", true), EILSEQ},
        {"data folder, a folder", false, "", EISDIR},
        {"program folder, UTF-16", true, test::Utf16("[Preferences]\r\nKestovaName=EAST\r\n"), EILSEQ},
        {"program folder, a folder", true, "", EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerRig rig;
        test::WriteShippedTables(rig.ProgramDir);
        QDir().mkpath(QString::fromStdString(rig.DataDir));
        const std::string file = (c.inProgramFolder ? rig.ProgramDir : rig.DataDir) + "Kestovac.INI";
        if (c.text.empty())
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(file)));
        else
            WriteBytes(file, c.text);
        if (!c.inProgramFolder)
            WriteBytes(rig.ProgramDir + "Kestovac.INI", "[Preferences]\r\nKestovaName=EAST\r\n");

        ViewerCore& core = rig.Make({rig.DataDir});
        EXPECT_EQ(core.FormCreate(), StartOutcome::SettingsUnreadable);
        const auto boxes = rig.Boxes.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, MsgKind::Error);
        EXPECT_EQ(boxes[0].text, "Cannot read the settings file " + file + ": " + std::strerror(c.error));
        EXPECT_FALSE(core.Timer1SecEnabled);
        core.FormCloseQuery(false);
        if (c.text.empty()) {
            EXPECT_TRUE(QFileInfo(QString::fromStdString(file)).isDir());
        } else {
            EXPECT_EQ(ReadBytes(file), c.text);
        }
    }
}

// A stray zero byte alone is no UTF-16: the file the first start writes from
// it must read at the next start too.
TEST(ViewerStartUp, ASettingsFileOfAZeroByteStartsAgainAfterItsFirstWrite)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start(std::string(1, '\0'));
    ASSERT_EQ(core.Outcome(), StartOutcome::Running);
    core.FormCloseQuery(false);
    rig.Core.reset();
    EXPECT_EQ(rig.Make({rig.DataDir}).FormCreate(), StartOutcome::Running);
    EXPECT_TRUE(rig.Boxes.Boxes().empty());
}

TEST(ViewerStartUp, AShortTableCopyIsRemovedAndLogged)
{
    ViewerRig rig;
    test::WriteShippedTables(rig.ProgramDir);
    // An RRN table larger than the file size limit below: its copy stops short.
    std::string rrn;
    for (int i = 1; i < 800; ++i)
        rrn += RrnFileLine(T_Rrn_Lst{static_cast<int16_t>(i), 1, 0, 0}) + "\r\n";
    WriteBytes(rig.ProgramDir + "Kestova.RRN", rrn);
    QDir().mkpath(QString::fromStdString(rig.DataDir));

    ViewerCore& core = rig.Make({rig.DataDir});
    StartOutcome outcome;
    {
        test::FileSizeLimit fullDisk(4096);
        outcome = core.FormCreate();
    }

    EXPECT_EQ(outcome, StartOutcome::TableMissing);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(rig.DataDir + "Kestova.RRN")));
    EXPECT_EQ(ReadBytes(rig.DataDir + "Kestova.Fil"), ReadBytes(rig.ProgramDir + "Kestova.Fil"));
    EXPECT_NE(rig.ErrorLog().find("FileCopy1: " + rig.ProgramDir + "Kestova.RRN could not be copied to " + rig.DataDir
                                  + "Kestova.RRN"),
              std::string::npos)
        << rig.ErrorLog();

    // The next start copies it whole.
    rig.Core.reset();
    EXPECT_EQ(rig.Make({rig.DataDir}).FormCreate(), StartOutcome::Running);
    EXPECT_EQ(ReadBytes(rig.DataDir + "Kestova.RRN"), rrn);
}

TEST(ViewerInstance, ASecondViewerOnTheSameDataFolderStopsAtTheGuard)
{
    ViewerRig first;
    first.Start();
    ASSERT_EQ(first.Core->Outcome(), StartOutcome::Running);

    // A second viewer: other rig objects, same data and lock folders.
    ViewerRig second;
    second.ProgramDir = first.ProgramDir;
    second.DataDir = first.DataDir;
    second.LockDir = first.LockDir;
    const std::string marker = first.Root + "started";
    const std::string script = first.Root + "load1.sh";
    WriteBytes(script, "#!/bin/sh\necho started > '" + marker + "'\n");
    ::chmod(script.c_str(), 0755);
    WriteBytes(first.DataDir + "Kestovac.INI", "[System]\r\nLoad1=" + script + "\r\n");
    WriteBytes(first.DataDir + "Kestova.Exc", "EXCH01=NORTH\r\n");
    const std::string log = first.ErrorLog();

    ViewerCore& core = second.Make({second.DataDir});
    EXPECT_EQ(core.FormCreate(), StartOutcome::SecondInstance);
    EXPECT_TRUE(core.ProgramClosing);
    EXPECT_EQ(second.Window.Quits, 1);
    EXPECT_TRUE(core.FormCloseQuery());
    core.FormDestroy();
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(marker)));
    EXPECT_EQ(ReadBytes(first.DataDir + "Kestova.Exc"), "EXCH01=NORTH\r\n");
    EXPECT_EQ(first.ErrorLog(), log);

    // "/skip" runs beside the live one; once the first is gone the lock is free.
    second.Core.reset();
    EXPECT_EQ(second.Make({"/skip", second.DataDir}).FormCreate(), StartOutcome::Running);
    EXPECT_FALSE(second.Core->Instance().Held());
    second.Core.reset();
    first.Core.reset();
    EXPECT_EQ(second.Make({second.DataDir}).FormCreate(), StartOutcome::Running);
    EXPECT_TRUE(second.Core->Instance().Held());
}

// A lock folder that cannot be made is no other viewer: the start stops
// with the real cause and brings no viewer forward.
TEST(ViewerInstance, ALockThatCannotBeMadeStopsWithItsCause)
{
    ViewerRig rig;
    WriteBytes(rig.Root + "plain", "");
    rig.LockDir = rig.Root + "plain/locks/";
    test::WriteShippedTables(rig.ProgramDir);
    ViewerCore& core = rig.Make({rig.DataDir});
    EXPECT_EQ(core.FormCreate(), StartOutcome::LockFailed);
    EXPECT_FALSE(core.Instance().Held());
    EXPECT_EQ(core.Instance().LastError(), ENOTDIR);
    EXPECT_EQ(rig.Window.Quits, 1);
    const auto boxes = rig.Boxes.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, MsgKind::Error);
    EXPECT_NE(boxes[0].text.find(rig.LockDir), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(std::strerror(ENOTDIR)), std::string::npos) << boxes[0].text;
    EXPECT_TRUE(core.FormCloseQuery());
    EXPECT_EQ(rig.ErrorLog(), "");
}

// Where the environment leads only to folders that are not this user's
// alone, the lock is not made in one of them nor beside wherever the viewer
// runs: the start stops on it as on any lock that cannot be made.
TEST(ViewerInstance, NoFolderOfOurOwnForTheLockStopsTheStart)
{
    ViewerRig rig;
    rig.LockDir.clear();
    const std::string shared = rig.Root + "shared";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(rig.Root + "cfg/Kestova")));
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::symlink(shared.c_str(), (rig.Root + "cfg/Kestova/run").c_str()), 0);
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), config = qgetenv("XDG_CONFIG_HOME");
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(rig.Root + "cfg"));
    test::WriteShippedTables(rig.ProgramDir);
    ViewerCore& core = rig.Make({rig.DataDir});
    const StartOutcome outcome = core.FormCreate();
    hadRuntime ? qputenv("XDG_RUNTIME_DIR", runtime) : qunsetenv("XDG_RUNTIME_DIR");
    hadConfig ? qputenv("XDG_CONFIG_HOME", config) : qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(outcome, StartOutcome::LockFailed);
    EXPECT_FALSE(core.Instance().Held());
    EXPECT_TRUE(QDir(QString::fromStdString(shared)).isEmpty());
    EXPECT_TRUE(QDir::current().entryList({"*.lock"}, QDir::Files).isEmpty());
    EXPECT_TRUE(core.FormCloseQuery());
}

// A data folder whose name is as long as a file name may be still gets its
// lock, and a second viewer on it is still refused.
TEST(ViewerInstance, ALongDataFolderNameStillTakesTheLock)
{
    ViewerRig first;
    first.DataDir = first.Root + std::string(250, 'd') + "/";
    first.Start();
    ASSERT_EQ(first.Core->Outcome(), StartOutcome::Running);
    EXPECT_TRUE(first.Core->Instance().Held());

    ViewerRig second;
    second.ProgramDir = first.ProgramDir;
    second.DataDir = first.DataDir;
    second.LockDir = first.LockDir;
    EXPECT_EQ(second.Make({second.DataDir}).FormCreate(), StartOutcome::SecondInstance);
}

// A missing data folder with blanks and letters past ASCII in its path is
// made and run on; the same folder spelt otherwise is still the same viewer's.
TEST(ViewerInstance, TheSameDataFolderSpeltOtherwiseIsRefused)
{
    ViewerRig first;
    const std::string data = first.Root + "my data/Késtøva";
    test::WriteShippedTables(first.ProgramDir);
    ViewerCore& core = first.Make({data});
    ASSERT_EQ(core.FormCreate(), StartOutcome::Running);
    EXPECT_EQ(core.DataDir, data + "/");
    EXPECT_EQ(core.DataFolderName, "Késtøva");
    EXPECT_TRUE(core.Instance().Held());
    EXPECT_EQ(first.ErrorLog(), "");
    EXPECT_EQ(ReadBytes(data + "/Errorlog.txt"), "2026 12 14 12:00 : Kestova Program Opened\r\n");

    for (const std::string& spelling : {data + "/", data + "/.", first.Root + "my data/./Késtøva/.",
                                        first.Root + "my data/other/../Késtøva"}) {
        ViewerRig second;
        second.ProgramDir = first.ProgramDir;
        second.LockDir = first.LockDir;
        EXPECT_EQ(second.Make({spelling}).FormCreate(), StartOutcome::SecondInstance) << spelling;
    }
}

TEST(ViewerStartUp, ProgramsOfTheSettingsGetTheirArgumentsWithoutAShell)
{
    ViewerRig rig;
    const std::string out = rig.Root + "args";
    const std::string script = rig.Root + "l 2";
    WriteBytes(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" + out + "'\n");
    ::chmod(script.c_str(), 0755);
    // The setting holds at most 60 characters.
    rig.Start("[System]\r\nLoad2=\"" + script + "\" $(id);x 'q'\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(out)); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(ReadBytes(out), "[$(id);x]\n['q']\n");
}

TEST(ViewerClose, ConfirmationSettingsTablesAndTheCloseLine)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    rig.Window.Visible.clear();

    // While viewing, a close only leaves the view.
    core.View().ViewMode = true;
    EXPECT_FALSE(core.FormCloseQuery());
    EXPECT_EQ(rig.Viewing.EscClicks, 1);
    core.View().ViewMode = false;

    rig.Boxes.QueueAnswer(MsgResult::No);
    EXPECT_FALSE(core.FormCloseQuery());
    EXPECT_EQ(rig.Boxes.Boxes().back().text, "Do you really want to exit Kestova and loose all next D44 reports!!!");
    EXPECT_FALSE(core.ProgramClosing);

    core.Tables().ExchangeNames[2] = "SOUTH";
    ErrorText().Set("Timer1SecTimer+ Start");
    rig.Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(13, 7)));
    rig.Boxes.QueueAnswer(MsgResult::Yes);
    EXPECT_TRUE(core.FormCloseQuery());
    EXPECT_TRUE(core.ProgramClosing);
    EXPECT_NE(ReadBytes(rig.DataDir + "Kestova.Exc").find("EXCH02=SOUTH\r\n"), std::string::npos);
    EXPECT_NE(ReadBytes(rig.DataDir + "Kestovac.INI").find("[Preferences]"), std::string::npos);
    EXPECT_EQ(rig.ErrorLog(), "2026 12 14 12:00 : Kestova Program Opened\r\nTimer1SecTimer+ Start\r\n"
                              "2026 12 14 13:07 : Kestova Program closed\r\n");

    // A stop signal closes without asking.
    ViewerRig other;
    ViewerCore& quiet = other.Start();
    EXPECT_TRUE(quiet.FormCloseQuery(false));
    EXPECT_TRUE(other.Boxes.Boxes().empty());
}

// Exit while viewing asks to close, not to return on-line; refused, it
// leaves the viewer viewing the report it shows, so the view's keys and its
// return to on-line after the idle time still hold.
TEST(ViewerClose, ARefusedExitWhileViewingKeepsTheView)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    core.View().ViewMode = true;
    core.ExitF41Click();
    EXPECT_EQ(rig.Window.CloseRequests, 1);
    rig.Boxes.QueueAnswer(MsgResult::No);
    EXPECT_FALSE(core.FormCloseQuery());
    EXPECT_EQ(rig.Boxes.Boxes().size(), 1u);
    EXPECT_EQ(rig.Viewing.EscClicks, 0);
    EXPECT_TRUE(core.View().ViewMode);

    core.ExitF41Click();
    rig.Boxes.QueueAnswer(MsgResult::Yes);
    EXPECT_TRUE(core.FormCloseQuery());
    EXPECT_TRUE(core.ProgramClosing);
}

TEST(ViewerClose, ThePopUpWindowsPlaceIsSavedAlsoWhenTheMainWindowStayedPut)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    for (int tick = 1; tick <= 4; ++tick)  // the main window is shown at the third
        core.Timer1SecTimer();
    ASSERT_TRUE(core.MainWindowReady);
    rig.CallOut.ApplyPopUpGeometry(PopUpRect{15, 120, 300, 500});  // the operator moved the pop-up
    EXPECT_TRUE(core.FormCloseQuery(false));
    ViewerSettings next;
    ViewerSettingsFile(next).LoadSettings(rig.DataDir);
    EXPECT_EQ(next.PopUpScreenLeft, 15);
    EXPECT_EQ(next.PopUpScreenTop, 120);
    EXPECT_EQ(next.PopUpScreenWidth, 300);
    EXPECT_EQ(next.PopUpScreenHeight, 500);
}

// The pop-up's "Show with each alarm" lives beside its place in the file:
// turned off, it must stay off after a restart though no window moved.
TEST(ViewerClose, ShowWithEachAlarmTurnedOffIsKeptWhenNoWindowMoved)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    for (int tick = 1; tick <= 4; ++tick)
        core.Timer1SecTimer();
    ASSERT_TRUE(core.MainWindowReady);
    ASSERT_TRUE(core.Settings().PopUpBringToFront);
    core.Settings().PopUpBringToFront = false;  // the check box unticked
    EXPECT_TRUE(core.FormCloseQuery(false));
    ViewerSettings next;
    ViewerSettingsFile(next).LoadSettings(rig.DataDir);
    EXPECT_FALSE(next.PopUpBringToFront);
}

TEST(ViewerIdle, APortReportIsStoredAndAWaitingOneFollowsWhenTheStoreIsFree)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    core.Port().Intake().Take(Framed(kHeader), false);
    core.Timer100MsecTimer();
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    EXPECT_EQ(IndexRecordCount(index), 1);

    // The store is held: the next report waits, and an idle pass stores it.
    core.Store()->SetStoreBlocked(true);
    core.Port().Intake().Take(Framed(test::HeaderLine("NORTH", "2026-12-14", "11:31:00")), false);
    core.Timer100MsecTimer();
    core.AppIdle();
    EXPECT_EQ(IndexRecordCount(index), 1);
    EXPECT_TRUE(core.Port().Framer().PortStorePending);
    core.Store()->SetStoreBlocked(false);
    core.AppIdle();
    EXPECT_EQ(IndexRecordCount(index), 2);
    EXPECT_FALSE(core.Port().Framer().PortStorePending);
}

// A main-port report of more lines than a data entry counts: the day store
// can never hold it, and the port says so in the log; the next is stored.
TEST(ViewerIdle, APortReportTheDayStoreCannotHoldIsLoggedAsDropped)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    std::string huge = "\x02\r\n" + kHeader + "\r\n";
    for (int i = 0; i < INT16_MAX; ++i)
        huge += "  LINE " + std::to_string(i) + "\r\n";
    core.Port().Intake().Take(huge + "\x03" + Framed(kHeader), false);
    core.Timer100MsecTimer();
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    EXPECT_EQ(IndexRecordCount(index), 1);
    EXPECT_NE(rig.ErrorLog().find("MainPort: 1 report dropped: 1 that the day store cannot hold"), std::string::npos)
        << rig.ErrorLog();
    ErrorText().Take();
}

// Imported reports that are dropped (one past the character limit, one the
// day store cannot hold) are told in the log by the time the import ends;
// the report after them is stored.
TEST(ViewerIdle, ImportedReportsThatAreDroppedAreLoggedWhenTheImportEnds)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    std::string text = kHeader + "\r\n";
    for (int i = 0; i * 240 <= static_cast<int>(ReportCharLimit); ++i)
        text += std::string(240, 'X') + "\r\n";
    text += kHeader + "\r\n";
    for (int i = 0; i < INT16_MAX; ++i)
        text += "  LINE " + std::to_string(i) + "\r\n";
    text += kHeader + "\r\n*** ALARM\r\n  RRN=11\r\n  LINE A\r\n";
    ASSERT_TRUE(core.Import()->ClipboardImport(text));
    for (int i = 0; i < 10 && core.Import()->ImportPause == 0; ++i)
        core.AppIdle();
    ASSERT_GT(core.Import()->ImportPause, 0);  // the end of the file
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    ASSERT_EQ(IndexRecordCount(index), 1);
    EXPECT_EQ(test::ReadStoredReport(rig.DataDir, core.Tables().ExchangeNames, "20261214", 0).back(), "  LINE A");
    EXPECT_NE(rig.ErrorLog().find("Import: 2 reports dropped: 1 over 1,000,000 characters, 1 that the day store "
                                  "cannot hold"),
              std::string::npos)
        << rig.ErrorLog();
    ErrorText().Take();
}

// A port report the day store could not write waits in the port's list with
// the next one behind it, until an idle pass finds the way clear: both are
// then stored, in the order they came.
TEST(ViewerIdle, APortReportTheStoreCouldNotWriteIsStoredOnceTheWayIsClear)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    const std::string blocker = rig.DataDir + "M202612";
    ASSERT_FALSE(QFileInfo::exists(QString::fromStdString(blocker)));
    WriteBytes(blocker, "a file where the month folder belongs");
    core.Port().Intake().Take(Framed(kHeader) + Framed(test::HeaderLine("NORTH", "2026-12-14", "11:31:00")), false);
    core.Timer100MsecTimer();
    core.AppIdle();
    core.Timer100MsecTimer();
    EXPECT_TRUE(core.Port().Framer().PortStorePending);
    EXPECT_FALSE(core.Port().Intake().ComLineList.empty());

    ASSERT_EQ(std::remove(blocker.c_str()), 0);
    core.AppIdle();
    core.Timer100MsecTimer();
    const std::vector<T_ReportIndex_rec> records = ReadIndexFile(index);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].TimeText(), "113000");
    EXPECT_EQ(records[1].TimeText(), "113100");
    EXPECT_FALSE(core.Port().Framer().PortStorePending);
    ErrorText().Take();
}

// A viewer that is not running at two o'clock (closed every night) still
// cleans its store: a start on a day that has no stored report yet leaves
// the day open, so its first report from two o'clock arms the clean-up. A
// restart later that day arms nothing again, nor does a start on a store
// that holds no older day to clean, so no start waits on an idle run.
TEST(ViewerIdle, TheFirstStartOfADayArmsTheCleanUpOfAnOlderDay)
{
    const std::string expired = "20211201";  // past the 60 months of group 1
    const std::string kept = "20260101";
    ViewerRig rig;
    for (const std::string& day : {expired, kept}) {
        std::filesystem::create_directories(DayFolder(rig.DataDir, day));
        WriteBytes(ReportDataFile(DayFolder(rig.DataDir, day), day, 1), std::string(64, 'x'));
    }
    ViewerCore& first = rig.Start();
    first.Port().Intake().Take(Framed(kHeader), false);
    first.Timer100MsecTimer();
    EXPECT_TRUE(first.Housekeeping().DeleteOldDue);
    first.AppIdle();
    EXPECT_FALSE(std::filesystem::exists(ReportDataFile(DayFolder(rig.DataDir, expired), expired, 1)));
    EXPECT_TRUE(std::filesystem::exists(ReportDataFile(DayFolder(rig.DataDir, kept), kept, 1)));
    ASSERT_TRUE(first.FormCloseQuery(false));
    first.FormDestroy();
    rig.Core.reset();

    ViewerCore& again = rig.Make({rig.DataDir});
    ASSERT_EQ(again.FormCreate(), StartOutcome::Running);
    again.Port().Intake().Take(Framed(test::HeaderLine("NORTH", "2026-12-14", "11:31:00")), false);
    again.Timer100MsecTimer();
    EXPECT_FALSE(again.Housekeeping().DeleteOldDue) << "restarted on a day with stored reports";

    ViewerRig fresh;
    ViewerCore& onlyToday = fresh.Start();
    onlyToday.Port().Intake().Take(Framed(kHeader), false);
    onlyToday.Timer100MsecTimer();
    EXPECT_FALSE(onlyToday.Housekeeping().DeleteOldDue) << "no older day in the store";
}

// Reports stored today before two o'clock armed nothing: a viewer closed
// over two o'clock and started again after it must still clean up that day.
TEST(ViewerIdle, AStartAfterTwoOClockArmsTheCleanUpWhenTodaysReportsCameBefore)
{
    const std::string expired = "20211201";
    ViewerRig rig;
    std::filesystem::create_directories(DayFolder(rig.DataDir, expired));
    WriteBytes(ReportDataFile(DayFolder(rig.DataDir, expired), expired, 1), std::string(64, 'x'));
    rig.Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(1, 0)));
    ViewerCore& early = rig.Start();
    early.Port().Intake().Take(Framed(test::HeaderLine("NORTH", "2026-12-14", "00:59:00")), false);
    early.Timer100MsecTimer();
    ASSERT_EQ(IndexRecordCount(ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214")), 1);
    EXPECT_FALSE(early.Housekeeping().DeleteOldDue);
    ASSERT_TRUE(early.FormCloseQuery(false));
    early.FormDestroy();
    rig.Core.reset();

    rig.Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(3, 0)));
    ViewerCore& again = rig.Make({rig.DataDir});
    ASSERT_EQ(again.FormCreate(), StartOutcome::Running);
    again.Port().Intake().Take(Framed(test::HeaderLine("NORTH", "2026-12-14", "02:59:00")), false);
    again.Timer100MsecTimer();
    EXPECT_TRUE(again.Housekeeping().DeleteOldDue);
}

// An exchange whose clock runs ahead dates a report stored before two
// o'clock after it: a start later that day must still arm the clean-up.
TEST(ViewerIdle, AReportDatedAfterTwoButStoredBeforeLeavesTheDaysCleanUpArmed)
{
    const std::string expired = "20211201";
    ViewerRig rig;
    std::filesystem::create_directories(DayFolder(rig.DataDir, expired));
    WriteBytes(ReportDataFile(DayFolder(rig.DataDir, expired), expired, 1), std::string(64, 'x'));
    const QDateTime storedAt(QDate(2026, 12, 14), QTime(1, 0));
    rig.Clock.Set(storedAt);
    ViewerCore& early = rig.Start();
    early.Port().Intake().Take(Framed(test::HeaderLine("NORTH", "2026-12-14", "03:30:00")), false);
    early.Timer100MsecTimer();
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    ASSERT_EQ(IndexRecordCount(index), 1);
    EXPECT_FALSE(early.Housekeeping().DeleteOldDue);
    ASSERT_TRUE(early.FormCloseQuery(false));
    early.FormDestroy();
    rig.Core.reset();
    // The file system dates the index by the real clock, not the rig's.
    const timespec times[2] = {{storedAt.toSecsSinceEpoch(), 0}, {storedAt.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, index.c_str(), times, 0), 0);

    rig.Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(3, 0)));
    ViewerCore& again = rig.Make({rig.DataDir});
    ASSERT_EQ(again.FormCreate(), StartOutcome::Running);
    again.Port().Intake().Take(Framed(test::HeaderLine("NORTH", "2026-12-14", "05:30:00")), false);
    again.Timer100MsecTimer();
    EXPECT_TRUE(again.Housekeeping().DeleteOldDue);
}

// The close frames and stores every report received before the port and
// the store close, also those the 100 ms drain has not reached yet.
TEST(ViewerClose, EveryReceivedReportIsStoredBeforeThePortCloses)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += Framed(kHeader, 11 + i);
    core.Port().Intake().Take(text, false);
    core.Timer100MsecTimer();
    // The store is busy as the close begins and free a tick later.
    struct FreeingWaiter final : TickWaiter {
        ReportStore* store;
        void Wait(int, const std::function<bool()>&) override { store->SetStoreBlocked(false); }
    } waiter;
    waiter.store = core.Store();
    core.Store()->SetStoreBlocked(true);
    core.Port().Intake().Take(text, false);
    SetTickWaiter(&waiter);
    const bool closed = core.FormCloseQuery(false);
    SetTickWaiter(&rig.Waiter);
    ASSERT_TRUE(closed);
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    EXPECT_EQ(IndexRecordCount(index), 600);
}

// An imported report the import counts as done while the blocked store
// holds it back.
void ImportAReportTheStoreHoldsBack(ViewerCore& core)
{
    core.Store()->SetStoreBlocked(true);
    ASSERT_TRUE(core.Import()->ClipboardImport(kHeader + "\r\n*** ALARM\r\n  RRN=11\r\n  LINE A\r\n"));
    for (int i = 0; i < 5; ++i)
        core.AppIdle();
    ASSERT_EQ(core.Import()->ImportReportCount, 1u);
}

// An imported report that waits for a busy store as the viewer closes is
// stored before the store goes, as the port's own are: the import window
// already counted it as done.
TEST(ViewerClose, AnImportedReportWaitingForTheStoreIsStoredBeforeTheClose)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    ASSERT_NO_FATAL_FAILURE(ImportAReportTheStoreHoldsBack(core));

    struct FreeingWaiter final : TickWaiter {
        ReportStore* store;
        void Wait(int, const std::function<bool()>&) override { store->SetStoreBlocked(false); }
    } waiter;
    waiter.store = core.Store();
    SetTickWaiter(&waiter);
    const bool closed = core.FormCloseQuery(false);
    SetTickWaiter(&rig.Waiter);
    ASSERT_TRUE(closed);
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    EXPECT_EQ(IndexRecordCount(index), 1) << "the imported report was lost at the close";
}

// An imported report the day store still cannot write at the close goes
// with the run, as the port's do, and leaves its trace in the log.
TEST(ViewerClose, AnImportedReportTheStoreCouldNotWriteIsLoggedAtTheClose)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    WriteBytes(rig.DataDir + "M202612", "a file where the month folder belongs");
    ASSERT_TRUE(core.Import()->ClipboardImport(kHeader + "\r\n*** ALARM\r\n  RRN=11\r\n  LINE A\r\n"));
    for (int i = 0; i < 5; ++i)
        core.AppIdle();
    ASSERT_EQ(core.Import()->ImportReportCount, 1u);
    ASSERT_TRUE(core.FileFramer().StorePending);

    // Waiting does not write it, as it would a busy store's: the close goes on.
    const int before = rig.Waiter.TicksWaited();
    ASSERT_TRUE(core.FormCloseQuery(false));
    EXPECT_LT(rig.Waiter.TicksWaited() - before, ClosePortTicks);
    EXPECT_NE(rig.ErrorLog().find("Import: 1 report dropped: 1 not stored before the stop"), std::string::npos)
        << rig.ErrorLog();
    ErrorText().Take();
}

// A second close request (the window's button again, a stop signal) that
// arrives while the close waits for the store is not a second close.
TEST(ViewerClose, ACloseRequestDuringTheClosesWaitDoesNotCloseTwice)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    ASSERT_NO_FATAL_FAILURE(ImportAReportTheStoreHoldsBack(core));

    struct NestingWaiter final : TickWaiter {
        ViewerCore* core;
        int nested = 0;
        void Wait(int, const std::function<bool()>&) override
        {
            if (nested++ == 0)
                core->FormCloseQuery(false);
            core->Store()->SetStoreBlocked(false);
        }
    } waiter;
    waiter.core = &core;
    SetTickWaiter(&waiter);
    const bool closed = core.FormCloseQuery(false);
    SetTickWaiter(&rig.Waiter);
    EXPECT_TRUE(closed);
    const std::string log = rig.ErrorLog();
    std::size_t closes = 0;
    for (std::size_t at = log.find("Program closed"); at != std::string::npos; at = log.find("Program closed", at + 1))
        ++closes;
    EXPECT_EQ(closes, 1u) << log;
}

// The daily clean-up pauses a tick per day for some 100 s; a close during it
// ends it: the program does not linger, and nothing is deleted in a data
// folder it has already given up.
TEST(ViewerClose, ACloseDuringTheDailyCleanUpEndsIt)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    core.Tables().DeleteMonths[1] = 1;
    const std::string old = ReportDataFile(DayFolder(rig.DataDir, "20220101"), "20220101", 1);
    std::filesystem::create_directories(DayFolder(rig.DataDir, "20220101"));
    WriteBytes(old, std::string(64, 'x'));

    class ClosingWaiter final : public TickWaiter {
    public:
        ClosingWaiter(ViewerRig& r, ViewerCore& c) : rig_(r), core_(c) {}
        void Wait(int ticks, const std::function<bool()>& until) override
        {
            if (!closed_) {
                closed_ = true;
                ASSERT_TRUE(core_.FormCloseQuery(false));
                core_.FormDestroy();
            } else {
                ++ticksAfterClose;
            }
            rig_.Waiter.Wait(ticks, until);
        }
        int ticksAfterClose = 0;

    private:
        ViewerRig& rig_;
        ViewerCore& core_;
        bool closed_ = false;
    } closing(rig, core);
    core.Housekeeping().DeleteOldDue = true;
    SetTickWaiter(&closing);
    core.AppIdle();
    SetTickWaiter(&rig.Waiter);

    EXPECT_LE(closing.ticksAfterClose, 1);
    EXPECT_TRUE(std::filesystem::exists(old)) << "the clean-up went on after the close";
}

// A link the exchange closes at once is opened again about 7 s later: the
// 1 s timer notices, then counts 6 s down.
TEST(ViewerTimers, ALinkTheExchangeClosesIsOpenedAgainSevenSecondsLater)
{
    QTcpServer exchange;
    ASSERT_TRUE(exchange.listen(QHostAddress::LocalHost, 0));
    int accepted = 0;
    QObject::connect(&exchange, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* link = exchange.nextPendingConnection()) {
            ++accepted;
            link->disconnectFromHost();
        }
    });
    ViewerRig rig;
    ViewerCore& core = rig.Start("[Port]\r\nComPort1=COMA\r\nIPAddress=127.0.0.1\r\nIpPort=" +
                                 std::to_string(exchange.serverPort()) + "\r\n");
    std::vector<int> acceptedAt;
    for (int second = 1; second <= 30 && acceptedAt.size() < 3; ++second) {
        core.Timer1SecTimer();
        const int before = accepted;
        if (QTest::qWaitFor([&] { return accepted > before; }, 500)) {
            acceptedAt.push_back(second);
            ASSERT_TRUE(QTest::qWaitFor([&] { return core.Port().IpInitCounter == 1; }, 5000));  // the drop seen
        }
    }
    ASSERT_EQ(acceptedAt.size(), 3u);
    EXPECT_EQ(acceptedAt[0], 4);  // the first open
    EXPECT_EQ(acceptedAt[1] - acceptedAt[0], 6);
    EXPECT_EQ(acceptedAt[2] - acceptedAt[1], 6);
}

TEST(ViewerIdle, AFullDiskShowsTheMessageAndAsksToCloseAtEveryPass)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    core.MeasureFreeKB = [](const std::string&) { return 4; };
    core.StatusLine().StatusChanged = true;
    core.AppIdle();  // the status stage measures
    EXPECT_TRUE(core.OutOfDiskSpace);
    const int ticks = rig.Waiter.TicksWaited();
    core.AppIdle();
    EXPECT_NE(rig.TerminalText().find("Kestova aborted: Disk full!!!!"), std::string::npos);
    EXPECT_EQ(rig.Waiter.TicksWaited() - ticks, 200);
    EXPECT_EQ(rig.Window.CloseRequests, 1);
    core.AppIdle();
    EXPECT_EQ(rig.Window.CloseRequests, 2);
}

// The close question runs the event loop, and with it idle passes: while it
// is open the full disk asks no second question on top of it, and a stop
// signal still closes the viewer.
TEST(ViewerIdle, AFullDiskAsksOneCloseQuestionAtATime)
{
    struct LoopingBoxes final : MessageBoxService {
        std::function<void()> eventLoop;
        int open = 0, questions = 0;
        MsgResult Show(MsgKind, const std::string&, const std::string&, MsgButtons) override
        {
            ++questions;
            // Bounded, should the questions nest.
            if (++open < 4 && eventLoop)
                eventLoop();
            --open;
            return MsgResult::No;
        }
    } boxes;
    ViewerRig rig;
    rig.BoxesUsed = &boxes;
    ViewerCore& core = rig.Start();
    core.MeasureFreeKB = [](const std::string&) { return 4; };
    core.StatusLine().StatusChanged = true;
    core.AppIdle();
    ASSERT_TRUE(core.OutOfDiskSpace);

    // What the window's queue does meanwhile: a pass, and the close it was
    // asked for.
    boxes.eventLoop = [&] {
        const int requests = rig.Window.CloseRequests;
        core.AppIdle();
        if (rig.Window.CloseRequests > requests)
            core.FormCloseQuery(true);
    };
    EXPECT_FALSE(core.FormCloseQuery(true));
    EXPECT_EQ(boxes.questions, 1);

    // Refused, the close is asked for again at the next pass.
    boxes.eventLoop = nullptr;
    const int requests = rig.Window.CloseRequests;
    core.AppIdle();
    EXPECT_EQ(rig.Window.CloseRequests, requests + 1);

    boxes.eventLoop = [&] { EXPECT_TRUE(core.FormCloseQuery(false)); };
    EXPECT_FALSE(core.FormCloseQuery(true));
    EXPECT_TRUE(core.ProgramClosing);
}

TEST(ViewerIdle, AQueueStageRunsToItsEndAndAFailureNamesItsStage)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    core.PrintQueue().PrintQueOpen = true;
    int steps = 0;
    rig.Viewing.OnCheckPrintQueue = [&] { return ++steps == 3; };
    core.AppIdle();
    EXPECT_EQ(steps, 3);

    rig.Viewing.OnCheckPrintQueue = [&]() -> bool { throw std::runtime_error("printer gone"); };
    core.AppIdle();
    EXPECT_EQ(ErrorText().Peek(), "AppIdle+ PrintStatus");
    EXPECT_FALSE(core.PrintStepBusy);
}

// A question the copy asks (a full target during the night's export) runs
// the event loop, and with it further idle passes: these go on with the
// call-out and the store, and only the copy waits for the answer.
TEST(ViewerIdle, AQuestionInsideTheCopyHoldsOnlyTheCopy)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    core.Settings().AlarmCtrActive = true;
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    core.View().CopyActive = true;
    int copySteps = 0;
    rig.Viewing.OnCheckCopyQueue = [&] {
        if (++copySteps > 1)
            return true;
        // While the question is open an alarm comes in with the store held.
        core.Store()->SetStoreBlocked(true);
        core.Port().Intake().Take(Framed(kHeader), false);
        core.Timer100MsecTimer();
        core.Store()->SetStoreBlocked(false);
        rig.CallOut.Own().CallOutPending = true;
        core.AppIdle();  // the question's event loop
        EXPECT_EQ(IndexRecordCount(index), 1);
        EXPECT_FALSE(core.Port().Framer().PortStorePending);
        EXPECT_EQ(rig.CallOut.Calls.HandleAlarmCenter, 1);
        return true;
    };
    core.AppIdle();
    EXPECT_EQ(copySteps, 1);
    EXPECT_FALSE(core.CopyStepBusy);
}

TEST(ViewerTimers, OneErrorLineASecondAndOnlyTheLatestEntry)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    ErrorText().Set("AppIdle+ CopyStatus");
    ErrorText().Set("AppIdle+ PrintStatus");
    core.Timer1SecTimer();
    core.Timer1SecTimer();
    EXPECT_EQ(rig.ErrorLog(), "2026 12 14 12:00 : Kestova Program Opened\r\n2026 12 14 12:00 : AppIdle+ PrintStatus\r\n");
}

TEST(ViewerTimers, StartUpCountdownsRunOutInTheirOrder)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start("[Port]\r\nComPort1=COMB\r\n");
    WriteBytes(rig.DataDir + "Kestova.Mnm", "");
    for (int tick = 1; tick <= 6; ++tick) {
        core.Timer1SecTimer();
        EXPECT_EQ(core.MainWindowReady, tick >= 3) << tick;
        EXPECT_EQ(rig.Window.Shown, tick >= 3 ? 1 : 0) << tick;
        EXPECT_EQ(core.OpenPortFirstTime, std::max(0, 4 - tick)) << tick;
        EXPECT_EQ(core.LoadMnemTranslator, 6 - tick) << tick;
    }
    EXPECT_FALSE(core.StartupInitPrinter);
}

TEST(ViewerTimers, TheWindowRectangleIsWrittenWhenAnyOfItsValuesChanged)
{
    const struct {
        const char* ini;
        const char* group;
    } displays[] = {
        {"[Port]\r\nComPort1=COMB\r\n", "Screen"},
        {"[Port]\r\nComPort1=COMB\r\n[Preferences]\r\nUseMulti=TRUE\r\nShortDisplayInOnline=TRUE\r\n", "ShortDisplay"},
    };
    for (const auto& display : displays) {
        ViewerRig rig;
        ViewerCore& core = rig.Start(display.ini);
        rig.Window.Rect = WindowRect{10, 20, 640, 480};
        for (int tick = 1; tick <= 4; ++tick)  // shown at the third, taken from the fourth
            core.Timer1SecTimer();
        const std::string group = display.group;
        auto stored = [&] {
            const std::string ini = ReadBytes(rig.DataDir + "Kestovac.INI");
            std::string values;
            for (const char* key : {"Left", "Top", "Width", "Height"}) {
                const std::string name = "\r\n" + group + key + "=";
                const std::size_t at = ini.find(name);
                values += at == std::string::npos ? "-" : ini.substr(at + name.size(), ini.find('\r', at + 2) - at - name.size());
                values += " ";
            }
            return values;
        };
        EXPECT_EQ(stored(), "10 20 640 480 ") << group;
        // Moved, then enlarged in place in each direction, then both.
        for (const WindowRect rect : {WindowRect{30, 40, 640, 480}, WindowRect{30, 40, 1100, 480},
                                      WindowRect{30, 40, 1100, 700}, WindowRect{0, 0, 900, 600}}) {
            rig.Window.Rect = rect;
            core.Timer1SecTimer();
            EXPECT_EQ(stored(), std::to_string(rect.Left) + " " + std::to_string(rect.Top) + " "
                                    + std::to_string(rect.Width) + " " + std::to_string(rect.Height) + " ")
                << group;
        }
    }
}

// Exit from the view, or a stop signal, closes a window that stands at the
// view's place: the short on-line display keeps its own for the next start.
TEST(ViewerClose, LeavingTheViewToCloseKeepsTheShortDisplaysPlace)
{
    for (const bool signal : {false, true}) {
        ViewerRig rig;
        ViewerCore& core = rig.Start("[Port]\r\nComPort1=COMB\r\n[Preferences]\r\nUseMulti=TRUE\r\nShortDisplayInOnline=TRUE\r\n"
                                     "[QuartoTerminal]\r\nShortDisplayLeft=10\r\nShortDisplayTop=20\r\n"
                                     "ShortDisplayWidth=400\r\nShortDisplayHeight=200\r\n");
        // Shown, and moved and sized while viewing.
        core.SizeToFontTimer = 0;
        core.MainWindowReady = true;
        core.View().ViewMode = true;
        rig.Window.Rect = WindowRect{30, 40, 1100, 700};
        core.StoreWindowRect();
        if (signal) {
            core.LeaveViewForClose();
        } else {
            core.ExitF41Click();
            core.Timer1SecTimer();  // before the close request comes round
        }
        rig.Boxes.QueueAnswer(MsgResult::Yes);  // the close question
        EXPECT_TRUE(core.FormCloseQuery(!signal));

        ViewerSettings next;
        ViewerSettingsFile(next).LoadSettings(rig.DataDir);
        EXPECT_EQ(std::vector<int>({next.ShortDisplayLeft, next.ShortDisplayTop, next.ShortDisplayWidth,
                                    next.ShortDisplayHeight}),
                  std::vector<int>({10, 20, 400, 200}))
            << signal;
        EXPECT_EQ(std::vector<int>({next.ScreenLeft, next.ScreenTop, next.ScreenWidth, next.ScreenHeight}),
                  std::vector<int>({30, 40, 1100, 700}))
            << signal;
    }
}

TEST(ViewerTimers, WarningBeepPatternAndPopUpBlinking)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    rig.Analysis.Own().BeepCycle = 1;
    std::vector<int> beepTicks;
    for (int tick = 0; tick < 48; ++tick) {
        const std::size_t before = rig.Sounds.SystemSounds.size();
        core.Timer500msecTimer();
        if (rig.Sounds.SystemSounds.size() > before)
            beepTicks.push_back(tick);
    }
    // 0, 2.5, 4.5, 7.5 and 9.5 s, again 12 s later.
    EXPECT_EQ(beepTicks, (std::vector<int>{0, 5, 9, 15, 19, 24, 29, 33, 39, 43}));
    EXPECT_EQ(rig.Sounds.SystemSounds.front(), SystemSound::Asterisk);

    rig.Analysis.Own().BeepCycle = 0;
    rig.CallOut.Own().PopUpBlink = true;
    // Grey, blue and red as red, green, blue; any other class stays white.
    for (const auto& [urgency, colour] : {std::pair<int16_t, uint32_t>{3, 0xFF0000u}, {2, 0x0000FFu}, {1, 0x808080u},
                                          {0, AlarmBoxWhite}, {4, AlarmBoxWhite}}) {
        rig.CallOut.Own().PopUpBlinkClass = urgency;
        core.Timer500msecTimer();
        EXPECT_EQ(rig.CallOut.AlarmBoxColor(), colour) << urgency;
        core.Timer500msecTimer();
        EXPECT_EQ(rig.CallOut.AlarmBoxColor(), AlarmBoxWhite) << urgency;
    }
}

TEST(ViewerTimers, DefragTimeIsRepairedAndTheRunHappensOnceADay)
{
    for (const auto& [given, kept] : {std::pair{"0030", "0405"}, {"2460", "0405"}, {"9", "0405"}, {"2359", "2359"}}) {
        ViewerRig rig;
        ViewerCore& core = rig.Start(std::string("[Preferences]\r\nDeFragOn=FALSE\r\nDeFragTime=") + given + "\r\n");
        core.Timer5MinutesTimer();
        EXPECT_EQ(core.Settings().DeFragTime, kept) << given;
    }

    ViewerRig rig;
    rig.Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(4, 0)));
    ViewerCore& core = rig.Start();
    core.Timer5MinutesTimer();
    EXPECT_FALSE(core.DefragDoneToday);
    rig.Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(4, 5)));
    core.Timer5MinutesTimer();
    EXPECT_TRUE(core.DefragDoneToday);
    EXPECT_NE(ReadBytes(rig.DataDir + "DefragLog.txt").find("20261213"), std::string::npos)
        << ReadBytes(rig.DataDir + "DefragLog.txt");
    rig.Clock.Set(QDateTime(QDate(2026, 12, 15), QTime(0, 10)));
    core.Timer5MinutesTimer();
    EXPECT_FALSE(core.DefragDoneToday);

    // A manual run before the time counts as the day's run.
    rig.Clock.Set(QDateTime(QDate(2026, 12, 15), QTime(3, 0)));
    core.Defrag1Click();
    EXPECT_TRUE(core.DefragDoneToday);
}

TEST(ViewerTimers, TheMidnightRearmDoesNotLetASecondRunIntoOneInProgress)
{
    ViewerRig rig;
    rig.Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(23, 50)));
    ViewerCore& core = rig.Start();
    std::filesystem::create_directories(rig.DataDir + "M202612/Day13");
    WriteBytes(rig.DataDir + "M202612/Day13/20261213.IDX", std::string(40, '\0'));

    // Inside the run's pause the clock passes midnight, the 5-minute tick
    // re-arms the daily rule and the operator asks for another run.
    class NestingWaiter final : public TickWaiter {
    public:
        NestingWaiter(ViewerRig& r, ViewerCore& c) : rig_(r), core_(c) {}
        void Wait(int ticks, const std::function<bool()>& until) override
        {
            if (!nested_) {
                nested_ = true;
                rig_.Clock.Set(QDateTime(QDate(2026, 12, 15), QTime(0, 10)));
                core_.Timer5MinutesTimer();
                core_.Defrag1Click();
            }
            rig_.Waiter.Wait(ticks, until);
        }

    private:
        ViewerRig& rig_;
        ViewerCore& core_;
        bool nested_ = false;
    } nesting(rig, core);
    SetTickWaiter(&nesting);
    core.Defrag1Click();
    SetTickWaiter(&rig.Waiter);

    const std::string log = ReadBytes(rig.DataDir + "DefragLog.txt");
    std::size_t starts = 0;
    for (std::size_t at = log.find("Defragmenting Files from"); at != std::string::npos;
         at = log.find("Defragmenting Files from", at + 1))
        ++starts;
    EXPECT_EQ(starts, 2u) << log;  // one run: its start line and its end line
}

// A late run that lasts past the whole 00 hour finds every tick of that
// hour busy; the next day's run still comes.
TEST(ViewerTimers, ARunLastingPastTheMidnightHourLeavesTheNextDaysRunArmed)
{
    ViewerRig rig;
    rig.Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(23, 50)));
    ViewerCore& core = rig.Start("[Preferences]\r\nDeFragTime=2350\r\n");
    for (const char* day : {"13", "14"}) {
        std::filesystem::create_directories(rig.DataDir + "M202612/Day" + day);
        WriteBytes(rig.DataDir + "M202612/Day" + day + "/202612" + day + ".IDX", std::string(40, '\0'));
    }
    class LongRunWaiter final : public TickWaiter {
    public:
        LongRunWaiter(ViewerRig& r, ViewerCore& c) : rig_(r), core_(c) {}
        void Wait(int ticks, const std::function<bool()>& until) override
        {
            if (!passed_) {
                passed_ = true;
                rig_.Clock.Set(QDateTime(QDate(2026, 12, 15), QTime(0, 10)));
                core_.Timer5MinutesTimer();
                rig_.Clock.Set(QDateTime(QDate(2026, 12, 15), QTime(1, 30)));
            }
            rig_.Waiter.Wait(ticks, until);
        }

    private:
        ViewerRig& rig_;
        ViewerCore& core_;
        bool passed_ = false;
    } longRun(rig, core);
    SetTickWaiter(&longRun);
    core.Timer5MinutesTimer();
    SetTickWaiter(&rig.Waiter);
    ASSERT_NE(ReadBytes(rig.DataDir + "DefragLog.txt").find("20261213"), std::string::npos);

    rig.Clock.Set(QDateTime(QDate(2026, 12, 15), QTime(23, 55)));
    core.Timer5MinutesTimer();
    EXPECT_NE(ReadBytes(rig.DataDir + "DefragLog.txt").find("20261214"), std::string::npos)
        << ReadBytes(rig.DataDir + "DefragLog.txt");
}

// The run goes on past its hour until its exchanges are done: none are
// exported in this rig, so it is still under way two hours on.
TEST(ViewerTimers, WeeklyFlatFileExportStartsAtItsHourAndIsNotCutShort)
{
    // 14 December 2026 is a Monday (day 2).
    for (int tod : {5, 23}) {
        ViewerRig rig;
        rig.Clock.Set(QDateTime(QDate(2026, 12, 14), QTime(tod, 0, 1)));
        ViewerCore& core = rig.Start("[Preferences]\r\nFlatFileFlag=TRUE\r\nFlatFileDoW=2\r\nFlatFileTOD=" +
                                     std::to_string(tod) + "\r\n");
        const ViewingSteps& vs = rig.Viewing;
        core.Timer1SecTimer();
        EXPECT_TRUE(vs.FlatFileRunning()) << tod;
        rig.Clock.Set(rig.Clock.Now().addSecs(2 * 3600));
        core.Timer1SecTimer();
        EXPECT_TRUE(vs.FlatFileRunning()) << tod;
    }
}

TEST(ViewerMenu, PreferencesSwitchWindowsOnlyWhenTheirSettingChanges)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start("[Port]\r\nComPort1=COMB\r\n");
    rig.Viewing.OnPreferences = [&] {
        core.Settings().ServerActive = true;
        core.Settings().ServerActive = false;
    };
    core.PreferencesClick();
    EXPECT_EQ(rig.Viewing.ServersCreated + rig.Viewing.ServersFreed, 0);

    rig.Viewing.OnPreferences = [&] {
        core.Settings().ServerActive = true;
        core.Settings().UseMulti = true;
    };
    core.PreferencesClick();
    EXPECT_EQ(rig.Viewing.ServersCreated, 1);
    EXPECT_TRUE(rig.Window.Visible[MenuItem::Server11]);
    ASSERT_NE(core.MultiPort(), nullptr);
    EXPECT_EQ(core.Settings().ComPortName, "COMB");
    EXPECT_EQ(rig.Window.ParametersCaption, "Multi TCP/IP Port");

    rig.Viewing.OnPreferences = [&] { core.Settings().UseMulti = false; };
    core.PreferencesClick();
    EXPECT_EQ(core.MultiPort(), nullptr);
    EXPECT_EQ(rig.Window.ParametersCaption, "&Parameters");
}

TEST(ViewerMenu, SwitchingPackedStorageOffPadsEveryDataFileOfToday)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start("[Preferences]\r\nZippedReports=TRUE\r\n");
    const std::string day = DayFolder(rig.DataDir, "20261214");
    QDir().mkpath(QString::fromStdString(day + "NORTH"));
    QDir().mkpath(QString::fromStdString(day + "07"));
    const struct {
        std::string path;
        std::size_t size, padded;
    } files[] = {
        {day + "20261214.01", 100, 128},       // 36 over: 28 filler
        {day + "NORTH/20261214.02", 64, 128},  // aligned: a whole record of filler
        {day + "07/20261214.40", 62, 128},     // 62 over: 66 filler
        {day + "20261214.03", 123, 128},       // 59 over: 5 filler
        {day + "20261214.04", 124, 192},       // 60 over: 68 filler
        {day + "20261213.01", 100, 100},       // another day
        {day + "20261214.41", 100, 100},       // no report group
        {day + "20261214.01.old", 100, 100},   // no data file's name
        {day + "20261214_01", 100, 100},
        {day + "20261214.0A", 100, 100},
    };
    for (const auto& f : files)
        WriteBytes(f.path, std::string(f.size, 'x'));
    rig.Viewing.OnPreferences = [&] { core.Settings().ZippedReports = false; };
    core.PreferencesClick();
    for (const auto& f : files) {
        const std::string bytes = ReadBytes(f.path);
        EXPECT_EQ(bytes.size(), f.padded) << f.path;
        EXPECT_EQ(bytes.substr(f.size), std::string(f.padded - f.size, '\xAA')) << f.path;
    }
    EXPECT_FALSE(core.Settings().ZippedReports);
    EXPECT_FALSE(core.Store()->StoreBlocked());
}

// Preferences switching packed storage off with one unpadded file of today's
// (as it is in the "20261214" day folder): duringPass runs at the padding
// pass's first tick wait, the store then let go at every wait.
std::string PreferencesWithPadding(ViewerRig& rig, ViewerCore& core, const std::function<void()>& duringPass)
{
    const std::string day = DayFolder(rig.DataDir, "20261214");
    QDir().mkpath(QString::fromStdString(day));
    WriteBytes(day + "20261214.01", std::string(100, 'x'));
    struct OnceWaiter final : TickWaiter {
        ViewerCore* core;
        std::function<void()> first;
        bool done = false;
        void Wait(int, const std::function<bool()>&) override
        {
            if (!std::exchange(done, true))
                first();
            core->Store()->SetStoreBlocked(false);
        }
    } waiter;
    waiter.core = &core;
    waiter.first = duringPass;
    rig.Viewing.OnPreferences = [&] {
        core.Settings().ZippedReports = false;
        core.Store()->SetStoreBlocked(true);
    };
    SetTickWaiter(&waiter);
    core.PreferencesClick();
    SetTickWaiter(&rig.Waiter);
    return day;
}

// The pass stores packed reports until the files are padded; a close in the
// middle of it keeps the operator's switch-off in the settings file.
TEST(ViewerMenu, AClosingDuringThePaddingKeepsPackedStorageOff)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start("[Preferences]\r\nZippedReports=TRUE\r\n");
    bool closed = false;
    PreferencesWithPadding(rig, core, [&] {
        closed = true;
        core.FormCloseQuery(false);
        core.FormDestroy();
    });
    ASSERT_TRUE(closed);
    const std::string ini = ReadBytes(rig.DataDir + "Kestovac.INI");
    EXPECT_NE(ini.find("ZippedReports=FALSE"), std::string::npos) << ini;
}

// Preferences left with OK while the files are padded: what it shows and
// writes back is the operator's switch-off, not the pass's packed storage.
TEST(ViewerMenu, PreferencesDuringThePaddingKeepPackedStorageOff)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start("[Preferences]\r\nZippedReports=TRUE\r\n");
    bool shown = false, zipShown = false;
    const std::string day = PreferencesWithPadding(rig, core, [&] {
        shown = true;
        const PreferencesEditor dialog(core.Settings());
        zipShown = dialog.Checked(PrefBox::ZippedReports1);
        dialog.Store(core.SettingsFile());
        core.Store()->SetStoreBlocked(false);
        TThreadStringList report;
        for (const char* line : {"    NORTH             2026-12-14  11:30:00", "A REPORT", "X"})
            report.Add(line);
        core.Sink().PutReportInFile(report, 0);
    });
    ASSERT_TRUE(shown);
    EXPECT_FALSE(zipShown);
    EXPECT_FALSE(core.Settings().ZippedReports);
    const std::string ini = ReadBytes(rig.DataDir + "Kestovac.INI");
    EXPECT_NE(ini.find("ZippedReports=FALSE"), std::string::npos) << ini;
    EXPECT_EQ(ReadBytes(day + "20261214.01").size(), 128u);
    // Until the files are padded, reports still go in packed.
    const auto rec = ReadIndexRecord(ReportIndexFile(day, "20261214"), 0);
    ASSERT_TRUE(rec);
    EXPECT_NE(rec->Flags & IdxFlagPacked, 0);
}

// A viewer in multi-port mode with its intake made and one imported report
// in channel 33 that the pump has not framed yet.
ViewerCore& StartWithChannel33Report(ViewerRig& rig)
{
    ViewerCore& core = rig.Start("[Preferences]\r\nUseMulti=TRUE\r\n");
    for (int i = 0; i < 5; ++i)
        core.Timer1SecTimer();
    TThreadStringList report;
    for (const std::string& line : {kHeader, std::string("*** ALARM"), std::string("  RRN=11"), std::string("\x03")})
        report.Add(line);
    report.Insert(0, "\x02");
    if (core.MultiPort())
        core.MultiPort()->FromFile33Read(report);
    return core;
}

// Fails the store at its start for the next `times` reports (for good when
// negative), before anything is written.
struct FailingStore final : DataEntryListener {
    explicit FailingStore(int times) : left(times) {}
    void StoreDay(const std::string&) override
    {
        if (left == 0)
            return;
        if (left > 0)
            --left;
        throw std::runtime_error("store failed");
    }
    void EntryWritten(const T_ReportIndex_rec&, const std::string&, const std::string&,
                      const TThreadStringList&) override
    {
    }
    int left;
};

// Runs the multi-port pump for a few passes.
void PumpPasses(ViewerCore& core, int passes = 3)
{
    for (int i = 0; i < passes; ++i)
        core.MultiPort()->Timer10MsecTimer();
}

// Hands a second report to channel 33 and pumps it through.
void PumpSecondReport(ViewerCore& core)
{
    TThreadStringList second;
    for (const std::string& line : {std::string("\x02"), kHeader, std::string("*** TWO"), std::string("  RRN=11"),
                                    std::string("\x03")})
        second.Add(line);
    core.MultiPort()->FromFile33Read(second);
    PumpPasses(core);
}

TEST(ViewerMultiPort, TheImportPauseNoLongerLosesAShortImportedReport)
{
    ViewerRig rig;
    // The import's last report reached channel 33 but the pump has not run.
    ViewerCore& core = StartWithChannel33Report(rig);
    ASSERT_NE(core.MultiPort(), nullptr);
    core.MultiPort()->Timer10MsecTimer();  // frames channel 33
    core.Import()->ImportPause = 3;
    core.Timer100MsecTimer();
    for (int i = 0; i < 3; ++i)
        core.MultiPort()->Timer10MsecTimer();
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    EXPECT_EQ(IndexRecordCount(index), 1);
    for (int i = 0; i < 5; ++i)
        core.Timer100MsecTimer();
    EXPECT_FALSE(core.Import()->ImportActive);
}

// The close stops the multi-port intake while the store still takes
// reports: what the intake holds is stored, not handed to a closed store.
TEST(ViewerMultiPort, TheCloseStoresWhatTheIntakeStillHolds)
{
    ViewerRig rig;
    ViewerCore& core = StartWithChannel33Report(rig);
    ASSERT_NE(core.MultiPort(), nullptr);
    ASSERT_TRUE(core.FormCloseQuery(false));
    EXPECT_EQ(core.MultiPort(), nullptr);
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    EXPECT_EQ(IndexRecordCount(index), 1);
}

// A report the store fails on is not in the day store: the intake counts it
// against its source and logs it, as it does every report it could not store.
TEST(ViewerMultiPort, AReportTheStoreFailedOnIsLoggedAsDroppedByItsSource)
{
    FailingStore failing(1);
    ViewerRig rig;
    ViewerCore& core = StartWithChannel33Report(rig);
    ASSERT_NE(core.MultiPort(), nullptr);
    core.Store()->AddListener(failing);
    PumpSecondReport(core);
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    EXPECT_EQ(IndexRecordCount(index), 1);
    EXPECT_NE(rig.ErrorLog().find("MultiPort 33: 1 report dropped: 1 that the store failed on"), std::string::npos)
        << rig.ErrorLog();
    ErrorText().Take();
}

// A listener failing once the report is in the day store leaves it stored:
// it is no drop.
TEST(ViewerMultiPort, AFailureAfterTheWriteIsNoDrop)
{
    struct FailingMove final : IndexMovedListener {
        void IndexMoved(const IndexMove&) override { throw std::runtime_error("listener failed"); }
    } failing;
    ViewerRig rig;
    ViewerCore& core = StartWithChannel33Report(rig);
    ASSERT_NE(core.MultiPort(), nullptr);
    PumpPasses(core);
    core.Store()->AddListener(failing);
    PumpSecondReport(core);
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    EXPECT_EQ(IndexRecordCount(index), 2);
    EXPECT_EQ(rig.ErrorLog().find("dropped"), std::string::npos) << rig.ErrorLog();
    ErrorText().Take();
}

// More lines than a data entry counts: the day store can never hold the
// report, and the intake says so against its source.
TEST(ViewerMultiPort, AReportTheDayStoreCannotHoldIsLoggedAsDroppedByItsSource)
{
    ViewerRig rig;
    ViewerCore& core = StartWithChannel33Report(rig);
    ASSERT_NE(core.MultiPort(), nullptr);
    TThreadStringList huge;
    huge.Add("\x02");
    huge.Add(kHeader);
    for (int i = 0; i < INT16_MAX; ++i)
        huge.Add("  LINE " + std::to_string(i));
    huge.Add("\x03");
    core.MultiPort()->FromFile33Read(huge);
    for (int i = 0; i < 40; ++i)
        core.MultiPort()->Timer10MsecTimer();
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    EXPECT_EQ(IndexRecordCount(index), 1);
    EXPECT_NE(rig.ErrorLog().find("MultiPort 33: 1 report dropped: 1 that the day store cannot hold"),
              std::string::npos)
        << rig.ErrorLog();
    ErrorText().Take();
}

// Drops are told once a minute; at the stop the ones still untold go to the
// log whatever the minute.
TEST(ViewerMultiPort, TheCloseLogsTheDropsStillUntold)
{
    FailingStore failing(-1);
    ViewerRig rig;
    ViewerCore& core = StartWithChannel33Report(rig);
    ASSERT_NE(core.MultiPort(), nullptr);
    core.Store()->AddListener(failing);
    PumpPasses(core);
    PumpSecondReport(core);
    ASSERT_TRUE(core.FormCloseQuery(false));
    const std::string log = rig.ErrorLog();
    const std::string told = "MultiPort 33: 1 report dropped: 1 that the store failed on";
    const std::size_t first = log.find(told);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(told, first + 1), std::string::npos) << log;
    ErrorText().Take();
}

TEST(ViewerMultiPort, AReportTheBlockedStoreCouldNotTakeAtTheCloseIsLoggedAsDropped)
{
    ViewerRig rig;
    ViewerCore& core = StartWithChannel33Report(rig);
    ASSERT_NE(core.MultiPort(), nullptr);
    core.Store()->SetStoreBlocked(true);
    ASSERT_TRUE(core.FormCloseQuery(false));
    EXPECT_NE(rig.ErrorLog().find("MultiPort 33: 1 report dropped: 1 not stored before the stop"), std::string::npos)
        << rig.ErrorLog();
}

// A multi-port report the day store could not write is offered again at
// every pass, ahead of the reports behind it, and stored once it can be.
TEST(ViewerMultiPort, AReportTheStoreCouldNotWriteIsStoredOnceTheWayIsClear)
{
    ViewerRig rig;
    ViewerCore& core = StartWithChannel33Report(rig);
    ASSERT_NE(core.MultiPort(), nullptr);
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    const std::string blocker = rig.DataDir + "M202612";
    ASSERT_FALSE(QFileInfo::exists(QString::fromStdString(blocker)));
    WriteBytes(blocker, "a file where the month folder belongs");
    PumpPasses(core);
    PumpSecondReport(core);
    EXPECT_EQ(IndexRecordCount(index), 0);

    ASSERT_EQ(std::remove(blocker.c_str()), 0);
    PumpPasses(core);
    ASSERT_EQ(IndexRecordCount(index), 2);
    EXPECT_EQ(test::ReadStoredReport(rig.DataDir, core.Tables().ExchangeNames, "20261214", 1)[1], "*** TWO");
    EXPECT_EQ(rig.ErrorLog().find("dropped"), std::string::npos) << rig.ErrorLog();
    ErrorText().Take();
}

// Multi-port mode switched off and on while the store cannot write.
struct SwitchedWhileKept {
    explicit SwitchedWhileKept(ViewerRig& rig) : rig(rig), core(StartWithChannel33Report(rig)) {}
    // The store cannot write; the intake holds two reports as it is
    // switched off.
    void SwitchOffHoldingTwo()
    {
        ASSERT_NE(core.MultiPort(), nullptr);
        WriteBytes(blocker, "a file where the month folder belongs");
        PumpPasses(core);
        PumpSecondReport(core);
        Switch(false);
        ASSERT_EQ(core.MultiPort(), nullptr);
    }
    void Switch(bool on)
    {
        rig.Viewing.OnPreferences = [this, on] { core.Settings().UseMulti = on; };
        core.PreferencesClick();
    }
    ViewerRig& rig;
    ViewerCore& core;
    const std::string blocker = rig.DataDir + "M202612";
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
};

// The reports stay for the next intake, which stores them: the switch logs
// no loss.
TEST(ViewerMultiPort, ReportsASwitchOffLeavesForTheNextIntakeAreNotLoggedAsLost)
{
    ViewerRig rig;
    SwitchedWhileKept t(rig);
    t.SwitchOffHoldingTwo();
    ASSERT_EQ(std::remove(t.blocker.c_str()), 0);
    t.Switch(true);
    ASSERT_NE(t.core.MultiPort(), nullptr);
    PumpPasses(t.core);
    EXPECT_EQ(IndexRecordCount(t.index), 2);
    EXPECT_EQ(rig.ErrorLog().find("dropped"), std::string::npos) << rig.ErrorLog();
    ErrorText().Take();
}

// No intake comes before the viewer closes: then they are lost, and the log
// says so once.
TEST(ViewerMultiPort, ReportsASwitchOffLeftAreLoggedAsLostAtTheClose)
{
    ViewerRig rig;
    SwitchedWhileKept t(rig);
    t.SwitchOffHoldingTwo();
    ASSERT_TRUE(t.core.FormCloseQuery(false));
    const std::string log = rig.ErrorLog();
    const std::string lost = "not stored before the stop";
    const std::string told = "MultiPort: 2 reports dropped: 2 " + lost;
    const std::size_t at = log.find(told);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(lost), at + told.size() - lost.size()) << log;
    EXPECT_EQ(log.find(lost, at + told.size()), std::string::npos) << log;
    ErrorText().Take();
}

// The next intake comes but the store still cannot write when the viewer
// closes: the reports it took over are lost with the run, and said so.
TEST(ViewerMultiPort, ReportsTheNextIntakeTookOverAreLoggedAsLostAtTheClose)
{
    ViewerRig rig;
    SwitchedWhileKept t(rig);
    t.SwitchOffHoldingTwo();
    t.Switch(true);
    ASSERT_NE(t.core.MultiPort(), nullptr);
    PumpPasses(t.core);
    ASSERT_TRUE(t.core.FormCloseQuery(false));
    EXPECT_EQ(IndexRecordCount(t.index), 0);
    EXPECT_NE(rig.ErrorLog().find("MultiPort: 2 reports dropped: 2 not stored before the stop"), std::string::npos)
        << rig.ErrorLog();
    ErrorText().Take();
}

// Multi-port mode switched on while a port report waits for the store: the
// intake's reports are stored on their own, not run into the waiting one.
TEST(ViewerMultiPort, SwitchingTheIntakeOnKeepsAWaitingPortReportApart)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start("[Port]\r\nComPort1=COMB\r\n");
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    const std::string blocker = rig.DataDir + "M202612";
    WriteBytes(blocker, "a file where the month folder belongs");
    core.Port().Intake().Take(Framed(kHeader), false);
    core.Timer100MsecTimer();
    ASSERT_TRUE(core.Port().Framer().PortStorePending);

    rig.Viewing.OnPreferences = [&] { core.Settings().UseMulti = true; };
    core.PreferencesClick();
    ASSERT_NE(core.MultiPort(), nullptr);
    TThreadStringList report;
    for (const std::string& line : {std::string("\x02"), test::HeaderLine("NORTH", "2026-12-14", "11:31:00"),
                                    std::string("*** TWO"), std::string("  RRN=11"), std::string("\x03")})
        report.Add(line);
    core.MultiPort()->FromFile33Read(report);
    PumpPasses(core);
    core.AppIdle();

    ASSERT_EQ(std::remove(blocker.c_str()), 0);
    core.AppIdle();
    PumpPasses(core);
    const std::vector<T_ReportIndex_rec> records = ReadIndexFile(index);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].TimeText(), "113000");
    EXPECT_EQ(records[1].TimeText(), "113100");
    EXPECT_EQ(test::ReadStoredReport(rig.DataDir, core.Tables().ExchangeNames, "20261214", 1)[1], "*** TWO");
    ErrorText().Take();
}

// A replayed "rep.lll" that ends inside a report (a raw capture, no closing
// ETX) leaves that report open in the import framing; a later import must
// still be fed and end.
// A dialog left with Cancel reads the settings file again. With the
// multi-port intake on, the file may still name the collector link the
// viewer used before; the intake's reports must go on being stored.
TEST(ViewerMultiPort, ReadingTheSettingsAgainKeepsTheIntakesReportsStored)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start("[Port]\r\nComPort1=COMC\r\n[Preferences]\r\nUseMulti=TRUE\r\n");
    for (int i = 0; i < 5; ++i)
        core.Timer1SecTimer();
    ASSERT_NE(core.MultiPort(), nullptr);
    core.SettingsFile().LoadSettings(rig.DataDir);
    EXPECT_EQ(core.Settings().ComPortName, "COMB");
    PumpSecondReport(core);
    EXPECT_EQ(IndexRecordCount(ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214")), 1);
}

TEST(ViewerImport, AReplayEndingInsideAReportDoesNotStallTheNextImport)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    const std::string open = Framed(kHeader);
    WriteBytes(rig.DataDir + "rep.lll", open.substr(0, open.size() - 3));  // without its ETX line
    core.ReplayToggle();
    ASSERT_TRUE(core.Import()->ImportActive);
    for (int i = 0; i < 5; ++i)
        core.AppIdle();
    ASSERT_EQ(core.Import()->ImportPause, 100);  // the end of the file was read
    for (int i = 0; i < 100; ++i)
        core.Timer100MsecTimer();
    ASSERT_FALSE(core.Import()->ImportActive);

    const std::string header = test::HeaderLine("NORTH", "2026-12-14", "11:31:00");
    ASSERT_TRUE(core.Import()->ClipboardImport(header + "\r\n*** ALARM\r\n  RRN=11 SEQ=0002\r\n  LINE B\r\n"));
    for (int i = 0; i < 5; ++i)
        core.AppIdle();
    EXPECT_EQ(core.Import()->ImportPause, 100) << "the import was never fed to its end";
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    EXPECT_GE(IndexRecordCount(index), 1) << "the pasted report was not stored";
}

// The duplicate test armed by the port's log-in is meant for the port's
// repeat of its last report; an imported report stored meanwhile must not
// use it up.
TEST(ViewerImport, AnImportDuringThePortsLogInKeepsItsReports)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    core.Settings().D44ReportsViaIp = true;
    // The exchange's log-in dialogue ends with its ETX.
    core.Port().Intake().Take("\x02\r\nUSERID <\r\n\x03\r\n", false);
    core.Timer100MsecTimer();
    ASSERT_TRUE(core.Port().Framer().SeqArmed);

    ASSERT_TRUE(core.Import()->ClipboardImport(kHeader + "\r\n*** ALARM\r\n  RRN=11\r\n  LINE A\r\n"));
    for (int i = 0; i < 5; ++i)
        core.AppIdle();
    ASSERT_EQ(core.Import()->ImportPause, 100);
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    EXPECT_EQ(IndexRecordCount(index), 1) << "the imported report was taken for the port's repeat";
    EXPECT_TRUE(core.Port().Framer().SeqArmed);
}

// No number was noted after the log-in while its first reports carry none:
// such a report is no repeat of anything and is stored.
TEST(ViewerImport, APortReportWithoutANumberAfterTheLogInIsStored)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    core.Settings().D44ReportsViaIp = true;
    core.Port().Intake().Take("\x02\r\nUSERID <\r\n\x03\r\n", false);
    core.Timer100MsecTimer();
    ASSERT_TRUE(core.Port().Framer().SeqArmed);

    core.Port().Intake().Take("\x02\r\n" + kHeader + "\r\n*** ALARM\r\n  RRN=11\r\n  LINE A\r\n\x03\r\n", false);
    core.Timer100MsecTimer();
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    EXPECT_EQ(IndexRecordCount(index), 1) << "the report was taken for the log-in's repeat";

    // The first numbered report is still the repeat.
    core.Port().Intake().Take("\x02\r\n" + kHeader + "\r\n    SEQ=0042. RRN=11\r\n  LINE A\r\n  LINE B\r\n\x03\r\n",
                              false);
    core.Timer100MsecTimer();
    EXPECT_EQ(IndexRecordCount(index), 1);
    EXPECT_FALSE(core.Port().Framer().SeqArmed);
}

// The duplicate test armed by a log-in waits for the repeat on that link;
// once the link is gone no repeat comes, and a report imported through
// channel 33 after the switch to multi-port mode must not be taken for it.
TEST(ViewerImport, AnImportOnChannel33AfterTheLoggedInLinkEndedKeepsItsReport)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    core.Settings().D44ReportsViaIp = true;
    core.Port().Intake().Take("\x02\r\nUSERID <\r\n\x03\r\n", false);
    core.Timer100MsecTimer();
    ASSERT_TRUE(core.Port().Framer().SeqArmed);
    core.Port().Intake().EndConnection();  // before the exchange repeated anything
    core.Timer100MsecTimer();

    rig.Viewing.OnPreferences = [&] { core.Settings().UseMulti = true; };
    core.PreferencesClick();
    ASSERT_NE(core.MultiPort(), nullptr);
    ASSERT_TRUE(core.Import()->ClipboardImport(kHeader + "\r\n*** ALARM\r\n  RRN=11\r\n  LINE A\r\n"));
    for (int i = 0; i < 10; ++i) {
        core.AppIdle();
        core.MultiPort()->Timer10MsecTimer();
    }
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    EXPECT_EQ(IndexRecordCount(index), 1) << "the imported report was taken for the old link's repeat";
}

// The filter dialog's Cancel reads the tables back from their files, the
// exchange names with them: the multi-port rows must show those names, or
// their next Apply reconnects every source whose name differs.
TEST(ViewerImport, TablesReadBackByTheFilterDialogReachTheMultiPortRows)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start();
    core.Tables().ExchangeNames[1] = "NORTH";
    core.Tables().SaveSettings(rig.DataDir);
    rig.Viewing.OnPreferences = [&] { core.Settings().UseMulti = true; };
    core.PreferencesClick();
    MultiPortIntake* intake = core.MultiPort();
    ASSERT_NE(intake, nullptr);
    // Cleared in memory only, as the import window's Clear Exchange List does.
    core.Tables().ExchangeNames[1].clear();
    intake->UpdateExchangeName();

    core.FiltersClick();
    ASSERT_EQ(core.Tables().ExchangeNames[1], "NORTH");
    EXPECT_EQ(intake->Row(1).Name, "NORTH");
}

// A name given in the multi-port window is one the operator applied: the
// filter dialog's Cancel, reading the tables back, must not take it away.
TEST(ViewerImport, AnExchangeRenamedInTheMultiPortWindowOutlastsTheFilterDialogsCancel)
{
    // The section as Apply writes it, so that its writes change no line.
    std::string ini = "[MultiPort]\r\nAllowAckn=TRUE\r\nZMP_Process=0\r\nZmpUserid=\r\nZmpPassword=\r\nZmpLdev=\r\n"
                      "CreateDebugWindows=FALSE\r\nMultiPortHeight=412\r\nCallOverFlowDir=\r\nReleaseSLIFConn=FALSE\r\n";
    for (int n = 1; n <= MultiPortSourceCount; ++n) {
        const std::string nn = (n < 10 ? "0" : "") + std::to_string(n);
        ini += "Socket" + nn + "Active=FALSE\r\nSocket" + nn + "Address=\r\nSocket" + nn + "Port=23\r\nLogOn" + nn
               + "=\r\nZmp_" + nn + "=FALSE\r\nMMC_" + nn + "=FALSE\r\n";
    }
    ViewerRig rig;
    ViewerCore& core = rig.Start(ini);
    rig.Viewing.OnPreferences = [&] { core.Settings().UseMulti = true; };
    core.PreferencesClick();
    MultiPortIntake* intake = core.MultiPort();
    ASSERT_NE(intake, nullptr);
    intake->Row(5).Name = "NORTH";
    intake->ApplyClick();
    ASSERT_EQ(core.Tables().ExchangeNames[5], "NORTH");

    core.FiltersClick();
    EXPECT_EQ(core.Tables().ExchangeNames[5], "NORTH");
    EXPECT_EQ(intake->Row(5).Name, "NORTH");
}

// In multi-port mode imported reports go through the intake's channel 33;
// one imported before that intake is made waits for it.
TEST(ViewerImport, AReportImportedBeforeTheMultiPortIntakeExistsIsKept)
{
    ViewerRig rig;
    ViewerCore& core = rig.Start("[Preferences]\r\nUseMulti=TRUE\r\n");
    ASSERT_EQ(core.MultiPort(), nullptr);
    ASSERT_TRUE(core.Import()->ClipboardImport(kHeader + "\r\n*** ALARM\r\n  RRN=11\r\n  LINE A\r\n"));
    for (int i = 0; i < 5; ++i)
        core.AppIdle();

    for (int i = 0; i < 5; ++i)
        core.Timer1SecTimer();
    ASSERT_NE(core.MultiPort(), nullptr);
    for (int i = 0; i < 10; ++i) {
        core.MultiPort()->Timer10MsecTimer();
        core.Timer100MsecTimer();
        core.AppIdle();
    }
    const std::string index = ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214");
    EXPECT_EQ(IndexRecordCount(index), 1) << "the imported report was dropped";
}

// What the collector sends its viewers: one summary line per report it
// stored (exchange, time, fields of lines 2, 4 and 6), with CR LF, in batches
// without STX or ETX.
std::string CollectorSummary(int n)
{
    std::string line = "NORTH";
    line.resize(18, ' ');
    line += " 11:30:" + std::string(n % 60 < 10 ? "0" : "") + std::to_string(n % 60) + " *** ALARM";
    line.resize(38, ' ');
    line += " TRUNK GROUP 17 BLOCKED ";
    line += "SUMMARY " + std::to_string(n);
    return line + "\r\n";
}

// A viewer on the collector link, the collector played by a server on
// loopback; what the store passes on is recorded.
class CollectorLinkTest : public ::testing::Test, public StoredReportListener {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(collector.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&collector, &QTcpServer::newConnection, [this] { link = collector.nextPendingConnection(); });
        core = &rig.Start("[Port]\r\nComPort1=COMC\r\n");
        core->Port().SetServiceLinkPort(collector.serverPort());
        core->Store()->AddListener(*this);
        QObject::connect(&core->Port(), &MainPort::DataReceived, [this](const QByteArray& b) { arrived += b.size(); });
        for (int i = 0; i < 5 && !link; ++i) {
            core->Timer1SecTimer();
            (void)QTest::qWaitFor([this] { return link != nullptr; }, 500);
        }
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([this] { return core->Port().TcpConnected; }, 5000));
    }
    void ReportStored(StoredReport& report) override
    {
        ++reports;
        longest = std::max(longest, report.Lines.size());
        for (const std::string& line : report.Lines)
            summaryLines += line.starts_with("NORTH") ? 1 : 0;
    }
    // Summaries first..first+count-1 as one batch, read by the viewer.
    void SendBatch(int first, int count)
    {
        std::string batch;
        for (int i = first; i < first + count; ++i)
            batch += CollectorSummary(i);
        link->write(batch.data(), static_cast<qint64>(batch.size()));
        link->flush();
        sent += static_cast<qsizetype>(batch.size());
        ASSERT_TRUE(QTest::qWaitFor([this] { return arrived == sent; }, 5000));
    }

    QTcpServer collector;
    QTcpSocket* link = nullptr;
    ViewerRig rig;
    ViewerCore* core = nullptr;
    qsizetype arrived = 0, sent = 0;
    int summaryLines = 0, reports = 0;
    std::size_t longest = 0;
};

// A busy collector never leaves 5.1 s of quiet: its summaries are passed on
// in bounded pieces rather than piling up, and none is lost or doubled.
TEST_F(CollectorLinkTest, SummariesOfABusyCollectorArePassedOnInBoundedPieces)
{
    const int batches = 100, perBatch = 12;
    std::size_t mostPending = 0;
    for (int b = 0; b < batches; ++b) {
        ASSERT_NO_FATAL_FAILURE(SendBatch(b * perBatch, perBatch));
        for (int tick = 0; tick < 40; ++tick) {  // 4 s to the next batch
            core->Timer100MsecTimer();
            mostPending = std::max(mostPending, static_cast<std::size_t>(core->Port().Framer().ReportLines.Count()));
        }
    }
    EXPECT_LE(mostPending, MaxPendingSummaryLines);
    for (int tick = 0; tick < 60; ++tick)
        core->Timer100MsecTimer();
    EXPECT_EQ(summaryLines, batches * perBatch);
    EXPECT_LE(longest, MaxPendingSummaryLines + 1);  // with the store's line on top
    EXPECT_EQ(reports, 2);
    EXPECT_FALSE(std::filesystem::exists(ReportIndexFile(DayFolder(rig.DataDir, "20261214"), "20261214")))
        << "the collector is the store's writer";
}

// Summaries have no header to test: the collector tested the reports' own.
// Passing them on neither beeps nor shows a date-time error.
TEST_F(CollectorLinkTest, SummariesPassedOnRaiseNoDateTimeError)
{
    ASSERT_NO_FATAL_FAILURE(SendBatch(0, 12));
    for (int tick = 0; tick < 60; ++tick)
        core->Timer100MsecTimer();
    ASSERT_EQ(summaryLines, 12);
    EXPECT_TRUE(rig.Sounds.SystemSounds.empty());
    EXPECT_NE(core->StatusLine().StatusText, "???????");
    EXPECT_FALSE(core->StatusLine().StatusChanged);
}

} // namespace
} // namespace kestova
