// Printing in the running viewer, offscreen: the main window with the real
// viewing subsystem and the Qt printer writing a PDF file. Reports of today
// are viewed, queued with Alt+P and Alt+O and printed; the PDF's text is read
// back with pdftotext. Then the same into a file, compared byte for byte.

#include "viewer/widgets/MainForm.h"

#include "analysis/AnalysisServices.h"
#include "callout/CallOutServices.h"
#include "core/TextRoutines.h"
#include "core/store/DayStore.h"
#include "core/store/StoreFormat.h"
#include "platform/ErrorLog.h"
#include "platform/MessageBox.h"
#include "platform/SoundOutput.h"
#include "tests/StoreTestHelpers.h"
#include "tests/TestFiles.h"
#include "tests/viewer/MainFormFixture.h"
#include "viewing/ViewingSubsystem.h"
#include "viewing/widgets/PrintWindows.h"
#include "viewing/widgets/ViewBox.h"

#include "tests/viewing/PdfText.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <filesystem>

namespace kestova {
namespace {

// Runs the event loop (its idle passes included, which a plain wait for
// events skips) until done() holds or ms have passed.
bool RunLoopUntil(const std::function<bool()>& done, int ms)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

class PrintEndToEndTest : public test::MainFormFixture<ViewingSubsystem> {
protected:
    std::string MoreIni() const override
    {
        return "[QuartoPrinter]\r\nPrinterName=PDF\r\nPNameN=DejaVu Sans Mono\r\nPNameW=DejaVu Sans Mono\r\n";
    }
    void BeforeForm() override
    {
        auto links = MakePrintWindowLinks([this]() -> QWidget* { return form_.get(); }, canvas_);
        links.Print.ProcessEvents = [] { QCoreApplication::processEvents(); };
        viewing_.SetPrintLinks(std::move(links));
        // The copy dialog answers with its "Print To File" page.
        CopyWindowLinks copy;
        copy.CopyDialog = [this](CopyDialogValues& v) {
            v.Page = 2;
            v.Name2 = printTarget_;
            return viewing_.Copy()->ConfirmCopyDialog(v);
        };
        viewing_.SetCopyWindowLinks(std::move(copy));
    }

    // Today's reports, each with its own body line; sequence number 42.
    void StoreReports(int n)
    {
        const std::string today = TodayYYYYMMDD();
        const std::string day = DayFolder(root_, today);
        std::filesystem::create_directories(day);
        for (int i = 0; i < n; ++i) {
            char time[16];
            std::snprintf(time, sizeof time, "00%02d%02d", i / 60, i % 60);
            const std::vector<std::string> lines{
                test::HeaderLine("NORTH", today.substr(0, 4) + "-" + today.substr(4, 2) + "-" + today.substr(6, 2),
                                 std::string(time, 2) + ":" + std::string(time + 2, 2) + ":" + std::string(time + 4, 2)),
                "***  ALARM =0042.   0168", "PRINTED BODY " + std::to_string(i)};
            T_ReportIndex_rec rec;
            rec.SetDate(today);
            rec.SetTime(time);
            rec.Rrn = 168;
            rec.Group = 5;
            rec.Exchange = 1;
            rec.SeqNo = 42;
            ASSERT_TRUE(StoreReportEntry(ReportDataFile(day, today, 5), ReportIndexFile(day, today), rec, lines,
                                         StoreOptions{true, i % 2 == 1, false})
                            .ok());
        }
    }

    // Starts the window and waits for the printer's start-up tick.
    void Start()
    {
        ASSERT_EQ(form_->FormCreate(), StartOutcome::Running);
        ASSERT_TRUE(RunLoopUntil([this] { return viewing_.PrinterReady(); }, 15000));
    }

    // The newest report viewed, as F8 from on-line leaves it.
    void ViewNewest()
    {
        form_->Core().View().ViewMode = true;
        viewing_.GetReportFromFile(true, true);
        // Entering the view enables the print items when a printer is ready.
        form_->SetMenuEnabled(MenuItem::Print1, viewing_.PrinterReady());
        form_->SetMenuEnabled(MenuItem::PrintJob1, viewing_.PrinterReady());
        ASSERT_FALSE(viewing_.ViewModel()->Lines.empty());
    }

    void Trigger(const char* name, QKeySequence key)
    {
        auto* action = form_->findChild<QAction*>(name);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->shortcut(), key);
        action->trigger();
    }

    std::string printTarget_;
    QtPrintCanvas canvas_{QString::fromStdString(tmp_.path().toStdString() + "/paper.pdf")};
};

TEST_F(PrintEndToEndTest, QueuedReportsOnPdfAndInAFile)
{
    StoreReports(4);
    Start();
    ViewNewest();
    Trigger("Print1", QKeySequence(Qt::ALT | Qt::Key_P));
    boxes_.QueueAnswer(MsgResult::Yes);
    Trigger("PrintJob1", QKeySequence(Qt::ALT | Qt::Key_O));
    ASSERT_TRUE(RunLoopUntil([this] { return viewing_.PrintJobOpen(); }, 15000)) << ErrorText().Peek();
    EXPECT_EQ(viewing_.Printing()->PrintQueSize(), 5);
    // F12 in the view ends the document soon, not 20 s after the last report.
    QTest::keyClick(form_->View(), Qt::Key_F12);
    ASSERT_TRUE(RunLoopUntil([this] { return !viewing_.PrintJobOpen(); }, 15000));

    const std::string text = test::PdfText(root_ + "paper.pdf");
    // The newest first (Alt+P), then all four of its sequence number.
    std::size_t at = 0;
    for (int i : {3, 0, 1, 2, 3}) {
        at = text.find("PRINTED BODY " + std::to_string(i), at);
        ASSERT_NE(at, std::string::npos) << i << "\n" << text;
        ++at;
    }
    EXPECT_TRUE(RunLoopUntil([this] { return !test::PathExists(root_ + "KsPrtQue.IDX"); }, 15000));

    // Print-to-file from the copy dialog: queued again, written at the close.
    const std::string target = root_ + "printed.txt";
    printTarget_ = target;
    viewing_.CopyFunction1Click();  // "&Copy", page "Print To File"
    ASSERT_TRUE(viewing_.PrintToFile());
    Trigger("Print1", QKeySequence(Qt::ALT | Qt::Key_P));
    ASSERT_TRUE(RunLoopUntil([this] { return viewing_.Printing()->PrintedCount() == 1; }, 15000));
    form_->CloseFromSignal();  // the close without its confirmation box
    const std::string today = TodayYYYYMMDD();
    const std::string dashed = today.substr(0, 4) + "-" + today.substr(4, 2) + "-" + today.substr(6, 2);
    EXPECT_EQ(test::ReadBytes(target), "\x02\r\n" + test::HeaderLine("NORTH", dashed, "00:00:03")
                                           + "\r\n***  ALARM =0042.   0168\r\nPRINTED BODY 3\r\n\x03\r\n");
    EXPECT_FALSE(test::PathExists(root_ + "KsPrtQue.IDX"));
}

} // namespace
} // namespace kestova
