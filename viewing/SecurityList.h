#pragma once
// "Kestova.sec", the report server's list of client addresses: one line per
// entry, "<flag>,<address>,<description>"; "X" marks an active entry. The one
// reader and writer of the file.

#include <string>
#include <string_view>
#include <vector>

namespace kestova {

inline constexpr const char* SecurityFileName = "Kestova.sec";

// The list in dataDir: the file of that name in whatever spelling it was
// copied in, else the name above.
std::string SecurityFilePath(const std::string& dataDir);

struct SecurityEntry {
    std::string Flag;  // as written: "X" active, "0" inactive, anything else read by the dialog as active
    std::string Address;
    std::string Description;
    bool operator==(const SecurityEntry&) const = default;
};

// Every line of the file split into flag, address and the rest of the line
// as the description (it may hold commas); an empty list
// when the file is missing. error, when given, gets the errno of a file that
// is there but cannot be read, EILSEQ for one saved as UTF-16 (0 otherwise).
std::vector<SecurityEntry> ReadSecurityFile(const std::string& path, int* error = nullptr);
// Rewrites the file, "X" or "0" as the flag, each line ended by CR LF.
bool WriteSecurityFile(const std::string& path, const std::vector<SecurityEntry>& entries, std::string* error = nullptr);

// The server's list of allowed addresses: the entries flagged exactly "X",
// their addresses as written.
std::vector<std::string> ActiveAddresses(const std::vector<SecurityEntry>& entries);

// The text (its first 15 characters) as a dotted IPv4 address in
// dotted-decimal form; "255.255.255.255" when it is not an address.
std::string NormaliseIpAddress(std::string_view text);

// The rows of the security dialog: the active field is "    Y", "    N" or
// empty (a first entry typed into the empty row stays inactive until it is
// toggled); there is always at least one row.
class SecurityGrid {
public:
    struct Row {
        std::string Active;
        std::string Address;
        std::string Description;
    };

    // Any flag other than "0" shows as active.
    explicit SecurityGrid(const std::vector<SecurityEntry>& entries);

    const std::vector<Row>& Rows() const { return rows_; }
    void Toggle(std::size_t row);
    // The address is normalised.
    void New(std::string_view address, std::string description);
    void Edit(std::size_t row, std::string_view address, std::string description);
    // The last row left is emptied instead of removed.
    void Delete(std::size_t row);
    // "X" for a row shown active, "0" for any other.
    std::vector<SecurityEntry> Entries() const;

private:
    std::vector<Row> rows_;
};

} // namespace kestova
