#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "tests/FileSizeLimit.h"
#include "tests/UnreadPipe.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

#include <sys/stat.h>

namespace kestova {
namespace {

class ErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ErrorText().Take();
        SetCurrentClock(&clock);
    }
    void TearDown() override
    {
        SetCurrentClock(nullptr);
        ErrorText().Take();
    }
    std::string DataDir() const { return dir.path().toStdString() + "/"; }
    QByteArray LogContent() const
    {
        QFile f(dir.filePath("Errorlog.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(7, 4, 59))};
};

TEST_F(ErrorLogTest, LineHasDateTimeAndText)
{
    EXPECT_EQ(ErrorLogLine(QDateTime(QDate(2026, 1, 5), QTime(7, 4, 30)), "AppIdle+ CopyStatus"),
              "2026 01 05 07:04 : AppIdle+ CopyStatus");
    EXPECT_EQ(ErrorLogLine(QDateTime(QDate(1999, 12, 31), QTime(23, 59)), "X"), "1999 12 31 23:59 : X");
}

TEST_F(ErrorLogTest, FlushWritesOnlyTheLaterTextAsOneLine)
{
    ErrorText().Set("StoreReport+ ");
    ErrorText().Set("AppIdle+ CopyStatus");
    EXPECT_TRUE(FlushErrorText(DataDir()));
    EXPECT_TRUE(ErrorText().Empty());
    EXPECT_EQ(LogContent(), QByteArray("2026 01 05 07:04 : AppIdle+ CopyStatus\r\n"));

    // Nothing pending: nothing written.
    EXPECT_TRUE(FlushErrorText(DataDir()));
    clock.AdvanceMs(60'000);
    ErrorText().Set("B");
    EXPECT_TRUE(FlushErrorText(DataDir()));
    EXPECT_EQ(LogContent(), QByteArray("2026 01 05 07:04 : AppIdle+ CopyStatus\r\n2026 01 05 07:05 : B\r\n"));
}

TEST_F(ErrorLogTest, FailedFlushKeepsTextPending)
{
    // A regular file where the folder should be: fails even for root.
    QFile blocker(dir.filePath("notafolder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    ErrorText().Set("FormCreate+ ");
    LastIoResult = 0;
    EXPECT_FALSE(FlushErrorText(DataDir() + "notafolder/"));
    EXPECT_NE(LastIoResult, 0);
    EXPECT_EQ(ErrorText().Peek(), "FormCreate+ ");

    EXPECT_TRUE(FlushErrorText(DataDir()));
    EXPECT_EQ(LogContent(), QByteArray("2026 01 05 07:04 : FormCreate+ \r\n"));
    EXPECT_EQ(LastIoResult, 0);
}

// A disk that fills in the middle of a line: the part written is taken
// back, so the retry does not leave a broken line in the log.
TEST_F(ErrorLogTest, ALineThatDoesNotFitLeavesNoPartInTheLog)
{
    ErrorText().Set("A");
    ASSERT_TRUE(FlushErrorText(DataDir()));
    const QByteArray first = LogContent();
    ErrorText().Set("CheckCopyQueue+ ");
    {
        test::FileSizeLimit full(static_cast<rlim_t>(first.size() + 10));
        EXPECT_FALSE(FlushErrorText(DataDir()));
    }
    EXPECT_EQ(LogContent(), first);
    EXPECT_TRUE(FlushErrorText(DataDir()));
    EXPECT_EQ(LogContent(), first + "2026 01 05 07:04 : CheckCopyQueue+ \r\n");
}

// A data folder brought over from another installation may hold the log
// under another spelling: the lines go on in that file.
TEST_F(ErrorLogTest, AnExistingLogOfAnotherSpellingIsContinued)
{
    QFile old(dir.filePath("ERRORLOG.TXT"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("2025 12 31 23:59 : A\r\n");
    old.close();

    EXPECT_TRUE(AppendErrorLog(DataDir(), "B"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("2025 12 31 23:59 : A\r\n2026 01 05 07:04 : B\r\n"));
    EXPECT_FALSE(QFile::exists(dir.filePath("Errorlog.txt")));
}

// The viewers of the operators of one group log into the one data folder:
// the log lets the group write when the umask does.
TEST_F(ErrorLogTest, TheLogFollowsTheUmask)
{
    for (const mode_t mask : {mode_t{0002}, mode_t{0022}}) {
        const mode_t before = ::umask(mask);
        const bool logged = AppendErrorLog(DataDir(), "A");
        ::umask(before);
        ASSERT_TRUE(logged);
        EXPECT_EQ(QFile(dir.filePath("Errorlog.txt")).permissions() & QFileDevice::WriteGroup,
                  mask == 0002 ? QFileDevice::WriteGroup : QFileDevice::Permissions{});
        ASSERT_TRUE(QFile::remove(dir.filePath("Errorlog.txt")));
    }
}

// A named pipe where the log goes is told as a failed write at once, not
// waited on until someone reads it; the text stays pending.
TEST_F(ErrorLogTest, APipeInPlaceOfTheLogFailsAtOnce)
{
    test::UnreadPipe pipe(DataDir() + "Errorlog.txt");
    ASSERT_TRUE(pipe.Made());
    ErrorText().Set("Port lost");
    EXPECT_FALSE(FlushErrorText(DataDir()));
    pipe.Returned();
    EXPECT_FALSE(pipe.Rescued());
    EXPECT_NE(LastIoResult, 0);
    EXPECT_EQ(ErrorText().Take(), "Port lost");
}

TEST_F(ErrorLogTest, RecordExceptionMarksForeignFailuresWithPlus)
{
    struct Case {
        std::exception_ptr error;
        const char* stage;
        const char* expected;
    };
    const Case cases[] = {
        {std::make_exception_ptr(std::logic_error("x")), "", "AppIdle "},
        {std::make_exception_ptr(std::out_of_range("x")), "", "AppIdle "},
        {std::make_exception_ptr(std::runtime_error("x")), "", "AppIdle+ "},
        {std::make_exception_ptr(42), "", "AppIdle+ "},
        {std::make_exception_ptr(std::runtime_error("x")), "CopyStatus", "AppIdle+ CopyStatus"},
        {std::make_exception_ptr(std::logic_error("x")), "CopyStatus", "AppIdle CopyStatus"},
    };
    for (const auto& c : cases) {
        RecordException("AppIdle", c.error, c.stage);
        EXPECT_EQ(ErrorText().Take(), c.expected);
    }
}

} // namespace
} // namespace kestova
