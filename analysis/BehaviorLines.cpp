/*
 * Keeps the behaviour indicator's lists and builds its lines from behaviour reports. BehaviorList
 * is a capped list with a version and a selection; the indicator owns two of them, the main box
 * over the shared BehaviorBox and the zoom box, which repeats the lines of one exchange. For each
 * report, GetBehaviorValues first runs the SSF step, which pairs the SSF percentage with the
 * exchange's slot in quarterHourValue_. Then, given a behaviour index and an open window, it runs
 * the line step, which builds a line, appends it to the day file and adds it to the boxes. Pairing
 * works both ways: whichever of value and line arrives first waits in the slot for the other.
 */
#include "analysis/BehaviorLines.h"

#include "core/Settings.h"
#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "platform/AtomicFile.h"
#include "platform/FileIo.h"
#include "platform/SoundOutput.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestova {

namespace {

// One pairing slot per exchange, indexed by the exchange number.
constexpr std::size_t kQuarterCount = ExchangeCount;

bool ValidExchange(int exchange)
{
    // Accepts 0..ExchangeCount-1; the result also guards the quarterHourValue_ and VlrOccupancy
    // indexing.
    return exchange >= 0 && static_cast<std::size_t>(exchange) < kQuarterCount;
}

// Columns 35-38 of the header: "hh:m", the hour and the tens of the minutes.
std::string QuarterOf(const std::string& header)
{
    return Cut(header, 35, 4);
}

// The zoom list: every line of the exchange, the last one selected.
void FillZoom(const BehaviorList& lines, const std::string& exchange, BehaviorList& zoom)
{
    // The exchange is matched on the line's 18-character field at column 21, the same field Zoom
    // reads.
    zoom.Clear();
    for (const std::string& line : lines.Lines()) {
        if (Cut(line, 21, 18) == exchange)
            zoom.Add(line);
    }
    zoom.SelectLast();
}

} // namespace

// --- BehaviorList ------------------------------------------------------------

void BehaviorList::Select(int index)
{
    // An index outside 0..Count()-1 leaves nothing selected.
    selected_ = index >= 0 && index < Count() ? index : -1;
}

void BehaviorList::Add(std::string line)
{
    // Lines over the limit are dropped from the front, and the selection moves down with them so
    // it stays on the same line. For example, with limit 3, lines a b c and c selected (2), adding
    // d drops a and leaves c selected at 1; had a been selected, the selection becomes -1.
    ++version_;
    lines_.push_back(std::move(line));
    while (lines_.size() > limit_) {
        lines_.erase(lines_.begin());
        if (selected_ >= 0)
            --selected_;
    }
}

void BehaviorList::Set(int index, std::string line)
{
    // at() throws std::out_of_range for a bad index, and then the version is not bumped.
    lines_.at(static_cast<std::size_t>(index)) = std::move(line);
    ++version_;
}

void BehaviorList::Remove(int index)
{
    // A bad index is ignored, without a version change.
    if (index < 0 || index >= Count())
        return;
    lines_.erase(lines_.begin() + index);
    ++version_;
    // The selection moves to the line that took the removed place, or to the new last line.
    // Removing the only line gives min(0, -1) = -1.
    selected_ = std::min(index, Count() - 1);
}

void BehaviorList::Clear()
{
    lines_.clear();
    ++version_;
    selected_ = -1;
}

void BehaviorList::Follow()
{
    // The selection jumps to the last line only when it sits within the last 17 lines. With 30
    // lines, 13..29 jump while -1 does not; with 10 lines, even -1 is above -8 and jumps.
    if (selected_ > Count() - 18)
        SelectLast();
}

// --- Pairing -----------------------------------------------------------------

bool PairSsfValue(T_ExchValue_rec& waiting, const std::string& value3, const std::string& t, const std::string& quarter,
                  const std::string& stamp, const std::string* exchangeName, BehaviorList& lines, BehaviorList& zoom)
{
    // A line of another day waiting at the same quarter hour is not this
    // value's line.
    if (waiting.Value != "???%" || waiting.Stamp != stamp) {
        // No line is waiting for a value on this day, so the value waits in the slot for the line
        // of its quarter. False tells the caller there is nothing to redraw.
        waiting = {quarter, stamp, value3};
        return false;
    }
    // Exchange 0 passes no name, and then a line of any exchange matches.
    const std::string name = exchangeName ? TrimStr(*exchangeName) : std::string();
    const auto fill = [&](BehaviorList& box, const std::string& at) {
        // Searches newest first and changes only the first line that matches the day and quarter.
        for (int i = box.Count() - 1; i >= 0; --i) {
            const std::string& line = box.Lines()[static_cast<std::size_t>(i)];
            if (Cut(line, 1, 10) == waiting.Stamp && Cut(line, 13, 4) == at &&
                (!exchangeName || TrimStr(Cut(line, 22, 18)) == name)) {
                std::string changed = line;
                // Pads to 55 characters so that zero-based positions 52..54 exist before the value
                // is written there.
                changed.resize(std::max<std::size_t>(changed.size(), 55), ' ');
                changed.replace(52, 3, value3);
                box.Set(i, std::move(changed));
                return true;
            }
        }
        return false;
    };
    const bool found = fill(lines, t);
    // The zoom box is matched on the quarter saved with the line, while the main box uses t from
    // the SSF list; a miss in the zoom box changes nothing.
    fill(zoom, waiting.Time);
    // On a hit the slot empties. On a miss the value waits with this report's quarter and day, and
    // true still asks for a redraw.
    waiting = found ? T_ExchValue_rec() : T_ExchValue_rec{quarter, stamp, value3};
    return true;
}

std::string PairBehaviorLine(T_ExchValue_rec& waiting, const std::string& quarter, const std::string& stamp)
{
    if (waiting.Time != quarter || waiting.Stamp != stamp) {
        waiting = {quarter, stamp, "???%"};
        return SsfPart({});
    }
    // The value came first: it goes into the line and the slot empties.
    const std::string part = SsfPart(waiting.Value);
    waiting = {};
    return part;
}

std::string SsfQuarter(const std::string& firstLine)
{
    // Without ':' at column 37 the quarter is empty, and then no line matches in PairSsfValue.
    return Cut(firstLine, 37, 1) == ":" ? Cut(firstLine, 35, 4) : std::string();
}

std::string MakeBehaviorLine(T_ExchValue_rec& waiting, const std::string& timeLine, const std::string& nameLine,
                             int64_t total, int64_t bhi, const T_ExchValue_rec& occupancy)
{
    std::string line = BehaviorLineStart(timeLine, nameLine, total, bhi);
    // The quarter comes from columns 35-38 and the day stamp from 10 characters at column 23 of
    // the same header.
    line += PairBehaviorLine(waiting, QuarterOf(timeLine), Cut(timeLine, 23, 10));
    line += OccupancyPart(occupancy);
    return line;
}

// --- BehaviorIndicator -------------------------------------------------------

BehaviorIndicator::BehaviorIndicator(BehaviorParts parts)
    : p_(std::move(parts)), behaviorBox_(p_.BehaviorBox, kBehaviorBoxLimit), zoomBox1_(zoomLines_, kZoomBoxLimit)
{
}

void BehaviorIndicator::Changed()
{
    if (view_)
        view_->Refresh();
}

void BehaviorIndicator::BringToFront()
{
    if (view_)
        view_->ShowInFront();
}

void BehaviorIndicator::GetBehaviorValues(const HandledReport& report, const std::optional<BehaviorIndex>& index)
{
    RunHandler("GetBehaviorValues", report, [&](ReportView& view) {
        const int exchange = view.Rec.Exchange;
        const int listCount = static_cast<int>(view.ListLines().size());
        const int effective = std::min<int>(view.Rec.Lines, listCount);
        if (effective <= 17 || !ValidExchange(exchange))
            return;
        SsfStep(view, exchange);
        if (index && p_.WindowOpen && p_.WindowOpen())
            LineStep(view, exchange, *index);
    });
}

void BehaviorIndicator::SsfStep(const ReportView& view, int exchange)
{
    const std::vector<std::string>& list = view.ListLines();
    const LineAt listLine = [&list](int n) -> const std::string& { return list[static_cast<std::size_t>(n)]; };
    const std::optional<int64_t> ssf = SsfPercent(listLine, 16, static_cast<int>(list.size()) - 1);
    if (!ssf)
        return;
    const std::string t = SsfQuarter(list.front());
    // A warning only with sound on and a value below the alarm threshold.
    if (p_.Settings.PlaySound && *ssf < Threshold())
        Warn();

    const std::string& header = view.Line(0);
    // The view is redrawn only when the value met a waiting line.
    if (PairSsfValue(quarterHourValue_[static_cast<std::size_t>(exchange)], FittedNumber(*ssf, 3), t,
                     QuarterOf(header), Cut(header, 23, 10),
                     exchange == 0 ? nullptr : &p_.ExchangeNames[static_cast<std::size_t>(exchange)], behaviorBox_,
                     zoomBox1_))
        Changed();
}

void BehaviorIndicator::LineStep(const ReportView& view, int exchange, const BehaviorIndex& index)
{
    const std::string& header = view.Line(0);
    const std::size_t slot = static_cast<std::size_t>(exchange);
    // The header serves as both the time line and the name line.
    std::string line =
        MakeBehaviorLine(quarterHourValue_[slot], header, header, index.Total, index.Bhi, p_.VlrOccupancy[slot]);
    if (p_.Settings.PlaySound && index.Bhi < Threshold())
        Warn();

    // Worked out before the line is moved into the zoom box below.
    const bool zoomed = Cut(line, 21, 18) == zoomExchange_;
    // A line without a day file name goes only to the boxes.
    if (const std::string file = BehaviorDayFileName(line); !file.empty())
        AppendStatisticsRecords(folders_, BhiFolder(p_.DataDir), file, BehaviorFileLine(line) + "\r\n");
    behaviorBox_.Add(line);
    if (zoomed)
        zoomBox1_.Add(std::move(line));
    if (p_.Settings.BehaviorBringToFront)
        BringToFront();
    // Keeps each box on its newest line unless the user's selection is further back.
    behaviorBox_.Follow();
    zoomBox1_.Follow();
    Changed();
}

void BehaviorIndicator::ExtractBHIData(const std::vector<std::string>& lines)
{
    // Reports of 8 lines or fewer, or behaviour values switched off, leave the box as it is.
    // Otherwise the first 8 lines are skipped, along with lines of 50 characters or fewer.
    if (!p_.Settings.BehaviorValues || lines.size() <= 8)
        return;
    behaviorBox_.Clear();
    for (std::size_t n = 8; n < lines.size(); ++n) {
        if (lines[n].size() > 50)
            behaviorBox_.Add(Cut(lines[n], 9, 100));
    }
    behaviorBox_.SelectLast();
    // A zoom shows the new list's lines of its exchange, not the old list's.
    if (Zoomed())
        FillZoom(behaviorBox_, zoomExchange_, zoomBox1_);
    Changed();
    BringToFront();
}

bool BehaviorIndicator::Zoom()
{
    const int selected = behaviorBox_.Selected();
    if (selected < 0)
        return false;
    // Without a selection the mode stays as it is and false is returned.
    mode_ = kZoomList;
    zoomExchange_ = Cut(behaviorBox_.Lines()[static_cast<std::size_t>(selected)], 21, 18);
    FillZoom(behaviorBox_, zoomExchange_, zoomBox1_);
    Changed();
    return true;
}

void BehaviorIndicator::UnZoom()
{
    mode_ = kCurrentList;
    zoomBox1_.Clear();
    Changed();
}

int BehaviorIndicator::Threshold() const
{
    return p_.Settings.BehaviorAlarmValue;
}

void BehaviorIndicator::ThresholdUp()
{
    // Kept within 10..100: 100 stays 100 and 10 stays 10.
    p_.Settings.BehaviorAlarmValue = static_cast<int16_t>(std::min(Threshold() + 1, 100));
    Changed();
}

void BehaviorIndicator::ThresholdDown()
{
    p_.Settings.BehaviorAlarmValue = static_cast<int16_t>(std::max(Threshold() - 1, 10));
    Changed();
}

void BehaviorIndicator::StopSound()
{
    // Zero ends the viewer's 500-ms beeping; a wave still playing is stopped as well.
    p_.BeepCycle = 0;
    if (p_.Sounds.WavePlaying())
        p_.Sounds.StopWave();
}

void BehaviorIndicator::Hide()
{
    // The next showing starts on the newest line.
    behaviorBox_.SelectLast();
    StopSound();
    if (view_)
        view_->HideWindow();
}

void BehaviorIndicator::Warn()
{
    // When the wave plays, no beeping is needed (0); when it fails, 1 starts the 500-ms timer's
    // beeping instead.
    p_.BeepCycle = PlayWaveFile(p_.Sounds, SoundWavePath(p_.DataDir, p_.Tables.SoundTable[9].WaveFile)) ? 0 : 1;
}

bool SaveBehaviorList(const std::vector<std::string>& lines, const std::string& path, bool append)
{
    // Each line is stored in its file form and ended with CR LF.
    std::string text;
    for (const std::string& line : lines)
        text += BehaviorFileLine(line) + "\r\n";
    struct stat st {};
    if (!append) {
        // Through a copy: a disk without room for the list leaves the old
        // file whole. A device or pipe is written as it is.
        const std::string target = RewriteTarget(path);
        const bool exists = ::lstat(target.c_str(), &st) == 0;
        // A file of someone else's (a copy would be ours, or not be let in
        // its place) or with further names is written itself.
        if (exists && S_ISREG(st.st_mode)
            && (st.st_nlink > 1 || (st.st_uid != ::geteuid() && ::geteuid() != 0)))
            return WriteFileInPlace(target, text, st.st_mode & 0777) == 0;
        // A regular file is replaced through a copy and keeps its mode; a missing file is made
        // with 0644 as the umask allows. Any other target, or any other lstat failure, falls
        // through to the plain open below.
        if (exists ? S_ISREG(st.st_mode) : errno == ENOENT)
            return WriteFileAtomically(target, text, exists ? st.st_mode & 0777 : ModeAllowedByUmask(0644)) == 0;
    }
    // Appending writes at the end; otherwise the file is truncated first.
    const int fd = OpenFileForWrite(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC));
    if (fd < 0)
        return false;
    // Nor is part of an appended list left behind.
    const bool written = append ? AppendWhole(fd, text.data(), text.size()) : WriteAll(fd, text.data(), text.size());
    // The file is closed even when the write failed, and a failed close also counts as failure.
    return (::close(fd) == 0) && written;
}

} // namespace kestova
