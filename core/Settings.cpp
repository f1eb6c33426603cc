#include "core/Settings.h"

#include "core/Advars.h"
#include "platform/Paths.h"
#include "platform/ProtectedText.h"

#include <cstdio>
#include <exception>
#include <iterator>

namespace kestova {

namespace {

const char* const kFileName = "Kestovac.INI";
const char* const kPhoneBookName = "Kestova.Pb";
const char* const kParityWords = "NONE|ODD|EVEN";

// Longest value the settings file hands back; a longer protected password
// could not be read again.
constexpr std::size_t kMaxStoredValue = 254;

std::string Cut(std::string text, std::size_t width)
{
    if (text.size() > width)
        text.resize(width);
    return text;
}

std::string SourceNumber(int n)
{
    char buffer[3];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

// Typed reads with the key's width applied.
class Reader {
public:
    Reader(TIniFile& ini, const char* section) : ini_(ini) { ini_.SetSection(section); }

    std::string Text(const std::string& key, const std::string& def, std::size_t width)
    {
        return Cut(ini_.ReadString(key, def), width);
    }
    std::string Text(const std::string& key, const std::string& def = {}) { return ini_.ReadString(key, def); }
    bool Flag(const std::string& key, bool def) { return ini_.ReadBool(key, def); }
    uint8_t Byte(const std::string& key, uint8_t def) { return ini_.ReadByte(key, def); }
    int16_t Int16(const std::string& key, int16_t def) { return ini_.ReadSmallInt(key, def); }
    int32_t Int32(const std::string& key, int32_t def) { return ini_.ReadLongInt(key, def); }
    // Held as a byte; the file may hold any 16-bit number.
    uint8_t LowByte(const std::string& key, uint8_t def)
    {
        return static_cast<uint8_t>(ini_.ReadSmallInt(key, def));
    }
    FontStyles Style(const std::string& key) { return FontStyleListFromText(ini_.ReadString(key, "")); }

    // A plain value from an older file is taken as it is; one that cannot be
    // unprotected (another key, damaged) counts as missing.
    std::string Secret(const std::string& key, const std::string& def, std::size_t width)
    {
        bool ok = false;
        std::string plain = UnprotectSecret(ini_.ReadString(key, def), &ok);
        if (!ok)
            plain = def;
        return Cut(std::move(plain), width);
    }

    void Font(const std::string& suffix, FontSpec& font)
    {
        font.Color = Int32("Color" + suffix, 0);
        font.Height = Int16("Height" + suffix, -12);
        font.Name = Text("Name" + suffix, "Terminal");
        font.Style = Style("Style" + suffix);
        font.FixedPitch = true;
    }

private:
    TIniFile& ini_;
};

// Typed writes that remember whether every one reached the file.
class Writer {
public:
    Writer(TIniFile& ini, const char* section) : ini_(ini) { ini_.SetSection(section); }

    void Text(const std::string& key, const std::string& value) { ini_.WriteString(key, value); Check(); }
    void Upper(const std::string& key, const std::string& value) { ini_.WriteUpperString(key, value); Check(); }
    void Flag(const std::string& key, bool value) { ini_.WriteBool(key, value); Check(); }
    void Number(const std::string& key, int32_t value) { ini_.WriteInteger(key, value); Check(); }
    void Word(const std::string& key, const std::string& list, uint8_t position)
    {
        ini_.WriteWord(key, list, position);
        Check();
    }
    void Style(const std::string& key, FontStyles style) { Text(key, FontStyleListToText(style)); }

    // Never in the clear: without a key, or when the protected form would be
    // too long to read back, the stored value stays as it is.
    void Secret(const std::string& key, const std::string& plain)
    {
        std::string stored;
        try {
            stored = ProtectSecret(plain);
        } catch (const std::exception&) {
            ok_ = false;
            return;
        }
        if (stored.size() > kMaxStoredValue) {
            ok_ = false;
            return;
        }
        Text(key, stored);
    }

    void Font(const std::string& suffix, const FontSpec& font)
    {
        Number("Color" + suffix, font.Color);
        Number("Height" + suffix, font.Height);
        Text("Name" + suffix, font.Name);
        Style("Style" + suffix, font.Style);
    }

    bool Ok() const { return ok_; }

private:
    void Check() { ok_ = ok_ && ini_.LastWriteOk(); }

    TIniFile& ini_;
    bool ok_ = true;
};

struct ColourKey {
    const char* key;
    uint8_t AdvarsState::*value;
    uint8_t def;
};

// Table order of [Preferences].
const ColourKey kColourKeys[8] = {
    {"FontFgColor", &AdvarsState::FontFgColor, 0},
    {"FontBgColor", &AdvarsState::FontBgColor, 15},
    {"FontFgColorLowUrg", &AdvarsState::LowFgColor, 0},
    {"FontBgColorLowUrg", &AdvarsState::LowBgColor, 7},
    {"FontFgColorNonUrg", &AdvarsState::NonUrgentFgColor, 15},
    {"FontBgColorNonUrg", &AdvarsState::NonUrgentBgColor, 12},
    {"FontFgColorUrg", &AdvarsState::UrgentFgColor, 15},
    {"FontBgColorUrg", &AdvarsState::UrgentBgColor, 9},
};

} // namespace

bool IsValidBaud(int32_t rate)
{
    switch (rate / 10) {
    case 120: case 240: case 480: case 960: case 1920: case 3840: case 5760: case 11520:
        return true;
    default:
        return false;
    }
}

bool IsValidComName(const std::string& name)
{
    if (name.size() < 4 || name.size() > 5 || name.compare(0, 3, "COM") != 0)
        return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.size() == 4)
        return digit(name[3]) || name[3] == 'A' || name[3] == 'B' || name[3] == 'C';
    // Two digits always make 00..99.
    return digit(name[3]) && digit(name[4]);
}

FontStyle FontStyleFromText(const std::string& word)
{
    if (word == "BOLD")
        return fsBold;
    if (word == "ITALIC")
        return fsItalic;
    if (word == "UNDERLINE")
        return fsUnderline;
    return fsStrikeOut;
}

FontStyle PrinterStyleFromText(const std::string& word)
{
    return FontStyleFromText(word);
}

std::string FontStyleListToText(FontStyles style)
{
    static const struct {
        FontStyle member;
        const char* word;
    } kWords[] = {{fsBold, "BOLD"}, {fsItalic, "ITALIC"}, {fsUnderline, "UNDERLINE"}, {fsStrikeOut, "STRIKEOUT"}};
    std::string text;
    for (const auto& w : kWords) {
        if (style & w.member) {
            text += w.word;
            text += ',';
        }
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

FontStyles FontStyleListFromText(const std::string& text)
{
    FontStyles style = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of(" ,", i);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > i)
            style |= FontStyleFromText(text.substr(i, stop - i));
        i = stop + 1;
    }
    return style;
}

void ViewerSettingsFile::UseFileIn(const std::string& dir)
{
    // Start-up copies the file under another spelling; use whichever exists.
    const std::string folder = IncludeTrailingSlash(dir);
    SettingsIni.SetFileName(FindPathNoCase(folder, kFileName).value_or(folder + kFileName));
}

void ViewerSettingsFile::LoadSettings(const std::string& dataDir)
{
    UseFileIn(dataDir);
    values_.PhoneBookFile = IncludeTrailingSlash(dataDir) + kPhoneBookName;
    ReadSystemSection();
    ReadTerminalSection();
    ReadPrinterSection();
    ReadPortSection();
    ReadFlowControlSection();
    ReadPreferences();
    ReadObservationSection();
    ReadCallOutSection();
    ReadMultiPortSection();
}

void ViewerSettingsFile::ReadSystemSection()
{
    Reader r(SettingsIni, "System");
    values_.Load1 = r.Text("Load1", "", 60);
    values_.Load2 = r.Text("Load2", "", 60);
}

void ViewerSettingsFile::ReadTerminalSection()
{
    ViewerSettings& v = values_;
    Reader r(SettingsIni, "QuartoTerminal");
    r.Font("Online", v.OnlineFont);
    r.Font("View", v.ViewFont);
    v.ScreenTop = r.Int16("ScreenTop", 0);
    v.ScreenLeft = r.Int16("ScreenLeft", 0);
    v.ScreenHeight = r.Int16("ScreenHeight", 480);
    v.ScreenWidth = r.Int16("ScreenWidth", 640);
    v.ShortDisplayTop = r.Int16("ShortDisplayTop", 0);
    v.ShortDisplayLeft = r.Int16("ShortDisplayLeft", 0);
    v.ShortDisplayHeight = r.Int16("ShortDisplayHeight", 480);
    v.ShortDisplayWidth = r.Int16("ShortDisplayWidth", 640);
    v.RepMonTop = r.Int16("RepMonTop", 0);
    v.RepMonLeft = r.Int16("RepMonLeft", 0);
    v.RepMonHeight = r.Int16("RepMonHeight", 212);
    v.RepMonWidth = r.Int16("RepMonWidth", 612);
    v.BehaviorScreenTop = r.Int16("BehaviorScreenTop", 100);
    v.BehaviorScreenLeft = r.Int16("BehaviorScreenLeft", 0);
    v.BehaviorScreenHeight = r.Int16("BehaviorScreenHeight", 440);
    v.BehaviorScreenWidth = r.Int16("BehaviorScreenWidth", 200);
    v.BehaviorBringToFront = r.Flag("BehaviorBringToFront", true);
    v.PlaySound = r.Flag("PlaySound", true);
    v.BehaviorAlarmValue = r.Int16("BehaviorAlarmValue", 80);
    if (v.BehaviorAlarmValue < 50)
        v.BehaviorAlarmValue = 80;
    v.BehaviorValLimited = r.Flag("BehaviorValLimited", true);
    v.PopUpScreenTop = r.Int16("PopUpScreenTop", 100);
    v.PopUpScreenLeft = r.Int16("PopUpScreenLeft", 0);
    v.PopUpScreenHeight = r.Int16("PopUpScreenHeight", 440);
    v.PopUpScreenWidth = r.Int16("PopUpScreenWidth", 200);
    v.PopUpBringToFront = r.Flag("PopUpBringToFront", true);
    v.ShowKestova = r.Flag("ShowKestova", true);
}

bool ViewerSettingsFile::WriteTerminalSection()
{
    const ViewerSettings& v = values_;
    Writer w(SettingsIni, "QuartoTerminal");
    w.Font("Online", v.OnlineFont);
    w.Font("View", v.ViewFont);
    w.Number("ScreenTop", v.ScreenTop);
    w.Number("ScreenLeft", v.ScreenLeft);
    w.Number("ScreenHeight", v.ScreenHeight);
    w.Number("ScreenWidth", v.ScreenWidth);
    w.Number("ShortDisplayTop", v.ShortDisplayTop);
    w.Number("ShortDisplayLeft", v.ShortDisplayLeft);
    w.Number("ShortDisplayHeight", v.ShortDisplayHeight);
    w.Number("ShortDisplayWidth", v.ShortDisplayWidth);
    w.Number("RepMonTop", v.RepMonTop);
    w.Number("RepMonLeft", v.RepMonLeft);
    w.Number("RepMonHeight", v.RepMonHeight);
    w.Number("RepMonWidth", v.RepMonWidth);
    w.Number("BehaviorScreenTop", v.BehaviorScreenTop);
    w.Number("BehaviorScreenLeft", v.BehaviorScreenLeft);
    w.Number("BehaviorScreenHeight", v.BehaviorScreenHeight);
    w.Number("BehaviorScreenWidth", v.BehaviorScreenWidth);
    w.Flag("BehaviorBringToFront", v.BehaviorBringToFront);
    w.Flag("PlaySound", v.PlaySound);
    w.Number("BehaviorAlarmValue", v.BehaviorAlarmValue);
    w.Flag("BehaviorValLimited", v.BehaviorValLimited);
    w.Number("PopUpScreenTop", v.PopUpScreenTop);
    w.Number("PopUpScreenLeft", v.PopUpScreenLeft);
    w.Number("PopUpScreenHeight", v.PopUpScreenHeight);
    w.Number("PopUpScreenWidth", v.PopUpScreenWidth);
    w.Flag("PopUpBringToFront", v.PopUpBringToFront);
    w.Flag("ShowKestova", v.ShowKestova);
    return w.Ok();
}

void ViewerSettingsFile::ReadPrinterSection()
{
    ViewerSettings& v = values_;
    Reader r(SettingsIni, "QuartoPrinter");
    v.PrinterName = r.Text("PrinterName", "", 80);
    v.DirectPrint = r.Flag("DirectPrint", true);
    v.PNameN = r.Text("PNameN", "Courier 10cpi", 40);
    v.PNameW = r.Text("PNameW", "Courier 17cpi", 40);
    v.PrinterFont.Size = r.Int16("PSizeN", 12);
    v.LinesPerPage = r.Int16("LinesPerPage", 72);
    v.CutLongLines = r.Flag("CutLongLines", false);
    v.CharsPerLine = r.Int16("CharsPerLine", 80);
    v.PrinterFont.Style = r.Style("PStyle");
    v.PrinterFont.Name = v.PNameN;
}

bool ViewerSettingsFile::WritePrinterSection()
{
    const ViewerSettings& v = values_;
    Writer w(SettingsIni, "QuartoPrinter");
    w.Text("PrinterName", v.PrinterName);
    w.Flag("DirectPrint", v.DirectPrint);
    w.Text("PNameN", v.PNameN);
    w.Text("PNameW", v.PNameW);
    w.Number("PSizeN", v.PrinterFont.Size);
    w.Number("LinesPerPage", v.LinesPerPage);
    w.Flag("CutLongLines", v.CutLongLines);
    w.Number("CharsPerLine", v.CharsPerLine);
    w.Style("PStyle", v.PrinterFont.Style);
    return w.Ok();
}

void ViewerSettingsFile::ReadPortSection()
{
    ViewerSettings& v = values_;
    Reader r(SettingsIni, "Port");
    v.ComPortName = SettingsIni.ReadUpperString("ComPort1", "COM1");
    if (!IsValidComName(v.ComPortName))
        v.ComPortName = "COM1";
    v.BaudRate1 = r.Int32("BaudRate1", 1200);
    if (!IsValidBaud(v.BaudRate1))
        v.BaudRate1 = 1200;
    v.Parity1 = SettingsIni.ReadListIndex("Parity1", kParityWords, 0);
    v.DataBits1 = r.Byte("DataBits1", 8);
    if (v.DataBits1 < 7 || v.DataBits1 > 8)
        v.DataBits1 = 8;
    v.StopBits1 = r.Byte("StopBits1", 1);
    if (v.StopBits1 < 1 || v.StopBits1 > 2)
        v.StopBits1 = 1;
    v.IPAddress = r.Text("IPAddress", "", 60);
    v.IpPort = r.Text("IpPort", "telnet", 20);
    v.Device = r.Text("Device", "", 255);
    v.DeviceTapi = r.Text("DeviceTapi", "", 255);
    v.D44ReportsViaIp = r.Flag("D44ReportsViaIp", false);
    v.IpUsername = r.Text("IpUsername", "", 8);
    v.IpUserpassword = r.Secret("IpUserpassword", "", 8);
    v.IpUserLDEV = r.Text("IpUserLDEV", "10010", 8);
}

bool ViewerSettingsFile::WritePortSection()
{
    const ViewerSettings& v = values_;
    Writer w(SettingsIni, "Port");
    w.Upper("ComPort1", v.ComPortName);
    w.Number("BaudRate1", v.BaudRate1);
    w.Word("Parity1", kParityWords, v.Parity1);
    w.Number("DataBits1", v.DataBits1);
    w.Number("StopBits1", v.StopBits1);
    w.Text("IPAddress", v.IPAddress);
    w.Text("IpPort", v.IpPort);
    w.Text("Device", v.Device);
    w.Text("DeviceTapi", v.DeviceTapi);
    w.Flag("D44ReportsViaIp", v.D44ReportsViaIp);
    w.Text("IpUsername", v.IpUsername);
    w.Secret("IpUserpassword", v.IpUserpassword);
    w.Text("IpUserLDEV", v.IpUserLDEV);
    return w.Ok();
}

void ViewerSettingsFile::ReadFlowControlSection()
{
    Reader r(SettingsIni, "Flow control");
    values_.XonChar1 = r.Byte("XonChar1", 17);
    values_.XoffChar1 = r.Byte("XoffChar1", 19);
}

void ViewerSettingsFile::ReadObservationSection()
{
    SettingsIni.SetSection("Observation");
}

void ViewerSettingsFile::ReadPreferences(const std::string& programOrDataDir)
{
    if (SettingsIni.GetFileName().empty())
        UseFileIn(programOrDataDir);
    ReadPreferences();
}

void ViewerSettingsFile::ReadPreferences()
{
    ViewerSettings& v = values_;
    Reader r(SettingsIni, "Preferences");
    v.Compress = r.Flag("Compress", true);
    v.ZippedReports = r.Flag("ZippedReports", false);
    v.Halvik = r.Flag("Halvik", false);
    v.DoublePaging = r.Flag("DoublePaging", false);
    v.MMCUserid = r.Text("MMCUserid", "", 255);
    v.MMCPassword = r.Secret("MMCPassword", "", 255);
    v.DeactivateTrigger = r.Int16("DeactivateTrigger", 0);
    v.DoublePagingExecuteVia = r.Int16("DoublePagingExecuteVia", 0);
    v.DeactivateValue = r.Int32("DeactivateValue", 0);
    v.ActivateValue = r.Int32("ActivateValue", 0);
    v.RepmonActive = r.Flag("RepmonActive", false);
    v.ShortDisplayInOnline = r.Flag("ShortDisplayInOnline", false);
    v.Color = r.Flag("Color", true);

    // Equal text and background colours would hide the text: the whole set
    // falls back to the defaults.
    AdvarsState& a = Advars();
    const ColourKey& fg = kColourKeys[0];
    const ColourKey& bg = kColourKeys[1];
    a.*fg.value = r.LowByte(fg.key, fg.def);
    a.*bg.value = r.LowByte(bg.key, bg.def);
    if (a.*fg.value == a.*bg.value) {
        for (const ColourKey& c : kColourKeys)
            a.*c.value = c.def;
    } else {
        for (std::size_t i = 2; i < std::size(kColourKeys); ++i)
            a.*kColourKeys[i].value = r.LowByte(kColourKeys[i].key, kColourKeys[i].def);
    }

    v.WarningSound = r.Flag("WarningSound", true);
    v.DefaultFilter = r.Flag("DefaultFilter", false);
    v.PopUpFlag = r.Flag("PopUpFlag", true);
    v.NonUrgentFlag = r.Flag("NonUrgentFlag", false);
    v.LowUrgentFlag = r.Flag("LowUrgentFlag", false);
    r.Flag("InCharUseHeap", true);
    v.InCharUseHeap = true;  // the main port always takes characters through its line list
    v.ConfirmClose = r.Flag("ConfirmClose", true);
    v.UseMulti = r.Flag("UseMulti", false);
    v.CopyWith00 = r.Flag("CopyWith00", false);
    v.ShowWith00 = r.Flag("ShowWith00", false);
    v.FlatFileFlag = r.Flag("FlatFileFlag", false);
    v.FlatFileDoW = r.LowByte("FlatFileDoW", 2);
    v.FlatFileTOD = r.LowByte("FlatFileTOD", 2);
    v.DeFragTime = r.Text("DeFragTime", "0405", 7);
    v.DeFragOn = r.Flag("DeFragOn", true);
    v.F6Dir = r.Text("F6Dir", "", 255);
    v.NewN7Type = r.Flag("NewN7Type", true);
    v.AllowExternal = r.Flag("AllowExternal", false);
    v.SupportServer = r.Flag("SupportServer", false);
    v.AlarmCtrActive = r.Flag("AlarmCtrActive", false);
    v.ServerFiltered = r.Flag("ServerFiltered", false);
    v.ServerActive = r.Flag("ServerActive", false);
    v.SecurityActive = r.Flag("SecurityActive", false);
    v.CalloutOnAnyReport = r.Flag("CalloutOnAnyReport", false);
    v.Hourlyrep8362GSM = r.Flag("Hourlyrep8362GSM", false);
    v.BehaviorValues = r.Flag("BehaviorValues", false);
    v.ServerPort = r.Int16("ServerPort", 23);
    v.KestovaName = r.Text("KestovaName", "", 255);
    v.LocalDrives = r.Text("LocalDrives", "CDE", 20);
    v.Help_RRN_location = r.Text("Help_RRN_location");
    v.FirefoxLocation = r.Text("FirefoxLocation", "/usr/bin/firefox");
    v.IExploreLocation = r.Text("IExploreLocation", "/usr/bin/xdg-open");
}

bool ViewerSettingsFile::WritePreferences()
{
    ViewerSettings& v = values_;
    v.InCharUseHeap = true;
    Writer w(SettingsIni, "Preferences");
    w.Flag("Compress", v.Compress);
    w.Flag("ZippedReports", v.ZippedReports);
    w.Flag("Halvik", v.Halvik);
    w.Flag("DoublePaging", v.DoublePaging);
    w.Text("MMCUserid", v.MMCUserid);
    w.Secret("MMCPassword", v.MMCPassword);
    w.Number("DeactivateTrigger", v.DeactivateTrigger);
    w.Number("DoublePagingExecuteVia", v.DoublePagingExecuteVia);
    w.Number("DeactivateValue", v.DeactivateValue);
    w.Number("ActivateValue", v.ActivateValue);
    w.Flag("RepmonActive", v.RepmonActive);
    w.Flag("ShortDisplayInOnline", v.ShortDisplayInOnline);
    w.Flag("Color", v.Color);
    const AdvarsState& a = Advars();
    for (const ColourKey& c : kColourKeys)
        w.Number(c.key, a.*c.value);
    w.Flag("WarningSound", v.WarningSound);
    w.Flag("DefaultFilter", v.DefaultFilter);
    w.Flag("PopUpFlag", v.PopUpFlag);
    w.Flag("NonUrgentFlag", v.NonUrgentFlag);
    w.Flag("LowUrgentFlag", v.LowUrgentFlag);
    w.Flag("InCharUseHeap", v.InCharUseHeap);
    w.Flag("ConfirmClose", v.ConfirmClose);
    w.Flag("UseMulti", v.UseMulti);
    w.Flag("CopyWith00", v.CopyWith00);
    w.Flag("ShowWith00", v.ShowWith00);
    w.Flag("FlatFileFlag", v.FlatFileFlag);
    w.Number("FlatFileDoW", v.FlatFileDoW);
    w.Number("FlatFileTOD", v.FlatFileTOD);
    w.Text("DeFragTime", v.DeFragTime);
    w.Flag("DeFragOn", v.DeFragOn);
    w.Text("F6Dir", v.F6Dir);
    w.Flag("NewN7Type", v.NewN7Type);
    w.Flag("AllowExternal", v.AllowExternal);
    w.Flag("SupportServer", v.SupportServer);
    w.Flag("AlarmCtrActive", v.AlarmCtrActive);
    w.Flag("ServerFiltered", v.ServerFiltered);
    w.Flag("ServerActive", v.ServerActive);
    w.Flag("SecurityActive", v.SecurityActive);
    w.Flag("CalloutOnAnyReport", v.CalloutOnAnyReport);
    w.Flag("Hourlyrep8362GSM", v.Hourlyrep8362GSM);
    w.Flag("BehaviorValues", v.BehaviorValues);
    w.Number("ServerPort", v.ServerPort);
    w.Text("KestovaName", v.KestovaName);
    w.Text("LocalDrives", v.LocalDrives);
    w.Text("Help_RRN_location", v.Help_RRN_location);
    w.Text("FirefoxLocation", v.FirefoxLocation);
    w.Text("IExploreLocation", v.IExploreLocation);
    return w.Ok();
}

void ViewerSettingsFile::ReadCallOutSection()
{
    ViewerSettings& v = values_;
    Reader r(SettingsIni, "CallOut");
    v.DoVoiceCallOut = r.Flag("DoVoiceCallOut", true);
    v.SendToOtherPC = r.Flag("SendToOtherPC", false);
    v.VoiceCallBoth = r.Flag("VoiceCallBoth", false);
    v.DoEmails = r.Flag("DoEmails", true);
    v.DoPaging = r.Flag("DoPaging", false);
    v.CalloutAlarmListActive = r.Flag("CalloutAlarmListActive", false);
    v.HelpDeskAlways = r.Flag("HelpDeskAlways", true);
    v.EmailViaDun = r.Flag("EmailViaDun", true);
    v.ModemSharedEmail = r.Flag("ModemSharedEmail", true);
    v.ModemSharedVoice = r.Flag("ModemSharedVoice", true);
    v.ModemSharedToOtherPC = r.Flag("ModemSharedToOtherPC", false);
    v.ExchangeName = r.Text("ExchangeName");
    v.EmailServer = r.Text("EmailServer");
    v.OwnEmailAddress = r.Text("OwnEmailAddress");
    v.HelpDeskEmailAddress = r.Text("HelpDeskEmailAddress");
    v.AdditionalEmailDests = r.Text("AdditionalEmailDests");
    v.CompressedEMail = r.Text("CompressedEMail");
    v.SMSShortFlag = r.Flag("SMSShortFlag", false);
    v.SMSDeviceName = r.Text("SMSDeviceName", "", 255);
    v.NbrAttemptPerNbr = r.Byte("NbrAttemptPerNbr", 3);
    v.TimeBetweenCalls = r.Int16("TimeBetweenCalls", 60);
    v.NbrAttemptsToConnectToOtherPC = r.Byte("NbrAttemptsToConnectToOtherPC", 3);
    v.TimeBetweenCallToOtherPC = r.Int16("TimeBetweenCallToOtherPC", 60);
    v.SendToOtherPcNumber = r.Text("SendToOtherPcNumber");
    v.SendToOtherPCScheduled = r.Flag("SendToOtherPCScheduled", false);
    v.PagerDelay = r.Byte("PagerDelay", 6);
    v.PagerCallNumber = r.Text("PagerCallNumber");
    v.PagerId = r.Text("PagerId");
    v.ModemSharedPager = r.Flag("ModemSharedPager", true);
}

bool ViewerSettingsFile::WriteCallOutSection()
{
    const ViewerSettings& v = values_;
    Writer w(SettingsIni, "CallOut");
    w.Flag("DoVoiceCallOut", v.DoVoiceCallOut);
    w.Flag("SendToOtherPC", v.SendToOtherPC);
    w.Flag("VoiceCallBoth", v.VoiceCallBoth);
    w.Flag("DoEmails", v.DoEmails);
    w.Flag("DoPaging", v.DoPaging);
    w.Flag("CalloutAlarmListActive", v.CalloutAlarmListActive);
    w.Flag("HelpDeskAlways", v.HelpDeskAlways);
    w.Flag("EmailViaDun", v.EmailViaDun);
    w.Flag("ModemSharedEmail", v.ModemSharedEmail);
    w.Flag("ModemSharedVoice", v.ModemSharedVoice);
    w.Flag("ModemSharedToOtherPC", v.ModemSharedToOtherPC);
    w.Text("ExchangeName", v.ExchangeName);
    w.Text("EmailServer", v.EmailServer);
    w.Text("OwnEmailAddress", v.OwnEmailAddress);
    w.Text("HelpDeskEmailAddress", v.HelpDeskEmailAddress);
    w.Text("AdditionalEmailDests", v.AdditionalEmailDests);
    w.Text("CompressedEMail", v.CompressedEMail);
    w.Flag("SMSShortFlag", v.SMSShortFlag);
    w.Text("SMSDeviceName", v.SMSDeviceName);
    w.Number("NbrAttemptPerNbr", v.NbrAttemptPerNbr);
    w.Number("TimeBetweenCalls", v.TimeBetweenCalls);
    w.Number("NbrAttemptsToConnectToOtherPC", v.NbrAttemptsToConnectToOtherPC);
    w.Number("TimeBetweenCallToOtherPC", v.TimeBetweenCallToOtherPC);
    w.Text("SendToOtherPcNumber", v.SendToOtherPcNumber);
    w.Flag("SendToOtherPCScheduled", v.SendToOtherPCScheduled);
    w.Number("PagerDelay", v.PagerDelay);
    w.Text("PagerCallNumber", v.PagerCallNumber);
    w.Text("PagerId", v.PagerId);
    w.Flag("ModemSharedPager", v.ModemSharedPager);
    return w.Ok();
}

void ViewerSettingsFile::ReadMultiPortSection()
{
    ViewerSettings& v = values_;
    Reader r(SettingsIni, "MultiPort");
    v.AllowAckn = r.Flag("AllowAckn", true);
    v.ZMP_Process = r.Int16("ZMP_Process", 0);
    v.ZmpUserid = r.Text("ZmpUserid", "", 8);
    v.ZmpPassword = r.Secret("ZmpPassword", "", 8);
    v.ZmpLdev = r.Text("ZmpLdev", "", 8);
    v.ZmpMonitorPassword = r.Secret("ZmpMonitorPassword", "QZKW", 4);
    v.CreateDebugWindows = r.Flag("CreateDebugWindows", false);
    v.MultiPortHeight = r.Int16("MultiPortHeight", 412);
    v.CallOverFlowDir = r.Text("CallOverFlowDir");
    v.ReleaseSLIFConn = r.Flag("ReleaseSLIFConn", false);
    for (int n = 1; n <= MultiPortSourceCount; ++n) {
        const std::string nn = SourceNumber(n);
        TMultiPortSource& s = v.MultiPortSources[static_cast<std::size_t>(n)];
        s.Active = r.Flag("Socket" + nn + "Active", false);
        s.Address = r.Text("Socket" + nn + "Address");
        s.Port = r.Int16("Socket" + nn + "Port", 23);
        s.LogOn = r.Text("LogOn" + nn);
        s.Zmp = r.Flag("Zmp_" + nn, false);
        s.MMC = r.Flag("MMC_" + nn, false);
    }
}

bool ViewerSettingsFile::WriteMultiPortSection()
{
    const ViewerSettings& v = values_;
    Writer w(SettingsIni, "MultiPort");
    w.Flag("AllowAckn", v.AllowAckn);
    w.Number("ZMP_Process", v.ZMP_Process);
    w.Text("ZmpUserid", v.ZmpUserid);
    w.Secret("ZmpPassword", v.ZmpPassword);
    w.Text("ZmpLdev", v.ZmpLdev);
    w.Secret("ZmpMonitorPassword", v.ZmpMonitorPassword);
    w.Flag("CreateDebugWindows", v.CreateDebugWindows);
    w.Number("MultiPortHeight", v.MultiPortHeight);
    w.Text("CallOverFlowDir", v.CallOverFlowDir);
    w.Flag("ReleaseSLIFConn", v.ReleaseSLIFConn);
    for (int n = 1; n <= MultiPortSourceCount; ++n) {
        const std::string nn = SourceNumber(n);
        const TMultiPortSource& s = v.MultiPortSources[static_cast<std::size_t>(n)];
        w.Flag("Socket" + nn + "Active", s.Active);
        w.Text("Socket" + nn + "Address", s.Address);
        w.Number("Socket" + nn + "Port", s.Port);
        w.Text("LogOn" + nn, s.LogOn);
        w.Flag("Zmp_" + nn, s.Zmp);
        w.Flag("MMC_" + nn, s.MMC);
    }
    return w.Ok();
}

} // namespace kestova
