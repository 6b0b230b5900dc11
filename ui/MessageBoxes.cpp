#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <stdexcept>

namespace tessarine {

namespace {

void ShowBox(QMessageBox::Icon icon, const QString& text, const QString& caption) {
  // Owned by no window of ours, so it is a top-level box of the application; it stays on top
  // and takes the foreground.
  QMessageBox box(icon, caption, text, QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.setObjectName(QStringLiteral("MessageBox"));
  box.show();
  box.raise();
  box.activateWindow();
  box.exec();
}

}  // namespace

void SetApplicationTitle() {
  QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
}

void ShowWarningBox(const QString& text, const QString& caption) {
  ShowBox(QMessageBox::Warning, text, caption);
}

void ShowInfoBox(const QString& text, const QString& caption) {
  ShowBox(QMessageBox::Information, text, caption);
}

void ShowErrorBox(const QString& text) {
  ShowBox(QMessageBox::Critical, text, QString::fromLatin1(kApplicationTitle));
}

void ThrowIfFailed(const Status& status) {
  if (!status.ok()) throw std::runtime_error(status.error());
}

}  // namespace tessarine
