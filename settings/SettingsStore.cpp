/*
 * Reads and writes one number at a time in an INI file. The boolean and integer functions both go
 * through WriteValue and ReadValue, which make the folder, open the file, enter the key's group
 * and move the value. ReadValue gives nothing for a missing value and throws for an unfit one, so
 * the default replaces only what could not be found or opened.
 */
#include "settings/SettingsStore.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <limits>
#include <optional>

namespace tessarine {

namespace {

// QSettings separates groups with "/"; the key path's separators map onto them.
QString GroupPath() {
  // The leading and trailing separators are cut, giving "Software/Orvandel/Tessarine".
  return QString::fromLatin1(kSettingsKeyPath)
      .replace(QLatin1Char('\\'), QLatin1Char('/'))
      .mid(1)
      .chopped(1);
}

// Opens the store as the registry key is opened: for writing, creating it when missing.
// Gives nothing when its folder cannot be created.
std::optional<QString> OpenStore() {
  const QString dir = UserConfigDir();
  if (!QDir().mkpath(dir)) return std::nullopt;
  return SettingsFilePath();
}

void WriteValue(const QString& name, int32_t value) {
  const auto path = OpenStore();
  if (!path) return;
  QSettings store(*path, QSettings::IniFormat);
  store.beginGroup(GroupPath());
  store.setValue(name, value);
  store.endGroup();
  // QSettings delays its writes; syncing now lets status() report a failure while it can still be
  // thrown.
  store.sync();
  if (store.status() != QSettings::NoError) {
    throw SettingsError("Failed to set data for '" + name.toStdString() + "'");
  }
}

std::optional<int32_t> ReadValue(const QString& name) {
  const auto path = OpenStore();
  if (!path) return std::nullopt;
  QSettings store(*path, QSettings::IniFormat);
  store.beginGroup(GroupPath());
  if (!store.contains(name)) return std::nullopt;
  const QVariant value = store.value(name);
  bool ok = false;
  qlonglong number = 0;
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      number = value.toLongLong(&ok);
      break;
    // An INI file gives numbers back as text. "12" passes, while "007" parses as 7 but differs
    // from "7" and is refused.
    case QMetaType::QString: {
      const QString text = value.toString();
      number = text.toLongLong(&ok, 10);
      // Only the plain decimal form that the store writes counts as an integer.
      if (ok && text != QString::number(number)) ok = false;
      break;
    }
    default:
      break;
  }
  // Parsing in 64 bits lets 2147483648 be seen as out of range instead of wrapping.
  if (!ok || number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max()) {
    throw SettingsError("Invalid data type for '" + name.toStdString() + "'");
  }
  return static_cast<int32_t>(number);
}

}  // namespace

QString UserConfigDir() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Orvandel/Tessarine/");
}

QString SettingsFilePath() {
  return UserConfigDir() + QStringLiteral("Tessarine.ini");
}

void WriteBoolSetting(const QString& name, bool value) {
  WriteValue(name, value ? 1 : 0);
}

void WriteIntSetting(const QString& name, int32_t value) {
  WriteValue(name, value);
}

bool ReadBoolSetting(const QString& name, bool defaultValue) {
  const auto value = ReadValue(name);
  // Tests whether a value exists first, so a stored 0 gives false even when the default is true.
  return value ? *value != 0 : defaultValue;
}

int32_t ReadIntSetting(const QString& name, int32_t defaultValue) {
  return ReadValue(name).value_or(defaultValue);
}

}  // namespace tessarine
