/*
 * Runs the spoken menu of an answered voice call as a state machine over the engine's
 * CallOutState. Step starts the prompt for a step state (400s, 500s) and moves to a waiting state
 * (4001, 5000 and so on). WaveNotify maps that waiting state to the next step once the device
 * reports the prompt's end, and Key jumps to a step from a telephone key. PlayWaveFile1 looks each
 * prompt up in the wave folder through FindPathNoCase and falls back to the all-exchanges prompt.
 * When nothing plays, it advances the menu as though the prompt had ended, so the step and waiting
 * states in Step and WaveNotify must stay paired.
 */
#include "callout/SpokenMenu.h"

#include "callout/CallOutEngine.h"
#include "core/TextRoutines.h"
#include "platform/Paths.h"

#include <algorithm>

namespace kestova {

namespace {

constexpr int16_t VoiceWatchdogSeconds = 180;

// A name from outside shown in the log without its control characters.
std::string Printable(std::string name)
{
    std::replace_if(
        name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }, '?');
    return name;
}

} // namespace

std::string WaveDir(const std::string& dataDir)
{
    std::string dir = ResolvePathNoCase(dataDir, "wave");
    // The trailing slash lets callers append a file name directly; an empty result becomes "/".
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

bool SafePromptName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || static_cast<unsigned char>(c) < 32 || c == 127; });
}

SpokenMenu::SpokenMenu(ExchangeNameOf exchangeName) : exchangeName_(std::move(exchangeName)) {}

void SpokenMenu::PlayWaveFile1(CallOutEngine& e, const std::string& name, int32_t next)
{
    const std::string dir = WaveDir(e.Files().DataDir());
    TelephonyDevice& device = e.Device();
    // The log shows the Printable form, so control characters in a name taken from the record
    // never reach it, and an unsafe name is never looked up.
    const auto tryPlay = [&](const std::string& prompt) {
        const std::string shown = dir + Printable(prompt) + ".wav";
        const std::optional<std::string> file =
            SafePromptName(prompt) ? FindPathNoCase(dir, prompt + ".wav") : std::nullopt;
        if (!file) {
            e.WriteLog("Error: " + shown + " not found");
            return false;
        }
        if (!device.PlayWaveFile(*file)) {
            e.WriteLog("Play Wave File error, file " + shown + " skipped");
            return false;
        }
        return true;
    };
    bool played = false;
    const std::string dirName = dir + Printable(name) + ".wav";
    // A missing or unsafe name is logged here and the fallback is tried; if the fallback fails
    // too, tryPlay logs that as well.
    if (SafePromptName(name) && FindPathNoCase(dir, name + ".wav")) {
        played = tryPlay(name);
    } else {
        e.WriteLog("Error: " + dirName + " not found");
        played = tryPlay(AllExchangesPrompt);
    }
    // The waiting state is set before WaveNotify, which reads CallOutState, so a prompt that
    // cannot play moves on exactly like one that ended: a missing "Intro" sets 4001, and
    // WaveNotify turns that into 401.
    e.SetState(next);
    if (!played) {
        device.StopWaveFile();
        WaveNotify(e, 2);
    }
}

void SpokenMenu::PlayDigit(CallOutEngine& e, char digit, int32_t next)
{
    // A character that is not a digit plays nothing and leaves the state unchanged.
    if (digit >= '0' && digit <= '9')
        PlayWaveFile1(e, std::string("Play") + digit, next);
}

void SpokenMenu::Step(CallOutEngine& e, int32_t state)
{
    CallOutPlayer& player = e.Player();
    const TCallOutRecord& record = player.PlayCallOutRecord;
    const auto fourDigits = [](int value) { return WordToText(static_cast<uint16_t>(value), 4, true); };
    switch (state) {
    case 400:
    case 403:
        // Only 400 resets LastCallState and starts the watchdog; 403, reached after Explain,
        // replays the Intro, name, Explain loop without restarting the timer.
        if (state == 400) {
            e.LastCallState = 0;
            e.VoiceCallTimer = VoiceWatchdogSeconds;
        }
        e.CallOutWaiting = true;
        e.WriteLog("Start playing intro");
        PlayWaveFile1(e, "Intro", 4001);
        break;
    case 401:
        e.WriteLog("Start playing name");
        // Answered numbers 1 and 2 hear Person1, and 3 and 4 hear Person2; any other number plays
        // nothing and the state stays 401.
        if (player.AnsweredNumber == 1 || player.AnsweredNumber == 2)
            PlayWaveFile1(e, record.Person1.Get(), 4002);
        else if (player.AnsweredNumber == 3 || player.AnsweredNumber == 4)
            PlayWaveFile1(e, record.Person2.Get(), 4002);
        break;
    case 402:
        e.WriteLog("Start playing explain.wav");
        PlayWaveFile1(e, "Explain", 4003);
        break;
    case 499:
        e.WriteLog("Start playing ExchangeName");
        // Exchange numbers of 65 and up have no name in the table and use the all-exchanges
        // prompt.
        PlayWaveFile1(e, record.Exchange >= 65 ? std::string(AllExchangesPrompt) : TrimStr(exchangeName_(record.Exchange)),
                      4999);
        break;
    case 500:
        e.WriteLog("Start sending an error info of RRN " + fourDigits(record.Rrn));
        PlayWaveFile1(e, "ErrorReceived", 5000);
        break;
    case 501:
    case 502:
    case 503:
    case 504: {
        static const char* const texts[] = {"send first digit ", "send second digit", "send third digit",
                                            "send fourth digit"};
        const int k = state - 501;
        e.WriteLog(texts[k]);
        // Recomputed at every digit; the RRN is spoken with its leading zeros, so 42 gives 0, 0,
        // 4, 2.
        DigitText = fourDigits(record.Rrn);
        PlayDigit(e, DigitText[static_cast<std::size_t>(k)], 5001 + k);
        break;
    }
    case 505:
        e.WriteLog("Play First Report");
        player.GetFirstReport(2);
        // Goes to the exchange name whether or not a first report was found.
        e.SetState(499);
        break;
    case 506:
        e.WriteLog("Play Previous Report");
        if (player.GetPreviousReport(2)) {
            e.SetState(499);
        } else {
            e.WriteLog("No previous reports");
            player.PlayAtFirst = true;
            // WaveNotify has no case for the waiting states 5006 and 5007, so the menu stays there
            // until a key is pressed.
            PlayWaveFile1(e, "NoPrevReport", 5006);
        }
        break;
    case 507:
        e.WriteLog("Play Next Report");
        if (player.GetNextReport(2)) {
            e.SetState(499);
        } else {
            e.WriteLog("No Next reports");
            player.PlayAtLast = true;
            PlayWaveFile1(e, "NoNextReport", 5007);
        }
        break;
    case 508:
        e.WriteLog("End Call-1");
        e.SetState(5008);
        break;
    case 510:
        player.CountActiveReports(2);
        e.WriteLog("Play Nbr of Reports (" + fourDigits(player.ActiveReportCount) + ")");
        PlayWaveFile1(e, "PlayNbrReports", 5010);
        break;
    case 511:
    case 512:
    case 513:
    case 514: {
        static const char* const texts[] = {"send first counter digit", "send second counter digit",
                                            "send Third counter digit", "send Last counter digit"};
        const int k = state - 511;
        e.WriteLog(texts[k]);
        DigitText = fourDigits(player.ActiveReportCount);
        PlayDigit(e, DigitText[static_cast<std::size_t>(k)], 5011 + k);
        break;
    }
    default:  // 530 waits for a key
        break;
    }
}

void SpokenMenu::WaveNotify(CallOutEngine& e, int value)
{
    // Only value 2, the wave output closing, advances the menu; other values are ignored.
    if (value != 2)
        return;
    const int32_t state = e.Shared().CallOutState;
    switch (state) {
    case 4001: e.SetState(401); break;
    case 4002: e.SetState(402); break;
    case 4003: e.SetState(403); break;
    case 4999: e.SetState(500); break;
    case 5000: e.SetState(501); break;
    case 5001: e.SetState(502); break;
    case 5002: e.SetState(503); break;
    case 5003: e.SetState(504); break;
    case 5004:
        e.WriteLog("wait for DTMF");
        e.SetState(5020);
        break;
    case 5010: {
        // Leading zeros are not spoken.
        const int count = std::min<int>(e.Player().ActiveReportCount, 9999);
        // Starts at the first significant digit: a count of 42 gives 513, which speaks
        // DigitText[2] '4', then 5013 leads to 514, which speaks '2'. A count of 0 still speaks
        // its last digit.
        e.SetState(count < 10 ? 514 : count < 100 ? 513 : count < 1000 ? 512 : 511);
        break;
    }
    case 5011: e.SetState(512); break;
    case 5012: e.SetState(513); break;
    case 5013: e.SetState(514); break;
    case 5014: e.SetState(5015); break;
    default: break;
    }
}

void SpokenMenu::Key(CallOutEngine& e, char key)
{
    const int32_t state = e.Shared().CallOutState;
    switch (key) {
    case '0': e.SetState(400); break;
    case '1': e.SetState(401); break;
    case '2': e.SetState(402); break;
    case '3': e.SetState(499); break;
    case '4': e.SetState(505); break;
    case '5': e.SetState(506); break;
    case '6': e.SetState(507); break;
    // Pressed twice in a row it ends the call.
    case '7': e.SetState(state == 5008 ? 509 : 508); break;
    case '8': e.SetState(510); break;
    case '9': e.SetState(530); break;
    default: break;
    }
    // Only a running watchdog is restarted, and by every key, even one that changes no state; a
    // timer at 0 stays stopped.
    if (e.VoiceCallTimer > 0)
        e.VoiceCallTimer = VoiceWatchdogSeconds;
}

} // namespace kestova
