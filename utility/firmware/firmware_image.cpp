/*
 * Builds the name text of an image from its header fields and gives each image kind a fixed word.
 */
#include "firmware/firmware_image.h"

#include <cstdio>

#include "kv_version_text.hpp"

namespace kv::firmware {

std::string imageName(const FirmwareImage& image) {
    // Bit 15 is masked off so that a slave shows its plain number: 0x8DAC becomes 3500.
    const int product = image.product & ~kSlaveBit;
    const char* slave = image.kind == ImageKind::Slave ? "S" : "";
    char text[64];
    // Such images get only the product and the slave mark, as in "3500S".
    if (image.headVersion < 3) {
        std::snprintf(text, sizeof text, "%04d%s", product, slave);
        return text;
    }
    // Build number 0 leaves out the last part together with its dot.
    const std::string build =
        image.buildNumber ? "." + std::to_string(image.buildNumber) : std::string();
    std::snprintf(text, sizeof text, "%04d%s%s.%s%d.%d%s", product,
                  text::letterText(image.subType).c_str(), slave,
                  text::variantText(image.variant).c_str(), image.versionMajor, image.versionMinor,
                  build.c_str());
    return text;
}

const char* kindText(ImageKind kind) {
    switch (kind) {
        case ImageKind::Master:
            return "master";
        case ImageKind::Slave:
            return "slave";
        case ImageKind::Lyra:
            return "lyra";
    }
    return "unknown";
}

}  // namespace kv::firmware
