/*
 * Turns labels into clickable links and lets small dialogs see key presses before their controls
 * do, both by means of Qt event filters. A filter that returns true ends the event there; false
 * passes it on.
 */
#include "ui/FormSupport.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <utility>

namespace tessarine {

namespace {

class LinkFilter : public QObject {
 public:
  LinkFilter(QLabel* label, std::function<void()> handler)
      : QObject(label), label_(label), handler_(std::move(handler)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != label_) return false;
    if (event->type() == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // A release counts only inside the label, so dragging off it before letting go cancels the
      // click.
      if (mouse->button() == Qt::LeftButton &&
          label_->rect().contains(mouse->position().toPoint())) {
        handler_();
        return true;
      }
    } else if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        handler_();
        return true;
      }
    }
    return false;
  }

 private:
  QLabel* label_;
  std::function<void()> handler_;
};

}  // namespace

void OnLabelClick(QLabel* label, std::function<void()> handler) {
  label->setFocusPolicy(Qt::TabFocus);
  // The filter is a child of the label, which deletes it; a second call puts a newer filter in
  // front of the older one.
  label->installEventFilter(new LinkFilter(label, std::move(handler)));
}

void InstallKeyPreview(QWidget* window) {
  window->installEventFilter(window);
  for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(window);
}

QChar PressedChar(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return {};
  const auto* key = static_cast<const QKeyEvent*>(event);
  if (key->key() == Qt::Key_Escape) return QChar(27);
  // Keys that give no text, such as Shift or the arrows, yield a null character and so skip
  // FormKeyPress.
  return key->text().isEmpty() ? QChar() : key->text().front();
}

bool KeyPreviewDialog::eventFilter(QObject* watched, QEvent* event) {
  const QChar key = PressedChar(event);
  if (!key.isNull()) {
    FormKeyPress(key);
    if (key.unicode() == 27) return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tessarine
