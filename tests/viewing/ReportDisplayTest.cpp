#include "tests/viewing/DisplayFixture.h"

#include "core/TextRoutines.h"
#include "tests/FailingReads.h"
#include "tests/TestFiles.h"

#include <random>

namespace kestova::test {
namespace {

constexpr EntryKind kKinds[] = {EntryKind::Packed, EntryKind::Coded, EntryKind::Plain};

const std::string kHeader = "    NORTH             2026-12-14  11:30:00";
const std::string kSuffix = " Report Group:01 RRN:00168    42";

Lines Report()
{
    return {kHeader, "***  ALARM =0042.   0168", "\x1b[4wINDENTED LINE", "TEXT ====" + std::string(70, ' ') + "END",
            "", "LAST  LINE"};
}

using ReportDisplayTest = DisplayFixture;

TEST_F(ReportDisplayTest, EveryEntryKindAndFolderShowsTheSameLines)
{
    const Lines expected = {kHeader + kSuffix,
                            "***  ALARM =0042.   0168",
                            "    INDENTED LINE",
                            "TEXT ====" + std::string(70, ' ') + "END",
                            "",
                            "LAST  LINE"};
    for (uint8_t sub : {uint8_t{0}, uint8_t{IdxFlagSubDir}, uint8_t{IdxFlagSubDir | IdxFlagNamedSubDir}}) {
        for (EntryKind kind : kKinds) {
            const T_ReportIndex_rec rec = Store(Report(), kind, 168, sub);
            EXPECT_FALSE(Show(rec)) << KindName(kind);
            EXPECT_EQ(Model().Lines, expected) << KindName(kind) << " " << int(sub);
            EXPECT_EQ(Model().MarkerLine, -1);
            EXPECT_EQ(view_.ShownRecNo, 42);
            EXPECT_EQ(view_.Nav.DataFileName + "20261214.01", DataFile(rec, sub));
        }
    }
    EXPECT_EQ(Model().ExcludeRrnField, "00168");
    EXPECT_TRUE(terminal_.empty());
    EXPECT_EQ(Model().Shown, 9u);
}

// The exchange's folder was named by a table that spells the exchange in
// other letter case: the report is read from it all the same.
TEST_F(ReportDisplayTest, TheExchangeFolderIsFoundWhateverTheNamesLetterCase)
{
    const uint8_t named = IdxFlagSubDir | IdxFlagNamedSubDir;
    for (EntryKind kind : kKinds) {
        tables_.ExchangeNames[1] = "NORTH";
        const T_ReportIndex_rec rec = Store(Report(), kind, 168, named);
        const std::string file = DataFile(rec, named);
        tables_.ExchangeNames[1] = "North";
        EXPECT_FALSE(Show(rec)) << KindName(kind);
        EXPECT_EQ(Model().Lines.at(1), "***  ALARM =0042.   0168") << KindName(kind);
        EXPECT_EQ(view_.Nav.DataFileName + "20261214.01", file);
    }
}

TEST_F(ReportDisplayTest, HeaderSuffix)
{
    view_.Nav.CurrentRecNo = 123456;  // five wide: the last five digits
    const T_ReportIndex_rec rec = Store(Report(), EntryKind::Coded);
    Show(rec);
    EXPECT_EQ(Model().Lines[0], kHeader + " Report Group:01 RRN:00168 23456");
    settings_.Halvik = true;
    view_.Nav.CurrentRecNo = 7;
    Show(rec);
    EXPECT_EQ(Model().Lines[0], kHeader + "     7");

    // An RRN outside the table is group 00.
    settings_.Halvik = false;
    Show(Store(Report(), EntryKind::Plain, 4711));
    EXPECT_EQ(Model().Lines[0], kHeader + " Report Group:00 RRN:04711     7");

    // A report of one line: a packed entry gets no suffix.
    Show(Store({kHeader}, EntryKind::Packed));
    EXPECT_EQ(Model().Lines, Lines{kHeader});
    Show(Store({kHeader}, EntryKind::Coded));
    EXPECT_EQ(Model().Lines, Lines{kHeader + " Report Group:01 RRN:00168     7"});
}

TEST_F(ReportDisplayTest, RecordsBeyondTheFileGiveTheErrorLineAndNothingElse)
{
    // Two reports in one file: a record past the end must not show the
    // first one under its header.
    Store({"FIRST REPORT", "X"}, EntryKind::Packed);
    T_ReportIndex_rec packed = Store(Report(), EntryKind::Packed);
    T_ReportIndex_rec plain = Store(Report(), EntryKind::Coded);
    const auto size = static_cast<int32_t>(ReadBytes(DataFile(packed)).size());
    packed.Position = size;
    plain.Position = 99;

    for (const auto& [rec, position] : {std::pair{packed, size}, std::pair{plain, 99}}) {
        terminal_.clear();
        EXPECT_FALSE(Show(rec));
        EXPECT_EQ(terminal_, Lines{" Error, no report found at record- " + LongToText(position, 10, false)
                                   + " of File 20261214.01"});
        EXPECT_TRUE(Model().Lines.empty());
    }
}

TEST_F(ReportDisplayTest, AnEntryCutShortByTheFileEndShowsWhatWasRead)
{
    for (EntryKind kind : {EntryKind::Coded, EntryKind::Plain}) {
        T_ReportIndex_rec rec = Store(Report(), kind);
        const auto records = static_cast<int32_t>(ReadBytes(DataFile(rec)).size() / 64);
        rec.Lines = static_cast<int16_t>(rec.Lines + 40);
        terminal_.clear();
        EXPECT_FALSE(Show(rec));
        const std::string which = kind == EntryKind::Coded ? " " : "+ ";
        EXPECT_EQ(terminal_, Lines{" Error, no report found at record" + which + LongToText(records, 10, false)
                                   + " of File 20261214.01"})
            << KindName(kind);
        ASSERT_GE(Model().Lines.size(), 6u);
        EXPECT_EQ(Model().Lines[0], kHeader + kSuffix);
        EXPECT_EQ(Model().Lines[5], "LAST  LINE");
        for (const auto& line : Model().Lines)
            EXPECT_NE(line.substr(0, 1), "\x03");
    }
}

TEST_F(ReportDisplayTest, DamagedOrMissingEntriesLeaveTheViewAsItWas)
{
    Show(Store(Report(), EntryKind::Coded));
    const Lines before = Model().Lines;

    // A packed block whose stream is broken.
    T_ReportIndex_rec broken = Store(Report(), EntryKind::Packed, 4711);
    std::string bytes = ReadBytes(DataFile(broken));
    for (std::size_t i = broken.Position + 4; i < bytes.size(); ++i)
        bytes[i] = '\xFF';
    WriteBytes(DataFile(broken), bytes);
    // Not shown: the report on the screen keeps its place and its RRN.
    const int32_t shownRecNo = view_.ShownRecNo;
    const std::string rrnField = Model().ExcludeRrnField;
    view_.Nav.CurrentRecNo = shownRecNo + 1;
    EXPECT_TRUE(Show(broken));
    EXPECT_EQ(ErrorText().Take(), "DisplayReport+ ");
    EXPECT_FALSE(Advars().InflateOk);
    EXPECT_EQ(Model().Lines, before);
    EXPECT_EQ(view_.ShownRecNo, shownRecNo);
    EXPECT_EQ(Model().ExcludeRrnField, rrnField);
    // Nor a coded line whose runs spell far more than a report line holds.
    T_ReportIndex_rec runs = Store(Report(), EntryKind::Coded, 4711);
    std::string coded = ReadBytes(DataFile(runs));
    runs.Position = static_cast<int32_t>(coded.size() / 64);
    runs.Lines = 3;
    coded += "\x03\x02\r\n\xFF";
    for (int i = 0; i < 85; ++i)
        coded += "\xC0=\xFF";
    coded += "\x03\x03\r\n\x37" + std::string(0x37, ' ');
    WriteBytes(DataFile(runs), coded);
    EXPECT_TRUE(Show(runs));
    EXPECT_EQ(ErrorText().Take(), "DisplayReport+ ");
    EXPECT_EQ(Model().Lines, before);
    EXPECT_EQ(view_.ShownRecNo, shownRecNo);
    // A search finds no hit in it and goes on past it, rather than stopping
    // there as if a hit were on the screen.
    view_.SearchMode = true;
    EXPECT_TRUE(Show(broken));
    EXPECT_EQ(ErrorText().Take(), "DisplayReport+ ");
    EXPECT_EQ(Model().Lines, before);

    // A data file that is gone: not shown either, and the place stays.
    T_ReportIndex_rec gone = broken;
    gone.Group = 7;
    EXPECT_TRUE(Show(gone));
    view_.SearchMode = false;
    const int32_t placeBefore = view_.ShownRecNo;
    view_.Nav.CurrentRecNo = placeBefore + 1;
    EXPECT_TRUE(Show(gone));
    EXPECT_EQ(Model().Lines, before);
    EXPECT_EQ(view_.ShownRecNo, placeBefore);
    EXPECT_EQ(Model().ExcludeRrnField, rrnField);
    EXPECT_TRUE(ErrorText().Empty());
    EXPECT_TRUE(terminal_.empty());

    // Closing: nothing is read.
    closing_ = true;
    view_.SearchMode = true;
    EXPECT_TRUE(Show(Store(Report(), EntryKind::Plain)));
    EXPECT_EQ(Model().Lines, before);
}

// A data file that is there but fails to read is no file that went: the
// error is told, as for a damaged entry, so a search that goes on past the
// report is not taken for one that searched it.
TEST_F(ReportDisplayTest, AReportWhoseDataFailsToReadIsToldOf)
{
    Show(Store(Report(), EntryKind::Coded));
    const Lines before = Model().Lines;
    ErrorText().Take();
    view_.Search = MakeSearchTexts("ALARM", "", SearchAnd);
    for (const bool searching : {true, false}) {
        for (EntryKind kind : kKinds) {
            SCOPED_TRACE(std::string(KindName(kind)) + (searching ? " searching" : " walking"));
            const T_ReportIndex_rec rec = Store(Report(), kind);
            view_.SearchMode = searching;
            view_.Nav.CurrentRecNo = view_.ShownRecNo + 1;
            FailingReads failing(DataFile(rec).substr(DataFile(rec).rfind('/') + 1));
            EXPECT_TRUE(Show(rec));
            EXPECT_GT(failing.Failed(), 0);
            EXPECT_EQ(ErrorText().Take(), "DisplayReport+ ");
            EXPECT_EQ(Model().Lines, before);
        }
    }
}

TEST_F(ReportDisplayTest, ColoursFollowTheUrgency)
{
    Advars().FontFgColor = 1, Advars().FontBgColor = 2;
    Advars().LowFgColor = 3, Advars().LowBgColor = 4;
    Advars().NonUrgentFgColor = 5, Advars().NonUrgentBgColor = 6;
    Advars().UrgentFgColor = 7, Advars().UrgentBgColor = 8;
    struct Case {
        uint8_t urgency;
        bool color;
        ColorPair expected;
    };
    const Case cases[] = {
        {0, true, {1, 2}}, {1, true, {3, 4}}, {2, true, {5, 6}}, {3, true, {7, 8}},
        {9, true, {7, 8}},  // another urgency keeps the colours
        {3, false, {0, 15}},
    };
    for (const auto& c : cases) {
        settings_.Color = c.color;
        Show(Store(Report(), EntryKind::Coded, 168, 0, c.urgency));
        EXPECT_EQ(Model().Colors, c.expected) << int(c.urgency) << c.color;
    }
    Advars() = AdvarsState{};
}

TEST_F(ReportDisplayTest, ExpandN7OnlyForRrn121)
{
    for (int16_t rrn : {int16_t{121}, int16_t{168}, int16_t{1210}}) {
        Show(Store(Report(), EntryKind::Packed, rrn));
        EXPECT_EQ(Model().ExpandN7Visible, rrn == 121) << rrn;
        EXPECT_EQ(Model().ExcludeRrnField, LongToText(rrn, 5, true));
    }
}

TEST_F(ReportDisplayTest, SearchWithoutAHitShowsOnlyTheDate)
{
    Show(Store(Report(), EntryKind::Coded));
    const Lines before = Model().Lines;
    view_.SearchMode = true;
    view_.Search = MakeSearchTexts("nowhere", "", SearchAnd);
    for (EntryKind kind : kKinds) {
        T_ReportIndex_rec rec = Store(Report(), kind);
        rec.SetTime("093005");
        EXPECT_TRUE(Show(rec)) << KindName(kind);
        EXPECT_EQ(Model().Lines, before);
        EXPECT_EQ(Model().SearchDateLabel, "2026-12-14 09:30:05");
    }
    // The header suffix is not searched.
    view_.Search = MakeSearchTexts("Report Group", "", SearchAnd);
    EXPECT_TRUE(Show(Store(Report(), EntryKind::Packed)));
}

TEST_F(ReportDisplayTest, TheMarkerGoesDirectlyBelowTheFirstMatchingLine)
{
    view_.SearchMode = true;
    struct Case {
        const char* text;
        int firstHit;
    };
    // "indented" is on line 2 (after the ESC code is blanked), "north" on
    // the header.
    const Case cases[] = {{"indented", 2}, {"north", 0}, {"last", 5}};
    for (const auto& c : cases) {
        view_.Search = MakeSearchTexts(c.text, "", SearchAnd);
        for (EntryKind kind : kKinds) {
            EXPECT_FALSE(Show(Store(Report(), kind))) << KindName(kind) << " " << c.text;
            const Lines& lines = Model().Lines;
            ASSERT_EQ(lines.size(), Report().size() + 1);
            EXPECT_EQ(Model().MarkerLine, c.firstHit + 1) << KindName(kind) << " " << c.text;
            EXPECT_EQ(lines[c.firstHit + 1], "->>>");
            EXPECT_EQ(lines[c.firstHit].substr(0, 2), "->");
        }
    }
    EXPECT_EQ(Model().Lines[5], "->ST  LINE");
}

// A matching line of one character: a packed entry shows the arrow in its
// place, a report of 64-byte records keeps the character.
TEST_F(ReportDisplayTest, AOneCharacterHitLineIsMarkedOnlyInAPackedEntry)
{
    const Lines report = {kHeader, "LINE", "Q", "LAST"};
    view_.SearchMode = true;
    view_.Search = MakeSearchTexts("q", "", SearchAnd);
    for (EntryKind kind : kKinds) {
        EXPECT_FALSE(Show(Store(report, kind))) << KindName(kind);
        ASSERT_EQ(Model().Lines.size(), 5u) << KindName(kind);
        EXPECT_EQ(Model().Lines[2], kind == EntryKind::Packed ? "->" : "Q") << KindName(kind);
        EXPECT_EQ(Model().Lines[3], "->>>") << KindName(kind);
    }
}

TEST_F(ReportDisplayTest, CallThroughputOf8362FromEveryEntryKind)
{
    Lines report(22, "LINE");
    report[0] = kHeader;
    report[17] = Pad(Pad("       CALL ATTEMPTS", 23) + "      1234", 71) + "85";
    report[18] = "REPLACED";
    for (EntryKind kind : kKinds) {
        Show(Store(report, kind, 8362));
        ASSERT_EQ(Model().Lines.size(), 22u) << KindName(kind);
        EXPECT_EQ(Model().Lines[18], "-->    Call Throughput  =      1020") << KindName(kind);
        EXPECT_EQ(Model().Lines[17], report[17]);
        EXPECT_EQ(Model().Lines[19], "LINE");
    }
    // A report that ends at the counter line gets the line appended.
    report.resize(18);
    Show(Store(report, EntryKind::Packed, 8362));
    EXPECT_EQ(Model().Lines.back(), "-->    Call Throughput  =      1020");
}

TEST_F(ReportDisplayTest, TheMarkerFollowsLinesTheAdditionsInsert)
{
    // A 7403 result report: a line goes in below each counter line and a
    // heading above them, so the matching tail line moves down by four.
    Lines r(30, "LINE");
    r[0] = kHeader;
    r[9] = "  RESULTS FOR  TRUNK";
    r[22] = "TRUNK          59:        30:       358:       158:       142:";
    r[24] = "TG-1          200        150        400        100         50";
    r[25] = "TG-2            0          0          0          0          0";
    r[26] = "=============:";
    r[28] = "FIND ME";
    view_.SearchMode = true;
    view_.Search = MakeSearchTexts("find me", "", SearchAnd);
    EXPECT_FALSE(Show(Store(r, EntryKind::Coded, 7403)));
    ASSERT_GE(Model().MarkerLine, 1);
    EXPECT_EQ(Model().Lines[static_cast<std::size_t>(Model().MarkerLine) - 1], "->ND ME");
    EXPECT_EQ(Model().Lines[static_cast<std::size_t>(Model().MarkerLine)], "->>>");
    EXPECT_EQ(Model().MarkerLine, 28 + 4 + 1);
}

TEST_F(ReportDisplayTest, The1567LayoutOnlyForAShownReport)
{
    Lines r(30, "LINE");
    r[0] = kHeader;
    r[2] = Pad("REPORT", 25) + "01567";
    Show(Store(r, EntryKind::Packed, 1567));
    EXPECT_TRUE(Model().Compressed1567);
    const Lines compact = Model().Lines;
    EXPECT_LT(compact.size(), r.size());

    // A 1567 report searched without a hit leaves the compact view alone.
    view_.SearchMode = true;
    view_.Search = MakeSearchTexts("nowhere", "", SearchAnd);
    EXPECT_TRUE(Show(Store(r, EntryKind::Coded, 1567)));
    EXPECT_EQ(Model().Lines, compact);
    EXPECT_TRUE(Model().Compressed1567);

    // A hit is shown compact too, its marks made blanks again.
    view_.Search = MakeSearchTexts("report", "", SearchAnd);
    EXPECT_FALSE(Show(Store(r, EntryKind::Coded, 1567)));
    Lines unmarked = compact;
    unmarked[2].replace(0, 2, "  ");
    EXPECT_EQ(Model().Lines, unmarked);
    EXPECT_EQ(Model().MarkerLine, -1);
}

// Index records and data files damaged at random: DisplayReport reads only
// within the file and its lines, and ends every call.
TEST_F(ReportDisplayTest, DamagedRecordsAndFilesNeverReadOutside)
{
    Lines r(25, "  TEXT ==== 12345       ----");
    r[0] = kHeader;
    std::vector<T_ReportIndex_rec> recs;
    for (EntryKind kind : kKinds)
        for (int16_t rrn : {int16_t{168}, int16_t{8362}, int16_t{1661}, int16_t{35}})
            recs.push_back(Store(r, kind, rrn));
    const std::string file = DataFile(recs.front());
    const std::string good = ReadBytes(file);
    std::mt19937 rng(8362);
    view_.Search = MakeSearchTexts("TEXT", "", SearchOr);
    for (int round = 0; round < 800; ++round) {
        std::string bytes = good;
        const int changes = static_cast<int>(rng() % 8);
        for (int c = 0; c < changes; ++c)
            bytes[rng() % bytes.size()] = static_cast<char>(rng());
        if (rng() % 4 == 0)
            bytes.resize(rng() % bytes.size());
        WriteBytes(file, bytes);
        T_ReportIndex_rec rec = recs[rng() % recs.size()];
        switch (rng() % 4) {
        case 0: rec.Position += static_cast<int32_t>(rng() % 200) - 100; break;
        case 1: rec.Lines = static_cast<int16_t>(rng()); break;
        case 2: rec.Flags ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        default: break;
        }
        view_.SearchMode = rng() % 2 == 0;
        Show(rec);
        for (const auto& line : Model().Lines)
            EXPECT_LE(line.size(), 1024u);
    }
    ErrorText().Take();
}

} // namespace
} // namespace kestova::test
