// The Filters page: on its one inner page, Exclude, the switch of the exclusion filter, the
// field and button that add an entry, and the filter box, whose lines are the exclusion list.
// The box is kept in step with Exclude.db in the user's config folder: loaded at start-up,
// written at every change. UI thread only.
#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace tessarine {

class HandlerGuard;
struct ScanState;

class FiltersPage : public QWidget {
  Q_OBJECT
 public:
  FiltersPage(ScanState& state, HandlerGuard& guard, QWidget* parent = nullptr);

  // Where Exclude.db is kept (the user's config folder).
  static QString ExcludeFilePath();

  // Start-up: the Exclude page is the one shown.
  void ShowExcludePage();
  // Start-up: Exclude.db into the filter box, normalised; a missing or unreadable file gives an
  // empty list. A box whose text changes thereby writes the file back.
  void LoadExcludeList();
  // Makes the exclusion filter apply, or not, as its box is ticked: the option table runs it
  // whenever the box changes and when the option is loaded.
  void ApplyFilterSwitch();

  QCheckBox* excludeEmailsBox() const { return excludeEmailsBox_; }
  QLineEdit* excludeEntryEdit() const { return excludeEntryEdit_; }
  QPushButton* addExcludeButton() const { return addExcludeButton_; }
  QPlainTextEdit* excludeList() const { return excludeList_; }

 private:
  // The box's text changed: Exclude.db is written and the list made current.
  void ExcludeListChanged();
  // Adds the entry field's text as a last line, unless the list holds it already.
  void AddExcludeEntry();

  ScanState& state_;
  QTabWidget* filterTabs_ = nullptr;
  QWidget* excludePage_ = nullptr;
  QCheckBox* excludeEmailsBox_ = nullptr;
  QLineEdit* excludeEntryEdit_ = nullptr;
  QPushButton* addExcludeButton_ = nullptr;
  QPlainTextEdit* excludeList_ = nullptr;
};

}  // namespace tessarine
