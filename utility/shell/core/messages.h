// Window messages between the program's windows, its pages and the library's threads.
#pragma once

#include <cstdint>

namespace kv::shell {

using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

inline constexpr unsigned kMsgBusy = 0x401;              // state, sender template id
inline constexpr unsigned kMsgResetDevice = 0x402;       // main: reset; warning: reset confirmation
inline constexpr unsigned kMsgCalibrationTouch = 0x404;  // x, y of a touch; 0xFFFF, 0xFFFF release
inline constexpr unsigned kMsgTray = 0x405;              // tray icon id, mouse message
inline constexpr unsigned kMsgActivate = 0x406;          // from a second instance
inline constexpr unsigned kMsgTouchEvent = 0x407;        // event code, value
inline constexpr unsigned kMsgTouchState = 0x408;        // 0x30 enabled / 0x40 disabled, state
inline constexpr unsigned kMsgToolIdle = 0x40A;          // a Diagnostic watch ended
inline constexpr unsigned kMsgResidentPause = 0x500;     // to the resident sibling
inline constexpr unsigned kMsgEnvRefresh = 0x501;        // environment reference panel
inline constexpr unsigned kMsgDeviceChange = 0x219;      // platform device-change notice
inline constexpr unsigned kMsgTaskbarCreated = 0xC0A1;   // registered "TaskbarCreated"

// Codes of kMsgTouchEvent.
inline constexpr WParam kTouchResetFinished = 0;
inline constexpr WParam kTouchLogProgress = 1;
inline constexpr WParam kTouchToggleNotification = 2;
inline constexpr WParam kTouchDebugState3 = 3;
inline constexpr WParam kTouchDebugState4 = 4;
inline constexpr WParam kTouchRefresh = 6;

// Log progress values of kTouchLogProgress.
inline constexpr LParam kLogStart = 0;
inline constexpr LParam kLogClosed = 0xFFFE;
inline constexpr LParam kLogFinished = 0xFFFF;
inline constexpr LParam kLogCutOff = 0xFFFD;  // ended without all its dumps

// Touch event classes.
inline constexpr int kTouchEnabled = 0x30;
inline constexpr int kTouchDisabled = 0x40;
inline constexpr int kTouchStateReport = 0x50;

// Tray icon id and the mouse messages its callback carries.
inline constexpr WParam kTrayIconId = 250;
inline constexpr LParam kMouseLeftUp = 0x0202;
inline constexpr LParam kMouseLeftDoubleClick = 0x0203;
inline constexpr LParam kMouseRightUp = 0x0205;

// Platform device-change events.
inline constexpr WParam kDeviceArrival = 0x8000;
inline constexpr WParam kDeviceRemoval = 0x8004;

}  // namespace kv::shell
