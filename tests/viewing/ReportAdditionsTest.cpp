/*
 * Checks the additions that ApplyComputedAdditions writes into reports of RRNs 1661, 8361, 7403
 * and 35, the compact layout Compress1567 makes of a 1567 report, and that randomly malformed
 * reports keep every addition within its lines. Each test builds numbered lines and places
 * headings and counter rows at the line indexes and columns the additions look for. It then runs
 * the addition over a ViewText of that list and compares whole lines, so the expected strings fix
 * both the computed percentages and their columns. The ViewText works on the list it is given,
 * which is why the tests read the list itself after the call.
 */
#include "viewing/ReportAdditions.h"

#include "tests/viewing/DisplayFixture.h"

#include <cstdio>
#include <random>

namespace kestova::test {
namespace {

// Texts placed at columns (from 1), blanks between.
std::string Cols(std::initializer_list<std::pair<std::size_t, std::string>> parts)
{
    std::string line;
    for (const auto& [col, text] : parts)
        line = Pad(line, col) + text;
    return line;
}

// A counter right-aligned in ten columns and a blank: one 11-column field.
std::string F(int v)
{
    char buf[16];
    // Even the most negative int takes eleven characters plus the blank, so the 16-byte buffer
    // holds any value; values of up to ten characters keep the field at exactly 11 columns.
    std::snprintf(buf, sizeof buf, "%10d ", v);
    return buf;
}

Lines Numbered(int count)
{
    Lines lines;
    for (int i = 0; i < count; ++i)
        lines.push_back("LINE " + std::to_string(i));
    return lines;
}

Lines Apply(Lines lines, int16_t rrn, bool limited = true)
{
    ViewText view(lines);
    // The record line count passed is two more than the list holds; the list is taken by value and
    // returned with the view's changes.
    ApplyComputedAdditions(view, rrn, static_cast<int>(lines.size()) + 2, limited);
    return lines;
}

const std::string kNote = "   Note : Percent calculations added by Kestova!";

TEST(ReportAdditions, Occupancy1661)
{
    Lines r = Numbered(22);
    r[14] = "OBJECT               OCC      TRAFFIC";
    r[15] = Cols({{1, "TRUNK-A"}, {25, "    150"}, {33, "  100"}});
    r[16] = Cols({{1, "TRUNK-B"}, {25, "     30"}, {33, "  120"}, {45, "TRUNK-B2"}, {62, "     45"}, {70, "   90"}});
    r[17] = Cols({{1, "TRUNK-C"}, {25, "     10"}, {33, "    0"}});
    r[18] = "SHORT";
    r[21] = "------------------";
    // Each OCC value is taken as a percent of the TRAFFIC value beside it and written after the
    // pair: 30*100/120 = 25, 45*100/90 = 50 for the second pair on the same line, and a zero
    // TRAFFIC gives %00.
    const Lines out = Apply(r, 1661);
    // 150 of 100 shows the last two digits of 150 %.
    EXPECT_EQ(out[15], "TRUNK-A                     150   100 %50   ");
    EXPECT_EQ(out[16], "TRUNK-B                      30   120 %25   TRUNK-B2              45    90 %50");
    EXPECT_EQ(out[17], "TRUNK-C                      10     0 %00   ");
    EXPECT_EQ(out[18], "SHORT");
    EXPECT_EQ(out[21], "------------------");
    // Without the heading line, or with too few lines, nothing changes.
    Lines none = r;
    none[14] = "OBJECT OCC";
    // A heading with other spacing is not recognised, and the report comes back unchanged.
    EXPECT_EQ(Apply(none, 1661), none);
    Lines few(r.begin(), r.begin() + 17);
    ViewText view(few);
    // With 17 lines and a record count of 19 the counter rows are there, yet nothing is written.
    ApplyComputedAdditions(view, 1661, 19, true);
    EXPECT_EQ(few, Lines(r.begin(), r.begin() + 17));
}

TEST(ReportAdditions, Bschg8361)
{
    Lines r = Numbered(32);
    r[8] = "   BSCHG-REPORT";
    r[18] = "  BSC HOURLY";
    // The seven counters line up with these codes: 3772=200, 3770=150, 3777=100, 3773=90, 3771=30,
    // 3765=80, 3776=10.
    r[21] = "OBJECT       3772:      3770:      3777:      3773:      3771:      3765:      3776:";
    r[23] = "BSC-1  " + F(200) + F(150) + F(100) + F(90) + F(30) + F(80) + F(10);
    r[24] = "       SECOND ROW";
    r[25] = "BSC-2  " + F(0) + F(0) + F(0) + F(0) + F(0) + F(0) + F(0);
    r[27] = "=============:======";
    const Lines out = Apply(r, 8361);
    // MOC is 150*100/200 = 75 and MTC 90*100/100 = 90, each written over the first seven columns
    // of its line; the occupancy (30+10)*100/80 = 50 is appended to the second line.
    EXPECT_EQ(out[23], "MOC 75%" + r[23].substr(7));
    EXPECT_EQ(out[24], "MTC 90%SECOND ROW Occupancy:        50%");
    // The all-zero BSC-2 row gets nothing, and neither does the line after it.
    for (int i : {25, 26, 27, 28, 29})
        EXPECT_EQ(out[i], r[i]) << i;
    EXPECT_EQ(out[30], "MOC=C_3770*100/C_3772   : Occupancy :((C_3771+C_3776)*100)/C_3765");
    EXPECT_EQ(out[31], "MTC=C_3773*100/C_3777   : Occupancy higher than 85% causes BSC congestion!");
    EXPECT_EQ(out[18], "  BSC HOURLY" + kNote);
    // The note goes on once.
    EXPECT_EQ(Apply(out, 8361)[18], out[18]);
}

TEST(ReportAdditions, Bsc8361)
{
    auto g = [](int seiz, int answ) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "BSC-1  %10d  %10d  ", seiz, answ);
        return std::string(buf);
    };
    Lines r = Numbered(31);
    r[8] = "  BSC-REPORT";
    r[17] = "  BSC";
    r[19] = "       MORTR-SEIZ :MORTR-ANSW :";
    r[22] = g(200, 150);
    r[23] = g(50, 45);
    r[24] = g(0, 5);
    r[25] = g(3, 1);
    r[26] = "=============:";
    r[27] = g(1000, 1);
    r[28] = "TAIL";
    // Per row ANSW*100/SEIZ: 150 of 200 is 75, 45 of 50 is 90, 1 of 3 truncates to 33 and 1 of
    // 1000 to 0; the row with zero seizures is left alone, and the row after the separator is
    // still computed.
    const Lines out = Apply(r, 8361);
    EXPECT_EQ(out[22], "MOC 75%" + r[22].substr(7));
    EXPECT_EQ(out[23], "MTC 90%" + r[23].substr(7));
    EXPECT_EQ(out[24], r[24]);
    EXPECT_EQ(out[25], "MTC 33%" + r[25].substr(7));
    EXPECT_EQ(out[26], r[26]);
    EXPECT_EQ(out[27], "MOC  0%" + r[27].substr(7));
    EXPECT_EQ(out[28], "TAIL");
    EXPECT_EQ(out[30], "ANSW*100/SEIZ");
    EXPECT_EQ(out[17], "  BSC" + kNote);
    EXPECT_EQ(out.size(), r.size());
}

TEST(ReportAdditions, Trunkgroup7403)
{
    auto t = [](int answ, int seiz, int offd, int busy, int noAnsw) {
        return "TG-1   " + F(answ) + F(seiz) + F(offd) + F(busy) + F(noAnsw);
    };
    Lines r = Numbered(27);
    r[8] = "  TRUNKGROUP REPORT RESULT";
    r[14] = "  TRUNK GROUPS";
    r[17] = "TKG          ANSW:      SEIZ:      OFFD:      BUSY:   NO-ANSW:";
    r[19] = t(40, 100, 125, 20, 10);
    r[20] = t(0, 0, 0, 0, 0);
    r[21] = t(50, 50, 0, 0, 0);
    r[22] = "--------------";
    r[23] = "TAIL";
    // Each row gets (ANSW+BUSY+NO-ANSW)*100/SEIZ in its first seven columns and SEIZ*100/OFFD in
    // the blanks leading the SEIZ field: (40+20+10)*100/100 = 70 and 100*100/125 = 80, while 50 of
    // 50 gives 100 and a zero OFFD adds no second value.
    const Lines out = Apply(r, 7403);
    EXPECT_EQ(out[19], "    70%        40    80% 100        125         20         10 ");
    EXPECT_EQ(out[20], r[20]);
    EXPECT_EQ(out[21], "   100%" + r[21].substr(7));
    EXPECT_EQ(out[22], r[22]);
    EXPECT_EQ(out[23], "TAIL");
    EXPECT_EQ(out[25], "(ANSW+BUSY+NO-ANSW)*100/SEIZ : SEIZ*100/OFFD");
    EXPECT_EQ(out[14], "  TRUNK GROUPS" + kNote);

    // Without the OFFD column: the plain formula.
    Lines noOffd = r;
    // Without an OFFD heading only the first percentage is written, and the legend loses its
    // second formula.
    noOffd[17] = "TKG          ANSW:      SEIZ:      XXXX:      BUSY:   NO-ANSW:";
    const Lines out2 = Apply(noOffd, 7403);
    EXPECT_EQ(out2[19], "    70%" + r[19].substr(7));
    EXPECT_EQ(out2[25], "ANSW*100/SEIZ");
}

TEST(ReportAdditions, ResultsFor7403WithCallsAnswered)
{
    Lines r = Numbered(30);
    r[9] = "  RESULTS FOR  TRUNK";
    r[19] = "  TRUNK RESULTS";
    // Counters by code: 59=200, 30=150, 358=400, 158=100, 142=50, so Succ. Calls is 150*100/200 =
    // 75, Total Occ 100*100/400 = 25 and Conversation Occ 50*100/400 = 12 after truncation.
    r[22] = "TRUNK          59:        30:       358:       158:       142:";
    r[24] = "TG-1   " + F(200) + F(150) + F(400) + F(100) + F(50);
    r[25] = "TG-2   " + F(0) + F(0) + F(0) + F(0) + F(0);
    r[26] = "=============:";
    r[27] = "TAIL 27";
    const Lines out = Apply(r, 7403);
    const std::string zero = "                        :  0%      :   0%     :  0%      :  0%";
    const Lines expected = {
        "                        :Succ.Calls:Call Att. :Call Answ.:Total Occ :Conv. Occ :",
        r[24],
        "                        : 75%      : 75%      : 25%      : 12%",
        r[25],
        zero,
        r[26],
        "TAIL 27",
        zero,
        "LINE 28",
        "       Succ. Calls = C_30*100/C_59",
        "       Total Occ.  = (C_158*100)/C_358\xA6        Conversation Occ.      = (C_142*100)/C_358",
        "Warning : the occupancy counters from both Incoming and outgoing must be added together",
    };
    ASSERT_EQ(out.size(), 24 + expected.size());
    EXPECT_EQ(Lines(out.begin() + 24, out.end()), expected);
    EXPECT_EQ(out[19], "  TRUNK RESULTS" + kNote);
    EXPECT_EQ(Lines(out.begin(), out.begin() + 19), Lines(r.begin(), r.begin() + 19));
}

TEST(ReportAdditions, ResultsFor7403WithAttemptsAndSeizures)
{
    Lines r = Numbered(28);
    r[9] = "  RESULTS FOR  TRUNK";
    r[22] = "TRUNK         170:       137:       116:       140:      1131:       355:        46:        32:";
    // Here Succ. Calls is (100+30+20)*100/200 = 75, Total Occ 250*100/500 = 50 and Conversation
    // Occ 100*100/500 = 20.
    r[24] = "TG-1   " + F(200) + F(400) + F(100) + F(20) + F(30) + F(500) + F(250) + F(100);
    r[25] = "=============:";
    r[26] = "TAIL";
    const Lines out = Apply(r, 7403);
    const Lines expected = {
        "                        :Succ.Calls:Total Occ :Conv. Occ :",
        r[24],
        "                        : 75%      :  50%     : 50%      : 20%",
        r[25],
        "TAIL",
        "                        :  0%      :   0%     :  0%      :  0%",
        "LINE 27",
        "       Succ. Calls = (C_116+C_1131+C_140)*100/C_170\xA6 Seizures/Call Attempts = C_170*100/C_137\xA6 Call "
        "Att/Answered Calls = C_116*100/C_170",
        "       Total Occ.  = (C_46*100)/C_355\xA6        Conversation Occ.      = (C_32*100)/C_355",
        "Warning : the occupancy counters from both Incoming and outgoing must be added together",
    };
    EXPECT_EQ(Lines(out.begin() + 24, out.end()), expected);
    EXPECT_EQ(out[19], "LINE 19" + kNote);
}

Lines Behaviour(const std::vector<std::pair<int, int>>& codes)
{
    Lines r = Numbered(60);
    int i = 17;
    for (const auto& [code, value] : codes) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%4d", code);
        char val[32];
        std::snprintf(val, sizeof val, "%10d", value);
        // Each code becomes one line from index 17 on, with the code right-aligned in four columns
        // at column 9 and the value in ten at column 100; at() throws when there are more codes
        // than the 43 lines left.
        r.at(static_cast<std::size_t>(i++)) = Cols({{1, "CNT"}, {9, buf}, {100, val}});
    }
    return r;
}

TEST(ReportAdditions, Behaviour35)
{
    const std::vector<int> success = {690,  691,  704,  705,  883,  1011, 1015, 1028, 1120, 1170, 1176,
                                      1182, 2220, 2221, 2222, 2329, 3650, 3651, 3652, 3653, 3656, 3657,
                                      3660, 3662, 3663, 3664, 3665, 3666, 3667, 3668, 3669};
    const std::vector<int> attempts = {56, 205, 645, 3670, 3671, 3672, 3673, 3674, 3675};
    // 40 known codes: 690 twice (the last value counts), 30 other success
    // codes, 9 attempt codes, all 0 but 690 = 250.
    std::vector<std::pair<int, int>> codes = {{690, 999}, {690, 250}};
    // Indexes 1 to 29 leave out 690, already present twice, and the last success code 3669; with
    // the nine attempt codes the list holds 2 + 29 + 9 = 40 entries.
    for (std::size_t i = 1; i < success.size() - 1; ++i)
        codes.push_back({success[i], 0});
    for (int a : attempts)
        codes.push_back({a, 0});
    ASSERT_EQ(codes.size(), 40u);
    const std::string limited =
        "       Call Attempts =           0               Behaviour Indicator =100%               Throughput =         250";
    EXPECT_EQ(Apply(Behaviour(codes), 35, true)[14], limited);
    EXPECT_EQ(Apply(Behaviour(codes), 35, false)[14],
              "       Call Attempts =           0               Behaviour Indicator =250%               Throughput =         250");

    // With attempts: 250 of 1000.
    auto withAttempts = codes;
    // The last entry becomes code 56 with 1000 attempts: 250*100/1000 = 25%.
    withAttempts.back() = {56, 1000};
    EXPECT_EQ(Apply(Behaviour(withAttempts), 35)[14],
              "       Call Attempts =        1000               Behaviour Indicator = 25%               Throughput =         250");

    // 3626 counts toward the 40 but adds nothing; unknown codes do not count.
    auto counted = codes;
    counted.front() = {3626, 5000};
    EXPECT_EQ(Apply(Behaviour(counted), 35)[14], limited);
    auto short39 = codes;
    short39.front() = {1234, 5};
    EXPECT_EQ(Apply(Behaviour(short39), 35)[14], "LINE 14");

    // Only a written indicator line sends the view's selection to the start.
    Lines written = Behaviour(codes), unchanged = Behaviour(short39);
    ViewText writtenView(written), unchangedView(unchanged);
    // The record count 62 is the 60 lines plus two, as Apply passes it; the return value tells
    // whether the indicator line was written.
    EXPECT_TRUE(ApplyComputedAdditions(writtenView, 35, 62, true));
    EXPECT_FALSE(ApplyComputedAdditions(unchangedView, 35, 62, true));
}

TEST(ReportAdditions, Compress1567)
{
    Lines r = Numbered(40);
    r[0] = "->HEADER";
    r[2] = Pad("REPORT", 25) + "01567";
    r[5] = Cols({{1, "O5 LEFT PART"}, {27, "DROPPED"}, {66, "FIFTEEN-CHARS-X"}, {81, "CUT"}});
    r[6] = Cols({{1, "O6 DROPPED"}, {60, "TWENTY-ONE-CHARS-HERE"}});
    r[10] = "O10 KEEP";
    r[11] = Cols({{1, "O11"}, {23, "OUTPUT-14CHARSX"}});
    r[12] = Cols({{1, "O12"}, {23, "RECORD-14CHARSY"}});
    r[19] = Cols({{1, "O19 NAME"}, {40, "AAAAAAAAAA"}, {53, "BBBBBBBBBBB"}, {68, "CCCCCCCCCC"}});
    r[20] = Cols({{40, "DDDDDDDDDD"}, {68, "EEEEEEEEEE"}});
    r[23] = Cols({{1, "ROW-A1"}, {37, "  12345678"}, {53, "     SEND "}, {67, "      800 "}});
    r[24] = Cols({{1, "ROW-B1"}, {37, "     12345"}, {67, "      400 "}});
    r[25] = Cols({{12, "LOW"}});
    r[29] = Cols({{1, "ROW-A2"}, {37, "      1234"}, {53, "     SEND "}, {67, "       50 "}});
    r[30] = Cols({{1, "ROW-B2"}, {37, "       999"}, {67, "      400 "}});
    r[31] = Cols({{12, "LOW"}});
    r[35] = "  NO RESULT, X";
    // The compact form blanks the "->" of the header, drops many lines, joins the A and B rows of
    // each pair into one and adds two heading lines; 12345678 shows as 12.345.678 and 12345 as
    // 12.345 while 1234 stays plain, and the percentages are 800*100/400 = 200 and 50*100/400 = 12
    // after truncation.
    const Lines expected = {
        "  HEADER",
        "LINE 1",
        r[2],
        "LINE 3",
        "O5 LEFT PART" + std::string(14 + 16, ' ') + "FIFTEEN-CHARS-XTWENTY-ONE-CHARS-HERE",
        "LINE 7",
        "LINE 8",
        "O10 KEEP OUTPUTOUTPUT-14CHARS RECORDRECORD-14CHARS",
        "LINE 14",
        "LINE 16",
        "LINE 18",
        "O19 NAME" + std::string(18, ' ') + "AAAAAAAAAADDDDDDDDDDBBBBBBBBBBBCCCCCCCCCCEEEEEEEEEE",
        "                          Send      Receive              Send      Receive",
        "       :--------------:------------:----------:----------:---------:---------:",
        "ROW-A1" + std::string(17, ' ') + " 12.345.678     12.345       SEND       800       400    200%",
        "ROW-A2" + std::string(17, ' ') + "       1234        999       SEND        50       400     12% ***",
        "LINE 37",
        "LINE 38",
        "LINE 39",
    };
    Lines lines = r;
    ViewText view(lines);
    ASSERT_TRUE(Compress1567(view));
    EXPECT_EQ(lines, expected);

    // The search marker goes first, so it changes nothing.
    Lines marked = r;
    marked.insert(marked.begin() + 3, "->>>");
    ViewText markedView(marked);
    ASSERT_TRUE(Compress1567(markedView));
    EXPECT_EQ(marked, expected);

    // Only with RRN 01567 on line 2 and more than 27 lines.
    Lines other = r;
    other[2] = Pad("REPORT", 25) + "01568";
    ViewText otherView(other);
    EXPECT_FALSE(Compress1567(otherView));
    Lines few(r.begin(), r.begin() + 27);
    ViewText fewView(few);
    // The RRN text 01568 or only 27 lines both make Compress1567 return false.
    EXPECT_FALSE(Compress1567(fewView));
}

// Reports of the additions' RRNs cut short, shuffled and sprinkled with
// label texts and digits: whatever they hold, the additions stay inside their
// lines and the list (the sanitizers watch).
TEST(ReportAdditions, MalformedReportsNeverReadOutside)
{
    const std::vector<std::string> pieces = {
        "BSCHG-REPORT", "BSC-REPORT", "TRUNKGROUP REPORT RESULT", "RESULTS FOR  ", "OBJECT               OCC",
        "------------------", "=============:", "=================", "TRAFFIC VALUE", "      3772:", "      3770:",
        "      3777:", "      3773:", "      3771:", "      3765:", "      3776:", "MORTR-SEIZ :", "MORTR-ANSW :",
        "      ANSW:", "      SEIZ:", "      OFFD:", "      BUSY:", "   NO-ANSW:", "        59:", "        30:",
        "       170:", "       137:", "       355:", "        46:", "        32:", "       358:", "       158:",
        "       142:", "CALL ATTEMPTS", "01567", "LOW", "NO RESULT,", "->>>", "->", " ", "0", "99999999999",
        "-2147483648", "2147483647", "  690", " 3670", "\xA6", "\x03"};
    // A fixed seed makes every round repeatable; each round builds up to 69 lines of up to 11
    // pieces, cut to 255 characters.
    std::mt19937 rng(1567);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    for (int round = 0; round < 1500; ++round) {
        Lines lines(pick(70));
        for (auto& line : lines) {
            const std::size_t parts = pick(12);
            for (std::size_t p = 0; p < parts; ++p) {
                line += pick(3) == 0 ? std::string(pick(40), ' ') : pieces[pick(pieces.size())];
            }
            if (line.size() > 255)
                line.resize(255);
        }
        for (int16_t rrn : {int16_t{1661}, int16_t{8361}, int16_t{7403}, int16_t{35}, int16_t{1567}, int16_t{8362}}) {
            Lines copy = lines;
            // The view's second argument is drawn from -1 to the list size minus one, and the
            // record count independently of the list size, so the count can be larger or smaller
            // than the list.
            ViewText view(copy, static_cast<int>(pick(copy.size() + 1)) - 1);
            const int recLines = static_cast<int>(pick(80));
            ApplyComputedAdditions(view, rrn, recLines, round % 2 == 0);
            Compress1567(view);
            ThroughputLine8362(copy);
            // After every addition, Anchor() must still be -1 or an index inside the list,
            // whatever was inserted or removed.
            EXPECT_GE(view.Anchor(), -1);
            EXPECT_LT(view.Anchor(), view.Count());
        }
    }
}

} // namespace
} // namespace kestova::test
