#pragma once
// A settings section is one list of keys in its fixed order, run either
// through a Reader, which fills every value from the file or its default and
// cuts texts to their width, or through a Writer, which writes every value
// back. Both programs' settings files are built from these.

#include "core/IniFile.h"
#include "core/MultiPortSource.h"
#include "core/TextRoutines.h"
#include "core/ZmpLoginSettings.h"
#include "platform/ProtectedText.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

namespace kestova::inikeys {

constexpr std::size_t kWhole = std::string::npos;

// Longest value the settings file hands back; a longer protected password
// could not be read again.
constexpr std::size_t kMaxStoredValue = 254;

inline std::string Cut(std::string text, std::size_t width)
{
    if (text.size() > width)
        text.resize(width);
    return text;
}

// "01" .. "32"
inline std::string SourceNumber(int n)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

class Reader {
public:
    Reader(TIniFile& ini, const char* section) : ini_(ini) { ini_.SetSection(section); }

    void Flag(const std::string& key, bool& v, bool def) { v = ini_.ReadBool(key, def); }
    void Byte(const std::string& key, uint8_t& v, uint8_t def) { v = ini_.ReadByte(key, def); }
    // Held as a byte; the file may hold any 16-bit number.
    void LowByte(const std::string& key, uint8_t& v, uint8_t def)
    {
        v = static_cast<uint8_t>(ini_.ReadSmallInt(key, def));
    }
    void Int16(const std::string& key, int16_t& v, int16_t def) { v = ini_.ReadSmallInt(key, def); }
    void Int32(const std::string& key, int32_t& v, int32_t def) { v = ini_.ReadLongInt(key, def); }
    // A source port, held in 16 bits: a value beyond them would wrap into a
    // port nobody named, so it takes the default like one that does not
    // convert. Ports above 32767 are kept (older files hold them negative).
    void Port(const std::string& key, int16_t& v, int16_t def)
    {
        const std::string text = ini_.ReadString(key, std::to_string(def));
        int32_t value = 0;
        const bool fits = text.size() <= 6 && StrictTextToLong(text, value) && value >= -32768 && value <= 65535;
        v = fits ? static_cast<int16_t>(value) : def;
    }
    void Text(const std::string& key, std::string& v, const std::string& def = {}, std::size_t width = kWhole)
    {
        v = Cut(ini_.ReadString(key, def), width);
    }
    // A folder is taken whole or it would be another folder.
    void Folder(const std::string& key, std::string& v, const std::string& def) { v = ini_.ReadWholeString(key, def); }
    void Upper(const std::string& key, std::string& v, const std::string& def) { v = ini_.ReadUpperString(key, def); }
    void Word(const std::string& key, const char* list, uint8_t& v, uint8_t def)
    {
        v = ini_.ReadListIndex(key, list, def);
    }

    // A plain value from an older file is taken as it is; one that cannot be
    // unprotected (another key, damaged) counts as missing.
    void Secret(const std::string& key, std::string& v, const std::string& def, std::size_t width)
    {
        bool ok = false;
        std::string plain = UnprotectSecret(ini_.ReadString(key, def), &ok);
        v = Cut(ok ? std::move(plain) : def, width);
    }

private:
    TIniFile& ini_;
};

// Typed writes that remember whether every one reached the file. Defaults
// and widths are the reader's business.
class Writer {
public:
    Writer(TIniFile& ini, const char* section) : ini_(ini) { ini_.SetSection(section); }

    void Flag(const std::string& key, bool v, bool = {})
    {
        ini_.WriteBool(key, v);
        Check();
    }
    void Byte(const std::string& key, uint8_t v, uint8_t = {}) { Number(key, v); }
    void LowByte(const std::string& key, uint8_t v, uint8_t = {}) { Number(key, v); }
    void Int16(const std::string& key, int16_t v, int16_t = {}) { Number(key, v); }
    void Int32(const std::string& key, int32_t v, int32_t = {}) { Number(key, v); }
    // Written as the port number it is, not as its signed 16 bits.
    void Port(const std::string& key, int16_t v, int16_t = {}) { Number(key, static_cast<uint16_t>(v)); }
    void Text(const std::string& key, const std::string& v, const std::string& = {}, std::size_t = kWhole)
    {
        ini_.WriteString(key, v);
        Check();
    }
    void Folder(const std::string& key, const std::string& v, const std::string&) { Text(key, v); }
    void Upper(const std::string& key, const std::string& v, const std::string&)
    {
        ini_.WriteUpperString(key, v);
        Check();
    }
    void Word(const std::string& key, const char* list, uint8_t v, uint8_t)
    {
        ini_.WriteWord(key, list, v);
        Check();
    }

    // Never in the clear: without a key, or when the protected form would be
    // too long to read back, the stored value stays as it is. A stored value
    // that cannot be unprotected here (made with a key not at hand) read as
    // the default; writing that default back would lose it.
    void Secret(const std::string& key, const std::string& plain, const std::string& def, std::size_t)
    {
        if (keepSecrets_)
            return;
        const std::string current = ini_.ReadString(key, "");
        bool readable = false;
        const std::string held = UnprotectSecret(current, &readable);
        if (plain == def && !readable)
            return;
        // Each protection gives another form: one that holds this value
        // already stays, or the file would change at every write.
        if (readable && held == plain && current != plain)
            return;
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

    // The secrets stay as the file holds them; the other keys are written.
    void KeepStoredSecrets() { keepSecrets_ = true; }

    bool Ok() const { return ok_; }

private:
    void Number(const std::string& key, int32_t v)
    {
        ini_.WriteInteger(key, v);
        Check();
    }
    void Check() { ok_ = ok_ && ini_.LastWriteOk(); }

    TIniFile& ini_;
    bool ok_ = true;
    bool keepSecrets_ = false;
};

// The four log-in keys of [MultiPort]; the passwords are stored protected.
template <class Io>
void ZmpLoginKeys(Io& io, ZmpLoginSettings& login)
{
    io.Text("ZmpUserid", login.Userid, "", 8);
    io.Secret("ZmpPassword", login.Password, "", 8);
    io.Text("ZmpLdev", login.Ldev, "", 8);
    io.Secret("ZmpMonitorPassword", login.MonitorPassword, "QZKW", 4);
}

// The six keys of each of the 32 report sources, source by source.
template <class Io>
void SourceKeys(Io& io, TMultiPortSources& sources)
{
    for (int n = 1; n <= MultiPortSourceCount; ++n) {
        const std::string nn = SourceNumber(n);
        TMultiPortSource& s = sources[static_cast<std::size_t>(n)];
        io.Flag("Socket" + nn + "Active", s.Active, false);
        io.Text("Socket" + nn + "Address", s.Address);
        io.Port("Socket" + nn + "Port", s.Port, 23);
        io.Text("LogOn" + nn, s.LogOn);
        io.Flag("Zmp_" + nn, s.Zmp, false);
        io.Flag("MMC_" + nn, s.MMC, false);
    }
}

} // namespace kestova::inikeys
