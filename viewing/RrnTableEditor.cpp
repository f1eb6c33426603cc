#include "viewing/RrnTableEditor.h"

#include "core/TextRoutines.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SoundOutput.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace kestova {

namespace {

constexpr int kHighestProposal = 19999;

std::string Digits(int value, int width)
{
    return WordToText(static_cast<uint16_t>(value), static_cast<uint16_t>(width), true);
}

bool IsWaveFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// A whole RRN cell: digits only (blanks around them allowed), 0..32767.
bool ReadRrnCell(const std::string& cell, int32_t& rrn)
{
    return StrictTextToLong(TrimStr(cell), rrn) && rrn >= 0 && rrn <= 32767;
}

// Group and sound cells read whole: in 16 bits 65537 would pass as group 1.
int32_t NumberCell(const std::string& cell)
{
    return TextToLong(cell);
}

} // namespace

RrnTableEditor::RrnTableEditor(ClassificationTables& tables, std::string dataDir, SoundOutput& sounds)
    : tables_(tables), openedRrns_(tables.RrnTable), openedCount_(tables.RrnCount), openedSounds_(tables.SoundTable),
      dataDir_(std::move(dataDir)), sounds_(sounds), browseFolder_(dataDir_)
{
    FillRrnGrid();
    FillSoundGrid();
}

void RrnTableEditor::FillRrnGrid()
{
    rows_.assign(static_cast<std::size_t>(tables_.RrnCount) + 1, {});
    rows_[0] = {" RRN", "Sound", "Grp"};
    for (int r = 1; r <= tables_.RrnCount; ++r) {
        const T_Rrn_Lst& e = tables_.RrnTable[r];
        rows_[r] = {Digits(e.Rrn, 5), e.SoundNbr == 0 ? std::string("  ") : Digits(e.SoundNbr, 2), Digits(e.Group, 2)};
    }
}

void RrnTableEditor::FillSoundGrid()
{
    soundRows_[0] = {"Nbr", "  Wave file"};
    for (int n = 1; n < SoundRows; ++n)
        soundRows_[n] = {WordToText(static_cast<uint16_t>(n), 2, false), tables_.SoundTable[n].WaveFile};
}

void RrnTableEditor::GroupToSound(int row)
{
    if (row < 1 || row >= RowCount())
        return;
    const uint8_t group = tables_.RrnTable[row].Group;
    const std::string sound = Cell(ColSound, row);
    // Row 1, the zero entry, never takes a sound: see Finish.
    for (int r = 2; r < RowCount(); ++r) {
        if (tables_.RrnTable[r].Group == group)
            rows_[r][ColSound] = sound;
    }
}

void RrnTableEditor::SoundToRow(int soundRow, int row)
{
    if (soundRow < 1 || soundRow >= SoundRows || row < 2 || row >= RowCount())
        return;
    rows_[row][ColSound] = Digits(soundRow, 2);
}

bool RrnTableEditor::BrowseAllowed(int soundRow) const
{
    if (soundRow >= 1 && soundRow <= 5) {
        MessageBoxes().Show(MsgKind::Error, "RRN to Report Group", "The first five sound are fixed,\r see help on sound",
                            MsgButtons::Ok);
        return false;
    }
    return soundRow >= 6 && soundRow < SoundRows;
}

void RrnTableEditor::WavePicked(int soundRow, const std::string& path)
{
    if (soundRow < 6 || soundRow >= SoundRows || !IsWaveFile(path))
        return;
    soundRows_[soundRow][ColWave] = path;
    tables_.SoundTable[soundRow].WaveFile = path;
    browseFolder_ = IncludeTrailingSlash(std::filesystem::path(path).parent_path().string());
}

void RrnTableEditor::TestSound(int soundRow)
{
    if (soundRow >= 1 && soundRow <= 5) {
        sounds_.PlaySystemSound(static_cast<SystemSound>(soundRow));
        return;
    }
    if (soundRow < 6 || soundRow >= SoundRows)
        return;
    // Where the alarm looks for it.
    PlayWaveFile(sounds_, SoundWavePath(dataDir_, soundRows_[soundRow][ColWave]));
}

void RrnTableEditor::StopSound()
{
    if (sounds_.WavePlaying())
        sounds_.StopWave();
}

std::optional<std::string> RrnTableEditor::FirstBadCell() const
{
    for (int r = 1; r < RowCount(); ++r) {
        const int32_t group = NumberCell(Cell(ColGroup, r));
        if (group < 0 || group > 40)
            return "Group number must be from 1 to 40 only\n\rGroup number out of range for RRN " + Cell(ColRrn, r);
        int32_t rrn = 0;
        if (!ReadRrnCell(Cell(ColRrn, r), rrn))
            return "RRN must be from 0 to 32767\n\rRRN out of range in row " + std::to_string(r);
    }
    // The reader keeps only the first line of an RRN (and skips RRN 0 as the
    // sentinel): a second row would lose its group and sound unseen.
    std::set<int32_t> seen;
    for (int r = 1; r < RowCount(); ++r) {
        int32_t rrn = 0;
        ReadRrnCell(Cell(ColRrn, r), rrn);
        if (!seen.insert(rrn).second)
            return "An RRN may stand in one row only\n\rRRN " + Digits(rrn, 5) + " stands in more than one row";
    }
    return std::nullopt;
}

bool RrnTableEditor::OkClick()
{
    if (const auto error = FirstBadCell()) {
        MessageBoxes().Show(MsgKind::Error, "RRN to Report Group", *error, MsgButtons::Ok);
        return false;
    }
    StopSound();
    return true;
}

bool RrnTableEditor::Finish(bool ok)
{
    StopSound();
    if (!ok) {
        // A file that cannot be reread leaves the table as it stands, which
        // must then be the one the dialog found.
        tables_.RrnTable = openedRrns_;
        tables_.RrnCount = openedCount_;
        tables_.SoundTable = openedSounds_;
        tables_.ReadRrnLstFromFile(dataDir_);
        return true;
    }
    // A caller that skipped OkClick must not store half a grid either.
    if (FirstBadCell())
        return false;
    const int count = std::min(RowCount() - 1, RrnTableSize);
    // Position 1 stays the all-zero entry that reports without a number
    // find: a sound or group there would reach every such report, and the
    // file's reading drops it anyway.
    tables_.RrnTable[1] = T_Rrn_Lst{};
    for (int r = 2; r <= count; ++r) {
        T_Rrn_Lst& e = tables_.RrnTable[r];
        int32_t rrn = 0;
        ReadRrnCell(Cell(ColRrn, r), rrn);
        e.Rrn = static_cast<int16_t>(rrn);
        e.Group = static_cast<uint8_t>(NumberCell(Cell(ColGroup, r)));
        const int32_t sound = NumberCell(Cell(ColSound, r));
        e.SoundNbr = static_cast<uint8_t>(sound < 0 || sound >= 100 ? 0 : sound);
    }
    tables_.RrnCount = static_cast<int16_t>(count);
    // Every lookup bisects positions 1..RrnCount: an RRN edited out of order
    // would hide itself and its neighbours.
    std::stable_sort(tables_.RrnTable.begin() + 2, tables_.RrnTable.begin() + count + 1,
                     [](const T_Rrn_Lst& a, const T_Rrn_Lst& b) { return a.Rrn < b.Rrn; });
    bool saved = tables_.SaveRrnTable(dataDir_);
    if (!saved) {
        MessageBoxes().Show(MsgKind::Error, "RRN to Report Group",
                            "Kestova.RRN could not be written; the old file is kept", MsgButtons::Ok);
    }
    for (int n = 1; n < SoundRows; ++n) {
        // The file has one line per sound, each under its own number: a
        // number typed over another would drop that sound's wave file.
        tables_.SoundTable[n].Nbr = static_cast<uint8_t>(n);
        // A pasted line break would forge further lines of the sound file.
        tables_.SoundTable[n].WaveFile = FirstLine(SoundCell(ColWave, n));
    }
    if (!tables_.SaveSoundTable(dataDir_)) {
        MessageBoxes().Show(MsgKind::Error, "RRN to Report Group",
                            "Kestova.Snd could not be written; the old file is kept", MsgButtons::Ok);
        saved = false;
    }
    return saved;
}

int RrnTableEditor::RrnToType(int rrn)
{
    // Inclusive bounds narrowing to one position, so every position is
    // compared, also the only RRN of a table that holds one; the last
    // position compared lies next to where rrn belongs.
    int lo = 1;
    int hi = tables_.RrnCount;
    int mid = 1;
    found_ = false;
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        if (tables_.RrnTable[mid].Rrn == rrn) {
            found_ = true;
            break;
        }
        if (tables_.RrnTable[mid].Rrn < rrn)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    searchPos_ = mid;
    return found_ ? tables_.RrnTable[mid].Group : 0;
}

int RrnTableEditor::AddRrnFormCreate()
{
    addedRrnRow_ = 1;
    int n = rrnProposal_ > kHighestProposal ? 1 : rrnProposal_;
    while (n < kHighestProposal && InTable(n))
        ++n;
    rrnProposal_ = static_cast<int16_t>(n);
    return n;
}

int RrnTableEditor::AddRrnDown(int n)
{
    n = std::min(n, kHighestProposal);
    for (int candidate = n - 1; candidate >= 1; --candidate) {
        if (!InTable(candidate)) {
            n = candidate;
            break;
        }
    }
    rrnProposal_ = static_cast<int16_t>(n);
    return n;
}

int RrnTableEditor::AddRrnUp(int n)
{
    while (n < kHighestProposal) {
        ++n;
        if (!InTable(n))
            break;
    }
    rrnProposal_ = static_cast<int16_t>(std::clamp(n, -32768, 32767));
    return n;
}

RrnTableEditor::AddResult RrnTableEditor::AddRrnOk(const std::string& text)
{
    // Read wide, so 70000 is refused rather than wrapped onto a small RRN.
    const int32_t n = TextToLong(text);
    if (n <= 0)
        return {AddOutcome::WrongInput, "Wrong input", text};
    if (n >= 20000 || InTable(n)) {
        rrnProposal_ = static_cast<int16_t>(std::min<int32_t>(n, 32767));
        return {AddOutcome::Exists, "RRN exists", LongToText(n, 5, true)};
    }
    if (!AddRrnAvailable())
        return {AddOutcome::Exists, "RRN exists", Digits(n, 5)};
    rrnProposal_ = static_cast<int16_t>(n);
    addedRrnRow_ = static_cast<int16_t>(searchPos_);
    // 0-based index i is position i + 1; starting at 1 never passes the sentinel.
    int i = std::max(1, searchPos_ - 10);
    while (i < tables_.RrnCount && tables_.RrnTable[i + 1].Rrn < n)
        ++i;
    const int at = i + 1;
    for (int p = tables_.RrnCount; p >= at; --p)
        tables_.RrnTable[p + 1] = tables_.RrnTable[p];
    tables_.RrnTable[at] = T_Rrn_Lst{static_cast<int16_t>(n), 0, 0, 0};
    ++tables_.RrnCount;
    // The grid row goes in at the same place, so the rows keep what the
    // operator typed in them before the add.
    if (at <= RowCount())
        rows_.insert(rows_.begin() + at, {Digits(n, 5), "  ", Digits(0, 2)});
    else
        FillRrnGrid();
    return {AddOutcome::Added, "Input Okay", Digits(n, 5)};
}

int RrnTableEditor::AfterAdd()
{
    return std::min(addedRrnRow_ + 1, RowCount() - 1);
}

} // namespace kestova
