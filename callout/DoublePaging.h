#pragma once
// Double paging without its window: what the viewer assumes about the
// exchange's paging retry, read from its status (5554) and traffic (35)
// reports, the command requests that switch it, and the settings the window
// edits. The requests carry the command user's password: they go to the
// request queue only, never to a log, the terminal or the error text.

#include "viewing/WindowMessages.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestova {

struct ViewerSettings;

// Where command requests wait to be sent, one per tick, to the command
// program's window: the viewer's window-message queue.
using CommandRequestQueue = CopyDataRequestQueue;

inline constexpr const char* PagingRetryOn = "MODIFY-MSC-DATA:PAGRETRY=1;";
inline constexpr const char* PagingRetryOff = "MODIFY-MSC-DATA:PAGRETRY=0;";
inline constexpr const char* PagingRetryStatus = "DISPLAY-MSC-DATA;";
inline constexpr const char* MaskedPassword = "********";

// The program's title, "|00001|4323|", user, "|", password, "|", command.
std::string DoublePagingRequest(const ViewerSettings& settings, const std::string& command);

// The values the window shows and edits.
struct DoublePagingForm {
    int ExecuteVia = 0;       // radio item 0 "D44COM", 1 "Vo Lyn"
    int Trigger = 0;          // radio item 0 counter 654, 1 counter 655
    std::string DeactivateValue;
    std::string ActivateValue;
    std::string Userid;
    std::string Password;     // MaskedPassword while one is stored
};

class DoublePagingControl {
public:
    // assumedOn is the subsystem's DoublePagingAssumedOn.
    // The label starts by the assumption, as the window shows it at creation.
    DoublePagingControl(ViewerSettings& settings, bool& assumedOn, CommandRequestQueue& requests)
        : settings_(settings), assumedOn_(assumedOn), requests_(requests)
    {
        ShowAssumption("Kestova assumes DoublePaging is ON", "Kestova assumes DoublePaging is OFF");
    }

    // A 5554 report: the last "PAGRETRY :" line decides.
    void GetDoublePagingStatus(const std::vector<std::string>& lines);
    // A 35 report: the counters 654 and 655 of this report alone decide.
    void GetDoublePagingValues(int16_t rrn, uint16_t indexLines, const std::vector<std::string>& lines);

    // The window's label: "Kestova assumes DoublePaging is ON" / "... OFF"; the
    // automatic switch writes "Double Paging".
    const std::string& StatusText() const { return status_; }

    // The window: the settings as shown, and the edits taken back.
    DoublePagingForm Show() const;
    void Update(const DoublePagingForm& form);
    void Activate(const DoublePagingForm& form);
    void Deactivate(const DoublePagingForm& form);
    void DisplayStatus(const DoublePagingForm& form);
    // OK: the edits taken and the [Preferences] section written through
    // writePreferences (given by the viewer; none: nothing is written).
    void SetWritePreferences(std::function<bool()> writePreferences) { writePreferences_ = std::move(writePreferences); }
    bool Ok(const DoublePagingForm& form);

    // The window's creation starts a 20-second countdown; its end asks for
    // the status once.
    void StartCountdown() { countdown_ = 20; }
    void Timer1SecTimer();
    int16_t DoublePagingCountdown() const { return countdown_; }

private:
    void Queue(const char* command, bool automatic = false);
    void ShowAssumption(const char* on, const char* off);

    ViewerSettings& settings_;
    bool& assumedOn_;
    CommandRequestQueue& requests_;
    std::function<bool()> writePreferences_;
    std::string status_;
    int16_t countdown_ = 0;
};

} // namespace kestova
