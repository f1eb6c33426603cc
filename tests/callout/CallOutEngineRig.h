#pragma once
// The call-out engine on a manual clock with the simulated telephone, stand-ins
// for the companion programs and the window, and a held e-mail: steps it as
// the idle pass and the one-second timer would and reads its log.

#include <gtest/gtest.h>

#include "callout/CallOutEngine.h"
#include "callout/CallOutPartners.h"
#include "callout/CallOutSubsystem.h"
#include "callout/SimulatedTelephony.h"
#include "core/Settings.h"
#include "platform/Clock.h"
#include "platform/FileIo.h"
#include "platform/TickWait.h"
#include "tests/TestFiles.h"

#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include <sys/stat.h>

namespace kestova::test {

using Strings = std::vector<std::string>;

// The companion programs' windows: records what reaches them; a reply runs
// while the sender waits, as a window handles a message sent to it.
class PartnerStandIns final : public CompanionLink {
public:
    struct Sent {
        std::string Title;
        uint32_t Kind;
        uint32_t Code;
        std::string Text;
    };
    std::set<std::string> Windows;
    std::vector<Sent> Messages;
    std::function<void(const Sent&)> Reply;
    // Runs before every look for a window: one may come up meanwhile.
    std::function<void()> BeforeLook;

    bool WindowExists(const std::string& title) const override
    {
        if (BeforeLook)
            BeforeLook();
        return Windows.count(title) != 0;
    }
    bool Send(const std::string& title, uint32_t kind, const CopyDataBlock& block) override
    {
        if (!WindowExists(title))
            return false;
        Messages.push_back({title, kind, block.Code, block.TextString()});
        if (Reply)
            Reply(Messages.back());
        return true;
    }
    int Count(uint32_t kind, uint32_t code) const
    {
        return static_cast<int>(std::count_if(Messages.begin(), Messages.end(),
                                              [&](const Sent& m) { return m.Kind == kind && m.Code == code; }));
    }
};

class RecordingHost final : public CallOutHost {
public:
    bool Visible = false;
    Strings Terminal;
    int Beeps = 0;
    void SetCallOutWindowVisible(bool visible) override { Visible = visible; }
    void LogListChanged() override {}
    void ShowTerminalText(const std::string& text) override { Terminal.push_back(text); }
    void Beep() override { ++Beeps; }
};

// The e-mail session closes when the test says so.
class HeldEmail final : public CallOutEmail {
public:
    int Sent = 0;
    int Compressed = 0;
    bool CloseAtOnce = true;
    // The first person's addresses of each e-mail's schedule.
    std::vector<std::string> EmailList1;
    void SendEmail(CallOutEngine& engine, bool) override
    {
        ++Sent;
        EmailList1.push_back(engine.ActiveCallOutRecord.EmailList1.Get());
        if (CloseAtOnce)
            engine.SmtpSessionClosed();
    }
    void SendCompressedEmail(CallOutEngine& engine) override
    {
        ++Compressed;
        engine.SmtpSessionClosed();
    }
};

const char* const ScheduleFile =
    "2026, 12, 01, 08:00 Dec,Tue 1) Anna 2) Bert 3) 111 4) 112 5) 221 6) 222 7) a@x 8) b@x 9) 0791 10) 0792\r\n";

class CallOutEngineRig : public ::testing::Test {
protected:
    CallOutEngineRig()
    {
        SetTickWaiter(&waiter);
        ViewerSettings& c = settings;
        c.AlarmCtrActive = true;
        c.DoVoiceCallOut = c.DoEmails = c.DoPaging = c.SendToOtherPC = false;
        c.EmailViaDun = false;
        c.ModemSharedEmail = c.ModemSharedVoice = c.ModemSharedPager = c.ModemSharedToOtherPC = false;
        c.Device = "Modem 1";
        test::WriteBytes(dir + "Kestova.sch", ScheduleFile);
    }
    ~CallOutEngineRig() override { SetTickWaiter(nullptr); }

    CallOutEngine& Engine()
    {
        if (!engine)
            engine = std::make_unique<CallOutEngine>(
                CallOutEngineParts{dir, settings, clock, shared, *deviceUsed, partners, host, *emailUsed, *menuUsed});
        return *engine;
    }
    // The two ways a run is ended from outside: the operator's reset and
    // the dial-up program's stop.
    std::vector<std::function<void()>> RunEnders(CallOutEngine& e)
    {
        return {
            [&e] { e.ResetCallFromButton(); },
            [&e] {
                CopyDataBlock stop;
                stop.Code = 3;
                e.HandleCopyDataMessage(DialUpMessage, stop);
            },
        };
    }
    // E-mail through the dial-up program, which is there and starts.
    void EmailViaDialUpProgram()
    {
        settings.DoEmails = true;
        settings.EmailViaDun = true;
        test::WriteBytes(dir + "Rasdial.exe", "#!/bin/sh\nexit 0\n");
        ::chmod((dir + "Rasdial.exe").c_str(), 0755);
    }
    // Voice calls through the shared modem, whose program answers the
    // engine's request for the modem with code.
    void SharedModemAnswers(uint32_t code)
    {
        settings.DoVoiceCallOut = true;
        settings.ModemSharedVoice = true;
        partners.Windows = {VoLynTitle};
        partners.Reply = [this, code](const PartnerStandIns::Sent& m) {
            if (m.Code == 1) {
                CopyDataBlock b;
                b.Code = code;
                Engine().HandleCopyDataMessage(ModemShareMessage, b);
            }
        };
    }
    // Stores one alarm of 14 December 2026 12:00:00 as the store's trigger would.
    void Alarm(int16_t rrn = 35, const std::vector<std::string>& lines = {"HDR", "ALARM BOARD 3", "END"},
               uint8_t exchange = 0)
    {
        AlarmOn(Engine(), rrn, lines, exchange);
    }
    // The same on an engine of the test's own, such as a subsystem's.
    static void AlarmOn(CallOutEngine& e, int16_t rrn = 35,
                        const std::vector<std::string>& lines = {"HDR", "ALARM BOARD 3", "END"}, uint8_t exchange = 0)
    {
        e.ReadCallOutSchedule();
        T_ReportIndex_rec idx;
        idx.SetDate("20261214");
        idx.SetTime("120000");
        idx.Rrn = rrn;
        idx.Exchange = exchange;
        e.Shared().StoringAlarm = true;
        e.StoreAlarmRecord(idx, lines);
        e.Shared().StoringAlarm = false;
    }
    // Steps as the idle pass and the one-second timer would, until the run
    // ends, `seconds` have passed or `until` holds; returns the states stepped
    // through.
    std::vector<int32_t> Run(int seconds = 3600, const std::function<bool()>& until = {})
    {
        std::vector<int32_t> states;
        CallOutEngine& e = Engine();
        const auto going = [&] { return shared.CallOutPending && !(until && until()); };
        for (int s = 0; s < seconds && going(); ++s) {
            for (int step = 0; step < 50 && going() && shared.CallOutState < 1000; ++step) {
                if (states.empty() || states.back() != shared.CallOutState)
                    states.push_back(shared.CallOutState);
                e.HandleAlarmCenter();
                sim.Deliver();
                if (OtherPcTakesAll)
                    sim.Drain();
            }
            clock.AdvanceMs(1000);
            e.OnTimerTick();
            sim.Deliver();
        }
        return states;
    }
    uint8_t Pending(int32_t recNo)
    {
        TCallOutRecord r;
        EXPECT_TRUE(Engine().Files().ReadRecord("20261214", recNo, r));
        return r.Pending;
    }
    Strings Log() const
    {
        Strings out;
        for (const std::string& line : SplitLines(test::ReadBytes(dir + "CallOut/20261214.log")))
            out.push_back(line.substr(20));
        return out;
    }
    int LogCount(const std::string& text) const
    {
        const Strings log = Log();
        return static_cast<int>(std::count(log.begin(), log.end(), text));
    }

    QTemporaryDir tmp;
    std::string dir = tmp.path().toStdString() + "/";
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(12, 0))};
    ManualTickWaiter waiter{clock};
    ViewerSettings settings;
    CallOutSteps::State shared;
    SimulatedTelephony sim;
    PartnerStandIns partners;
    RecordingHost host;
    HeldEmail email;
    NoVoiceMenu menu;
    // What the engine is made with; a test may point these elsewhere first.
    CallOutEmail* emailUsed = &email;
    VoiceMenu* menuUsed = &menu;
    TelephonyDevice* deviceUsed = &sim;
    std::unique_ptr<CallOutEngine> engine;
    // The other PC takes at once all it is sent.
    bool OtherPcTakesAll = false;
};

} // namespace kestova::test
