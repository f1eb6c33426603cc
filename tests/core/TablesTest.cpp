#include "core/Tables.h"

#include "core/Mnemonics.h"

#include "platform/ErrorLog.h"

#include "tests/GroupAccounts.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace kestova {
namespace {

class TablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        dir_ = tmp_.path().toStdString() + "/";
        ErrorText().Take();
    }
    void TearDown() override { ErrorText().Take(); }

    void Write(const std::string& name, const std::string& bytes) const
    {
        test::WriteBytes(dir_ + name, bytes);
    }
    std::string Read(const std::string& name) const { return test::ReadBytes(dir_ + name); }
    QStringList Entries() const
    {
        return QDir(tmp_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir tmp_;
    std::string dir_;
    ClassificationTables t_;
};

std::string Mask(const std::string& pattern)
{
    std::string mask;
    while (mask.size() < 40)
        mask += pattern;
    return mask.substr(0, 40);
}

// The entries are packed: compare copies, never references to the fields.
void ExpectEntry(const T_Rrn_Lst& e, int rrn, int group, int sound, int callOut)
{
    EXPECT_EQ(int{e.Rrn}, rrn);
    EXPECT_EQ(int{e.Group}, group);
    EXPECT_EQ(int{e.SoundNbr}, sound);
    EXPECT_EQ(int{e.CallOut}, callOut);
}

// --- Kestova.RRN -----------------------------------------------------------

TEST_F(TablesTest, RrnSentinelOnlyOrMissingFileGivesEmptyTable)
{
    t_.RrnCount = 3;
    t_.RrnTable[1] = {5, 5, 5, 1};
    t_.ReadRrnLstFromFile(dir_);  // no file
    EXPECT_EQ(t_.RrnCount, 1);
    ExpectEntry(t_.RrnTable[1], 0, 0, 0, 0);

    Write("Kestova.RRN", " 00000 00 00 N\r\n");
    t_.RrnCount = 3;
    t_.ReadRrnLstFromFile(dir_);
    EXPECT_EQ(t_.RrnCount, 1);
    ExpectEntry(t_.RrnTable[1], 0, 0, 0, 0);
    EXPECT_TRUE(ErrorText().Empty());
}

TEST_F(TablesTest, RrnLinesAreReadByColumn)
{
    Write("kestova.rrn",                // found whatever its letter case
          " 00168 01 05 Y\r\n"          // full 14-character line
          " 00170 02\r\n"               // 9 characters: no sound, no call-out
          " 00171 02 A\n"               // " A" in columns 10-11 is sound 64
          " 00172 03 07 N\r\n"
          " 00173 03 07 y\r\n"          // only an upper-case Y calls out
          " 00174 04 12\r\n"            // 12 characters: sound, no call-out
          " 0175  05 08 Y extra text\r\n"  // trailing blank in the RRN field
          " 00177 08 9\r\n"           // 11 characters: no sound yet
          " 00176 07 10 Y");            // last line without a line end
    t_.ReadRrnLstFromFile(dir_);
    EXPECT_TRUE(ErrorText().Empty()) << ErrorText().Peek();
    ASSERT_EQ(t_.RrnCount, 10);
    ExpectEntry(t_.RrnTable[1], 0, 0, 0, 0);
    ExpectEntry(t_.RrnTable[2], 168, 1, 5, 1);
    ExpectEntry(t_.RrnTable[3], 170, 2, 0, 0);
    ExpectEntry(t_.RrnTable[4], 171, 2, 64, 0);
    ExpectEntry(t_.RrnTable[5], 172, 3, 7, 0);
    ExpectEntry(t_.RrnTable[6], 173, 3, 7, 0);
    ExpectEntry(t_.RrnTable[7], 174, 4, 12, 0);
    ExpectEntry(t_.RrnTable[8], 175, 5, 8, 1);
    ExpectEntry(t_.RrnTable[9], 176, 7, 10, 1);
    ExpectEntry(t_.RrnTable[10], 177, 8, 0, 0);
}

// A blank line holds no RRN: read as RRN 0 it would break the table's order
// and hide the RRNs around it from the lookup.
TEST_F(TablesTest, BlankRrnLinesAddNoEntry)
{
    Write("Kestova.RRN", " 00000 00 00 N\r\n 00011 01 05 Y\r\n\r\n 00035 02 00 N\r\n      \r\n 00168 03 00 N\r\n\r\n");
    t_.ReadRrnLstFromFile(dir_);
    EXPECT_TRUE(ErrorText().Empty()) << ErrorText().Peek();
    ASSERT_EQ(t_.RrnCount, 4);
    ExpectEntry(t_.RrnTable[2], 11, 1, 5, 1);
    ExpectEntry(t_.RrnTable[3], 35, 2, 0, 0);
    ExpectEntry(t_.RrnTable[4], 168, 3, 0, 0);
    for (const auto& [rrn, group] : {std::pair{11, 1}, {35, 2}, {168, 3}})
        EXPECT_EQ(RrnToType(t_, static_cast<int16_t>(rrn)).Group, group) << rrn;
}

// A file an editor saved with a UTF-8 byte-order mark reads from its first line.
TEST_F(TablesTest, ByteOrderMarkDoesNotShiftTheFirstLine)
{
    const std::string bom = "\xEF\xBB\xBF";
    Write("Kestova.RRN", bom + " 00011 01 05 Y\r\n 00020 02 00 N\r\n");
    Write("Kestova.Exc", bom + "EXCH01=NORTH\r\n");
    Write("Kestova.Fil", bom + "REPORTGROUPDELETETIME01=07,1,Alarms\r\n");
    t_.ReadRrnLstFromFile(dir_);
    t_.ReadSettings(dir_);
    EXPECT_TRUE(ErrorText().Empty()) << ErrorText().Peek();
    ASSERT_EQ(t_.RrnCount, 3);
    ExpectEntry(t_.RrnTable[2], 11, 1, 5, 1);
    ExpectEntry(t_.RrnTable[3], 20, 2, 0, 0);
    EXPECT_EQ(t_.ExchangeNames[1], "NORTH");
    EXPECT_EQ(int{t_.DeleteMonths[1]}, 7);
    EXPECT_EQ(t_.GroupNames[1], "Alarms");
}

TEST_F(TablesTest, RrnFileLineIsFourteenBytesAndReadsBack)
{
    EXPECT_EQ(RrnFileLine({168, 1, 5, 1}), " 00168 01 05 Y");
    EXPECT_EQ(RrnFileLine({}), " 00000 00 00 N");
    EXPECT_EQ(RrnFileLine({32767, 40, 99, 0}), " 32767 40 99 N");

    Write("Kestova.RRN", RrnFileLine({}) + "\r\n" + RrnFileLine({32767, 40, 99, 1}) + "\r\n");
    t_.ReadRrnLstFromFile(dir_);
    ASSERT_EQ(t_.RrnCount, 2);
    ExpectEntry(t_.RrnTable[2], 32767, 40, 99, 1);
}

// A sound above 99 reads, but two columns cannot hold it: cut to its last
// two digits it would come back as a sound that plays.
TEST_F(TablesTest, SoundAbove99IsWrittenAsNoSound)
{
    Write("Kestova.RRN", " 00000 00 00 N\r\n 00150 01150 Y\r\n 00160 01105 N\r\n");
    t_.ReadRrnLstFromFile(dir_);
    ASSERT_EQ(t_.RrnCount, 3);
    ExpectEntry(t_.RrnTable[2], 150, 1, 150, 1);

    ASSERT_TRUE(t_.SaveRrnTable(dir_));
    EXPECT_EQ(Read("Kestova.RRN"), " 00000 00 00 N\r\n 00150 01 00 Y\r\n 00160 01 00 N\r\n");
    t_.ReadRrnLstFromFile(dir_);
    ExpectEntry(t_.RrnTable[2], 150, 1, 0, 1);
    ExpectEntry(t_.RrnTable[3], 160, 1, 0, 0);
}

// A hand edit may put RRNs out of order: the lookup bisects, so the table is
// sorted, or an RRN below the one before would never be found.
TEST_F(TablesTest, RrnsAreSortedAndRepeatsDrop)
{
    Write("Kestova.RRN",
          " 00000 00 00 N\r\n"
          " 00300 01 00 N\r\n"
          " 00300 09 09 Y\r\n"  // repeat of the line before: dropped
          " 00100 02 00 N\r\n"  // below the one before
          " 00000 00 00 N\r\n"  // sentinel lines never make entries
          " 00200 04 00 N\r\n");
    t_.ReadRrnLstFromFile(dir_);
    EXPECT_TRUE(ErrorText().Empty()) << ErrorText().Peek();
    ASSERT_EQ(t_.RrnCount, 4);
    ExpectEntry(t_.RrnTable[2], 100, 2, 0, 0);
    ExpectEntry(t_.RrnTable[3], 200, 4, 0, 0);
    ExpectEntry(t_.RrnTable[4], 300, 1, 0, 0);
    for (const auto& [rrn, group] : {std::pair{100, 2}, {200, 4}, {300, 1}})
        EXPECT_EQ(RrnToType(t_, static_cast<int16_t>(rrn)).Group, group) << rrn;
}

// The call-out setup writes the table back whole: an entry the next reading
// would not give back is left out when read, and noted, not lost unseen on
// the first save (an RRN 0 is written as the sentinel line; a repeat, once
// sorted next to its first, is dropped as a consecutive one).
TEST_F(TablesTest, RrnLinesThatWouldNotReadBackAreLeftOutAndNoted)
{
    const struct {
        const char* what;
        const char* line;
    } cases[] = {
        {"letters for the RRN", " ABCDE 06 09 N"},
        {"RRN read as 0", " 0     06 09 N"},
        {"repeat of an earlier RRN", " 00300 06 09 N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorText().Take();
        Write("Kestova.RRN", std::string(" 00000 00 00 N\r\n 00300 01 00 N\r\n 00400 02 00 N\r\n 00500 03 00 N\r\n")
                                 + c.line + "\r\n 00200 04 00 Y\r\n");
        t_.ReadRrnLstFromFile(dir_);
        EXPECT_EQ(ErrorText().Peek(), "ReadRrnLstFromFile+ ");
        ASSERT_EQ(t_.RrnCount, 5);
        const ClassificationTables read = t_;
        EXPECT_EQ(RrnToType(t_, 300).Group, 1);

        ASSERT_TRUE(t_.SaveRrnTable(dir_));
        ClassificationTables again;
        again.ReadRrnLstFromFile(dir_);
        ASSERT_EQ(again.RrnCount, read.RrnCount);
        for (int n = 1; n <= read.RrnCount; ++n) {
            const T_Rrn_Lst a = read.RrnTable[n];
            const T_Rrn_Lst b = again.RrnTable[n];
            ExpectEntry(b, a.Rrn, a.Group, a.SoundNbr, a.CallOut);
        }
    }
}

// A bad line is left out and noted; the lines after it and the sound file
// are still read, so writing the table back keeps them.
TEST_F(TablesTest, RrnOutOfRangeLineIsSkippedAndTheRestRead)
{
    const struct {
        const char* what;
        const char* line;
    } cases[] = {
        {"RRN above 32767", " 99999 01 00 N"},
        {"negative RRN", " -0001 01 00 N"},
        {"group above 255", " 00150 -1 00 N"},
        {"sound above 255", " 00150 01300 N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorText().Take();
        Write("Kestova.RRN", std::string(" 00000 00 00 N\r\n 00100 01 00 N\r\n") + c.line
                                 + "\r\n 00200 02 07 Y\r\n");
        Write("Kestova.Snd", "06 /new.wav\r\n");
        t_.SoundTable[6].WaveFile = "/old.wav";
        t_.ReadRrnLstFromFile(dir_);
        EXPECT_EQ(ErrorText().Peek(), "ReadRrnLstFromFile+ ");
        ASSERT_EQ(t_.RrnCount, 3);
        ExpectEntry(t_.RrnTable[2], 100, 1, 0, 0);
        ExpectEntry(t_.RrnTable[3], 200, 2, 7, 1);
        EXPECT_EQ(t_.SoundTable[6].WaveFile, "/new.wav");

        ASSERT_TRUE(t_.SaveRrnTable(dir_));
        EXPECT_EQ(Read("Kestova.RRN"), " 00000 00 00 N\r\n 00100 01 00 N\r\n 00200 02 07 Y\r\n");
    }
}

TEST_F(TablesTest, RrnTableHoldsAtMost1999Rrns)
{
    std::string file = " 00000 00 00 N\r\n";
    for (int rrn = 1; rrn <= 1999; ++rrn)
        file += RrnFileLine({static_cast<int16_t>(rrn), 1, 0, 0}) + "\r\n";
    Write("Kestova.RRN", file);
    t_.ReadRrnLstFromFile(dir_);
    EXPECT_TRUE(ErrorText().Empty());
    EXPECT_EQ(t_.RrnCount, 2000);

    Write("Kestova.RRN", file + RrnFileLine({2000, 1, 0, 0}) + "\r\n");
    Write("Kestova.Snd", "06 /new.wav\r\n");
    t_.ReadRrnLstFromFile(dir_);
    EXPECT_EQ(ErrorText().Peek(), "ReadRrnLstFromFile+ ");
    EXPECT_EQ(t_.RrnCount, 2000);
    EXPECT_EQ(int{t_.RrnTable[2000].Rrn}, 1999);
    EXPECT_EQ(t_.SoundTable[6].WaveFile, "/new.wav");  // the sounds are read all the same
}

// --- Kestova.Snd -----------------------------------------------------------

TEST_F(TablesTest, SoundLinesNameSystemSoundsAndWaveFiles)
{
    t_.SoundTable[9].WaveFile = "/stale.wav";
    Write("Kestova.Snd",
          "01 anything at all\r\n"
          "05\r\n"
          "06 /snd/alarm one.wav\r\n"
          " 7 /snd/b.wav\n"
          "7x /snd/skipped.wav\r\n"
          "A1 /snd/skipped.wav\r\n"
          "8\r\n"
          "00 /snd/zero.wav\r\n"
          "99 /snd/last.wav");
    t_.ReadRrnLstFromFile(dir_);
    for (int n = 1; n <= 99; ++n)
        EXPECT_EQ(t_.SoundTable[n].Nbr, n);
    EXPECT_EQ(t_.SoundTable[0].WaveFile, "");
    EXPECT_EQ(t_.SoundTable[1].WaveFile, "(Windows) Asterisk");
    EXPECT_EQ(t_.SoundTable[2].WaveFile, "");  // not in the file
    EXPECT_EQ(t_.SoundTable[5].WaveFile, "(Windows) Default Sound");
    EXPECT_EQ(t_.SoundTable[6].WaveFile, "/snd/alarm one.wav");
    EXPECT_EQ(t_.SoundTable[7].WaveFile, "/snd/b.wav");
    EXPECT_EQ(t_.SoundTable[8].WaveFile, "");
    EXPECT_EQ(t_.SoundTable[9].WaveFile, "");  // reset on every load
    EXPECT_EQ(t_.SoundTable[10].WaveFile, "");
    EXPECT_EQ(t_.SoundTable[99].WaveFile, "/snd/last.wav");
}

// --- Kestova.Exc -----------------------------------------------------------

// Names are matched against the headers' single bytes: a file marked as
// UTF-8 gives its letters as those bytes, and its 17 columns count letters.
TEST_F(TablesTest, ExchangeNamesOfAUtf8FileWithAByteOrderMarkAreSingleBytes)
{
    Write("Kestova.Exc", "\xEF\xBB\xBF" "EXCH01=MALM\xC3\x96\r\nEXCH02=\xC3\x85\xC3\x84\xC3\x96 \xC3\xA9 \xC3\xBC LONGER NAME\r\n");
    t_.ReadSettings(dir_);
    EXPECT_EQ(t_.ExchangeNames[1], "MALM\xD6");
    EXPECT_EQ(t_.ExchangeNames[2], "\xC5\xC4\xD6 \xE9 \xFC LONGER NA");
}

TEST_F(TablesTest, ExchangeLinesAreReadByColumn)
{
    t_.SetSystemDefaults();
    t_.ExchangeNames[5] = "KEPT";
    t_.ExchangeNames[64] = "MEMORY ONLY";
    Write("KESTOVA.EXC",
          "EXCH00=Main Exchange\r\n"
          "EXCH01=ABCDEFGHIJKLMNOPQR\r\n"  // 18 characters: the 18th is lost
          "EXCH02=\r\n"
          "EXCH63=LAST\n"
          "EXCH64=IGNORED\r\n"
          "exch03=NOT A KEY\r\n"
          "; EXCH04=COMMENT\r\n");
    t_.ReadSettings(dir_);
    EXPECT_TRUE(ErrorText().Empty());
    EXPECT_EQ(t_.ExchangeNames[0], "Main Exchange");
    EXPECT_EQ(t_.ExchangeNames[1], "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(t_.ExchangeNames[2], "");
    EXPECT_EQ(t_.ExchangeNames[3], "");
    EXPECT_EQ(t_.ExchangeNames[4], "");
    EXPECT_EQ(t_.ExchangeNames[5], "KEPT");
    EXPECT_EQ(t_.ExchangeNames[63], "LAST");
    EXPECT_EQ(t_.ExchangeNames[64], "MEMORY ONLY");
}

// A table file copied twice in text mode ends its lines CR CR LF. The extra
// CR belongs to the line end: left on a name, the store would no longer find
// the exchange, and a wave file would not be found.
TEST_F(TablesTest, CrCrLfLinesReadWithoutTheCr)
{
    t_.SetSystemDefaults();
    Write("Kestova.Exc", "EXCH01=NORTH\r\r\nEXCH02=SOUTH\r\r\n");
    Write("Kestova.Fil", "FILTER41=" + Mask("1") + " : Mine\r\r\nREPORTGROUPDELETETIME01=12,1,Alarms\r\r\n");
    Write("Kestova.Snd", "06 /sounds/bell.wav\r\r\n");
    t_.ReadSettings(dir_);
    t_.ReadRrnLstFromFile(dir_);
    EXPECT_EQ(t_.ExchangeNames[1], "NORTH");
    EXPECT_EQ(t_.ExchangeNames[2], "SOUTH");
    EXPECT_EQ(t_.FilterTable[41].Name, "Mine");
    EXPECT_EQ(t_.GroupNames[1], "Alarms");
    EXPECT_EQ(t_.SoundTable[6].WaveFile, "/sounds/bell.wav");
}

// A line whose number does not read is left out and noted; the lines after
// it and the filter file are still read, so the save at start-up keeps them.
TEST_F(TablesTest, NumberOutOfRangeSkipsItsLineAndTheRestIsRead)
{
    t_.SetSystemDefaults();
    Write("Kestova.Exc", "EXCH01=FIRST\r\nEXCH-1=BAD\r\nEXCH02=SECOND\r\n");
    Write("Kestova.Fil", "FILTER-1=" + Mask("0") + " : BAD\r\n"
                         "FILTER41=" + Mask("01") + " : Mine\r\n"
                         "REPORTGROUPDELETETIME-1=05,1,BAD\r\n"
                         "REPORTGROUPDELETETIME01=-5,1,BAD MONTHS\r\n"
                         "REPORTGROUPDELETETIME02=24,1,Kept\r\n");
    t_.ReadSettings(dir_);
    EXPECT_EQ(ErrorText().Peek(), "ReadSettings+ ");
    EXPECT_EQ(t_.ExchangeNames[1], "FIRST");
    EXPECT_EQ(t_.ExchangeNames[2], "SECOND");
    EXPECT_EQ(t_.FilterTable[41].Mask, Mask("01"));
    EXPECT_EQ(t_.FilterTable[41].Name, "Mine");
    EXPECT_EQ(t_.DeleteMonths[1], 60);
    EXPECT_EQ(t_.GroupNames[1], "");
    EXPECT_EQ(t_.DeleteMonths[2], 24);
    EXPECT_EQ(t_.GroupNames[2], "Kept");
}

// --- Kestova.Fil -----------------------------------------------------------

TEST_F(TablesTest, FilterAndGroupLinesAreReadByColumn)
{
    t_.SetSystemDefaults();
    const std::string longName = "A NAME OF FORTY CHARACTERS, CUT AT 34..";
    Write("kestova.fil",
          "FILTER00=" + Mask("0") + " : ZERO\r\n"
          "FILTER01=" + Mask("10") + " : Group one\r\n"
          "FILTER41=" + Mask("0011") + " : " + longName + "\r\n"
          "FILTER61=" + Mask("01") + " : Sixty-one\n"
          "FILTER62=" + Mask("0") + " : IGNORED\r\n"
          "REPORTGROUPDELETETIME01=05,1,Alarms\r\n"
          "REPORTGROUPDELETETIME02=  ,1,Blank months\r\n"
          "REPORTGROUPDELETETIME03=xx,1,Letter months\r\n"
          "REPORTGROUPDELETETIME04=00,1,Zero months\r\n"
          "REPORTGROUPDELETETIME05=7,1,One digit\r\n"
          "REPORTGROUPDELETETIME06=99,1," + longName + "\r\n"
          "REPORTGROUPDELETETIME07=\r\n"
          "REPORTGROUPDELETETIME08=a5,1,Letter first\r\n"
          "REPORTGROUPDELETETIME09= 5,1,Blank first\r\n"
          "REPORTGROUPDELETETIME40=24,1,Last group\r\n"
          "REPORTGROUPDELETETIME00=11,1,IGNORED\r\n"
          "REPORTGROUPDELETETIME41=11,1,IGNORED\r\n");
    t_.DeleteMonths[39] = 13;
    t_.ReadSettings(dir_);
    EXPECT_TRUE(ErrorText().Empty()) << ErrorText().Peek();

    EXPECT_EQ(t_.FilterTable[0].Name, "No Filter Selected");
    EXPECT_EQ(t_.FilterTable[1].Mask, Mask("10"));
    EXPECT_EQ(t_.FilterTable[1].Name, "Group one");
    EXPECT_EQ(t_.FilterTable[41].Mask, Mask("0011"));
    EXPECT_EQ(t_.FilterTable[41].Name, longName.substr(0, 34));
    EXPECT_EQ(t_.FilterTable[61].Mask, Mask("01"));
    EXPECT_EQ(t_.FilterTable[61].Name, "Sixty-one");
    EXPECT_EQ(t_.FilterTable[2].Mask, Mask("1"));  // not in the file: default
    EXPECT_EQ(t_.FilterTable[60].Name, "");

    EXPECT_EQ(t_.DeleteMonths[1], 5);
    EXPECT_EQ(t_.GroupNames[1], "Alarms");
    // A months field without digits keeps the default, not 0 (which would
    // delete the group's whole history).
    EXPECT_EQ(t_.DeleteMonths[2], 60);
    EXPECT_EQ(t_.GroupNames[2], "Blank months");
    EXPECT_EQ(t_.DeleteMonths[3], 60);
    EXPECT_EQ(t_.DeleteMonths[4], 0);
    EXPECT_EQ(t_.DeleteMonths[5], 7);
    EXPECT_EQ(t_.DeleteMonths[6], 99);
    EXPECT_EQ(t_.GroupNames[6], longName.substr(0, 34));
    EXPECT_EQ(t_.DeleteMonths[7], 60);
    EXPECT_EQ(t_.GroupNames[7], "");
    EXPECT_EQ(t_.DeleteMonths[8], 60);  // no number before the letter
    EXPECT_EQ(t_.GroupNames[8], "Letter first");
    EXPECT_EQ(t_.DeleteMonths[9], 5);
    EXPECT_EQ(t_.DeleteMonths[0], 1);  // never read from the file
    EXPECT_EQ(t_.DeleteMonths[39], 13);  // not in the file: unchanged
    EXPECT_EQ(t_.DeleteMonths[40], 24);
    EXPECT_EQ(t_.GroupNames[40], "Last group");
    EXPECT_EQ(t_.GroupNames[0], "");
}

TEST_F(TablesTest, MissingFilterFileGivesSixtyMonthsForEveryGroup)
{
    t_.SetSystemDefaults();
    t_.GroupNames[3] = "KEPT";
    t_.FilterTable[42].Name = "KEPT TOO";
    t_.ReadSettings(dir_);
    for (int g = 1; g <= 40; ++g)
        EXPECT_EQ(t_.DeleteMonths[g], 60) << g;
    EXPECT_EQ(t_.GroupNames[3], "KEPT");
    EXPECT_EQ(t_.FilterTable[42].Name, "KEPT TOO");

    // The save then creates both files, spelled as the program names them.
    ASSERT_TRUE(t_.SaveSettings(dir_));
    EXPECT_EQ(Entries(), QStringList({"Kestova.Exc", "Kestova.Fil"}));
}

// --- SaveSettings -----------------------------------------------------------

TEST_F(TablesTest, SaveSettingsWritesCanonicalFilesByteForByte)
{
    t_.SetSystemDefaults();
    for (int g = 1; g <= 40; ++g)
        t_.DeleteMonths[g] = 60;
    t_.ExchangeNames[1] = "NORTH";
    t_.ExchangeNames[64] = "NOT WRITTEN";
    t_.FilterTable[1].Name = "Alarms";
    t_.FilterTable[1].Mask[1] = '0';
    t_.FilterTable[61].Mask = "11";  // short masks are padded to keep the name's columns
    t_.GroupNames[1] = "Alarms";
    t_.DeleteMonths[1] = 5;
    t_.DeleteMonths[2] = 120;  // more than the two columns hold
    t_.DeleteMonths[3] = 0;
    t_.DeleteMonths[4] = 99;
    t_.DeleteMonths[5] = 255;
    ASSERT_TRUE(t_.SaveSettings(dir_));
    EXPECT_TRUE(ErrorText().Empty());

    std::string exc = "EXCH00=All Exchanges\r\nEXCH01=NORTH\r\n";
    char buf[64];
    for (int n = 2; n <= 63; ++n) {
        std::snprintf(buf, sizeof buf, "EXCH%02d=\r\n", n);
        exc += buf;
    }
    EXPECT_EQ(Read("Kestova.Exc"), exc);

    std::string fil = "FILTER01=1011111111111111111111111111111111111111 : Alarms\r\n";
    for (int n = 2; n <= 60; ++n) {
        std::snprintf(buf, sizeof buf, "FILTER%02d=", n);
        fil += buf + Mask("1") + " : \r\n";
    }
    fil += "FILTER61=1100000000000000000000000000000000000000 : \r\n";
    fil += "REPORTGROUPDELETETIME01=05,1,Alarms\r\n"
           "REPORTGROUPDELETETIME02=99,1,\r\n"
           "REPORTGROUPDELETETIME03=00,1,\r\n"
           "REPORTGROUPDELETETIME04=99,1,\r\n"
           "REPORTGROUPDELETETIME05=99,1,\r\n";
    for (int g = 6; g <= 40; ++g) {
        std::snprintf(buf, sizeof buf, "REPORTGROUPDELETETIME%02d=60,1,\r\n", g);
        fil += buf;
    }
    EXPECT_EQ(Read("Kestova.Fil"), fil);

    // Read back, the files give the same tables and are written the same again.
    ClassificationTables again;
    again.SetSystemDefaults();
    again.ReadSettings(dir_);
    EXPECT_EQ(again.ExchangeNames[1], "NORTH");
    EXPECT_EQ(again.ExchangeNames[64], "");
    EXPECT_EQ(again.DeleteMonths[2], 99);
    EXPECT_EQ(again.DeleteMonths[3], 0);
    ASSERT_TRUE(again.SaveSettings(dir_));
    EXPECT_EQ(Read("Kestova.Exc"), exc);
    EXPECT_EQ(Read("Kestova.Fil"), fil);
}

TEST_F(TablesTest, SaveSettingsWritesBackToTheExistingSpelling)
{
    Write("kestova.exc", "EXCH00=OLD\r\n");
    Write("KESTOVA.FIL", "");
    t_.SetSystemDefaults();
    ASSERT_TRUE(t_.SaveSettings(dir_));
    EXPECT_EQ(Entries(), QStringList({"KESTOVA.FIL", "kestova.exc"}));
    EXPECT_EQ(Read("kestova.exc").substr(0, 22), "EXCH00=All Exchanges\r\n");
}

// Tables shared with another data folder by a link stay shared: a save
// writes the file the link names instead of replacing the link.
TEST_F(TablesTest, SaveSettingsWritesThroughALinkedTableFile)
{
    ASSERT_TRUE(QDir(tmp_.path()).mkdir("shared"));
    const std::string shared = dir_ + "shared/Kestova.Exc";
    test::WriteBytes(shared, "EXCH00=OLD\r\n");
    ASSERT_EQ(::symlink(shared.c_str(), (dir_ + "Kestova.Exc").c_str()), 0);
    Write("Kestova.Fil", "");
    t_.SetSystemDefaults();
    ASSERT_TRUE(t_.SaveSettings(dir_));
    struct stat st {};
    ASSERT_EQ(::lstat((dir_ + "Kestova.Exc").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(test::ReadBytes(shared).substr(0, 22), "EXCH00=All Exchanges\r\n");
    EXPECT_EQ(QDir(tmp_.path() + "/shared").entryList(QDir::Files | QDir::Hidden), QStringList({"Kestova.Exc"}));
}

TEST_F(TablesTest, LineBreakInANameCannotForgeATableLine)
{
    t_.SetSystemDefaults();
    t_.DeleteMonths[1] = 24;
    // A later line wins, so a forged line counts for an earlier key.
    t_.ExchangeNames[5] = "NORTH\r\nEXCH03=FORGED";
    t_.ExchangeNames[7] = "SOUTH\nEXCH04=FORGED";
    t_.GroupNames[2] = "Faults\r\nREPORTGROUPDELETETIME01=00,1,Forged";
    t_.FilterTable[41].Name = "Mine\nFILTER02=" + Mask("0") + " : Forged";
    ASSERT_TRUE(t_.SaveSettings(dir_));

    ClassificationTables again;
    again.SetSystemDefaults();
    again.ReadSettings(dir_);
    EXPECT_EQ(again.ExchangeNames[5], "NORTH");
    EXPECT_EQ(again.ExchangeNames[3], "");
    EXPECT_EQ(again.ExchangeNames[7], "SOUTH");
    EXPECT_EQ(again.ExchangeNames[4], "");
    EXPECT_EQ(again.GroupNames[2], "Faults");
    EXPECT_EQ(again.DeleteMonths[1], 24);
    EXPECT_EQ(again.FilterTable[41].Name, "Mine");
    EXPECT_EQ(again.FilterTable[2].Mask, Mask("1"));
    EXPECT_EQ(again.FilterTable[2].Name, "");
}

// Operators of one group share the data folder, each under an account of
// their own: the tables one saves, the next rewrites, as the umask allows.
TEST_F(TablesTest, OperatorsOfTheStoresGroupSaveTheTablesInTurn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "other accounts need root";
    const test::GroupUmask groupUmask;
    ASSERT_EQ(::chown(dir_.c_str(), test::kServiceAccount, test::kSharedGroup), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 02775), 0);
    const auto save = [this] {
        ClassificationTables tables;
        return tables.SaveSettings(dir_) && tables.SaveRrnTable(dir_);
    };
    EXPECT_EQ(test::RunAsGroupAccount(test::kFirstOperator, save), 0);
    EXPECT_EQ(test::RunAsGroupAccount(test::kSecondOperator, save), 0);
    for (const char* name : {"Kestova.Exc", "Kestova.Fil", "Kestova.RRN"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir_ + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0664u) << name;
    }

    // A umask that keeps the group out is kept too.
    ::umask(0022);
    ASSERT_TRUE(t_.SaveSettings(dir_));
    struct stat st {};
    ASSERT_EQ(::stat((dir_ + "Kestova.Exc").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(TablesTest, FailedRewriteKeepsTheOldFileAndSaysWhich)
{
    t_.SetSystemDefaults();
    const std::string oldExc = "EXCH00=OLD EXCHANGE FILE\r\n";
    Write("Kestova.Exc", oldExc);
    ASSERT_EQ(::chmod((dir_ + "Kestova.Exc").c_str(), 0444), 0);
    EXPECT_FALSE(t_.SaveSettings(dir_));
    const std::string error = ErrorText().Take();
    EXPECT_EQ(error.rfind("SaveSettings+ " + dir_ + "Kestova.Exc", 0), 0u) << error;
    EXPECT_EQ(Read("Kestova.Exc"), oldExc);
    EXPECT_EQ(Entries(), QStringList({"Kestova.Exc"}));  // no temporary file left
    ASSERT_EQ(::chmod((dir_ + "Kestova.Exc").c_str(), 0644), 0);

    // A folder in place of the filter file: the exchange file is written,
    // the folder stays as it was.
    ASSERT_TRUE(QDir(tmp_.path()).mkdir("Kestova.Fil"));
    Write("Kestova.Fil/keep", "x");
    EXPECT_FALSE(t_.SaveSettings(dir_));
    const std::string error2 = ErrorText().Take();
    EXPECT_EQ(error2.rfind("SaveSettings+ " + dir_ + "Kestova.Fil", 0), 0u) << error2;
    EXPECT_EQ(Read("Kestova.Exc").substr(0, 22), "EXCH00=All Exchanges\r\n");
    EXPECT_EQ(Read("Kestova.Fil/keep"), "x");
    EXPECT_EQ(Entries(), QStringList({"Kestova.Exc", "Kestova.Fil"}));
}

// A filter file that is there but does not read is not taken for a missing
// one: its retention times stay as last read, or housekeeping would delete
// by the default, and the close would save that over the file.
TEST_F(TablesTest, FilterFileThatCannotBeReadKeepsRetentionAndIsNotSavedOver)
{
    const std::string path = dir_ + "Kestova.Fil";
    const std::vector<std::function<void()>> unreadable = {
        [&] { ASSERT_EQ(::symlink("/proc/self/mem", path.c_str()), 0); },
        [&] { ASSERT_TRUE(std::filesystem::create_directory(path)); },
    };
    for (std::size_t kind = 0; kind < unreadable.size(); ++kind) {
        SCOPED_TRACE(kind);
        std::filesystem::remove_all(path);
        Write("Kestova.Fil", "REPORTGROUPDELETETIME03=99,1,LONG KEPT\r\n");
        ClassificationTables t;
        t.SetSystemDefaults();
        t.ReadSettings(dir_);
        ASSERT_EQ(t.DeleteMonths[3], 99);

        ASSERT_TRUE(std::filesystem::remove(path));
        unreadable[kind]();
        t.ReadSettings(dir_);
        const std::string readError = ErrorText().Take();
        EXPECT_EQ(readError.rfind("ReadSettings+ " + path, 0), 0u) << readError;
        EXPECT_EQ(t.DeleteMonths[3], 99);
        EXPECT_EQ(t.DeleteMonths[4], 60);
        EXPECT_EQ(t.GroupNames[3], "LONG KEPT");

        EXPECT_FALSE(t.SaveSettings(dir_));
        const std::string saveError = ErrorText().Take();
        EXPECT_EQ(saveError.rfind("SaveSettings+ " + path, 0), 0u) << saveError;
        EXPECT_EQ(std::filesystem::symlink_status(path).type(),
                  kind == 0 ? std::filesystem::file_type::symlink : std::filesystem::file_type::directory);
        EXPECT_EQ(Read("Kestova.Exc").substr(0, 22), "EXCH00=All Exchanges\r\n");

        // Once it reads again, it is written as before.
        std::filesystem::remove_all(path);
        Write("Kestova.Fil", "REPORTGROUPDELETETIME03=98,1,LONG KEPT\r\n");
        t.ReadSettings(dir_);
        EXPECT_TRUE(ErrorText().Empty());
        EXPECT_TRUE(t.SaveSettings(dir_));
        EXPECT_NE(Read("Kestova.Fil").find("\r\nREPORTGROUPDELETETIME03=98,1,LONG KEPT\r\n"), std::string::npos);
    }
}

// Start-up reads the exchange file and saves it straight back: one that is
// there but does not read must not be taken for an empty list and saved
// over, or every exchange name is gone.
TEST_F(TablesTest, ExchangeFileThatCannotBeReadIsNotSavedOver)
{
    const std::string path = dir_ + "Kestova.Exc";
    ASSERT_EQ(::symlink("/proc/self/mem", path.c_str()), 0);
    t_.SetSystemDefaults();
    t_.ReadSettings(dir_);
    const std::string readError = ErrorText().Take();
    EXPECT_EQ(readError.rfind("ReadSettings+ " + path, 0), 0u) << readError;

    EXPECT_FALSE(t_.SaveSettings(dir_));
    const std::string saveError = ErrorText().Take();
    EXPECT_EQ(saveError.rfind("SaveSettings+ " + path, 0), 0u) << saveError;
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), std::filesystem::file_type::symlink);
    // The filter file is written as ever.
    EXPECT_EQ(Read("Kestova.Fil").substr(0, 9), "FILTER01=");

    // Once it reads again, it is read and written as before.
    std::filesystem::remove(path);
    Write("Kestova.Exc", "EXCH01=NORTH\r\n");
    t_.ReadSettings(dir_);
    EXPECT_TRUE(ErrorText().Empty());
    EXPECT_EQ(t_.ExchangeNames[1], "NORTH");
    EXPECT_TRUE(t_.SaveSettings(dir_));
    EXPECT_EQ(Read("Kestova.Exc").substr(0, 36), "EXCH00=All Exchanges\r\nEXCH01=NORTH\r\n");
}

// A table an editor saved as UTF-16 holds none of its lines in the single-byte
// form: taken for an empty file, the start-up save would write the defaults
// over every name in it.
TEST_F(TablesTest, TableFileInUtf16IsToldAndNotSavedOver)
{
    const auto utf16 = [](const std::string& text, bool bigEndian) {
        std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const char c : text)
            out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::string exc = utf16("EXCH00=All Exchanges\r\nEXCH01=NORTH\r\n", bigEndian);
        const std::string fil = utf16("REPORTGROUPDELETETIME01=07,1,Alarms\r\n", bigEndian);
        Write("Kestova.Exc", exc);
        Write("Kestova.Fil", fil);
        ClassificationTables t;
        t.SetSystemDefaults();
        t.ReadSettings(dir_);
        const std::string readError = ErrorText().Take();
        EXPECT_EQ(readError.rfind("ReadSettings+ " + dir_ + "Kestova.Exc", 0), 0u) << readError;
        EXPECT_NE(readError.find(dir_ + "Kestova.Fil"), std::string::npos) << readError;

        EXPECT_FALSE(t.SaveSettings(dir_));
        ErrorText().Take();
        EXPECT_EQ(Read("Kestova.Exc"), exc);
        EXPECT_EQ(Read("Kestova.Fil"), fil);
    }
}

// --- SaveRrnTable / SaveSoundTable ------------------------------------------

// A sound file that is there but does not read is not taken for an empty
// one: the RRN dialog's OK would save the empty wave names over it.
TEST_F(TablesTest, SoundFileThatCannotBeReadIsToldAndNotSavedOver)
{
    Write("Kestova.RRN", " 00000 00 00 N\r\n");
    ASSERT_EQ(::symlink("/proc/self/mem", (dir_ + "Kestova.Snd").c_str()), 0);
    t_.ReadRrnLstFromFile(dir_);
    const std::string readError = ErrorText().Take();
    EXPECT_EQ(readError.rfind("ReadRrnLstFromFile+ " + dir_ + "Kestova.Snd", 0), 0u) << readError;
    EXPECT_EQ(t_.SoundTable[6].WaveFile, "");

    t_.SoundTable[6].WaveFile = "/snd/new.wav";
    EXPECT_FALSE(t_.SaveSoundTable(dir_));
    const std::string saveError = ErrorText().Take();
    EXPECT_EQ(saveError.rfind("SaveSoundTable+ " + dir_ + "Kestova.Snd", 0), 0u) << saveError;
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ + "Kestova.Snd"));

    // Once it reads again, it is written as before.
    ASSERT_TRUE(std::filesystem::remove(dir_ + "Kestova.Snd"));
    Write("Kestova.Snd", "06 /snd/old.wav\r\n");
    t_.ReadRrnLstFromFile(dir_);
    EXPECT_TRUE(ErrorText().Empty());
    t_.SoundTable[6].WaveFile = "/snd/new.wav";
    EXPECT_TRUE(t_.SaveSoundTable(dir_));
    EXPECT_NE(Read("Kestova.Snd").find("\r\n06 /snd/new.wav\r\n07 \r\n"), std::string::npos);
}

TEST_F(TablesTest, RrnAndSoundTablesWriteByteForByteAndReadBack)
{
    Write("kestova.rrn", " 00000 00 00 N\r\n 00168 01 05 Y\r\n");
    Write("Kestova.Snd", "");
    t_.ReadRrnLstFromFile(dir_);
    t_.RrnTable[3] = T_Rrn_Lst{3500, 40, 64, 0};
    t_.RrnCount = 3;
    t_.SoundTable[6].WaveFile = "/snd/Alarm One.wav";
    ASSERT_TRUE(t_.SaveRrnTable(dir_));
    ASSERT_TRUE(t_.SaveSoundTable(dir_));
    EXPECT_TRUE(ErrorText().Empty());

    // Written back to the existing spelling.
    EXPECT_EQ(Read("kestova.rrn"), " 00000 00 00 N\r\n 00168 01 05 Y\r\n 03500 40 64 N\r\n");
    // Sounds 1 to 5 always carry their fixed names.
    std::string snd = "01 (Windows) Asterisk\r\n02 (Windows) Exclamation\r\n03 (Windows) Critical stop\r\n"
                      "04 (Windows) Question\r\n05 (Windows) Default Sound\r\n";
    char buf[32];
    for (int n = 6; n <= 99; ++n) {
        std::snprintf(buf, sizeof buf, "%02d ", n);
        snd += buf;
        if (n == 6)
            snd += "/snd/Alarm One.wav";
        snd += "\r\n";
    }
    EXPECT_EQ(Read("Kestova.Snd"), snd);

    ClassificationTables again;
    again.ReadRrnLstFromFile(dir_);
    ASSERT_EQ(again.RrnCount, 3);
    EXPECT_EQ(int{again.RrnTable[3].Rrn}, 3500);
    EXPECT_EQ(again.RrnTable[3].SoundNbr, 64);
    EXPECT_EQ(again.SoundTable[6].WaveFile, "/snd/Alarm One.wav");
    EXPECT_EQ(again.SoundTable[1].WaveFile, "(Windows) Asterisk");

    // A failed rewrite keeps the old file and names it.
    ASSERT_EQ(::chmod((dir_ + "kestova.rrn").c_str(), 0444), 0);
    t_.RrnCount = 1;
    EXPECT_FALSE(t_.SaveRrnTable(dir_));
    EXPECT_EQ(ErrorText().Take().rfind("SaveRrnTable+ " + dir_ + "kestova.rrn", 0), 0u);
    EXPECT_EQ(Read("kestova.rrn").size(), 48u);
}

} // namespace
} // namespace kestova
