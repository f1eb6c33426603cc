// Double paging: the assumption from status and traffic reports, the
// command requests and the window's settings.

#include "callout/DoublePaging.h"
#include "core/Settings.h"
#include "platform/ErrorLog.h"

#include <gtest/gtest.h>

namespace kestova {
namespace {

using Lines = std::vector<std::string>;

class Requests final : public CommandRequestQueue {
public:
    Lines Queued;
    void QueueRequest(const std::string& request) override { Queued.push_back(request); }
};

// A counter line of a traffic report: counter in columns 9-12, value in 100-109.
std::string Counter(int counter, int32_t value)
{
    std::string l(110, ' ');
    const std::string c = std::to_string(counter), v = std::to_string(value);
    l.replace(8, c.size(), c);
    l.replace(109 - v.size(), v.size(), v);
    return l;
}

Lines Traffic(const Lines& counters)
{
    Lines r(17, "HEAD");
    r.insert(r.end(), counters.begin(), counters.end());
    return r;
}

class DoublePagingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings_.MMCUserid = "opr";
        settings_.MMCPassword = "s3cret";
        settings_.DeactivateValue = 1000;
        ErrorText().Take();
    }
    ViewerSettings settings_;
    bool assumedOn_ = true;
    Requests requests_;
    DoublePagingControl control_{settings_, assumedOn_, requests_};
};

TEST_F(DoublePagingTest, TrafficCountersSwitchItOffAboveTheThreshold)
{
    const struct {
        const char* what;
        int16_t trigger;
        Lines counters;
        bool switchedOff;
    } cases[] = {
        {"654 above", 0, {Counter(654, 1001), Counter(655, 5)}, true},
        {"654 at the threshold", 0, {Counter(654, 1000), Counter(655, 5000)}, false},
        {"655 above, trigger 655", 1, {Counter(654, 5), Counter(655, 1001)}, true},
        {"654 line only", 0, {Counter(654, 5000)}, false},
        {"a short line does not count", 0, {Counter(654, 5000), Counter(655, 1).substr(0, 108)}, false},
        {"other counters pass", 0, {Counter(654, 5000), Counter(700, 1), Counter(655, 1)}, true},
    };
    for (const auto& c : cases) {
        assumedOn_ = true;
        requests_.Queued.clear();
        settings_.DeactivateTrigger = c.trigger;
        control_.GetDoublePagingValues(35, 40, Traffic(c.counters));
        EXPECT_EQ(!assumedOn_, c.switchedOff) << c.what;
        EXPECT_EQ(requests_.Queued.size(), c.switchedOff ? 1u : 0u) << c.what;
    }
    EXPECT_EQ(requests_.Queued.at(0), "D44Com|00001|4323|opr|s3cret|MODIFY-MSC-DATA:PAGRETRY=0;");
    EXPECT_EQ(control_.StatusText(), "Kestova assumes Double Paging is OFF");
    // The password went to the queue alone.
    EXPECT_TRUE(ErrorText().Empty());

    // Off, with traffic at the activation threshold: it stays off.
    settings_.DoublePagingExecuteVia = 1;
    settings_.ActivateValue = 100;
    requests_.Queued.clear();
    control_.GetDoublePagingValues(35, 40, Traffic({Counter(654, 100), Counter(655, 1)}));
    EXPECT_FALSE(assumedOn_);
    EXPECT_TRUE(requests_.Queued.empty());
    // Below it: back on, via Vo Lyn.
    control_.GetDoublePagingValues(35, 40, Traffic({Counter(654, 99), Counter(655, 1)}));
    EXPECT_TRUE(assumedOn_);
    EXPECT_EQ(requests_.Queued, (Lines{"Vo Lyn|00001|4323|opr|s3cret|MODIFY-MSC-DATA:PAGRETRY=1;"}));
    EXPECT_EQ(control_.StatusText(), "Kestova assumes Double Paging is ON");
}

TEST_F(DoublePagingTest, CounterLinesBeforeLine17AreNotRead)
{
    Lines report = Traffic({Counter(655, 5)});
    report[16] = Counter(654, 5000);
    control_.GetDoublePagingValues(35, 40, report);
    EXPECT_TRUE(assumedOn_);
    EXPECT_TRUE(requests_.Queued.empty());
}

TEST_F(DoublePagingTest, EachReportStartsItsCountersAtZero)
{
    // The first report's 654 value must not decide for the second, which
    // carries 654 twice and no 655.
    settings_.DeactivateTrigger = 1;
    control_.GetDoublePagingValues(35, 40, Traffic({Counter(654, 1), Counter(655, 5000)}));
    EXPECT_FALSE(assumedOn_);
    settings_.ActivateValue = 100;
    requests_.Queued.clear();
    control_.GetDoublePagingValues(35, 40, Traffic({Counter(655, 500), Counter(655, 500)}));
    EXPECT_TRUE(assumedOn_);  // 654 is 0 in this report, below 100
    assumedOn_ = false;
    requests_.Queued.clear();
    control_.GetDoublePagingValues(35, 17, Traffic({Counter(654, 1), Counter(655, 1)}));
    control_.GetDoublePagingValues(36, 40, Traffic({Counter(654, 1), Counter(655, 1)}));
    EXPECT_TRUE(requests_.Queued.empty());
}

TEST_F(DoublePagingTest, StatusReportsSetTheAssumption)
{
    // The lines before position 6 are the report's head, not its data.
    assumedOn_ = false;
    Lines head(5, "HEAD");
    head.push_back("  PAGRETRY : 1");
    control_.GetDoublePagingStatus(head);
    EXPECT_FALSE(assumedOn_);

    Lines report(6, "HEAD");
    report.push_back("  PAGRETRY : 1");
    control_.GetDoublePagingStatus(report);
    EXPECT_TRUE(assumedOn_);
    EXPECT_EQ(control_.StatusText(), "Kestova assumes DoublePaging is ON");
    report.push_back("  PAGRETRY : 0");
    report.push_back("  PAGRETRY : X");
    control_.GetDoublePagingStatus(report);
    EXPECT_FALSE(assumedOn_);
    EXPECT_EQ(control_.StatusText(), "Kestova assumes DoublePaging is OFF");
}

TEST_F(DoublePagingTest, WindowKeepsAMaskedPasswordAndAsksForTheStatusOnce)
{
    settings_.DeactivateTrigger = 7;
    DoublePagingForm form = control_.Show();
    EXPECT_EQ(form.Trigger, 0);
    EXPECT_EQ(form.DeactivateValue, "          1000");
    EXPECT_EQ(form.Password, MaskedPassword);
    form.Userid = "new";
    control_.Update(form);
    EXPECT_EQ(settings_.MMCPassword, "s3cret");
    form.Password.clear();
    control_.Update(form);
    EXPECT_EQ(settings_.MMCPassword, "");
    EXPECT_EQ(control_.Show().Password, "");

    control_.StartCountdown();
    for (int s = 0; s < 19; ++s)
        control_.Timer1SecTimer();
    EXPECT_TRUE(requests_.Queued.empty());
    control_.Timer1SecTimer();
    control_.Timer1SecTimer();
    EXPECT_EQ(requests_.Queued, (Lines{"D44Com|00001|4323|new||DISPLAY-MSC-DATA;"}));
}

// The buttons change the assumption; the label shows it at once.
TEST_F(DoublePagingTest, ButtonsShowTheNewAssumption)
{
    const DoublePagingForm form = control_.Show();
    control_.Deactivate(form);
    EXPECT_EQ(control_.StatusText(), "Kestova assumes DoublePaging is OFF");
    control_.Activate(form);
    EXPECT_EQ(control_.StatusText(), "Kestova assumes DoublePaging is ON");
    // After the automatic switch-off, any button shows the window's own text.
    control_.GetDoublePagingValues(35, 40, Traffic({Counter(654, 5000), Counter(655, 1)}));
    ASSERT_EQ(control_.StatusText(), "Kestova assumes Double Paging is OFF");
    control_.DisplayStatus(form);
    EXPECT_EQ(control_.StatusText(), "Kestova assumes DoublePaging is OFF");
}

// The status request 20 s after the window's creation leaves the stored
// settings alone, also those its radio groups cannot show.
TEST_F(DoublePagingTest, StatusRequestAfterCreationKeepsTheStoredSettings)
{
    settings_.DoublePagingExecuteVia = 2;  // not 0: the second program
    settings_.DeactivateTrigger = 7;       // neither counter: no automatic switch-off
    control_.StartCountdown();
    for (int s = 0; s < 20; ++s)
        control_.Timer1SecTimer();
    EXPECT_EQ(requests_.Queued, (Lines{"Vo Lyn|00001|4323|opr|s3cret|DISPLAY-MSC-DATA;"}));
    EXPECT_EQ(settings_.DoublePagingExecuteVia, 2);
    EXPECT_EQ(settings_.DeactivateTrigger, 7);
    control_.GetDoublePagingValues(35, 19, Traffic({Counter(654, 5000), Counter(655, 5000)}));
    EXPECT_EQ(requests_.Queued.size(), 1u);
    EXPECT_TRUE(assumedOn_);
}

// An automatic request is cut to 255 characters; one of exactly 256 loses
// its last. A button's request goes whole.
TEST_F(DoublePagingTest, AutomaticRequestIsCutTo255Characters)
{
    const std::string head = "D44Com|00001|4323|opr|";
    const std::string tail = "|MODIFY-MSC-DATA:PAGRETRY=0;";
    settings_.MMCPassword = std::string(256 - head.size() - tail.size(), 'p');
    const std::string whole = head + settings_.MMCPassword + tail;
    ASSERT_EQ(whole.size(), 256u);
    control_.GetDoublePagingValues(35, 40, Traffic({Counter(654, 5000), Counter(655, 1)}));
    EXPECT_EQ(requests_.Queued, (Lines{whole.substr(0, 255)}));

    requests_.Queued.clear();
    control_.Deactivate(control_.Show());
    EXPECT_EQ(requests_.Queued, (Lines{whole}));
}

} // namespace
} // namespace kestova
