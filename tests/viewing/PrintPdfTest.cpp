// Printing through the Qt printer into a PDF file, its text read back with
// pdftotext: the reports' lines in order, nothing of STX or ETX, lines cut
// at 152, and the pages the layout asked for.

#include "tests/core/store/ReportStoreFixture.h"

#include "viewing/PrintQueue.h"
#include "viewing/ViewIndexFollower.h"
#include "viewing/ViewState.h"
#include "viewing/widgets/PrintWindows.h"

#include "tests/viewing/PdfText.h"

#include <gtest/gtest.h>


#include <algorithm>

namespace kestova {
namespace {

using test::HeaderLine;

class PrintPdfTest : public test::ReportStoreFixture {
protected:
    void SetUp() override
    {
        ReportStoreFixture::SetUp();
        activity_ = std::make_unique<ViewingActivity>(view_, queueState_);
        MakeStore(*activity_);
        settings_.PrinterName = "PDF";
        settings_.PNameN = settings_.PNameW = "DejaVu Sans Mono";
        settings_.PrinterFont.Size = 5;  // 152 characters fit across the page
    }

    ViewState view_;
    PrintQueueState queueState_;
    std::unique_ptr<ViewingActivity> activity_;
    bool ready_ = true, toFile_ = false, jobOpen_ = false, endRequested_ = false;
    int16_t timer_ = 0;
};

TEST_F(PrintPdfTest, ReportsOnPdfPages)
{
    const std::string pdf = dataDir_ + "out.pdf";
    QtPrintCanvas canvas(QString::fromStdString(pdf));
    PrintLinks links;
    links.Caption = [] { return std::string("Kestova NORTH"); };
    PrintQueue queue(view_, queueState_, PrintFlags{ready_, toFile_, jobOpen_, endRequested_, timer_}, dataDir_,
                     settings_, tables_, canvas, links);
    const int reports = 30;
    for (int i = 0; i < reports; ++i) {
        char t[16];
        std::snprintf(t, sizeof t, "10:%02d:00", i);
        Put({HeaderLine("NORTH", "2026-12-14", t), test::Alarm(168), "REPORT BODY " + std::to_string(i),
             i == 3 ? std::string(150, 'W') + "CUTOFF" : std::string("SHORT")});
        view_.Nav.CurrentDay = "20261214";
        view_.Nav.CurrentDayFolder = Day();
        view_.Nav.CurrentRecNo = i;
        view_.Nav.IndexRecView = *ReadIndexRecord(Index(), i);
        queue.PutIntoPrintQueue();
    }
    while (!queue.CheckPrintQueue()) {
    }
    for (int i = 0; i < 20; ++i)
        queue.PrinterTimerStage();
    ASSERT_FALSE(jobOpen_);

    const std::string text = test::PdfText(pdf);
    EXPECT_EQ(text.find('\x02'), std::string::npos);
    EXPECT_EQ(text.find('\x03'), std::string::npos);
    std::size_t at = 0;
    for (int i = 0; i < reports; ++i) {
        at = text.find("REPORT BODY " + std::to_string(i) + "\n", at);
        ASSERT_NE(at, std::string::npos) << i << "\n" << text;
    }
    EXPECT_NE(text.find(std::string(150, 'W') + "CU\n"), std::string::npos);
    EXPECT_EQ(text.find("CUTOFF"), std::string::npos);
    // 30 reports of 6 lines: 72-line pages, none started in the last 7 lines.
    const auto pages = std::count(text.begin(), text.end(), '\f');
    EXPECT_EQ(pages, 3) << text;
}

} // namespace
} // namespace kestova
