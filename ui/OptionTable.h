// The options kept in the settings store, as one table: each option's value name, type, default
// and the control that holds it while the program runs. One routine loads an option into its
// control at start-up; one stores it whenever its control changes. Setting a control from code
// fires its change as a click would, so loading a value other than the control's state stores it
// back. UI thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QObject;
class QWidget;

namespace tessarine {

class FiltersPage;
class HandlerGuard;
class SettingsPage;

enum class OptionType {
  Bool,  // a check box; stored as 1 or 0, any non-zero number read as true
  Int,   // the size limit's spin box
};

struct StoredOption {
  QString name;  // the value's name in the store
  OptionType type;
  int32_t defaultValue;  // a Bool's 1 or 0
  QWidget* control;      // a QCheckBox for a Bool, a LenientSpinBox for an Int
  // Makes the program follow the control, where more than the stored value depends on it: run on
  // every change before the value is stored, and once more when the option has been loaded.
  std::function<void()> follow = {};
  // Run on every change after the value is stored.
  std::function<void()> afterStore = {};
};

// The table, in the order in which start-up loads it.
std::vector<StoredOption> MakeOptionTable(SettingsPage& settings, FiltersPage& filters);

// Sets the control to the option's default and stores the option whenever the control changes
// from then on, through guard. Done once per option, before it is loaded.
void ConnectOption(const StoredOption& option, QObject* context, HandlerGuard& guard);

// Reads the option from the store, or its default, and sets it into its control. A value of the
// wrong type throws SettingsError.
void LoadOption(const StoredOption& option);

}  // namespace tessarine
