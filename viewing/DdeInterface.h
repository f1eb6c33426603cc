#pragma once
// The viewer as a DDE server (service "Kestova", topic KestovaTopic, item
// KestovaItem): IDENTITY names where and what to acknowledge, COPY has a
// period of stored reports copied to a file through the copy queue, and the
// item holds the text last poked. The acknowledgement is executed on the
// requester's service and topic when the copy ends or is aborted.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kestova {

class ClassificationTables;
struct ViewState;

constexpr const char* KestovaTopicName = "KestovaTopic";
constexpr const char* KestovaItemName = "KestovaItem";

// W1..W10 of a macro's first line: split at runs of blanks and commas;
// missing words are empty. upper: the words upper-cased.
std::array<std::string, 10> MacroWords(const std::string& macro, bool upper);

// A COPY request as the copy queue takes it. The view's filter and exchange
// are set in the view state before the copy is started.
struct DdeCopyRequest {
    std::string CopyTarget;
    std::string CopyFromDate, CopyFromTime, CopyToDate, CopyToTime;
    bool CopyCompressed = false;
    int16_t CharsPerLine = 80;
    bool CutLongLines = false;
};

enum class DdeCopyStart {
    Started,       // the idle pass works the queue off; an end hook follows
    NothingFound,  // the target was made empty; no copy runs
    TargetFailed,  // the target could not be made; no copy runs
};

// The copy queue as the DDE request uses it.
class DdeCopyQueue {
public:
    virtual ~DdeCopyQueue() = default;
    virtual bool CopyActive() const = 0;
    // The period walk of the request, the target always made anew. After
    // Started, ended is called once when the copy ends (true) or is aborted
    // or fails (false).
    virtual DdeCopyStart StartCopyToFileFromDDE(const DdeCopyRequest& request, std::function<void(bool completed)> ended) = 0;
};

struct DdeLinks {
    // Folder of the local message endpoints.
    std::string MessageFolder;
    DdeCopyQueue& Copy;
    ViewState& View;
    const ClassificationTables& Tables;
    std::function<bool()> ProgramClosing;
    // Hides the search window and sends it to the back.
    std::function<void()> HideSearchWindow;
    // The item's data changed: advise links are told.
    std::function<void(const std::string& data)> ItemChanged;
    int TimeoutMs = 5000;
    // Runs f once the event loop is back, after the request at hand has been
    // answered; empty: at once.
    std::function<void(std::function<void()> f)> Later = nullptr;
    // Whether the named service is the one this viewer serves itself.
    std::function<bool(const std::string& service)> IsOwnService = nullptr;
    // Runs f a tick later; empty: as Later.
    std::function<void(std::function<void()> f)> AfterTick = nullptr;
};

class DdeInterface {
public:
    explicit DdeInterface(DdeLinks links) : l_(std::move(links)) {}

    // The DDE endpoint's handlers.
    bool TopicAccepted(const std::string& topic) const;
    // IDENTITY and COPY; false when the macro failed.
    bool KestovaTopicExecuteMacro(const std::string& macro);
    bool KestovaItemPokeData(const std::string& item, const std::string& data);
    // The item's data: the text last poked.
    bool ItemData(const std::string& item, std::string& data) const;

    // The copy queue's hooks at the end of a copy and at its abort.
    void CopyEnded();
    void CopyAborted();
    // Executes the acknowledgement on the stored target.
    void SendAcknowledge();

    // Written by KestovaTopicExecuteMacro; the view keys refuse to act
    // while it is set.
    bool DdeBusy() const { return ddeBusy_; }
    bool DdeCopyRequested() const { return ddeCopyRequested_ != 0; }
    const std::string& DdeReplyService() const { return replyService_; }
    const std::string& DdeReplyTopic() const { return replyTopic_; }
    const std::string& DdeReplyItem() const { return replyItem_; }
    const std::vector<std::string>& XEdit() const { return xEdit_; }

private:
    bool Copy(const std::array<std::string, 10>& w, const std::array<std::string, 10>& asGiven);
    // Carries out a macro addressed to this viewer's own service.
    void ExecuteOwn(const std::string& text);
    void PostOwn(const std::function<void(std::function<void()>)>& post, const std::string& text);
    // Executes lines on service and topic; false when it could not connect.
    bool Deliver(const std::string& service, const std::string& topic, const std::vector<std::string>& lines);

    DdeLinks l_;
    bool ddeBusy_ = false;
    uint16_t ddeCopyRequested_ = 0;
    uint32_t copies_ = 0, identities_ = 0;  // COPY and IDENTITY macros seen
    std::string replyService_, replyTopic_, replyItem_;
    std::vector<std::string> xEdit_;  // the acknowledgement's lines
    std::string edit1_;               // the item's data
};

} // namespace kestova
