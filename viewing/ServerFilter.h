#pragma once
// The client side of the report server without its window: the commands a
// viewer sends on its main port to choose what another viewer's server
// forwards to it, and the reading of that server's status report.

#include "core/Tables.h"

#include <array>
#include <functional>
#include <string>

namespace kestova {

class TThreadStringList;
struct ServerState;

// What the filter window shows; each default does nothing.
class ServerFilterView {
public:
    virtual ~ServerFilterView() = default;
    // Names, flags and labels changed: the window fills its lists again.
    virtual void ReloadData() {}
    // Only the labels changed: the lists keep the operator's checks.
    virtual void ShowLabels() {}
    // The lists show these checks (index 0 unused) with the names as they are.
    virtual void ShowChecks(const std::array<bool, ExchangeCount>&, const std::array<bool, GroupCount>&) {}
};

// The main port as the client uses it.
struct ServerFilterLink {
    // A network main port with its link up.
    std::function<bool()> Up;
    std::function<void(const std::string&)> Send;
};

class ServerFilterClient {
public:
    ServerFilterClient(ServerState& state, ExchangeNameList& names, ServerFilterLink link);

    void SetView(ServerFilterView* view) { view_ = view; }
    // The window exists: a status report also updates it.
    void SetWindowExists(bool exists) { windowExists_ = exists; }

    // "Get Names and States".
    void GetNamesAndStates1Click();
    // "Save States": exchanges 1..64 and groups 1..40 as checked (index 0 unused).
    void Button1Click(const std::array<bool, ExchangeCount>& exchanges, const std::array<bool, GroupCount>& groups);
    // "De-Activate All": every exchange unchecked, the groups as checked.
    void Button2Click(const std::array<bool, GroupCount>& groups);
    // "Activate All".
    void ActivateAll1Click();
    // A check changed.
    void ExchangeList1ClickCheck() { saved_ = "Not Saved"; }

    // Reads a received status report (from its dashes line); true when its
    // group mask was read.
    bool ExtractServerStatusData(const TThreadStringList& lines);

    const std::string& UpdatingLabel() const { return updating_; }
    const std::string& SavedLabel() const { return saved_; }
    bool SaveEnabled() const { return saveEnabled_; }

private:
    bool Send(const std::string& text);
    void Reload();
    void Labels();

    ServerState& state_;
    ExchangeNameList& names_;
    ServerFilterLink link_;
    ServerFilterView* view_ = nullptr;
    bool windowExists_ = false;
    std::string updating_ = "Not updated";
    std::string saved_ = "Saved";
    bool saveEnabled_ = false;
    unsigned reloads_ = 0;
};

} // namespace kestova
