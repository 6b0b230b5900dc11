// The main window's size between runs: "<prefix>_X" and "_Y" (outer width and height) and
// "<prefix>_Max" in the settings store. The position is never stored. UI thread only.
#pragma once

class QString;
class QWidget;

namespace tessarine {

void SaveWindowPlacement(QWidget* window, const QString& prefix);
void RestoreWindowPlacement(QWidget* window, const QString& prefix);

// Moves window so that its frame is centred on its screen's free area, but never left of or
// above it. Done just before the window first shows, when its size is final.
void CenterOnScreen(QWidget* window);

// Moves window so that it is centred over owner, but never left of or above the owner's
// screen. A showing does not keep a position, so this is done before each one.
void CenterOverOwner(QWidget* window, const QWidget* owner);

}  // namespace tessarine
