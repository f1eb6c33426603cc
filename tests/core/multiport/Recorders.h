#pragma once
// Doubles for the edges of the intake: a link that records what is sent and
// a store that records what it is given.

#include "core/ThreadStringList.h"
#include "core/multiport/ChannelFramer.h"
#include "core/store/ReportSink.h"

#include <string>
#include <vector>

namespace kestova::test {

class RecordingLink : public SourceLink {
public:
    void Send(std::string_view bytes) override { sent.emplace_back(bytes); }
    std::string All() const
    {
        std::string all;
        for (const auto& s : sent)
            all += s;
        return all;
    }
    std::vector<std::string> sent;
};

class RecordingSink : public ReportSink {
public:
    bool StoreBlocked() const override { return blocked; }
    void PutReportInFile(TThreadStringList& lines, uint8_t presetFlags) override
    {
        std::vector<std::string> report;
        for (int i = 0; i < lines.Count(); ++i)
            report.push_back(lines.Get(i));
        flags.push_back(presetFlags);
        if (returnEarly)
            return;  // a guard of the store: the list stays as it was
        reports.push_back(std::move(report));
        lines.Clear();
    }
    bool blocked = false;
    bool returnEarly = false;
    std::vector<std::vector<std::string>> reports;
    std::vector<uint8_t> flags;
};

inline std::vector<std::string> Lines(TThreadStringList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Get(i));
    return out;
}

} // namespace kestova::test
