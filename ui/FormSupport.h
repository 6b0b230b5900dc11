// Labels and pictures that act as links, and key preview for the small windows. UI thread only.
#pragma once

#include <QChar>
#include <QDialog>
#include <functional>

class QEvent;
class QLabel;
class QWidget;

namespace tessarine {

// Makes the label act as a link: a left click on it, or Enter or Space while it has the focus
// (it takes the focus by Tab), runs handler.
void OnLabelClick(QLabel* label, std::function<void()> handler);

// Key preview: window sees, through its eventFilter, every key pressed in itself or any of its
// controls before the control does.
void InstallKeyPreview(QWidget* window);

// The character of a key press (27 for Esc), or a null character for any other event.
QChar PressedChar(const QEvent* event);

// A small window with key preview: FormCreate turns it on, and from then on every key pressed
// anywhere in the window reaches FormKeyPress first; Esc goes no further.
class KeyPreviewDialog : public QDialog {
 public:
  using QDialog::QDialog;
  void FormCreate() { InstallKeyPreview(this); }
  virtual void FormKeyPress(QChar key) = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tessarine
