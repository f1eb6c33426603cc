#pragma once
// Recording stand-ins for what surrounds the main port: the report store,
// the status panels and terminal, and the port selection dialog.

#include "core/ThreadStringList.h"
#include "core/port/PortHooks.h"
#include "core/store/ReportSink.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kestova::test {

class RecordingSink final : public ReportSink {
public:
    struct Stored {
        std::vector<std::string> lines;
        uint8_t flags;
    };

    bool StoreBlocked() const override { return blocked; }
    bool ReportKept() const override { return keptLast; }

    // Keeps the store's own guards: a busy store or a report of two lines
    // or fewer leaves the list as it is. While keep counts, a report is kept
    // in its list as if its write had failed.
    void PutReportInFile(TThreadStringList& lines, uint8_t presetFlags) override
    {
        ++calls;
        keptLast = false;
        if (blocked || lines.Count() <= 2)
            return;
        if (keep > 0) {
            --keep;
            keptLast = true;
            return;
        }
        Stored report{{}, presetFlags};
        for (int i = 0; i < lines.Count(); ++i)
            report.lines.push_back(lines.Get(i));
        reports.push_back(std::move(report));
        lines.Clear();
    }

    bool blocked = false;
    int keep = 0;
    bool keptLast = false;
    int calls = 0;
    std::vector<Stored> reports;
};

class RecordingDisplay final : public PortDisplay {
public:
    void SetStatusPanel(int panel, const std::string& text) override
    {
        panels.at(static_cast<std::size_t>(panel)) = text;
        if (panel == 2)
            panel2History.push_back(text);
    }
    void WriteTerminal(const std::string& text) override { terminal += text; }
    void SetTerminalActive(bool on) override { active = on; }
    void ShowTerminal() override { shown = true; }
    void RepaintTerminal() override { ++repaints; }
    void RefreshStatus() override { ++statusRefreshes; }

    std::array<std::string, 3> panels;
    std::vector<std::string> panel2History;
    std::string terminal;
    bool active = false;
    bool shown = false;
    int repaints = 0;
    int statusRefreshes = 0;
};

class ScriptedSelector final : public PortSelector {
public:
    std::optional<std::string> SelectPort(const std::vector<std::string>& ports) override
    {
        offered.push_back(ports);
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<std::optional<std::string>> answers;
    std::vector<std::vector<std::string>> offered;
};

} // namespace kestova::test
