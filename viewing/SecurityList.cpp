/*
 * Reads and writes the server's list of client addresses and holds the dialog's editable copy of
 * it. ReadSecurityFile turns each non-empty line into a SecurityEntry. SecurityGrid turns the
 * entries into display rows with normalised addresses and "    Y"/"    N" flags, and Entries turns
 * the rows back for WriteSecurityFile, which replaces the whole file in one step. ActiveAddresses
 * picks the entries the server admits. The grid always keeps at least one row, and a blank row
 * stands for an empty list.
 */
#include "viewing/SecurityList.h"

#include "core/TextRoutines.h"
#include "platform/AtomicFile.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"

#include <QHostAddress>
#include <cerrno>
#include <cstring>

namespace kestova {

namespace {

// The n-th (0-based) ","-separated field; empty fields count. rest: up to
// the end of the line.
std::string Field(std::string_view line, int n, bool rest = false)
{
    // With "X,addr,Desk, north", n 0 gives "X", n 1 gives "addr", and n 2 with rest gives "Desk,
    // north". A line with fewer than n commas gives an empty field.
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = line.find(',', start);
        if (start == std::string_view::npos)
            return {};
        ++start;
    }
    // Without rest the count runs up to the next comma. When there is none, find returns npos, the
    // count becomes huge and substr stops at the line's end.
    return std::string(line.substr(start, rest ? std::string_view::npos : line.find(',', start) - start));
}

} // namespace

std::string SecurityFilePath(const std::string& dataDir)
{
    return ResolvePathNoCase(dataDir, SecurityFileName);
}

std::vector<SecurityEntry> ReadSecurityFile(const std::string& path, int* error)
{
    std::string data;
    std::vector<SecurityEntry> entries;
    int err = ReadWholeFile(path, data);
    // A UTF-16 file is refused as a whole with EILSEQ, so no entries come from it.
    if (err == 0 && SavedAsUtf16(data))
        err = EILSEQ;
    if (error)
        *error = err == ENOENT ? 0 : err;
    if (err != 0)
        return entries;
    for (const std::string& line : SplitLines(WithoutByteOrderMark(data)))
        if (!line.empty())
            // The dialog takes a description with commas in it.
            entries.push_back({Field(line, 0), Field(line, 1), Field(line, 2, true)});
    return entries;
}

bool WriteSecurityFile(const std::string& path, const std::vector<SecurityEntry>& entries, std::string* error)
{
    std::string data;
    for (const SecurityEntry& e : entries)
        data += (e.Flag == "0" ? "0," : "X,") + e.Address + "," + e.Description + "\r\n";
    const int rc = WriteFileAtomically(path, data, 0644);
    // The errno-style code from the atomic write is turned into text for the caller.
    if (rc != 0 && error)
        *error = std::strerror(rc);
    return rc == 0;
}

std::vector<std::string> ActiveAddresses(const std::vector<SecurityEntry>& entries)
{
    std::vector<std::string> list;
    for (const SecurityEntry& e : entries)
        if (e.Flag == "X")
            list.push_back(e.Address);
    return list;
}

std::string NormaliseIpAddress(std::string_view text)
{
    // The text is cut to 15 characters, the length of the longest dotted IPv4 text, then taken as
    // Latin-1 and trimmed of blanks before parsing.
    const QString s = QString::fromLatin1(text.substr(0, 15).data(), static_cast<qsizetype>(std::min<std::size_t>(text.size(), 15))).trimmed();
    QHostAddress address;
    // Anything that is not IPv4, IPv6 included, becomes this fixed text, so a normalised address
    // is never empty.
    if (!address.setAddress(s) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return "255.255.255.255";
    return address.toString().toStdString();
}

SecurityGrid::SecurityGrid(const std::vector<SecurityEntry>& entries)
{
    for (const SecurityEntry& e : entries)
        rows_.push_back({e.Flag != "0" ? "    Y" : "    N", NormaliseIpAddress(e.Address), e.Description});
    // An empty list still gets one blank row, so rows_.front() in New always has a row to refer
    // to.
    if (rows_.empty())
        rows_.emplace_back();
}

// Every address set by the constructor, New or Edit passes through NormaliseIpAddress and is never
// empty, so an empty address marks only the blank row.
void SecurityGrid::Toggle(std::size_t row)
{
    // The empty row of a new list is no entry: made active it would be
    // written as an address nobody has.
    if (row < rows_.size() && !rows_[row].Address.empty())
        rows_[row].Active = rows_[row].Active == "    Y" ? "    N" : "    Y";
}

void SecurityGrid::New(std::string_view address, std::string description)
{
    const Row& only = rows_.front();
    // The blank placeholder row is filled in place instead of gaining a second row. Its active
    // field stays empty, and Entries writes that as "0".
    if (rows_.size() == 1 && only.Active.empty() && only.Address.empty() && only.Description.empty()) {
        rows_.front() = {"", NormaliseIpAddress(address), std::move(description)};
        return;
    }
    rows_.push_back({"    Y", NormaliseIpAddress(address), std::move(description)});
}

void SecurityGrid::Edit(std::size_t row, std::string_view address, std::string description)
{
    if (row >= rows_.size())
        return;
    // Edit leaves the row's active flag as it was.
    rows_[row].Address = NormaliseIpAddress(address);
    rows_[row].Description = std::move(description);
}

void SecurityGrid::Delete(std::size_t row)
{
    if (row >= rows_.size())
        return;
    // Removing the last row would break the at-least-one-row rule, so that row is blanked instead,
    // and Entries then drops it.
    if (rows_.size() == 1)
        rows_.front() = {};
    else
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
}

std::vector<SecurityEntry> SecurityGrid::Entries() const
{
    std::vector<SecurityEntry> entries;
    for (const Row& r : rows_)
        if (!(r.Active.empty() && r.Address.empty() && r.Description.empty()))
            entries.push_back({r.Active == "    Y" ? "X" : "0", r.Address, r.Description});
    return entries;
}

} // namespace kestova
