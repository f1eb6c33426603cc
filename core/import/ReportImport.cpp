#include "core/import/ReportImport.h"

#include "core/ReportDrops.h"
#include "core/TextRoutines.h"
#include "platform/AtomicFile.h"
#include "platform/ErrorLog.h"
#include "platform/FileIo.h"
#include "platform/MessageBox.h"
#include "platform/ScopedFlag.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <utility>

namespace kestova {

namespace {

constexpr char NUL = 0x00;
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char CR = 0x0D;
constexpr char LF = 0x0A;
constexpr int16_t kEndPauseTicks = 100;  // 10 s of 100 ms
constexpr int kPortPriorityLines = 500;

const std::string kStxLine = std::string(1, STX) + "\r\n";
const std::string kEtxLine = std::string(1, ETX) + "\r\n";

void RecordIo(int code)
{
    LastIoResult = static_cast<int16_t>(code);
}

// One line without its end, its first kMaxImportLineLength characters;
// false at the end of the file.
bool ReadTextLine(std::FILE* f, std::string& line)
{
    line.clear();
    int c = std::getc(f);
    if (c == EOF)
        return false;
    while (c != EOF && c != '\n' && c != '\r') {
        if (line.size() < kMaxImportLineLength)
            line.push_back(static_cast<char>(c));
        c = std::getc(f);
    }
    if (c == '\r') {
        const int next = std::getc(f);
        if (next != '\n' && next != EOF)
            std::ungetc(next, f);
    }
    return true;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsLoneChar(const std::string& line, char c)
{
    return line.size() == 1 && line[0] == c;
}

} // namespace

bool HasHeaderColumns(std::string_view line)
{
    return line.size() >= 40 && line[39] == ':' && line[26] == '-';
}

bool IsImportHeaderLine(std::string_view line)
{
    return HasHeaderColumns(line) && line.find("Date-Time Error !!") == std::string_view::npos;
}

std::vector<std::string> SplitTextLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != CR && text[i] != LF)
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == CR && i + 1 < text.size() && text[i + 1] == LF)
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string ReportsFoundText(uint32_t count)
{
    return "Nbr Reports Found = " + LongToText(static_cast<int32_t>(count), 8, false);
}

std::string ReportsDoneText(uint32_t count)
{
    // Counted in 32 bits: an import of more than 65535 reports keeps counting.
    return "Nbr Reports Done  = " + LongToText(static_cast<int32_t>(count), 8, false);
}

std::string ImportStatusText(uint32_t count)
{
    return LongToText(static_cast<int32_t>(count), 10, false);
}

TReportImport::TReportImport(std::string dataDir, ImportHost& host) : dataDir_(std::move(dataDir)), host_(host)
{
    // A temporary copy at start-up is the original of a reformatting the
    // program's end cut short, and "rep.lll" may hold only the first part of
    // the new file: the original goes back, or stays aside when it cannot.
    const std::string tmp = ImportFilePath() + "tmp";
    struct stat st {};
    if (::lstat(tmp.c_str(), &st) == 0 && S_ISREG(st.st_mode)
        && std::rename(tmp.c_str(), ImportFilePath().c_str()) != 0)
        originalAside_ = true;
}

TReportImport::~TReportImport()
{
    CloseImportFile();
}

std::string TReportImport::ImportFilePath() const
{
    return dataDir_ + kImportFileName;
}

void TReportImport::CloseImportFile()
{
    if (importFile_) {
        std::fclose(importFile_);
        importFile_ = nullptr;
    }
}

void TReportImport::OpenImportFile()
{
    CloseImportFile();
    feedRest_.clear();
    importFile_ = std::fopen(ImportFilePath().c_str(), "rb");
    RecordIo(importFile_ ? 0 : errno);
}

void TReportImport::DeleteTempCopy()
{
    if (originalAside_)
        return;
    const std::string tmp = ImportFilePath() + "tmp";
    RecordIo(std::remove(tmp.c_str()) == 0 ? 0 : errno);
}

bool TReportImport::CheckRep_lll(const std::string& fileName, const ExchangeNameList& names, ReformatProgress* progress)
{
    // The original stays whole under the temporary name until the new file
    // is complete.
    const std::string tmp = fileName + "tmp";
    // An original an earlier reformatting could not put back is the only
    // copy there is: it goes back first where nothing took its place. A new
    // file put there (a report file chosen since) replaces it; anything else
    // and nothing is touched.
    struct stat st {};
    if (originalAside_) {
        if (::lstat(fileName.c_str(), &st) != 0) {
            if (errno == ENOENT && std::rename(tmp.c_str(), fileName.c_str()) == 0)
                originalAside_ = false;
        } else if (S_ISREG(st.st_mode)) {
            originalAside_ = false;
        }
    }
    if (!originalAside_)
        std::remove(tmp.c_str());
    // Not moved aside, the original must not be opened for writing: that
    // would empty it.
    const bool movedAside = !originalAside_ && std::rename(fileName.c_str(), tmp.c_str()) == 0;
    int openError = originalAside_ ? EEXIST : movedAside ? 0 : (errno ? errno : EIO);
    std::FILE* in = movedAside ? std::fopen(tmp.c_str(), "rb") : nullptr;
    if (!in && !openError)
        openError = errno ? errno : EIO;
    std::FILE* out = movedAside ? std::fopen(fileName.c_str(), "wb") : nullptr;
    if (!out && !openError)
        openError = errno ? errno : EIO;
    RecordIo(openError);

    reformatting_ = true;
    reformatCancelled_ = false;
    ImportFoundCount = 0;
    ImportReportCount = 0;

    // The error of the first write that failed; a file that could not be
    // opened counts as one, so the original is never dropped for it.
    int writeError = openError;
    const auto noteError = [&writeError] {
        if (!writeError)
            writeError = errno ? errno : EIO;
    };
    auto write = [out, &noteError](std::string_view text) {
        if (out && (std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
                    std::fwrite("\r\n", 1, 2, out) != 2))
            noteError();
    };

    bool firstReport = true;
    bool firstLine = true;
    bool utf8 = false;
    std::string line;
    while (in && ReadTextLine(in, line)) {
        // An editor's byte-order mark is no text of the exchange, and would
        // hide a header on the first line.
        if (std::exchange(firstLine, false) && line.starts_with(Utf8ByteOrderMark)) {
            line.erase(0, Utf8ByteOrderMark.size());
            utf8 = true;
        }
        // Reports hold one byte a letter: a letter as two would move a
        // header's columns. One with no single byte becomes "?".
        if (utf8)
            line = Utf8AsLatin1(line);
        // NUL is fill, which the port ignores too; kept, it would move a
        // header out of its columns.
        std::erase(line, NUL);
        const std::size_t before = line.size();
        std::erase_if(line, [](char c) { return c == STX || c == ETX; });
        const bool stripped = line.size() != before;

        if (!IsImportHeaderLine(line)) {
            if (!stripped || !TrimRightStr(line).empty())
                write(line);
            continue;
        }

        ++ImportFoundCount;
        if (progress)
            progress->HeaderFound(ImportFoundCount);
        const std::string name = TrimStr(std::string_view(line).substr(4, 17));
        // The list's names count without their blanks, as when the report
        // is stored: a name the store finds is not missing.
        bool known = false;
        for (int n = 1; n < ExchangeCount && !known; ++n)
            known = TrimStr(names[n]) == name;
        if (!known && progress)
            progress->MissingExchange(name);
        if (!firstReport)
            write(std::string(1, ETX));
        firstReport = false;
        write(std::string(1, STX));
        write(line);

        if (ImportFoundCount % 1001 == 0 && progress) {
            progress->ProcessMessages();
            if (reformatCancelled_)
                break;
        }
    }

    // Cancelled in the middle, or the new file could not be written whole
    // (a full disk): the half-written file goes, the original comes back
    // under its own name.
    const auto putOriginalBack = [&](int code) {
        // When the original cannot go back it stays aside and is kept, not
        // deleted with a temporary copy.
        if (movedAside)
            std::remove(fileName.c_str());
        const bool back = !movedAside || std::rename(tmp.c_str(), fileName.c_str()) == 0;
        const int backError = back ? 0 : (errno ? errno : EIO);
        if (!back)
            originalAside_ = true;
        RecordIo(code ? code : backError);
        reformatting_ = false;
        return true;
    };
    if (reformatCancelled_) {
        if (in)
            std::fclose(in);
        if (out)
            std::fclose(out);
        return putOriginalBack(0);
    }

    // A read that failed is no end of the file: what follows it would be
    // lost with the original.
    if (in && std::ferror(in))
        noteError();
    write(std::string(1, ETX));
    if (in)
        std::fclose(in);
    if (out && std::fclose(out) != 0)
        noteError();
    if (writeError) {
        // Nothing half-made is imported.
        ImportCancelled = true;
        return putOriginalBack(writeError);
    }
    RecordIo(0);
    std::remove(tmp.c_str());
    ImportCancelled = false;
    reformatting_ = false;
    host_.F8prior2Click();
    return true;
}

bool TReportImport::StartImport()
{
    // A running import is not started over: the reports fed so far would
    // be stored a second time.
    if (ImportCancelled || ImportActive)
        return false;
    ImportActive = true;
    ImportPause = 0;
    OpenImportFile();
    host_.ClearStatusLine1();
    return true;
}

void TReportImport::EndImport()
{
    ImportActive = false;
    ImportCancelled = true;
    CloseImportFile();
    host_.DropOpenReport();
    if (reformatting_)
        reformatCancelled_ = true;  // the reformatting restores its original
    else
        DeleteTempCopy();
}

bool TReportImport::ReadIncludeFileLine(std::string& line)
{
    line.clear();
    if (!importFile_ || !ReadTextLine(importFile_, line)) {
        const bool readError = importFile_ && std::ferror(importFile_);
        RecordIo(readError ? EIO : 0);
        ImportPause = kEndPauseTicks;
        CloseImportFile();
        if (window_)
            window_->CancelImport();
        // Told: a file cut short by a read error would pass for one imported whole.
        if (readError)
            MessageBoxes().Show(MsgKind::Error, "Error",
                                "Error reading rep.lll, the import has ended after "
                                    + std::to_string(ImportReportCount) + " reports\n\r",
                                MsgButtons::Ok);
        return false;
    }
    RecordIo(0);
    if (host_.Halvik())
        host_.ArmHalvikSilence();
    return true;
}

void TReportImport::FeedPass()
{
    if (!ImportActive || ImportFeedBusy || host_.FileReportWaiting())
        return;
    ScopedFlag busy(ImportFeedBusy);

    std::size_t passChars = 0;
    while (ImportActive && ImportPause == 0) {
        if (feedRest_.empty()) {
            // The port goes first; checked before a line is taken, so no
            // part of a line is ever dropped.
            if (host_.PortLinesWaiting() > kPortPriorityLines)
                return;
            std::string line;
            if (!ReadIncludeFileLine(line))
                return;
            feedRest_ = line + "\r\n";
        }
        bool reportDone = false;
        std::size_t taken = 0;
        for (; taken < feedRest_.size(); ++taken) {
            const char c = feedRest_[taken];
            if (!host_.CommunicateFile(c))
                break;
            if (c == LF)
                continue;
            host_.NoteLinkChar(static_cast<unsigned char>(c));
            if (c == ETX) {
                ++ImportReportCount;
                host_.ReportFed(ImportReportCount);
                if (window_)
                    window_->ShowReportsDone(ImportReportCount);
                reportDone = true;
            }
        }
        feedRest_.erase(0, taken);
        if (reportDone || !feedRest_.empty())
            return;
        // Text this long without a report end is dropped by the framing:
        // the rest of it is fed over later passes, so no pass holds the
        // program for the whole file.
        passChars += taken;
        if (passChars > ReportCharLimit)
            return;
    }
}

std::string TReportImport::BusyText() const
{
    return "Import procedure is still busy, please wait " + LongToText(ImportPause / 10, 3, false)
           + " seconds and try again\n\r";
}

void TReportImport::ImportControl()
{
    if (ImportPause > 0) {
        MessageBoxes().Show(MsgKind::Error, "Error", BusyText(), MsgButtons::Ok);
    } else if (ImportActive) {
        ImportPause = kEndPauseTicks;
        if (window_)
            window_->CancelImport();
        CloseImportFile();
        host_.DropOpenReport();
    } else {
        host_.OpenImportWindow();
    }
}

void TReportImport::ReplayToggle()
{
    if (ImportActive) {
        ImportActive = false;
        CloseImportFile();
        host_.DropOpenReport();
    } else if (ImportPause > 0) {
        MessageBoxes().Show(MsgKind::Error, "Error", BusyText(), MsgButtons::Ok);
    } else if (FileExists(ImportFilePath())) {
        ImportActive = true;
        OpenImportFile();
    }
}

bool TReportImport::RefuseWhileBusy() const
{
    // "rep.lll" is still being read, or the pause after an import runs (an
    // import started now would be ended by it).
    if (ImportPause > 0) {
        MessageBoxes().Show(MsgKind::Error, "Error", BusyText(), MsgButtons::Ok);
        return true;
    }
    if (ImportActive) {
        MessageBoxes().Show(MsgKind::Error, "Error",
                            "Import procedure is still busy with rep.lll, please wait until it has ended and try "
                            "again\n\r",
                            MsgButtons::Ok);
        return true;
    }
    return false;
}

bool TReportImport::ClipboardImport(std::string_view text)
{
    if (text.empty() || RefuseWhileBusy())
        return false;

    std::string out = kStxLine;
    for (const std::string& line : SplitTextLines(text)) {
        if (IsLoneChar(line, STX) || IsLoneChar(line, ETX))
            continue;
        if (HasHeaderColumns(line))
            out += kStxLine;
        out += line;
        out += "\r\n";
    }
    out += kEtxLine;

    const std::string path = ImportFilePath();
    // The umask decides whether the next operator of the group pastes too.
    const int written = WriteFileAtomically(path, out, ModeAllowedByUmask(0666));
    RecordIo(written);
    // An older "rep.lll" left in place by a failed write is not imported.
    if (written != 0 || !FileExists(path))
        return false;
    ImportActive = true;
    OpenImportFile();
    return true;
}

} // namespace kestova
