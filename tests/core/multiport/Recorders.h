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
        kept = keep > 0;
        if (kept)
            --keep;  // a write that failed: the list stays to be offered again
        if (returnEarly || kept)
            return;  // a guard of the store: the list stays as it was
        reports.push_back(std::move(report));
        lines.Clear();
    }
    bool ReportKept() const override { return kept; }
    bool blocked = false;
    bool returnEarly = false;
    int keep = 0;  // offers to keep before storing
    bool kept = false;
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
