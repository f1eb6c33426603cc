/*
 * Keeps the viewer's assumption about the exchange's paging retry, shared through the assumedOn
 * reference, and a label text that follows it. Status reports set the assumption directly. Traffic
 * reports compare counters 654 and 655 with the configured thresholds and queue a switching
 * command when a threshold is crossed. The window's actions write the form back into the settings
 * before queueing their command, and the countdown asks for the status once.
 */
#include "callout/DoublePaging.h"

#include "core/Settings.h"
#include "core/TextRoutines.h"

namespace kestova {

std::string DoublePagingRequest(const ViewerSettings& settings, const std::string& command)
{
    // Any ExecuteVia value other than 0 picks "Vo Lyn".
    const std::string title = settings.DoublePagingExecuteVia == 0 ? "D44Com" : "Vo Lyn";
    return title + "|00001|4323|" + settings.MMCUserid + "|" + settings.MMCPassword + "|" + command;
}

void DoublePagingControl::Queue(const char* command, bool automatic)
{
    std::string request = DoublePagingRequest(settings_, command);
    // Only automatic requests are cut to 255 characters; requests from the window's buttons go
    // whole.
    if (automatic && request.size() > 255)
        request.resize(255);
    requests_.QueueRequest(request);
}

void DoublePagingControl::ShowAssumption(const char* on, const char* off)
{
    status_ = assumedOn_ ? on : off;
}

void DoublePagingControl::GetDoublePagingStatus(const std::vector<std::string>& lines)
{
    for (std::size_t i = 6; i < lines.size(); ++i) {
        const std::size_t at = lines[i].find("PAGRETRY :");
        if (at == std::string::npos || at + 11 >= lines[i].size())
            continue;
        // "PAGRETRY :" is ten characters long, so at + 11 is the second character after the colon.
        // Characters other than '0' and '1' leave the assumption as it is, and a later line
        // overrides an earlier one. The label is refreshed even when no line matched.
        const char c = lines[i][at + 11];
        if (c == '0')
            assumedOn_ = false;
        else if (c == '1')
            assumedOn_ = true;
    }
    ShowAssumption("Kestova assumes DoublePaging is ON", "Kestova assumes DoublePaging is OFF");
}

void DoublePagingControl::GetDoublePagingValues(int16_t rrn, uint16_t indexLines, const std::vector<std::string>& lines)
{
    if (rrn != 35 || indexLines <= 17)
        return;
    // Both start at 0 for every report: an earlier report's values never decide.
    int32_t value654 = 0, value655 = 0;
    int found = 0;
    // The counter sits in columns 9-12 and the value in columns 100-109, so a line needs at least
    // 109 characters.
    for (std::size_t i = 17; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.size() <= 108)
            continue;
        const int32_t counter = TextToLong(l.substr(8, 4));
        const int32_t value = TextToLong(l.substr(99, 10));
        if (counter == 654) {
            value654 = value;
            ++found;
        } else if (counter == 655) {
            value655 = value;
            ++found;
        }
    }
    if (found != 2)
        return;
    if (assumedOn_) {
        // Switching off watches counter 654 for trigger 0 and counter 655 for trigger 1; any other
        // trigger never switches off. For example, with trigger 0 and DeactivateValue 500, a 654
        // value of 620 queues the off command.
        const int32_t watched = settings_.DeactivateTrigger == 0 ? value654 : value655;
        if ((settings_.DeactivateTrigger == 0 || settings_.DeactivateTrigger == 1) &&
            watched > settings_.DeactivateValue) {
            Queue(PagingRetryOff, true);
            assumedOn_ = false;
            ShowAssumption("Kestova assumes Double Paging is ON", "Kestova assumes Double Paging is OFF");
        }
    } else if (value654 < settings_.ActivateValue) {
        // The traffic has fallen back below the activation threshold.
        Queue(PagingRetryOn, true);
        // Switching on always compares counter 654 with ActivateValue, whatever the trigger is.
        assumedOn_ = true;
        ShowAssumption("Kestova assumes Double Paging is ON", "Kestova assumes Double Paging is OFF");
    }
}

DoublePagingForm DoublePagingControl::Show() const
{
    // Stored values other than 0 and 1 show as radio item 0.
    const auto item = [](int16_t v) { return v == 0 || v == 1 ? int{v} : 0; };
    return DoublePagingForm{item(settings_.DoublePagingExecuteVia),
                            item(settings_.DeactivateTrigger),
                            "    " + LongToText(settings_.DeactivateValue, 10, false),
                            "    " + LongToText(settings_.ActivateValue, 10, false),
                            settings_.MMCUserid,
                            settings_.MMCPassword.empty() ? std::string() : MaskedPassword};
}

void DoublePagingControl::Update(const DoublePagingForm& form)
{
    settings_.DoublePagingExecuteVia = static_cast<int16_t>(form.ExecuteVia);
    settings_.DeactivateTrigger = static_cast<int16_t>(form.Trigger);
    settings_.DeactivateValue = TextToLong(form.DeactivateValue);
    settings_.ActivateValue = TextToLong(form.ActivateValue);
    settings_.MMCUserid = form.Userid.substr(0, 255);
    // When the masked text comes back unchanged, the stored password is kept.
    if (form.Password != MaskedPassword)
        settings_.MMCPassword = form.Password.substr(0, 255);
    // Shown again as at the window's creation, the label with it.
    ShowAssumption("Kestova assumes DoublePaging is ON", "Kestova assumes DoublePaging is OFF");
}

void DoublePagingControl::Activate(const DoublePagingForm& form)
{
    // The assumption is set before Update, so the label that Update writes already shows the new
    // state.
    assumedOn_ = true;
    Update(form);
    Queue(PagingRetryOn);
}

void DoublePagingControl::Deactivate(const DoublePagingForm& form)
{
    assumedOn_ = false;
    Update(form);
    Queue(PagingRetryOff);
}

void DoublePagingControl::DisplayStatus(const DoublePagingForm& form)
{
    Update(form);
    Queue(PagingRetryStatus);
}

bool DoublePagingControl::Ok(const DoublePagingForm& form)
{
    Update(form);
    // Without a writePreferences function, OK succeeds and nothing is written.
    return !writePreferences_ || writePreferences_();
}

void DoublePagingControl::Timer1SecTimer()
{
    if (countdown_ <= 0)
        return;
    // Asked with the stored settings as they are: taken back through the
    // window's radio groups, values those cannot show would be overwritten.
    if (--countdown_ == 0)
        Queue(PagingRetryStatus);
}

} // namespace kestova
