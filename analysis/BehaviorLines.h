#pragma once
// The behaviour indicator's live feed and its Current page: the SSF values
// and behaviour lines of RRN 35 reports, their pairing per exchange and
// quarter hour, the behaviour day file, the warning sound, the list a report
// server sends back ("BEHAVIOR OVERV"), zoom on one exchange, the threshold,
// and saving a list. GUI-free: the window draws the lists and calls the
// operations; the lists tell it when they change.

#include "analysis/AnalysisServices.h"
#include "analysis/BehaviorValues.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestova {

class ClassificationTables;
class SoundOutput;
struct ViewerSettings;

// One list of the window over its lines (owned elsewhere or by itself), with
// its selection and its limit.
class BehaviorList {
public:
    BehaviorList(std::vector<std::string>& lines, std::size_t limit) : lines_(lines), limit_(limit) {}
    BehaviorList(const BehaviorList&) = delete;
    BehaviorList& operator=(const BehaviorList&) = delete;

    const std::vector<std::string>& Lines() const { return lines_; }
    int Count() const { return static_cast<int>(lines_.size()); }
    // -1: none.
    int Selected() const { return selected_; }
    void Select(int index);
    void SelectLast() { Select(Count() - 1); }
    // Appends; over the limit the first line goes, the selection staying on
    // its line.
    void Add(std::string line);
    void Set(int index, std::string line);
    // Removes the line and selects the one now at its place, or the last.
    void Remove(int index);
    void Clear();
    // The newest line stays selected while the selection is among the last
    // 17 lines.
    void Follow();
    // Steps with every change of the lines, so a window redraws only the
    // lists that changed.
    uint64_t Version() const { return version_; }

private:
    std::vector<std::string>& lines_;
    std::size_t limit_;
    int selected_ = -1;
    uint64_t version_ = 0;
};

// The pairing of SSF values with their behaviour lines, per exchange and
// quarter hour ("hh:m" of the header) of one day, in waiting (an SSF value,
// or "???%" for a line that waits for its SSF).
// An SSF value arrives: when a line of its day waits, the latest line of lines whose
// date is the waiting stamp, whose "hh:m" is t and
// whose exchange is *exchangeName (any when null) gets the value in positions 53-55, and so
// does the latest such line of zoom at the waiting "hh:m"; the value waits
// when lines had none. True when a waiting line was looked for.
bool PairSsfValue(T_ExchValue_rec& waiting, const std::string& value3, const std::string& t, const std::string& quarter,
                  const std::string& stamp, const std::string* exchangeName, BehaviorList& lines, BehaviorList& zoom);
// A behaviour line arrives: its SSF part (positions 53-56); the waiting SSF
// of its day and quarter hour is taken, else the line waits.
std::string PairBehaviorLine(T_ExchValue_rec& waiting, const std::string& quarter, const std::string& stamp);

// The "hh:m" an SSF value pairs by: columns 35-38 of the report's first line
// when column 37 holds the colon, else empty.
std::string SsfQuarter(const std::string& firstLine);

// A whole behaviour line: positions 1-52 from timeLine and nameLine, the SSF
// part paired through waiting by timeLine's quarter hour, and the occupancy.
std::string MakeBehaviorLine(T_ExchValue_rec& waiting, const std::string& timeLine, const std::string& nameLine,
                             int64_t total, int64_t bhi, const T_ExchValue_rec& occupancy);

// What the window does for the indicator.
class BehaviorWindowView {
public:
    virtual ~BehaviorWindowView() = default;
    // Lines, selections, the zoom or the threshold changed: repaint.
    virtual void Refresh() = 0;
    // Shows the window and brings it to the front.
    virtual void ShowInFront() = 0;
    virtual void HideWindow() = 0;
};

struct BehaviorParts {
    std::string DataDir;  // ends in "/"
    // BehaviorAlarmValue, PlaySound and BehaviorBringToFront change from the
    // window.
    ViewerSettings& Settings;
    const ExchangeNameList& ExchangeNames;
    const ClassificationTables& Tables;  // sound 9 is the warning's wave
    SoundOutput& Sounds;
    // The subsystem's state this part writes: the lines the report server
    // sends on, and the beeps of the 500-ms timer.
    std::vector<std::string>& BehaviorBox;
    int& BeepCycle;
    // Written by the VLR occupancy handler; read here.
    const std::array<T_ExchValue_rec, ExchangeCount>& VlrOccupancy;
    // Whether the indicator's window exists; lines are made only then.
    std::function<bool()> WindowOpen = {};
};

// List modes: which list the window shows and Save writes.
enum BehaviorListMode { kCurrentList = 0, kZoomList = 1, kReloadList = 2, kReloadZoomList = 3 };

class BehaviorIndicator {
public:
    static constexpr std::size_t kBehaviorBoxLimit = 3000;
    static constexpr std::size_t kZoomBoxLimit = 500;

    explicit BehaviorIndicator(BehaviorParts parts);

    // --- Window life (the window exists while BehaviorValues is on) ---
    // The drawing window; null while none is shown (tests, headless).
    void SetView(BehaviorWindowView* view) { view_ = view; }

    // --- Store handlers ---
    // The SSF and behaviour-line steps of an RRN 35 report; index is what
    // the KPI step counted in it (none: no behaviour line).
    void GetBehaviorValues(const HandledReport& report, const std::optional<BehaviorIndex>& index);
    // An RRN 11 "BEHAVIOR OVERV" list of another viewer replaces the lines.
    void ExtractBHIData(const std::vector<std::string>& lines);

    // --- Current page ---
    BehaviorList& BehaviorBox() { return behaviorBox_; }
    BehaviorList& ZoomBox1() { return zoomBox1_; }
    bool Zoomed() const { return mode_ == kZoomList; }
    // Zooms on the selected line's exchange; false when none is selected.
    bool Zoom();
    void UnZoom();
    // The threshold spin: 10..100.
    void ThresholdUp();
    void ThresholdDown();
    int Threshold() const;
    // Stops the beeps and the wave.
    void StopSound();
    // Hide: the last line selected, the sound stopped (the pop-up's blink
    // class is the window's to clear).
    void Hide();
    // The pending value per exchange: an SSF waiting for its line, or "???%"
    // for a line waiting for its SSF.
    const T_ExchValue_rec& QuarterHourValue(int exchange) const { return quarterHourValue_.at(exchange); }

    int ListMode() const { return mode_; }
    void SetListMode(int mode) { mode_ = mode; }

    // Repaints the window; shows it in front.
    void Changed();
    void BringToFront();

    // Plays the warning: the wave of sound 9 when it exists, else the
    // 500-ms timer's beeps.
    void Warn();

private:
    void SsfStep(const ReportView& view, int exchange);
    void LineStep(const ReportView& view, int exchange, const BehaviorIndex& index);
    BehaviorParts p_;
    BehaviorWindowView* view_ = nullptr;
    std::array<T_ExchValue_rec, ExchangeCount> quarterHourValue_{};
    std::vector<std::string> zoomLines_;
    BehaviorList behaviorBox_;
    BehaviorList zoomBox1_;
    std::string zoomExchange_;
    int mode_ = kCurrentList;
    StatisticsFolders folders_;
};

// Writes lines to path in the form of the behaviour day file, CR LF after
// each, appending or replacing. False when the file could not be written.
bool SaveBehaviorList(const std::vector<std::string>& lines, const std::string& path, bool append);

} // namespace kestova
