#include "ui/WindowPlacement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "settings/SettingsStore.h"

namespace tessarine {

void SaveWindowPlacement(QWidget* window, const QString& prefix) {
  const QRect outer = window->frameGeometry();
  WriteIntSetting(prefix + QStringLiteral("_X"), outer.width());
  WriteIntSetting(prefix + QStringLiteral("_Y"), outer.height());
  WriteBoolSetting(prefix + QStringLiteral("_Max"), window->isMaximized());
}

void RestoreWindowPlacement(QWidget* window, const QString& prefix) {
  if (ReadBoolSetting(prefix + QStringLiteral("_Max"), false)) {
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return;
  }
  // Stored sizes are outer sizes; the frame, when the window has one yet, is taken off.
  const QRect outer = window->frameGeometry();
  const int frameWidth = outer.width() - window->width();
  const int frameHeight = outer.height() - window->height();
  const int width = ReadIntSetting(prefix + QStringLiteral("_X"), outer.width());
  window->resize(width - frameWidth, window->height());
  const int height = ReadIntSetting(prefix + QStringLiteral("_Y"), outer.height());
  window->resize(window->width(), height - frameHeight);
}

namespace {

// Moves window's frame, of the given size, to the middle of area; a frame larger than the
// screen's free area keeps its title bar on it.
void CentreFrameIn(QWidget* window, QSize frame, const QRect& area, const QScreen* screen) {
  int left = area.left() + (area.width() - frame.width()) / 2;
  int top = area.top() + (area.height() - frame.height()) / 2;
  if (screen) {
    const QRect desktop = screen->availableGeometry();
    left = std::max(left, desktop.left());
    top = std::max(top, desktop.top());
  }
  window->move(left, top);
}

}  // namespace

void CenterOnScreen(QWidget* window) {
  const QScreen* screen = window->screen();
  if (!screen) return;
  CentreFrameIn(window, window->frameGeometry().size(), screen->availableGeometry(), screen);
}

void CenterOverOwner(QWidget* window, const QWidget* owner) {
  const QRect ownerFrame = owner->frameGeometry();
  QSize size = window->frameGeometry().size();
  if (size == window->size()) {
    // Never shown, so its frame is not known yet: it will have the one the owner has.
    size += ownerFrame.size() - owner->size();
  }
  CentreFrameIn(window, size, ownerFrame, owner->screen());
}

}  // namespace tessarine
