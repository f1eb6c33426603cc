// ZMP frames byte for byte, the blank compression, the routing command and
// the log-on script.
#include "core/multiport/ZmpProtocol.h"
#include "tests/StoreTestHelpers.h"

#include <gtest/gtest.h>

using namespace kestova;
// Shorthand for the helper that builds a byte string from a list of values.
constexpr auto* Bytes = &test::ByteString;

TEST(ZmpFrames, BuiltByteForByte)
{
    // Frames start 06 00, then a two-byte length, high byte first: "SMITH\r" gives 6+2=8, 300
    // bytes give 302=0x012E. Session numbers go low byte first: 384=0x0180 gives 80 01.
    struct Case {
        std::string built;
        std::string expected;
    } cases[] = {
        {ZmpSessionOpen(384), Bytes({0x06, 0x00, 0x00, 0x04, 0x01, 0x00, 0x80, 0x01})},
        {ZmpSessionOpen(640), Bytes({0x06, 0x00, 0x00, 0x04, 0x01, 0x00, 0x80, 0x02})},
        {ZmpKeepAlive(), Bytes({0x06, 0x00, 0x00, 0x02, 0x06, 0x00})},
        {ZmpPollAnswer(), Bytes({0x06, 0x00, 0x00, 0x02, 0x08, 0x00})},
        {ZmpDataFrame("SMITH\r"), Bytes({0x06, 0x00, 0x00, 0x08, 0x04, 0x00, 'S', 'M', 'I', 'T', 'H', 0x0D})},
        {ZmpDataFrame(std::string(300, 'x')).substr(0, 6), Bytes({0x06, 0x00, 0x01, 0x2E, 0x04, 0x00})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected);
}

TEST(ZmpFrames, ProcessNumberFromMinutesAndSeconds)
{
    EXPECT_EQ(ChooseZmpProcess(QTime(12, 34, 56)), 384);  // 3456 AND 3FFh
    // 3712 is 0xE80; AND 0x3FF gives 0x280, which is 640.
    EXPECT_EQ(ChooseZmpProcess(QTime(12, 37, 12)), 640);
    EXPECT_EQ(ChooseZmpProcess(QTime(9, 0, 0)), 0);
}

TEST(ZmpFrames, ExpandBlanks)
{
    // A byte from 0x81 up stands for that many blanks past 0x80 (0x83 gives three, 0xFF gives
    // 127); 0x80 itself passes through unchanged.
    EXPECT_EQ(ExpandBlanks("A\x83" "B\r"), "A   B\r");
    EXPECT_EQ(ExpandBlanks("\x80\x81"), "\x80 ");
    EXPECT_EQ(ExpandBlanks("\xFF").size(), 127u);
}

TEST(RoutingCommand, BuiltFromLdevAndBannerFields)
{
    EXPECT_EQ(OutputRoutingCommand("ABCD", "0022", "0033", "0011"),
              "397:1=ABCD,2=-1,3=H'0022,4=0,5=0033,6=0,7=0011,8=0,9=2,10,OUTPUT=1000&XRTIO;");
    // The device is cut to 8 characters, the command to 80.
    EXPECT_EQ(OutputRoutingCommand("ABCDEFGHIJ", "", "", "").substr(0, 16), "397:1=ABCDEFGH,2");
    // Even with long fields, the command is held to 80 characters.
    EXPECT_LE(OutputRoutingCommand("ABCDEFGH", "1234567", "1234567", "1234567").size(), 80u);
}

TEST(LogOnScript, Units)
{
    // Lists each unit as its bytes in brackets, or as <pause>.
    auto sent = [](std::string_view script) {
        std::string out;
        for (const auto& u : ParseLogOnScript(script))
            out += u.Pause ? std::string("<pause>") : "[" + u.Bytes + "]";
        return out;
    };
    // ^M becomes CR; ^ before x, and a ^ at the end, stay as plain characters.
    EXPECT_EQ(sent("AB^MC^xD^"), "[A][B][\r][C][^][x][D][^]");
    // A tilde is a pause unit, not a character.
    EXPECT_EQ(sent("LOGIN^M~^J"), "[L][O][G][I][N][\r]<pause>[\n]");
    // ^[ becomes ESC, while lowercase ^m stays as two plain characters.
    EXPECT_EQ(sent("^[^m"), "[\x1B][^][m]");
    EXPECT_EQ(sent("~~~"), "<pause><pause><pause>");
    EXPECT_EQ(sent(""), "");
}
