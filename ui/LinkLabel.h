// Labels and pictures that act as links, and the pictures that stand for the maker's pages.
// UI thread only.
#pragma once

#include <QLabel>
#include <QPixmap>

class QColor;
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

// A small rounded badge with a white letter: the program's stand-in for a picture.
QPixmap Badge(const QString& letter, const QColor& colour, QSize size);
// The badges of the maker's pages on Twitter and Facebook, alike wherever they appear.
QPixmap TwitterBadge(QSize size);
QPixmap FacebookBadge(QSize size);

}  // namespace tessarine
