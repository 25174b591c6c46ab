// Texts of the main window's status panel.
#pragma once

#include <optional>
#include <string>

#include "common/field_text.h"
#include "kv_standard.h"

namespace kv::shell {

// The text up to the first occurrence of "Boot".
std::string cutAtBoot(const std::string& text);
// Status texts up to 34 characters use the 9-point font, longer ones the 8-point font.
bool fitsLargeStatusFont(const std::string& text);
// "USB", "RS232 / UART", "I2C" or "SPI" by the low two bits, "Auto Detect : " in front when
// bit 2 or 3 is set, " (PID : %d)" behind when the product id is known.
std::string hostInterfaceText(uint8_t interfaceFlags, std::optional<int> productId);
std::string panelText(const KVFirmwareInfo& info);
std::string masterGroupTitle(int slaveCount);
// Title of the group of slave k (1..4).
std::string slaveGroupTitle(int k, int slaveCount);
using text::fieldText;

}  // namespace kv::shell
