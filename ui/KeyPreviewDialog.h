// Key preview for the small windows: every key pressed anywhere in the window reaches the window
// before the control that has the focus. UI thread only.
#pragma once

#include <QChar>
#include <QDialog>

class QEvent;
class QWidget;

namespace tessarine {

// window sees, through its eventFilter, every key pressed in itself or any of its controls
// before the control does.
void InstallKeyPreview(QWidget* window);

// The character of a key press (27 for Esc), or a null character for any other event.
QChar PressedChar(const QEvent* event);

// A small window with key preview: once EnableKeyPreview has run, every key pressed anywhere in
// the window reaches PreviewKey first; Esc goes no further.
class KeyPreviewDialog : public QDialog {
 public:
  using QDialog::QDialog;
  // Called once the window's controls are made: those made later are not previewed.
  void EnableKeyPreview() { InstallKeyPreview(this); }
  virtual void PreviewKey(QChar key) = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tessarine
