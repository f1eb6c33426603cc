/*
 * Expands a trace report by copying the view's lines into N7Lines and inserting decoded text after
 * each recorded No. 7 message. ExpandN7Report feeds every line inside a recording block to
 * StepLine. StepLine is a state machine driven by N7LineState, and it gathers a message's hex dump
 * into N7HexText. When the dump ends, DecodeN7Message decodes the SIO, routing label, CIC and
 * message type, using text tables read from description files in N7Folder. Reading past the end of
 * N7HexText throws n7::TextEnds, which DecodeN7Message turns into one warning line. DecodedLine
 * holds the output line still being built until AddIfAny or AddDecodedLine moves it into N7Lines.
 */
#include "analysis/n7/N7Decoder.h"

#include "analysis/n7/N7TextEnds.h"
#include "platform/ScopedFlag.h"
#include "core/TextRoutines.h"
#include "platform/FileIo.h"
#include "platform/Paths.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace kestova {

namespace {

// Upper bound on the length of N7HexText and of a title's underline; CutShort enforces it after
// every append.
constexpr std::size_t ShortText = 255;

void CutShort(std::string& s)
{
    if (s.size() > ShortText)
        s.resize(ShortText);
}

bool Contains(const std::string& line, std::string_view what)
{
    return line.find(what) != std::string::npos;
}

// Right-aligned hexadecimal value field of a found lookup line.
std::string ValueField(int32_t value)
{
    // Each short branch keeps the last one, two or three characters of the hex text and pads to
    // five characters, so values below 4096 line up in one column. Larger or negative values use
    // the full WordToHex text.
    const std::string hex = WordToHex(static_cast<uint16_t>(value));
    if (value >= 0 && value < 16)
        return "    " + hex.substr(4);
    if (value >= 16 && value < 256)
        return "  $" + hex.substr(3);
    if (value >= 256 && value < 4096)
        return " $" + hex.substr(2);
    return hex;
}

// At most three characters of decimal digits; anything else matches no value.
int32_t ValueOfField(const std::string& field)
{
    // Returns -1 when nothing parses or characters trail the number: "12a" gives -1 and "007"
    // gives 7, so a -1 result never equals a nonnegative ParamValue.
    int32_t value = -1;
    if (field.empty())
        return -1;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc() || end != field.data() + field.size())
        return -1;
    return value;
}

// A short dump line, such as "09 00": octets in pairs of hexadecimal
// digits. Anything else that short is no dump.
bool IsOctetLine(const std::string& line)
{
    // The appended blank closes the last word. "09 00" passes, while "9 00" (a one-digit word),
    // lowercase "0a" and an all-blank line fail.
    bool any = false;
    std::size_t word = 0;
    for (const char c : line + ' ') {
        if (c == ' ') {
            if (word != 0 && word != 2)
                return false;
            any = any || word == 2;
            word = 0;
        } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) {
            ++word;
        } else {
            return false;
        }
    }
    return any;
}

// Message names whose new-format dumps are decoded; StepLine drops a dump whose MSG name is not
// listed here.
constexpr std::array<std::string_view, 16> DecodedNames = {
    "ACM", "ANM", "CON", "INR", "INF", "IDR", "IRS", "IAM", "SAM", "REL", "RLC", "RES", "SUS", "CFN", "NRM", "SGM"};

} // namespace

void N7Decoder::AddDecodedLine(const std::string& Text)
{
    // Blank-only text is not stored and leaves DecodedLine as it was; the hook still runs.
    if (Text.find_first_not_of(' ') != std::string::npos) {
        N7Lines.push_back(Text);
        DecodedLine.clear();
    }
    if (pendingEvents_)
        pendingEvents_();
}

void N7Decoder::AddEmptyLine()
{
    N7Lines.emplace_back();
    if (pendingEvents_)
        pendingEvents_();
}

void N7Decoder::AddIfAny()
{
    // Flushes the line under construction; AddDecodedLine clears DecodedLine once it is stored.
    if (!DecodedLine.empty())
        AddDecodedLine(std::string(DecodedLine));
}

void N7Decoder::AddTitle(std::string_view title, bool underline, char mark)
{
    AddDecodedLine("  " + std::string(title));
    if (underline)
        AddDecodedLine("  " + std::string(std::min<std::size_t>(title.size(), ShortText), mark));
}

std::optional<N7DescFile> N7Decoder::OpenDescFile(std::string_view name)
{
    // The cache key is the full folder plus file name, so clearing the cache is the only way to
    // make a changed file be read again.
    const std::string key = N7Folder + std::string(name);
    if (cacheOn_) {
        if (const auto it = cache_.find(key); it != cache_.end()) {
            if (!it->second)
                return std::nullopt;
            return N7DescFile(it->second);
        }
    }
    // N7Folder ends in "/"; its last component is found whatever its case,
    // like the file itself.
    std::string folder = N7Folder;
    // Example: N7Folder "/data/N7/" gives parent "/data/", last "N7" and relative
    // "N7/msg_type.txt".
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    const std::size_t slash = folder.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
    const std::string relative = last.empty() ? std::string(name) : last + "/" + std::string(name);
    const std::string path = ResolvePathNoCase(parent, relative);

    auto data = std::make_shared<std::string>();
    // ReadWholeFile returning 0 is treated as success; any other result counts as a missing file.
    const bool read = ReadWholeFile(path, *data) == 0;
    // A mark an editor put before the first line would hide its key or title.
    if (read && data->starts_with(Utf8ByteOrderMark))
        data->erase(0, Utf8ByteOrderMark.size());
    if (cacheOn_)
        cache_.emplace(key, read ? data : nullptr);
    if (!read)
        return std::nullopt;
    return N7DescFile(std::move(data));
}

bool N7Decoder::ReadDescChar(N7DescFile& file)
{
    return file.Get(DescChar);
}

std::string N7Decoder::ReadDescLine(N7DescFile& file)
{
    // Consumes the rest of the line including its '\n' and drops every '\r'. At the end of the
    // file it returns what was read, possibly nothing.
    std::string line;
    char c = 0;
    while (file.Get(c) && c != '\n') {
        if (c != '\r')
            line += c;
    }
    return line;
}

bool N7Decoder::LookupTableText(std::string& Result, std::string_view Key, std::string_view File)
{
    // Scans from the start of the file on every call. The first line that begins with Key wins, so
    // a one-character key also matches a longer key that starts with it.
    Result.clear();
    const auto file = OpenDescFile(File);
    if (!file) {
        // A missing file adds this warning to the output as well as returning false.
        AddDecodedLine("     !!!!!!!!!! File " + N7Folder + std::string(File) + " not exist !!!!!!!!!!");
        return false;
    }
    // The copy shares the file's text but reads from position 0, leaving the cached data
    // untouched.
    N7DescFile reader = *file;
    for (;;) {
        std::string line;
        char c = 0;
        bool any = false;
        while (reader.Get(c)) {
            any = true;
            if (c == '\n')
                break;
            if (c != '\r')
                line += c;
        }
        // The file ended without a matching line.
        if (!any)
            return false;
        if (line.size() >= Key.size() && line.compare(0, Key.size(), Key) == 0) {
            // One separator character after the key is skipped: key "0B" and line "0B Release"
            // give "Release".
            Result = line.size() > Key.size() ? line.substr(Key.size() + 1) : std::string();
            return true;
        }
    }
}

bool N7Decoder::LookupCodeText(std::string& Result, char Key, N7CodeTable Table)
{
    return LookupTableText(Result, std::string_view(&Key, 1), Table == N7CodeTable::Ssf ? "ssf.txt" : "si.txt");
}

bool N7Decoder::LookupMessageTypeText(std::string& Result, std::string_view Key)
{
    return LookupTableText(Result, Key, "msg_type.txt");
}

// The section's first value line begins with DescChar. Consumes its Count
// value lines and the closing line, or stops at the next title or the end
// of the file.
int32_t N7Decoder::ScanValueLines(int N, N7DescFile& file, std::string& text)
{
    // Each value line is a field up to the first blank, compared as a number with ParamValue, then
    // that line's text. The loop runs N value lines plus one closing line, and DescChar keeps the
    // character reached so the next call resumes there. Example: N=2 over "0 spare", "1 used",
    // "--" with ParamValue 1 returns 1 with text "used" and consumes all three lines.
    int32_t found = -1;
    char c = DescChar;
    bool more = true;
    for (int line = 0; line <= N && more; ++line) {
        // A section short of lines ends at the next title, which stays
        // unread for the walk.
        if (c == '@') {
            // Puts the '@' back and reports a line end, so the title is read by whoever walks the
            // file next.
            file.Unget();
            c = '\n';
            break;
        }
        if (line == N) {
            // the closing line
            while (c != '\n' && (more = file.Get(c)))
                ;
            break;
        }
        std::string field;
        // Only the first three characters are kept, so "1234" is compared as 123.
        while (c != ' ' && c != '\n') {
            if (field.size() < 3)
                field += c;
            if (!(more = file.Get(c)))
                break;
        }
        // The file ended inside a field, so the scan ends with no match.
        if (!more)
            break;
        // A line without a blank has no text and can never match.
        if (c == ' ') {
            if (found < 0 && ValueOfField(field) == ParamValue) {
                found = ParamValue;
                text = ReadDescLine(file);
            } else {
                while ((more = file.Get(c)) && c != '\n')
                    ;
            }
        }
        if (more)
            more = file.Get(c);
    }
    DescChar = c;
    return found;
}

void N7Decoder::LookupParamValue(int N)
{
    std::string text;
    if (!DescFile)
        return;
    // On a miss, the pending line is flushed and "Unknown Value" is appended, either bare or after
    // the value in decimal. NoValuePrefix stays set in that case.
    if (ScanValueLines(N, *DescFile, text) < 0) {
        AddIfAny();
        if (NoValuePrefix)
            DecodedLine += "Unknown Value";
        else
            DecodedLine +=
                std::string(15, ' ') + WordToText(static_cast<uint16_t>(ParamValue), 4, true) + "T : Unknown Value";
        return;
    }
    AddIfAny();
    // A hit replaces DecodedLine with the indented value column and text, and NoValuePrefix
    // applies to this one line only.
    DecodedLine = std::string(14, ' ') + (NoValuePrefix ? std::string() : ValueField(ParamValue) + " : ") + text;
    NoValuePrefix = false;
}

void N7Decoder::LookupParamValueOld(int N, N7DescFile& File)
{
    std::string text;
    // A miss appends to the current DecodedLine without flushing it first.
    if (ScanValueLines(N, File, text) < 0) {
        DecodedLine += WordToText(static_cast<uint16_t>(ParamValue), 4, true) + " UNKNOWN VALUE";
        return;
    }
    AddIfAny();
    DecodedLine = std::string(14, ' ') + ValueField(ParamValue) + " : " + text;
}

char N7Decoder::CharAt(int pos) const
{
    // Positions are 1-based; position 0 or a position past the end throws rather than reading
    // outside the text.
    if (pos < 1 || static_cast<std::size_t>(pos) > N7HexText.size())
        throw n7::TextEnds();
    return N7HexText[static_cast<std::size_t>(pos) - 1];
}

int N7Decoder::HexAt(int pos) const
{
    const char c = CharAt(pos);
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Any character that is not an uppercase hex digit, lowercase 'a' included, counts as 0.
    return 0;
}

int N7Decoder::OctetAt(int pos) const
{
    // Two characters form one octet: "1F" at pos gives 31.
    return HexAt(pos) * 16 + HexAt(pos + 1);
}

void N7Decoder::RequireText(int lastPos) const
{
    if (lastPos > static_cast<int>(N7HexText.size()))
        throw n7::TextEnds();
}

std::optional<std::vector<std::string>> N7Decoder::ExpandN7Report(int Rrn, std::vector<std::string> ViewLines,
                                                                  const std::string& DataDir, bool NewType)
{
    // Only trace reports are expanded, and a nested request that the pending-events hook lets
    // through is refused.
    if (Rrn != TraceRrn || expanding_)
        return std::nullopt;
    // Keeps expanding_ set for the rest of the call, so the check above refuses a second, nested
    // expansion.
    const ScopedFlag running(expanding_);
    N7Folder = IncludeTrailingSlash(DataDir) + "N7/";
    NewN7Type = NewType;
    HeaderPending = true;
    bool inBlock = false;
    N7Lines.clear();
    N7LineState = 0;
    N7HexText.clear();
    DecodedLine.clear();
    NoValuePrefix = false;
    MessageName.clear();
    // The cache is emptied at the start and end of each expansion, so description files edited
    // between expansions are read again.
    cache_.clear();

    // Search marks never reach the output.
    std::erase_if(ViewLines, [](const std::string& line) { return line.starts_with("->>>"); });
    for (auto& line : ViewLines) {
        // A remaining "->" mark becomes two blanks and the rest is cut to 200 characters: "->ABC"
        // becomes "  ABC".
        if (line.starts_with("->"))
            line = "  " + line.substr(2, 200);
    }

    for (const auto& line : ViewLines) {
        // The next entry's heading ends a dump that no short line closed:
        // the message is decoded under its own lines, not under the next.
        if ((N7LineState == 3 || N7LineState == 12) && inBlock &&
            (Contains(line, "N7 MESSAGE") || Contains(line, "RECEIVED") || Contains(line, "SENT")))
            DecodeN7Message();
        // The line is stored before StepLine sees it, so decoded text lands after the line that
        // ended the dump.
        N7Lines.push_back(line);
        // A block heading restarts the header output and state; continue keeps this line from also
        // closing the block.
        if (Contains(line, "START OF RECORDING") || Contains(line, "N7-SIGNALLING") || Contains(line, "ISUP-NAT")) {
            HeaderPending = true;
            inBlock = true;
            N7LineState = 0;
            continue;
        }
        if (Contains(line, "REPORT") || Contains(line, "BSSAP")) {
            inBlock = false;
            N7LineState = 0;
        }
        if (!inBlock)
            continue;
        // N7LineState is only set from a heading after StepLine has run, so a heading line is
        // never taken as dump data.
        const bool awaitingTime = N7LineState == 10;
        StepLine(line);
        // A time line is its entry's own: words in it start no other dump.
        const bool entryGoesOn = awaitingTime && N7LineState == 11;
        if (Contains(line, "N7 MESSAGE"))
            N7LineState = 10;
        else if (!entryGoesOn && (Contains(line, "RECEIVED") || Contains(line, "SENT")))
            N7LineState = 1;
    }
    cache_.clear();
    return N7Lines;
}

void N7Decoder::StepLine(const std::string& line)
{
    // A separator padded with blanks is still an empty line.
    const std::size_t length = line.find_first_not_of(' ') == std::string::npos ? 0 : line.size();
    switch (N7LineState) {
    case 0:
        break;
    case 1:
        // A short line after RECEIVED or SENT comes before the dump begins.
        if (length < 5)
            N7LineState = 2;
        break;
    case 2:
        // The first dump line must be longer than five characters or be a short octet line;
        // anything else gives up on this entry.
        if (length > 5 || IsOctetLine(line)) {
            N7HexText = line;
            CutShort(N7HexText);
            N7LineState = 3;
        } else {
            N7LineState = 0;
        }
        break;
    case 3:
        if (length > 5 || IsOctetLine(line)) {
            N7HexText += line;
            CutShort(N7HexText);
        } else {
            // A short line that is not octets ends the dump and triggers decoding.
            DecodeN7Message();
        }
        break;
    case 10:
        if (length > 5 && Contains(line, "TIME =")) {
            const std::size_t msg = line.find("MSG =");
            // The name starts after "MSG = " (six characters); without "MSG =" it is taken from
            // column 5. Example: "TIME = 10:02 MSG = IAM" gives "IAM".
            const std::size_t start = msg == std::string::npos ? 5 : msg + 6;
            // Blanks that pad the printed line are no part of the name.
            const std::string_view rest = TrimRightView(line);
            MessageName = start < rest.size() ? std::string(rest.substr(start, 50)) : std::string();
            N7LineState = 11;
        }
        break;
    case 11:
        if (length > 5 && Contains(line, "DETAIL =")) {
            // Dump text begins at column 16 of the DETAIL line, at most 200 characters.
            N7HexText = line.size() > 16 ? line.substr(16, 200) : std::string();
            const bool known = std::find(DecodedNames.begin(), DecodedNames.end(), MessageName) != DecodedNames.end();
            N7LineState = known ? 12 : 0;
            if (!known)
                N7HexText.clear();
        }
        break;
    case 12:
        // A line of exactly five characters continues a new-format dump, whereas state 3 needs
        // more than five or an octet line.
        if (length >= 5 || IsOctetLine(line)) {
            N7HexText += line;
            CutShort(N7HexText);
        } else {
            DecodeN7Message();
        }
        break;
    default:
        N7LineState = 0;
        break;
    }
}

void N7Decoder::DecodeN7Message()
{
    // Blanks are removed so that every octet is two adjacent characters, addressed by 1-based
    // position.
    std::erase(N7HexText, ' ');
    if (!NewN7Type && N7LineState == 3) {
        // Old-format dumps get 14 zero characters in front, filling the SIO, routing label and CIC
        // positions, so the message type lands at positions 15 and 16. HeaderPending is cleared so
        // those zeros are never printed.
        N7HexText = "00000000000000" + N7HexText;
        CutShort(N7HexText);
        HeaderPending = false;
    }
    try {
        DecodeHeaderAndBody();
    } catch (const n7::TextEnds&) {
        // A partly built line from the failed decode is dropped before the warning.
        DecodedLine.clear();
        NoValuePrefix = false;
        // A cut message still was the block's first: it had its header,
        // unless it ended before its SIO.
        if (N7HexText.size() >= 2)
            HeaderPending = false;
        AddDecodedLine("!!!!!!!!!! Message ends before its contents !!!!!!!!!!");
    }
    // The dump is consumed whether decoding succeeded or threw.
    N7HexText.clear();
    N7LineState = 0;
}

void N7Decoder::DecodeHeaderAndBody()
{
    // The SSF and SI codes are the first two hex characters, each looked up as a one-character
    // key.
    LookupCodeText(SsfText, CharAt(1), N7CodeTable::Ssf);
    LookupCodeText(SiText, CharAt(2), N7CodeTable::Si);
    if (HeaderPending) {
        AddDecodedLine("  SIO         : " + N7HexText.substr(0, 2) + " - SSF: " + N7HexText[0] + " - " + SsfText);
        AddDecodedLine(std::string(21, ' ') + "SI : " + N7HexText[1] + " - " + SiText);
    }
    // Without a full routing label, Dpc, Opc and Sls keep the values from the previous message.
    if (N7HexText.size() > 10) {
        const int l1 = OctetAt(3), l2 = OctetAt(5), l3 = OctetAt(7), l4 = OctetAt(9);
        // 14-bit DPC, 14-bit OPC and 4-bit SLS packed over octets l1 to l4. Example: 34 C1 02 53
        // gives DPC 0x34+1*256=308, OPC 3+2*4+3*1024=3083, SLS 5.
        Dpc = static_cast<uint16_t>(l1 + (l2 & 0x3F) * 256);
        Opc = static_cast<uint16_t>((l2 >> 6) + l3 * 4 + (l4 & 0x0F) * 1024);
        Sls = static_cast<uint16_t>(l4 >> 4);
        if (HeaderPending) {
            AddDecodedLine("  DPC         : " + WordToText(Dpc, 5, true) + " DEC " + WordToHex(Dpc) + " HEX");
            AddDecodedLine("  OPC         : " + WordToText(Opc, 5, true) + " DEC " + WordToHex(Opc) + " HEX");
            AddDecodedLine("  SLS         : " + WordToText(Sls, 4, true));
        }
    }
    const int c1 = OctetAt(11), c2 = OctetAt(13);
    // 12-bit CIC split into a PCM number and a 5-bit channel: CIC 69 gives PCM ID 2 and channel 5.
    Cic = static_cast<uint16_t>(c1 + (c2 & 0x0F) * 256);
    PcmId = static_cast<uint16_t>(Cic >> 5);
    Channel = static_cast<uint16_t>(Cic & 0x1F);
    if (HeaderPending) {
        AddDecodedLine("  CIC         : " + WordToText(Cic, 4, true));
        AddDecodedLine("  PCM ID      : " + WordToText(PcmId, 4, true));
        AddDecodedLine("  Channel     : " + WordToText(Channel, 4, true));
        HeaderPending = false;
    }

    // Throws unless both characters of the message type code exist.
    RequireText(16);
    const std::string code = N7HexText.substr(14, 2);
    std::string typeLine = "Message Type: " + code;
    TextFound = LookupMessageTypeText(MessageTypeText, code);
    typeLine +=
        TextFound ? " - " + MessageTypeText : " - UNKNOWN (Check the Kestova Preference Observation setting !!)";
    AddTitle(typeLine, true, '=');

    // Category 0 prints a note and 2 goes to the ISUP decoder; any other category shows only the
    // title.
    switch (ClassifyMessageType(code)) {
    case 0:
        AddDecodedLine(" - NOT USED");
        break;
    case 2:
        DecodeIsupMessage(code);
        break;
    default:
        break;
    }
}

} // namespace kestova
