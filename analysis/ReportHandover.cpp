// Report hand-over files in the call-overflow folder and the command
// requests that announce them to the exchange's command program.

#include "analysis/ReportHandlers.h"

#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "platform/Clock.h"
#include "platform/CopyDataBlock.h"
#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/FolderPath.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kestova {

namespace {

// The exchange name as part of a file name: it must not lead elsewhere.
std::string FileNamePart(std::string name)
{
    for (char& c : name) {
        if (c == '/' || static_cast<unsigned char>(c) < 32 || c == 127)
            c = '_';
    }
    return name;
}

// yyyymmddhhmmnnss: the minute stands twice, as the command programs expect.
std::string HandoverStamp(const QDateTime& now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d%02d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                  t.minute(), t.second());
    return buf;
}

// Names a second's hand-overs can take after the first: "A" to "Z", then
// "AA" to "ZZ".
constexpr int kHandoverNames = 26 + 26 * 26;

// The letters of the n-th further hand-over of a second, n from 1.
std::string HandoverLetters(int n)
{
    std::string letters;
    for (; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

// The hand-over folder with its final "/". A relative one lies in the data
// folder: the viewer's current folder is no place anyone chose, and the
// command program, told a relative name, would look in its own.
std::string OverflowFolder(const ViewerSettings& settings, const std::string& dataDir)
{
    const std::string& folder = settings.CallOverFlowDir;
    return IncludeTrailingSlash(folder.starts_with('/') ? folder : dataDir + folder);
}

} // namespace

bool SafeCommandValue(std::string_view value)
{
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || c == ';' || c == ',' || c == '=' || c == ':' || c == '|')
            return false;
    }
    return true;
}

std::vector<std::string> CommandListFields(const std::vector<std::string>& list, const std::string& exchange)
{
    for (const std::string& line : list) {
        if (TrimStr(line.substr(0, line.find('|'))) != exchange)
            continue;
        // Fields by their place: an empty one must not move the window
        // title onto another field.
        std::vector<std::string> fields;
        std::size_t at = line.find('|');
        for (int n = 2; n <= 6; ++n) {
            if (at == std::string::npos) {
                fields.emplace_back();
                continue;
            }
            const std::size_t end = line.find('|', at + 1);
            fields.push_back(line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
            at = end;
        }
        return fields;
    }
    return {};
}

std::string ReportHandlers::ExchangeName(const T_ReportIndex_rec& rec) const
{
    return rec.Exchange < parts_.ExchangeNames.size() ? TrimStr(parts_.ExchangeNames[rec.Exchange]) : std::string();
}

ReportHandlers::HandoverFile ReportHandlers::WriteHandoverFile(const ReportView& view, const std::string& folder,
                                                               const char* extension) const
{
    std::string text;
    for (const std::string& line : view.ListLines())
        text += line + "\r\n";
    const std::string exchange = view.Rec.Exchange == 0 ? "UnKnownExchange" : FileNamePart(ExchangeName(view.Rec));
    const std::string base = folder + exchange + "_" + HandoverStamp(parts_.ClockSource.Now());
    const std::string first = base + extension;
    // A second hand-over in the same second gets a letter before the
    // extension; a burst past "Z" goes on with "AA" to "ZZ".
    for (int n = 0; n <= kHandoverNames; ++n) {
        const std::string path = n == 0 ? first : base + HandoverLetters(n) + extension;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            LastIoResult = static_cast<int16_t>(errno);
            return {path, false};
        }
        const bool written = WriteAll(fd, text.data(), text.size());
        const int writeErrno = errno;
        const bool ok = ::close(fd) == 0 && written;
        LastIoResult = ok ? 0 : static_cast<int16_t>(written ? EIO : writeErrno);
        // Part of a report would be read as the whole of it.
        if (!ok)
            ::unlink(path.c_str());
        return {path, ok};
    }
    // Every name is taken: a request would name another report's file.
    LastIoResult = EEXIST;
    return {};
}

void ReportHandlers::QueueCommands(const char* handler, const T_ReportIndex_rec& rec, const std::string& path,
                                   const std::vector<std::string>& commands)
{
    const std::string exchange = ExchangeName(rec);
    const std::vector<std::string> f = CommandListFields(parts_.Cmd7703List, exchange);
    // No line, or no window named: no program of ours to tell.
    if (f.empty() || f[2].empty())
        return;
    std::vector<std::string> payloads;
    for (const std::string& command : commands) {
        payloads.push_back(exchange + "|" + path + "|" + f[0] + "|" + f[1] + "|" + f[3] + "|" + f[4] + "|" + command);
        if (payloads.back().size() > kMaxRequestPayload) {
            // The receiver would get a cut command; the pair goes together or not at all.
            ErrorText().Set(std::string(handler) + "+ request longer than 255 characters");
            return;
        }
    }
    for (const std::string& payload : payloads)
        parts_.Sender.Send(f[2], 2, CommandMessage, payload);
}

void ReportHandlers::ExtractDisplayConn(const HandledReport& report)
{
    RunHandler("ExtractDisplayConn", report, [this](ReportView& v) { DisplayConn(v); });
}

void ReportHandlers::DisplayConn(ReportView& v)
{
    if (parts_.Settings.CallOverFlowDir.empty())
        return;
    bool marked = false;
    bool enFound = false;
    std::string en;
    std::string nbr;
    for (const std::string& line : v.ListLines()) {
        if ((line.find("CLF FLAG         =") != std::string::npos ||
             line.find("CLB FLAG         =") != std::string::npos) &&
            Cut(line, 32, 2) != "NO")
            marked = true;
        if (!enFound && line.find("EN PHYS (LOG)    =") != std::string::npos) {
            enFound = true;
            en = Cut(line, 32, 6);
            nbr = TrimStr(Cut(line, 50, 10));
        }
    }
    // EN keeps its six columns as they stand; blank ones are none.
    if (!marked || TrimStr(en).empty() || nbr.empty() || v.Rec.Exchange == 0)
        return;
    const std::string folder = OverflowFolder(parts_.Settings, parts_.DataDir);
    CreateKestovaPath(folder);
    const HandoverFile file = WriteHandoverFile(v, folder, ".rls");
    if (file.Path.empty()) {
        ErrorText().Set("ExtractDisplayConn+ no free hand-over file name");
        return;
    }
    // A request names a file the command program reads: only a whole one.
    if (!file.Written) {
        ErrorText().Set("ExtractDisplayConn+ " + file.Path + " not written");
        return;
    }
    if (!SafeCommandValue(en) || !SafeCommandValue(nbr)) {
        ErrorText().Set("ExtractDisplayConn+ EN or NBR unfit for a command");
        return;
    }
    QueueCommands("ExtractDisplayConn", v.Rec, file.Path,
                  {"DISABLE:SBLTYPE=SLIF,WTC=0,NA=" + en + ",NBR=" + nbr + ";",
                   "INIT:SBLTYPE=SLIF,NA=" + en + ",NBR=" + nbr + ";"});
}

void ReportHandlers::ExtractCallOverFlow(const HandledReport& report)
{
    RunHandler("ExtractCallOverFlow", report, [this](ReportView& v) { CallOverFlow(v); });
}

void ReportHandlers::CallOverFlow(ReportView& v)
{
    if (parts_.Settings.CallOverFlowDir.empty())
        return;
    const std::string folder = OverflowFolder(parts_.Settings, parts_.DataDir);
    CreateKestovaPath(folder);
    const HandoverFile file = WriteHandoverFile(v, folder, ".flw");
    std::string en;
    for (const std::string& line : v.ListLines()) {
        if (line.find("ORG/INC EN      :") != std::string::npos)
            en = TrimStr(Cut(line, 26, 14));
    }
    if (en.empty() || v.Rec.Exchange == 0)
        return;
    if (file.Path.empty()) {
        ErrorText().Set("ExtractCallOverFlow+ no free hand-over file name");
        return;
    }
    if (!file.Written) {
        ErrorText().Set("ExtractCallOverFlow+ " + file.Path + " not written");
        return;
    }
    if (!SafeCommandValue(en)) {
        ErrorText().Set("ExtractCallOverFlow+ EN unfit for a command");
        return;
    }
    QueueCommands("ExtractCallOverFlow", v.Rec, file.Path, {"DISPLAY-CONN:EN=" + en + ";"});
}

} // namespace kestova
