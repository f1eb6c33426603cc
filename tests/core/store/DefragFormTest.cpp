/*
 * Checks the defragment form on a day whose only file is the index, with a manual clock and tick
 * waiter. Its hide action hides it, and Execute1 lists the file, logs four lines, hides the window
 * and leaves the file's bytes as they were.
 */
#include "core/store/widgets/DefragForm.h"

#include "core/store/DayStore.h"
#include "platform/Clock.h"
#include "platform/TickWait.h"

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>

namespace kestova {
namespace {

TEST(DefragForm, ListsTheWorkAndHidesAtTheEnd)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string dataDir = tmp.path().toStdString() + "/";
    const std::string day = DayFolder(dataDir, "20261214");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(day)));
    test::WriteBytes(day + "20261214.IDX", std::string(40, 'r'));
    ManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(4, 5)));
    ManualTickWaiter waiter(clock);
    SetCurrentClock(&clock);
    SetTickWaiter(&waiter);

    ExchangeNameList names{};
    uint16_t countdown = 0;
    // The closing check always returns false, so the run never stops early.
    TDefragForm form(DefragLinks{dataDir, names, countdown, [] { return false; }});
    EXPECT_EQ(form.windowTitle(), "Defragmenting the Kestova files of the previous day");
    form.show();
    form.Hide1()->trigger();
    EXPECT_FALSE(form.isVisible());

    form.show();
    form.Execute1("20261214");
    EXPECT_FALSE(form.isVisible());
    ASSERT_EQ(form.FileListBox1()->count(), 1);
    EXPECT_EQ(form.FileListBox1()->item(0)->text().toStdString(), day + "20261214.IDX");
    // Four lines: the copy created, the file deleted, the copy renamed, and the closing "Ended"
    // line.
    ASSERT_EQ(form.Loglist1()->count(), 4);
    EXPECT_EQ(form.Loglist1()->item(1)->text().toStdString(), day + "20261214.IDX deleted");
    EXPECT_EQ(test::ReadBytes(day + "20261214.IDX"), std::string(40, 'r'));

    // Reset before the clock and waiter go out of scope, so no later code holds pointers to them.
    SetTickWaiter(nullptr);
    SetCurrentClock(nullptr);
}

} // namespace
} // namespace kestova
