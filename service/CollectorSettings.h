#pragma once
// The collector's settings file "KestovacSC.INI" in its program folder: the
// values held in memory, named after their keys, and the section readers and
// writers. A freshly constructed CollectorSettings holds the defaults, the
// values a missing file gives.

#include "core/IniFile.h"
#include "core/MultiPortSource.h"
#include "core/ZmpLoginSettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestova {

// The day store's root when the file names none.
inline constexpr const char* DefaultCollectorDataDir = "/var/lib/Kestovadata/";
// The folder of the status file when the file names none.
inline constexpr const char* DefaultCollectorStatusDir = "/var/lib/KestovaService/";

struct CollectorSettings {
    // [System], read only
    std::string Load1;  // text 60
    std::string Load2;  // text 60

    // [Port], read only
    std::string ComPort1 = "COM4";
    int32_t BaudRate1 = 9600;
    uint8_t Parity1 = 2;  // 0 none, 1 odd, 2 even
    uint8_t DataBits1 = 7;
    uint8_t StopBits1 = 1;
    std::string IPAddress;
    std::string IpPort = "telnet";
    int16_t ModemPort = 0;

    // [Flow control], read only
    std::string HWFlowCtl1 = "CTS/RTS";
    bool ReceiveSwFlowCtl1 = false;
    bool TransmitSwFlowCtl1 = false;
    uint8_t XonChar1 = 17;
    uint8_t XoffChar1 = 19;

    // [Preferences]
    bool Compress = false;
    bool ZippedReports = true;
    bool RepmonActive = false;
    bool InCharUseHeap = false;  // read only
    bool AllowExternal = false;
    std::string DeFragTime = "0405";  // text 4
    bool DeFragOn = false;
    bool ServerActive = true;
    std::string ServerPort = "5757";  // text 6
    std::string LocalDrives = "CDE";  // text 20
    std::string DataDir = DefaultCollectorDataDir;  // whole, ends in "/"

    // [MultiPort]
    bool AllowAckn = true;
    int16_t ZMP_Process = 0;
    ZmpLoginSettings ZmpLogin;
    TMultiPortSources MultiPortSources{};

    // [Status], read only: folder of the published status values.
    std::string StatusDir = DefaultCollectorStatusDir;

    bool operator==(const CollectorSettings&) const = default;
};

// The settings file and its section readers and writers. Readers read every
// key of their section with its default and never write; writers write every
// key of their section in the fixed order and return false when any write
// failed (the values in memory stay as they are).
class CollectorSettingsFile {
public:
    static constexpr const char* FileName = "KestovacSC.INI";

    explicit CollectorSettingsFile(CollectorSettings& values) : values_(values) {}

    CollectorSettings& Values() { return values_; }

    // Chooses programDir's settings file when none is chosen yet, then reads
    // [Preferences].
    void ReadPreferences(const std::string& programDir);
    void ReadPreferences();
    bool WritePreferences();
    // Points at programDir's settings file and reads every section.
    void LoadSettings(const std::string& programDir);
    void ReadMultiPortSection();
    bool WriteMultiPortSection();
    // The errno of a chosen file that is there but cannot be read, or of a
    // read of the load that failed part way; 0 when it reads or is missing.
    int ReadError() const;
    // The protected keys of [MultiPort] whose stored value this user's key
    // cannot read (they were read as their defaults).
    std::vector<std::string> UnreadableSecrets();

    TIniFile SettingsIni;

private:
    void UseFileIn(const std::string& programDir);
    void KeepReaders();

    CollectorSettings& values_;
    // DataDir as the file names it when relative, and what that resolved to.
    std::string relativeDataDir_;
    std::string resolvedDataDir_;
};

} // namespace kestova
