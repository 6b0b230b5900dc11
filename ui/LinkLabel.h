// Labels and pictures that act as links, and key preview for the small windows. UI thread only.
#pragma once

#include <QChar>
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

}  // namespace tessarine
