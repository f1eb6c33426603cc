#pragma once
// The report handlers of the store's two chains that write statistics files
// for the statistics programs and hand reports over to the exchange command
// programs, and the start of those statistics programs. Each handler keeps
// its errors to itself (the error text names it), so the store goes on.

#include "analysis/HandlerReport.h"
#include "analysis/ReportMonitorWindow.h"
#include "core/Tables.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestova {

class ClassificationTables;
class Clock;
class SoundOutput;
struct ViewerSettings;

// Requests to the exchange command programs, sent later by the local message
// layer, one per tick, to the window of that title.
class CommandRequestSender {
public:
    virtual ~CommandRequestSender() = default;
    virtual void Send(const std::string& title, uint16_t code, uint32_t kind, const std::string& payload) = 0;
};

// Until the message layer is there: nothing is sent.
class NoCommandRequests final : public CommandRequestSender {
public:
    void Send(const std::string&, uint16_t, uint32_t, const std::string&) override {}
};

struct ReportHandlerParts {
    std::string DataDir;  // ends in "/"
    // The behaviour indicator's window changes some of them.
    ViewerSettings& Settings;
    const ExchangeNameList& ExchangeNames;
    // The lines of "Cmd7703List.txt" as the start-up read them.
    const std::vector<std::string>& Cmd7703List;
    CommandRequestSender& Sender;
    const Clock& ClockSource;
    // The report monitor's reading of stored reports; without tables there
    // is no monitor.
    const ClassificationTables* Tables = nullptr;
    std::function<bool()> ProgramClosing = {};
    std::function<void()> Beep = {};
    // The sounds of the behaviour indicator's warning; none: no indicator.
    SoundOutput* Sounds = nullptr;
    // What the report monitor window reaches of the view and the settings.
    MonitorWindowLinks MonitorLinks = {};
};

// The longest payload the receiver gets whole.
inline constexpr std::size_t kMaxRequestPayload = 255;

class ReportHandlers {
public:
    explicit ReportHandlers(ReportHandlerParts parts) : parts_(std::move(parts)) {}

    // Hourly statistics files (".H").
    void ExtractHourlyReport(const HandledReport& report);        // 168
    void ExtractGermanHourlyReport(const HandledReport& report);  // 4445
    void ExtractHourlyReportQXR(const HandledReport& report);     // 8362
    // Trunk-group (".T") and BSC (".B") statistics files.
    void ExtractSwissTKGReport(const HandledReport& report);  // 480
    void ExtractTKG7403Report(const HandledReport& report);   // 7403
    void ExtractBSC8361Report(const HandledReport& report);   // 8361
    // Hand-over files and command requests.
    void ExtractDisplayConn(const HandledReport& report);   // 1692
    void ExtractCallOverFlow(const HandledReport& report);  // 7703

    // Starts the statistics program found in the data folder (any case, with
    // or without ".exe") with the data folder as its one argument, detached,
    // without a shell. 0, or the error that stopped it.
    int StartStatisticsProgram(std::string_view programFile) const;

    const StatisticsFolders& Folders() const { return folders_; }

private:
    void HourlyReport(ReportView& view);
    void GermanHourlyReport(ReportView& view);
    void HourlyReportQXR(ReportView& view);
    void SwissTKGReport(ReportView& view);
    void TKG7403Report(ReportView& view);
    void BSC8361Report(ReportView& view);
    void DisplayConn(ReportView& view);
    void CallOverFlow(ReportView& view);

    // The day (or month) folder of a statistics date, as it exists on disk.
    std::string StatisticsFolder(const std::string& date, bool monthFolder) const;
    // yyyymmdd + kind + the exchange as two digits.
    static std::string StatisticsFileName(const std::string& date, char kind, const T_ReportIndex_rec& rec);
    bool Append(const std::string& date, bool monthFolder, char kind, const T_ReportIndex_rec& rec,
                const std::string& text, const std::string& headerIfNew = {});

    // The hand-over file of a report: a new file in the overflow folder, a
    // letter before the extension while the name is taken. Path is empty
    // when every name is taken; a file not written whole is removed again.
    struct HandoverFile {
        std::string Path;
        bool Written = false;
    };
    HandoverFile WriteHandoverFile(const ReportView& view, const std::string& folder, const char* extension) const;
    // Queues the command requests for the exchange's command program, in
    // order, unless the exchange has no line in the command list or a request
    // would arrive cut.
    void QueueCommands(const char* handler, const T_ReportIndex_rec& rec, const std::string& path,
                       const std::vector<std::string>& commands);
    std::string ExchangeName(const T_ReportIndex_rec& rec) const;

    ReportHandlerParts parts_;
    StatisticsFolders folders_;
};

// The fields f2..f6 of the command list line of an exchange; empty when the
// list has no line for it.
std::vector<std::string> CommandListFields(const std::vector<std::string>& list, const std::string& exchange);

// True when a value read from a report may stand in a man-machine command:
// no ";", ",", "=", ":", "|" and no control character.
bool SafeCommandValue(std::string_view value);

} // namespace kestova
