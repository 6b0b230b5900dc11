// The main window's size between runs: "<objectName>_X" and "_Y" (outer width and height) and
// "_Max" in the settings store. The position is never stored. UI thread only.
#pragma once

class QWidget;

namespace tessarine {

void SaveWindowPlacement(QWidget* window);
void RestoreWindowPlacement(QWidget* window);

}  // namespace tessarine
