#pragma once
// Rewriting every file of one day into a fresh copy of its full size, so a
// day written report by report all day long ends up in one piece on disk.
// The copy replaces the file by an atomic rename while the file's lock is
// held, after the reports appended during the copy have been brought over,
// so a report stored meanwhile (by this viewer or by the collector) is
// never lost. The work is paced with tick waits to keep the disk load low.

#include "core/Tables.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kestova {

// Where the run shows what it does: the files to rewrite and the actions.
class DefragView {
public:
    virtual ~DefragView() = default;
    virtual void ClearLists() = 0;
    virtual void AddFile(const std::string& path) = 0;
    virtual void AddAction(const std::string& line) = 0;
    virtual void HideWindow() = 0;
};

struct DefragLinks {
    std::string DataDir;  // ends in "/"
    const ExchangeNameList& ExchangeNames;
    uint16_t& MonitorReloadCountdown;      // the report monitor reloads the day after a run
    std::function<bool()> ProgramClosing;  // the remaining files are skipped once it is true
};

class DefragEngine {
public:
    explicit DefragEngine(DefragLinks links) : links_(std::move(links)) {}

    // Rewrites every file of the day date (yyyymmdd): the day folder, its
    // numbered and named exchange sub-folders; leftover ".new" copies,
    // hidden files and anything but regular files are left alone.
    void Execute1(const std::string& date, DefragView& view);

    // The files Execute1 would rewrite, in order.
    std::vector<std::string> CollectFiles(const std::string& date) const;

private:
    void Rewrite(const std::string& path, DefragView& view);
    void Log(const std::string& line, DefragView& view);
    void LogFileOnly(const std::string& line);
    bool Closing() const { return links_.ProgramClosing && links_.ProgramClosing(); }

    DefragLinks links_;
    std::FILE* log_ = nullptr;
    std::vector<char> buffer_;
    std::vector<char> compare_;
};

} // namespace kestova
