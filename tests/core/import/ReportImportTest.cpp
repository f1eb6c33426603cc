#include "core/import/ReportImport.h"

#include "core/Settings.h"
#include "core/port/MainPort.h"
#include "core/port/ReportFraming.h"
#include "core/store/ReportHeader.h"
#include "platform/ErrorLog.h"
#include "platform/MessageBox.h"
#include "tests/GroupAccounts.h"
#include "tests/FileSizeLimit.h"
#include "tests/NoFreeDescriptors.h"
#include "tests/TestFiles.h"
#include "tests/core/import/ImportTestHost.h"
#include "tests/core/port/PortTestDoubles.h"
#include "tests/core/terminal/TestReports.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kestova {
namespace {

using test::CrLfLines;
using test::ETX;
using test::HeaderLine;
using test::ReadBytes;
using test::RecordingImportHost;
using test::STX;
using test::WriteBytes;

class RecordingWindow : public ImportWindowLink {
public:
    explicit RecordingWindow(TReportImport& import) : import_(import) { import_.AttachWindow(this); }
    ~RecordingWindow() override { import_.AttachWindow(nullptr); }
    void CancelImport() override
    {
        ++cancels;
        import_.EndImport();
    }
    void ShowReportsDone(uint32_t count) override { done.push_back(count); }

    int cancels = 0;
    std::vector<uint32_t> done;

private:
    TReportImport& import_;
};

class RecordingProgress : public ReformatProgress {
public:
    std::vector<uint32_t> found;
    std::vector<std::string> missing;
    std::function<void()> onMessages;
    void HeaderFound(uint32_t count) override { found.push_back(count); }
    void MissingExchange(const std::string& name) override { missing.push_back(name); }
    void ProcessMessages() override
    {
        if (onMessages)
            onMessages();
    }
};

class ReportImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        names_[1] = "NORTH";
        DefaultMessageBoxes().Clear();
    }
    void TearDown() override { DefaultMessageBoxes().Clear(); }

    std::string RepLll() const { return dir_ + "rep.lll"; }
    // A rep.lll of 1,500 reports, long enough for its reformatting to let
    // events run; returns its bytes.
    std::string WriteLongRepLll()
    {
        std::string original;
        for (int n = 0; n < 1500; ++n)
            original += HeaderLine("NORTH") + "\r\nline " + std::to_string(n) + "\r\n";
        WriteBytes(RepLll(), original);
        return original;
    }
    // Cancels the reformatting and puts a folder where the original would go
    // back, so that it cannot.
    void CancelAndBlockThePutBack()
    {
        import_.EndImport();
        std::filesystem::remove(RepLll());
        std::filesystem::create_directories(RepLll() + "/held");
    }

    QTemporaryDir tmp_;
    const std::string dir_ = tmp_.path().toStdString() + "/";
    ExchangeNameList names_{};
    RecordingImportHost host_;
    TReportImport import_{dir_, host_};
};

TEST_F(ReportImportTest, ReformattingFramesEveryHeaderAndCleansTheLines)
{
    const std::string dte = HeaderLine("NORTH") + " Date-Time Error !!";
    WriteBytes(RepLll(), "preamble\r\n"
                         + STX + HeaderLine("NORTH") + "\r\n"
                         "  *  line a\r\n"
                         + ETX + "   \r\n"  // framing and blanks only: dropped
                         "   \r\n"          // blank of its own: kept
                         + ETX + "\r\n"
                         + HeaderLine("SOUTH") + "\n"
                         "body" + ETX + "\r\n"
                         + dte + "\r\n"
                         + HeaderLine("SOUTH") + "\r"
                         "last");
    import_.ImportCancelled = true;
    import_.ImportReportCount = 7;
    RecordingProgress progress;

    EXPECT_TRUE(import_.CheckRep_lll(RepLll(), names_, &progress));

    EXPECT_EQ(ReadBytes(RepLll()), CrLfLines({"preamble", STX, HeaderLine("NORTH"), "  *  line a", "   ", ETX, STX,
                                          HeaderLine("SOUTH"), "body", dte, ETX, STX, HeaderLine("SOUTH"), "last",
                                          ETX}));
    EXPECT_EQ(import_.ImportFoundCount, 3u);
    EXPECT_EQ(import_.ImportReportCount, 0u);
    EXPECT_FALSE(import_.ImportCancelled);
    EXPECT_EQ(progress.found, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(progress.missing, (std::vector<std::string>{"SOUTH", "SOUTH"}));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(RepLll() + "tmp")));
    EXPECT_EQ(host_.stepsBack, 1);
    EXPECT_EQ(ReportsFoundText(3), "Nbr Reports Found =        3");
}

// The exchange list may hold a name with blanks around it (typed so in the
// exchange list, or an exchange file edited by hand); the store files such
// a report under that exchange, so the window must not call it missing.
// Operators of one group share the data folder, each under an account of
// their own: the next one's paste writes the import file the first one left.
TEST_F(ReportImportTest, OperatorsOfTheStoresGroupPasteReportsInTurn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "other accounts need root";
    const test::GroupUmask groupUmask;
    ASSERT_EQ(::chown(dir_.c_str(), test::kServiceAccount, test::kSharedGroup), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 02775), 0);
    const auto paste = [this] {
        TReportImport import(dir_, host_);
        const bool pasted = import.ClipboardImport(HeaderLine("NORTH") + "\r\nline\r\n");
        import.EndImport();
        return pasted;
    };
    EXPECT_EQ(test::RunAsGroupAccount(test::kFirstOperator, paste), 0);
    EXPECT_EQ(test::RunAsGroupAccount(test::kSecondOperator, paste), 0);
}

TEST_F(ReportImportTest, AnExchangeTheStoreFindsIsNotListedAsMissing)
{
    names_[1] = "NORTH   ";
    names_[2] = " SOUTH";
    names_[3] = "  EAST  ";
    WriteBytes(RepLll(), CrLfLines({HeaderLine("NORTH"), "a", HeaderLine("SOUTH"), "b", HeaderLine("EAST"), "c",
                                    HeaderLine("WEST"), "d"}));
    RecordingProgress progress;

    import_.CheckRep_lll(RepLll(), names_, &progress);

    for (const char* name : {"NORTH", "SOUTH", "EAST", "WEST"}) {
        const bool stored = FindExchange(HeaderLine(name), names_, true) != 0;
        const bool listed = std::find(progress.missing.begin(), progress.missing.end(), name) != progress.missing.end();
        EXPECT_NE(stored, listed) << name;
    }
    EXPECT_EQ(progress.missing, std::vector<std::string>{"WEST"});
}

// A capture saved by an editor may start with a UTF-8 byte-order mark. It is
// no text of the exchange: left on the first line it hid that line's header,
// and the first report went in as part of the text before the reports.
TEST_F(ReportImportTest, AByteOrderMarkDoesNotHideTheFirstHeader)
{
    WriteBytes(RepLll(), "\xEF\xBB\xBF" + CrLfLines({HeaderLine("NORTH"), "a", HeaderLine("NORTH", "12:40:00"), "b"}));
    import_.CheckRep_lll(RepLll(), names_);
    EXPECT_EQ(ReadBytes(RepLll()),
              CrLfLines({STX, HeaderLine("NORTH"), "a", ETX, STX, HeaderLine("NORTH", "12:40:00"), "b", ETX}));
    EXPECT_EQ(import_.ImportFoundCount, 2u);
}

// A capture of a port may hold the NUL fill an exchange sends after its line
// ends. The port ignores NUL; left in, it moved the headers out of their
// columns, and every report of the file went in as one.
TEST_F(ReportImportTest, NulFillIsDroppedAsThePortDropsIt)
{
    const std::string nul(3, '\0');
    WriteBytes(RepLll(), nul + HeaderLine("NORTH") + "\r\n" + nul + "a\r\n" + nul + "\r\n" + nul
                             + HeaderLine("NORTH", "12:40:00") + "\r\nb" + nul + "c\r\n");
    import_.CheckRep_lll(RepLll(), names_);
    EXPECT_EQ(ReadBytes(RepLll()),
              CrLfLines({STX, HeaderLine("NORTH"), "a", "", ETX, STX, HeaderLine("NORTH", "12:40:00"), "bc", ETX}));
    EXPECT_EQ(import_.ImportFoundCount, 2u);
}

// A byte-order mark says the capture was saved as UTF-8: its letters go in
// as the single bytes reports hold. Left as byte pairs, a letter in the name
// moved the header out of its columns and the report was lost in the one
// before it.
TEST_F(ReportImportTest, AUtf8CaptureWithAByteOrderMarkGoesInAsSingleBytes)
{
    const std::string malmo = HeaderLine("MALM\xD6");
    const std::string text = "\xC5\xC4\xD6 \xE9 \xFC";
    const auto utf8 = [](const std::string& latin) { return QString::fromLatin1(latin).toUtf8().toStdString(); };
    WriteBytes(RepLll(), "\xEF\xBB\xBF" + CrLfLines({HeaderLine("NORTH"), "a", utf8(malmo), utf8(text)}));
    import_.CheckRep_lll(RepLll(), names_);
    EXPECT_EQ(ReadBytes(RepLll()), CrLfLines({STX, HeaderLine("NORTH"), "a", ETX, STX, malmo, text, ETX}));
    EXPECT_EQ(import_.ImportFoundCount, 2u);
}

// Reports copied onto the end of such a file come as single bytes: they are
// no UTF-8, and their letters must not become "?".
TEST_F(ReportImportTest, ReportsAppendedAsSingleBytesToAMarkedFileKeepTheirLetters)
{
    const std::string text = "\xC5\xC4\xD6 \xE9 \xFC";
    const std::string utf8 = QString::fromLatin1(text).toUtf8().toStdString();
    WriteBytes(RepLll(), "\xEF\xBB\xBF" + CrLfLines({HeaderLine("NORTH"), utf8, HeaderLine("SOUTH"), text}));
    import_.CheckRep_lll(RepLll(), names_);
    EXPECT_EQ(ReadBytes(RepLll()), CrLfLines({STX, HeaderLine("NORTH"), text, ETX, STX, HeaderLine("SOUTH"), text, ETX}));
}

TEST_F(ReportImportTest, AFileWithoutHeadersGetsOnlyTheClosingEtx)
{
    WriteBytes(RepLll(), "one " + STX + "\r\n\r\ntwo\r\n");
    import_.CheckRep_lll(RepLll(), names_);
    EXPECT_EQ(ReadBytes(RepLll()), CrLfLines({"one ", "", "two", ETX}));
    EXPECT_EQ(import_.ImportFoundCount, 0u);
}

// A file without line ends (a binary file chosen by mistake, a capture that
// lost them) must not be taken into memory whole as one line: the reformat
// and the feed keep a line's first part, more than a stored line can hold.
TEST_F(ReportImportTest, AFileWithoutLineEndsIsReadInBoundedLines)
{
    const std::string endless(16 * kMaxImportLineLength, 'x');
    WriteBytes(RepLll(), CrLfLines({HeaderLine("NORTH"), "  *  line a"}) + endless);

    import_.CheckRep_lll(RepLll(), names_);
    const std::string kept(kMaxImportLineLength, 'x');
    const std::string reformatted = CrLfLines({STX, HeaderLine("NORTH"), "  *  line a", kept, ETX});
    EXPECT_TRUE(ReadBytes(RepLll()) == reformatted) << "rep.lll holds " << ReadBytes(RepLll()).size() << " bytes";

    // The feed of a file that was not reformatted (a replay) reads the same way.
    WriteBytes(RepLll(), CrLfLines({STX, HeaderLine("NORTH")}) + endless);
    ASSERT_TRUE(import_.StartImport());
    std::string line;
    ASSERT_TRUE(import_.ReadIncludeFileLine(line));
    ASSERT_TRUE(import_.ReadIncludeFileLine(line));
    ASSERT_TRUE(import_.ReadIncludeFileLine(line));
    EXPECT_EQ(line.size(), kMaxImportLineLength);
    EXPECT_FALSE(import_.ReadIncludeFileLine(line));
}

TEST_F(ReportImportTest, CancelDuringAReformattingPutsTheOriginalBack)
{
    const std::string original = WriteLongRepLll();
    RecordingProgress progress;
    progress.onMessages = [&] { import_.EndImport(); };

    import_.CheckRep_lll(RepLll(), names_, &progress);

    EXPECT_EQ(import_.ImportFoundCount, 1001u);
    EXPECT_EQ(ReadBytes(RepLll()), original);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(RepLll() + "tmp")));
    EXPECT_TRUE(import_.ImportCancelled);
    EXPECT_FALSE(import_.Reformatting());
    EXPECT_EQ(host_.stepsBack, 0);
}

// The half-made file gives way to a folder of the same name, so the
// original cannot go back: it stays aside through the window's Cancel and
// goes back at the next reformatting.
TEST_F(ReportImportTest, AnOriginalThatCannotBePutBackIsKeptAside)
{
    const std::string original = WriteLongRepLll();
    RecordingProgress progress;
    progress.onMessages = [&] { CancelAndBlockThePutBack(); };

    import_.CheckRep_lll(RepLll(), names_, &progress);
    EXPECT_NE(LastIoResult, 0);
    import_.EndImport();
    ASSERT_TRUE(ReadBytes(RepLll() + "tmp") == original) << "the only copy of rep.lll was deleted";

    // Something still in its place: nothing is touched.
    import_.CheckRep_lll(RepLll(), names_);
    EXPECT_TRUE(ReadBytes(RepLll() + "tmp") == original);
    EXPECT_TRUE(import_.ImportCancelled);

    std::filesystem::remove_all(RepLll());
    import_.CheckRep_lll(RepLll(), names_);
    EXPECT_EQ(import_.ImportFoundCount, 1500u);
    EXPECT_FALSE(import_.ImportCancelled);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(RepLll() + "tmp")));
}

// A report file chosen after such a failure takes the original's place.
TEST_F(ReportImportTest, AFileChosenAfterAFailedPutBackIsReformatted)
{
    const std::string original = WriteLongRepLll();
    RecordingProgress progress;
    progress.onMessages = [&] { CancelAndBlockThePutBack(); };
    import_.CheckRep_lll(RepLll(), names_, &progress);
    ASSERT_TRUE(ReadBytes(RepLll() + "tmp") == original);

    std::filesystem::remove_all(RepLll());
    WriteBytes(RepLll(), CrLfLines({HeaderLine("NORTH"), "chosen"}));
    import_.CheckRep_lll(RepLll(), names_);
    EXPECT_EQ(ReadBytes(RepLll()), CrLfLines({STX, HeaderLine("NORTH"), "chosen", ETX}));
    EXPECT_FALSE(import_.ImportCancelled);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(RepLll() + "tmp")));
}

// The program ended (killed, a power cut) in the middle of a reformatting:
// "rep.lll" holds the first part of the new file, "rep.llltmp" the whole
// original. Submitting "rep.lll" after the restart must import the whole
// original, not the first part with the original deleted.
TEST_F(ReportImportTest, AReformattingCutShortByTheProgramsEndIsUndoneAtTheNextStart)
{
    const std::string original = CrLfLines({HeaderLine("NORTH"), "line a", HeaderLine("SOUTH"), "line b"});
    WriteBytes(RepLll() + "tmp", original);
    WriteBytes(RepLll(), CrLfLines({STX, HeaderLine("NORTH")}));

    TReportImport restarted(dir_, host_);
    restarted.CheckRep_lll(RepLll(), names_);

    EXPECT_EQ(ReadBytes(RepLll()),
              CrLfLines({STX, HeaderLine("NORTH"), "line a", ETX, STX, HeaderLine("SOUTH"), "line b", ETX}));
    EXPECT_EQ(restarted.ImportFoundCount, 2u);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(RepLll() + "tmp")));

    // An original that cannot go back (a folder took the import file's
    // name) is kept aside, as within a run.
    WriteBytes(RepLll() + "tmp", original);
    std::filesystem::remove(RepLll());
    std::filesystem::create_directories(RepLll() + "/held");
    TReportImport blocked(dir_, host_);
    blocked.EndImport();
    EXPECT_TRUE(ReadBytes(RepLll() + "tmp") == original);
}

// A file that cannot be moved aside (a folder holds the temporary name) is
// not opened for writing in place: that would empty it.
TEST_F(ReportImportTest, AFileThatCannotBeMovedAsideIsLeftWhole)
{
    const std::string original = CrLfLines({HeaderLine("NORTH"), "line a"});
    WriteBytes(RepLll(), original);
    std::filesystem::create_directories(RepLll() + "tmp/held");

    import_.CheckRep_lll(RepLll(), names_);

    ASSERT_TRUE(QFileInfo(QString::fromStdString(RepLll())).isFile()) << "rep.lll was replaced";
    EXPECT_TRUE(ReadBytes(RepLll()) == original) << "rep.lll now: \"" << ReadBytes(RepLll()) << "\"";
    EXPECT_NE(LastIoResult, 0);
    EXPECT_TRUE(import_.ImportCancelled) << "reported as done";
    EXPECT_EQ(host_.stepsBack, 0);
}

TEST_F(ReportImportTest, AReformattingThatCannotBeWrittenKeepsTheOriginal)
{
    std::string original;
    for (int n = 0; n < 200; ++n)
        original += HeaderLine("NORTH") + "\r\nline " + std::to_string(n) + "\r\n";
    WriteBytes(RepLll(), original);

    {
        test::FileSizeLimit fullDisk(4096);  // the new file stops at 4 KB
        import_.CheckRep_lll(RepLll(), names_);
    }

    EXPECT_TRUE(ReadBytes(RepLll()) == original);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(RepLll() + "tmp")));
    EXPECT_NE(LastIoResult, 0);
    // Nothing half-made is imported.
    EXPECT_TRUE(import_.ImportCancelled);
    EXPECT_FALSE(import_.StartImport());
}

// A file that opens but fails as it is read (an I/O error of its disk or
// share; here a file whose reads fail with EIO) is no shorter file: the
// reformatting fails and leaves it as it was.
TEST_F(ReportImportTest, AReformattingThatCannotReadItsFileKeepsTheOriginal)
{
    ASSERT_EQ(::symlink("/proc/self/mem", RepLll().c_str()), 0);
    ASSERT_TRUE(QFileInfo(QString::fromStdString(RepLll())).isFile());

    import_.CheckRep_lll(RepLll(), names_);

    EXPECT_TRUE(QFileInfo(QString::fromStdString(RepLll())).isSymLink()) << "rep.lll was replaced";
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(RepLll() + "tmp")));
    EXPECT_EQ(LastIoResult, EIO);
    EXPECT_TRUE(import_.ImportCancelled) << "reported as done";
    EXPECT_EQ(host_.stepsBack, 0);
}

TEST_F(ReportImportTest, AReformattingThatCannotOpenItsFilesKeepsTheOriginal)
{
    const std::string original = CrLfLines({HeaderLine("NORTH"), "line a", HeaderLine("NORTH", "12:40:00"), "line b"});
    WriteBytes(RepLll(), original);

    // A first call through the interface: the sanitizer's type check of it
    // would need a descriptor of its own later.
    static_cast<ImportHost&>(host_).F8prior2Click();
    {
        test::NoFreeDescriptors none;
        import_.CheckRep_lll(RepLll(), names_);
    }

    const bool kept = ReadBytes(RepLll()) == original || ReadBytes(RepLll() + "tmp") == original;
    EXPECT_TRUE(kept) << "rep.lll now: \"" << ReadBytes(RepLll()) << "\"";
    EXPECT_NE(LastIoResult, 0);
    EXPECT_TRUE(import_.ImportCancelled) << "reported as done";
}

TEST_F(ReportImportTest, ClipboardTextBecomesTheImportFileAndStarts)
{
    const std::string text = HeaderLine("NORTH") + "\nline 1\nline 2\n" + STX + "\n" + HeaderLine("EAST")
                             + "\r\nline 3\r\n" + ETX + "\n";
    EXPECT_TRUE(import_.ClipboardImport(text));

    const std::string expected = CrLfLines({STX, STX, HeaderLine("NORTH"), "line 1", "line 2", STX, HeaderLine("EAST"),
                                        "line 3", ETX});
    EXPECT_EQ(ReadBytes(RepLll()), expected);
    EXPECT_TRUE(import_.ImportActive);
    EXPECT_TRUE(import_.ImportFileOpen());

    // The whole file goes to the framing in one pass (its only ETX is last),
    // every line ended by CR LF.
    import_.FeedPass();
    EXPECT_EQ(host_.fed, expected);
    EXPECT_EQ(host_.reportsFed, std::vector<uint32_t>{1});
}

// A selection that stops without a line end keeps its last line.
TEST_F(ReportImportTest, ClipboardTextWithoutAFinalLineEndKeepsItsLastLine)
{
    EXPECT_TRUE(import_.ClipboardImport(HeaderLine("NORTH") + "\r\nline 1\r\nlast line"));
    EXPECT_EQ(ReadBytes(RepLll()), CrLfLines({STX, STX, HeaderLine("NORTH"), "line 1", "last line", ETX}));
}

TEST_F(ReportImportTest, ClipboardImportIsRefusedWhileAnImportIsBusy)
{
    WriteBytes(RepLll(), "being read\r\n");
    struct Case {
        bool active;
        int16_t pause;
        std::string message;
    };
    const Case cases[] = {
        {true, 0, "Import procedure is still busy with rep.lll, please wait until it has ended and try again\n\r"},
        {true, 95, "Import procedure is still busy, please wait   9 seconds and try again\n\r"},
        {false, 100, "Import procedure is still busy, please wait  10 seconds and try again\n\r"},
    };
    for (const Case& c : cases) {
        DefaultMessageBoxes().Clear();
        import_.ImportActive = c.active;
        import_.ImportPause = c.pause;
        EXPECT_FALSE(import_.ClipboardImport(HeaderLine("NORTH") + "\nnew text\n"));
        EXPECT_EQ(ReadBytes(RepLll()), "being read\r\n");
        EXPECT_EQ(import_.ImportActive, c.active);
        const auto boxes = DefaultMessageBoxes().Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, MsgKind::Error);
        EXPECT_EQ(boxes[0].text, c.message);
    }
}

TEST_F(ReportImportTest, ClipboardTextThatCannotBeWrittenImportsNoOlderFile)
{
    WriteBytes(RepLll(), CrLfLines({STX, HeaderLine("NORTH"), "imported before", ETX}));
    ASSERT_EQ(::chmod(RepLll().c_str(), 0444), 0);
    EXPECT_FALSE(import_.ClipboardImport(HeaderLine("NORTH") + "\nnew text\n"));
    EXPECT_FALSE(import_.ImportActive);
    EXPECT_EQ(LastIoResult, EACCES);
    EXPECT_EQ(ReadBytes(RepLll()), CrLfLines({STX, HeaderLine("NORTH"), "imported before", ETX}));
}

TEST_F(ReportImportTest, CtrlF6AnswersBusyStopsOrOpensTheWindow)
{
    import_.ImportPause = 95;
    import_.ImportControl();
    ASSERT_EQ(DefaultMessageBoxes().Boxes().size(), 1u);
    EXPECT_EQ(DefaultMessageBoxes().Boxes()[0].text,
              "Import procedure is still busy, please wait   9 seconds and try again\n\r");

    import_.ImportPause = 0;
    WriteBytes(RepLll(), CrLfLines({STX, HeaderLine("NORTH"), ETX}));
    ASSERT_TRUE(import_.StartImport());
    {
        RecordingWindow window(import_);
        import_.ImportControl();
        EXPECT_EQ(window.cancels, 1);
    }
    EXPECT_EQ(import_.ImportPause, 100);
    EXPECT_FALSE(import_.ImportFileOpen());
    EXPECT_EQ(host_.windowsOpened, 0);

    import_.ImportPause = 0;
    import_.ImportActive = false;
    import_.ImportControl();
    EXPECT_EQ(host_.windowsOpened, 1);
    EXPECT_EQ(DefaultMessageBoxes().Boxes().size(), 1u);
}

TEST_F(ReportImportTest, ReplayToggleSwitchesTheFileOnFromItsStartAndOff)
{
    import_.ReplayToggle();  // no "rep.lll": nothing to replay
    EXPECT_FALSE(import_.ImportActive);

    const std::string report = CrLfLines({STX, HeaderLine("NORTH"), "line a", ETX});
    WriteBytes(RepLll(), report);
    import_.ReplayToggle();
    EXPECT_TRUE(import_.ImportActive);
    EXPECT_TRUE(import_.ImportFileOpen());
    import_.ReplayToggle();
    EXPECT_FALSE(import_.ImportActive);
    EXPECT_FALSE(import_.ImportFileOpen());
    EXPECT_EQ(host_.windowsOpened, 0);

    // On again: read from the start, not from where it was left.
    import_.ReplayToggle();
    import_.FeedPass();
    EXPECT_EQ(host_.fed, report);

    // The end pause would stop a replay started now: refused with the busy text.
    import_.ImportActive = false;
    import_.ImportPause = 40;
    import_.ReplayToggle();
    EXPECT_FALSE(import_.ImportActive);
    ASSERT_EQ(DefaultMessageBoxes().Boxes().size(), 1u);
    EXPECT_EQ(DefaultMessageBoxes().Boxes()[0].text,
              "Import procedure is still busy, please wait   4 seconds and try again\n\r");
}

TEST_F(ReportImportTest, FeedPassesOneReportEachAndEndsWithThePause)
{
    const std::string report1 = CrLfLines({STX, HeaderLine("NORTH"), "line a", ETX});
    const std::string report2 = CrLfLines({STX, HeaderLine("NORTH", "12:40:00"), "line b", ETX});
    WriteBytes(RepLll(), report1 + report2);
    RecordingWindow window(import_);
    ASSERT_TRUE(import_.StartImport());

    import_.FeedPass();
    EXPECT_EQ(host_.fed, report1);
    EXPECT_EQ(import_.ImportReportCount, 1u);
    EXPECT_EQ(window.done, std::vector<uint32_t>{1});
    EXPECT_EQ(host_.noted, static_cast<int>(report1.size()) - 4);  // LFs are not fed, CR LF is
    // "Proceed" again (the exchange list enables it) must not start over.
    EXPECT_FALSE(import_.StartImport());

    // Nothing while the framing still holds the report or the port is busy;
    // the next line is not taken, so none of it is lost.
    host_.reportWaiting = true;
    import_.FeedPass();
    host_.reportWaiting = false;
    host_.portLines = 501;
    import_.FeedPass();
    EXPECT_EQ(host_.fed, report1);
    host_.portLines = 500;

    import_.FeedPass();
    EXPECT_EQ(host_.fed, report1 + report2);
    EXPECT_EQ(host_.reportsFed, (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(import_.ImportActive);

    import_.FeedPass();  // the end of the file
    EXPECT_EQ(host_.fed, report1 + report2);
    EXPECT_EQ(import_.ImportPause, 100);
    EXPECT_EQ(window.cancels, 1);
    EXPECT_FALSE(import_.ImportActive);
    EXPECT_TRUE(import_.ImportCancelled);
    EXPECT_FALSE(import_.ImportFileOpen());
    EXPECT_EQ(ReportsDoneText(70000), "Nbr Reports Done  =    70000");
    EXPECT_EQ(ImportStatusText(2), "         2");

    // Proceed after Cancel does nothing until the next reformatting.
    EXPECT_FALSE(import_.StartImport());
    EXPECT_FALSE(import_.ImportActive);
}

// A file that fails to read ends the import as its end does, but the
// operator is told that it was not read whole.
TEST_F(ReportImportTest, AnImportFileThatFailsToReadIsTold)
{
    std::filesystem::create_directories(RepLll());
    RecordingWindow window(import_);
    ASSERT_TRUE(import_.StartImport());
    import_.FeedPass();
    EXPECT_EQ(window.cancels, 1);
    EXPECT_FALSE(import_.ImportActive);
    const auto boxes = DefaultMessageBoxes().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error reading rep.lll, the import has ended after 0 reports\n\r");
}

// A report that never ends within the character limit is dropped by the
// framing; feeding it must not hold one idle pass for the whole file.
TEST_F(ReportImportTest, AReportWithoutAnEndIsFedOverSeveralPasses)
{
    const std::string line(240, 'X');
    std::string file = CrLfLines({STX, HeaderLine("NORTH")});
    while (file.size() < 3 * ReportCharLimit)
        file += line + "\r\n";
    const std::string next = CrLfLines({ETX, STX, HeaderLine("NORTH", "12:40:00"), "line b", ETX});
    WriteBytes(RepLll(), file + next);
    ASSERT_TRUE(import_.StartImport());

    import_.FeedPass();
    EXPECT_LE(host_.fed.size(), ReportCharLimit + line.size() + 2);
    EXPECT_EQ(import_.ImportReportCount, 0u);
    int passes = 1;
    while (import_.ImportReportCount < 2 && import_.ImportPause == 0 && passes < 10) {
        import_.FeedPass();
        ++passes;
    }
    EXPECT_EQ(import_.ImportReportCount, 2u);
    EXPECT_GE(passes, 4);
    std::string expected = file + next;
    std::erase(expected, '\n');  // LFs are not fed, CRs are passed as CR LF
    std::string fed = host_.fed;
    std::erase(fed, '\n');
    EXPECT_TRUE(fed == expected) << "fed " << fed.size() << " of " << expected.size();
}

TEST_F(ReportImportTest, HalvikEditionArmsTheSilenceForEveryLineRead)
{
    host_.halvik = true;
    WriteBytes(RepLll(), CrLfLines({STX, HeaderLine("NORTH"), "a", "b", ETX}));
    ASSERT_TRUE(import_.StartImport());
    import_.FeedPass();
    EXPECT_EQ(host_.silenceArmed, 5);
}

// The import framing of the port, storing into a recording store.
class FramerImportHost : public ImportHost {
public:
    FramerImportHost() { framer.ProgramClosing = [] { return false; }; }
    bool CommunicateFile(char c) override { return framer.CommunicateFile(c); }
    bool FileReportWaiting() const override { return framer.StorePending; }
    void DropOpenReport() override { framer.DropOpenReport(); }

    ViewerSettings settings;
    test::RecordingSink sink;
    FileReportFramer framer{settings, sink};
};

TEST(ReportImportFraming, ClipboardReportsAreStoredAndAWaitForTheStoreLosesNothing)
{
    QTemporaryDir tmp;
    FramerImportHost host;
    TReportImport import(tmp.path().toStdString() + "/", host);
    const std::string text = HeaderLine("NORTH") + "\nline 1 of north\nline 2 of north\n" + HeaderLine("EAST")
                             + "\nline 1 of east\nline 2 of east\n";
    ASSERT_TRUE(import.ClipboardImport(text + text));

    // The first report is complete at the next STX and waits for the busy
    // store; the feed holds the rest of its line meanwhile.
    host.sink.blocked = true;
    import.FeedPass();
    import.FeedPass();
    EXPECT_TRUE(host.sink.reports.empty());
    EXPECT_EQ(host.framer.FileReportLines.Count(), 4);
    host.sink.blocked = false;
    host.framer.StorePendingReport();
    for (int pass = 0; pass < 10 && import.ImportPause == 0; ++pass)
        import.FeedPass();

    ASSERT_EQ(host.sink.reports.size(), 4u);
    for (std::size_t r = 0; r < 4; ++r) {
        const std::string exchange = r % 2 ? "EAST" : "NORTH";
        const std::string word = r % 2 ? "east" : "north";
        EXPECT_EQ(host.sink.reports[r].lines,
                  (std::vector<std::string>{STX, HeaderLine(exchange), "line 1 of " + word, "line 2 of " + word}));
    }
    EXPECT_EQ(import.ImportPause, 100);
}

// An import stopped inside a report leaves no part of it in the framing:
// the next import's STX would store it cut, as if it were whole.
TEST(ReportImportFraming, AnImportStoppedInsideAReportStoresNoPartOfIt)
{
    const std::string north = HeaderLine("NORTH") + "\nline 1 of north\nline 2 of north\nline 3 of north\n";
    const std::string east = HeaderLine("EAST") + "\nline 1 of east\nline 2 of east\n";
    const std::vector<std::string> eastStored{STX, HeaderLine("EAST"), "line 1 of east", "line 2 of east"};
    for (const bool byCtrlF6 : {false, true}) {
        SCOPED_TRACE(byCtrlF6 ? "Ctrl-F6" : "Cancel");
        QTemporaryDir tmp;
        struct PausingHost : FramerImportHost {
            int linesBeforePause = 5;  // STX, header and three lines
            int PortLinesWaiting() const override { return linesTaken++ < linesBeforePause ? 0 : 1000; }
            mutable int linesTaken = 0;
        } host;
        TReportImport import(tmp.path().toStdString() + "/", host);
        ASSERT_TRUE(import.ClipboardImport(north));
        import.FeedPass();
        ASSERT_GT(host.framer.FileReportLines.Count(), 3);  // the port went first, inside the report
        if (byCtrlF6) {
            import.ImportControl();
            // The end pause runs out.
            import.ImportPause = 0;
            import.ImportActive = false;
        } else {
            import.EndImport();
        }

        host.linesBeforePause = 1 << 30;
        ASSERT_TRUE(import.ClipboardImport(east));
        for (int pass = 0; pass < 10 && import.ImportPause == 0; ++pass)
            import.FeedPass();
        ASSERT_EQ(host.sink.reports.size(), 1u);
        EXPECT_EQ(host.sink.reports[0].lines, eastStored);
    }
}

TEST(ReportImportFraming, ThePortsTickEndsTheImportAfterItsPause)
{
    QTemporaryDir tmp;
    const std::string dir = tmp.path().toStdString() + "/";
    test::RecordingImportHost host;
    TReportImport import(dir, host);
    int channel33 = 12;
    ReportImportPacing pacing(import, [&] { return channel33; }, [&] { channel33 = 0; });
    ViewerSettings values;
    values.ComPortName = "COMB";
    ViewerSettingsFile settings(values);
    settings.LoadSettings(dir);
    test::RecordingSink sink;
    MainPort port(settings, sink);
    port.SetImportPacing(&pacing);

    import.ImportActive = true;
    import.ImportPause = 2;
    port.Timer100MsecTimer();
    EXPECT_EQ(import.ImportPause, 1);
    port.Timer100MsecTimer();
    EXPECT_FALSE(import.ImportActive);

    // Multi-port: the pause holds while channel 33 still has its lines.
    values.UseMulti = true;
    import.ImportActive = true;
    import.ImportPause = 1;
    port.Timer100MsecTimer();
    EXPECT_EQ(import.ImportPause, 1);
    EXPECT_TRUE(import.ImportActive);
}

} // namespace
} // namespace kestova
