#include "viewing/DdeInterface.h"

#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "core/store/Housekeeping.h"
#include "platform/ErrorLog.h"
#include "platform/LocalMessages.h"
#include "platform/Paths.h"
#include "platform/ScopedFlag.h"
#include "viewing/ViewState.h"

namespace kestova {

std::array<std::string, 10> MacroWords(const std::string& macro, bool upper)
{
    const std::string line = macro.substr(0, macro.find_first_of("\r\n"));
    std::array<std::string, 10> w;
    std::size_t n = 0, i = 0;
    while (n < w.size()) {
        i = line.find_first_not_of(" ,", i);
        if (i == std::string::npos)
            break;
        const std::size_t end = line.find_first_of(" ,", i);
        const std::string word = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
        w[n++] = upper ? UpperStr(word) : word;
        if (end == std::string::npos)
            break;
        i = end;
    }
    return w;
}

namespace {

// The target as this file system spells it: an acknowledgement carried out
// here as a COPY has its words upper-cased, and a requester need not know
// the spelling. Existing folders and an existing file are found whatever
// their case; a new file gets the name as given.
std::string ExistingSpelling(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    if (target.empty() || target[0] != '/' || slash + 1 == target.size())
        return target;
    const std::string folder = slash == 0 ? "/" : ResolvePathNoCase("/", target.substr(1, slash));
    const std::string name = target.substr(slash + 1);
    return FindPathNoCase(folder, name).value_or(IncludeTrailingSlash(folder) + name);
}

} // namespace

bool DdeInterface::TopicAccepted(const std::string& topic) const
{
    return UpperStr(topic) == UpperStr(KestovaTopicName);
}

bool DdeInterface::KestovaTopicExecuteMacro(const std::string& macro)
{
    try {
        const auto w = MacroWords(macro, true);
        if (w[0] == "IDENTITY") {
            replyService_ = w[1];
            replyTopic_ = w[2];
            replyItem_ = w[3];
            std::string text = w[4];
            if (!w[5].empty())
                text += " " + w[5];
            for (int i = 6; i < 10; ++i)
                if (!w[i].empty())
                    text += "," + w[i];
            xEdit_ = {text};
            ++identities_;
            return true;
        }
        if (w[0] == "COPY") {
            if (l_.Copy.CopyActive())
                return true;  // one copy at a time; the request is dropped
            // The target's name keeps the case it was given in.
            return Copy(w, MacroWords(macro, false));
        }
    } catch (...) {
        ddeBusy_ = false;
        RecordException("KestovaTopicExecuteMacro", std::current_exception());
        return false;
    }
    return true;
}

bool DdeInterface::Copy(const std::array<std::string, 10>& w, const std::array<std::string, 10>& asGiven)
{
    // A walk through the index lets events in, this request among them: the
    // filter and exchange set here would be the walk's from then on.
    if (l_.View.GetReportBusy)
        return false;
    // A filter or exchange outside the tables, a day that is no date, or a
    // target name too long, fails the macro before anything is changed.
    const int32_t filter = TextToLong(w[6]);
    const int32_t exchange = TextToLong(w[7]);
    if (filter < 0 || filter >= FilterCount || exchange < 0 || exchange > 64)
        return false;
    // A day that is no date would find nothing: the target would be emptied
    // and the copy told done.
    if (!IsEightDigitDate(w[2]) || !IsEightDigitDate(w[4]))
        return false;
    // The name is taken whole or not at all: cut short it would be another
    // file, and the target is overwritten without asking.
    if (asGiven[1].size() > 255)
        return false;

    ScopedFlag busy(ddeBusy_);
    DdeCopyRequest r;
    r.CopyTarget = ExistingSpelling(asGiven[1]);
    r.CopyFromDate = w[2].substr(0, 8);
    r.CopyFromTime = w[3].substr(0, 6);
    r.CopyToDate = w[4].substr(0, 8);
    r.CopyToTime = w[5].substr(0, 6);
    ViewState& v = l_.View;
    v.CurrentFilter = static_cast<uint8_t>(filter);
    v.CurrentFilterMask = filter == 0 ? std::string(40, '1') : l_.Tables.FilterTable[filter].Mask.substr(0, 60);
    v.CurrentExchange = static_cast<uint8_t>(exchange);
    r.CopyCompressed = w[8] == "TRUE";
    const int16_t chars = TextToWord(w[9]);
    r.CharsPerLine = chars < 40 ? 80 : chars;
    r.CutLongLines = !w[9].empty();

    if (v.SearchFlag || v.SearchMode) {
        if (l_.HideSearchWindow)
            l_.HideSearchWindow();
        v.SearchFlag = false;
        v.SearchMode = false;
    }
    ddeCopyRequested_ = 1;
    DdeCopyStart start = DdeCopyStart::TargetFailed;
    try {
        start = l_.Copy.StartCopyToFileFromDDE(r, [this](bool completed) { completed ? CopyEnded() : CopyAborted(); });
    } catch (...) {
        RecordException("StartCopyToFileFromDDE", std::current_exception());
    }
    // Nothing to copy: the empty file is the answer, at once, rather than
    // leaving the acknowledgement to whichever copy ends next. It goes out
    // after this macro's answer: the requester may serve its own service
    // only once that answer has come.
    // Another IDENTITY or COPY in the same read may have come by then: the
    // answer keeps the target and text of its own request, and leaves the
    // later request's target and pending end alone.
    const uint32_t copyNo = ++copies_;
    if (start != DdeCopyStart::Started) {
        const bool ended = start == DdeCopyStart::NothingFound;
        const auto acknowledge = [this, ended, copyNo, identityNo = identities_, service = replyService_,
                                  topic = replyTopic_,
                                  text = ended ? xEdit_ : std::vector<std::string>{"Kestova CopyAborted"}] {
            if (copyNo == copies_ && identityNo == identities_) {
                ended ? CopyEnded() : CopyAborted();
                return;
            }
            if (copyNo == copies_)
                ddeCopyRequested_ = 0;
            if (identityNo == identities_)
                xEdit_ = text;
            try {
                if (Deliver(service, topic, text) && identityNo == identities_) {
                    replyService_.clear();
                    replyTopic_.clear();
                    replyItem_.clear();
                }
            } catch (...) {
                RecordException("SendAcknowledge", std::current_exception());
            }
        };
        if (l_.Later)
            l_.Later(acknowledge);
        else
            acknowledge();
    }
    return true;
}

bool DdeInterface::KestovaItemPokeData(const std::string& item, const std::string& data)
{
    if ((l_.ProgramClosing && l_.ProgramClosing()) || UpperStr(item) != UpperStr(KestovaItemName))
        return false;
    edit1_ = data;
    if (l_.ItemChanged)
        l_.ItemChanged(edit1_);
    return true;
}

bool DdeInterface::ItemData(const std::string& item, std::string& data) const
{
    if (UpperStr(item) != UpperStr(KestovaItemName))
        return false;
    data = edit1_;
    return true;
}

void DdeInterface::CopyEnded()
{
    if (ddeCopyRequested_)
        SendAcknowledge();
}

void DdeInterface::CopyAborted()
{
    if (!ddeCopyRequested_)
        return;
    xEdit_ = {"Kestova CopyAborted"};
    SendAcknowledge();
}

void DdeInterface::SendAcknowledge()
{
    try {
        ddeCopyRequested_ = 0;
        if (!Deliver(replyService_, replyTopic_, xEdit_))
            return;  // the target stays for a later acknowledgement
        replyService_.clear();
        replyTopic_.clear();
        replyItem_.clear();
    } catch (...) {
        RecordException("SendAcknowledge", std::current_exception());
    }
}

void DdeInterface::ExecuteOwn(const std::string& text)
{
    PostOwn(l_.Later, text);
}

void DdeInterface::PostOwn(const std::function<void(std::function<void()>)>& post, const std::string& text)
{
    auto execute = [this, text] {
        // A view walk lets this in while it runs, and would refuse the COPY:
        // nobody else would hear of it, so it waits for the walk to end,
        // trying once a tick; an immediate retry keeps the event loop awake.
        if (l_.View.GetReportBusy && l_.Later) {
            PostOwn(l_.AfterTick ? l_.AfterTick : l_.Later, text);
            return;
        }
        KestovaTopicExecuteMacro(text);
    };
    if (post)
        post(std::move(execute));
    else
        execute();
}

bool DdeInterface::Deliver(const std::string& service, const std::string& topic, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    // Our own endpoint is served by this thread: a connection to it would
    // wait for an answer that cannot come until the time-out.
    if (l_.IsOwnService && l_.IsOwnService(service)) {
        if (!TopicAccepted(topic))
            return false;
        ExecuteOwn(text);
        return true;
    }
    DdeConversation client(l_.MessageFolder, l_.TimeoutMs);
    if (!client.Connect(service, topic))
        return false;
    // A requester may work on its macro for long; the viewer does not
    // wait for it.
    client.ExecuteNoWait(text);
    return true;
}

} // namespace kestova
