#pragma once
// What "RRN to Report Group" and "Add Rnn" edit: the RRN grid (RRN, sound,
// group per table position, the sentinel in row 1), the sound grid (number
// and wave file of sounds 1 to 99), and the search for a free RRN. The
// dialogs show these cells; the checks, the sorted insert and the store live
// here.

#include "core/Tables.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestova {

class SoundOutput;

class RrnTableEditor {
public:
    enum RrnColumn { ColRrn = 0, ColSound = 1, ColGroup = 2 };
    enum SoundColumn { ColNbr = 0, ColWave = 1 };
    static constexpr int SoundRows = 100;  // row 0 is the header

    // Fills both grids from the tables; stops nothing (the menu command
    // stops the main window's wave first).
    RrnTableEditor(ClassificationTables& tables, std::string dataDir, SoundOutput& sounds);

    // Grid rows: 0 is the header, 1 the sentinel, up to RowCount() - 1.
    int RowCount() const { return static_cast<int>(rows_.size()); }
    const std::string& Cell(int col, int row) const { return rows_.at(row).at(col); }
    void SetCell(int col, int row, std::string text) { rows_.at(row).at(col) = std::move(text); }
    const std::string& SoundCell(int col, int row) const { return soundRows_.at(row).at(col); }
    void SetSoundCell(int col, int row, std::string text) { soundRows_.at(row).at(col) = std::move(text); }

    // "Add RRN" is offered while the table has room.
    bool AddRrnAvailable() const { return tables_.RrnCount < RrnTableSize; }

    // "Sound/Group": every row whose table position has the group of row's
    // position (as loaded) gets row's sound cell.
    void GroupToSound(int row);
    // A double click on a sound row: its number into the RRN row's sound cell.
    void SoundToRow(int soundRow, int row);

    // "Browse" on a sound row: false (after the error box) for the five
    // fixed system sounds.
    bool BrowseAllowed(int soundRow) const;
    // A file picked in "Browse": taken at once, path as picked, when it exists.
    void WavePicked(int soundRow, const std::string& path);
    // Where "Browse" starts: the data folder, then the last picked file's folder.
    const std::string& BrowseFolder() const { return browseFolder_; }

    void TestSound(int soundRow);
    void StopSound();

    // OK: every cell checked; on the first bad one an error box names its
    // row and false keeps the dialog open.
    bool OkClick();
    // The dialog closes: OK stores both grids (positions 2 on sorted by RRN)
    // and rewrites both files; Cancel reloads both tables from their files.
    // False, after an error box, when a file could not be written.
    bool Finish(bool ok);

    // --- "Add Rnn" ---
    // The add dialog opens: the proposal, the first free RRN from where the
    // last one left off (at most 19999).
    int AddRrnFormCreate();
    // The arrows: the next free RRN below or above n.
    int AddRrnDown(int n);
    int AddRrnUp(int n);
    enum class AddOutcome { WrongInput, Exists, Added };
    struct AddResult {
        AddOutcome Outcome;
        std::string Label;   // "Wrong input", "RRN exists", "Input Okay"
        std::string Edit;    // what the edit field shows afterwards
    };
    // OK of the add dialog with the edit field's text; Added closes it and
    // has inserted the RRN into the table and the grid in order.
    AddResult AddRrnOk(const std::string& text);
    // After an add: the row to make current, at or next to the new RRN. The
    // grid already holds the new row, and keeps the cells edited before.
    int AfterAdd();

    int16_t RrnProposal() const { return rrnProposal_; }

    // The add dialog's lookup: the group of rrn (0 when absent); sets
    // found and the search position.
    int RrnToType(int rrn);

private:
    std::optional<std::string> FirstBadCell() const;
    void FillRrnGrid();
    void FillSoundGrid();
    bool InTable(int rrn) { RrnToType(rrn); return found_; }

    ClassificationTables& tables_;
    // The tables as the dialog found them, for a Cancel whose reread fails.
    decltype(ClassificationTables::RrnTable) openedRrns_;
    int16_t openedCount_;
    decltype(ClassificationTables::SoundTable) openedSounds_;
    std::string dataDir_;
    SoundOutput& sounds_;
    std::vector<std::array<std::string, 3>> rows_;
    std::array<std::array<std::string, 2>, SoundRows> soundRows_{};
    std::string browseFolder_;
    int16_t rrnProposal_ = 1;
    int16_t addedRrnRow_ = 1;
    bool found_ = false;
    int searchPos_ = 1;
};

} // namespace kestova
