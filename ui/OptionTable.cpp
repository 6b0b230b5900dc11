/*
 * Ties check boxes and a spin box on the settings and filters pages to named values in the
 * settings store. Connecting a row puts the default into its control, and loading then replaces
 * that with the stored value. User changes and loads that alter the control go through the same
 * store routine, so connecting has to come before loading.
 */
#include "ui/OptionTable.h"

#include <QCheckBox>

#include "settings/SettingsStore.h"
#include "ui/FiltersPage.h"
#include "ui/HandlerGuard.h"
#include "ui/LenientSpinBox.h"
#include "ui/SettingsPage.h"
#include "ui/Shell.h"

namespace tessarine {

namespace {

// The cast is unchecked: a row's type must match its control's real class.
QCheckBox* Box(const StoredOption& option) {
  return static_cast<QCheckBox*>(option.control);
}

LenientSpinBox* Spin(const StoredOption& option) {
  return static_cast<LenientSpinBox*>(option.control);
}

void Store(const StoredOption& option) {
  if (option.follow) option.follow();
  if (option.type == OptionType::Bool) {
    WriteBoolSetting(option.name, Box(option)->isChecked());
  } else {
    WriteIntSetting(option.name, Spin(option)->value());
  }
  if (option.afterStore) option.afterStore();
}

}  // namespace

// The hooks hold filters by reference and sendTo by pointer, so both must outlive the rows and
// their copies.
std::vector<StoredOption> MakeOptionTable(SettingsPage& settings, FiltersPage& filters) {
  QCheckBox* sendTo = settings.sendToBox();
  using enum OptionType;
  return {
      {QStringLiteral("RecursiveScanFolders"), Bool, 1, settings.recursiveBox()},
      // While the option is on, each start makes the shortcut anew.
      {QStringLiteral("SendTo"),
       Bool,
       0,
       sendTo,
       {},
       [sendTo] { SetSendToShortcut(sendTo->isChecked()); }},
      {QStringLiteral("ExcludeEmails"), Bool, 0, filters.excludeEmailsBox(),
       [&filters] { filters.ApplyFilterSwitch(); }},
      {QStringLiteral("NotifyMeOnNewVersions"), Bool, 1, settings.notifyNewVersionsBox()},
      {QStringLiteral("AlwaysShowMessageOnceScanFinished"), Bool, 1, settings.finishMessageBox()},
      {QStringLiteral("SkipFilesBiggerThan"), Bool, 1, settings.skipBigFilesBox()},
      {QStringLiteral("SkipSystemFiles"), Bool, 1, settings.skipSystemBox()},
      {QStringLiteral("SkipHiddenFiles"), Bool, 1, settings.skipHiddenBox()},
      {QStringLiteral("MBsValue"), Int, 50, settings.sizeLimitSpin()},
      {QStringLiteral("ReadDocuments"), Bool, 0, settings.readDocumentsBox()},
      {QStringLiteral("ReadPictures"), Bool, 0, settings.readPicturesBox()},
  };
}

void ConnectOption(const StoredOption& option, QObject* context, HandlerGuard& guard) {
  // Captures a copy of the row, so the connection does not depend on the table's lifetime.
  const std::function<void()> store = [option] { Store(option); };
  if (option.type == OptionType::Bool) {
    // Set before connecting, so applying the default does not trigger this store.
    Box(option)->setChecked(option.defaultValue != 0);
    guard.Connect(Box(option), &QCheckBox::toggled, context, store);
  } else {
    Spin(option)->setValue(option.defaultValue);
    guard.Connect(Spin(option), &LenientSpinBox::textChanged, context, store);
  }
}

void LoadOption(const StoredOption& option) {
  if (option.type == OptionType::Bool) {
    // With SendTo at its default 0, a stored 1 fires toggled and so reaches afterStore; a stored 0
    // changes nothing and fires nothing.
    Box(option)->setChecked(ReadBoolSetting(option.name, option.defaultValue != 0));
  } else {
    Spin(option)->setValue(ReadIntSetting(option.name, option.defaultValue));
  }
  // Needed when the loaded value equals the default, since no signal ran it then; after a change
  // it runs twice.
  if (option.follow) option.follow();
}

}  // namespace tessarine
