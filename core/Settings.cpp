/*
 * Loads the viewer's settings file into a ViewerSettings and writes its sections back. Each
 * section's keys are listed once in a template such as TerminalKeys, which runs either through an
 * inikeys::Reader or an inikeys::Writer, so reading and writing share one key order and one set of
 * defaults. LoadSettings points SettingsIni at the file, takes a snapshot, calls every section
 * reader in a fixed order, then restores the snapshot if the ini file reports a read error. The
 * Read methods correct out-of-range values after reading them. The eight colour keys live in the
 * global Advars() state rather than in values_, and are reached through member pointers in
 * kColourKeys.
 */
#include "core/Settings.h"

#include "core/Advars.h"
#include "core/SettingsKeyIo.h"
#include "platform/ErrorLog.h"
#include "platform/Paths.h"

#include <cstring>
#include <exception>
#include <iterator>
#include <stdexcept>

namespace kestova {

namespace {

// UseFileIn looks for this name in any letter case; only when nothing matches is this exact
// spelling used.
const char* const kFileName = "Kestovac.INI";
// Joined to the data folder in LoadSettings; the phone book itself is not opened here.
const char* const kPhoneBookName = "Kestova.Pb";
// Parity1 holds an index into this list, so the file stores the word and memory holds 0, 1 or 2.
const char* const kParityWords = "NONE|ODD|EVEN";

// Ties a [Preferences] key to an AdvarsState member through a member pointer. One table then
// serves reading, writing and the snapshot in LoadSettings.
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

using inikeys::Reader;
using inikeys::Writer;

// The key is read whole and then split into style bits; an absent key gives no bits.
void Style(Reader& r, const std::string& key, FontStyles& v)
{
    std::string text;
    r.Text(key, text);
    v = FontStyleListFromText(text);
}

// For example, fsBold | fsUnderline is written as "BOLD,UNDERLINE".
void Style(Writer& w, const std::string& key, FontStyles v)
{
    w.Text(key, FontStyleListToText(v));
}

// An index past the 16 colours would be painted as another one (16 as 0),
// so it reads as the key's default.
void Colour(Reader& r, const ColourKey& c)
{
    // The reference writes straight into the global state. LowByte keeps only the low 8 bits, so
    // the range check below sees the cut value: 271 becomes 15 and is kept, while 272 becomes 16
    // and takes the default.
    uint8_t& v = Advars().*c.value;
    r.LowByte(c.key, v, c.def);
    if (v > 15)
        v = c.def;
}

// Equal text and background colours would hide the text: the whole set
// falls back to the defaults, and the other six keys are not read.
void Colours(Reader& r)
{
    AdvarsState& a = Advars();
    Colour(r, kColourKeys[0]);
    Colour(r, kColourKeys[1]);
    // Only the normal foreground and background pair is compared. Equal urgency colours are still
    // accepted.
    const bool same = a.*kColourKeys[0].value == a.*kColourKeys[1].value;
    // When the pair matches, the loop starts at 0 so that the two values just read are reset as
    // well. Otherwise it starts at 2, because keys 0 and 1 are already done. For example, 7 and 7
    // give 0 and 15 and then the six other defaults.
    for (std::size_t i = same ? 0 : 2; i < std::size(kColourKeys); ++i) {
        const ColourKey& c = kColourKeys[i];
        if (same)
            a.*c.value = c.def;
        else
            Colour(r, c);
    }
}

// Writes the eight values in table order, as they stand; only the reader checks their range.
void Colours(Writer& w)
{
    const AdvarsState& a = Advars();
    for (const ColourKey& c : kColourKeys)
        w.LowByte(c.key, a.*c.value);
}

// Key names are made by suffix, for example "HeightOnline" and "NameView". Style resolves to the
// Reader or Writer overload according to the type of io.
template <class Io>
void FontKeys(Io& io, const std::string& suffix, FontSpec& font)
{
    io.Int32("Color" + suffix, font.Color, 0);
    io.Int16("Height" + suffix, font.Height, -12);
    io.Text("Name" + suffix, font.Name, "Terminal");
    Style(io, "Style" + suffix, font.Style);
}

// The call order here is the order in which the keys are written. A key added here is both read
// and written, with the default given on its line.
template <class Io>
void TerminalKeys(Io& io, ViewerSettings& v)
{
    FontKeys(io, "Online", v.OnlineFont);
    FontKeys(io, "View", v.ViewFont);
    io.Int16("ScreenTop", v.ScreenTop, 0);
    io.Int16("ScreenLeft", v.ScreenLeft, 0);
    io.Int16("ScreenHeight", v.ScreenHeight, 480);
    io.Int16("ScreenWidth", v.ScreenWidth, 640);
    io.Int16("ShortDisplayTop", v.ShortDisplayTop, 0);
    io.Int16("ShortDisplayLeft", v.ShortDisplayLeft, 0);
    io.Int16("ShortDisplayHeight", v.ShortDisplayHeight, 480);
    io.Int16("ShortDisplayWidth", v.ShortDisplayWidth, 640);
    io.Int16("RepMonTop", v.RepMonTop, 0);
    io.Int16("RepMonLeft", v.RepMonLeft, 0);
    io.Int16("RepMonHeight", v.RepMonHeight, 212);
    io.Int16("RepMonWidth", v.RepMonWidth, 612);
    io.Int16("BehaviorScreenTop", v.BehaviorScreenTop, 100);
    io.Int16("BehaviorScreenLeft", v.BehaviorScreenLeft, 0);
    io.Int16("BehaviorScreenHeight", v.BehaviorScreenHeight, 440);
    io.Int16("BehaviorScreenWidth", v.BehaviorScreenWidth, 200);
    io.Flag("BehaviorBringToFront", v.BehaviorBringToFront, true);
    io.Flag("PlaySound", v.PlaySound, true);
    io.Int16("BehaviorAlarmValue", v.BehaviorAlarmValue, 80);
    io.Flag("BehaviorValLimited", v.BehaviorValLimited, true);
    io.Int16("PopUpScreenTop", v.PopUpScreenTop, 100);
    io.Int16("PopUpScreenLeft", v.PopUpScreenLeft, 0);
    io.Int16("PopUpScreenHeight", v.PopUpScreenHeight, 440);
    io.Int16("PopUpScreenWidth", v.PopUpScreenWidth, 200);
    io.Flag("PopUpBringToFront", v.PopUpBringToFront, true);
    io.Flag("ShowKestova", v.ShowKestova, true);
}

// PSizeN and PStyle go into PrinterFont. The widths 80 and 40 cut texts only on reading; the
// Writer ignores them.
template <class Io>
void PrinterKeys(Io& io, ViewerSettings& v)
{
    io.Text("PrinterName", v.PrinterName, "", 80);
    io.Flag("DirectPrint", v.DirectPrint, true);
    io.Text("PNameN", v.PNameN, "Courier 10cpi", 40);
    io.Text("PNameW", v.PNameW, "Courier 17cpi", 40);
    io.Int16("PSizeN", v.PrinterFont.Size, 12);
    io.Int16("LinesPerPage", v.LinesPerPage, 72);
    io.Flag("CutLongLines", v.CutLongLines, false);
    io.Int16("CharsPerLine", v.CharsPerLine, 80);
    Style(io, "PStyle", v.PrinterFont.Style);
}

// The checks on port name, baud rate and bit counts run in ReadPortSection after this. The Writer
// therefore writes whatever memory holds. IpUserpassword goes through Secret, so the file holds
// its protected form.
template <class Io>
void PortKeys(Io& io, ViewerSettings& v)
{
    io.Upper("ComPort1", v.ComPortName, "COM1");
    io.Int32("BaudRate1", v.BaudRate1, 1200);
    io.Word("Parity1", kParityWords, v.Parity1, 0);
    io.Byte("DataBits1", v.DataBits1, 8);
    io.Byte("StopBits1", v.StopBits1, 1);
    io.Text("IPAddress", v.IPAddress, "", 60);
    io.Text("IpPort", v.IpPort, "telnet", 20);
    io.Text("Device", v.Device, "", 255);
    io.Text("DeviceTapi", v.DeviceTapi, "", 255);
    io.Flag("D44ReportsViaIp", v.D44ReportsViaIp, false);
    io.Text("IpUsername", v.IpUsername, "", 8);
    io.Secret("IpUserpassword", v.IpUserpassword, "", 8);
    io.Text("IpUserLDEV", v.IpUserLDEV, "10010", 8);
}

template <class Io>
void PreferenceKeys(Io& io, ViewerSettings& v)
{
    io.Flag("Compress", v.Compress, true);
    io.Flag("ZippedReports", v.ZippedReports, false);
    io.Flag("Halvik", v.Halvik, false);
    io.Flag("DoublePaging", v.DoublePaging, false);
    io.Text("MMCUserid", v.MMCUserid, "", 255);
    io.Secret("MMCPassword", v.MMCPassword, "", 255);
    io.Int16("DeactivateTrigger", v.DeactivateTrigger, 0);
    io.Int16("DoublePagingExecuteVia", v.DoublePagingExecuteVia, 0);
    io.Int32("DeactivateValue", v.DeactivateValue, 0);
    io.Int32("ActivateValue", v.ActivateValue, 0);
    io.Flag("RepmonActive", v.RepmonActive, false);
    io.Flag("ShortDisplayInOnline", v.ShortDisplayInOnline, false);
    io.Flag("Color", v.Color, true);
    // Placed between "Color" and "WarningSound", so the eight colour keys keep that place in the
    // written section.
    Colours(io);
    io.Flag("WarningSound", v.WarningSound, true);
    io.Flag("DefaultFilter", v.DefaultFilter, false);
    io.Flag("PopUpFlag", v.PopUpFlag, true);
    io.Flag("NonUrgentFlag", v.NonUrgentFlag, false);
    io.Flag("LowUrgentFlag", v.LowUrgentFlag, false);
    io.Flag("InCharUseHeap", v.InCharUseHeap, true);
    io.Flag("ConfirmClose", v.ConfirmClose, true);
    io.Flag("UseMulti", v.UseMulti, false);
    io.Flag("CopyWith00", v.CopyWith00, false);
    io.Flag("ShowWith00", v.ShowWith00, false);
    io.Flag("FlatFileFlag", v.FlatFileFlag, false);
    io.LowByte("FlatFileDoW", v.FlatFileDoW, 2);
    io.LowByte("FlatFileTOD", v.FlatFileTOD, 2);
    io.Text("DeFragTime", v.DeFragTime, "0405", 7);
    io.Flag("DeFragOn", v.DeFragOn, true);
    io.Text("F6Dir", v.F6Dir, "", 255);
    io.Flag("NewN7Type", v.NewN7Type, true);
    io.Flag("AllowExternal", v.AllowExternal, false);
    io.Flag("SupportServer", v.SupportServer, false);
    io.Flag("AlarmCtrActive", v.AlarmCtrActive, false);
    io.Flag("ServerFiltered", v.ServerFiltered, false);
    io.Flag("ServerActive", v.ServerActive, false);
    io.Flag("SecurityActive", v.SecurityActive, false);
    io.Flag("CalloutOnAnyReport", v.CalloutOnAnyReport, false);
    io.Flag("Hourlyrep8362GSM", v.Hourlyrep8362GSM, false);
    io.Flag("BehaviorValues", v.BehaviorValues, false);
    // Read as a port: 70000 would otherwise wrap round to 4464.
    io.Port("ServerPort", v.ServerPort, 23);
    io.Text("KestovaName", v.KestovaName, "", 255);
    io.Text("LocalDrives", v.LocalDrives, "CDE", 20);
    // No default and no width, so any length is taken.
    io.Text("Help_RRN_location", v.Help_RRN_location);
    io.Text("FirefoxLocation", v.FirefoxLocation, "/usr/bin/firefox");
    io.Text("IExploreLocation", v.IExploreLocation, "/usr/bin/xdg-open");
}

// Texts given without a width, such as EmailServer, are taken whole. The counts and delays carry
// no range check.
template <class Io>
void CallOutKeys(Io& io, ViewerSettings& v)
{
    io.Flag("DoVoiceCallOut", v.DoVoiceCallOut, true);
    io.Flag("SendToOtherPC", v.SendToOtherPC, false);
    io.Flag("VoiceCallBoth", v.VoiceCallBoth, false);
    io.Flag("DoEmails", v.DoEmails, true);
    io.Flag("DoPaging", v.DoPaging, false);
    io.Flag("CalloutAlarmListActive", v.CalloutAlarmListActive, false);
    io.Flag("HelpDeskAlways", v.HelpDeskAlways, true);
    io.Flag("EmailViaDun", v.EmailViaDun, true);
    io.Flag("ModemSharedEmail", v.ModemSharedEmail, true);
    io.Flag("ModemSharedVoice", v.ModemSharedVoice, true);
    io.Flag("ModemSharedToOtherPC", v.ModemSharedToOtherPC, false);
    io.Text("ExchangeName", v.ExchangeName);
    io.Text("EmailServer", v.EmailServer);
    io.Text("OwnEmailAddress", v.OwnEmailAddress);
    io.Text("HelpDeskEmailAddress", v.HelpDeskEmailAddress);
    io.Text("AdditionalEmailDests", v.AdditionalEmailDests);
    io.Text("CompressedEMail", v.CompressedEMail);
    io.Flag("SMSShortFlag", v.SMSShortFlag, false);
    io.Text("SMSDeviceName", v.SMSDeviceName, "", 255);
    io.Byte("NbrAttemptPerNbr", v.NbrAttemptPerNbr, 3);
    io.Int16("TimeBetweenCalls", v.TimeBetweenCalls, 60);
    io.Byte("NbrAttemptsToConnectToOtherPC", v.NbrAttemptsToConnectToOtherPC, 3);
    io.Int16("TimeBetweenCallToOtherPC", v.TimeBetweenCallToOtherPC, 60);
    io.Text("SendToOtherPcNumber", v.SendToOtherPcNumber);
    io.Flag("SendToOtherPCScheduled", v.SendToOtherPCScheduled, false);
    io.Byte("PagerDelay", v.PagerDelay, 6);
    io.Text("PagerCallNumber", v.PagerCallNumber);
    io.Text("PagerId", v.PagerId);
    io.Flag("ModemSharedPager", v.ModemSharedPager, true);
}

// The login keys, two of them protected, and the 32 sources' keys come from the shared inikeys
// helpers. The sources are written after every other [MultiPort] key.
template <class Io>
void MultiPortKeys(Io& io, ViewerSettings& v)
{
    io.Flag("AllowAckn", v.AllowAckn, true);
    io.Int16("ZMP_Process", v.ZMP_Process, 0);
    inikeys::ZmpLoginKeys(io, v.ZmpLogin);
    io.Flag("CreateDebugWindows", v.CreateDebugWindows, false);
    io.Int16("MultiPortHeight", v.MultiPortHeight, 412);
    io.Text("CallOverFlowDir", v.CallOverFlowDir);
    io.Flag("ReleaseSLIFConn", v.ReleaseSLIFConn, false);
    inikeys::SourceKeys(io, v.MultiPortSources);
}

} // namespace

// Integer division drops the last digit, so 9601 gives 960 and passes, while 9610 gives 961 and
// fails. A negative rate such as -1200 gives -120 and fails.
bool IsValidBaud(int32_t rate)
{
    switch (rate / 10) {
    case 120: case 240: case 480: case 960: case 1920: case 3840: case 5760: case 11520:
        return true;
    default:
        return false;
    }
}

// The "COM" match is case-sensitive, but PortKeys reads the name upper-cased. "COMB", which
// LoadSettings sets for multi-port use, passes. "COM12" passes; "COM1A" does not.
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

// Exact and case-sensitive. "bold", "STRIKEOUT" or any other non-empty word gives fsStrikeOut.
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

// Printer styles use the same words and the same fallback.
FontStyle PrinterStyleFromText(const std::string& word)
{
    return FontStyleFromText(word);
}

// Words always come out in this fixed order, whatever order the file had.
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
    // Drops the comma left after the last word.
    if (!text.empty())
        text.pop_back();
    return text;
}

// For example, "BOLD, ITALIC" splits at the comma and again at the blank. The empty piece between
// them fails stop > i and is skipped, giving fsBold | fsItalic.
FontStyles FontStyleListFromText(const std::string& text)
{
    FontStyles style = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of(" ,", i);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > i)
            style |= FontStyleFromText(text.substr(i, stop - i));
        // When no separator is left, stop is the size, so i passes it and the loop ends.
        i = stop + 1;
    }
    return style;
}

void ViewerSettingsFile::UseFileIn(const std::string& dir)
{
    // Start-up copies the file under another spelling; use whichever exists.
    const std::string folder = IncludeTrailingSlash(dir);
    // FindPathNoCase yields no value when there is no match. The folder plus kFileName is then
    // used, and that file may not exist yet.
    SettingsIni.SetFileName(FindPathNoCase(folder, kFileName).value_or(folder + kFileName));
    // Operators who may read the file keep reading it after this viewer's
    // rewrite, or their start would stop; its passwords are protected.
    SettingsIni.SetFileMode(0600, 0044);
}

void ViewerSettingsFile::LoadSettings(const std::string& dataDir)
{
    UseFileIn(dataDir);
    values_.PhoneBookFile = IncludeTrailingSlash(dataDir) + kPhoneBookName;
    // Read again while the viewer runs, a file that no longer reads would
    // put every setting back to its default.
    const auto unreadable = [this](int err) {
        RecordException("LoadSettings", std::make_exception_ptr(std::runtime_error("settings file unreadable")),
                        SettingsIni.GetFileName() + ": " + std::strerror(err));
    };
    // Checked before any section is read, so an unreadable file leaves every value unchanged.
    if (const int err = SettingsIni.ReadError()) {
        unreadable(err);
        return;
    }
    // The colours are saved separately because they live in Advars(), not in values_.
    const ViewerSettings before = values_;
    uint8_t coloursBefore[std::size(kColourKeys)];
    for (std::size_t i = 0; i < std::size(kColourKeys); ++i)
        coloursBefore[i] = Advars().*kColourKeys[i].value;
    // The sections are read in file order. The UseMulti override must follow ReadPreferences,
    // which sets UseMulti.
    ReadSystemSection();
    ReadTerminalSection();
    ReadPrinterSection();
    ReadPortSection();
    ReadFlowControlSection();
    ReadPreferences();
    ReadObservationSection();
    ReadCallOutSection();
    ReadMultiPortSection();
    // With the multi-port intake on there is no main port, whatever port
    // the file still names from before; a read again while it runs must
    // not bring that port back.
    if (values_.UseMulti)
        values_.ComPortName = "COMB";
    // A read that failed part way gave defaults for what followed it.
    if (const int err = SettingsIni.ReadError()) {
        // Restores values_ and the eight colours together, so no mix of old values and defaults
        // remains.
        values_ = before;
        for (std::size_t i = 0; i < std::size(kColourKeys); ++i)
            Advars().*kColourKeys[i].value = coloursBefore[i];
        unreadable(err);
    }
}

void ViewerSettingsFile::ReadSystemSection()
{
    // The two texts are cut to 60 characters.
    Reader r(SettingsIni, "System");
    r.Text("Load1", values_.Load1, "", 60);
    r.Text("Load2", values_.Load2, "", 60);
}

void ViewerSettingsFile::ReadTerminalSection()
{
    Reader r(SettingsIni, "QuartoTerminal");
    TerminalKeys(r, values_);
    // The file does not hold FixedPitch; both terminal fonts are forced to it on every read.
    values_.OnlineFont.FixedPitch = true;
    values_.ViewFont.FixedPitch = true;
    // Only a lower bound applies: 49 becomes 80, 50 is kept, and there is no upper limit.
    if (values_.BehaviorAlarmValue < 50)
        values_.BehaviorAlarmValue = 80;
}

// Each Writer starts with its own ok state, so the result covers this section alone.
bool ViewerSettingsFile::WriteTerminalSection()
{
    Writer w(SettingsIni, "QuartoTerminal");
    TerminalKeys(w, values_);
    return w.Ok();
}

void ViewerSettingsFile::ReadPrinterSection()
{
    Reader r(SettingsIni, "QuartoPrinter");
    PrinterKeys(r, values_);
    // The face name follows PNameN on every read. Writing PNameN is therefore how the face name
    // lasts.
    values_.PrinterFont.Name = values_.PNameN;
    // No line can be cut at no character or fewer; a number past 32767 is
    // no 16-bit width either.
    if (values_.CharsPerLine < 1)
        values_.CharsPerLine = 80;
    // A page of no lines or fewer would put every printed line on a sheet
    // of its own.
    if (values_.LinesPerPage < 1)
        values_.LinesPerPage = 72;
}

bool ViewerSettingsFile::WritePrinterSection()
{
    Writer w(SettingsIni, "QuartoPrinter");
    PrinterKeys(w, values_);
    return w.Ok();
}

void ViewerSettingsFile::ReadPortSection()
{
    ViewerSettings& v = values_;
    Reader r(SettingsIni, "Port");
    PortKeys(r, v);
    // Falls back to the defaults of PortKeys, so "COM1A" becomes "COM1" and a baud rate of 1000
    // becomes 1200.
    if (!IsValidComName(v.ComPortName))
        v.ComPortName = "COM1";
    if (!IsValidBaud(v.BaudRate1))
        v.BaudRate1 = 1200;
    // Data bits must be 7 or 8 and stop bits 1 or 2; anything else takes the default.
    if (v.DataBits1 < 7 || v.DataBits1 > 8)
        v.DataBits1 = 8;
    if (v.StopBits1 < 1 || v.StopBits1 > 2)
        v.StopBits1 = 1;
}

bool ViewerSettingsFile::WritePortSection()
{
    Writer w(SettingsIni, "Port");
    PortKeys(w, values_);
    return w.Ok();
}

void ViewerSettingsFile::ReadFlowControlSection()
{
    Reader r(SettingsIni, "Flow control");
    // 17 and 19 are the usual XON and XOFF codes. This section has a reader but no writer.
    r.Byte("XonChar1", values_.XonChar1, 17);
    r.Byte("XoffChar1", values_.XoffChar1, 19);
}

void ViewerSettingsFile::ReadObservationSection()
{
    // Only selects the section; no key is read from it.
    SettingsIni.SetSection("Observation");
}

void ViewerSettingsFile::ReadPreferences(const std::string& programOrDataDir)
{
    // A file chosen earlier, by LoadSettings for example, is kept even when the folder given here
    // differs.
    if (SettingsIni.GetFileName().empty())
        UseFileIn(programOrDataDir);
    ReadPreferences();
}

void ViewerSettingsFile::ReadPreferences()
{
    Reader r(SettingsIni, "Preferences");
    PreferenceKeys(r, values_);
    values_.InCharUseHeap = true;  // the main port always takes characters through its line list
}

bool ViewerSettingsFile::WritePreferences()
{
    // Set before writing, so the file always holds true whatever memory held.
    values_.InCharUseHeap = true;
    Writer w(SettingsIni, "Preferences");
    PreferenceKeys(w, values_);
    return w.Ok();
}

void ViewerSettingsFile::ReadCallOutSection()
{
    Reader r(SettingsIni, "CallOut");
    CallOutKeys(r, values_);
}

bool ViewerSettingsFile::WriteCallOutSection()
{
    Writer w(SettingsIni, "CallOut");
    CallOutKeys(w, values_);
    return w.Ok();
}

void ViewerSettingsFile::ReadMultiPortSection()
{
    Reader r(SettingsIni, "MultiPort");
    MultiPortKeys(r, values_);
}

bool ViewerSettingsFile::WriteMultiPortSection()
{
    Writer w(SettingsIni, "MultiPort");
    MultiPortKeys(w, values_);
    return w.Ok();
}

} // namespace kestova
