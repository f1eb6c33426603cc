#include <gtest/gtest.h>

#include "callout/V253Modem.h"
#include "platform/Clock.h"
#include "tests/EventSpin.h"
#include "tests/FailingReads.h"
#include "tests/TestFiles.h"
#include "tests/callout/SerialPeer.h"
#include "tests/callout/WaveFile.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <functional>

namespace kestova {
namespace {

using Strings = std::vector<std::string>;
using namespace std::string_literals;

std::string Wave(const std::vector<int16_t>& samples, uint32_t rate = 8000)
{
    return test::MonoWave(samples, rate);
}

TEST(V253FormatTest, CompressionWaveAndBlock)
{
    const Strings offered = {"0,\"SIGNED PCM\",8,0,(8000),(0),(0)", "4,\"G.711U\",8,0,(8000),(0),(0)",
                             "1,\"UNSIGNED PCM\",8,0,(8000),(0),(0)", "2,\"ADPCM\",4,0,(8000),(0),(0)"};
    EXPECT_EQ(ChooseCompression(offered).Id, 1);
    EXPECT_EQ(ChooseCompression({offered[0], offered[1]}).Format, VoiceCompression::Signed8);
    EXPECT_EQ(ChooseCompression({offered[1]}).Format, VoiceCompression::ULaw);
    EXPECT_EQ(ChooseCompression({offered[3]}).Id, -1);

    EXPECT_EQ(EncodeSamples({0, -32768, 32767, 0x1000}, VoiceCompression::Unsigned8), "\x80\x00\xFF\x90"s);
    EXPECT_EQ(EncodeSamples({0, -32768, 32767, 0x1000}, VoiceCompression::Signed8), "\x00\x80\x7F\x10"s);
    EXPECT_EQ(EncodeSamples({0, -1}, VoiceCompression::ULaw), "\xFF\x7F"s);
    EXPECT_EQ(EncodeSamples({0}, VoiceCompression::ALaw), "\xD5"s);
    EXPECT_EQ(ShieldVoiceData("a\x10" "b"), "a\x10\x10" "b\x10\x03"s);

    QTemporaryDir tmp;
    const std::string good = tmp.path().toStdString() + "/good.wav";
    const std::string cd = tmp.path().toStdString() + "/cd.wav";
    test::WriteBytes(good, Wave({1, -2, 300}));
    test::WriteBytes(cd, Wave({1}, 44100));
    std::vector<int16_t> samples;
    std::string why;
    ASSERT_TRUE(ReadWave8k(good, samples, why));
    EXPECT_EQ(samples, (std::vector<int16_t>{1, -2, 300}));
    EXPECT_FALSE(ReadWave8k(cd, samples, why));
    EXPECT_EQ(why, "not 8 kHz mono PCM of 8 or 16 bits");
    // A chunk of odd size is followed by its pad byte; a half sample at the end is no sample.
    const std::string odd = tmp.path().toStdString() + "/odd.wav";
    std::string bytes = Wave({1, -2, 300});
    bytes.insert(12, "LIST\x03\0\0\0abc\0"s);
    bytes.pop_back();
    bytes[bytes.size() - 5 - 4] = 5;  // the data chunk's size
    test::WriteBytes(odd, bytes);
    ASSERT_TRUE(ReadWave8k(odd, samples, why)) << why;
    EXPECT_EQ(samples, (std::vector<int16_t>{1, -2}));
    // A read that fails part way is no shorter message.
    {
        test::FailingReads failing("good.wav", 46);
        EXPECT_FALSE(ReadWave8k(good, samples, why));
        EXPECT_GT(failing.Failed(), 0);
    }

    const ModemBlock block = ModemBlock::Decode(std::vector<uint8_t>{'9', '6', '0', '0', '\n', 'A', 'T', '\r', 'Z'});
    EXPECT_EQ(block.Speed, 9600);
    EXPECT_EQ(block.Init, "ATZ");
    EXPECT_EQ(ModemBlock::Decode({}).Encode(), ModemBlock{}.Encode());
}

class Recorder final : public TelephonyEvents {
public:
    Strings Events;
    void TapiStatus(bool, bool, uint32_t, uint32_t state, uint32_t, const std::string&) override
    {
        Events.push_back("status " + std::to_string(state));
    }
    void TapiPortOpen() override { Events.push_back("open"); }
    void TapiPortClose() override { Events.push_back("close"); }
    void TapiConnect() override { Events.push_back("connect"); }
    void TapiFail() override { Events.push_back("fail"); }
    void TapiDTMF(char key) override { Events.push_back(std::string("key ") + key); }
    void TapiWaveNotify(int value) override { Events.push_back("wave " + std::to_string(value)); }
    bool Has(const std::string& e) const { return std::find(Events.begin(), Events.end(), e) != Events.end(); }
};

class V253ModemTest : public ::testing::Test {
protected:
    // beforeOpen runs once the device is there, before the modem opens it.
    bool Start(const char* mode, const char* keys = "", const std::function<void()>& beforeOpen = {})
    {
        if (!peer.Start(dir, 7, "fake_voice_modem.py", {mode, QString::fromStdString(prefix), keys}, prefix + ".cmds"))
            return false;
        if (beforeOpen)
            beforeOpen();
        modem.SetEvents(&events);
        modem.SelectDevice("COM7");
        modem.ConfigAndOpen();
        // Open, and the offered compressions read.
        return test::SpinUntil([&] { return events.Has("open") && modem.PromptsReady(); });
    }
    Strings Commands() const
    {
        Strings out;
        for (const std::string& l : SplitText(test::ReadBytes(prefix + ".cmds")))
            out.push_back(l);
        return out;
    }
    // Dials until the device gives up, redialling after a minute; how long that took.
    int64_t DialUntilItFails(int attempts, const std::string& number)
    {
        modem.SetMaxAttempts(attempts);
        modem.SetRetryWait(60);
        const int64_t start = clock.ElapsedMs();
        modem.Dial(number);
        EXPECT_TRUE(test::SpinUntil([&] { return events.Has("fail"); }, [&] { clock.AdvanceMs(500); }, 20000));
        EXPECT_EQ(std::count(events.Events.begin(), events.Events.end(), "fail"), 1);
        return clock.ElapsedMs() - start;
    }
    // Two failed dials of the number, each put on hook before the next.
    void ExpectTwoDialsEachPutOnHook(const std::string& number)
    {
        EXPECT_EQ(modem.CallState(), LineCallState::Idle);
        ASSERT_TRUE(test::SpinUntil([&] {
            const Strings c = Commands();
            return std::count(c.begin(), c.end(), "ATH0") == 2;
        }));
        const Strings cmds = Commands();
        const std::string dial = "ATD" + number;
        EXPECT_EQ(Strings(cmds.begin() + 3, cmds.end()),
                  (Strings{"AT+FCLASS=8", dial, "ATH0", "AT+FCLASS=8", dial, "ATH0"}));
    }
    static Strings SplitText(const std::string& text)
    {
        Strings out;
        std::size_t from = 0, nl;
        while ((nl = text.find('\n', from)) != std::string::npos) {
            out.push_back(text.substr(from, nl - from));
            from = nl + 1;
        }
        return out;
    }

    QTemporaryDir tmp;
    std::string dir = tmp.path().toStdString() + "/";
    std::string prefix = dir + "modem";
    ManualClock clock;
    Recorder events;
    V253Modem modem{clock, [this] { return dir; }};
    test::SerialPeer peer;
};

TEST_F(V253ModemTest, CallPromptAndKeys)
{
    ASSERT_TRUE(Start("answer", "5#"));
    EXPECT_EQ(Commands(), (Strings{"ATZ", "AT+FCLASS=8", "AT+VSM=?"}));
    modem.Dial("0441234,,,,,");
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("connect"); }));
    EXPECT_EQ(modem.CallState(), LineCallState::Connected);

    // A sample that becomes the DLE byte is sent doubled and arrives once.
    test::WriteBytes(dir + "p.wav", Wave({0, 0x1000 - 0x8000, 32767, -32768}));
    ASSERT_TRUE(modem.PlayWaveFile(dir + "p.wav"));
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("key #"); }));
    EXPECT_EQ(test::ReadBytes(prefix + ".voice1"), "\x80\x10\xFF\x00"s);
    const Strings cmds = Commands();
    EXPECT_EQ(Strings(cmds.begin() + 3, cmds.end()),
              (Strings{"AT+FCLASS=8", "ATD0441234,,,,,", "AT+VSM=1,8000", "AT+VTX"}));
    const auto at = [&](const std::string& e) { return std::find(events.Events.begin(), events.Events.end(), e); };
    EXPECT_LT(at("wave 2"), at("key 5"));
    EXPECT_LT(at("key 5"), at("key #"));

    EXPECT_TRUE(modem.CancelCall());
    ASSERT_TRUE(test::SpinUntil([&] { return Commands().back() == "ATH0"; }));
    EXPECT_EQ(modem.CallState(), LineCallState::Idle);
}

TEST_F(V253ModemTest, FarEndHangsUpAndMuLawPrompt)
{
    ASSERT_TRUE(Start("hangup"));
    modem.Dial("1");
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("connect"); }));
    test::WriteBytes(dir + "p.wav", Wave({0}));
    ASSERT_TRUE(modem.PlayWaveFile(dir + "p.wav"));
    ASSERT_TRUE(test::SpinUntil([&] { return modem.CallState() == LineCallState::Idle; }));
    EXPECT_TRUE(events.Has("status " + std::to_string(int(LineCallState::Idle))));
    EXPECT_FALSE(modem.PlayWaveFile(dir + "p.wav"));
    // The modem stays off hook after the far end went: the line is put on hook,
    // also when the call is then cancelled.
    EXPECT_TRUE(modem.CancelCall());
    ASSERT_TRUE(test::SpinUntil([&] { return Commands().back() == "ATH0"; }));
}

// A modem that tells the far end's hang-up only by "NO CARRIER", while a
// prompt plays or after it: the line is idle at once, not when the menu's
// watchdog runs out.
class V253ModemNoCarrierTest : public V253ModemTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(V253ModemNoCarrierTest, FarEndGoneIsTheLineIdle)
{
    ASSERT_TRUE(Start(GetParam()));
    modem.Dial("1");
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("connect"); }));
    test::WriteBytes(dir + "p.wav", Wave({0}));
    ASSERT_TRUE(modem.PlayWaveFile(dir + "p.wav"));
    ASSERT_TRUE(test::SpinUntil([&] { return modem.CallState() == LineCallState::Idle; }));
    EXPECT_TRUE(events.Has("status " + std::to_string(int(LineCallState::Idle))));
    EXPECT_FALSE(modem.PlayWaveFile(dir + "p.wav"));
    // The line is free for the next call.
    events.Events.clear();
    modem.Dial("2");
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("connect"); }));
    EXPECT_EQ(Commands().back(), "ATD2");
}

INSTANTIATE_TEST_SUITE_P(Modes, V253ModemNoCarrierTest, ::testing::Values("dropvtx", "drop"));

TEST_F(V253ModemTest, MuLawWhenThatIsAllTheModemOffers)
{
    ASSERT_TRUE(Start("ulaw"));
    modem.Dial("1");
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("connect"); }));
    test::WriteBytes(dir + "p.wav", Wave({0, -1}));
    ASSERT_TRUE(modem.PlayWaveFile(dir + "p.wav"));
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("wave 2"); }));
    EXPECT_EQ(test::ReadBytes(prefix + ".voice1"), "\xFF\x7F"s);
    EXPECT_EQ(Commands().back(), "AT+VTX");
    EXPECT_EQ(Commands()[Commands().size() - 2], "AT+VSM=4,8000");
}

// The modem refuses the compression but still starts the transmit: the
// prompt is ended at once, and the line is ready for the next one.
TEST_F(V253ModemTest, PromptWhoseCompressionIsRefusedEndsAndTheNextStillGoesOut)
{
    ASSERT_TRUE(Start("novsm"));
    modem.Dial("1");
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("connect"); }));
    test::WriteBytes(dir + "p.wav", Wave({0, 32767}));
    const auto waves = [&] { return std::count(events.Events.begin(), events.Events.end(), "wave 2"); };
    for (int prompt = 1; prompt <= 2; ++prompt) {
        SCOPED_TRACE(prompt);
        ASSERT_TRUE(modem.PlayWaveFile(dir + "p.wav"));
        ASSERT_TRUE(test::SpinUntil([&] { return waves() == prompt; }));
        // Nothing was sent in a compression the modem did not take.
        const std::string voice = prefix + ".voice" + std::to_string(prompt);
        ASSERT_TRUE(test::SpinUntil([&] { return QFile::exists(QString::fromStdString(voice)); }));
        EXPECT_EQ(test::ReadBytes(voice), "");
    }
    EXPECT_EQ(modem.CallState(), LineCallState::Connected);
}

TEST_F(V253ModemTest, BusyLineIsRedialledAfterTheWaitThenFails)
{
    ASSERT_TRUE(Start("busy"));
    EXPECT_GE(DialUntilItFails(3, "1"), 120000);
    int dials = 0;
    for (const std::string& c : Commands())
        dials += c.rfind("ATD", 0) == 0 ? 1 : 0;
    EXPECT_EQ(dials, 3);
}

// The busy tone heard while dialling: the modem holds the line off hook
// until told, so each failed dial is put on hook before the next goes out.
TEST_F(V253ModemTest, BusyToneWhileDiallingPutsTheLineOnHook)
{
    ASSERT_TRUE(Start("busytone"));
    DialUntilItFails(2, "1");
    ExpectTwoDialsEachPutOnHook("1");
}

TEST_F(V253ModemTest, ModemSwitchedOnAfterTheLineWasOpenedStillCallsAndPlays)
{
    ASSERT_TRUE(peer.Start(dir, 7, "fake_voice_modem.py", {"late", QString::fromStdString(prefix)}, prefix + ".cmds"));
    modem.SetEvents(&events);
    modem.SelectDevice("COM7");
    modem.ConfigAndOpen();
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("open") && Commands().size() == 3u; }));
    EXPECT_FALSE(modem.PromptsReady());
    // Switched on a while later; the answers to this dial's commands are its own.
    clock.AdvanceMs(5000);
    modem.Dial("1");
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("connect"); }));
    EXPECT_TRUE(modem.PromptsReady());
    test::WriteBytes(dir + "p.wav", Wave({0, 32767}));
    ASSERT_TRUE(modem.PlayWaveFile(dir + "p.wav"));
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("wave 2"); }));
    EXPECT_EQ(test::ReadBytes(prefix + ".voice1"), "\x80\xFF"s);
}

TEST_F(V253ModemTest, DialWithoutAnyAnswerIsGivenUpAfterItsWait)
{
    ASSERT_TRUE(Start("silent"));
    // Each dial had the minute a modem waits for an answer, after its five pauses.
    EXPECT_GE(DialUntilItFails(2, "1,,,,,"), 2 * 70000 + 60000);
    ExpectTwoDialsEachPutOnHook("1,,,,,");
}

TEST_F(V253ModemTest, DataCallIsLeftWithTheEscapeBeforeItIsHungUp)
{
    // The modem times its guards itself, so the clock follows real time here.
    ASSERT_TRUE(Start("answer", "guard=0.3"));
    QElapsedTimer real;
    real.start();
    int64_t followed = 0;
    const auto follow = [&] {
        clock.AdvanceMs(real.elapsed() - followed);
        followed = real.elapsed();
    };
    modem.DialData("999");
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("connect"); }));
    EXPECT_TRUE(modem.CarrierDetect());
    modem.PutString("REPORT\r\n");
    EXPECT_FALSE(modem.CancelCall());
    EXPECT_FALSE(modem.CarrierDetect());
    // A dial asked for meanwhile waits until the line is on hook.
    modem.Dial("0800");
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("close"); }, follow, 15000));
    ASSERT_TRUE(test::SpinUntil([&] { return std::count(events.Events.begin(), events.Events.end(), "connect") == 2; },
                                follow));
    // Only the call's own bytes reached the far end.
    EXPECT_EQ(test::ReadBytes(prefix + ".data"), "REPORT\r\n");
    const Strings cmds = Commands();
    ASSERT_GE(cmds.size(), 4u);
    EXPECT_EQ(Strings(cmds.end() - 4, cmds.end()), (Strings{"+++", "ATH0", "AT+FCLASS=8", "ATD0800"}));
    EXPECT_TRUE(modem.PortOpen());
}

TEST_F(V253ModemTest, ModemThatStaysInDataModeIsLeftByClosingThePort)
{
    ASSERT_TRUE(Start("noescape"));
    modem.DialData("999");
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("connect"); }));
    EXPECT_FALSE(modem.CancelCall());
    EXPECT_FALSE(modem.CancelCall());  // still under way
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("close"); }, [&] { clock.AdvanceMs(100); }, 10000));
    // The escape went out as data and no "ATH0" after it; the closed port drops DTR.
    ASSERT_TRUE(test::SpinUntil([&] { return test::ReadBytes(prefix + ".data") == "+++"; }));
    EXPECT_FALSE(modem.PortOpen());
    EXPECT_EQ(std::count(events.Events.begin(), events.Events.end(), "close"), 1);
    EXPECT_EQ(modem.CallState(), LineCallState::Idle);
}

TEST_F(V253ModemTest, ModemThatTakesNoMoreBytesIsLeftByClosingThePort)
{
    ASSERT_TRUE(Start("deaf"));
    modem.DialData("999");
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("connect"); }));
    // More than the line's buffers hold: the rest can never leave.
    modem.PutString(std::string(1 << 20, 'x'));
    ASSERT_TRUE(test::SpinUntil([&] { return modem.OutputUsed() > 0; }));
    EXPECT_FALSE(modem.CancelCall());
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("close"); }, [&] { clock.AdvanceMs(100); }, 10000));
    EXPECT_FALSE(modem.PortOpen());
    EXPECT_EQ(modem.CallState(), LineCallState::Idle);
}

TEST_F(V253ModemTest, ModemThatWentAwayIsOpenedAgainForTheNextCall)
{
    ASSERT_TRUE(Start("answer"));
    modem.Dial("1");
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("connect"); }));
    // Unplugged during the call: the line is gone, and said to be.
    peer.Stop();
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("close"); }));
    EXPECT_FALSE(modem.PortOpen());
    EXPECT_EQ(modem.CallState(), LineCallState::Idle);

    // Plugged in again: the next call opens the port anew and reaches it.
    const std::string back = dir + "back";
    test::SerialPeer again;
    ASSERT_TRUE(again.Start(dir, 7, "fake_voice_modem.py", {"answer", QString::fromStdString(back)}, back + ".cmds"));
    modem.Dial("2");
    ASSERT_TRUE(test::SpinUntil([&] { return std::count(events.Events.begin(), events.Events.end(), "connect") == 2; }));
    const std::string cmds = test::ReadBytes(back + ".cmds");
    EXPECT_NE(cmds.find("ATD2\n"), std::string::npos) << cmds;
    EXPECT_FALSE(events.Has("fail"));
}

// Prompts and data calls go out faster than the modem plays or sends them
// on: it holds them back with CTS. Every byte passes as it is.
TEST_F(V253ModemTest, PortIsRawAndPacedByTheModem)
{
    int device = -1;
    ASSERT_TRUE(Start("answer", "", [&] {
        device = ::open((dir + "COM7").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(device, 0);
    }));
    const auto closeDevice = qScopeGuard([&] { ::close(device); });
    termios tio{};
    ASSERT_EQ(::tcgetattr(device, &tio), 0);
    EXPECT_NE(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
}

// The line opens when the call-out starts and stays open: a set-up edited
// afterwards reaches the port and the modem with the next call.
TEST_F(V253ModemTest, SetUpChangedWhileTheLineIsOpenServesTheNextCall)
{
    int device = -1;
    ASSERT_TRUE(Start("answer", "", [&] {
        device = ::open((dir + "COM7").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(device, 0);
    }));
    const auto closeDevice = qScopeGuard([&] { ::close(device); });
    const auto speed = [&] {
        termios tio{};
        return ::tcgetattr(device, &tio) == 0 ? cfgetospeed(&tio) : B0;
    };
    ASSERT_EQ(speed(), B115200);

    const std::string block = "9600\nATE0V1";
    modem.SetDevConfig({block.begin(), block.end()});
    modem.Dial("1");
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("connect"); }));
    EXPECT_EQ(speed(), B9600);
    const Strings cmds = Commands();
    ASSERT_GE(cmds.size(), 5u);
    EXPECT_EQ(cmds[3], "ATE0V1");
    EXPECT_EQ(cmds.back(), "ATD1");
}

TEST_F(V253ModemTest, DialUnderWayWhenTheModemWentAwayFails)
{
    ASSERT_TRUE(Start("silent"));
    modem.SetMaxAttempts(1);
    modem.Dial("1");
    peer.Stop();
    // At once, not after the minute a dial may wait for its answer.
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("fail"); }));
    EXPECT_TRUE(events.Has("close"));
    EXPECT_FALSE(modem.PortOpen());
}

TEST_F(V253ModemTest, NoPortFailsTheDial)
{
    modem.SetEvents(&events);
    modem.SelectDevice("COM9");
    modem.ConfigAndOpen();
    modem.Dial("1");
    ASSERT_TRUE(test::SpinUntil([&] { return events.Has("fail"); }));
    EXPECT_FALSE(events.Has("open"));
}

} // namespace
} // namespace kestova
