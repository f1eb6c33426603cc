#include "core/import/widgets/F6Include.h"

#include "core/Settings.h"
#include "core/Tables.h"
#include "core/store/ReportHeader.h"
#include "core/multiport/MultiPortIntake.h"
#include "core/store/ReportSink.h"
#include "platform/ErrorLog.h"
#include "platform/MessageBox.h"
#include "tests/FileSizeLimit.h"
#include "tests/TestFiles.h"
#include "tests/core/import/ImportTestHost.h"
#include "tests/core/terminal/TestReports.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace kestova {
namespace {

using test::CrLfLines;
using test::ETX;
using test::HeaderLine;
using test::ReadBytes;
using test::STX;
using test::WriteBytes;

class F6IncludeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        ASSERT_TRUE(QDir(tmp_.path()).mkdir("data"));
        ASSERT_TRUE(QDir(tmp_.path()).mkdir("captures"));
        dataDir_ = tmp_.path().toStdString() + "/data/";
        source_ = tmp_.path().toStdString() + "/captures/alarms.txt";
        settingsFile_.LoadSettings(dataDir_);
        tables_.SetSystemDefaults();
        tables_.ExchangeNames[1] = "NORTH";
        tables_.ExchangeNames[3] = "WEST";
        import_ = std::make_unique<TReportImport>(dataDir_, host_);
    }

    std::unique_ptr<TF6_Form> Open()
    {
        auto form = std::make_unique<TF6_Form>(*import_, tables_, settingsFile_, dataDir_, [this] { ++refreshes_; });
        form->ChooseFile = [this](const std::string& startDir) {
            startDirs_.push_back(startDir);
            return chosen_;
        };
        form->show();
        return form;
    }

    std::string RepLll() const { return dataDir_ + "rep.lll"; }

    QTemporaryDir tmp_;
    std::string dataDir_;
    std::string source_;
    ViewerSettings settings_;
    ViewerSettingsFile settingsFile_{settings_};
    ClassificationTables tables_;
    test::RecordingImportHost host_;
    std::unique_ptr<TReportImport> import_;
    std::string chosen_;
    std::vector<std::string> startDirs_;
    int refreshes_ = 0;
};

TEST_F(F6IncludeTest, SelectedFileIsReformattedAndItsUnknownExchangesListed)
{
    WriteBytes(source_, STX + HeaderLine("NORTH") + "\r\na\r\n" + ETX + "\r\n" + HeaderLine("SOUTH") + "\r\nb\r\n"
                            + HeaderLine("EAST") + "\r\n" + HeaderLine("SOUTH") + "\r\n");
    auto form = Open();
    EXPECT_EQ(form->windowTitle(), "CTRL-F6 Include File");
    EXPECT_FALSE(form->Rep_lll->isEnabled());  // no "rep.lll" yet
    EXPECT_FALSE(form->ProceedButton1->isEnabled());

    chosen_ = source_;
    form->Button1->click();

    EXPECT_EQ(ReadBytes(RepLll()), CrLfLines({STX, HeaderLine("NORTH"), "a", ETX, STX, HeaderLine("SOUTH"), "b", ETX,
                                              STX, HeaderLine("EAST"), ETX, STX, HeaderLine("SOUTH"), ETX}));
    EXPECT_EQ(ReadBytes(source_).substr(0, 1), STX);  // the source is left as it was
    EXPECT_EQ(form->NbrRepsFound1->text(), "Nbr Reports Found =        4");
    ASSERT_EQ(form->ListBox1->count(), 2);
    EXPECT_EQ(form->ListBox1->item(0)->text(), "EAST");
    EXPECT_EQ(form->ListBox1->item(1)->text(), "SOUTH");
    EXPECT_TRUE(form->Label1->isVisible());
    EXPECT_TRUE(form->ProceedButton1->isEnabled());
    // The folder is remembered for the next choice.
    EXPECT_EQ(settings_.F6Dir, tmp_.path().toStdString() + "/captures/");
    EXPECT_NE(ReadBytes(dataDir_ + "Kestovac.INI").find("F6Dir=" + settings_.F6Dir), std::string::npos);
    form->Button1->click();
    EXPECT_EQ(startDirs_.back(), settings_.F6Dir);
}

TEST_F(F6IncludeTest, MissingNameIsAddedToTheExchangeList)
{
    WriteBytes(source_, HeaderLine("SOUTH") + "\r\n" + HeaderLine("EAST") + "\r\n");
    auto form = Open();
    chosen_ = source_;
    form->Button1->click();

    form->ListBox1->setCurrentRow(1);
    form->ListBox1Click();
    EXPECT_EQ(form->NameToBeAdded1->text(), "SOUTH");
    EXPECT_TRUE(form->ComboBox1->isEnabled());
    EXPECT_EQ(form->ComboBox1->currentText(), "??");
    ASSERT_EQ(form->ComboBox1->count(), 30);  // 01..32 without NORTH and WEST
    EXPECT_EQ(form->ComboBox1->itemText(0), "02");
    EXPECT_EQ(form->ComboBox1->itemText(1), "04");

    form->ComboBox1->setEditText("65");
    EXPECT_FALSE(form->Button2->isEnabled());
    form->ComboBox1->setEditText("05");
    ASSERT_TRUE(form->Button2->isEnabled());
    form->Button2->click();

    EXPECT_EQ(tables_.ExchangeNames[5], "SOUTH");
    ASSERT_EQ(form->ListBox1->count(), 1);
    EXPECT_EQ(form->ListBox1->item(0)->text(), "EAST");
    EXPECT_EQ(form->NameToBeAdded1->text(), "????");
    EXPECT_EQ(form->ComboBox1->currentText(), "??");
    EXPECT_FALSE(form->Button2->isEnabled());
    EXPECT_NE(ReadBytes(dataDir_ + "Kestova.Exc").find("EXCH05=SOUTH\r\n"), std::string::npos);
    EXPECT_EQ(refreshes_, 1);

    // The placeholder name is never added, whatever number is typed.
    form->ComboBox1->setEditText("06");
    form->Button2->click();
    EXPECT_EQ(tables_.ExchangeNames[6], "");
    EXPECT_EQ(refreshes_, 1);

    // After clearing the list every name of the file is missing again.
    form->Button4->click();
    EXPECT_EQ(tables_.ExchangeNames[1], "");
    form->Rep_lllClick();
    EXPECT_EQ(form->ListBox1->count(), 2);
    form->ListBox1Click();
    EXPECT_EQ(form->ComboBox1->count(), 32);
}

// An exchange list that cannot be written (a read-only file, a full disk)
// must not take the added name away again: reading the old file back
// would file the imported reports under no exchange.
TEST_F(F6IncludeTest, ANameAddedWhenTheListCannotBeSavedIsKept)
{
    ASSERT_TRUE(tables_.SaveSettings(dataDir_));
    const std::string before = ReadBytes(dataDir_ + "Kestova.Exc");
    ASSERT_EQ(::chmod((dataDir_ + "Kestova.Exc").c_str(), 0444), 0);
    WriteBytes(source_, HeaderLine("SOUTH") + "\r\n");
    auto form = Open();
    chosen_ = source_;
    form->Button1->click();

    form->ListBox1->setCurrentRow(0);
    form->ListBox1Click();
    form->ComboBox1->setEditText("05");
    form->Button2->click();

    EXPECT_EQ(tables_.ExchangeNames[5], "SOUTH");
    EXPECT_EQ(tables_.ExchangeNames[1], "NORTH");
    EXPECT_EQ(ReadBytes(dataDir_ + "Kestova.Exc"), before);
    EXPECT_EQ(refreshes_, 1);
}

// The multi-port rows show the cleared names: an Apply takes the rows'
// names back into the list, and a name that differs from its row's
// reconnects that source.
TEST_F(F6IncludeTest, ClearingTheExchangeListReachesTheMultiPortRows)
{
    struct NoStore : ReportSink {
        bool StoreBlocked() const override { return false; }
        void PutReportInFile(TThreadStringList& lines, uint8_t) override { lines.Clear(); }
    } sink;
    TThreadStringList multiPortQueue, reportLines;
    std::mutex lock;
    MultiPortHost host;
    MultiPortIntake intake(settings_, tables_.ExchangeNames, sink, multiPortQueue, reportLines, lock, host);
    ASSERT_EQ(intake.Row(1).Name, "NORTH");
    auto form = std::make_unique<TF6_Form>(*import_, tables_, settingsFile_, dataDir_,
                                           [&intake] { intake.UpdateExchangeName(); });

    form->Button4->click();
    EXPECT_EQ(intake.Row(1).Name, "");
    EXPECT_EQ(intake.Row(3).Name, "");
    intake.ApplyClick();
    EXPECT_EQ(tables_.ExchangeNames[1], "");
    EXPECT_EQ(tables_.ExchangeNames[3], "");
}

// A number typed past 64 names no exchange, also where it would wrap round
// to a small one in 16 bits: exchange 1 keeps its name.
TEST_F(F6IncludeTest, AnExchangeNumberPast64IsNotTaken)
{
    WriteBytes(source_, HeaderLine("SOUTH") + "\r\n");
    auto form = Open();
    chosen_ = source_;
    form->Button1->click();
    form->ListBox1Click();
    ASSERT_EQ(form->NameToBeAdded1->text(), "SOUTH");

    for (const char* number : {"65537", "-65535"}) {
        form->ComboBox1->setEditText(number);
        EXPECT_FALSE(form->Button2->isEnabled()) << number;
    }
    form->ComboBox1->setEditText("05");  // enables the button, which stays so
    form->ComboBox1->setEditText("65537");
    form->Button2->click();
    EXPECT_EQ(tables_.ExchangeNames[1], "NORTH");
    EXPECT_EQ(tables_.ExchangeNames[5], "");
    EXPECT_EQ(refreshes_, 0);
}

// Exchange 64 is kept in no exchange file and no report header is matched
// with it: a name given that number would be dropped without a word.
TEST_F(F6IncludeTest, ExchangeNumber64IsNotTakenAsNoReportWouldBeFiledUnderIt)
{
    WriteBytes(source_, HeaderLine("SOUTH") + "\r\n");
    auto form = Open();
    chosen_ = source_;
    form->Button1->click();
    form->ListBox1Click();
    form->ComboBox1->setEditText("64");
    EXPECT_FALSE(form->Button2->isEnabled());
    form->ComboBox1->setEditText("63");
    EXPECT_TRUE(form->Button2->isEnabled());
    form->ComboBox1->setEditText("64");
    form->Button2->click();
    EXPECT_EQ(tables_.ExchangeNames[64], "");
    EXPECT_EQ(form->ListBox1->count(), 1);
    EXPECT_EQ(refreshes_, 0);

    form->ComboBox1->setEditText("63");
    form->Button2->click();
    ClassificationTables reread;
    reread.ReadSettings(dataDir_);
    EXPECT_EQ(FindExchange(HeaderLine("SOUTH"), reread.ExchangeNames, true), 63);
}

TEST_F(F6IncludeTest, ProceedImportsUntilTheEndClosesTheWindow)
{
    WriteBytes(RepLll(), HeaderLine("NORTH") + "\r\none\r\n" + HeaderLine("NORTH") + "\r\ntwo\r\n");
    auto form = Open();
    EXPECT_TRUE(form->Rep_lll->isEnabled());
    form->Rep_lll->click();
    form->ProceedButton1->click();
    EXPECT_TRUE(import_->ImportActive);
    EXPECT_TRUE(form->NbrRepsDone1->isVisible());
    EXPECT_FALSE(form->ProceedButton1->isEnabled());
    EXPECT_FALSE(form->Rep_lll->isEnabled());

    for (int pass = 0; pass < 3; ++pass)
        import_->FeedPass();
    EXPECT_EQ(form->NbrRepsDone1->text(), "Nbr Reports Done  =        2");
    EXPECT_EQ(host_.fed, CrLfLines({STX, HeaderLine("NORTH"), "one", ETX, STX, HeaderLine("NORTH"), "two", ETX}));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_FALSE(import_->ImportActive);
    EXPECT_EQ(import_->ImportPause, 100);
    EXPECT_TRUE(import_->ImportCancelled);

    // Proceed after that Cancel does nothing until a new reformatting.
    form->ProceedButton1->setEnabled(true);
    form->ProceedButton1->click();
    EXPECT_FALSE(import_->ImportActive);
    form.reset();
    EXPECT_EQ(import_->Window(), nullptr);
}

// File names here are UTF-8 bytes: a report file in a folder whose name is
// not plain ASCII is found, imported and its folder remembered whole.
TEST_F(F6IncludeTest, AFileInAFolderWithANonAsciiNameIsImported)
{
    const std::string folder = tmp_.path().toStdString() + "/captures/K\xC3\xA4se";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    WriteBytes(folder + "/alarms.txt", HeaderLine("NORTH") + "\r\na\r\n");
    auto form = Open();
    chosen_ = folder + "/alarms.txt";
    form->Button1->click();

    EXPECT_EQ(ReadBytes(RepLll()), CrLfLines({STX, HeaderLine("NORTH"), "a", ETX}));
    EXPECT_TRUE(form->ProceedButton1->isEnabled());
    EXPECT_EQ(settings_.F6Dir, folder + "/");
}

TEST_F(F6IncludeTest, ChoosingTheImportFileItselfKeepsItsReports)
{
    WriteBytes(RepLll(), HeaderLine("NORTH") + "\r\nkept\r\n");
    auto form = Open();
    chosen_ = RepLll();
    form->Button1->click();
    EXPECT_EQ(ReadBytes(RepLll()), CrLfLines({STX, HeaderLine("NORTH"), "kept", ETX}));
}

// A file that cannot be copied whole (the data folder's disk fills up) is
// not imported in part: its framing and padding lines make the part that
// came across small enough to be reformatted on the same disk.
TEST_F(F6IncludeTest, AFileThatCannotBeCopiedWholeIsNotImported)
{
    std::string source;
    for (int n = 0; n < 200; ++n)
        source += HeaderLine("NORTH") + "\r\nline " + std::to_string(n) + "\r\n" + ETX + std::string(60, ' ') + "\r\n";
    WriteBytes(source_, source);
    auto form = Open();
    chosen_ = source_;
    {
        test::FileSizeLimit fullDisk(4096);
        form->Button1->click();
    }

    EXPECT_NE(LastIoResult, 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(RepLll())));
    EXPECT_FALSE(form->ProceedButton1->isEnabled());
    EXPECT_NE(form->NbrRepsFound1->text().toStdString(), "Reformatting the input file");
    form->ProceedButton1->click();
    EXPECT_FALSE(import_->ImportActive);
}

// "Include File" stays in reach while an import runs: a file chosen then is
// refused with the busy message, not taken and dropped, and the running
// import goes on with the file it reads.
TEST_F(F6IncludeTest, AFileIncludedWhileAnImportRunsIsNotSilentlyDropped)
{
    WriteBytes(RepLll(), HeaderLine("NORTH") + "\r\none\r\n" + HeaderLine("NORTH") + "\r\ntwo\r\n");
    auto form = Open();
    form->Rep_lll->click();
    form->ProceedButton1->click();
    import_->FeedPass();  // the first report is fed

    WriteBytes(source_, HeaderLine("NORTH") + "\r\nincluded\r\n");
    chosen_ = source_;
    const std::string running = ReadBytes(RepLll());
    DefaultMessageBoxes().Clear();
    form->Button1->click();
    ASSERT_EQ(DefaultMessageBoxes().Boxes().size(), 1u);
    EXPECT_EQ(DefaultMessageBoxes().Boxes()[0].text,
              "Import procedure is still busy with rep.lll, please wait until it has ended and try again\n\r");
    EXPECT_EQ(ReadBytes(RepLll()), running);
    for (int pass = 0; pass < 5; ++pass)
        import_->FeedPass();
    EXPECT_NE(host_.fed.find("two"), std::string::npos) << "fed: " << host_.fed;
    EXPECT_EQ(host_.fed.find("included"), std::string::npos) << "fed: " << host_.fed;
}

} // namespace
} // namespace kestova
