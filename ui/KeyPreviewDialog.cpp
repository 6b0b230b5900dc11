/*
 * Gives a dialog the first look at each key press by making it an event filter on itself and its
 * controls.
 */
#include "ui/KeyPreviewDialog.h"

#include <QKeyEvent>
#include <QWidget>

namespace tessarine {

void InstallKeyPreview(QWidget* window) {
  window->installEventFilter(window);
  for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(window);
}

QChar PressedChar(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return {};
  const auto* key = static_cast<const QKeyEvent*>(event);
  if (key->key() == Qt::Key_Escape) return QChar(27);
  return key->text().isEmpty() ? QChar() : key->text().front();
}

bool KeyPreviewDialog::eventFilter(QObject* watched, QEvent* event) {
  const QChar key = PressedChar(event);
  if (!key.isNull()) {
    PreviewKey(key);
    // Consuming Esc here keeps QDialog's own Esc handling from running as well.
    if (key.unicode() == 27) return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tessarine
