/*
 * NullCallOutServices gives the call-out services with no windows, lines or devices: most calls
 * only count themselves in Calls, and those with an effect leave it in a flag, in the AlarmBox and
 * ReloadBox lists or in Own(). CallOutSteps::ResetForStart returns that own state to its start
 * values.
 */
#include "callout/CallOutServices.h"

#include <algorithm>

namespace kestova {

void CallOutSteps::ResetForStart()
{
    // Every field goes back to its default first; only DoublePagingAssumedOn starts set.
    own_ = State();
    own_.DoublePagingAssumedOn = true;
}

void NullCallOutServices::CreateAlarmctr1()
{
    ++Calls.CreateAlarmctr1;
    // Each create sets its flag and the matching free clears it, so the flags show which of them
    // stand created.
    alarmctr1_ = true;
}

void NullCallOutServices::FreeAlarmctr1()
{
    ++Calls.FreeAlarmctr1;
    alarmctr1_ = false;
}

void NullCallOutServices::HandleAlarmCenter()
{
    ++Calls.HandleAlarmCenter;
}

void NullCallOutServices::ReadCallOutSchedule()
{
    ++Calls.ReadCallOutSchedule;
}

void NullCallOutServices::ReadTriggerStrings()
{
    ++Calls.ReadTriggerStrings;
    // No trigger file is read, so no report ever matches.
    Own().TriggerStrings.clear();
}

void NullCallOutServices::ResetCallFromButton()
{
    ++Calls.ResetCallFromButton;
    // Leaves the call-out idle: state 0 and no call pending.
    Own().CallOutState = 0;
    Own().CallOutPending = false;
}

void NullCallOutServices::CloseTapiWithWait()
{
    ++Calls.CloseTapiWithWait;
}

void NullCallOutServices::SetupCallOutPageControl()
{
    ++Calls.SetupCallOutPageControl;
}

void NullCallOutServices::StoreAlarmRecord(const T_ReportIndex_rec&, const TThreadStringList&)
{
    ++Calls.StoreAlarmRecord;
}

void NullCallOutServices::HandleCopyDataMessage(uint32_t, const CopyDataBlock&)
{
    ++Calls.HandleCopyDataMessage;
}

void NullCallOutServices::CreatePopUpForm()
{
    ++Calls.CreatePopUpForm;
    popUpForm_ = true;
}

void NullCallOutServices::FreePopUpForm()
{
    ++Calls.FreePopUpForm;
    popUpForm_ = false;
}

void NullCallOutServices::ShowPopUpForm(bool)
{
    ++Calls.ShowPopUpForm;
}

void NullCallOutServices::ApplyPopUpGeometry(const PopUpRect& rect)
{
    ++Calls.ApplyPopUpGeometry;
    // Kept in the own state, so the geometry last applied can be read back.
    Own().PopUpGeometry = rect;
}

void NullCallOutServices::AppendAlarmBoxLine(const std::string& line)
{
    ++Calls.AppendAlarmBoxLine;
    // Lines are kept in order, so AlarmBoxLine(i) returns the i-th line appended unless it was set
    // since.
    AlarmBox.push_back(line);
}

std::string NullCallOutServices::AlarmBoxLine(int index) const
{
    // at() throws std::out_of_range for an index outside the list; a negative index becomes a huge
    // one through the cast and throws too.
    return AlarmBox.at(static_cast<std::size_t>(index));
}

void NullCallOutServices::SetAlarmBoxLine(int index, const std::string& line)
{
    AlarmBox.at(static_cast<std::size_t>(index)) = line;
}

void NullCallOutServices::ScrollAlarmBoxToEnd()
{
    ++Calls.ScrollAlarmBoxToEnd;
}

void NullCallOutServices::RaisePopUpBlinkClass(int16_t urgency)
{
    // The blink class only rises: a lower urgency leaves it as it is.
    Own().PopUpBlinkClass = std::max(Own().PopUpBlinkClass, urgency);
}

std::string NullCallOutServices::ReloadBoxLine(int index) const
{
    return ReloadBox.at(static_cast<std::size_t>(index));
}

void NullCallOutServices::SetReloadBoxLine(int index, const std::string& line)
{
    ReloadBox.at(static_cast<std::size_t>(index)) = line;
}

void NullCallOutServices::CreateCalloutAlarmListForm()
{
    ++Calls.CreateCalloutAlarmListForm;
    alarmListForm_ = true;
}

void NullCallOutServices::FreeCalloutAlarmListForm()
{
    ++Calls.FreeCalloutAlarmListForm;
    alarmListForm_ = false;
}

void NullCallOutServices::StoreNewAlarmReport(const T_ReportIndex_rec&, const TThreadStringList&, bool)
{
    ++Calls.StoreNewAlarmReport;
}

void NullCallOutServices::CreateDoublePaging1()
{
    ++Calls.CreateDoublePaging1;
    doublePaging1_ = true;
}

void NullCallOutServices::FreeDoublePaging1()
{
    ++Calls.FreeDoublePaging1;
    doublePaging1_ = false;
}

void NullCallOutServices::ShowDoublePaging1()
{
    ++Calls.ShowDoublePaging1;
}

void NullCallOutServices::GetDoublePagingStatus(const T_ReportIndex_rec&, const TThreadStringList&, bool)
{
    ++Calls.GetDoublePagingStatus;
}

void NullCallOutServices::GetDoublePagingValues(const T_ReportIndex_rec&, const TThreadStringList&, bool)
{
    ++Calls.GetDoublePagingValues;
}

} // namespace kestova
