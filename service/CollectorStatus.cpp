/*
 * Keeps the four published status values behind one mutex and writes them to an INI file through
 * TApplParams. Sources change one character or one eight-digit group by number, and each such
 * change sets a flag that a publisher takes and can set again if publishing fails. StatusValues
 * and published_ let a caller skip a publication that would show nothing new. TApplParams reaches
 * the values only by name through GetProperty and SetProperty, so only the names Field knows are
 * saved or loaded. Save writes a ".new" copy of the file and renames it over the original.
 */
#include "service/CollectorStatus.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/FolderPath.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace kestova {

namespace {

// Zero-padded to eight digits: 0 gives "00000000" and 1234 gives "00001234". A 16-byte buffer
// holds any unsigned value.
std::string Digits(uint32_t count)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08u", static_cast<unsigned>(count));
    return buf;
}

// Falls back to the numeric uid when the account has no passwd entry, so uid 1001 gives "1001".
std::string UserName()
{
    struct passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_name ? pw->pw_name : std::to_string(::getuid());
}

bool ValidSource(int n)
{
    return n >= 1 && n <= TParameters::SourceCount;
}

} // namespace

// Reuses the const lookup and casts the const away, which is sound because this overload is
// reached only through a non-const object.
std::string* TParameters::Field(const std::string& name)
{
    return const_cast<std::string*>(static_cast<const TParameters*>(this)->Field(name));
}

// Takes no lock itself; the public callers already hold lock_. An unknown name gives null, which
// they turn into false.
const std::string* TParameters::Field(const std::string& name) const
{
    if (name == "StateSince")
        return &stateSince_;
    if (name == "MultiStatus")
        return &multiStatus_;
    if (name == "ReportReceived")
        return &reportReceived_;
    if (name == "ExchangeName")
        return &exchangeName_;
    return nullptr;
}

bool TParameters::GetProperty(const std::string& name, std::string& value) const
{
    std::lock_guard<std::mutex> lock(lock_);
    const std::string* field = Field(name);
    if (!field)
        return false;
    value = *field;
    return true;
}

// Does not set changed_, so a Load does not count as a status change.
bool TParameters::SetProperty(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> lock(lock_);
    std::string* field = Field(name);
    if (!field)
        return false;
    *field = value;
    return true;
}

std::string TParameters::StateSince() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return stateSince_;
}

std::string TParameters::MultiStatus() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return multiStatus_;
}

std::string TParameters::ReportReceived() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return reportReceived_;
}

std::string TParameters::ExchangeName() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return exchangeName_;
}

void TParameters::ResetSources(const ExchangeNameList& names)
{
    {
        std::lock_guard<std::mutex> lock(lock_);
        // The start values leave changed_ as it was.
        multiStatus_.assign(SourceCount, '0');
        reportReceived_.clear();
        for (int n = 1; n <= SourceCount; ++n)
            reportReceived_ += Digits(0);
    }
    SetExchangeNames(names);
}

void TParameters::SetAllSourceStates(char state)
{
    std::lock_guard<std::mutex> lock(lock_);
    multiStatus_.assign(SourceCount, state);
}

void TParameters::SetSourceState(int n, char state)
{
    if (!ValidSource(n))
        return;
    std::lock_guard<std::mutex> lock(lock_);
    // Pads a short or empty MultiStatus with '0', for example before ResetSources, so that index
    // n-1 is in range.
    multiStatus_.resize(SourceCount, '0');
    multiStatus_[static_cast<std::size_t>(n - 1)] = state;
    changed_ = true;
}

void TParameters::SetReceivedCount(int n, uint32_t count)
{
    if (!ValidSource(n))
        return;
    std::lock_guard<std::mutex> lock(lock_);
    reportReceived_.resize(SourceCount * CountDigits, '0');
    // Group n starts at (n-1)*8, so source 3 fills characters 16..23. A count of 123456789 is
    // capped to "99999999".
    reportReceived_.replace(static_cast<std::size_t>(n - 1) * CountDigits, CountDigits,
                            Digits(std::min(count, MaxReceivedCount)));
    changed_ = true;
}

void TParameters::SetExchangeNames(const ExchangeNameList& names)
{
    std::string text;
    for (int n = 1; n <= SourceCount; ++n) {
        // Entries are taken from index 1 to 32, so entry 0 of the list is never published. For
        // example, "Ab" becomes "Ab" plus 16 blanks, and a 20-character name is cut to 18.
        std::string name = names[static_cast<std::size_t>(n)];
        name.resize(NameWidth, ' ');
        text += name;
    }
    std::lock_guard<std::mutex> lock(lock_);
    exchangeName_ = std::move(text);
}

void TParameters::Stamp()
{
    // One reading: date and time of two could straddle midnight.
    const std::string now = CurrentClock().Now().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
    std::lock_guard<std::mutex> lock(lock_);
    stateSince_ = now;
}

bool TParameters::TakeChanged()
{
    std::lock_guard<std::mutex> lock(lock_);
    // Reading and clearing under one lock means a change that lands between the check and the
    // clear cannot be lost.
    const bool was = changed_;
    changed_ = false;
    return was;
}

void TParameters::MarkChanged()
{
    std::lock_guard<std::mutex> lock(lock_);
    changed_ = true;
}

bool TParameters::Changed() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return changed_;
}

std::string TParameters::StatusValues() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return multiStatus_ + reportReceived_ + exchangeName_;
}

void TParameters::SetPublished(std::string statusValues)
{
    std::lock_guard<std::mutex> lock(lock_);
    published_ = std::move(statusValues);
}

bool TParameters::SameAsPublished() const
{
    std::lock_guard<std::mutex> lock(lock_);
    // Nothing published yet (published_ empty) never counts as the same, so the first publication
    // always goes out.
    return !published_.empty() && published_ == multiStatus_ + reportReceived_ + exchangeName_;
}

TApplParams TApplParams::ForCollector(const std::string& statusDir)
{
    TApplParams params;
    params.Location = TParamLocation::Global;
    params.InifileDirectory = statusDir;
    params.Values = {
        {"StateSince", "StateSince", "timesince", ""},
        {"MultiStatus", "MultiStatus", "", ""},
        {"ReportReceived", "ReportReceived", "", ""},
        {"ExchangeName", "ExchangeName", "", ""},
    };
    return params;
}

std::string TApplParams::FileName() const
{
    const std::string folder = InifileDirectory.empty() ? ProgramDir() : IncludeTrailingSlash(InifileDirectory);
    // Global gives "<folder>Global.ini"; User gives the login name, as in "<folder>alice.ini".
    return folder + (Location == TParamLocation::Global ? std::string("Global") : UserName()) + ".ini";
}

// The values are written one at a time into a copy of the file that then
// replaces it, so a monitor never reads a half-published set.
bool TApplParams::Save(const TParameters& values)
{
    if (!InifileDirectory.empty() && !FolderPathExists(InifileDirectory))
        CreateKestovaPath(InifileDirectory);
    const std::string file = FileName();
    const std::string work = file + ".new";
    std::string current;
    // A missing file (ENOENT) starts the copy empty. Any other read error ends the save before
    // anything is written, with the errno kept in LastIoResult.
    if (const int err = ReadWholeFile(file, current); err != 0 && err != ENOENT) {
        LastIoResult = static_cast<int16_t>(err);
        return false;
    }
    // Starting the work file from the current content keeps the file's other keys and sections.
    if (const int err = WriteFileAtomically(work, current, 0644)) {
        LastIoResult = static_cast<int16_t>(err);
        return false;
    }
    ini_.SetFileName(work);
    ini_.SetFileMode(0644);
    bool ok = true;
    // Names that GetProperty does not know are skipped without failing the save. After a failed
    // write, ok stays false but the remaining items are still written.
    for (const TApplValue& item : Values) {
        std::string value;
        if (!values.GetProperty(item.PropertyName, value))
            continue;
        ini_.SetSection(item.Section.empty() ? "General" : item.Section);
        ini_.WriteString(item.KeyName, value);
        ok = ok && ini_.LastWriteOk();
    }
    // The rename replaces the file in one step, so a monitor reads either the old set or the new
    // one.
    if (ok && ::rename(work.c_str(), file.c_str()) != 0) {
        LastIoResult = static_cast<int16_t>(errno);
        ok = false;
    }
    if (!ok)
        ::unlink(work.c_str());
    return ok;
}

void TApplParams::Load(TParameters& values)
{
    ini_.SetFileName(FileName());
    for (const TApplValue& item : Values) {
        std::string value;
        if (!values.GetProperty(item.PropertyName, value))
            continue;
        ini_.SetSection(item.Section.empty() ? "General" : item.Section);
        // GetProperty only filters out unknown names. The file's value then replaces the property,
        // and a missing key gives the item's Default: StateSince becomes "timesince".
        values.SetProperty(item.PropertyName, ini_.ReadString(item.KeyName, item.Default));
    }
}

} // namespace kestova
