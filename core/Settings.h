#pragma once
// The viewer's lasting settings: the values of "Kestovac.INI" held in memory,
// and the readers and writers of the file's sections. Every value is named
// after its key. A freshly constructed ViewerSettings holds the defaults, the
// same values a missing file gives.

#include "core/IniFile.h"
#include "core/MultiPortSource.h"
#include "core/ZmpLoginSettings.h"

#include <cstdint>
#include <string>

namespace kestova {

// Font style members, combined as bits.
enum FontStyle : uint8_t {
    fsBold = 0x01,
    fsItalic = 0x02,
    fsUnderline = 0x04,
    fsStrikeOut = 0x08,
};
using FontStyles = uint8_t;

// A font as plain data; the windows turn it into a real font.
struct FontSpec {
    int32_t Color = 0;       // system colour value
    int16_t Height = -12;    // negative: character height in pixels
    int16_t Size = 0;        // point size (the printer font)
    std::string Name;        // face name
    FontStyles Style = 0;
    bool FixedPitch = false;

    bool operator==(const FontSpec&) const = default;
};

struct ViewerSettings {
    // Not stored: set by LoadSettings to the data folder's phone book.
    std::string PhoneBookFile;

    // [System]
    std::string Load1;  // text 60
    std::string Load2;  // text 60

    // [QuartoTerminal]. ColorOnline, HeightOnline, NameOnline and StyleOnline
    // are held in OnlineFont, the ...View keys in ViewFont.
    FontSpec OnlineFont{0, -12, 0, "Terminal", 0, true};
    FontSpec ViewFont{0, -12, 0, "Terminal", 0, true};
    int16_t ScreenTop = 0, ScreenLeft = 0, ScreenHeight = 480, ScreenWidth = 640;
    int16_t ShortDisplayTop = 0, ShortDisplayLeft = 0, ShortDisplayHeight = 480, ShortDisplayWidth = 640;
    int16_t RepMonTop = 0, RepMonLeft = 0, RepMonHeight = 212, RepMonWidth = 612;
    int16_t BehaviorScreenTop = 100, BehaviorScreenLeft = 0, BehaviorScreenHeight = 440, BehaviorScreenWidth = 200;
    bool BehaviorBringToFront = true;
    bool PlaySound = true;
    int16_t BehaviorAlarmValue = 80;
    bool BehaviorValLimited = true;
    int16_t PopUpScreenTop = 100, PopUpScreenLeft = 0, PopUpScreenHeight = 440, PopUpScreenWidth = 200;
    bool PopUpBringToFront = true;
    bool ShowKestova = true;

    // [QuartoPrinter]. PSizeN and PStyle are held in PrinterFont, whose face
    // name is PNameN.
    std::string PrinterName;  // text 80
    bool DirectPrint = true;
    std::string PNameN = "Courier 10cpi";  // text 40
    std::string PNameW = "Courier 17cpi";  // text 40
    int16_t LinesPerPage = 72;
    bool CutLongLines = false;
    int16_t CharsPerLine = 80;
    FontSpec PrinterFont{0, -12, 12, "Courier 10cpi", 0, false};

    // [Port]. ComPortName is the key ComPort1.
    std::string ComPortName = "COM1";  // text 8, upper case
    int32_t BaudRate1 = 1200;
    uint8_t Parity1 = 0;  // 0 none, 1 odd, 2 even
    uint8_t DataBits1 = 8;
    uint8_t StopBits1 = 1;
    std::string IPAddress;          // text 60
    std::string IpPort = "telnet";  // text 20
    std::string Device;             // text 255
    std::string DeviceTapi;         // text 255
    bool D44ReportsViaIp = false;
    std::string IpUsername;         // text 8
    std::string IpUserpassword;     // text 8, plain in memory
    std::string IpUserLDEV = "10010";  // text 8

    // [Flow control]
    uint8_t XonChar1 = 17;
    uint8_t XoffChar1 = 19;

    // [Preferences]. The eight colour keys live in Advars().
    bool Compress = true;
    bool ZippedReports = false;
    bool Halvik = false;
    bool DoublePaging = false;
    std::string MMCUserid;    // text 255
    std::string MMCPassword;  // text 255, plain in memory
    int16_t DeactivateTrigger = 0;
    int16_t DoublePagingExecuteVia = 0;
    int32_t DeactivateValue = 0;
    int32_t ActivateValue = 0;
    bool RepmonActive = false;
    bool ShortDisplayInOnline = false;
    bool Color = true;
    bool WarningSound = true;
    bool DefaultFilter = false;
    bool PopUpFlag = true;
    bool NonUrgentFlag = false;
    bool LowUrgentFlag = false;
    bool InCharUseHeap = true;  // always TRUE
    bool ConfirmClose = true;
    bool UseMulti = false;
    bool CopyWith00 = false;
    bool ShowWith00 = false;
    bool FlatFileFlag = false;
    uint8_t FlatFileDoW = 2;  // 1 Sunday .. 7 Saturday
    uint8_t FlatFileTOD = 2;  // hour 0..23
    std::string DeFragTime = "0405";  // text 7, hhmm
    bool DeFragOn = true;
    std::string F6Dir;  // text 255
    bool NewN7Type = true;
    bool AllowExternal = false;
    bool SupportServer = false;
    bool AlarmCtrActive = false;
    bool ServerFiltered = false;
    bool ServerActive = false;
    bool SecurityActive = false;
    bool CalloutOnAnyReport = false;
    bool Hourlyrep8362GSM = false;
    bool BehaviorValues = false;
    int16_t ServerPort = 23;
    std::string KestovaName;          // text 255
    std::string LocalDrives = "CDE";  // text 20
    std::string Help_RRN_location;
    std::string FirefoxLocation = "/usr/bin/firefox";
    std::string IExploreLocation = "/usr/bin/xdg-open";

    // [CallOut]
    bool DoVoiceCallOut = true;
    bool SendToOtherPC = false;
    bool VoiceCallBoth = false;
    bool DoEmails = true;
    bool DoPaging = false;
    bool CalloutAlarmListActive = false;
    bool HelpDeskAlways = true;
    bool EmailViaDun = true;
    bool ModemSharedEmail = true;
    bool ModemSharedVoice = true;
    bool ModemSharedToOtherPC = false;
    std::string ExchangeName;
    std::string EmailServer;
    std::string OwnEmailAddress;
    std::string HelpDeskEmailAddress;
    std::string AdditionalEmailDests;
    std::string CompressedEMail;
    bool SMSShortFlag = false;
    std::string SMSDeviceName;  // text 255
    uint8_t NbrAttemptPerNbr = 3;
    int16_t TimeBetweenCalls = 60;
    uint8_t NbrAttemptsToConnectToOtherPC = 3;
    int16_t TimeBetweenCallToOtherPC = 60;
    std::string SendToOtherPcNumber;
    bool SendToOtherPCScheduled = false;
    uint8_t PagerDelay = 6;
    std::string PagerCallNumber;
    std::string PagerId;
    bool ModemSharedPager = true;

    // [MultiPort]
    bool AllowAckn = true;
    int16_t ZMP_Process = 0;
    ZmpLoginSettings ZmpLogin;
    bool CreateDebugWindows = false;
    int16_t MultiPortHeight = 412;
    std::string CallOverFlowDir;
    bool ReleaseSLIFConn = false;
    TMultiPortSources MultiPortSources{};

    bool operator==(const ViewerSettings&) const = default;
};

// True for 1200, 2400, 4800, 9600, 19200, 38400, 57600 and 115200 and for the
// nine rates above each (1201..1209 and so on).
bool IsValidBaud(int32_t rate);
// "COM" and a digit or A, B, C; or "COM" and two digits (ports 00..99).
bool IsValidComName(const std::string& name);

// "BOLD", "ITALIC", "UNDERLINE"; any other word (lower case too) is strike-out.
FontStyle FontStyleFromText(const std::string& word);
FontStyle PrinterStyleFromText(const std::string& word);
// "BOLD,ITALIC,UNDERLINE,STRIKEOUT" with the members present; "" for none.
std::string FontStyleListToText(FontStyles style);
// Words split at blanks and commas, each mapped by FontStyleFromText.
FontStyles FontStyleListFromText(const std::string& text);

// The settings file and its section readers and writers. Readers read every
// key of their section with its default and never write; writers write every
// key of their section in the fixed order and return false when any write
// failed (the values in memory stay as they are).
class ViewerSettingsFile {
public:
    explicit ViewerSettingsFile(ViewerSettings& values) : values_(values) {}

    ViewerSettings& Values() { return values_; }

    // Points SettingsIni at dataDir's "Kestovac.INI" (an existing file of
    // that name in any letter case), sets PhoneBookFile and reads every
    // section. Writes nothing. A file that is there but does not read leaves
    // every value as it was and is noted in the error text.
    void LoadSettings(const std::string& dataDir);
    // Reads [Preferences]. The form with a folder first chooses that folder's
    // settings file when none has been chosen yet (start-up, while the data
    // folder is still the program folder).
    void ReadPreferences(const std::string& programOrDataDir);
    void ReadPreferences();
    // Sets InCharUseHeap, then writes [Preferences].
    bool WritePreferences();

    void ReadSystemSection();
    void ReadTerminalSection();
    bool WriteTerminalSection();
    void ReadPrinterSection();
    bool WritePrinterSection();
    void ReadPortSection();
    bool WritePortSection();
    void ReadFlowControlSection();
    void ReadObservationSection();
    void ReadCallOutSection();
    bool WriteCallOutSection();
    void ReadMultiPortSection();
    bool WriteMultiPortSection();

    TIniFile SettingsIni;

private:
    void UseFileIn(const std::string& dir);

    ViewerSettings& values_;
};

} // namespace kestova
