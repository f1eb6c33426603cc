/*
 * Bundles three factories that build the Qt windows for the pop-up, alarm list and double paging
 * views. Each factory takes the control or list its view works over and returns the window as the
 * abstract view type.
 */
#include "callout/widgets/AlarmWindowLinks.h"

#include "callout/widgets/AlarmListWindow.h"
#include "callout/widgets/DoublePagingWindow.h"
#include "callout/widgets/PopUpWindow.h"

namespace kestova {

CallOutWindowLinks AlarmWindowLinks()
{
    return CallOutWindowLinks{
        [](PopUpControl& c) -> std::unique_ptr<PopUpView> { return std::make_unique<PopUpWindow>(c); },
        [](const CalloutAlarmList& l) -> std::unique_ptr<AlarmListView> { return std::make_unique<AlarmListWindow>(l); },
        [](DoublePagingControl& c) -> std::unique_ptr<DoublePagingView> {
            return std::make_unique<DoublePagingWindow>(c);
        }};
}

} // namespace kestova
