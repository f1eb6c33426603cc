#pragma once
// The modem's configuration block kept per user: `TapiConfig` in the
// per-user settings file "Kestova.ini" under $XDG_CONFIG_HOME/Kestova/,
// section [Kestova], as hexadecimal text. The settings-file class holds at
// most 254 characters per value, so a stored block has at most 127 bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace kestova {

class TelephonyDevice;

inline constexpr std::size_t TapiConfigMaxBytes = 127;

std::string UserSettingsFile();
// Empty when the file or the value is missing or not hexadecimal.
std::vector<uint8_t> ReadTapiConfig();
// False when the block is too long or the file could not be written.
bool WriteTapiConfig(const std::vector<uint8_t>& block);

// The device's block with its data replaced by the stored value, applied.
void ReadModemConfig(TelephonyDevice& device);
// The device's configuration dialog on its block; an accepted block is
// applied and stored. False when cancelled or not stored.
bool WriteModemConfig(TelephonyDevice& device);

} // namespace kestova
