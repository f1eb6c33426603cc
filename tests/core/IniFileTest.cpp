#include "core/IniFile.h"

#include "platform/ErrorLog.h"

#include "tests/FailingReads.h"
#include "tests/FileSizeLimit.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <functional>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestova {
namespace {

using test::ReadBytes;
using test::WriteBytes;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("Kestovac.INI").toStdString();
        ini_.SetFileName(path_);
    }

    // A file with one section holding Key=text, and the ini pointed at it.
    void Store(const std::string& text)
    {
        WriteBytes(path_, "[S]\r\nKey=" + text + "\r\n");
        ini_.SetSection("S");
    }

    // write() as a user who may write the file but make no file in its
    // folder, with files limited to sizeLimit bytes (0: no limit); its
    // result.
    bool InReadOnlyFolder(const std::function<bool()>& write, rlim_t sizeLimit = 0)
    {
        if (::geteuid() != 0) {
            EXPECT_EQ(::chmod(dir_.path().toLocal8Bit().constData(), 0555), 0);
            std::optional<test::FileSizeLimit> full;
            if (sizeLimit)
                full.emplace(sizeLimit);
            const bool ok = write();
            ::chmod(dir_.path().toLocal8Bit().constData(), 0755);
            return ok;
        }
        // Root may create files anywhere: the write runs as another user,
        // who owns the file but not the folder.
        EXPECT_EQ(::chmod(dir_.path().toLocal8Bit().constData(), 0755), 0);
        EXPECT_EQ(::chown(path_.c_str(), 65534, 65534), 0);
        EXPECT_EQ(::chmod(path_.c_str(), 0600), 0);
        const pid_t child = ::fork();
        if (child < 0)
            return false;
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            if (sizeLimit) {
                const rlimit limit{sizeLimit, sizeLimit};
                std::signal(SIGXFSZ, SIG_IGN);
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    ::_exit(4);
            }
            ::_exit(write() ? 0 : 1);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_LT(WEXITSTATUS(status), 2);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    QTemporaryDir dir_;
    std::string path_;
    TIniFile ini_;
};

TEST_F(IniFileTest, EveryAccessWithoutSectionRaisesWithFileNameAndTouchesNothing)
{
    const std::string original = "[S]\r\nKey=1\r\n";
    WriteBytes(path_, original);
    const std::vector<std::function<void()>> calls = {
        [&] { ini_.ReadString("Key", ""); },
        [&] { ini_.ReadUpperString("Key", ""); },
        [&] { ini_.ReadByte("Key", 0); },
        [&] { ini_.ReadSmallInt("Key", 0); },
        [&] { ini_.ReadLongInt("Key", 0); },
        [&] { ini_.ReadBool("Key", false); },
        [&] { ini_.ReadListIndex("Key", "A|B", 0); },
        [&] { ini_.WriteString("Key", "x"); },
        [&] { ini_.WriteUpperString("Key", "x"); },
        [&] { ini_.WriteInteger("Key", 5); },
        [&] { ini_.WriteBool("Key", true); },
        [&] { ini_.WriteWord("Key", "A|B", 1); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        try {
            calls[i]();
            ADD_FAILURE() << "call " << i << " did not raise";
        } catch (const ENoIniSection& e) {
            EXPECT_EQ(e.what(), path_) << "call " << i;
        }
    }
    EXPECT_EQ(ReadBytes(path_), original);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesDefault)
{
    ini_.SetSection("S");
    EXPECT_EQ(ini_.ReadString("Key", "dflt"), "dflt");
    EXPECT_EQ(ini_.ReadSmallInt("Key", -12), -12);
    WriteBytes(path_, "[Other]\r\nKey=1\r\n[S]\r\nKeyX=2\r\n");
    EXPECT_EQ(ini_.ReadString("Key", "dflt"), "dflt");
    ini_.SetSection("Nowhere");
    EXPECT_EQ(ini_.ReadLongInt("Key", 1200), 1200);
}

TEST_F(IniFileTest, SectionsAndKeysMatchRegardlessOfCase)
{
    WriteBytes(path_, "[ flow CONTROL ]\nxonchar1 = 17 \n");
    ini_.SetSection("Flow control");
    EXPECT_EQ(ini_.ReadString("XonChar1", ""), "17");
    EXPECT_EQ(ini_.ReadByte("XONCHAR1", 0), 17);
}

TEST_F(IniFileTest, ReadStringTrimsAndCutsAt254)
{
    Store(" \t" + std::string(300, 'v') + "  ");
    EXPECT_EQ(ini_.ReadString("Key", ""), std::string(254, 'v'));
    Store("");
    EXPECT_EQ(ini_.ReadString("Key", "dflt"), "");
    Store("mixed Case");
    EXPECT_EQ(ini_.ReadUpperString("Key", ""), "MIXED CASE");
    Store("two words \t \t");
    EXPECT_EQ(ini_.ReadString("Key", ""), "two words");
}

TEST_F(IniFileTest, ReadBoolTable)
{
    struct Case { const char* stored; int expected; };  // -1: the default
    const Case cases[] = {
        {"TRUE", 1}, {"True", 1}, {" yes ", 1}, {"YeS", 1},
        {"FALSE", 0}, {"no", 0},
        {"1", -1}, {"ON", -1}, {"0", -1}, {"", -1}, {"TRUE1", -1},
    };
    for (const Case& c : cases) {
        Store(c.stored);
        for (bool def : {false, true}) {
            const bool expected = c.expected < 0 ? def : c.expected == 1;
            EXPECT_EQ(ini_.ReadBool("Key", def), expected) << '"' << c.stored << "\" default " << def;
        }
    }
}

TEST_F(IniFileTest, NumberReadersTable)
{
    enum Width { Byte, Small, Long };
    struct Case { Width width; const char* stored; int32_t def; int32_t expected; };
    const Case cases[] = {
        {Byte, "1000", 7, 7},    {Byte, "255", 7, 255}, {Byte, "300", 7, 44},
        {Byte, "abc", 7, 7},     {Byte, "", 7, 7},      {Byte, "-1", 7, 255},
        {Byte, "$FF", 7, 255},   {Byte, "0x10", 7, 7},   {Byte, " 8 ", 7, 8},
        {Small, "-32768", 5, -32768}, {Small, "1234567", 5, 5}, {Small, "70000", 5, 4464},
        {Small, "12a", 5, 5},
        {Long, "$FF", 3, 255},   {Long, "0x10", 3, 16}, {Long, "-2147483648", 3, INT32_MIN},
        {Long, "2147483648", 3, 3}, {Long, "1234567890123", 3, 3}, {Long, "+42", 3, 42},
        {Long, "000000000255", 3, 255}, {Long, "0000000000255", 3, 3},
    };
    for (const Case& c : cases) {
        Store(c.stored);
        int32_t got = 0;
        switch (c.width) {
        case Byte: got = ini_.ReadByte("Key", static_cast<uint8_t>(c.def)); break;
        case Small: got = ini_.ReadSmallInt("Key", static_cast<int16_t>(c.def)); break;
        case Long: got = ini_.ReadLongInt("Key", c.def); break;
        }
        EXPECT_EQ(got, c.expected) << "width " << c.width << " \"" << c.stored << '"';
    }
}

TEST_F(IniFileTest, ReadListIndexFindsWordAnyCase)
{
    const std::string list = "NONE|ODD|EVEN";
    Store("even");
    EXPECT_EQ(ini_.ReadListIndex("Key", list, 0), 2);
    Store(" None ");
    EXPECT_EQ(ini_.ReadListIndex("Key", list, 1), 0);
    Store("MARK");
    EXPECT_EQ(ini_.ReadListIndex("Key", list, 1), 1);
    EXPECT_EQ(ini_.ReadListIndex("Missing", list, 2), 2);
    EXPECT_EQ(ini_.ReadListIndex("Key", "|", 1), 1);
}

TEST_F(IniFileTest, TypedWritersWriteTheirTexts)
{
    ini_.SetSection("Port");
    ini_.WriteWord("Parity1", "NONE|ODD|EVEN", 2);
    ini_.WriteWord("Parity2", "NONE|ODD|EVEN", 3);
    ini_.WriteBool("On", true);
    ini_.WriteBool("Off", false);
    ini_.WriteInteger("Height", -12);
    ini_.WriteUpperString("ComPort1", "com2 é");
    EXPECT_EQ(ReadBytes(path_),
              "[Port]\r\nParity1=EVEN\r\nParity2=\r\nOn=TRUE\r\nOff=FALSE\r\n"
              "Height=-12\r\nComPort1=COM2 é\r\n");
    EXPECT_TRUE(ini_.LastWriteOk());
}

TEST_F(IniFileTest, WriteChangesOnlyItsLineAndAddsAtSectionEnd)
{
    const std::string original =
        "; Kestova settings\r\n"
        "\r\n"
        "[Port]\r\n"
        "  ComPort1 = COM1\r\n"
        "; a comment\r\n"
        "garbage line\r\n"
        "BaudRate1=1200\r\n"
        "\r\n"
        "[Unknown]\r\n"
        "ComPort1=keep\r\n";
    WriteBytes(path_, original);
    ini_.SetSection("PORT");
    ini_.WriteString("comport1", "COM3");
    ini_.WriteString("Parity1", "ODD");
    ini_.SetSection("New");
    ini_.WriteString("A", "1");
    EXPECT_EQ(ReadBytes(path_),
              "; Kestova settings\r\n"
              "\r\n"
              "[Port]\r\n"
              "ComPort1=COM3\r\n"
              "; a comment\r\n"
              "garbage line\r\n"
              "BaudRate1=1200\r\n"
              "Parity1=ODD\r\n"
              "\r\n"
              "[Unknown]\r\n"
              "ComPort1=keep\r\n"
              "\r\n"
              "[New]\r\n"
              "A=1\r\n");
}

// A hand edit may leave a key twice: the line that is read is the line that
// is written, so a value set is the value read back. An "=" in a value is
// part of it.
TEST_F(IniFileTest, KeyGivenTwiceIsReadAndWrittenAtItsFirstLine)
{
    WriteBytes(path_, "[S]\r\nUrl = a=b \r\nKey=1\r\nkey=2\r\n");
    ini_.SetSection("S");
    EXPECT_EQ(ini_.ReadString("Url", ""), "a=b");
    EXPECT_EQ(ini_.ReadString("Key", ""), "1");
    ini_.WriteString("KEY", "3");
    ini_.WriteString("Url", "x=y=z");
    EXPECT_EQ(ini_.ReadString("Key", ""), "3");
    EXPECT_EQ(ini_.ReadString("Url", ""), "x=y=z");
    EXPECT_EQ(ReadBytes(path_), "[S]\r\nUrl=x=y=z\r\nKey=3\r\nkey=2\r\n");
}

// A file edited by hand may hold a section twice. Erasing it must leave no
// copy behind: the readers would find the next one, and the erased record
// would come back with that copy's values.
TEST_F(IniFileTest, EraseSectionRemovesEveryCopyOfTheSection)
{
    WriteBytes(path_, "[Bob]\r\nTelNbr1=1\r\n[Ann]\r\nTelNbr1=5\r\n[ BOB ]\r\nTelNbr1=2\r\n");
    ini_.EraseSection("bob");
    EXPECT_TRUE(ini_.LastWriteOk());
    EXPECT_EQ(ReadBytes(path_), "[Ann]\r\nTelNbr1=5\r\n");
    ini_.SetSection("Bob");
    EXPECT_EQ(ini_.ReadString("TelNbr1", "none"), "none");
}

// A comment after a section header may hold brackets of its own; the
// section is still the name up to the first "]".
TEST_F(IniFileTest, ValueWithAClosingBracketIsNoSectionHeader)
{
    WriteBytes(path_, "[Port]\r\nIpUserpassword=pa]ss\r\nComPort1=COM3\r\n");
    ini_.SetSection("Port");
    EXPECT_EQ(ini_.ReadString("IpUserpassword", ""), "pa]ss");
    EXPECT_EQ(ini_.ReadString("ComPort1", "COM1"), "COM3");
}

TEST_F(IniFileTest, CommentAfterSectionHeaderKeepsTheSection)
{
    WriteBytes(path_, "[Port] ; was [Old]\r\nComPort1=COM3\r\n[System]; Load1 moved]\r\nLoad1=abc\r\n");
    ini_.SetSection("Port");
    EXPECT_EQ(ini_.ReadString("ComPort1", "COM1"), "COM3");
    ini_.SetSection("System");
    EXPECT_EQ(ini_.ReadString("Load1", ""), "abc");
    EXPECT_EQ(ini_.ReadSections(), (std::vector<std::string>{"Port", "System"}));
    ini_.SetSection("Port");
    ini_.WriteString("ComPort1", "COM4");
    EXPECT_EQ(ReadBytes(path_), "[Port] ; was [Old]\r\nComPort1=COM4\r\n[System]; Load1 moved]\r\nLoad1=abc\r\n");
}

TEST_F(IniFileTest, LfFileIsRewrittenWithCrLf)
{
    WriteBytes(path_, "[S]\nA=1\nB=2");
    ini_.SetSection("S");
    ini_.WriteString("B", "3");
    EXPECT_EQ(ReadBytes(path_), "[S]\r\nA=1\r\nB=3\r\n");
}

// A file passed twice through a text-mode copy ends its lines CR CR LF: the
// extra CR is part of the line end, not of the value.
TEST_F(IniFileTest, CrCrLfFileReadsValuesWithoutTheCr)
{
    WriteBytes(path_, "[Port]\r\r\nComPort1=COM3\r\r\nBaudRate1=9600\r\r\n");
    ini_.SetSection("Port");
    EXPECT_EQ(ini_.ReadString("ComPort1", "COM1"), "COM3");
    EXPECT_EQ(ini_.ReadLongInt("BaudRate1", 1200), 9600);
    ini_.WriteString("ComPort1", "COM4");
    EXPECT_EQ(ReadBytes(path_), "[Port]\r\nComPort1=COM4\r\nBaudRate1=9600\r\n");
}

// An old editor may end the lines with CR alone: each CR still ends a line,
// so the keys are read and a write changes its own line.
TEST_F(IniFileTest, CrOnlyFileIsReadByLineAndRewrittenWithCrLf)
{
    WriteBytes(path_, "[Port]\rComPort1=COM3\r\r[Preferences]\rUseMulti=TRUE\r");
    ini_.SetSection("Port");
    EXPECT_EQ(ini_.ReadString("ComPort1", "COM1"), "COM3");
    ini_.SetSection("Preferences");
    EXPECT_TRUE(ini_.ReadBool("UseMulti", false));
    ini_.SetSection("Port");
    ini_.WriteString("ComPort1", "COM4");
    EXPECT_EQ(ReadBytes(path_), "[Port]\r\nComPort1=COM4\r\n\r\n[Preferences]\r\nUseMulti=TRUE\r\n");
}

// An editor may start the file with a UTF-8 byte-order mark: the first
// section is still found, and the mark stays where it was.
TEST_F(IniFileTest, ByteOrderMarkDoesNotHideTheFirstSection)
{
    const std::string bom = "\xEF\xBB\xBF";
    WriteBytes(path_, bom + "[System]\r\nLoad1=abc\r\n[Port]\r\nComPort1=COM3\r\n");
    ini_.SetSection("System");
    EXPECT_EQ(ini_.ReadString("Load1", "dflt"), "abc");
    EXPECT_EQ(ini_.ReadSections(), (std::vector<std::string>{"System", "Port"}));
    ini_.WriteString("Load1", "x");
    EXPECT_TRUE(ini_.LastWriteOk());
    EXPECT_EQ(ReadBytes(path_), bom + "[System]\r\nLoad1=x\r\n[Port]\r\nComPort1=COM3\r\n");
}

// A file saved as UTF-16 holds no line in the single-byte form: its values
// give the defaults, and a write would split and join it as single bytes,
// so it fails as on a file that does not read and the file stays whole.
// Some editors leave out the byte-order mark.
// A value whose read failed came back as its default: the file counts as
// unreadable, though it reads again by then, until it is named anew, so
// that nobody takes the defaults for its values and writes them back.
TEST_F(IniFileTest, AReadThatFailedIsReportedAfterTheFileReadsAgain)
{
    Store("stored");
    for (const std::size_t budget : {std::size_t{0}, std::size_t{4}}) {
        SCOPED_TRACE(budget);
        ini_.SetFileName(path_);
        {
            test::FailingReads failing("Kestovac.INI", budget);
            EXPECT_EQ(ini_.ReadString("Key", "dflt"), "dflt");
            EXPECT_TRUE(ini_.ReadSections().empty());
        }
        EXPECT_EQ(ini_.ReadString("Key", "dflt"), "stored");
        EXPECT_EQ(ini_.ReadError(), EIO);
    }
    ini_.SetFileName(path_);
    EXPECT_EQ(ini_.ReadError(), 0);
}

TEST_F(IniFileTest, FileSavedAsUtf16IsNotRewritten)
{
    for (const bool bigEndian : {false, true}) {
        for (const bool marked : {true, false}) {
            SCOPED_TRACE(std::string(bigEndian ? "big-endian" : "little-endian") + (marked ? ", marked" : ", unmarked"));
            const std::string text = test::Utf16("[S]\r\nKey=old\r\n[T]\r\nX=1\r\n", bigEndian).substr(marked ? 0 : 2);
            WriteBytes(path_, text);
            EXPECT_EQ(ini_.ReadError(), EILSEQ);
            ini_.SetSection("S");
            EXPECT_EQ(ini_.ReadString("Key", "dflt"), "dflt");
            EXPECT_TRUE(ini_.ReadSections().empty());
            ini_.WriteString("Key", "new");
            EXPECT_FALSE(ini_.LastWriteOk());
            EXPECT_EQ(LastIoResult, EILSEQ);
            ini_.WriteString("Other", "new");
            EXPECT_FALSE(ini_.LastWriteOk());
            ini_.EraseSection("T");
            EXPECT_FALSE(ini_.LastWriteOk());
            EXPECT_EQ(ReadBytes(path_), text);
        }
    }
}

TEST_F(IniFileTest, LineBreakInValueCannotAddLines)
{
    ini_.SetSection("S");
    ini_.WriteString("Key", "abc\r\n[Evil]\r\nX=1");
    EXPECT_EQ(ReadBytes(path_), "[S]\r\nKey=abc\r\n");
}

TEST_F(IniFileTest, WrittenFileHasMode0600)
{
    WriteBytes(path_, "[S]\r\n");
    ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
    ini_.SetSection("S");
    ini_.WriteString("Password", "secret");
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A settings file kept elsewhere and linked into the folder stays linked: a
// write replacing the link would leave the real file behind, unchanged.
TEST_F(IniFileTest, ALinkedFileIsWrittenWhereTheLinkPoints)
{
    ASSERT_TRUE(QDir(dir_.path()).mkdir("shared"));
    const std::string target = dir_.filePath("shared/Kestovac.INI").toStdString();
    WriteBytes(target, "[S]\r\nKey=old\r\n");
    ASSERT_EQ(::symlink(target.c_str(), path_.c_str()), 0);
    ini_.SetSection("S");
    ini_.WriteString("Key", "new");
    EXPECT_TRUE(ini_.LastWriteOk());
    struct stat st {};
    ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(target), "[S]\r\nKey=new\r\n");
    EXPECT_EQ(QDir(dir_.filePath("shared")).entryList(QDir::Files | QDir::Hidden), QStringList({"Kestovac.INI"}));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList({"Kestovac.INI"}));

    // A link that another user put into the folder is replaced, not followed
    // into a file that user could not write.
    if (::geteuid() != 0)
        return;
    ASSERT_EQ(::lchown(path_.c_str(), 65534, 65534), 0);
    ini_.WriteString("Key", "other");
    EXPECT_TRUE(ini_.LastWriteOk());
    ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadBytes(path_), "[S]\r\nKey=other\r\n");
    EXPECT_EQ(ReadBytes(target), "[S]\r\nKey=new\r\n");
}

TEST_F(IniFileTest, WriteOfTheSameValueLeavesTheFileAlone)
{
    Store("same");
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path_.c_str(), &before), 0);
    ini_.WriteString("Key", "same");
    EXPECT_TRUE(ini_.LastWriteOk());
    struct stat after {};
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    ini_.WriteString("Key", "other");
    ASSERT_EQ(::stat(path_.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
}

TEST_F(IniFileTest, FailedWriteIsSilentAndKeepsOldFile)
{
    ini_.SetFileName(dir_.filePath("missing/Kestovac.INI").toStdString());
    ini_.SetSection("S");
    EXPECT_NO_THROW(ini_.WriteString("Key", "x"));
    EXPECT_FALSE(ini_.LastWriteOk());
    EXPECT_EQ(LastIoResult, ENOENT);

    // A read-only file stays as it is.
    WriteBytes(path_, "[S]\r\nKey=old\r\n");
    ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
    ini_.SetFileName(path_);
    EXPECT_NO_THROW(ini_.WriteString("Key", "new"));
    EXPECT_FALSE(ini_.LastWriteOk());
    EXPECT_NE(LastIoResult, 0);
    EXPECT_EQ(ReadBytes(path_), "[S]\r\nKey=old\r\n");

    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    ini_.WriteString("Key", "new");
    EXPECT_TRUE(ini_.LastWriteOk());
    EXPECT_EQ(LastIoResult, 0);
    EXPECT_EQ(ini_.ReadString("Key", ""), "new");
}

// A folder that refuses new files still holds a settings file its user may
// write: the value reaches that file instead of being dropped.
TEST_F(IniFileTest, WritableFileInReadOnlyFolderTakesTheWrite)
{
    WriteBytes(path_, "[S]\r\nKey=old\r\nOther=1\r\n");
    const auto write = [this](const std::string& value) {
        return [this, value] {
            ini_.SetSection("S");
            ini_.WriteString("Key", value);
            return ini_.LastWriteOk();
        };
    };
    EXPECT_TRUE(InReadOnlyFolder(write("n")));
    EXPECT_EQ(ReadBytes(path_), "[S]\r\nKey=n\r\nOther=1\r\n");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Kestovac.INI"}));

    // Written over in place, a longer text the disk has no room for would
    // cut off the keys after it: the file keeps what it held.
    EXPECT_FALSE(InReadOnlyFolder(write("a value longer than the room left"), 24));
    EXPECT_EQ(ReadBytes(path_), "[S]\r\nKey=n\r\nOther=1\r\n");
    EXPECT_TRUE(InReadOnlyFolder(write("a value longer than the room left")));
    EXPECT_EQ(ReadBytes(path_), "[S]\r\nKey=a value longer than the room left\r\nOther=1\r\n");
}

// The program killed where a shorter text written over the old one is to be
// cut to its length: the file holds the new settings, without the old
// text's tail glued to them.
TEST_F(IniFileTest, WriteInPlaceStoppedBeforeTheCutLeavesNoOldTail)
{
    WriteBytes(path_, "[S]\r\nKey=a long old value\r\nOther=1\r\n");
    const bool root = ::geteuid() == 0;
    const std::string folder = dir_.path().toStdString();
    // As in InReadOnlyFolder: root writes as another user who owns the file
    // but not the folder.
    ASSERT_EQ(::chmod(folder.c_str(), root ? 0755 : 0555), 0);
    if (root) {
        ASSERT_EQ(::chown(path_.c_str(), 65534, 65534), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        // Killed at its first cut of a file's length.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ftruncate, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(5);
        ini_.SetSection("S");
        ini_.WriteString("Key", "n");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(folder.c_str(), 0755);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 5)
        GTEST_SKIP() << "no system call filter here";
    ASSERT_TRUE(WIFSIGNALED(status)) << status;

    EXPECT_EQ(ReadBytes(path_), "[S]\r\nKey=n\r\nOther=1\r\n" + std::string(15, '\n'));
    ini_.SetSection("S");
    EXPECT_EQ(ini_.ReadString("Key", ""), "n");
    EXPECT_EQ(ini_.ReadString("Other", ""), "1");
    // The next write keeps no more than the empty lines.
    ini_.WriteString("Key", "m");
    const std::string settings = "[S]\r\nKey=m\r\nOther=1\r\n";
    const std::string next = ReadBytes(path_);
    EXPECT_EQ(next.substr(0, settings.size()), settings);
    EXPECT_EQ(next.find_first_not_of("\r\n", settings.size()), std::string::npos) << next;
}

TEST_F(IniFileTest, LongPathIsUsedWhole)
{
    QString folder = dir_.path();
    while (folder.size() < 300)
        folder += "/" + QString(60, QChar('d'));
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string path = (folder + "/Kestovac.INI").toStdString();
    ini_.SetFileName(path);
    ini_.SetSection("S");
    ini_.WriteInteger("Key", 42);
    EXPECT_EQ(ini_.GetFileName(), path);
    EXPECT_EQ(ReadBytes(path), "[S]\r\nKey=42\r\n");
    EXPECT_EQ(ini_.ReadLongInt("Key", 0), 42);
}

} // namespace
} // namespace kestova
