// The busy notices (window message 0x401) the production sequence sends the main window:
// the state and the dialog id of the sender.
#pragma once

namespace kv::production {

inline constexpr int kProcessDialog = 108;
inline constexpr int kFieldUpdateDialog = 103;
inline constexpr int kFirmwareBusyState = 1;  // the firmware step begins (sender 103)
inline constexpr int kSequenceEndState = 5;   // the sequence has ended (sender 108)

}  // namespace kv::production
