/*
 * Drives the exchange-name dialog as an operator would and checks what reaches the shared
 * ClassificationTables, the Kestova.Exc file and the multi-port hook. Each test opens a shown
 * dialog over tables preset with two old names, types into grid cells with synthesized key events,
 * then closes it by OK, Cancel, Escape or the close box. The tests show that names and the hook
 * call land only when the dialog object is destroyed, so every check of stored results follows
 * dlg.reset(). The global Advars().DialogCancelled flag is read after opening and after closing,
 * and reset between tests.
 */
#include "core/widgets/ExchangeDlg.h"

#include "core/Advars.h"
#include "core/store/ReportHeader.h"

#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace kestova {
namespace {

// Every test starts from "OLD ONE" at exchange 1 and "OLD 64" at exchange 64, so a close that
// stores nothing must leave both as they were.
class ExchangeDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        dir_ = tmp_.path().toStdString() + "/";
        tables_.SetSystemDefaults();
        tables_.ExchangeNames[1] = "OLD ONE";
        tables_.ExchangeNames[64] = "OLD 64";
        for (int g = 1; g <= 40; ++g)
            tables_.DeleteMonths[g] = 60;
    }
    // Opening the dialog sets the process-wide cancelled flag, which would otherwise carry into
    // the next test.
    void TearDown() override { Advars().DialogCancelled = false; }

    // The hook passed in only counts its calls, so tests can check whether and when the multi-port
    // window was told.
    std::unique_ptr<TExchangeDlg> Open(bool useMulti = false)
    {
        auto dlg = std::make_unique<TExchangeDlg>(tables_, dir_, useMulti, [this] { ++hookCalls_; });
        dlg->show();
        return dlg;
    }

    std::string Read(const std::string& name) const { return test::ReadBytes(dir_ + name); }

    QTemporaryDir tmp_;
    std::string dir_;
    ClassificationTables tables_;
    int hookCalls_ = 0;
};

// sendEvent delivers synchronously, so the target has handled both press and release before this
// returns.
void Key(QWidget* target, int key, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Types text over the name in grid row `row` as the operator would; Enter
// ends the edit unless the cell is to be left open.
void TypeName(TExchangeDlg& dlg, int row, const QString& text, bool pressEnter = true)
{
    // Exchange n sits in grid row n-1: the fixed header row is not one of the widget's 64 rows.
    QTableWidget* grid = dlg.Exchange();
    grid->setCurrentCell(row - 1, 0);
    grid->editItem(grid->item(row - 1, 0));
    QLineEdit* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Selecting all makes the typed text replace the old name instead of adding to it.
    editor->selectAll();
    for (const QChar ch : text)
        Key(editor, ch == ' ' ? int(Qt::Key_Space) : int(ch.toUpper().unicode()), QString(ch));
    if (pressEnter) {
        Key(editor, Qt::Key_Return);
        // The view commits and closes the editor through queued calls.
        QApplication::sendPostedEvents();
        // The closed editor is deleted later; flushing that here leaves only the new editor for
        // the next call's findChild.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ExchangeDlgTest, OpensWithTheNamesAndMarksTheDialogCancelled)
{
    Advars().DialogCancelled = false;
    auto dlg = Open();
    // Cancelled counts from the moment of opening, before any button is pressed.
    EXPECT_TRUE(Advars().DialogCancelled);
    EXPECT_EQ(dlg->windowTitle(), "Exchange  List");
    EXPECT_EQ(dlg->Cells(1, 0), " Exchange Name(1..18 Chars)");
    EXPECT_EQ(dlg->Cells(0, 1), "01");
    EXPECT_EQ(dlg->Cells(0, 64), "64");
    EXPECT_EQ(dlg->Cells(1, 1), "OLD ONE");
    EXPECT_EQ(dlg->Cells(1, 2), "");
    EXPECT_EQ(dlg->Cells(1, 64), "OLD 64");
    EXPECT_EQ(dlg->Exchange()->rowCount(), 64);  // plus the fixed header row
    EXPECT_NE(dlg->Help(), nullptr);
    dlg->Help()->click();  // no help file yet: nothing happens
    EXPECT_TRUE(dlg->isVisible());
}

// Only trailing spaces go: "  north exchange   " is kept as "  NORTH EXCHANGE", and the 25-letter
// name is cut to its first 17, "ABCDEFGHIJKLMNOPQ".
TEST_F(ExchangeDlgTest, OkStoresTrimmedUpperCasedNamesCutTo17)
{
    auto dlg = Open(true);
    TypeName(*dlg, 1, "  north exchange   ");
    TypeName(*dlg, 2, "abcdefghijklmnopqrstuvwxy");  // 25 characters
    TypeName(*dlg, 64, "far end");
    TypeName(*dlg, 3, "still editing", false);       // OK takes the open edit too
    dlg->OKBtn()->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(Advars().DialogCancelled);
    EXPECT_EQ(tables_.ExchangeNames[1], "OLD ONE");  // stored when freed
    EXPECT_EQ(hookCalls_, 0);

    dlg.reset();
    // Exchange 0 is filled with "All Exchanges" on store, though no row edits it.
    EXPECT_EQ(tables_.ExchangeNames[0], "All Exchanges");
    EXPECT_EQ(tables_.ExchangeNames[1], "  NORTH EXCHANGE");
    EXPECT_EQ(tables_.ExchangeNames[2], "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(tables_.ExchangeNames[3], "STILL EDITING");
    EXPECT_EQ(tables_.ExchangeNames[4], "");
    EXPECT_EQ(tables_.ExchangeNames[64], "FAR END");
    EXPECT_EQ(hookCalls_, 1);

    // The exchange file holds 0..63: exchange 64 lives in memory only.
    const std::string exc = Read("Kestova.Exc");
    // 22 bytes: "EXCH00=" is 7, the name 13, and the CRLF 2.
    EXPECT_EQ(exc.substr(0, 22), "EXCH00=All Exchanges\r\n");
    EXPECT_NE(exc.find("\r\nEXCH01=  NORTH EXCHANGE\r\nEXCH02=ABCDEFGHIJKLMNOPQ\r\nEXCH03=STILL EDITING\r\n"),
              std::string::npos);
    EXPECT_EQ(exc.find("EXCH64"), std::string::npos);
    EXPECT_EQ(exc.substr(exc.size() - 9), "EXCH63=\r\n");
    // OK writes a second file beside the exchange file.
    EXPECT_FALSE(Read("Kestova.Fil").empty());
}

// A report names its exchange in 17 columns and the exchange file gives back
// as many: a longer name matched no report until the next start, and then
// quietly lost its last character.
TEST_F(ExchangeDlgTest, ALongNameIsKeptAsTheStoreAndTheReportsHoldIt)
{
    auto dlg = Open();
    // One past 17, so the stored name is the same 17-character cut as in a report header.
    TypeName(*dlg, 7, "abcdefghijklmnopqr");  // 18 characters
    dlg->OKBtn()->click();
    dlg.reset();

    // Fresh tables read back from the same folder must hold exactly what the dialog stored in
    // memory.
    ClassificationTables restarted;
    restarted.SetSystemDefaults();
    restarted.ReadSettings(dir_);
    EXPECT_EQ(restarted.ExchangeNames[7], tables_.ExchangeNames[7]);
    // Four spaces, then the 17-column exchange name, then the date and time.
    const std::string header = "    ABCDEFGHIJKLMNOPQ 2026-12-14  10:11:12";
    EXPECT_EQ(FindExchange(header, tables_.ExchangeNames, true), 7);
}

TEST_F(ExchangeDlgTest, MultiPortWindowIsToldOnlyWhenMultiPortIsOn)
{
    auto dlg = Open(false);
    TypeName(*dlg, 5, "five");
    dlg->OKBtn()->click();
    dlg.reset();
    EXPECT_EQ(tables_.ExchangeNames[5], "FIVE");
    EXPECT_EQ(hookCalls_, 0);
}

TEST_F(ExchangeDlgTest, CancelEscapeAndCloseBoxStoreNothing)
{
    const std::string oldExc = "EXCH01=FILE NAME\r\n";
    test::WriteBytes(dir_ + "Kestova.Exc", oldExc);
    // Capture-less lambdas, so each converts to the plain function pointer in the table.
    const struct {
        const char* how;
        void (*close)(TExchangeDlg&);
    } ways[] = {
        {"Cancel", [](TExchangeDlg& d) { d.CancelBtn()->click(); }},
        {"Escape", [](TExchangeDlg& d) { Key(&d, Qt::Key_Escape); }},
        {"close box", [](TExchangeDlg& d) { d.close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        auto dlg = Open(true);
        // Both a name in the file's range and exchange 64, which lives only in memory, are changed
        // before closing.
        TypeName(*dlg, 1, "changed");
        TypeName(*dlg, 64, "changed");
        way.close(*dlg);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_TRUE(Advars().DialogCancelled);
        dlg.reset();
        EXPECT_EQ(tables_.ExchangeNames[1], "OLD ONE");
        EXPECT_EQ(tables_.ExchangeNames[64], "OLD 64");
        EXPECT_EQ(hookCalls_, 0);
        EXPECT_EQ(Read("Kestova.Exc"), oldExc);
        // Hidden files are listed too, so no second store file or leftover temporary may appear
        // beside the old exchange file.
        EXPECT_EQ(QDir(tmp_.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Kestova.Exc"}));
    }
}

} // namespace
} // namespace kestova
