#pragma once
// The phone book "Kestova.Pb": the persons who can be put on call, one
// section of the settings-file class per name with the five fields, and the
// logic of its "Phone Book" dialog.

#include "core/IniFile.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestova {

struct PhoneBookRecord {
    std::string Name;     // at most 30 characters; the key
    std::string TelNbr1;  // 20
    std::string TelNbr2;  // 20
    std::string Email;    // 160, addresses delimited by ";"
    std::string SMSNbr;   // 20

    bool operator==(const PhoneBookRecord&) const = default;
};

inline constexpr std::size_t PhoneBookNameWidth = 30;
inline constexpr std::size_t PhoneBookNumberWidth = 20;
inline constexpr std::size_t PhoneBookEmailWidth = 160;

// Names compare as the settings file compares sections: ASCII case ignored.
bool SamePhoneBookName(const std::string& a, const std::string& b);

class PhoneBook {
public:
    enum class Result { Ok, Exists, NotFound, BadName, WriteFailed };

    explicit PhoneBook(const std::string& fileName);

    // Every name in the file, in file order.
    std::vector<std::string> Names();
    std::optional<PhoneBookRecord> Read(const std::string& name);
    // Refused with Exists when the name is there already (any case).
    Result Add(const PhoneBookRecord& record);
    // Replaces the record of oldName; the name may change, but not to that of
    // another record.
    Result Replace(const std::string& oldName, const PhoneBookRecord& record);
    Result Delete(const std::string& name);

    // Why the book, present, cannot be read; 0 when it reads or is missing.
    int ReadError() const { return file_.ReadError(); }
    const std::string& FileName() const { return file_.GetFileName(); }

    // Empty when the file can hold name as a section; else why not.
    static std::string NameProblem(const std::string& name);

private:
    Result Write(const PhoneBookRecord& record);
    // A record under a name not in the file yet: all of it or none.
    Result WriteNew(const PhoneBookRecord& record);

    TIniFile file_;
};

// The name chosen at the last OK and the one shown or last stored; owned by
// the call-out subsystem for the whole run.
struct PhoneBookChoice {
    std::string PhoneBookName;
    std::string PhoneBookCurrent;
};

// The dialog's logic over its list, selection and five edits.
class PhoneBookEditor {
public:
    PhoneBookEditor(PhoneBook& book, PhoneBookChoice& choice);

    // Fills the list and selects the name chosen at the last OK.
    void FormCreate();

    const std::vector<std::string>& Names() const { return names_; }
    int Selected() const { return selected_; }
    // A click in the list: selects the entry (-1 none) and shows it.
    void Select(int index);

    // The five edits as the window shows them.
    PhoneBookRecord Edits;

    // Each returns false when it stopped (a message or a beep was given).
    bool InsertBtnClick();
    bool ModifyBtnClick();
    bool DeleteBtnClick();
    // Stores what the edits hold; the dialog closes with OK in any case.
    void OkBtnClick();
    void ClearBtnClick() { Edits = {}; }

    // The name edit is to take the focus (an empty name).
    std::function<void()> FocusName;
    std::function<void()> Beep;

private:
    std::optional<PhoneBookRecord> GetEntry();
    void ShowEntry();
    int InsertSorted(const std::string& name);

    PhoneBook& book_;
    PhoneBookChoice& choice_;
    std::vector<std::string> names_;
    int selected_ = -1;
};

} // namespace kestova
