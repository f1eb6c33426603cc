/*
 * Lets a client control another viewer's report server. The button handlers turn the operator's
 * checks into SETEXCHSTATUS, SETGROUPSTATUS, RESETSERVER or GIVESTATUS lines on the main port and
 * mirror the chosen flags into ServerState. They also keep the two labels and the save button in
 * step. ExtractServerStatusData reads the server's status report back into the names and flags.
 * Because Send lets pending events run and the handlers wait between commands, a status report can
 * be read in the middle of a handler, and the reload counter and the re-applied flags deal with
 * that.
 */
#include "viewing/ServerFilter.h"

#include "core/TextRoutines.h"
#include "core/ThreadStringList.h"
#include "platform/ErrorLog.h"
#include "platform/TickWait.h"
#include "viewing/ServerState.h"

#include <QCoreApplication>

namespace kestova {

ServerFilterClient::ServerFilterClient(ServerState& state, ExchangeNameList& names, ServerFilterLink link)
    : state_(state), names_(names), link_(std::move(link))
{
}

bool ServerFilterClient::Send(const std::string& text)
{
    // Both callbacks must be set and the link up; otherwise nothing is sent and the caller gets
    // false.
    if (!link_.Up || !link_.Up() || !link_.Send)
        return false;
    // Each command ends with a single CR.
    link_.Send(text + "\r");
    QCoreApplication::processEvents();
    return true;
}

void ServerFilterClient::Reload()
{
    // Reloads are counted even with no view, so Button1Click can tell whether a status report was
    // read while it waited.
    ++reloads_;
    if (view_)
        view_->ReloadData();
}

void ServerFilterClient::Labels()
{
    if (view_)
        view_->ShowLabels();
}

void ServerFilterClient::GetNamesAndStates1Click() { Send("GIVESTATUS"); }

void ServerFilterClient::Button1Click(const std::array<bool, ExchangeCount>& exchanges,
                                      const std::array<bool, GroupCount>& groups)
{
    updating_ = "Not Updated";
    Labels();
    if (!link_.Up || !link_.Up())
        return;
    // Exchange 0 is always sent and stored as on, whatever the list holds for it.
    std::string flags = "1";
    state_.ServerExchStatus[0] = true;
    for (std::size_t i = 1; i < ExchangeCount; ++i) {
        state_.ServerExchStatus[i] = exchanges[i];
        flags += exchanges[i] ? '1' : '0';
    }
    // The reload count is taken before the first command, to be compared once the group command
    // has been tried.
    const unsigned reloads = reloads_;
    Send("SETEXCHSTATUS=" + flags);
    WaitTicks(10);
    // A status report read during the wait was built before the command:
    // neither its flags nor its "Updated" hold any more.
    for (std::size_t i = 1; i < ExchangeCount; ++i)
        state_.ServerExchStatus[i] = exchanges[i];
    state_.ServerExchStatus[0] = true;
    updating_ = "Not Updated";
    flags = "1";
    for (std::size_t i = 1; i < GroupCount; ++i)
        flags += groups[i] ? '1' : '0';
    // A link lost during the wait took the groups with it: not saved, and
    // the server still has its old ones.
    if (!Send("SETGROUPSTATUS=" + flags)) {
        // A status report read in the wait filled the lists with its flags:
        // the operator's unsaved checks go back, for another "Save States".
        if (reloads != reloads_ && view_)
            view_->ShowChecks(exchanges, groups);
        Labels();
        return;
    }
    state_.ServerGroupStatus[0] = true;
    for (std::size_t i = 1; i < GroupCount; ++i)
        state_.ServerGroupStatus[i] = groups[i];
    // The labels read "Saved" only after the group command has gone out. A fresh status is then
    // requested, so the window shows what the server holds.
    saved_ = "Saved";
    Reload();
    WaitTicks(20);
    GetNamesAndStates1Click();
}

void ServerFilterClient::Button2Click(const std::array<bool, GroupCount>& groups)
{
    // The window now shows every exchange unchecked: saved only once sent.
    saved_ = "Not Saved";
    Button1Click(std::array<bool, ExchangeCount>{}, groups);
}

void ServerFilterClient::ActivateAll1Click()
{
    updating_ = "Not Updated";
    Labels();
    // On a down link only the label changes, and the local flags wait for the server's answer.
    if (!Send("RESETSERVER"))
        return;
    WaitTicks(20);
    GetNamesAndStates1Click();
}

bool ServerFilterClient::ExtractServerStatusData(const TThreadStringList& list)
{
    try {
        const std::vector<std::string> lines = [&list] {
            std::vector<std::string> v;
            for (int i = 0; i < list.Count(); ++i)
                v.push_back(list.Get(i));
            return v;
        }();
        const std::string dashes(27, '-');
        std::size_t first = 0;
        // Everything before the first line holding 27 dashes is header and is skipped.
        while (first < lines.size() && lines[first].find(dashes) == std::string::npos)
            ++first;
        bool maskRead = false;
        // The report's last line is never examined.
        for (std::size_t k = first; k + 1 < lines.size(); ++k) {
            const std::string& l = lines[k];
            if (l.starts_with("        EXCH")) {
                const std::size_t eq = l.find('=', 12);
                int32_t n = 0;
                // Numbers outside 1..64 and lines without '=' are skipped, so the status report's
                // line for exchange 0 changes nothing.
                if (eq == std::string::npos || !StrictTextToLong(l.substr(12, eq - 12), n) || n < 1 || n > 64)
                    continue;
                const auto i = static_cast<std::size_t>(n);
                // The name is read from column 17, at most 18 characters; a shorter line gives an
                // empty name.
                names_[i] = l.size() > 17 ? l.substr(17, 20).substr(0, 18) : std::string();
                state_.ServerExchStatus[i] = l.size() > 15 && l[15] == '1';
            } else if (l.starts_with("        GROUPMASK")) {
                for (std::size_t j = 1; j < GroupCount; ++j)
                    state_.ServerGroupStatus[j] = l.size() > 17 + j && l[17 + j] == '1';
                maskRead = true;
                // Without a window the flags are still stored, but the labels and the Save button
                // stay as they are.
                if (windowExists_) {
                    updating_ = "Updated";
                    saveEnabled_ = true;
                    Reload();
                }
            }
        }
        return maskRead;
    } catch (...) {
        // Any exception is logged and counts as no mask read.
        RecordException("ExtractServerStatusData", std::current_exception());
        return false;
    }
}

} // namespace kestova
