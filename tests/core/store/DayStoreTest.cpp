/*
 * Checks the path helpers of the day store. It covers the month and day folders built from a data
 * folder and a date, the index and data file names inside a day folder, and the exchange subfolder
 * chosen from an exchange number, flag bits and the exchange name table.
 */
#include "core/store/DayStore.h"

#include <gtest/gtest.h>

namespace kestova {
namespace {

TEST(DayStoreNames, FoldersAndFiles)
{
    const std::string day = DayFolder("/data/", "20261214");
    // The month folder takes the first six characters of the date ("202612"), and the day folder
    // adds the last two ("14").
    EXPECT_EQ(MonthFolder("/data/", "20261214"), "/data/M202612/");
    EXPECT_EQ(day, "/data/M202612/Day14/");
    EXPECT_EQ(ReportIndexFile(day, "20261214"), "/data/M202612/Day14/20261214.IDX");
    // The file name uses the date argument, not the folder's date, and writes the group in two
    // digits, so 5 becomes "05".
    EXPECT_EQ(ReportDataFile(day, "20261215", 5), "/data/M202612/Day14/20261215.05");
    // The folder argument is used as given, so an exchange subfolder is simply appended to the day
    // folder.
    EXPECT_EQ(ReportDataFile(day + "07/", "20261214", 40), "/data/M202612/Day14/07/20261214.40");
    EXPECT_EQ(ReportDataFile(day, "20261214", 0), "/data/M202612/Day14/20261214.00");
}

struct SubDirCase {
    uint8_t exchange;
    uint8_t flags;
    std::string name;  // entry of the exchange in the table
    std::string expected;
};

class ExchangeSubDirTest : public ::testing::TestWithParam<SubDirCase> {};

TEST_P(ExchangeSubDirTest, Table)
{
    const auto& c = GetParam();
    ExchangeNameList names;
    names[0] = "All Exchanges";
    // The name table holds only entry 0 and the case's own exchange, so any name that comes out
    // must be the case's name.
    names[c.exchange] = c.name;
    EXPECT_EQ(ExchangeSubDir(c.exchange, c.flags, names), c.expected);
}

// With bit 0x10 clear there is no subfolder, even when 0x08 is set. Bit 0x10 alone gives the
// number in two digits. 0x18 gives the name trimmed of outer spaces, so "  Harbour 2  " becomes
// "Harbour 2/".
INSTANTIATE_TEST_SUITE_P(
    Cases, ExchangeSubDirTest,
    ::testing::Values(SubDirCase{7, 0x00, "North", ""}, SubDirCase{7, 0x08, "North", ""},
                      SubDirCase{7, 0x10, "North", "07/"}, SubDirCase{0, 0x10, "All Exchanges", "00/"},
                      SubDirCase{0, 0x18, "All Exchanges", "All Exchanges/"},
                      SubDirCase{64, 0x18, "  Harbour 2  ", "Harbour 2/"},
                      SubDirCase{12, 0x1B, "West", "West/"},  // other bits do not matter
                      // Names that are not one safe path part fall back to the number.
                      SubDirCase{3, 0x18, "", "03/"}, SubDirCase{3, 0x18, "    ", "03/"},
                      SubDirCase{3, 0x18, ".", "03/"}, SubDirCase{3, 0x18, " .. ", "03/"},
                      SubDirCase{3, 0x18, "../etc", "03/"}, SubDirCase{3, 0x18, "a/b", "03/"},
                      SubDirCase{3, 0x18, "a\\b", "03/"}, SubDirCase{3, 0x18, "ab\tc", "03/"},
                      SubDirCase{3, 0x18, std::string("a\x01", 2), "03/"},
                      SubDirCase{3, 0x18, "...", ".../"}));

} // namespace
} // namespace kestova
