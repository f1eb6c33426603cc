/*
 * Stores the modem's configuration block as uppercase hexadecimal in the per-user settings file
 * and reads it back. It also links that storage to the telephony device: reading replaces the
 * device's block, and writing goes through the device's dialog first.
 */
#include "callout/ModemConfig.h"

#include "callout/TelephonyDevice.h"
#include "core/IniFile.h"
#include "platform/Paths.h"

#include <QByteArray>

namespace kestova {

namespace {

constexpr const char* Section = "Kestova";
constexpr const char* Key = "TapiConfig";

TIniFile UserFile()
{
    TIniFile ini;
    ini.SetFileName(UserSettingsFile());
    ini.SetSection(Section);
    return ini;
}

} // namespace

std::string UserSettingsFile()
{
    return UserConfigDir() + "Kestova.ini";
}

std::vector<uint8_t> ReadTapiConfig()
{
    TIniFile ini = UserFile();
    const std::string hex = ini.ReadString(Key, "");
    // An empty value passes this check and gives an empty block. An odd length or any
    // non-hexadecimal character also returns an empty block.
    const bool valid = hex.size() % 2 == 0 && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!valid)
        return {};
    const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(hex));
    return {bytes.begin(), bytes.end()};
}

bool WriteTapiConfig(const std::vector<uint8_t>& block)
{
    // 127 bytes make 254 hexadecimal characters, the most a value can hold.
    if (block.size() > TapiConfigMaxBytes)
        return false;
    TIniFile ini = UserFile();
    const QByteArray bytes(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
    ini.WriteString(Key, bytes.toHex().toUpper().toStdString());
    return ini.LastWriteOk();
}

void ReadModemConfig(TelephonyDevice& device)
{
    // The block is all data here: the stored value replaces it whole.
    device.SetDevConfig(ReadTapiConfig());
}

bool WriteModemConfig(TelephonyDevice& device)
{
    std::vector<uint8_t> block = device.GetDevConfig();
    if (!device.ShowConfigDialog(block))
        return false;
    // The block is applied to the device before it is stored, so a block that WriteTapiConfig
    // refuses still stays on the device.
    device.SetDevConfig(block);
    return WriteTapiConfig(block);
}

} // namespace kestova
