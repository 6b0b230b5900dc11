#include "ui/WindowPlacement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "settings/uSaveReg.h"

namespace tessarine {

void SaveWindowPlacement(QWidget* window) {
  const QString prefix = window->objectName();
  const QRect outer = window->frameGeometry();
  WriteRegInt(prefix + QStringLiteral("_X"), outer.width());
  WriteRegInt(prefix + QStringLiteral("_Y"), outer.height());
  WriteRegBool(prefix + QStringLiteral("_Max"), window->isMaximized());
}

void RestoreWindowPlacement(QWidget* window) {
  const QString prefix = window->objectName();
  if (ReadRegBool(prefix + QStringLiteral("_Max"), false)) {
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return;
  }
  // Stored sizes are outer sizes; the frame, when the window has one yet, is taken off.
  const QRect outer = window->frameGeometry();
  const int frameWidth = outer.width() - window->width();
  const int frameHeight = outer.height() - window->height();
  const int width = ReadRegInt(prefix + QStringLiteral("_X"), outer.width());
  window->resize(width - frameWidth, window->height());
  const int height = ReadRegInt(prefix + QStringLiteral("_Y"), outer.height());
  window->resize(window->width(), height - frameHeight);
}

void CenterOverOwner(QWidget* window, const QWidget* owner) {
  const QRect ownerFrame = owner->frameGeometry();
  QSize size = window->frameGeometry().size();
  if (size == window->size()) {
    // Never shown, so its frame is not known yet: it will have the one the owner has.
    size += ownerFrame.size() - owner->size();
  }
  int left = ownerFrame.left() + (ownerFrame.width() - size.width()) / 2;
  int top = ownerFrame.top() + (ownerFrame.height() - size.height()) / 2;
  if (const QScreen* screen = owner->screen()) {
    const QRect desktop = screen->availableGeometry();
    left = std::max(left, desktop.left());
    top = std::max(top, desktop.top());
  }
  window->move(left, top);
}

}  // namespace tessarine
