/*
 * Builds the fixed-size question window for a new version and keeps a file-level pointer to the
 * window built last. A caller gets it through Current(), completes the headline, runs it and acts
 * on the result; the window itself opens no page. Yes and No, like Esc, only end it with accept or
 * reject.
 */
#include "ui/UpdateAvailableDialog.h"

#include <QLabel>
#include <QPushButton>

namespace tessarine {

namespace {

// The one new-version window, while it exists.
UpdateAvailableDialog* current = nullptr;

}  // namespace

UpdateAvailableDialog::UpdateAvailableDialog(QWidget* parent) : KeyPreviewDialog(parent) {
  setObjectName(QStringLiteral("updateAvailableDialog"));
  setWindowTitle(QStringLiteral("New Version Available"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(425, 191);
  headline_ = new QLabel(QStringLiteral("New Version Available"), this);
  headline_->setObjectName(QStringLiteral("headline"));
  // The caller appends text from the update result, and plain format shows any markup in it
  // literally.
  headline_->setTextFormat(Qt::PlainText);
  QFont bold = headline_->font();
  bold.setBold(true);
  bold.setPointSize(10);
  headline_->setFont(bold);
  headline_->setMinimumWidth(143);
  headline_->move(24, 24);
  message_ = new QLabel(QStringLiteral("A new version of Tessarine is available."), this);
  message_->setObjectName(QStringLiteral("message"));
  message_->move(24, 56);
  question_ = new QLabel(QStringLiteral("Do you want to open the web page to download it?"), this);
  question_->setObjectName(QStringLiteral("question"));
  question_->move(24, 85);
  yesButton_ = new QPushButton(QStringLiteral("Yes"), this);
  yesButton_->setObjectName(QStringLiteral("yesButton"));
  yesButton_->setGeometry(24, 120, 105, 25);
  yesButton_->setDefault(true);
  noButton_ = new QPushButton(QStringLiteral("No"), this);
  noButton_->setObjectName(QStringLiteral("noButton"));
  noButton_->setGeometry(140, 120, 105, 25);
  setTabOrder(yesButton_, noButton_);
  connect(yesButton_, &QPushButton::clicked, this, &QDialog::accept);
  connect(noButton_, &QPushButton::clicked, this, &QDialog::reject);
  current = this;
  EnableKeyPreview();
}

UpdateAvailableDialog::~UpdateAvailableDialog() {
  // The comparison protects a newer window: if A is built, then B, and A is destroyed first, the
  // pointer still leads to B.
  if (current == this) current = nullptr;
}

UpdateAvailableDialog* UpdateAvailableDialog::Current() {
  return current;
}

// Closing by Esc or by the title bar gives Cancel, as No does.
void UpdateAvailableDialog::PreviewKey(QChar key) {
  // 27 is the character code of Esc; other keys are ignored here.
  if (key.unicode() == 27) reject();
}

}  // namespace tessarine
