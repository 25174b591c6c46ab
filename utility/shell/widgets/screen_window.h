// The program's windows that cover the screen (3D view, draw test, calibration, noise
// pattern, the environment-reference cover). Without a window manager nothing sizes a window
// asked to be maximised or full screen, and nothing gives a newly shown window the keyboard:
// these windows do both themselves, and a window manager, where there is one, agrees.
#pragma once

#include <QRect>

class QWidget;

namespace kv::shell {

// The primary screen's rectangle (the whole desktop with virtual = true).
QRect screenRect(bool virtualDesktop = false);
// Raises the window, makes it the active window (the input focus set directly when no window
// manager handles activation) and gives the keyboard focus to focus, the window itself by
// default. When the window is hidden, the window that was active before gets the keyboard back.
void takeKeyboard(QWidget* window, QWidget* focus = nullptr);

}  // namespace kv::shell
