#include <gtest/gtest.h>

#include "callout/ModemConfig.h"
#include "callout/ModemList.h"
#include "callout/SimulatedTelephony.h"
#include "tests/TestFiles.h"

#include <QTemporaryDir>

#include <cstdlib>

namespace kestova {
namespace {

class ModemConfigTest : public ::testing::Test {
protected:
    ModemConfigTest()
    {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_CONFIG_HOME", tmp.path().toUtf8().constData(), 1);
    }
    ~ModemConfigTest() override
    {
        if (saved_)
            setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    QTemporaryDir tmp;
    std::optional<std::string> saved_;
};


TEST_F(ModemConfigTest, BlockKeptInTheUserSettingsFile)
{
    SimulatedTelephony sim;
    sim.Config = {1, 2, 3};
    ReadModemConfig(sim);  // nothing stored: an empty block
    EXPECT_TRUE(sim.Config.empty());

    const std::vector<uint8_t> block = {0x00, 0x41, 0xFF, '\r'};
    ASSERT_TRUE(WriteTapiConfig(block));
    EXPECT_EQ(UserSettingsFile(), tmp.path().toStdString() + "/Kestova/Kestova.ini");
    EXPECT_EQ(test::ReadBytes(UserSettingsFile()), "[Kestova]\r\nTapiConfig=0041FF0D\r\n");
    ReadModemConfig(sim);
    EXPECT_EQ(sim.Config, block);

    EXPECT_FALSE(WriteTapiConfig(std::vector<uint8_t>(TapiConfigMaxBytes + 1, 'x')));
    ASSERT_TRUE(WriteTapiConfig(std::vector<uint8_t>(TapiConfigMaxBytes, 'x')));
    EXPECT_EQ(ReadTapiConfig().size(), TapiConfigMaxBytes);

    // A damaged value reads as no block.
    test::WriteBytes(UserSettingsFile(), "[Kestova]\r\nTapiConfig=0G\r\n");
    EXPECT_TRUE(ReadTapiConfig().empty());
    // The simulator's dialog is always cancelled: nothing is stored.
    EXPECT_FALSE(WriteModemConfig(sim));
}

TEST(ModemListTest, DevicePortNumbers)
{
    const std::pair<const char*, int> cases[] = {{"COM1", 1}, {"com12", 12}, {"GSM phone (COM3)", 3},
                                                 {"COM", -1}, {"COM0", -1}, {"COM123", -1}, {"Modem", -1}};
    for (const auto& [name, n] : cases)
        EXPECT_EQ(DevicePortNumber(name), n) << name;
    // An SMS device: the number right after "COM", wherever the name has
    // it; "COM" without one keeps the port chosen before (2 here); any other
    // name is a telephony device on its port.
    const std::pair<const char*, int> sms[] = {{"COM3", 3},       {"COM12", 12}, {"COM3 phone", 3},
                                               {"USB COM5", 5},   {"GSM (COM3)", 3}, {"COMPAQ on COM7", 7},
                                               {"COM", 2},        {"USB COM", 2}, {"com4", 4},
                                               {"Phone", -1}};
    for (const auto& [name, n] : sms)
        EXPECT_EQ(SmsPortNumber(name, 2), n) << name;
}

} // namespace
} // namespace kestova
