/*
 * Keeps the exclusion list in three places: the filter box, Exclude.db and the list in the shared
 * state. The box leads: typing, AddExcludeEntry and LoadExcludeList change its text, and its
 * textChanged signal then runs ExcludeListChanged, which writes the file and replaces the list. A
 * new way to edit the entries therefore needs to change only the box.
 */
#include "ui/FiltersPage.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include "engine/Exclude.h"
#include "settings/SettingsStore.h"
#include "ui/Accessibility.h"
#include "ui/HandlerGuard.h"
#include "ui/ScanState.h"

namespace tessarine {

namespace {

// Expects bare line feeds, as toPlainText gives them: "a\nb" becomes "a\r\nb", while a text that
// already had "\r\n" would come out with "\r\r\n".
QString BoxTextToFileText(QString text) {
  return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

}  // namespace

FiltersPage::FiltersPage(ScanState& state, HandlerGuard& guard, QWidget* parent)
    : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("filtersPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  filterTabs_ = new QTabWidget;
  filterTabs_->setObjectName(QStringLiteral("filterTabs"));
  filterTabs_->setStyleSheet(QStringLiteral("QTabBar::tab { height: 23px; }"));
  excludePage_ = new QWidget;
  excludePage_->setObjectName(QStringLiteral("excludePage"));
  auto* inner = new QVBoxLayout(excludePage_);
  excludeEmailsBox_ =
      new QCheckBox(QStringLiteral("Exclude Email Addresses that Contain Specific Words"));
  excludeEmailsBox_->setObjectName(QStringLiteral("excludeEmailsBox"));
  auto* entryLabel = new QLabel(QStringLiteral("Add Word to Filter: (RegEx or WildCard)"));
  entryLabel->setObjectName(QStringLiteral("excludeEntryLabel"));
  excludeEntryEdit_ = new QLineEdit;
  excludeEntryEdit_->setObjectName(QStringLiteral("excludeEntryEdit"));
  entryLabel->setBuddy(excludeEntryEdit_);
  addExcludeButton_ = new QPushButton(QStringLiteral("Add"));
  addExcludeButton_->setObjectName(QStringLiteral("addExcludeButton"));
  auto* addRow = new QHBoxLayout;
  addRow->addWidget(excludeEntryEdit_, 1);
  addRow->addWidget(addExcludeButton_);
  excludeList_ = new QPlainTextEdit;
  excludeList_->setObjectName(QStringLiteral("excludeList"));
  excludeList_->setLineWrapMode(QPlainTextEdit::NoWrap);
  excludeList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  excludeList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  excludeList_->setAccessibleName(QStringLiteral("Exclusion filter, one entry per line"));
  // Tab leaves the box instead of being typed into it, so the keyboard can move on.
  excludeList_->setTabChangesFocus(true);
  inner->addWidget(excludeEmailsBox_);
  inner->addWidget(entryLabel);
  inner->addLayout(addRow);
  inner->addWidget(excludeList_, 1);
  filterTabs_->addTab(excludePage_, QStringLiteral("  Exclude  "));
  AnnounceTrimmedTabNames(filterTabs_);
  layout->addWidget(filterTabs_);

  guard.Connect(excludeList_, &QPlainTextEdit::textChanged, this, &FiltersPage::ExcludeListChanged);
  guard.Connect(addExcludeButton_, &QPushButton::clicked, this, &FiltersPage::AddExcludeEntry);
}

QString FiltersPage::ExcludeFilePath() {
  // The name is appended without a separator, so UserConfigDir() has to end in one.
  return UserConfigDir() + QStringLiteral("Exclude.db");
}

void FiltersPage::ShowExcludePage() {
  filterTabs_->setCurrentIndex(0);
}

void FiltersPage::LoadExcludeList() {
  const std::string text =
      LoadExcludeListFromFile(ExcludeFilePath().toStdString(), state_.exclude, state_.pump);
  // With the file's "\r\n" kept, the comparison below would differ for a list of several lines
  // even when the box already shows it, and the file would be rewritten for nothing.
  const QString boxText =
      QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // The box raises its change only when its text really changes.
  if (excludeList_->toPlainText() != boxText) excludeList_->setPlainText(boxText);
}

void FiltersPage::ApplyFilterSwitch() {
  state_.exclude.SetEnabled(excludeEmailsBox_->isChecked());
}

void FiltersPage::ExcludeListChanged() {
  const QString text = BoxTextToFileText(excludeList_->toPlainText());
  const std::string utf8 = text.toStdString();
  // A failed write is ignored: the list below still changes, only the next start loses it.
  if (QDir().mkpath(UserConfigDir())) {
    // The old file stays in place until commit succeeds; a failed write makes commit fail too.
    QSaveFile file(ExcludeFilePath());
    if (file.open(QIODevice::WriteOnly)) {
      file.write(utf8.data(), static_cast<qint64>(utf8.size()));
      file.commit();
    }
  }
  // Built from the same text that went to the file, so the list in use and the saved one come from
  // identical input.
  state_.exclude.Replace(ExcludeListFromBoxText(utf8));
}

// Checks the list in use rather than the box's text, which works because each change of the box
// replaces that list. The insertion fires textChanged, so saving needs no call here.
void FiltersPage::AddExcludeEntry() {
  const QString entry = excludeEntryEdit_->text();
  if (state_.exclude.Current()->Contains(entry.toStdString())) return;
  const QString text = excludeList_->toPlainText();
  // A cursor on the document edits in place, where setting the whole text anew would drop the undo
  // history.
  QTextCursor cursor(excludeList_->document());
  cursor.movePosition(QTextCursor::End);
  // An empty last line takes the entry and a line break; otherwise the entry starts a new line.
  if (text.isEmpty() || text.endsWith(QLatin1Char('\n'))) {
    // "a\n" plus b gives "a\nb\n", ready for the next entry.
    cursor.insertText(entry + QLatin1Char('\n'));
  } else {
    // "a" plus b gives "a\nb"; without the leading break the two would merge into one entry, "ab".
    cursor.insertText(QLatin1Char('\n') + entry);
  }
}

}  // namespace tessarine
