// The settings store: named 32-bit values under one key, written through at once and read once at
// start-up. On this platform the key is a group of an INI file in the user's config folder
// ($XDG_CONFIG_HOME or ~/.config); every read or write opens its own store object. UI thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tessarine {

// The key path under which every value lives, as the program has always named it.
inline constexpr char kSettingsKeyPath[] = "\\Software\\Orvandel\\Tessarine\\";

// The program's own folder in the user's config location, with a trailing "/"; it holds the INI
// file and Exclude.db.
QString UserConfigDir();
QString SettingsFilePath();

// A value that exists but is not a 32-bit integer, or a write that failed after the store was
// opened. The message names the value.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A store that cannot be opened drops writes silently; a failed write throws SettingsError. A
// boolean is stored as the number 1 or 0.
void WriteBoolSetting(const QString& name, bool value);
void WriteIntSetting(const QString& name, int32_t value);

// A store that cannot be opened, or a missing value, gives the default; a value of another type
// throws SettingsError. Any non-zero number reads as true.
bool ReadBoolSetting(const QString& name, bool defaultValue);
int32_t ReadIntSetting(const QString& name, int32_t defaultValue);

}  // namespace tessarine
