#include "callout/PhoneBook.h"

#include "core/TextRoutines.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

#include <algorithm>
#include <filesystem>

namespace kestova {

namespace {

const char* const kFields[] = {"Name", "TelNbr1", "TelNbr2", "Email", "SMSNbr"};

std::string Field(const std::string& text, std::size_t width)
{
    return TrimRightStr(text).substr(0, width);
}

bool SortsBefore(const std::string& a, const std::string& b)
{
    return UpperStr(a) < UpperStr(b);
}

// False after telling the operator why a change of the file failed.
bool Told(PhoneBook::Result result)
{
    if (result == PhoneBook::Result::Ok)
        return true;
    MessageBoxes().Show(MsgKind::Error, "Phone Book",
                        result == PhoneBook::Result::Exists ? "A record with that name already exists"
                                                            : "The phone book could not be written",
                        MsgButtons::Ok);
    return false;
}

} // namespace

bool SamePhoneBookName(const std::string& a, const std::string& b)
{
    return UpperStr(a) == UpperStr(b);
}

PhoneBook::PhoneBook(const std::string& fileName)
{
    // A book already in the folder is used whatever the case of its name,
    // as the other data files are; a new one gets the name asked for.
    const std::filesystem::path path(fileName);
    file_.SetFileName(path.has_parent_path() && path.has_filename()
                          ? ResolvePathNoCase(path.parent_path().string(), path.filename().string())
                          : fileName);
}

std::vector<std::string> PhoneBook::Names()
{
    // A name held twice (any case) is one record, the first copy: the one
    // read, and with it every copy is deleted.
    std::vector<std::string> names;
    for (std::string& name : file_.ReadSections())
        if (std::none_of(names.begin(), names.end(),
                         [&name](const std::string& n) { return SamePhoneBookName(n, name); }))
            names.push_back(std::move(name));
    return names;
}

std::optional<PhoneBookRecord> PhoneBook::Read(const std::string& name)
{
    const std::vector<std::string> names = Names();
    const auto it = std::find_if(names.begin(), names.end(),
                                 [&name](const std::string& n) { return SamePhoneBookName(n, name); });
    if (name.empty() || it == names.end())
        return std::nullopt;
    file_.SetSection(*it);
    PhoneBookRecord r;
    r.Name = *it;
    r.TelNbr1 = file_.ReadString(kFields[1], "");
    r.TelNbr2 = file_.ReadString(kFields[2], "");
    r.Email = file_.ReadString(kFields[3], "");
    r.SMSNbr = file_.ReadString(kFields[4], "");
    return r;
}

std::string PhoneBook::NameProblem(const std::string& name)
{
    for (const char c : name)
        if (c == '[' || c == ']' || static_cast<unsigned char>(c) < 32 || c == 127)
            return "A name cannot hold \"[\", \"]\" or control characters";
    return {};
}

PhoneBook::Result PhoneBook::Write(const PhoneBookRecord& r)
{
    file_.SetSection(r.Name);
    const std::string values[] = {r.Name, r.TelNbr1, r.TelNbr2, r.Email, r.SMSNbr};
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        file_.WriteString(kFields[i], values[i]);
        if (!file_.LastWriteOk())
            return Result::WriteFailed;
    }
    return Result::Ok;
}

PhoneBook::Result PhoneBook::WriteNew(const PhoneBookRecord& r)
{
    const Result written = Write(r);
    // Half a record has nothing to call and would block the next try.
    if (written != Result::Ok)
        file_.EraseSection(r.Name);
    return written;
}

PhoneBook::Result PhoneBook::Add(const PhoneBookRecord& record)
{
    if (record.Name.empty() || !NameProblem(record.Name).empty())
        return Result::BadName;
    if (Read(record.Name))
        return Result::Exists;
    return WriteNew(record);
}

PhoneBook::Result PhoneBook::Replace(const std::string& oldName, const PhoneBookRecord& record)
{
    if (record.Name.empty() || !NameProblem(record.Name).empty())
        return Result::BadName;
    const std::optional<PhoneBookRecord> old = Read(oldName);
    if (!old)
        return Result::NotFound;
    // Writing under another record's name would merge the two.
    if (!SamePhoneBookName(oldName, record.Name) && Read(record.Name))
        return Result::Exists;
    if (SamePhoneBookName(old->Name, record.Name)) {
        // The values go in place, then the header's spelling in one
        // rewrite: a failure at any point leaves the record there.
        if (const Result written = Write(record); written != Result::Ok || old->Name == record.Name)
            return written;
        file_.RenameSection(old->Name, record.Name);
        return file_.LastWriteOk() ? Result::Ok : Result::WriteFailed;
    }
    // The new record first, so a failure keeps the old one.
    if (const Result written = WriteNew(record); written != Result::Ok)
        return written;
    file_.EraseSection(old->Name);
    return file_.LastWriteOk() ? Result::Ok : Result::WriteFailed;
}

PhoneBook::Result PhoneBook::Delete(const std::string& name)
{
    const std::optional<PhoneBookRecord> old = Read(name);
    if (!old)
        return Result::NotFound;
    file_.EraseSection(old->Name);
    return file_.LastWriteOk() ? Result::Ok : Result::WriteFailed;
}

// ---------------------------------------------------------------------------

PhoneBookEditor::PhoneBookEditor(PhoneBook& book, PhoneBookChoice& choice) : book_(book), choice_(choice) {}

void PhoneBookEditor::FormCreate()
{
    names_ = book_.Names();
    if (book_.ReadError() != 0)
        MessageBoxes().Show(MsgKind::Error, "Phone Book",
                            book_.FileName() + " cannot be read: no record is written into it.", MsgButtons::Ok);
    std::stable_sort(names_.begin(), names_.end(), SortsBefore);
    selected_ = names_.empty() ? -1 : 0;
    const std::string wanted = UpperStr(choice_.PhoneBookName.substr(0, 32));
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (UpperStr(names_[i].substr(0, 32)) == wanted)
            selected_ = static_cast<int>(i);
    if (!names_.empty())
        ShowEntry();
}

void PhoneBookEditor::Select(int index)
{
    selected_ = index >= 0 && index < static_cast<int>(names_.size()) ? index : -1;
    ShowEntry();
}

std::optional<PhoneBookRecord> PhoneBookEditor::GetEntry()
{
    PhoneBookRecord r;
    r.Name = TrimStr(Edits.Name).substr(0, PhoneBookNameWidth);
    r.TelNbr1 = Field(Edits.TelNbr1, PhoneBookNumberWidth);
    r.TelNbr2 = Field(Edits.TelNbr2, PhoneBookNumberWidth);
    r.Email = Field(Edits.Email, PhoneBookEmailWidth);
    r.SMSNbr = Field(Edits.SMSNbr, PhoneBookNumberWidth);
    std::string problem = r.Name.empty() ? "You must enter a name" : PhoneBook::NameProblem(r.Name);
    // The book holds one line a value: what follows a break would be lost.
    for (const std::string* field : {&r.TelNbr1, &r.TelNbr2, &r.Email, &r.SMSNbr})
        if (problem.empty() && field->find_first_of("\r\n") != std::string::npos)
            problem = "A field cannot hold a line break";
    if (problem.empty())
        return r;
    if (FocusName)
        FocusName();
    MessageBoxes().Show(MsgKind::Error, "Phone Book", problem, MsgButtons::Ok);
    return std::nullopt;
}

void PhoneBookEditor::ShowEntry()
{
    Edits = {};
    if (selected_ >= 0)
        if (const std::optional<PhoneBookRecord> r = book_.Read(names_[static_cast<std::size_t>(selected_)])) {
            // As the edits show them: a book written elsewhere may hold more
            // than an edit takes, and OK must find the name it showed.
            Edits = {r->Name.substr(0, PhoneBookNameWidth), r->TelNbr1.substr(0, PhoneBookNumberWidth),
                     r->TelNbr2.substr(0, PhoneBookNumberWidth), r->Email.substr(0, PhoneBookEmailWidth),
                     r->SMSNbr.substr(0, PhoneBookNumberWidth)};
        }
    choice_.PhoneBookCurrent = Edits.Name;
}

int PhoneBookEditor::InsertSorted(const std::string& name)
{
    const auto at = std::upper_bound(names_.begin(), names_.end(), name, SortsBefore);
    const auto index = at - names_.begin();
    names_.insert(at, name);
    return static_cast<int>(index);
}

bool PhoneBookEditor::InsertBtnClick()
{
    const std::optional<PhoneBookRecord> r = GetEntry();
    if (!r)
        return false;
    if (!Told(book_.Add(*r)))
        return false;
    // The new name itself, not another that shares its first characters.
    selected_ = InsertSorted(r->Name);
    ShowEntry();
    choice_.PhoneBookCurrent = r->Name;
    return true;
}

bool PhoneBookEditor::ModifyBtnClick()
{
    if (selected_ < 0) {
        if (Beep)
            Beep();
        return false;
    }
    const std::optional<PhoneBookRecord> r = GetEntry();
    if (!r)
        return false;
    if (!Told(book_.Replace(names_[static_cast<std::size_t>(selected_)], *r)))
        return false;
    // The list is sorted: a new name moves to its place, still selected.
    names_.erase(names_.begin() + selected_);
    selected_ = InsertSorted(r->Name);
    choice_.PhoneBookCurrent = r->Name;
    return true;
}

bool PhoneBookEditor::DeleteBtnClick()
{
    if (selected_ < 0) {
        if (Beep)
            Beep();
        return false;
    }
    const std::string name = names_[static_cast<std::size_t>(selected_)];
    if (MessageBoxes().Show(MsgKind::Question, "Phone Book", "Are you sure you want to delete \"" + name + "\"?",
                            MsgButtons::YesNo)
        != MsgResult::Yes)
        return false;
    if (const PhoneBook::Result result = book_.Delete(name); result == PhoneBook::Result::WriteFailed) {
        Told(result);
        return false;
    }
    names_.erase(names_.begin() + selected_);
    selected_ = std::min(selected_, static_cast<int>(names_.size()) - 1);
    ShowEntry();
    return true;
}

void PhoneBookEditor::OkBtnClick()
{
    const std::string name = TrimStr(Edits.Name);
    if (name.empty())
        return;
    if (name != choice_.PhoneBookCurrent)
        InsertBtnClick();
    else
        ModifyBtnClick();
    choice_.PhoneBookName = choice_.PhoneBookCurrent;
}

} // namespace kestova
