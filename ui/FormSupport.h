// Labels and pictures that act as links, the pictures that stand for the maker's pages, and key
// preview for the small windows. UI thread only.
#pragma once

#include <QChar>
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <functional>

class QColor;
class QEvent;
class QWidget;

namespace tessarine {

// A label or picture that acts as a link: a left click on it, or Enter or Space while it has the
// focus (it takes the focus by Tab, and then shows a frame), emits activated. Screen readers
// hear it as a link named by its accessible name (else its text), whose default action
// activates it.
class LinkLabel : public QLabel {
  Q_OBJECT
 public:
  explicit LinkLabel(QWidget* parent = nullptr);

  // What a click, the keyboard and a screen reader's default action all do.
  void Activate() { emit activated(); }

 signals:
  void activated();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// Runs handler whenever the link is activated.
void OnLabelClick(LinkLabel* label, std::function<void()> handler);

// A small rounded badge with a white letter: the program's stand-in for a picture.
QPixmap Badge(const QString& letter, const QColor& colour, QSize size);
// The badges of the maker's pages on Twitter and Facebook, alike wherever they appear.
QPixmap TwitterBadge(QSize size);
QPixmap FacebookBadge(QSize size);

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
