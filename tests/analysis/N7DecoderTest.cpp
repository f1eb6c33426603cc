// The No. 7 decoder on small purpose-made description files, so every
// expected line is visible in the test.

#include "analysis/n7/N7Decoder.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <utility>

namespace kestova {
namespace {

using Lines = std::vector<std::string>;

using Section = std::pair<std::string, std::vector<std::string>>;

// A description file for the decoder's fields of file: one section per
// field with the given title; a looked-up field gets the given value lines,
// filled up to its count with a value no field takes, and its closing line.
std::string Desc(std::string_view file, const std::vector<Section>& sections)
{
    // The field list the decoder uses for this file: a parameter table, or the user service fields
    // assigned to it, or both.
    std::vector<n7::Field> fields;
    if (const auto* table = n7::FindParamTable(file))
        fields.assign(table->Fields.begin(), table->Fields.end());
    for (const auto& f : n7::UserServiceFields()) {
        if (f.File == file)
            fields.push_back(f.F);
    }
    // The caller must give one section per field. Extra sections or extra fields are left out of
    // the text, and the test is marked failed.
    EXPECT_EQ(fields.size(), sections.size()) << file;
    std::string s;
    for (std::size_t i = 0; i < sections.size() && i < fields.size(); ++i) {
        s += "@" + sections[i].first + "\r\n";
        const bool lookup = fields[i].Act == n7::Action::Lookup || fields[i].Act == n7::Action::LookupEnd;
        if (!lookup) {
            // A field that is not looked up gets one placeholder line, so its title is not
            // directly followed by the next one.
            s += "-\r\n";
            continue;
        }
        EXPECT_LE(sections[i].second.size(), static_cast<std::size_t>(fields[i].Count)) << file;
        for (int k = 0; k < fields[i].Count; ++k) {
            const auto at = static_cast<std::size_t>(k);
            // Missing value lines are filled with "999 filler". No field can take 999, and this
            // keeps each section at exactly Count lines plus its closing line.
            s += (at < sections[i].second.size() ? sections[i].second[at] : "999 filler") + "\r\n";
        }
        s += "\r\n";
    }
    return s;
}

// Used for the 14 blanks that indent a value line, the 15 that indent an unknown value, and
// similar offsets.
std::string Blanks(int n)
{
    return std::string(static_cast<std::size_t>(n), ' ');
}

class N7Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        data_ = dir_.path().toStdString() + "/";
        // Files are written under "n7", while the decoder is pointed at "N7/". The decoder's
        // missing-file lines name the "N7/" path, as the tests below expect.
        std::filesystem::create_directory(data_ + "n7"); // the start-up's spelling
        decoder_.N7Folder = data_ + "N7/";
    }

    void File(const std::string& name, const std::string& text) { test::WriteBytes(data_ + "n7/" + name, text); }

    // Decodes one parameter whose octets are hex, taking its length from them.
    Lines Param(const std::string& code, const std::string& hex, const std::string& messageType = {})
    {
        // N7Lines collects output across calls, so it is cleared first and each call returns only
        // its own lines.
        decoder_.N7Lines.clear();
        decoder_.N7HexText = hex;
        // The length is the count of whole octets in the hex. "1D00" gives 2, which is how the
        // length-mismatch cases are produced.
        decoder_.DecodeParameter(code, static_cast<int>(hex.size() / 2), 1, messageType);
        return decoder_.N7Lines;
    }

    Lines Message(const std::string& code, const std::string& body)
    {
        decoder_.N7Lines.clear();
        // Every message gets the same seven octets ahead of its type code, the same ones the
        // expand tests decode into Header().
        decoder_.N7HexText = "85010203040506" + code + body;
        try {
            decoder_.DecodeIsupMessage(code);
        } catch (const std::exception&) {
            // The decoder throws when a message runs out of octets. The marker lets a test tell
            // that from an ordinary last line.
            decoder_.N7Lines.push_back("<ends>");
        }
        return decoder_.N7Lines;
    }

    void LookupFile(const std::string& text)
    {
        // LookupParamValue expects the section's first character already read into DescChar, as a
        // caller would have it after reading the title. Failing that read means the text was
        // empty.
        file_ = std::make_unique<N7DescFile>(std::make_shared<const std::string>(text));
        decoder_.DescFile = file_.get();
        ASSERT_TRUE(file_->Get(decoder_.DescChar));
    }

    QTemporaryDir dir_;
    std::string data_;
    N7Decoder decoder_;
    std::unique_ptr<N7DescFile> file_;
};

TEST_F(N7Test, AddDecodedLineSkipsBlankTextsAndLetsEventsRunEveryTime)
{
    // The hook counts calls, which shows it runs even for texts that add no line.
    int events = 0;
    decoder_.SetPendingEventsHook([&] { ++events; });
    decoder_.DecodedLine = "pending";
    // Texts of blanks only, and the empty text, add nothing and leave DecodedLine as it was.
    decoder_.AddDecodedLine("   ");
    decoder_.AddDecodedLine("");
    EXPECT_TRUE(decoder_.N7Lines.empty());
    EXPECT_EQ(decoder_.DecodedLine, "pending");
    // Any other text is kept exactly, with leading and trailing blanks, and clears DecodedLine.
    // Four calls give four events.
    decoder_.AddDecodedLine("    x");
    decoder_.AddDecodedLine("x ");
    EXPECT_EQ(decoder_.N7Lines, (Lines{"    x", "x "}));
    EXPECT_TRUE(decoder_.DecodedLine.empty());
    EXPECT_EQ(events, 4);
}

TEST_F(N7Test, CodeTablesMatchTheirKeysExactlyAndReportAMissingFile)
{
    // Each file has one duplicate or similar key, to show which line wins.
    File("si.txt", "4 TUP\r\n5 ISUP\r\n5 second\r\n");
    File("msg_type.txt", "01 IAM first\r\n10 RLC\r\n");
    std::string text;
    // The first line with the key wins, so "5 second" is never reached.
    EXPECT_TRUE(decoder_.LookupCodeText(text, '5', N7CodeTable::Si));
    EXPECT_EQ(text, "ISUP");
    // A key that is not found clears the text and adds no output line.
    EXPECT_FALSE(decoder_.LookupCodeText(text, 'F', N7CodeTable::Si));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(decoder_.LookupMessageTypeText(text, "01"));
    EXPECT_EQ(text, "IAM first");
    EXPECT_TRUE(decoder_.LookupMessageTypeText(text, "10"));
    EXPECT_EQ(text, "RLC");
    // Keys compare whole: "0A" matches neither "01" nor "10".
    EXPECT_FALSE(decoder_.LookupMessageTypeText(text, "0A"));
    EXPECT_TRUE(decoder_.N7Lines.empty());

    // ssf.txt was never written. The missing file returns false and adds one error line naming the
    // full path.
    EXPECT_FALSE(decoder_.LookupCodeText(text, '8', N7CodeTable::Ssf));
    EXPECT_EQ(decoder_.N7Lines, (Lines{"     !!!!!!!!!! File " + data_ + "N7/ssf.txt not exist !!!!!!!!!!"}));
}

// An editor may put a UTF-8 byte-order mark before the first line: that
// line's key, or the first field's title, is still read.
TEST_F(N7Test, AByteOrderMarkHidesNoFirstLine)
{
    // Three bytes in front of the first key or title. If they were read as part of the line, "5"
    // would not match and the first section would have no title.
    const std::string bom = "\xEF\xBB\xBF";
    File("si.txt", bom + "5 ISUP\r\n");
    std::string text;
    EXPECT_TRUE(decoder_.LookupCodeText(text, '5', N7CodeTable::Si));
    EXPECT_EQ(text, "ISUP");
    File("param_10.txt", bom + Desc("param_10.txt", {{"Continuity", {"0 failed", "1 passed"}}, {"Spare", {}}}));
    EXPECT_EQ(Param("10", "01"), (Lines{"  Continuity", "  ----------", "   -------1   Continuity",
                                        Blanks(14) + "    1 : passed", "   0000000-   Spare"}));
}

TEST_F(N7Test, ValueLookupShowsTheValueRightAlignedOrUnknown)
{
    // Six value lines followed by the closing line and the next title. The lookup is told the
    // count 6, so it must stop at the title whatever value it matched.
    const std::string section = "0 zero\r\n1 one\r\n26 twenty-six\r\n128 top\r\n300 big\r\n1000 cut\r\n\r\n@Next\r\n";
    struct Case {
        int32_t value;
        bool noPrefix;
        std::string line;
    } cases[] = {
        {1, false, Blanks(14) + "    1 : one"},
        {26, false, Blanks(14) + "  $1A : twenty-six"},
        {128, false, Blanks(14) + "  $80 : top"},
        {300, false, Blanks(14) + " $12C : big"},
        {100, false, Blanks(14) + "  $64 : cut"}, // "1000" is read as 100
        {5, false, Blanks(15) + "0005T : Unknown Value"},
        {1, true, Blanks(14) + "one"},
        {5, true, "Unknown Value"},
    };
    for (const auto& c : cases) {
        // The file is rebuilt for each case because the lookup consumes it.
        LookupFile(section);
        decoder_.ParamValue = c.value;
        decoder_.NoValuePrefix = c.noPrefix;
        decoder_.DecodedLine.clear();
        decoder_.LookupParamValue(6);
        EXPECT_EQ(decoder_.DecodedLine, c.line) << c.value;
        char c1 = 0;
        // Whatever matched, the read position ends on the next section's "@".
        ASSERT_TRUE(file_->Get(c1));
        EXPECT_EQ(c1, '@') << "the section is consumed up to the next title";
    }
}

TEST_F(N7Test, ValueLookupAddsThePendingLineFirstAndTheOldFormKeepsIt)
{
    // A pending DecodedLine is written out before the lookup. Value 0 is found, and its line stays
    // in DecodedLine and is not added.
    LookupFile("0 zero\r\n1 one\r\n\r\n");
    decoder_.DecodedLine = "title";
    decoder_.ParamValue = 0;
    decoder_.LookupParamValue(2);
    EXPECT_EQ(decoder_.N7Lines, (Lines{"title"}));

    decoder_.N7Lines.clear();
    LookupFile("0 zero\r\n1 one\r\n\r\n");
    decoder_.DecodedLine = "title ";
    decoder_.ParamValue = 7;
    // The old form appends "0007 UNKNOWN VALUE" to the pending text and writes nothing out.
    decoder_.LookupParamValueOld(2, *file_);
    EXPECT_TRUE(decoder_.N7Lines.empty());
    EXPECT_EQ(decoder_.DecodedLine, "title 0007 UNKNOWN VALUE");
}

TEST_F(N7Test, AFileEndingInsideASectionEndsTheLookup)
{
    // Texts that end in the middle of a value line, after a bare key, or after the closing line
    // alone. Value 1 is never found and no closing line is reached, yet the lookup returns and the
    // file is left at its end.
    for (const char* text : {"0 zero\r\n1 on", "0 zero", "0", "\r\n"}) {
        LookupFile(text);
        decoder_.ParamValue = 1;
        decoder_.LookupParamValue(4);
        char c = 0;
        EXPECT_FALSE(file_->Get(c)) << text;
    }
}

TEST_F(N7Test, FieldWalkPrintsPicturesTitlesAndValues)
{
    File("param_10.txt", Desc("param_10.txt", {{"Continuity", {"0 failed", "1 passed"}}, {"Spare", {}}}));
    // The heading is the decoder's own title for code 10, underlined with dashes of its length.
    // Field titles come from the sections. The bit picture shows the masked bits of the octet and
    // "-" for the others.
    EXPECT_EQ(Param("10", "01"), (Lines{"  Continuity", "  ----------", "   -------1   Continuity",
                                        Blanks(14) + "    1 : passed", "   0000000-   Spare"}));

    File("param_06.txt", Desc("param_06.txt", {{"Sat", {"0 a", "1 b", "2 c", "3 d"}},
                                               {"Cont", {"0 a", "1 b", "2 c", "3 d"}},
                                               {"Echo", {"0 no", "1 yes"}},
                                               {"Spare", {}}}));
    // 0x1D, traced per mask: bits 0-1 give 01 (1, b), bits 2-3 give 11 (3, d), bit 4 gives 1
    // (yes), and the top three bits are the spare 000.
    EXPECT_EQ(Param("06", "1D"),
              (Lines{"  Nature of connection indicators", "  -------------------------------", "   ------01   Sat",
                     Blanks(14) + "    1 : b", "   ----11--   Cont", Blanks(14) + "    3 : d", "   ---1----   Echo",
                     Blanks(14) + "    1 : yes", "   000-----   Spare"}));
    // Only this decoder puts an empty line before its error lines.
    EXPECT_EQ(Param("06", "1D00"), (Lines{"", "!!!!!!!!!! Unexpected lenght of parameter !!!!!!!!!!"}));
    // A missing description file ends the parameter with one line. Its text differs from the
    // code-table message: two blanks after the marks, "not found", and a longer closing run.
    EXPECT_EQ(Param("37", "00"), (Lines{"!!!!!!!!!!  File " + data_ + "N7/param_37.txt not found !!!!!!!!!!!!"}));
}

// A section short of value lines, or without its closing line, ends at the
// next title, and one with a line too many is read up to it: the fields
// after it keep their titles and values.
TEST_F(N7Test, ASectionShortOfLinesEndsAtTheNextTitle)
{
    // Every case's Sat section differs only in its lines. The three fields after it must always
    // come out the same.
    const std::string rest = "@Cont\r\n0 a\r\n1 b\r\n2 c\r\n3 d\r\n\r\n@Echo\r\n0 no\r\n1 yes\r\n\r\n@Spare\r\n-\r\n";
    const Lines expected{"  Nature of connection indicators", "  -------------------------------", "   ------01   Sat",
                         Blanks(14) + "    1 : b", "   ----11--   Cont", Blanks(14) + "    3 : d", "   ---1----   Echo",
                         Blanks(14) + "    1 : yes", "   000-----   Spare"};
    // Cases in order: one value line short but closed, two lines without a closing line, all four
    // lines without a closing line, a single line, and five lines with a duplicate 1.
    for (const char* sat : {"0 a\r\n1 b\r\n2 c\r\n\r\n", "0 a\r\n1 b\r\n", "0 a\r\n1 b\r\n2 c\r\n3 d\r\n",
                            "1 b\r\n", "0 a\r\n1 b\r\n1 again\r\n2 c\r\n3 d\r\n\r\n"}) {
        File("param_06.txt", "@Sat\r\n" + std::string(sat) + rest);
        EXPECT_EQ(Param("06", "1D"), expected) << sat;
    }
}

// Only an at sign in column 1 begins a title; one inside a skipped line is
// text.
TEST_F(N7Test, AnAtSignInsideALineIsNoTitle)
{
    // The Spare section holds two lines containing "@" that are not in column 1. If either started
    // a title, Ext would get the wrong section.
    File("param_08.txt", "@Iso\r\n0 none\r\n1 a\r\n2 b\r\n3 c\r\n\r\n@Spare\r\nask ops@site\r\nx @@\r\n"
                         "@Ext\r\n0 last\r\n1 more\r\n\r\n");
    // 0x81: bits 0-1 are 01 (a), bits 2-6 are the spare 00000, bit 7 is 1 (more).
    EXPECT_EQ(Param("08", "81"), (Lines{"  Optional Forward call Indicator", "  -------------------------------",
                                        "   ------01   Iso", Blanks(14) + "    1 : a", "   -00000--   Spare",
                                        "   1-------   Ext", Blanks(14) + "    1 : more"}));
}

TEST_F(N7Test, SpecialValueRules)
{
    // Category values that the rule folds are shown with no "n : " prefix.
    File("param_09.txt", Desc("param_09.txt", {{"Category", {"0 unknown", "6 language", "10 ordinary", "255 spare"}}}));
    const Lines head{"  Calling partys category", "  -----------------------"};
    auto withHead = [&](Lines tail) {
        Lines all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // 0x20 is 32, which lies in 16..223, so it is folded to 255, as is 0x10 below.
    EXPECT_EQ(Param("09", "20"), withHead({"   00100000   Category", Blanks(14) + "spare"}));
    EXPECT_EQ(Param("09", "10"), withHead({"   00010000   Category", Blanks(14) + "spare"}));
    // 07 and 08 both fold to 6.
    EXPECT_EQ(Param("09", "07"), withHead({"   00000111   Category", Blanks(14) + "language"}));
    EXPECT_EQ(Param("09", "08"), withHead({"   00001000   Category", Blanks(14) + "language"}));
    // 0x0A is outside both folded ranges, so it is looked up as 10 with the usual prefix. The
    // prefix setting is restored afterwards.
    EXPECT_EQ(Param("09", "0A"), withHead({"   00001010   Category", Blanks(14) + "    A : ordinary"}));
    EXPECT_FALSE(decoder_.NoValuePrefix);

    File("param_27.txt", Desc("param_27.txt", {{"Level", {"0 spare", "1 one", "2 two"}}}));
    for (const char* level : {"03", "05"})
        EXPECT_EQ(Param("27", level), (Lines{"  Automatic Congestion level", "  --------------------------",
                                             Blanks(11) + "   Level", Blanks(14) + "spare"}))
            << level;

    File("param_3E.txt", Desc("param_3E.txt", {{"Medium", {"0 speech", "2 64k"}}}));
    // 0x0C is 12, which is not listed. The line "0012 spare" comes before the unknown value line,
    // and 0x0B gives "0011 spare" the same way.
    EXPECT_EQ(Param("3E", "0C"), (Lines{"  Transmission medium requirement", "  -------------------------------",
                                        "   00001100   Medium", "0012 spare", Blanks(15) + "0012T : Unknown Value"}));

    EXPECT_EQ(Param("3E", "0B").at(3), "0011 spare");

    File("param_24.txt", Desc("param_24.txt", {{"Event", {"1 alerting"}}, {"Restricted", {"0 no", "128 yes"}}}));
    // The second field keeps its bit in place, so octet 0x81 looks up 128 and shows "$80".
    EXPECT_EQ(Param("24", "81").back(), Blanks(14) + "  $80 : yes");
}

TEST_F(N7Test, AddressDigits)
{
    File("param_04.txt", Desc("param_04.txt", {{"Nature", {"3 national"}},
                                               {"Odd", {"0 even", "1 odd"}},
                                               {"Spare", {}},
                                               {"Plan", {"1 isdn"}},
                                               {"INN", {"0 allowed"}},
                                               {"Digits", {}}}));
    // 0x83: bit 7 is odd (1), nature is 3. 0x10: plan 1, INN 0. The digits are read low half
    // first: 21 43 05 gives 1 2 3 4 5, and the odd flag drops the final 0.
    EXPECT_EQ(Param("04", "8310214305"),
              (Lines{"  Called partys number", "  --------------------", "   -0000011   Nature",
                     Blanks(14) + "    3 : national", "   1-------   Odd", Blanks(14) + "    1 : odd",
                     "   ----0000   Spare", "   -001----   Plan", Blanks(14) + "    1 : isdn", "   0-------   INN",
                     Blanks(14) + "    0 : allowed", Blanks(14) + "Digits : 12345"}));
    // Even: the last high half is a digit too; odd with a non-digit filler keeps its text.
    EXPECT_EQ(Param("04", "0310214305").back(), Blanks(14) + "Digits : 123450");
    EXPECT_EQ(Param("04", "0310219498").back(), Blanks(14) + "Digits : 124989");
    EXPECT_EQ(Param("04", "83102143F5").back(), Blanks(14) + "Digits : 12345F");
    // Two octets hold no digits: the length error replaces them.
    EXPECT_EQ(Param("04", "8310").back(), "!!!!!!!!!! Unexpected lenght of parameter !!!!!!!!!!");

    File("param_0A.txt",
         Desc("param_0A.txt", {{"N", {}}, {"O", {}}, {"S", {}}, {"P", {}}, {"Plan", {}}, {"NI", {}}, {"Digits", {}}}));
    // Each address parameter below has its own field list and its own way of showing the hex
    // digits above 9, as the expected lines show.
    EXPECT_EQ(Param("0A", "0000B100").back(), Blanks(14) + "Digits : 1# 00");
    File("param_21.txt",
         Desc("param_21.txt",
              {{"N", {}}, {"O", {}}, {"S", {}}, {"P", {}}, {"Plan", {}}, {"Spare", {}}, {"Digits", {}}}));
    EXPECT_EQ(Param("21", "0000B1BB").back(), Blanks(14) + "Digits : 1 code 11 * code 11 ");
    File("param_C0.txt",
         Desc("param_C0.txt",
              {{"Q", {}}, {"N", {}}, {"O", {}}, {"S", {}}, {"P", {}}, {"Plan", {}}, {"NI", {}}, {"Digits", {}}}));
    EXPECT_EQ(Param("C0", "06000021").back(), Blanks(14) + "Digits : 12");
    File("param_05.txt", Desc("param_05.txt", {{"Spare", {}}, {"Odd", {}}, {"Digits", {}}}));
    EXPECT_EQ(Param("05", "00A1").back(), Blanks(14) + "Digits : 1 A ");
}

TEST_F(N7Test, RangeAndStatusByMessageType)
{
    File("param_16.txt", "@Range\r\nrange and status\r\n");
    // Range 07 is printed as "0007", then the status octet 0x81 bit by bit. The legend depends on
    // the message type: "18" and "29" get different texts.
    EXPECT_EQ(Param("16", "0781", "18"),
              (Lines{"  Range and Status", "  ----------------", "   Range", "0007",
                     "1    0    0    0    0    0    0    1", "0 - no indication   1 - blocking"}));
    // Type "17" takes the range only and prints no status line.
    EXPECT_EQ(Param("16", "0781", "17"), (Lines{"  Range and Status", "  ----------------", "   Range", "0007"}));
    EXPECT_EQ(Param("16", "0700", "29").back(), "1 - blocked for maintenance reasons");
}

// Group reset and its acknowledgement hold the pointer right after the
// type; the other group messages put the supervision type octet first.
TEST_F(N7Test, GroupResetAndAcknowledgementPointAtTheirRangeDirectly)
{
    File("param_15.txt", Desc("param_15.txt", {{"Type", {"0 maintenance"}}, {"Spare", {}}}));
    File("param_16.txt", "@Range\r\nrange and status\r\n");
    const Lines range{"  Range and Status", "  ----------------", "   Range", "0007"};
    // The body is pointer 01, then length 01 and range 07, with no status octet.
    EXPECT_EQ(Message("17", "010107"), range);
    EXPECT_EQ(Message("29", "01020781"),
              (Lines{range[0], range[1], range[2], range[3], "1    0    0    0    0    0    0    1",
                     "0 - not blocked for maintenance reasons", "1 - blocked for maintenance reasons"}));
    // The type octet 00 comes first and is decoded from param_15.txt, then pointer 01 leads to
    // length 02, range 07 and status 81.
    const Lines cgb = Message("18", "0001020781");
    ASSERT_GE(cgb.size(), 2u);
    EXPECT_EQ(cgb.front(), "  Circuit group supervision message type");
    EXPECT_EQ(Lines(cgb.end() - 6, cgb.end()),
              (Lines{range[0], range[1], range[2], range[3], "1    0    0    0    0    0    0    1",
                     "0 - no indication   1 - blocking"}));
}

TEST_F(N7Test, CompositeParameters)
{
    // Any octets, shown in hex in lines of eight.
    EXPECT_EQ(Param("20", "0102030405060708AB"),
              (Lines{"  User to User information", "  ------------------------",
                     "   This field can contain up to 129 octets with any coding", "0102030405060708", "AB"}));

    File("param_1A.txt", Desc("param_1A.txt", {{"First", {"1 tcc"}}, {"Second", {}}, {"Fourth", {}}, {"Code", {}}}));
    // The octets are split by half octets across four fields. Only the first field is looked up.
    EXPECT_EQ(Param("1A", "1234ABCD"), (Lines{"  CUG interlock code", "   First", Blanks(14) + "    1 : tcc",
                                              "   Second", "23", "   Fourth", "4", "   Code", "0 1 2 3 "}));

    File("par_2A_0.txt", Desc("par_2A_0.txt", {{"S1", {"2 req"}}, {"S2", {}}, {"S3", {}}, {"Spare", {}}}));
    // S2 and S3 have no value lines, so value 0 is unknown. Spare prints its title as its value.
    EXPECT_EQ(Param("2A", "04"),
              (Lines{"  User to User Indicator", "  ----------------------", "   Type (A)0000 request", "   S1",
                     Blanks(14) + "    2 : req", "   S2", Blanks(15) + "0000T : Unknown Value", "   S3",
                     Blanks(15) + "0000T : Unknown Value", "   Spare", "Spare"}));
    // The indicators are one octet long, no more.
    EXPECT_EQ(Param("2A", "0400"), (Lines{"  User to User Indicator", "  ----------------------",
                                          "!!!!!!!!!! Unexpected lenght of parameter !!!!!!!!!!"}));

    // Access transport: only a first element 7D or 71 prints anything.
    EXPECT_TRUE(Param("03", "7C0191").empty());
    File("atp03_71.txt",
         Desc("atp03_71.txt", {{"Spare", {}}, {"Odd", {}}, {"Type", {"0 nsap"}}, {"Ext", {"1 last"}}, {"Info", {}}}));
    // Element 71 with length 02 holds 80 and AB. Only the Type and Ext sections list the value
    // that is found.
    EXPECT_EQ(Param("03", "710280AB"),
              (Lines{"  Called Party Subaddress", "  -----------------------", "   Spare", "   Odd",
                     Blanks(15) + "0000T : Unknown Value", "   Type", Blanks(14) + "    0 : nsap", "   Ext",
                     Blanks(14) + "    1 : last", "   Info", "0160 0011"}));
    // The element is read only as far as the parameter holds it; what follows
    // is the next parameter.
    const Lines cut = Message("09", "01"
                                    "0303710580"
                                    "3102ABCD"
                                    "00");
    // No Info value may be built from the next parameter's octets.
    EXPECT_EQ(std::find(cut.begin(), cut.end(), "0048 0001"), cut.end());
    ASSERT_GE(cut.size(), 4u);
    EXPECT_EQ(Lines(cut.end() - 4, cut.end()),
              (Lines{"   Info", "  Undecoded Optional Parameter", "  ----------------------------", "  31 02 AB CD"}));
    // Length 01 holds only the element code 71. The parameter then prints nothing at all, and the
    // output is the 31 block's three lines.
    EXPECT_TRUE(Message("09", "01"
                              "0301"
                              "71"
                              "3102ABCD"
                              "00")
                    .size() == 3u)
        << "a parameter too short for an element header prints no element";
    File("atp03_7D.txt",
         Desc("atp03_7D.txt",
              {{"P", {"1 profile"}}, {"I", {}}, {"C", {}}, {"E", {}}, {"H", {}}, {"E", {}}, {"X", {}}, {"E", {}}}));
    EXPECT_EQ(Param("03", "7D00").size(), 2u) << "a length of 0 shows only the title";
    // An element length above 3 is read as 3, so five octets give the same lines as three.
    EXPECT_EQ(Param("03", "7D0591810101").size(), Param("03", "7D03918101").size()) << "longer reads as 3 octets";
}

TEST_F(N7Test, UserServiceInformationRunsAcrossThreeFiles)
{
    std::vector<Section> first, second;
    for (const auto& f : n7::UserServiceFields()) {
        // Each section is named by the field's number, and its value lines are trimmed to the
        // field's Count. Desc pads the rest.
        Section section{"F" + std::to_string(f.Number), {"0 zero", "1 one"}};
        section.second.resize(std::min<std::size_t>(2, static_cast<std::size_t>(f.F.Count)));
        if (f.File == "param_1D.txt")
            first.push_back(section);
        else if (f.File == "par_1D_2.txt")
            second.push_back(section);
    }
    File("param_1D.txt", Desc("param_1D.txt", first));
    File("par_1D_2.txt", Desc("par_1D_2.txt", second));

    // Length 2 ends after field 6.
    Lines lines = Param("1D", "8090");
    EXPECT_EQ(lines[0], "  User Service Information");
    EXPECT_EQ(lines.back(), Blanks(14) + "    1 : one");
    EXPECT_EQ(lines[lines.size() - 2], "   1-------   F6");

    // Octet 2 ext 0: octet 3 in the second file, then ext 1 back to field 14.
    lines = Param("1D", "8010809F");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   ------00   F7"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   1-------   F10"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   ---11111   F14"), lines.end());
    // Field 11 is skipped on this path. Field 14's value 0x9F & 0x1F = 31 is not listed and is
    // shown in the old form.
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "   ---00000   F11"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "0031 UNKNOWN VALUE"), lines.end());

    // Length 1 holds octet 1 alone: the walk ends after field 3 and the next
    // parameter is decoded as itself.
    lines = Message("09", "01"
                          "1D0180"
                          "3102ABCD"
                          "00");
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "   ---10001   F4"), lines.end());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(Lines(lines.end() - 5, lines.end()),
              (Lines{"   1-------   F3", Blanks(14) + "    1 : one", "  Undecoded Optional Parameter",
                     "  ----------------------------", "  31 02 AB CD"}));

    // Length 0 holds no octet: only the title.
    lines = Message("09", "01"
                          "1D00"
                          "3102ABCD"
                          "00");
    EXPECT_EQ(lines, (Lines{"  User Service Information", "  ------------------------",
                            "  Undecoded Optional Parameter", "  ----------------------------", "  31 02 AB CD"}));

    // A field that is not looked up may have no lines at all: the next title
    // is still the next field.
    std::vector<Section> third;
    for (const auto& f : n7::UserServiceFields()) {
        if (f.File == "par_1D_3.txt")
            third.push_back({"F" + std::to_string(f.Number), {}});
    }
    // Desc writes "-" under every field. Two sections are then edited by hand so that F21 has no
    // line at all and F28 has a line with "@" inside.
    std::string text = Desc("par_1D_3.txt", third);
    const std::string bare = "@F21\r\n-\r\n";
    ASSERT_NE(text.find(bare), std::string::npos);
    text.replace(text.find(bare), bare.size(), "@F21\r\n");
    // An at sign inside a skipped line is text, not a title.
    const std::string skipped = "@F28\r\n-\r\n";
    ASSERT_NE(text.find(skipped), std::string::npos);
    text.replace(text.find(skipped), skipped.size(), "@F28\r\nx@y\r\n");
    File("par_1D_3.txt", text);
    // The walk reaches the third file. F21, F22 and F23 come from one octet, and F29 shows that
    // the F28 line did not start a title.
    lines = Param("1D", "80008000000200");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   -------0   F21"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   ------1-   F22"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   -----0--   F23"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "   ------0-   F29"), lines.end());
    // Removing the third file makes the next walk ask for it and fail.
    std::filesystem::remove(data_ + "n7/par_1D_3.txt");

    // A missing third file ends the walk with its own line.
    lines = Param("1D", "80900000");
    EXPECT_EQ(lines.back(), "!!!!!!!!!!  File " + data_ + "N7/par_1D_3.txt not found !!!!!!!!!!!!");
}

// A parameter's fields show its own octets only: where the walk would go on
// to an octet the parameter lacks, or the parameter has none, it ends there
// and the next parameter is still decoded as itself.
TEST_F(N7Test, FieldWalkEndsWhereTheParameterEnds)
{
    // Only Interworking, in the second octet, lists values. The first octet's fields show unknown
    // values.
    File("param_11.txt", Desc("param_11.txt", {{"Charge", {"1 charge"}},
                                               {"Status", {}},
                                               {"Category", {}},
                                               {"End", {}},
                                               {"Interworking", {"0 none", "1 met"}},
                                               {"E2E", {}},
                                               {"User", {}},
                                               {"Hold", {}},
                                               {"Access", {}},
                                               {"Echo", {}},
                                               {"SCCP", {}}}));
    const Lines undecoded{"  Undecoded Optional Parameter", "  ----------------------------", "  31 02 AB CD"};
    // Length 01 holds octet 05 only. The walk ends with End, the last field of that octet, and
    // never reaches Interworking.
    Lines lines = Message("09", "01"
                                "110105"
                                "3102ABCD"
                                "00");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(Lines(lines.end() - 5, lines.end() - 3), (Lines{"   00------   End", Blanks(15) + "0000T : Unknown Value"}));
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()), undecoded);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "   -------1   Interworking"), lines.end());

    // An access transport element of no octets prints its title alone.
    File("atp03_71.txt",
         Desc("atp03_71.txt", {{"Spare", {}}, {"Odd", {}}, {"Type", {"0 nsap"}}, {"Ext", {"1 last"}}, {"Info", {}}}));
    // Element 71 with length 00: heading and underline, then the 31 block, five lines in all.
    lines = Message("09", "01"
                          "03027100"
                          "3102ABCD"
                          "00");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 2), (Lines{"  Called Party Subaddress", "  -----------------------"}));
    EXPECT_EQ(Lines(lines.begin() + 2, lines.end()), undecoded);
}

TEST_F(N7Test, MessageBodies)
{
    File("param_22.txt", Desc("param_22.txt", {{"SR", {"0 user", "1 network"}}, {"Spare", {}}}));
    // The body 00 01 ends with the error lines asking for 00.
    const Lines sus = Message("0D", "0001");
    EXPECT_EQ(Lines(sus.end() - 2, sus.end()), (Lines{"!!!!!!!!! Unexpected parameter value !!!!!!!!!!!",
                                                      "!!!!!!!!! Value 00 expected !!!!!!!!!!!!!!!!!!!!"}));
    EXPECT_EQ(Message("0E", "0100").back(), "   Spare");

    // Optional pointer 00 means no optional part and no lines.
    EXPECT_TRUE(Message("09", "00").empty());
    // Pointer 02 skips a body octet, which is rejected with one line.
    EXPECT_EQ(Message("09", "02"), (Lines{"!!!!!!!! Optional part is not correct started !!!!!!!!!!"}));
    EXPECT_EQ(Message("09", "013102ABCD00"),
              (Lines{"  Undecoded Optional Parameter", "  ----------------------------", "  31 02 AB CD"}));
    // Without the end octet the walk still ends at the appended zeros.
    EXPECT_EQ(Message("10", "013102ABCD").size(), 3u);

    File("param_27.txt", Desc("param_27.txt", {{"Level", {"1 one"}}}));
    // Heading and underline, Level's picture and value, then the 31 block.
    EXPECT_EQ(Message("09", "012701013102ABCD").size(), 2u + 2u + 3u);

    // REL: pointer 02 at 17 puts the cause's length octet at 21.
    File("param_12.txt", Desc("param_12.txt", {{"Loc", {"1 lpn"}},
                                               {"Spare", {}},
                                               {"Std", {}},
                                               {"Ext", {}},
                                               {"Cause", {"16 normal"}},
                                               {"Ext", {"0 more", "1 last"}}}));
    // Pointer 02, optional pointer 00, then length 02 and the octets 81 and 90. 0x90 holds cause
    // 16 and an ext bit of 1, which shows "last" with no prefix.
    const Lines rel = Message("0C", "020002"
                                    "8190");
    EXPECT_EQ(rel.front(), "  Cause Indicator");
    EXPECT_NE(std::find(rel.begin(), rel.end(), Blanks(14) + "  $10 : normal"), rel.end());
    EXPECT_EQ(rel.back(), Blanks(14) + "last");
}

// An optional part pointer may point just past the dump (no end octet),
// but not further: the appended end zeros are no octets of the message.
TEST_F(N7Test, OptionalPartPointerPastTheDumpEndsTheMessage)
{
    // Counting from the first body octet, the optional pointer sits at octet 2 and the dump ends
    // at octet 5. Pointer 04 reaches octet 6, just past the end, while 05, 06 and 7F reach beyond
    // it and the decoder throws.
    for (const char* pointer : {"05", "06", "7F"})
        EXPECT_EQ(Message("0C", "02" + std::string(pointer) + "028190").back(), "<ends>") << pointer;
    EXPECT_NE(Message("0C", "0204028190").back(), "<ends>");
    // Octet 6 is now 31, a parameter code with no length octet after it, so the message throws.
    EXPECT_EQ(Message("0C", "020402819031").back(), "<ends>") << "half a parameter code";
}

TEST_F(N7Test, IamDecodesItsCalledNumberBeforeLookingAtTheOptionalPointer)
{
    File("param_04.txt",
         Desc("param_04.txt", {{"Nature", {}}, {"Odd", {}}, {"Spare", {}}, {"Plan", {}}, {"INN", {}}, {"Digits", {}}}));
    // Nature, forward call, category, medium, then pointers 02 and 00. The called number has
    // length 04: 03 10, then digits 21 43.
    const Lines lines = Message("01", "00"
                                      "0000"
                                      "0A"
                                      "00"
                                      "0200"
                                      "04"
                                      "0310"
                                      "2143");
    EXPECT_EQ(lines.back(), Blanks(14) + "Digits : 1234");
}

TEST_F(N7Test, ClassifiesTypeCodesByTheFirstTableHoldingThem)
{
    struct Case {
        const char* code;
        int result;
    } cases[] = {{"1D", 0}, {"2D", 0}, {"11", 1}, {"16", 1}, {"01", 2}, {"0D", 2}, {"2C", 2}, {"08", 4}, {"0a", 4}};
    for (const auto& c : cases)
        EXPECT_EQ(N7Decoder::ClassifyMessageType(c.code), c.result) << c.code;
}

class N7ExpandTest : public N7Test {
protected:
    void SetUp() override
    {
        N7Test::SetUp();
        // The code tables the header and type lines need: SSF 8, SI 5 and the types 09 and 10.
        File("ssf.txt", "8 National\r\n");
        File("si.txt", "5 ISUP\r\n");
        File("msg_type.txt", "09 ANM\r\n10 RLC\r\n");
    }

    Lines Expand(const Lines& view, bool newType = true)
    {
        // Report kind 121 is expanded, and 120 is refused below. A refusal returns an empty list
        // so that the comparisons still run.
        auto lines = decoder_.ExpandN7Report(121, view, data_, newType);
        EXPECT_TRUE(lines.has_value());
        return lines.value_or(Lines{});
    }

    static Lines Header()
    {
        // Traced from 85 01 02 03 04 05 06. SIO 85 gives SSF 8 and SI 5. The label 04030201 gives
        // DPC 0x0201 = 513 from its low 14 bits, OPC 0x100C = 4108 from the next 14 bits, and SLS
        // 0. CIC 05 06 gives 0x605 = 1541, which is PCM 1541/32 = 48, channel 5.
        return {"  SIO         : 85 - SSF: 8 - National",
                Blanks(21) + "SI : 5 - ISUP",
                "  DPC         : 00513 DEC $0201 HEX",
                "  OPC         : 04108 DEC $100C HEX",
                "  SLS         : 0000",
                "  CIC         : 1541",
                "  PCM ID      : 0048",
                "  Channel     : 0005"};
    }

    // The type line is underlined with "=" of its own length.
    static Lines Type(const std::string& line) { return {"  " + line, "  " + std::string(line.size(), '=')}; }

    static Lines Join(std::initializer_list<Lines> parts)
    {
        Lines all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    }
};

TEST_F(N7ExpandTest, OnlyTraceReportsAreExpanded)
{
    EXPECT_FALSE(decoder_.ExpandN7Report(120, {"START OF RECORDING"}, data_, true).has_value());
}

TEST_F(N7ExpandTest, ReceivedBlockPrintsTheHeaderOnceThenTypeLines)
{
    // The "->>>" line is dropped from the output. "->SENT" is kept as "  SENT". The line "12345"
    // is no octet text, so it ends the second dump and is copied before that message's lines.
    const Lines view{"->>> search hit",
                     "START OF RECORDING",
                     "RECEIVED",
                     "",
                     "85 01 02 03 04 05 06",
                     "09 00 ",
                     "",
                     "->SENT",
                     "",
                     "85 01 02 03 04 05 06 10 00",
                     "12345",
                     "END"};
    // The header comes once, after the first message of the block. The second message gets only
    // its type lines.
    const Lines expected = Join({
        {"START OF RECORDING", "RECEIVED", "", "85 01 02 03 04 05 06", "09 00 ", ""},
        Header(),
        Type("Message Type: 09 - ANM"),
        {"  SENT", "", "85 01 02 03 04 05 06 10 00", "12345"},
        Type("Message Type: 10 - RLC"),
        {"END"},
    });
    EXPECT_EQ(Expand(view), expected);
}

// A dump whose last line holds one or two octets is decoded whole; a
// short line that is no octets still ends it.
TEST_F(N7ExpandTest, ShortLastDumpLineBelongsToTheMessage)
{
    // The last line holds one or two octets, with or without blanks around them.
    const std::pair<const char*, const char*> dumps[] = {
        {"85 01 02 03 04 05 06", "09 00"}, {"85 01 02 03 04 05 06 09", "00"}, {"85 01 02 03 04 05 06 09", " 00  "}};
    for (const auto& [first, last] : dumps) {
        const Lines view{"START OF RECORDING", "RECEIVED", "", first, last, ""};
        EXPECT_EQ(Expand(view), Join({view, Header(), Type("Message Type: 09 - ANM")})) << last;
    }
    for (const char* last : {"00", " 00 "}) {
        const Lines detail{"START OF RECORDING", "N7 MESSAGE", "TIME = 10:00:00  MSG = ANM",
                           "DETAIL =        85 01 02 03 04 05 06 09", last, ""};
        EXPECT_EQ(Expand(detail), Join({detail, Header(), Type("Message Type: 09 - ANM")})) << last;
    }
    // A line that is not octets, or only blanks, ends the dump. It is kept before the decoded
    // lines, and the closing "" follows them.
    for (const char* end : {"12345", "END", "0 9", "     "}) {
        const Lines view{"START OF RECORDING", "RECEIVED", "", "85 01 02 03 04 05 06 09 00", end, ""};
        EXPECT_EQ(Expand(view), Join({Lines(view.begin(), view.end() - 1), Header(), Type("Message Type: 09 - ANM"),
                                      {""}}))
            << end;
    }
}

// A whole message can fit a first dump line of five characters: in the
// old layout an ANM or RLC without optional part is just "09 00".
TEST_F(N7ExpandTest, FirstDumpLineOfOneOrTwoOctetsStartsTheMessage)
{
    // In the old layout there is no header, and a short line can itself be the first dump line.
    for (const Lines& dump : {Lines{"09 00"}, Lines{"09", "00"}, Lines{" 09  ", "00"}}) {
        Lines view{"ISUP-NAT", "RECEIVED", ""};
        view.insert(view.end(), dump.begin(), dump.end());
        view.push_back("");
        EXPECT_EQ(Expand(view, false), Join({view, Type("Message Type: 09 - ANM")})) << dump.front();
    }
    // A second empty or non-octet line after the heading is still no dump.
    for (const char* second : {"", "END"}) {
        const Lines view{"ISUP-NAT", "RECEIVED", "", second, "09 00 00", ""};
        EXPECT_EQ(Expand(view, false), view) << second;
    }
}

// A dump followed straight by the next entry's heading is decoded under its
// own lines.
TEST_F(N7ExpandTest, NextHeadingEndsADumpWithoutEmptyLine)
{
    // The heading directly after the dump ends it. The decoded lines go between the dump and the
    // heading.
    for (const char* heading : {"SENT", "RECEIVED"}) {
        const Lines view{"START OF RECORDING", "RECEIVED", "", "85 01 02 03 04 05 06 09 00",
                         heading, "", "85 01 02 03 04 05 06 10 00", ""};
        EXPECT_EQ(Expand(view), Join({Lines(view.begin(), view.begin() + 4), Header(), Type("Message Type: 09 - ANM"),
                                      Lines(view.begin() + 4, view.end()), Type("Message Type: 10 - RLC")}))
            << heading;
    }
    // In the detail layout a padded blank line ends the first entry. The next "N7 MESSAGE" starts
    // an entry of its own.
    const Lines detail{"START OF RECORDING", "N7 MESSAGE", "TIME = 10:00:00  MSG = ANM",
                       "DETAIL =        85 01 02 03 04 05 06 09 00", "     ", "N7 MESSAGE",
                       "TIME = 10:00:01  MSG = RLC", "DETAIL =        85 01 02 03 04 05 06 10 00", ""};
    EXPECT_EQ(Expand(detail), Join({Lines(detail.begin(), detail.begin() + 5), Header(),
                                    Type("Message Type: 09 - ANM"), Lines(detail.begin() + 5, detail.end()),
                                    Type("Message Type: 10 - RLC")}));
}

TEST_F(N7ExpandTest, SeparatorsPaddedWithBlanksPartDumps)
{
    // Lines of blanks count as the empty separator. They stay in the output, and the decoded lines
    // follow them.
    const Lines view{"START OF RECORDING", "RECEIVED", "     ", "85 01 02 03 04 05 06 09 00", "      ",
                     "SENT", "", "85 01 02 03 04 05 06 10 00", "     "};
    EXPECT_EQ(Expand(view), Join({Lines(view.begin(), view.begin() + 5), Header(), Type("Message Type: 09 - ANM"),
                                  Lines(view.begin() + 5, view.end()), Type("Message Type: 10 - RLC")}));
    const Lines detail{"START OF RECORDING", "N7 MESSAGE", "TIME = 10:00:00  MSG = ANM",
                       "DETAIL =        85 01 02 03 04 05 06 09 00", "      ", "END"};
    EXPECT_EQ(Expand(detail), Join({Lines(detail.begin(), detail.begin() + 5), Header(),
                                    Type("Message Type: 09 - ANM"), {"END"}}));
}

TEST_F(N7ExpandTest, OldLayoutStartsAtTheTypeWithoutHeader)
{
    const Lines view{"ISUP-NAT", "RECEIVED", "", "0C 02 00 ", "", "SENT", "", "01", ""};
    const Lines lines = Expand(view, false);
    const Lines expected =
        Join({{"ISUP-NAT", "RECEIVED", "", "0C 02 00 ", ""},
              Type("Message Type: 0C - UNKNOWN (Check the Kestova Preference Observation setting !!)"),
              {"!!!!!!!!!! Message ends before its contents !!!!!!!!!!"}});
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
}

TEST_F(N7ExpandTest, UnknownAndUnusedTypes)
{
    const Lines lines = Expand({"N7-SIGNALLING", "RECEIVED", "", "85 01 02 03 04 05 06 2D", ""});
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
              (Join({Type("Message Type: 2D - UNKNOWN (Check the Kestova Preference Observation setting !!)"),
                     {" - NOT USED"}})));
}

TEST_F(N7ExpandTest, DetailLayoutTakesSixteenNamesAndFiveCharacterLines)
{
    const std::string detail = "DETAIL =        85 01 02 03";
    // " 04 05 06 " and "09 00" continue the first DETAIL line. Only the first entry gets header
    // and type lines; the entries for ANM2 and after the BSSAP line are copied unchanged.
    const Lines view{"START OF RECORDING",
                     "N7 MESSAGE",
                     "TIME = 10:00:00  MSG = ANM",
                     detail,
                     " 04 05 06 ",
                     "09 00", // five characters: still part of the message
                     "",
                     "N7 MESSAGE",
                     "TIME = 10:00:01  MSG = ANM2",
                     detail,
                     "04 05 06 09 00",
                     "",
                     "BSSAP",
                     "N7 MESSAGE",
                     "TIME = 10:00:02  MSG = RLC",
                     detail,
                     "04 05 06 10 00",
                     ""};
    const Lines lines = Expand(view);
    Lines expected(view.begin(), view.begin() + 7);
    const Lines header = Header();
    expected.insert(expected.end(), header.begin(), header.end());
    const Lines type = Type("Message Type: 09 - ANM");
    expected.insert(expected.end(), type.begin(), type.end());
    expected.insert(expected.end(), view.begin() + 7, view.end());
    EXPECT_EQ(lines, expected);
}

// The time line belongs to its entry: a direction or any word holding
// "SENT" or "RECEIVED" there does not start a dump of the other layout, and
// the blanks that pad it are no part of the message name.
TEST_F(N7ExpandTest, TimeLineWordsAndPaddingKeepTheEntry)
{
    // Each time line still belongs to a single detail entry that is decoded as ANM.
    for (const char* time : {"TIME = 10:00:00  SENT  MSG = ANM", "TIME = 10:00:00  RECEIVED  MSG = ANM",
                             "TIME = 10:00:00  PRESENT  MSG = ANM", "TIME = 10:00:00  MSG = ANM   "}) {
        const Lines view{"START OF RECORDING", "N7 MESSAGE", time, "DETAIL =        85 01 02 03 04 05 06 09 00", ""};
        EXPECT_EQ(Expand(view), Join({view, Header(), Type("Message Type: 09 - ANM")})) << time;
    }
}

TEST_F(N7ExpandTest, ShortMessagesEndWithOneErrorLine)
{
    // The type octet is there but nothing follows it, so one error line ends the message.
    const Lines lines = Expand({"START OF RECORDING", "RECEIVED", "", "85 01 02 03 04 05 06 09", ""});
    EXPECT_EQ(lines.back(), "!!!!!!!!!! Message ends before its contents !!!!!!!!!!");
    // A header of ten digits or fewer has no routing label; its CIC is cut.
    const Lines shortHeader = Expand({"START OF RECORDING", "RECEIVED", "", "85 01 02 03 04", ""});
    EXPECT_EQ(Lines(shortHeader.end() - 3, shortHeader.end()),
              (Lines{"  SIO         : 85 - SSF: 8 - National", Blanks(21) + "SI : 5 - ISUP",
                     "!!!!!!!!!! Message ends before its contents !!!!!!!!!!"}));
    // The cut message was the block's first: the next one prints no header.
    const Lines next = Expand({"START OF RECORDING", "RECEIVED", "", "85 01 02 03 04", "", "SENT", "",
                               "85 01 02 03 04 05 06 09 00", ""});
    EXPECT_EQ(Lines(next.end() - 6, next.end()),
              Join({{"SENT", "", "85 01 02 03 04 05 06 09 00", ""}, Type("Message Type: 09 - ANM")}));
    // A first message without a single octet printed no header: the next
    // one still prints it.
    const Lines empty = Expand({"START OF RECORDING", "N7 MESSAGE", "TIME = 10:00:00  MSG = ANM", "DETAIL =", "",
                                "N7 MESSAGE", "TIME = 10:00:01  MSG = ANM", "DETAIL =        85 01 02 03 04 05 06 09 00",
                                ""});
    EXPECT_EQ(Lines(empty.begin() + 4, empty.end()),
              Join({{"", "!!!!!!!!!! Message ends before its contents !!!!!!!!!!", "N7 MESSAGE",
                     "TIME = 10:00:01  MSG = ANM", "DETAIL =        85 01 02 03 04 05 06 09 00", ""},
                    Header(), Type("Message Type: 09 - ANM")}));
}

// A dump that ends inside a parameter of two octets still shows the value
// of the last field its first octet holds before the error line.
TEST_F(N7ExpandTest, MessageCutBetweenTheOctetsOfAParameterKeepsTheLastValue)
{
    // Only F6 lists a value. The parameter is two octets long, and F6 is the last field of its
    // first octet.
    File("param_07.txt", Desc("param_07.txt", {{"F1", {}},
                                               {"F2", {}},
                                               {"F3", {}},
                                               {"F4", {}},
                                               {"F5", {}},
                                               {"F6", {"1 national"}},
                                               {"F7", {}},
                                               {"F8", {}},
                                               {"F9", {}},
                                               {"F10", {}},
                                               {"F11", {}},
                                               {"F12", {}},
                                               {"F13", {}}}));
    // IAM with nature 00 and a single forward call octet 40. Its top two bits are 01, so F6 is 1,
    // and then the dump ends.
    const Lines lines = Expand({"START OF RECORDING", "RECEIVED", "", "85 01 02 03 04 05 06 01 00 40", ""});
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
              (Lines{"   01------   F6", Blanks(14) + "    1 : national",
                     "!!!!!!!!!! Message ends before its contents !!!!!!!!!!"}));
}

// Collected text stops at 255 characters, blanks included; the optional
// walk then stops at the appended zeros or, where they were cut too, with
// the error line instead of reading on.
TEST_F(N7ExpandTest, CollectedTextIsCutAt255Characters)
{
    auto blocks = [](const Lines& lines) {
        return std::count(lines.begin(), lines.end(), "  Undecoded Optional Parameter");
    };
    // The prefix is 27 characters and each block adds 12. 255 - 27 = 228 = 19 blocks exactly, so
    // 19 are shown and the walk ends at the appended zeros.
    std::string spaced = "85 01 02 03 04 05 06 09 01 ";
    for (int k = 0; k < 25; ++k)
        spaced += "31 02 AB CD ";
    Lines lines = Expand({"START OF RECORDING", "RECEIVED", "", spaced, ""});
    EXPECT_EQ(blocks(lines), 19);
    EXPECT_EQ(lines.back(), "  31 02 AB CD");

    // 18 + 29 * 8 = 250 characters, so all 29 blocks fit.
    std::string packed = "850102030405060901";
    for (int k = 0; k < 29; ++k)
        packed += "3102ABCD";
    lines = Expand({"START OF RECORDING", "RECEIVED", "", packed, ""});
    EXPECT_EQ(blocks(lines), 29);
    EXPECT_EQ(lines.back(), "  31 02 AB CD");

    // A 30th block makes 258 characters. The cut leaves only "3102A" of it, so the message ends
    // with the error line.
    lines = Expand({"START OF RECORDING", "RECEIVED", "", packed + "3102ABCD", ""});
    EXPECT_EQ(blocks(lines), 29);
    EXPECT_EQ(lines.back(), "!!!!!!!!!! Message ends before its contents !!!!!!!!!!");
}

// The zeros that end an optional part are no octets of the message: a
// parameter cut short by the end of the dump is not shown padded with them.
TEST_F(N7ExpandTest, OptionalParameterCutShortEndsTheMessage)
{
    const std::string ends = "!!!!!!!!!! Message ends before its contents !!!!!!!!!!";
    // A length longer than the octets left, a length with one octet missing, and a code alone.
    for (const char* body : {"09 01 31 03 AB", "09 01 31 02 AB", "09 01 31"}) {
        const Lines lines =
            Expand({"START OF RECORDING", "RECEIVED", "", std::string("85 01 02 03 04 05 06 ") + body, ""});
        EXPECT_EQ(lines.back(), ends) << body;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "  Undecoded Optional Parameter"), 0) << body;
    }
    // A complete last parameter still ends at the zeros.
    const Lines whole = Expand({"START OF RECORDING", "RECEIVED", "", "85 01 02 03 04 05 06 09 01 31 02 AB CD", ""});
    EXPECT_EQ(whole.back(), "  31 02 AB CD");
}

// A body that fills the collected text to its last octet, without the end
// octet, ends there as it would at the zeros: nothing of it was cut.
TEST_F(N7ExpandTest, BodyFillingTheLastOctetEndsWithoutItsEndOctet)
{
    // 18 + 29 * 8 + 4 = 254 characters. The last parameter, 31 00, has length 0 and ends exactly
    // on the last whole octet.
    std::string packed = "850102030405060901";
    for (int k = 0; k < 29; ++k)
        packed += "3102ABCD";
    packed += "3100";
    ASSERT_EQ(packed.size(), 254u);
    const Lines lines = Expand({"START OF RECORDING", "RECEIVED", "", packed, ""});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  Undecoded Optional Parameter"), 30);
    EXPECT_EQ(lines.back(), "  31 00");
    // Half an octet left over is still a cut message.
    EXPECT_EQ(Expand({"START OF RECORDING", "RECEIVED", "", packed + "3", ""}).back(),
              "!!!!!!!!!! Message ends before its contents !!!!!!!!!!");
}

TEST_F(N7ExpandTest, RoutingLabelAndCicExtremes)
{
    struct Case {
        const char* dump;
        uint16_t dpc, opc, sls, cic, pcm, channel;
    } cases[] = {
        {"85 FF 3F 00 00 1F F0 09 00", 16383, 0, 0, 31, 0, 31},
        {"85 00 C0 FF FF 20 00 09 00", 0, 16383, 15, 32, 1, 0},
    };
    for (const auto& c : cases) {
        Expand({"START OF RECORDING", "RECEIVED", "", c.dump, ""});
        EXPECT_EQ(decoder_.Dpc, c.dpc);
        EXPECT_EQ(decoder_.Opc, c.opc);
        EXPECT_EQ(decoder_.Sls, c.sls);
        EXPECT_EQ(decoder_.Cic, c.cic);
        EXPECT_EQ(decoder_.PcmId, c.pcm);
        EXPECT_EQ(decoder_.Channel, c.channel);
    }
}

// The window's events run between output lines; one that asks for an
// expansion while one runs gets none and leaves the running one alone.
TEST_F(N7ExpandTest, AnExpansionAskedForWhileOneRunsIsRefused)
{
    File("param_15.txt", Desc("param_15.txt", {{"Type", {"0 maintenance"}}, {"Spare", {}}}));
    File("param_16.txt", "@Range\r\nrange and status\r\n");
    const Lines view{"START OF RECORDING", "RECEIVED", "", "85 01 02 03 04 05 06 18 00 01 02 07 81", ""};
    const Lines plain = Expand(view);
    const auto range = std::find(plain.begin(), plain.end(), "0007");
    ASSERT_NE(range, plain.end());
    // The "0007" line's position among the lines after the copied view, counted from 1. With one
    // event per output line, this is the event at which the range is written.
    const int atRange = static_cast<int>(range - plain.begin()) - static_cast<int>(view.size()) + 1;
    for (int at : {1, atRange}) {
        int events = 0;
        // Starts engaged, so the test fails unless the hook really fired and the inner call
        // returned nothing.
        std::optional<Lines> inner = Lines{};
        decoder_.SetPendingEventsHook([&] {
            if (++events == at)
                inner = decoder_.ExpandN7Report(121, view, data_, true);
        });
        EXPECT_EQ(Expand(view), plain) << at;
        EXPECT_FALSE(inner.has_value()) << at;
    }
}

TEST_F(N7ExpandTest, CachedFilesGiveTheSameOutput)
{
    const Lines view{
        "START OF RECORDING",      "RECEIVED", "", "85 01 02 03 04 05 06 09 01 31 01 AB 00", "", "RECEIVED", "",
        "85 01 02 03 04 05 06 0C", ""};
    const Lines plain = Expand(view);
    // The second run reads the same files through the cache. It must match the uncached lines,
    // including the error case of the cut REL.
    decoder_.SetFileCache(true);
    EXPECT_EQ(Expand(view), plain);
}

} // namespace
} // namespace kestova
