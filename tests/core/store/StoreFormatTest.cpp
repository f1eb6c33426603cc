/*
 * Checks the report store: the byte substitution, the run-code line encoding, the 40-byte index
 * record, and three kinds of data entry. The kinds are counted strings with codes, CR LF lines
 * without codes, and "LS"-headed raw Deflate entries. File cases write with AppendReportEntry or
 * StoreReportEntry into a fresh temporary directory. They read back with ReadReportEntry, which is
 * given only the Position, Lines and Flags of an index record. A plain entry starts on a 64-byte
 * record and its Position is a record number; a packed entry follows the file's end unpadded and
 * its Position is a byte offset. Index cases cover insertion ordered by time, renumbering of
 * print-queue references, and the reader's handling of damaged or out-of-range entries.
 */
#include "core/store/StoreFormat.h"

#include "core/Advars.h"
#include "platform/ErrorLog.h"
#include "platform/FileLock.h"

#include <QTemporaryDir>

#include "tests/TestFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>

namespace kestova {
namespace {

using Bytes = std::string;

// Builds a byte string from integers so that values above 7Fh can be written without escapes; each
// value is cut to a char.
Bytes B(std::initializer_list<int> bytes)
{
    Bytes s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

// Applies SubstituteByte to one character, giving the stored form of a literal when
// IdxFlagSubstituted is set.
char S(char c)
{
    return static_cast<char>(SubstituteByte(static_cast<uint8_t>(c)));
}

// A raw Deflate stream of stored blocks, made by hand.
Bytes StoredDeflate(const Bytes& data)
{
    // One final stored block: header byte 01h, then LEN and its complement NLEN, each two bytes
    // low byte first, then the data. Two bytes hold LEN, so this only works for data up to 65535
    // bytes; for 300 bytes the result is 305 bytes.
    Bytes out;
    const std::size_t len = data.size();
    out += '\x01';
    out += static_cast<char>(len & 0xFF);
    out += static_cast<char>(len >> 8);
    out += static_cast<char>(~len & 0xFF);
    out += static_cast<char>((~len >> 8) & 0xFF);
    return out + data;
}

// Copies only the three fields that the reads below take from a write result; the time, date and
// other fields keep their defaults.
T_ReportIndex_rec RecordFor(const EntryWriteResult& r)
{
    T_ReportIndex_rec rec;
    rec.Position = r.Position;
    rec.Lines = r.Lines;
    rec.Flags = r.Flags;
    return rec;
}

// Checks all 256 byte values: applying the substitution twice gives the byte back, 20h to 7Fh map
// into that same range, and every other byte is left as it is.
TEST(Substitution, SelfInverseOnPrintablesOnly)
{
    for (int b = 0; b < 256; ++b) {
        const uint8_t s = SubstituteByte(static_cast<uint8_t>(b));
        EXPECT_EQ(SubstituteByte(s), b) << b;
        if (b >= 0x20 && b <= 0x7F)
            EXPECT_TRUE(s >= 0x20 && s <= 0x7F) << b;
        else
            EXPECT_EQ(s, b) << b;
    }
    EXPECT_NE(SubstituteByte('A'), 'A');  // it does scramble
}

// One line, paired with the exact bytes Compress_D44_Report_Line must produce for it with codes on
// and flags 0.
struct EncodeCase {
    Bytes line;
    Bytes stored;
};

class LineEncoding : public ::testing::TestWithParam<EncodeCase> {};

// Encodes and then decodes each case, so the stored form is pinned exactly and the reverse
// direction is checked with the same data.
TEST_P(LineEncoding, StoredFormAndBack)
{
    const auto& c = GetParam();
    EXPECT_EQ(Compress_D44_Report_Line(c.line, 0, true), c.stored);
    EXPECT_EQ(DeCompress_D44_Report_Line(c.stored, 0), c.line);
}

// As these cases show, n blanks become one byte 80h plus n: two blanks give 82h, and 70 give BFh
// then 87h (63 plus 7). Sixty-four blanks give BFh and one literal blank. Four or more of '=', '#'
// or '-' become C0h, the character and a count. A count above 255 splits, so 300 dashes become 255
// and then 2Dh (45). Letters, dots and runs of three stay literal.
INSTANTIATE_TEST_SUITE_P(
    Examples, LineEncoding,
    ::testing::Values(EncodeCase{"A" + Bytes(70, ' ') + "B", "A" + B({0xBF, 0x87}) + "B"},
                      EncodeCase{"A" + Bytes(64, ' ') + "B", "A" + B({0xBF}) + " B"},
                      EncodeCase{"A B  C", "A B" + B({0x82}) + "C"}, EncodeCase{"=====", B({0xC0, '=', 5})},
                      EncodeCase{"===", "==="}, EncodeCase{"x####y", "x" + B({0xC0, '#', 4}) + "y"},
                      EncodeCase{Bytes(300, '-'), B({0xC0, '-', 0xFF, 0xC0, '-', 0x2D})},
                      EncodeCase{"AAAAAAA", "AAAAAAA"}, EncodeCase{"", ""},
                      EncodeCase{"a.b..c...d", "a.b..c...d"},
                      // Bytes that read as codes are stored as runs of themselves.
                      EncodeCase{"a\x85\x85" "b\xC0", "a" + B({0xC0, 0x85, 2}) + "b" + B({0xC0, 0xC0, 1})}));

// A substituted line keeps its codes, and the character inside a run code, unsubstituted. Only
// literal bytes such as the single blank go through S, so the decoder can still find the codes.
TEST(LineEncodingFlags, SubstitutionLeavesCodesReadable)
{
    const Bytes line = "AB  =====" + Bytes(1, ' ') + "x.";
    const Bytes stored = Compress_D44_Report_Line(line, IdxFlagSubstituted, true);
    const Bytes expected = Bytes{S('A'), S('B')} + B({0x82, 0xC0, '=', 5}) + Bytes{S(' '), S('x'), S('.')};
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(DeCompress_D44_Report_Line(stored, IdxFlagSubstituted), line);
    // Bits other than 01h do not change the stored form.
    EXPECT_EQ(Compress_D44_Report_Line(line, 0xFE, true), Compress_D44_Report_Line(line, 0, true));

    // Without run codes: substitution and CR LF only.
    const Bytes plain = Bytes{S('A'), S(' '), S(' '), S('B')} + "\r\n";
    // Without codes the blanks stay as written and CR LF is appended. The decoder is given the
    // text without the line end, as the reader hands it over.
    EXPECT_EQ(Compress_D44_Report_Line("A  B", IdxFlagSubstituted, false), plain);
    const Bytes back = Bytes{S('A'), S(' '), S('B')};
    EXPECT_EQ(DeCompress_D44_Report_Line(back, IdxFlagSubstituted | IdxFlagNoLineCodes), "A B");
    // Even an empty line without codes takes two bytes for its CR LF.
    EXPECT_EQ(Compress_D44_Report_Line("", 0, false), "\r\n");
}

// Every stored line is capped at 255 bytes, and the cut never splits a line end or a run code.
TEST(LineEncodingLimits, CutKeepsCodesAndLineEnds)
{
    // A 255-character line without codes keeps its CR LF; the text is cut.
    const Bytes stored = Compress_D44_Report_Line(Bytes(255, 'x'), 0, false);
    // 255 characters with a two-byte CR LF would make 257 bytes, so the text is cut to 253 and the
    // line end is kept.
    EXPECT_EQ(stored, Bytes(253, 'x') + "\r\n");

    // A code that would cross the 255-byte limit is left out whole.
    const Bytes coded = Compress_D44_Report_Line(Bytes(254, 'x') + "-----", 0, true);
    // 254 literals plus a three-byte run code would make 257 bytes, so the whole code and the five
    // dashes it stands for are dropped.
    EXPECT_EQ(coded, Bytes(254, 'x'));
    // Letters are never run-coded, so 300 of them are cut to exactly 255 bytes.
    EXPECT_EQ(Compress_D44_Report_Line(Bytes(300, 'y'), 0, true).size(), 255u);

    // A code running past the end is a fault: empty result and the error text.
    ErrorText().Take();
    // The C0h code has its character but no count. The decoder fails and returns an empty string
    // rather than a partial line; the Take above clears any earlier error text first.
    EXPECT_EQ(DeCompress_D44_Report_Line(B({'a', 0xC0, '-'}), 0), "");
    EXPECT_EQ(ErrorText().Take(), "DeCompress_D44_Report_Line ");
}

// The record's memory is compared byte for byte, so the struct's own layout is the on-disk form.
// Time and date are length-prefixed strings of 7 and 9 bytes, followed by little-endian integers:
// SeqNo -2 is FEh FFh. The total must stay at 40 bytes.
TEST(IndexRecord, ByteLayout)
{
    T_ReportIndex_rec rec;
    rec.SetTime("123456");
    rec.SetDate("20261214");
    rec.Position = 0x01020304;
    rec.Group = 5;
    rec.Rrn = 0x1234;
    rec.Exchange = 7;
    rec.Lines = 12;
    rec.SeqNo = -2;
    rec.Flags = 0x99;
    rec.PrintState = 1;
    rec.Urgency = 3;
    rec.PrintQueueRec = 0x0A0B0C0D;
    const Bytes expected = B({6, '1', '2', '3', '4', '5', '6', 8, '2', '0', '2', '6', '1', '2', '1', '4',
                              0x04, 0x03, 0x02, 0x01, 5, 0x34, 0x12, 7, 12, 0, 0xFE, 0xFF, 0x99, 1, 0, 3,
                              0x0D, 0x0C, 0x0B, 0x0A, 0, 0, 0, 0});
    ASSERT_EQ(expected.size(), 40u);
    EXPECT_EQ(Bytes(reinterpret_cast<const char*>(&rec), 40), expected);
}

// Each file case gets its own temporary directory, so reused file names never meet data from
// another case.
class StoreFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // Joins a bare name to the temporary directory.
    std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
    QTemporaryDir dir_;
};

// The trailing blanks of the first line are dropped on write, so it reads back as "HDR  X".
const std::vector<std::string> kReport = {"HDR  X   ", "====="};

TEST_F(StoreFiles, PlainEntryWithLineCodesByteForByte)
{
    // Counted strings, each a length byte then its content: STX CR LF (3), "HDR" 82h "X" (5), C0h
    // '=' 5 (3), and ETX CR LF (3). A filler string of 45 blanks follows: 4+6+4+4+46 = 64, exactly
    // one record. Lines counts STX, the two report lines and ETX, giving 4.
    const Bytes fixture = B({3, 2, 13, 10, 5, 'H', 'D', 'R', 0x82, 'X', 3, 0xC0, '=', 5, 3, 3, 13, 10, 45}) +
                          Bytes(45, ' ');
    ASSERT_EQ(fixture.size(), 64u);
    EXPECT_EQ(BuildPlainEntry(kReport, 0), fixture);
    // An entry that fills its last record exactly gets no filler record.
    EXPECT_EQ(BuildPlainEntry({Bytes(55, 'a')}, 0), B({3, 2, 13, 10, 55}) + Bytes(55, 'a') + B({3, 3, 13, 10}));

    const std::string file = Path("20261214.00");
    // AllowExternal keeps substitution off, so Flags stay 0 and the bytes match the unsubstituted
    // fixture.
    const StoreOptions opts{.Compress = true, .ZippedReports = false, .AllowExternal = true};
    auto r = AppendReportEntry(file, kReport, 0, opts);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.Position, 0);
    EXPECT_EQ(r.Lines, 4);
    EXPECT_EQ(r.Flags, 0);
    EXPECT_EQ(test::ReadBytes(file), fixture);

    // The hand-made fixture reads back, also in the short STX form.
    test::WriteBytes(file, fixture);
    EXPECT_EQ(ReadReportEntry(file, RecordFor(r)), (std::vector<std::string>{"HDR  X", "====="}));
    // The STX line here is a one-byte string without CR LF; the reader accepts it and returns only
    // the report line.
    test::WriteBytes(file, B({1, 2, 1, 'Q', 3, 3, 13, 10}));
    T_ReportIndex_rec rec;
    rec.Lines = 3;
    EXPECT_EQ(ReadReportEntry(file, rec), (std::vector<std::string>{"Q"}));
}

TEST_F(StoreFiles, PlainEntryWithoutLineCodesByteForByte)
{
    // Lines end in CR LF, with an extra CR LF after STX and after ETX: 5+8+7+5 = 25 bytes. 38
    // blanks and a CR fill the rest of the 64-byte record.
    const Bytes fixture = Bytes("\x02\r\n\r\nHDR  X\r\n=====\r\n\x03\r\n\r\n") + Bytes(38, ' ') + "\r";
    ASSERT_EQ(fixture.size(), 64u);
    EXPECT_EQ(BuildPlainEntry(kReport, IdxFlagNoLineCodes), fixture);

    const std::string file = Path("20261214.01");
    // A 64-byte record already in the file pushes the new entry to record 1, so Position counts
    // records, not bytes.
    test::WriteBytes(file, Bytes(64, 'z'));  // one record of an earlier entry
    auto r = AppendReportEntry(file, kReport, 0, StoreOptions{.Compress = false, .AllowExternal = true});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.Position, 1);
    EXPECT_EQ(r.Flags, IdxFlagNoLineCodes);
    EXPECT_EQ(test::ReadBytes(file), Bytes(64, 'z') + fixture);
    EXPECT_EQ(ReadReportEntry(file, RecordFor(r)), (std::vector<std::string>{"HDR  X", "====="}));

    // A full last record still gets a record of its own: 63 blanks and CR.
    const std::vector<std::string> exact = {Bytes(64 - 10 - 2, 'a')};
    // 5 + 54 + 5 = 64 bytes fill the first record, yet without codes a whole filler record still
    // follows.
    EXPECT_EQ(BuildPlainEntry(exact, IdxFlagNoLineCodes).substr(64), Bytes(63, ' ') + "\r");
    // The older form without the second CR LF after STX reads too.
    test::WriteBytes(file, "\x02\r\nQ\r\n\x03\r\n");
    T_ReportIndex_rec rec;
    rec.Lines = 3;
    rec.Flags = IdxFlagNoLineCodes;
    EXPECT_EQ(ReadReportEntry(file, rec), (std::vector<std::string>{"Q"}));
}

// A packed entry is "LS", a two-byte length with the high byte first, then a raw Deflate stream of
// the lines, each ending in CR LF.
TEST_F(StoreFiles, PackedEntryByteForByte)
{
    // Hand-made entry with a 300-byte text: n = 305 = 01h 31h, high byte first.
    Bytes text;
    // Thirty lines of 8 characters plus CR LF give exactly 300 bytes of text.
    std::vector<std::string> lines;
    for (int i = 0; i < 30; ++i) {
        lines.push_back("LINE " + std::string(3, static_cast<char>('A' + i % 26)));
        text += lines.back() + "\r\n";
    }
    ASSERT_EQ(text.size(), 300u);
    const Bytes fixture = "LS" + B({0x01, 0x31}) + StoredDeflate(text);
    const std::string file = Path("20261214.02");
    // Ten bytes of other data come first, so Position 10 is read as a byte offset. Lines is the 30
    // report lines plus 2.
    test::WriteBytes(file, Bytes(10, 'p') + fixture);
    T_ReportIndex_rec rec;
    rec.Position = 10;
    rec.Flags = IdxFlagPacked | IdxFlagSubstituted;
    rec.Lines = 32;
    EXPECT_EQ(ReadReportEntry(file, rec), lines);

    // The writer: header, length and a raw Deflate stream of the trimmed lines.
    auto r = AppendReportEntry(file, {"AB  ", "", "C"}, IdxFlagSubDir | IdxFlagNamedSubDir,
                               StoreOptions{.Compress = false, .ZippedReports = true});
    ASSERT_TRUE(r.ok());
    // A packed entry begins right at the old end of the file, with no padding to a record.
    EXPECT_EQ(r.Position, static_cast<int32_t>(10 + fixture.size()));
    EXPECT_EQ(r.Flags, IdxFlagSubstituted | IdxFlagSubDir | IdxFlagNamedSubDir | IdxFlagPacked);
    EXPECT_EQ(r.Lines, 5);
    const Bytes entry = test::ReadBytes(file).substr(static_cast<std::size_t>(r.Position));
    ASSERT_GE(entry.size(), 4u);
    EXPECT_EQ(entry.substr(0, 2), "LS");
    // The length counts only the Deflate bytes after the four-byte header.
    const std::size_t n = static_cast<uint8_t>(entry[2]) * 256u + static_cast<uint8_t>(entry[3]);
    EXPECT_EQ(n, entry.size() - 4);
    Bytes inflated;
    ASSERT_EQ(RawInflate(entry.substr(4), inflated), InflateStatus::Ok);
    // Trailing blanks are trimmed before packing, so "AB  " is stored as "AB".
    EXPECT_EQ(inflated, "AB\r\n\r\nC\r\n");
    EXPECT_EQ(ReadReportEntry(file, RecordFor(r)), (std::vector<std::string>{"AB", "", "C"}));
}

// Shows which caller flag bits reach the stored flags and which the writer sets from the content.
TEST_F(StoreFiles, FlagsAndLineCount)
{
    std::vector<std::string> ten(10, "line");
    // 81 characters plus 3 trailing blanks: the blanks are trimmed before the length is judged.
    ten[3] = Bytes(81, 'w') + "   ";
    const std::string file = Path("20261214.03");
    // The caller passes every bit set (FFh); the expected value below lists exactly which survive.
    auto r = AppendReportEntry(file, ten, 0xFF, StoreOptions{});
    ASSERT_TRUE(r.ok());
    // Ten report lines plus the two STX and ETX lines.
    EXPECT_EQ(r.Lines, 12);
    // Caller bits 02h, 08h, 10h pass; 01h by default; 80h for the long line; 04h never.
    EXPECT_EQ(r.Flags, 0x02 | 0x08 | 0x10 | 0x01 | 0x80);
    auto back = ReadReportEntry(file, RecordFor(r));
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[3], Bytes(81, 'w'));
    // Exactly 80 characters is not long.
    EXPECT_EQ(EntryBaseFlags({Bytes(80, 'w') + "  "}, 0, StoreOptions{.AllowExternal = true}), 0);
}

// Appends six entries of mixed kinds to one file, then reads each back using only its own index
// fields.
TEST_F(StoreFiles, MixedKindsReadByFlagsAlone)
{
    const std::string file = Path("20261214.04");
    const std::vector<std::vector<std::string>> reports = {
        {"FIRST  REPORT", Bytes(70, '*'), "end"},
        {"SECOND", "", "  indented   "},
        {"THIRD PACKED", Bytes(100, '=')},
        {"FOURTH", "after packed"},
        {"FIFTH PACKED"},
        {"SIXTH", "tail"},
    };
    // Option sets in the order of the reports above: the third and fifth reports are packed, the
    // others plain with or without codes.
    const StoreOptions options[] = {
        {.Compress = true}, {.Compress = false}, {.ZippedReports = true},
        {.Compress = true, .AllowExternal = true}, {.ZippedReports = true}, {.Compress = false},
    };
    std::vector<EntryWriteResult> written;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const auto sizeBefore = test::ReadBytes(file).size();
        // A packed entry leaves the file at a length that is not a multiple of 64; this is checked
        // before the next write.
        if (i > 0 && (written.back().Flags & IdxFlagPacked)) {
            EXPECT_NE(sizeBefore % 64, 0u) << i;  // the packed entry left it unpadded
        }
        written.push_back(AppendReportEntry(file, reports[i], 0, options[i]));
        ASSERT_TRUE(written.back().ok()) << i;
        if (written.back().Flags & IdxFlagPacked)
            EXPECT_EQ(static_cast<std::size_t>(written.back().Position), sizeBefore);
        else  // the first whole record after the end, even after an unpadded packed entry
            EXPECT_EQ(static_cast<std::size_t>(written.back().Position), (sizeBefore + 63) / 64) << i;
    }
    for (std::size_t i = 0; i < reports.size(); ++i) {
        std::vector<std::string> trimmed;
        for (const auto& l : reports[i])
            trimmed.push_back(l.substr(0, l.find_last_not_of(' ') + 1));
        EXPECT_EQ(ReadReportEntry(file, RecordFor(written[i])), trimmed) << i;
    }
}

// Without codes a line gives two of its 255 bytes to its CR LF: a longer
// one sends its entry with codes, where it fits whole.
TEST_F(StoreFiles, LongLineWithoutCodesKeepsItsLineEnd)
{
    const std::string file = Path("20261214.05");
    // The 255-character first line cannot keep its CR LF without codes. The whole entry is stored
    // with codes, and only the 300-character line is cut to 255.
    auto r = AppendReportEntry(file, {Bytes(255, 'x'), "NEXT", Bytes(300, 'y')}, 0, StoreOptions{.Compress = false});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.Flags & IdxFlagNoLineCodes, 0);
    EXPECT_EQ(ReadReportEntry(file, RecordFor(r)),
              (std::vector<std::string>{Bytes(255, 'x'), "NEXT", Bytes(255, 'y')}));

    // Up to 253 characters the entry goes without codes as set.
    r = AppendReportEntry(file, {Bytes(253, 'x'), "NEXT"}, 0, StoreOptions{.Compress = false});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.Flags & IdxFlagNoLineCodes, IdxFlagNoLineCodes);
    EXPECT_EQ(ReadReportEntry(file, RecordFor(r)), (std::vector<std::string>{Bytes(253, 'x'), "NEXT"}));
}

TEST_F(StoreFiles, HighBytesAreStoredLosslessly)
{
    const std::string file = Path("20261214.06");
    // Bytes in the 80h to C0h range would read as codes in a coded line. With them present, even a
    // Compress = true entry is written without codes and reads back unchanged.
    const std::vector<std::string> high = {"HDR", "A\x85  B\xC0Z" + Bytes(5, '-'), "\xBF\x80"};
    auto r = AppendReportEntry(file, high, 0, StoreOptions{.Compress = true});
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.Flags & IdxFlagNoLineCodes);
    EXPECT_EQ(ReadReportEntry(file, RecordFor(r)), high);

    // A line of the longest length with such a byte is kept whole too.
    const std::vector<std::string> longHigh = {"HDR", "\x85" + Bytes(254, 'x'), "\xC0" + Bytes(253, 'y') + "\x80"};
    for (const bool compress : {true, false}) {
        r = AppendReportEntry(file, longHigh, 0, StoreOptions{.Compress = compress});
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(ReadReportEntry(file, RecordFor(r)), longHigh) << compress;
    }

    // Bytes above C0h are no codes: the entry keeps its run codes.
    const std::vector<std::string> latin = {"caf\xE9    ok"};
    r = AppendReportEntry(file, latin, 0, StoreOptions{.Compress = true});
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.Flags & IdxFlagNoLineCodes);
    EXPECT_EQ(ReadReportEntry(file, RecordFor(r)), latin);
}

TEST_F(StoreFiles, LineBreaksInsideALineAreStoredLosslessly)
{
    // Without codes a CR ends a stored line, and a packed text splits at
    // CR LF: such reports go as counted strings with run codes.
    const std::string file = Path("20261214.0A");
    const std::vector<std::vector<std::string>> reports = {
        {"HDR", "A\rB", "C\nD"},
        {"HDR", "cr\r and \x85 high", "\xC0\xC0\xC0"},
        {"HDR", "x\r\ny"},
    };
    // Every report is tried with plain no-code, plain coded and packed options. Each time the
    // entry must come out coded, neither packed nor without codes.
    const StoreOptions options[] = {{.Compress = false}, {.Compress = true}, {.Compress = false, .ZippedReports = true}};
    for (const auto& lines : reports) {
        for (const auto& opts : options) {
            auto r = AppendReportEntry(file, lines, 0, opts);
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(r.Flags & (IdxFlagNoLineCodes | IdxFlagPacked), 0) << lines[1];
            EXPECT_EQ(ReadReportEntry(file, RecordFor(r)), lines) << lines[1];
        }
    }
    // The counted form of the first report, byte for byte.
    EXPECT_EQ(BuildPlainEntry({"A\rB"}, 0), B({3, 2, 13, 10, 3, 'A', 13, 'B', 3, 3, 13, 10, 51}) + Bytes(51, ' '));
}

TEST_F(StoreFiles, LineBreakAndManyHighBytesOverflowNoCountedString)
{
    // Each high byte takes three bytes as a run code: 1 + 2 + 3 x 100 bytes
    // do not fit a counted string, but a packed entry holds the line whole.
    std::string high = "A\rB";
    // A hundred bytes alternating A0h and 85h, each stored as a three-byte run of itself when
    // coded.
    for (int i = 0; i < 100; ++i)
        high += static_cast<char>(i % 2 ? 0x85 : 0xA0);
    const std::vector<std::string> report = {"HDR", high, "C\nD"};
    const std::string file = Path("20261214.0B");
    for (const auto& opts : {StoreOptions{.Compress = true}, StoreOptions{.Compress = false},
                             StoreOptions{.Compress = true, .ZippedReports = true}}) {
        auto r = AppendReportEntry(file, report, 0, opts);
        ASSERT_TRUE(r.ok());
        // Flags are printed on failure; the check only needs the lines to come back whole under
        // each option set.
        EXPECT_EQ(ReadReportEntry(file, RecordFor(r)), report) << int(r.Flags);
    }
    // A plain entry after it starts on the next whole record and reads back.
    auto r = AppendReportEntry(file, {"HDR", "NEXT"}, 0, StoreOptions{});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(ReadReportEntry(file, RecordFor(r)), (std::vector<std::string>{"HDR", "NEXT"}));
}

// 800 lines of 200 random printable characters compress too poorly to fit the two-byte length, so
// BuildPackedEntry returns nothing.
TEST_F(StoreFiles, OversizedPackedTextFallsBackToPlain)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> ch(0x21, 0x7E);
    std::vector<std::string> lines(800);
    for (auto& l : lines)
        for (int i = 0; i < 200; ++i)
            l += static_cast<char>(ch(rng));
    EXPECT_FALSE(BuildPackedEntry(lines).has_value());

    const std::string file = Path("20261214.07");
    // The writer falls back to a plain entry. With Compress = false it has no codes, and Lines is
    // 800 + 2.
    auto r = AppendReportEntry(file, lines, 0x18, StoreOptions{.Compress = false, .ZippedReports = true});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.Flags & (IdxFlagPacked | IdxFlagNoLineCodes), IdxFlagNoLineCodes);
    EXPECT_EQ(r.Lines, 802);
    EXPECT_EQ(ReadReportEntry(file, RecordFor(r)), lines);
}

// A packed entry's byte offset has 31 bits; a plain entry's record number
// reaches 64 times further. Sparse files stand in for full days.
TEST_F(StoreFiles, EntriesAtTheLimitsOfThePositionField)
{
    struct Case {
        int64_t size;
        bool packed;
        EntryWriteStatus status;
        int64_t position;
    };
    // The largest byte offset that a record number up to INT32_MAX can reach.
    const int64_t recordsMax = int64_t{INT32_MAX} * kDataRecordSize;
    // Cases in order: a packed offset just under INT32_MAX; one byte past it, which falls to a
    // plain entry at record (2^31)/64 = 2^25; 2^32 + 5 bytes, which rounds up to record 2^26 + 1;
    // exactly at the record limit; and one byte beyond, which is refused.
    const Case cases[] = {
        {int64_t{INT32_MAX} - 10, true, EntryWriteStatus::Ok, int64_t{INT32_MAX} - 10},
        {int64_t{INT32_MAX} + 1, false, EntryWriteStatus::Ok, (int64_t{INT32_MAX} + 1) / 64},
        {(int64_t{1} << 32) + 5, false, EntryWriteStatus::Ok, ((int64_t{1} << 32) + 5 + 63) / 64},
        {recordsMax, false, EntryWriteStatus::Ok, INT32_MAX},
        {recordsMax + 1, false, EntryWriteStatus::FileTooLarge, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The same path is reused for each case; O_TRUNC below resets it.
        const std::string file = Path("20261214.05");
        {
            // ftruncate makes a sparse file of the wanted size without writing data. The handle
            // lives only in this inner block, ahead of the append.
            FileHandle fd(::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644));
            ASSERT_TRUE(fd.ok());
            ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(c.size)), 0);
        }
        const auto r = AppendReportEntry(file, kReport, 0x18, StoreOptions{.Compress = true, .ZippedReports = true});
        EXPECT_EQ(r.Status, c.status);
        if (c.status != EntryWriteStatus::Ok) {
            // A refused write leaves the file size exactly as it was.
            EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(file)), c.size);  // nothing written
            continue;
        }
        EXPECT_EQ((r.Flags & IdxFlagPacked) != 0, c.packed);
        EXPECT_EQ(int64_t{r.Position}, c.position);
        EXPECT_EQ(ReadReportEntry(file, RecordFor(r)), (std::vector<std::string>{"HDR  X", "====="}));
    }
}

// A data path in a folder that does not exist makes the data write fail. The index must then stay
// empty, and LastIoResult and the error text report the failure.
TEST_F(StoreFiles, FailedDataWriteAddsNoIndexRecord)
{
    const std::string index = Path("20261214.IDX");
    const std::string missing = Path("no-such-folder/20261214.00");
    T_ReportIndex_rec rec;
    rec.SetTime("101010");
    rec.SetDate("20261214");
    // Clears earlier error text so only this call's message is compared.
    ErrorText().Take();
    auto r = StoreReportEntry(missing, index, rec, kReport, StoreOptions{});
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.Entry.Status, EntryWriteStatus::OpenFailed);
    EXPECT_NE(LastIoResult, 0);
    EXPECT_EQ(IndexRecordCount(index), 0);
    EXPECT_EQ(ErrorText().Take(), "StoreReportEntry+ " + missing);

    // The sound path stores both and fills in the record.
    const std::string data = Path("20261214.00");
    // The same record is stored on a good path; the index record read back carries the Lines and
    // Flags the writer chose.
    r = StoreReportEntry(data, index, rec, kReport, StoreOptions{});
    ASSERT_TRUE(r.ok());
    auto stored = ReadIndexRecord(index, r.Index.RecNo);
    ASSERT_TRUE(stored);
    EXPECT_EQ(int{stored->Lines}, 4);
    EXPECT_EQ(stored->Flags, IdxFlagSubstituted);
    EXPECT_EQ(ReadReportEntry(data, *stored), (std::vector<std::string>{"HDR  X", "====="}));
}

// Writes four entries of mixed kinds, then reads with index fields altered one at a time. Each bad
// read gives no lines and a status that names the fault.
TEST_F(StoreFiles, DamagedEntriesShowNothing)
{
    const std::string file = Path("20261214.08");
    auto a = AppendReportEntry(file, {"ALPHA", "one"}, 0, StoreOptions{});
    auto b = AppendReportEntry(file, {"BRAVO", "two"}, 0, StoreOptions{});
    auto p = AppendReportEntry(file, {"PACKED"}, 0, StoreOptions{.ZippedReports = true});
    auto c = AppendReportEntry(file, {"CHARLIE"}, 0, StoreOptions{.Compress = false});
    ASSERT_TRUE(a.ok() && b.ok() && p.ok() && c.ok());
    // The last entry is plain, so the size is a whole number of records and size/64 is one past
    // the last record.
    const auto size = static_cast<int32_t>(test::ReadBytes(file).size());

    struct Case {
        const char* what;
        T_ReportIndex_rec rec;
        EntryReadStatus status;
    };
    // Copies a write result into an index record and applies one change to it.
    auto with = [](EntryWriteResult r, auto change) {
        T_ReportIndex_rec rec = RecordFor(r);
        change(rec);
        return rec;
    };
    // Wrong line counts on entry a give Damaged. A count far past the end of the last entry gives
    // CutShort, and offsets outside the file give OutOfFile. A record number read as a packed byte
    // offset is also refused as OutOfFile.
    const Case cases[] = {
        {"plain past end", with(a, [&](auto& r) { r.Position = size / 64 + 1; }), EntryReadStatus::OutOfFile},
        {"plain at end", with(a, [&](auto& r) { r.Position = size / 64; }), EntryReadStatus::OutOfFile},
        {"plain negative", with(a, [](auto& r) { r.Position = -1; }), EntryReadStatus::OutOfFile},
        {"lines too many", with(a, [](auto& r) { r.Lines = 6; }), EntryReadStatus::Damaged},
        {"lines too few", with(a, [](auto& r) { r.Lines = 3; }), EntryReadStatus::Damaged},
        {"lines negative", with(a, [](auto& r) { r.Lines = -5; }), EntryReadStatus::Damaged},
        {"lines huge", with(c, [](auto& r) { r.Lines = 32000; }), EntryReadStatus::CutShort},
        {"codes flag wrong", with(c, [](auto& r) { r.Flags &= ~IdxFlagNoLineCodes; }), EntryReadStatus::Damaged},
        {"packed past end", with(p, [&](auto& r) { r.Position = size - 2; }), EntryReadStatus::OutOfFile},
        {"packed negative", with(p, [](auto& r) { r.Position = -4; }), EntryReadStatus::OutOfFile},
        {"packed on plain", with(a, [](auto& r) { r.Flags |= IdxFlagPacked; }), EntryReadStatus::OutOfFile},
    };
    for (const auto& c : cases) {
        EntryReadStatus status = EntryReadStatus::Ok;
        // The status pointer receives the reason even though no lines are returned.
        EXPECT_FALSE(ReadReportEntry(file, c.rec, &status)) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
    }
    // The entry after the damaged reads is untouched and still reads.
    EXPECT_EQ(ReadReportEntry(file, RecordFor(b)), (std::vector<std::string>{"BRAVO", "two"}));
    // A count past the end of the file hands over what was read before it.
    std::vector<std::string> soFar;
    EntryReadStatus cut = EntryReadStatus::Ok;
    // With a last pointer, a read cut short by the end of the file still hands over the lines read
    // so far. For this no-code entry the ETX line shows up as text.
    EXPECT_FALSE(ReadReportEntry(file, with(c, [](auto& r) { r.Lines = 9; }), &cut, &soFar));
    EXPECT_EQ(cut, EntryReadStatus::CutShort);
    ASSERT_GE(soFar.size(), 2u);
    EXPECT_EQ(soFar[0], "CHARLIE");
    EXPECT_EQ(soFar[1], "\x03");
    EntryReadStatus status;
    // A missing data file is told apart from a damaged one.
    EXPECT_FALSE(ReadReportEntry(Path("missing.00"), RecordFor(a), &status));
    EXPECT_EQ(status, EntryReadStatus::NoFile);
}

// A counted string of 255 bytes can spell 85 runs of 255 characters; every
// line of a damaged entry doing so would take some 700 MB to read.
TEST_F(StoreFiles, CodedLinesLongerThanAReportLineAreDamaged)
{
    // C0h '=' FFh decodes to 255 characters, the longest allowed line; 85 of them fill a 255-byte
    // counted string.
    const Bytes run = B({0xC0, '=', 0xFF});
    Bytes runs;
    for (int i = 0; i < 85; ++i)
        runs += run;
    struct Case {
        const char* what;
        Bytes stored;
        std::optional<std::string> line;
    };
    // Runs of up to 255 characters in total read back: four BFh and one 83h give 63 x 4 + 3 = 255
    // blanks. One more character, from a letter or one more blank, must make the entry Damaged.
    const Case cases[] = {
        {"one full run", run, Bytes(255, '=')},
        {"blanks up to the limit", B({0xBF, 0xBF, 0xBF, 0xBF, 0x83}), Bytes(255, ' ')},
        {"a run and a letter", run + "x", std::nullopt},
        {"blanks past the limit", B({0xBF, 0xBF, 0xBF, 0xBF, 0x84}), std::nullopt},
        {"a counted string of runs", runs, std::nullopt},
    };
    const std::string file = Path("20261214.0C");
    for (const auto& c : cases) {
        // A hand-built entry: STX string, the coded line, ETX string.
        Bytes entry = B({3, 2, 13, 10, static_cast<int>(c.stored.size())}) + c.stored + B({3, 3, 13, 10});
        // The filler's length byte: for a 12-byte entry it is 63 - 12 = 51. The next line then
        // adds 51 blanks so the entry ends at 64.
        entry += static_cast<char>(63 - entry.size() % 64);
        entry.append(64 - entry.size() % 64, ' ');
        test::WriteBytes(file, entry);
        T_ReportIndex_rec rec;
        rec.Lines = 3;
        EntryReadStatus status = EntryReadStatus::Ok;
        const auto lines = ReadReportEntry(file, rec, &status);
        if (c.line) {
            EXPECT_EQ(lines, std::vector<std::string>{*c.line}) << c.what;
            continue;
        }
        EXPECT_FALSE(lines) << c.what;
        EXPECT_EQ(status, EntryReadStatus::Damaged) << c.what;
        // The report after it reads as before.
        auto next = AppendReportEntry(file, kReport, 0, StoreOptions{});
        ASSERT_TRUE(next.ok());
        EXPECT_EQ(ReadReportEntry(file, RecordFor(next)), (std::vector<std::string>{"HDR  X", "====="})) << c.what;
    }
}

TEST_F(StoreFiles, DamagedPackedStreams)
{
    const std::string file = Path("20261214.09");
    T_ReportIndex_rec rec;
    rec.Flags = IdxFlagPacked;
    rec.Lines = 3;

    // A broken stream clears InflateOk.
    test::WriteBytes(file, "LS" + B({0, 4, 0xFF, 0xFF, 0xFF, 0xFF}));
    Advars().InflateOk = true;
    EntryReadStatus status;
    EXPECT_FALSE(ReadReportEntry(file, rec, &status));
    EXPECT_EQ(status, EntryReadStatus::Damaged);
    EXPECT_FALSE(Advars().InflateOk);

    // A stream cut short.
    const Bytes whole = RawDeflate("ABC\r\n");
    // Only the first two bytes of a good stream: the inflater runs out of input before the end of
    // the stream.
    test::WriteBytes(file, "LS" + B({0, 2}) + whole.substr(0, 2));
    EXPECT_FALSE(ReadReportEntry(file, rec, &status));
    EXPECT_EQ(status, EntryReadStatus::Damaged);

    // A small stream that inflates past the cap is refused.
    const Bytes bomb = RawDeflate(Bytes(kMaxInflatedSize + 1, '\r'));
    ASSERT_LE(bomb.size(), kMaxPackedData);
    test::WriteBytes(file, "LS" + B({static_cast<int>(bomb.size() >> 8), static_cast<int>(bomb.size() & 0xFF)}) + bomb);
    EXPECT_FALSE(ReadReportEntry(file, rec, &status));
    Bytes out;
    // The cap is inclusive: exactly 5000 bytes out is allowed, 4999 is too small.
    EXPECT_EQ(RawInflate(RawDeflate(Bytes(5000, 'a')), out, 4999), InflateStatus::TooLarge);
    EXPECT_EQ(RawInflate(RawDeflate(Bytes(5000, 'a')), out, 5000), InflateStatus::Ok);
}

TEST_F(StoreFiles, OrderedInsertKeepsArrivalOrderForEqualTimes)
{
    const std::string index = Path("20261214.IDX");
    struct Step {
        const char* time;
        int16_t rrn;
        int32_t recNo;
        bool moved;
    };
    // Each step gives the time, the Rrn, the record number expected after the insert, and whether
    // it had to move in front of existing records. An equal time goes after the records already
    // there, so the three 100000 records keep arrival order 1, 3, 5.
    const Step steps[] = {
        {"100000", 1, 0, false}, {"090000", 2, 0, true},  {"100000", 3, 2, false},
        {"095959", 4, 1, true},  {"100000", 5, 4, false}, {"000000", 6, 0, true},
    };
    for (const auto& s : steps) {
        T_ReportIndex_rec rec;
        rec.SetTime(s.time);
        rec.SetDate("20261214");
        rec.Rrn = s.rrn;
        auto r = InsertIndexRecord(index, rec);
        ASSERT_TRUE(r.Ok);
        EXPECT_EQ(r.RecNo, s.recNo) << s.rrn;
        EXPECT_EQ(r.Moved, s.moved) << s.rrn;
    }
    const auto recs = ReadIndexFile(index);
    std::vector<int> order;
    for (const auto& r : recs)
        order.push_back(r.Rrn);
    EXPECT_EQ(order, (std::vector<int>{6, 2, 4, 1, 3, 5}));
    // Six records of 40 bytes, with no header.
    EXPECT_EQ(test::ReadBytes(index).size(), 6u * 40u);
    EXPECT_EQ(IndexRecordCount(index), 6);
    EXPECT_EQ(int{ReadIndexRecord(index, 2)->Rrn}, 4);
    // Record 6 is one past the last one and reads as nothing.
    EXPECT_FALSE(ReadIndexRecord(index, 6));

    auto rec = recs[3];
    rec.PrintState = 1;
    EXPECT_TRUE(WriteIndexRecord(index, 3, rec));
    EXPECT_EQ(ReadIndexRecord(index, 3)->PrintState, 1);
    // Writing only replaces an existing record; a record number equal to the count is refused.
    EXPECT_FALSE(WriteIndexRecord(index, 6, rec));  // never grows the file
}

// A late report moves back across more records than one read block holds;
// the queued reports it passes, one in each block, are told their new places
// in order.
TEST_F(StoreFiles, OrderedInsertAcrossManyRecords)
{
    const std::string index = Path("20261214.IDX");
    constexpr int kCount = 600;
    const std::vector<int> queued = {100, 500, 599};
    for (int i = 0; i < kCount; ++i) {
        T_ReportIndex_rec rec;
        char time[16];
        // Times "01MMSS", with MM from i/60 and SS from i%60, rise one second per record. Record
        // 90 gets 010130.
        std::snprintf(time, sizeof time, "01%02d%02d", (i / 60) % 60, i % 60);
        rec.SetTime(time);
        rec.Rrn = static_cast<int16_t>(i);
        // Three records are marked queued, each with a print-queue number of 1000 plus its record
        // number.
        if (std::find(queued.begin(), queued.end(), i) != queued.end()) {
            rec.PrintState = 1;
            rec.PrintQueueRec = 1000 + i;
        }
        // Times only rise here, so each record is appended at the end and its number equals i.
        ASSERT_EQ(InsertIndexRecord(index, rec).RecNo, i);
    }
    T_ReportIndex_rec late;
    late.SetTime("010130");  // the time of record 90: goes right after it
    late.Rrn = -1;
    const auto r = InsertIndexRecord(index, late);
    ASSERT_TRUE(r.Ok);
    // The same time as record 90, so the record goes after it at 91.
    EXPECT_EQ(r.RecNo, 91);
    EXPECT_TRUE(r.Moved);
    std::vector<std::pair<int32_t, int32_t>> moves;
    for (const auto& m : r.PrintQueueMoves)
        moves.emplace_back(m.PrintQueueRec, m.RecNo);
    // Each queued record passed moves up by one, in file order: 100 to 101, 500 to 501, and 599 to
    // 600.
    EXPECT_EQ(moves, (std::vector<std::pair<int32_t, int32_t>>{{1100, 101}, {1500, 501}, {1599, 600}}));
    const auto recs = ReadIndexFile(index);
    ASSERT_EQ(recs.size(), static_cast<std::size_t>(kCount + 1));
    for (int i = 0; i <= kCount; ++i) {
        // Records before 91 stay put, 91 is the late one with Rrn -1, and each later record holds
        // the Rrn of the one before.
        const int expected = i < 91 ? i : (i == 91 ? -1 : i - 1);
        ASSERT_EQ(int{recs[static_cast<std::size_t>(i)].Rrn}, expected) << i;
    }
}

// The one Deflate stream reused across reports: each entry is the stream a
// new compressor would make, whatever came before it (a larger report, one
// too large to pack).
TEST_F(StoreFiles, PackedReportsInARowShareNothing)
{
    // A fresh compressor with the writer's level, a raw Deflate window (-15) and memLevel 8. Its
    // output is the stream each packed entry must hold byte for byte, with no state left from
    // earlier reports.
    auto fresh = [](const Bytes& text) {
        z_stream zs{};
        EXPECT_EQ(deflateInit2(&zs, kPackedLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        // deflateBound gives enough room for Z_FINISH to end the stream in one call; the output is
        // then cut to total_out.
        Bytes out(deflateBound(&zs, static_cast<uLong>(text.size())), '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        zs.avail_in = static_cast<uInt>(text.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
        out.resize(zs.total_out);
        deflateEnd(&zs);
        return out;
    };
    std::mt19937 rng(7);
    std::vector<std::string> noise;
    // 400 lines of 250 random characters, about 100,000 bytes, too random to pack under the
    // 65535-byte limit.
    for (int i = 0; i < 400; ++i) {
        std::string line;
        for (int k = 0; k < 250; ++k)
            line += static_cast<char>('!' + rng() % 90);
        noise.push_back(line);
    }
    const std::string file = Path("20261214.05");
    const std::vector<std::vector<std::string>> reports = {
        {"FIRST  REPORT", Bytes(70, '*'), "ALARM 1 ALARM 1 ALARM 1"},
        {"SECOND", "ALARM 1"},
        noise,  // packs past 65535 bytes: stored plain
        {"THIRD", "", "ALARM 1 ALARM 2"},
        {"THIRD", "", "ALARM 1 ALARM 2"},
    };
    // Compress is off, so packing comes only from ZippedReports.
    const StoreOptions packed{.Compress = false, .ZippedReports = true};
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const auto r = AppendReportEntry(file, reports[i], 0, packed);
        ASSERT_TRUE(r.ok()) << i;
        EXPECT_EQ(ReadReportEntry(file, RecordFor(r)), reports[i]) << i;
        if (i == 2) {
            EXPECT_EQ(r.Flags & IdxFlagPacked, 0) << i;
            continue;
        }
        ASSERT_TRUE(r.Flags & IdxFlagPacked) << i;
        Bytes text;
        for (const auto& line : reports[i])
            text += line + "\r\n";
        const Bytes stream = fresh(text);
        // Each entry is checked right after it is written. One byte past the stream is asked for,
        // so any byte following the stream would make the strings differ.
        EXPECT_EQ(test::ReadBytes(file).substr(static_cast<std::size_t>(r.Position) + 4, stream.size() + 1), stream)
            << i;
    }
}

// In-order records are appended without a look at the tail; one out of order
// still moves into place between them and renumbers the print queue's
// entries it passes.
TEST_F(StoreFiles, OutOfOrderRecordAmongAppendedOnes)
{
    const std::string index = Path("20261214.IDX");
    // Each record's print-queue number is ten times its Rrn, so a move can be traced back to its
    // record.
    auto insert = [&](const char* time, int16_t rrn, uint8_t printState = 0) {
        T_ReportIndex_rec rec;
        rec.SetTime(time);
        rec.Rrn = rrn;
        rec.PrintState = printState;
        rec.PrintQueueRec = rrn * 10;
        return InsertIndexRecord(index, rec);
    };
    EXPECT_EQ(insert("080000", 1).RecNo, 0);
    EXPECT_EQ(insert("090000", 2, 1).RecNo, 1);
    EXPECT_EQ(insert("090000", 3).RecNo, 2);
    // 085959 sorts before both 090000 records. The record is first appended at 3, then moved to 1.
    const auto late = insert("085959", 4);
    ASSERT_TRUE(late.Ok);
    EXPECT_EQ(late.RecNo, 1);
    EXPECT_EQ(late.AppendedAt, 3);
    EXPECT_TRUE(late.Moved);
    // Only Rrn 2 has a print state set, so only its reference, 20, is reported, now at record 2.
    // Rrn 3 moves too but is not queued.
    ASSERT_EQ(late.PrintQueueMoves.size(), 1u);
    EXPECT_EQ(late.PrintQueueMoves[0].PrintQueueRec, 20);
    EXPECT_EQ(late.PrintQueueMoves[0].RecNo, 2);
    // A time equal to the last one appends at 4 with no move and no renumbering.
    const auto next = insert("090000", 5);
    EXPECT_EQ(next.RecNo, 4);
    EXPECT_FALSE(next.Moved);
    EXPECT_TRUE(next.PrintQueueMoves.empty());
    std::vector<int> order;
    for (const auto& r : ReadIndexFile(index))
        order.push_back(r.Rrn);
    EXPECT_EQ(order, (std::vector<int>{1, 4, 2, 3, 5}));
}

TEST(IndexRenumber, LaterReferencesMoveUp)
{
    struct Case {
        int32_t ref, inserted, expected;
    } cases[] = {{0, 0, 1}, {4, 2, 5}, {2, 2, 3}, {1, 2, 1}, {7, 8, 7}, {3, -1, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(RenumberAfterInsert(c.ref, c.inserted), c.expected) << c.ref << " " << c.inserted;
}

} // namespace
} // namespace kestova
