/*
 * Tests the on-disk call-out store: the 560-byte record layout, how alarm text is framed and
 * padded into 64-byte blocks, and how CallOutFiles appends a report's text to the day's .Alm file
 * before its record goes to the .IDX file. A ManualClock fixes the date, so every file is named
 * 20261214. Other cases cover folder creation and modes under the umask, appending after torn
 * tails, failed writes that must leave no record, and log lines that are written whole or not at
 * all.
 */
#include <gtest/gtest.h>

#include "callout/CallOutFiles.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "tests/FileSizeLimit.h"
#include "tests/TestFiles.h"
#include "tests/UnreadPipe.h"

#include <QTemporaryDir>

#include <cstring>
#include <functional>

#include <sys/stat.h>

namespace kestova {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Takes an explicit size so embedded NUL bytes, such as the zero high byte of a little-endian
// number, are kept; building from the pointer alone would stop at the first NUL.
std::string Bytes(const char* data, std::size_t size)
{
    return std::string(data, size);
}

TEST(CallOutRecordTest, FieldsLieAtTheirOffsets)
{
    TCallOutRecord r;
    r.Pending = 7;
    r.Time.Set("123456");
    r.Date.Set("20261214");
    r.Rrn = 1234;
    r.AlarmBlock = 0x01020304;
    r.Lines = 22;
    r.Exchange = 3;
    r.ScheduleStart.Set("2026, 12, 14, 08:00 ");
    r.Person1.Set("Anna");
    r.Number1.Set("0441234567890123456789");  // longer than the field: cut to 20
    r.Sms2.Set("079");

    // Every byte not set below must be zero, so this also requires default construction to zero
    // all 560 bytes, including byte 17 between Date and Rrn.
    std::string want(560, '\0');
    want[0] = 7;
    // Strings are stored as a length byte followed by the characters, so "123456" takes 7 bytes:
    // 0x06 then the digits.
    want.replace(1, 7, Bytes("\x06" "123456", 7));
    want.replace(8, 9, Bytes("\x08" "20261214", 9));
    // 1234 is 0x04D2, stored low byte first as D2 04.
    want.replace(18, 2, Bytes("\xD2\x04", 2));
    want.replace(20, 4, Bytes("\x04\x03\x02\x01", 4));
    want.replace(24, 2, Bytes("\x16\x00", 2));
    want[26] = 3;
    want.replace(27, 21, Bytes("\x14" "2026, 12, 14, 08:00 ", 21));
    want.replace(48, 5, Bytes("\x04" "Anna", 5));
    // Number1 holds at most 20 characters, so the 22-digit number keeps its first 20 and its
    // length byte is 0x14.
    want.replace(79, 21, Bytes("\x14" "04412345678901234567", 21));
    want.replace(537, 4, Bytes("\x03" "079", 4));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r), sizeof r), want);
    EXPECT_EQ(TCallOutRecord{}.Pending, 0);
}

TEST(AlarmTextBlocksTest, StreamIsPaddedToWholeBlocks)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string message;
        std::string want;
    };
    const std::string longLine(260, 'x');
    // Each stream is STX CR LF CR LF, the trimmed lines each ended by CR LF, with "<>" and the
    // message after the second line, then ETX CR LF CR LF, padded with blanks to a block ending in
    // CR. In the first case that is 35 + 28 + 1 = 64.
    const Case cases[] = {
        {"trimmed lines, message on line 1, blank and CR padding",
         {"HDR  ", "second", "third\t  "},
         "Msg",
         Bytes("\x02\r\n\r\nHDR\r\nsecond<>Msg\r\nthird\r\n\x03\r\n\r\n", 35) + std::string(28, ' ') + "\r"},
        {"a stream that fills its block exactly gets one more",
         {std::string(52, 'A')},
         "",
         Bytes("\x02\r\n\r\n", 5) + std::string(52, 'A') + Bytes("\r\n\x03\r\n\r\n", 7) + std::string(63, ' ') + "\r"},
        {"line 1 with its message is cut to 253",
         {"H", longLine},
         "M",
         Bytes("\x02\r\n\r\nH\r\n", 8) + std::string(253, 'x') + Bytes("\r\n\x03\r\n\r\n", 7) +
             std::string(51, ' ') + "\r"},
        {"a line one over the cut loses its last character",
         {std::string(254, 'y')},
         "",
         Bytes("\x02\r\n\r\n", 5) + std::string(253, 'y') + Bytes("\r\n\x03\r\n\r\n", 7) +
             std::string(54, ' ') + "\r"},
        {"no trigger message still marks line 1",
         {"H", "L1", "L2"},
         "",
         Bytes("\x02\r\n\r\nH\r\nL1<>\r\nL2\r\n\x03\r\n\r\n", 23) + std::string(40, ' ') + "\r"},
        {"line ends inside a line become blanks",
         {"H", "A\rB", "C\nD"},
         "",
         Bytes("\x02\r\n\r\nH\r\nA B<>\r\nC D\r\n\x03\r\n\r\n", 25) + std::string(38, ' ') + "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = AlarmTextBlocks(c.lines, c.message);
        // Whatever the content, the stream is a whole number of 64-byte blocks.
        EXPECT_EQ(got.size() % 64, 0u);
        EXPECT_EQ(got, c.want);
    }
}

class CallOutFilesTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Members initialise in declaration order: dir needs tmp, and files needs dir and clock.
    std::string dir = tmp.path().toStdString() + "/";
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(12, 0, 5))};
    CallOutFiles files{dir, clock};

    static std::vector<std::string> Report(int lines)
    {
        std::vector<std::string> out;
        for (int i = 0; i < lines; ++i)
            out.push_back("line " + std::to_string(i));
        return out;
    }
};

TEST_F(CallOutFilesTest, AlarmsAppendTextThenRecordAndCreateTheFolder)
{
    // No "CallOut" folder yet: writing makes it, nothing is lost.
    TCallOutRecord r;
    r.Pending = 7;
    ASSERT_TRUE(files.AppendAlarm(r, Report(20), "Board alarm"));
    // The first alarm in an empty file starts at block 0, and Lines counts two more than the 20
    // report lines.
    EXPECT_EQ(r.AlarmBlock, 0);
    EXPECT_EQ(r.Lines, 22);
    const std::string first = ReadBytes(dir + "CallOut/20261214.Alm");
    EXPECT_EQ(first, AlarmTextBlocks(Report(20), "Board alarm"));

    ASSERT_TRUE(files.AppendAlarm(r, Report(2), ""));
    // The second alarm's block number is the first stream's length in blocks.
    EXPECT_EQ(r.AlarmBlock, static_cast<int32_t>(first.size() / 64));
    EXPECT_EQ(r.Lines, 4);

    const std::string idx = ReadBytes(dir + "CallOut/20261214.IDX");
    ASSERT_EQ(idx.size(), 2 * 560u);
    TCallOutRecord back;
    // Record numbers start at 0, so record 1 is the second one appended.
    ASSERT_TRUE(files.ReadRecord("20261214", 1, back));
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
    EXPECT_EQ(files.RecordCount("20261214"), 2);
    // A day without an index file has no count at all, not a count of zero.
    EXPECT_EQ(files.RecordCount("20261213"), std::nullopt);
}

// The data folder is shared by the operators of one group: the call-out
// folder and its files let the group write when the umask does.
TEST_F(CallOutFilesTest, TheFolderAndItsFilesFollowTheUmask)
{
    // The umask is restored before any assertion, so a failing ASSERT cannot leave the process
    // with the changed mask.
    const mode_t before = ::umask(0002);
    TCallOutRecord r;
    const bool written = files.AppendAlarm(r, Report(1), "") && files.AppendLog("Start playing intro");
    ::umask(before);
    ASSERT_TRUE(written);
    const auto modeOf = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    EXPECT_EQ(modeOf(dir + "CallOut"), 0775u);
    for (const std::string& file : {files.AlarmFile("20261214"), files.IndexFile("20261214"), files.LogFile("20261214")})
        EXPECT_EQ(modeOf(file), 0664u) << file;
}

TEST_F(CallOutFilesTest, TextAfterATornTailStartsAtTheNextBlock)
{
    ASSERT_TRUE(files.MakeFolder());
    // Seven bytes of text that do not fill a block.
    WriteBytes(dir + "CallOut/20261214.Alm", "\x02\r\ntorn");
    // 600 bytes is one whole record plus 40 bytes of a partial one.
    WriteBytes(dir + "CallOut/20261214.IDX", std::string(600, 'z'));  // a torn record too
    TCallOutRecord r;
    ASSERT_TRUE(files.AppendAlarm(r, Report(1), ""));
    // The torn tail is padded with blanks and a CR to 64 bytes, so the new text starts at block 1.
    EXPECT_EQ(r.AlarmBlock, 1);
    const std::string alm = ReadBytes(dir + "CallOut/20261214.Alm");
    EXPECT_EQ(alm.substr(0, 64), Bytes("\x02\r\ntorn", 7) + std::string(56, ' ') + "\r");
    EXPECT_EQ(alm.substr(64), AlarmTextBlocks(Report(1), ""));
    // The new record replaces the torn one and stays on a record boundary.
    EXPECT_EQ(ReadBytes(dir + "CallOut/20261214.IDX").size(), 2 * 560u);
}

TEST(CallOutFilesFailureTest, AFailedTextWriteAppendsNoRecordAndSaysSo)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&)> spoil;
    };
    const Case cases[] = {
        {"the folder cannot be made", [](const std::string& dir) { WriteBytes(dir + "CallOut", "a file"); }},
        {"the alarm file cannot be opened",
         [](const std::string& dir) {
             ::mkdir((dir + "CallOut").c_str(), 0755);
             ::mkdir((dir + "CallOut/20261214.Alm").c_str(), 0755);
         }},
    };
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(12, 0, 5))};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const std::string dir = tmp.path().toStdString() + "/";
        c.spoil(dir);
        CallOutFiles files(dir, clock);
        // Clears earlier error text so that Take returns only what this call reports.
        ErrorText().Take();
        TCallOutRecord r;
        EXPECT_FALSE(files.AppendAlarm(r, {"a", "b"}, ""));
        EXPECT_EQ(ErrorText().Take(), "PutCallOutReport+ ");
        struct stat st {};
        // The index file must not exist: no record is written for text that failed.
        EXPECT_NE(::stat((dir + "CallOut/20261214.IDX").c_str(), &st), 0);
    }
}

TEST_F(CallOutFilesTest, LogLinesCarryTheTimeStamp)
{
    ASSERT_TRUE(files.AppendLog("Start playing intro"));
    // Only the time moves; the date is unchanged, so the second line goes to the same file.
    clock.Set(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59)));
    ASSERT_TRUE(files.AppendLog("Manual reset, previous reports set to inactive"));
    EXPECT_EQ(ReadBytes(dir + "CallOut/20261214.log"),
              "2026-12-14 12:00:05>Start playing intro\r\n"
              "2026-12-14 23:59:59>Manual reset, previous reports set to inactive\r\n");
    // Files are named by the day they are written on.
    clock.Set(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 1)));
    // After midnight the line goes to a new file named for the 15th.
    ASSERT_TRUE(files.AppendLog("x"));
    EXPECT_EQ(ReadBytes(dir + "CallOut/20261215.log"), "2026-12-15 00:00:01>x\r\n");
}

// A full disk that takes only part of a log line: none of it stays, so the
// next line, once there is room, is a line of its own.
TEST_F(CallOutFilesTest, ALogLineTheDiskCannotTakeLeavesNoPartOfIt)
{
    ASSERT_TRUE(files.AppendLog("Start playing intro"));
    const std::string before = ReadBytes(dir + "CallOut/20261214.log");
    {
        // Lets the log grow only ten bytes, fewer than the new line needs; the limit lasts until
        // the end of this block.
        test::FileSizeLimit fullDisk(before.size() + 10);
        EXPECT_FALSE(files.AppendLog("Calling 0441234567"));
    }
    // The failed append leaves the file byte for byte as it was.
    EXPECT_EQ(ReadBytes(dir + "CallOut/20261214.log"), before);
    ASSERT_TRUE(files.AppendLog("Stop"));
    EXPECT_EQ(ReadBytes(dir + "CallOut/20261214.log"), before + "2026-12-14 12:00:05>Stop\r\n");
}

// A named pipe in place of the day's log fails the line at once instead of
// holding the call-out, and the window with it, until someone reads it.
TEST_F(CallOutFilesTest, APipeInPlaceOfTheLogFailsTheLineAtOnce)
{
    ASSERT_TRUE(files.AppendLog("Start playing intro"));
    ASSERT_EQ(::unlink((dir + "CallOut/20261214.log").c_str()), 0);
    test::UnreadPipe pipe(dir + "CallOut/20261214.log");
    ASSERT_TRUE(pipe.Made());
    // Writing to the pipe must fail and return at once, not wait for a reader.
    EXPECT_FALSE(files.AppendLog("Calling 0441234567"));
    pipe.Returned();
    EXPECT_FALSE(pipe.Rescued());
}

} // namespace
} // namespace kestova
