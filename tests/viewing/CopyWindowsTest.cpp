// The copy windows offscreen: the "Copying" dialog's rules, its folder and
// file buttons, the progress window with its "Zip" gauge and abort button,
// and the diskette change, driven as an operator would through their links.

#include "core/Settings.h"
#include "core/Tables.h"
#include "platform/MessageBox.h"
#include "viewing/ViewState.h"
#include "viewing/widgets/CopyWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace kestova {
namespace {

// Runs act on the next modal window other than outer, once it is shown.
void WhenModal(std::function<void(QWidget*)> act, QWidget* outer = nullptr)
{
    // The timer polls every 10 ms because the caller's blocking dialog call starts only after
    // WhenModal returns, so the window cannot be reached directly. The timer is heap-allocated and
    // deletes itself after firing once, so each call acts on a single window.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act), outer] {
        QWidget* w = QApplication::activeModalWidget();
        // Skipping outer lets a nested call wait for a picker opened from a dialog that is already
        // modal. The visibility check skips a modal widget that is active but not yet painted.
        if (!w || w == outer || !w->isVisible())
            return;
        // The timer stops before act runs, because act often opens a nested modal loop in which a
        // live timer would fire again and act a second time.
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

// Looks a widget up by object name. When it is absent, records a non-fatal failure naming the
// widget and still returns the null pointer.
template <class T>
T* Child(QWidget* w, const char* name)
{
    T* child = w->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// dir_ ends in a slash, so tests build paths by appending a file name directly.
class CopyWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        dir_ = tmp_.path().toStdString() + "/";
        // Clears the recorded message boxes so that Boxes() later holds only the ones this test
        // causes.
        DefaultMessageBoxes().Clear();
        steps_.AttachView(view_);
        // The services are reached through a lambda because services_ is built on the next line
        // from links_ itself; the lambda reads services_ only when the links call it. The last
        // argument records the copy menu's on/off state into copyMenu_.
        links_ = MakeCopyWindowLinks(nullptr, [this]() -> CopyServices& { return *services_; },
                                     [this](bool on) { copyMenu_ = on; });
        // Must follow MakeCopyWindowLinks, since the services keep the links that were filled in
        // just above.
        services_ = std::make_unique<CopyServices>(steps_, view_, dir_, file_, tables_, WalkLinks{}, links_);
    }

    QTemporaryDir tmp_;
    std::string dir_;
    ViewState view_;
    ViewerSettings settings_;
    // Declared after settings_ because members initialise in declaration order and file_ wraps
    // settings_.
    ViewerSettingsFile file_{settings_};
    ClassificationTables tables_;
    NullViewingServices steps_;
    CopyWindowLinks links_;
    std::unique_ptr<CopyServices> services_;
    bool copyMenu_ = true;
};

TEST_F(CopyWindowsTest, TheCopyDialogKeepsAnEmptyNameOpenAndHandsBackItsFields)
{
    CopyDialogValues v;
    // An empty first name is what makes the first OK leave the dialog open.
    v.Name1 = "";
    v.BeginDate = "20261201";
    v.EndTime = "235959";
    v.CutLongLines = true;
    v.CharsPerLine = 80;
    bool keptOpen = false;
    WhenModal([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Copying");
        EXPECT_EQ(Child<QLineEdit>(d, "BeginDate1")->text(), "20261201");
        auto* compressed = Child<QCheckBox>(d, "Compressed1");
        auto* cut = Child<QCheckBox>(d, "CutLongLines1");
        auto* chars = Child<QSpinBox>(d, "NumberOfChars1");
        EXPECT_TRUE(cut->isEnabled());
        EXPECT_TRUE(chars->isEnabled());
        compressed->setChecked(true);  // a compressed copy is never cut
        EXPECT_FALSE(cut->isEnabled());
        EXPECT_FALSE(chars->isEnabled());
        auto* ok = Child<QPushButton>(d, "OKBtn");
        ok->click();
        // Sampled right after the OK with an empty name; the dialog is expected to still be
        // visible.
        keptOpen = d->isVisible();
        // With a name and an end date filled in, the second OK closes the dialog and creates the
        // file, which is checked below.
        Child<QLineEdit>(d, "CopyName1")->setText(QString::fromStdString(dir_ + "Week.TXT"));
        Child<QLineEdit>(d, "EndDate1")->setText("20261207");
        ok->click();
    });
    // Blocks in the dialog's modal loop until the WhenModal action clicks OK; true means accepted
    // and v now holds the fields.
    ASSERT_TRUE(links_.CopyDialog(v));
    EXPECT_TRUE(keptOpen);
    // Page counts from 1, so the first tab, which stayed current, reports 1.
    EXPECT_EQ(v.Page, 1);
    EXPECT_EQ(v.Name1, dir_ + "Week.TXT");
    EXPECT_EQ(v.EndDate, "20261207");
    EXPECT_TRUE(v.Compressed);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir_ + "Week.TXT")));  // made by the OK

    // Page 2 hands back its own name; Cancel gives false.
    WhenModal([&](QWidget* d) {
        // Tab index 1 is the second page, which CopyDialog reports as Page 2.
        Child<QTabWidget>(d, "TabbedNotebook1")->setCurrentIndex(1);
        Child<QLineEdit>(d, "CopyName2")->setText(QString::fromStdString(dir_ + "Print.txt"));
        Child<QPushButton>(d, "OKBtn")->click();
    });
    ASSERT_TRUE(links_.CopyDialog(v));
    EXPECT_EQ(v.Page, 2);
    EXPECT_EQ(v.Name2, dir_ + "Print.txt");
    WhenModal([&](QWidget* d) { Child<QPushButton>(d, "CancelBtn")->click(); });
    EXPECT_FALSE(links_.CopyDialog(v));
}

TEST_F(CopyWindowsTest, TheTabsCarryTheCutAcrossHelpOpensNothingAndEscCancels)
{
    CopyDialogValues v;
    v.CutLongLines = false;
    v.CharsPerLine = 80;
    WhenModal([&](QWidget* d) {
        // The cut flag and a width of 100, set on page 1, must appear on page 2's own controls
        // once that tab is shown.
        Child<QCheckBox>(d, "CutLongLines1")->setChecked(true);
        Child<QSpinBox>(d, "NumberOfChars1")->setValue(100);
        auto* tabs = Child<QTabWidget>(d, "TabbedNotebook1");
        tabs->setCurrentIndex(1);
        EXPECT_TRUE(Child<QCheckBox>(d, "CutLongLines2")->isChecked());
        EXPECT_TRUE(Child<QSpinBox>(d, "NumberOfChars2")->isEnabled());
        EXPECT_EQ(Child<QSpinBox>(d, "NumberOfChars2")->value(), 100);
        // Each tab switch moves focus to that page's name field.
        EXPECT_EQ(d->focusWidget(), Child<QLineEdit>(d, "CopyName2"));
        Child<QCheckBox>(d, "CutLongLines2")->setChecked(false);
        tabs->setCurrentIndex(0);
        EXPECT_FALSE(Child<QCheckBox>(d, "CutLongLines1")->isChecked());
        EXPECT_EQ(d->focusWidget(), Child<QLineEdit>(d, "CopyName1"));

        auto* help = Child<QPushButton>(d, "HelpBtn");
        EXPECT_EQ(help->text(), "Help");
        // Help opens no other window: the copy dialog stays visible and remains the active modal
        // widget.
        help->click();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), d);
        // Escape pressed inside a line edit still reaches the dialog and cancels it, so CopyDialog
        // returns false.
        QTest::keyClick(Child<QLineEdit>(d, "BeginTime1"), Qt::Key_Escape);
    });
    EXPECT_FALSE(links_.CopyDialog(v));
}

TEST_F(CopyWindowsTest, TheFolderAndFileButtonsFillTheNameKeepingItsCase)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir_ + "Reports")));
    CopyDialogValues v;
    v.Name1 = dir_ + "old.txt";
    std::string afterFolder, afterFile;
    WhenModal([&](QWidget* d) {
        auto* name = Child<QLineEdit>(d, "CopyName1");
        // The inner wait is given d as outer so that it ignores the copy dialog and acts only on
        // the picker that Button1 opens.
        WhenModal(
            [&, d, name](QWidget* picker) {
                auto* folder = qobject_cast<QFileDialog*>(picker);
                ASSERT_NE(folder, nullptr);
                folder->setDirectory(QString::fromStdString(dir_ + "Reports"));
                folder->selectFile(QString::fromStdString(dir_ + "Reports"));
                static_cast<QDialog*>(folder)->accept();
                // The name is read on the next event-loop turn, once the picker's own loop has
                // returned and the button's handler has written the chosen path.
                QTimer::singleShot(0, d, [&, d, name] {
                    afterFolder = name->text().toStdString();
                    // The file picker's wait is armed before Button2 is clicked, because the click
                    // blocks in that picker's loop.
                    WhenModal(
                        [&, d, name](QWidget* picker2) {
                            auto* file = qobject_cast<QFileDialog*>(picker2);
                            ASSERT_NE(file, nullptr);
                            file->selectFile(QString::fromStdString(dir_ + "Reports/MixedCase.Txt"));
                            static_cast<QDialog*>(file)->accept();
                            QTimer::singleShot(0, d, [&, d, name] {
                                afterFile = name->text().toStdString();
                                Child<QPushButton>(d, "CancelBtn")->click();
                            });
                        },
                        d);
                    Child<QPushButton>(d, "Button2")->click();
                });
            },
            d);
        auto* button = Child<QPushButton>(d, "Button1");
        EXPECT_EQ(button->toolTip(), "Select directory");
        EXPECT_EQ(Child<QPushButton>(d, "Button2")->toolTip(), "Select file");
        // Blocks until the picker closes; the nested action above was armed before the click for
        // that reason.
        button->click();
    });
    EXPECT_FALSE(links_.CopyDialog(v));
    // The chosen folder is written with a trailing slash, keeping the folder's own case.
    EXPECT_EQ(afterFolder, dir_ + "Reports/");
    EXPECT_EQ(afterFile, dir_ + "Reports/MixedCase.Txt");
}

// Names without a dot are common here: the file picker offers every file.
TEST_F(CopyWindowsTest, TheFilePickerOffersFilesWithoutADot)
{
    const std::string folder = dir_ + "Out";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    // One name has no dot and one has an extension; the picker must list both.
    for (const char* name : {"/weekly", "/copy.txt"}) {
        QFile f(QString::fromStdString(folder + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    CopyDialogValues v;
    v.Name1 = folder + "/copy.txt";
    QStringList offered;
    WhenModal([&](QWidget* d) {
        WhenModal(
            [&, d](QWidget* picker) {
                // Found by the object name of the list in Qt's widget-based file dialog; if it is
                // absent, the assertion below fails.
                auto* list = picker->findChild<QListView*>("listView");
                ASSERT_NE(list, nullptr);
                const auto names = [list] {
                    QStringList shown;
                    for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
                        shown << list->model()->index(r, 0, list->rootIndex()).data().toString();
                    return shown;
                };
                // The folder is listed in batches: wait for both names, as a
                // listing that hides the dotless one never shows it.
                (void)QTest::qWaitFor([&] { return names().contains("copy.txt") && names().contains("weekly"); }, 2000);
                offered = names();
                static_cast<QDialog*>(picker)->reject();
                // The copy dialog is cancelled only after the picker's loop has returned, so the
                // two modal loops unwind in order.
                QTimer::singleShot(0, d, [d] { Child<QPushButton>(d, "CancelBtn")->click(); });
            },
            d);
        Child<QPushButton>(d, "Button2")->click();
    });
    EXPECT_FALSE(links_.CopyDialog(v));
    EXPECT_TRUE(offered.contains("copy.txt")) << offered.join(",").toStdString();
    EXPECT_TRUE(offered.contains("weekly")) << offered.join(",").toStdString();
}

TEST_F(CopyWindowsTest, TheProgressWindowCountsShowsTheZipGaugeOnlyWhileZippingAndAborts)
{
    QWidget parent;
    // The links are rebuilt with a real parent so that the progress window can be found as its
    // child; no copy-menu callback is given.
    links_ = MakeCopyWindowLinks(&parent, [this]() -> CopyServices& { return *services_; }, {});
    links_.ProgressWindow(true);
    auto* window = parent.findChild<CopyProgressWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Copy progress");
    // Progress takes the total, then the count done: 50 of 200 sets the bar to 25, a percentage,
    // and both labels are padded to a fixed width.
    links_.Copy.Progress(200, 50);
    EXPECT_EQ(Child<QLabel>(window, "TotalLabel")->text(), " Total reports    =          200");
    EXPECT_EQ(Child<QLabel>(window, "DoneLabel")->text(), " Current reports =           50");
    EXPECT_EQ(Child<QProgressBar>(window, "ProgressBar1")->value(), 25);
    auto* gauge = Child<QProgressBar>(window, "Gauge1");
    auto* zip = Child<QLabel>(window, "Label1");
    // The Zip gauge stays hidden until ZipGauge(true, …) is called, and ZipGauge(false, …) hides
    // it again.
    EXPECT_FALSE(gauge->isVisible());
    links_.Copy.ZipGauge(true, 40);
    EXPECT_TRUE(gauge->isVisible());
    EXPECT_TRUE(zip->isVisible());
    EXPECT_EQ(zip->text(), "Zip");
    EXPECT_EQ(gauge->value(), 40);
    links_.Copy.ZipGauge(false, 0);
    EXPECT_FALSE(gauge->isVisible());

    // "Abort Copying" during a copy asks first; No keeps it running.
    view_.CopyActive = true;
    // The queued No answers the box at once instead of blocking the test, and the box is still
    // recorded with its text.
    DefaultMessageBoxes().QueueAnswer(MsgResult::No);
    Child<QPushButton>(window, "OKBtn")->click();
    ASSERT_EQ(DefaultMessageBoxes().Boxes().size(), 1u);
    EXPECT_EQ(DefaultMessageBoxes().Boxes()[0].text, "Copy not complete, abort anyway?");
    EXPECT_TRUE(view_.CopyActive);
    view_.CopyActive = false;
    links_.ProgressWindow(false);
}

TEST_F(CopyWindowsTest, TheDisketteChangeShowsItsCaptionAndHandsBackTheNewName)
{
    WhenModal([&](QWidget* d) {
        // The caption passed to ChangeDiskette becomes the title, and the old name fills the
        // field.
        EXPECT_EQ(d->windowTitle(), "Diskette Error !");
        auto* name = Child<QLineEdit>(d, "CopyName1");
        EXPECT_EQ(name->text(), "/media/a/copy.txt");
        name->setText("/media/b/Copy2.txt");
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    // OK returns the edited name; Cancel below returns nullopt.
    EXPECT_EQ(links_.Copy.ChangeDiskette("Diskette Error !", "/media/a/copy.txt"), "/media/b/Copy2.txt");
    WhenModal([&](QWidget* d) { d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click(); });
    EXPECT_EQ(links_.Copy.ChangeDiskette("Copying Aborted !", "/media/b/Copy2.txt"), std::nullopt);
}

// The flat-file dialog: the weekday's name follows its number, "Do Now"
// hands back both pickers with a changed schedule, "Save" the schedule
// alone, and Escape nothing.
TEST_F(CopyWindowsTest, TheFlatFileDialogHandsBackTheScheduleAndThePeriod)
{
    const QDateTime opened(QDate(2026, 12, 14), QTime(10, 20, 30));
    // Buttons are found by their caption, since these checks use no object names for them.
    auto button = [](QWidget* d, const QString& text) {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        ADD_FAILURE() << text.toStdString();
        return static_cast<QPushButton*>(nullptr);
    };
    auto shows = [](QWidget* d, const QString& text) {
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->text() == text)
                return true;
        return false;
    };

    FlatFileDialogValues v;
    // Day 2 shows as Monday, 3 as Tuesday and 7 as Saturday, so the count starts at 1 for Sunday.
    v.DayOfWeek = 2;
    v.Hour = 2;
    v.Begin = v.End = opened;
    WhenModal([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Flat File handling");
        EXPECT_TRUE(shows(d, "Monday"));
        const auto spins = d->findChildren<QSpinBox*>();
        // The first spin box is the weekday, with a maximum of 7; the second is the hour, with a
        // maximum of 23.
        ASSERT_EQ(spins.size(), 2);
        EXPECT_EQ(spins[0]->maximum(), 7);
        EXPECT_EQ(spins[1]->maximum(), 23);
        spins[0]->setValue(7);
        EXPECT_TRUE(shows(d, "Saturday"));
        spins[1]->setValue(23);
        const auto pickers = d->findChildren<QDateEdit*>();
        ASSERT_EQ(pickers.size(), 2);
        // The date pickers start at the date part of Begin and End.
        EXPECT_EQ(pickers[0]->date(), opened.date());
        pickers[0]->setDate(QDate(2026, 12, 1));
        pickers[1]->setDate(QDate(2026, 12, 13));
        button(d, "Do Now")->click();
    });
    ASSERT_TRUE(links_.FlatFileDialog(v));
    EXPECT_TRUE(v.DoNow);
    EXPECT_TRUE(v.SettingsChanged);
    EXPECT_EQ(v.DayOfWeek, 7);
    EXPECT_EQ(v.Hour, 23);
    // Only the date comes from the picker; the time of day in Begin and End stays that of the
    // original values, here 10:20:30.
    EXPECT_EQ(v.Begin, QDateTime(QDate(2026, 12, 1), opened.time()));
    EXPECT_EQ(v.End, QDateTime(QDate(2026, 12, 13), opened.time()));

    FlatFileDialogValues save;
    save.DayOfWeek = 3;
    save.Hour = 4;
    save.Begin = save.End = opened;
    WhenModal([&](QWidget* d) {
        EXPECT_TRUE(shows(d, "Tuesday"));
        button(d, "Save")->click();
    });
    ASSERT_TRUE(links_.FlatFileDialog(save));
    EXPECT_FALSE(save.DoNow);
    // Save with the day and hour untouched reports no settings change, and DoNow stays false.
    EXPECT_FALSE(save.SettingsChanged);
    EXPECT_EQ(save.DayOfWeek, 3);
    EXPECT_EQ(save.Hour, 4);

    // Escape closes the dialog without accepting, so FlatFileDialog returns false and hands back
    // nothing.
    WhenModal([](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_FALSE(links_.FlatFileDialog(save));
}

} // namespace
} // namespace kestova
