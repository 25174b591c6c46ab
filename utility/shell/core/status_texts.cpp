/*
 * Composes the status panel's texts from plain values and the firmware information record, keeping
 * no state.
 */
#include "status_texts.h"

namespace kv::shell {

std::string cutAtBoot(const std::string& text) {
    const size_t at = text.find("Boot");
    // "V1.2Boot3" becomes "V1.2"; a text starting with "Boot" becomes empty.
    return at == std::string::npos ? text : text.substr(0, at);
}

bool fitsLargeStatusFont(const std::string& text) {
    return text.size() <= 34;
}

std::string hostInterfaceText(uint8_t interfaceFlags, std::optional<int> productId) {
    static const char* const kNames[] = {"USB", "RS232 / UART", "I2C", "SPI"};
    std::string text = kNames[interfaceFlags & 3];
    // The two bit groups are independent: flags 0x06 select name 2 and set bit 2, giving "Auto
    // Detect : I2C".
    if (interfaceFlags & 0x0C) text = "Auto Detect : " + text;
    if (productId) text += " (PID : " + std::to_string(*productId) + ")";
    return text;
}

std::string panelText(const KVFirmwareInfo& info) {
    return fieldText(info.panelText, sizeof info.panelText) + " " +
           fieldText(info.coverText, sizeof info.coverText);
}

std::string masterGroupTitle(int slaveCount) {
    return slaveCount > 0 ? "Master  Firmware Version" : "Firmware Version";
}

std::string slaveGroupTitle(int k, int slaveCount) {
    // A lone slave needs no number to tell it apart.
    if (k == 1 && slaveCount == 1) return "Slave    Firmware Version";
    return "Slave " + std::to_string(k) + " Firmware Version";
}

}  // namespace kv::shell
