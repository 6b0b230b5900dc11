/*
 * Builds a page of check boxes and one number box, and answers questions about them straight from
 * the controls, so no second copy of a setting can fall out of step. The constructor makes the
 * controls with their object names, ties the picture option to the document option and lays them
 * out in two groups. The getters read the controls at each call; readPictures() and
 * sizeLimitMegabytes() also correct what the controls hold.
 */
#include "ui/SettingsPage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/LenientSpinBox.h"

namespace tessarine {

namespace {

QLabel* UnderlinedLabel(const QString& text) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  return label;
}

// A box starts unticked: its default is set from the option table (ui/OptionTable.h).
QCheckBox* OptionBox(const char* name, const QString& caption) {
  // Made without a parent: the page takes ownership when the box is added to its layout.
  auto* box = new QCheckBox(caption);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

}  // namespace

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("settingsPage"));
  notifyNewVersionsBox_ = OptionBox(
      "notifyNewVersionsBox", QStringLiteral("Notify me if there is a new version available"));
  finishMessageBox_ =
      OptionBox("finishMessageBox", QStringLiteral("Always show a message once scan has finished"));
  sendToBox_ = OptionBox("sendToBox", QStringLiteral("Add to SendTo Menu"));
  recursiveBox_ = OptionBox("recursiveBox", QStringLiteral("Recursively scan sub-folders"));
  skipHiddenBox_ = OptionBox("skipHiddenBox", QStringLiteral("Skip files marked as hidden files"));
  skipSystemBox_ = OptionBox("skipSystemBox", QStringLiteral("Skip files marked as system files"));
  skipBigFilesBox_ =
      OptionBox("skipBigFilesBox", QStringLiteral("Skip files bigger than N MBs in size"));
  readDocumentsBox_ =
      OptionBox("readDocumentsBox", QStringLiteral("Look inside documents, mail and archives"));
  readPicturesBox_ = OptionBox("readPicturesBox", QStringLiteral("Read text in pictures (OCR)"));
  // Pictures are read as documents are: only while documents are.
  readPicturesBox_->setEnabled(false);
  // The signal comes only when the tick changes, so the picture box has to start disabled to match
  // a documents box that starts unticked. Disabling leaves its own tick alone, and that tick
  // counts again once documents are read.
  connect(readDocumentsBox_, &QCheckBox::toggled, readPicturesBox_, &QCheckBox::setEnabled);
  auto* picturesRow = new QHBoxLayout;
  picturesRow->addSpacing(20);
  picturesRow->addWidget(readPicturesBox_);
  picturesRow->addStretch();
  sizeLimitSpin_ = new LenientSpinBox(1, 100000, 1);  // its default, too, comes from the table
  sizeLimitSpin_->setObjectName(QStringLiteral("sizeLimitSpin"));
  sizeLimitSpin_->setAccessibleName(QStringLiteral("Size limit in MB"));
  auto* megabytes = new QLabel(QStringLiteral("MB(s)"));
  megabytes->setBuddy(sizeLimitSpin_);
  auto* sizeRow = new QHBoxLayout;
  sizeRow->addSpacing(20);
  sizeRow->addWidget(sizeLimitSpin_);
  sizeRow->addWidget(megabytes);
  sizeRow->addStretch();

  // A layout made on the page gives the widgets added below the page as their parent, which then
  // deletes them with itself.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(UnderlinedLabel(QStringLiteral("General Options")));
  layout->addWidget(notifyNewVersionsBox_);
  layout->addWidget(finishMessageBox_);
  layout->addWidget(sendToBox_);
  layout->addWidget(readDocumentsBox_);
  layout->addLayout(picturesRow);
  layout->addSpacing(12);
  layout->addWidget(UnderlinedLabel(QStringLiteral("Scan Folders Options")));
  layout->addWidget(recursiveBox_);
  layout->addWidget(skipHiddenBox_);
  layout->addWidget(skipSystemBox_);
  layout->addWidget(skipBigFilesBox_);
  layout->addLayout(sizeRow);
  layout->addStretch();
}

bool SettingsPage::notifyNewVersions() const {
  return notifyNewVersionsBox_->isChecked();
}

bool SettingsPage::showFinishMessage() const {
  return finishMessageBox_->isChecked();
}

bool SettingsPage::readDocuments() const {
  return readDocumentsBox_->isChecked();
}

bool SettingsPage::readPictures() const {
  // A disabled box keeps its tick, so the tick alone is not enough: with pictures ticked and
  // documents unticked the answer is false.
  return readDocuments() && readPicturesBox_->isChecked();
}

bool SettingsPage::recursive() const {
  return recursiveBox_->isChecked();
}

bool SettingsPage::skipHidden() const {
  return skipHiddenBox_->isChecked();
}

bool SettingsPage::skipSystem() const {
  return skipSystemBox_->isChecked();
}

bool SettingsPage::skipBigFiles() const {
  return skipBigFilesBox_->isChecked();
}

int SettingsPage::sizeLimitMegabytes() const {
  // With bounds of 1 and 100000, a half-typed 0 gives 1 and 250000 gives 100000; the text in the
  // box stays as typed.
  return std::clamp(sizeLimitSpin_->value(), sizeLimitSpin_->minimum(), sizeLimitSpin_->maximum());
}

}  // namespace tessarine
