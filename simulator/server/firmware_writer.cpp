/*
 * Builds one or two images from the identity of the simulated units and packs them into a single
 * file. writeFirmwareFile picks the kind of file from the path, has imageFor describe each image
 * and nameOf name it, and writes only when everything is built.
 */
#include "firmware_writer.h"

#include "firmware/testing/firmware_file_builder.h"
#include "kvsim/boot_loader.h"
#include "kvsim/states.h"

namespace kvsim::server {
namespace {

namespace fwt = kv::firmware::testing;

constexpr size_t kImageBytes = 16 * 1024;

fwt::ImageSpec imageFor(const Unit& unit, bool slave, uint8_t seed) {
    const Identity& id = unit.state<Identity>();
    fwt::ImageSpec spec;
    // The top bit marks a slave's image: product 800 is 0x0320, and for a slave 0x8320. nameOf
    // masks the bit off, so both are named 800.
    spec.product = static_cast<uint16_t>(id.product | (slave ? 0x8000 : 0));
    spec.subType = id.bootLetter;
    spec.versionMajor = id.major;
    spec.versionMinor = static_cast<uint8_t>(id.minor + 1);
    spec.variant = id.variant;
    spec.buildNumber = id.build;
    // simulatedFirmware gets the fields just set in spec, so the data is generated for the same
    // identity that the spec describes.
    spec.data = simulatedFirmware({spec.product, spec.versionMajor, spec.versionMinor, spec.subType,
                                   spec.variant, spec.buildNumber},
                                  kImageBytes, seed);
    return spec;
}

std::string nameOf(const fwt::ImageSpec& spec, bool slave) {
    return std::to_string(spec.product & 0x7FFF) + (slave ? " slave " : " master ") +
           std::to_string(spec.versionMajor) + "." + std::to_string(spec.versionMinor) + "." +
           std::to_string(spec.buildNumber);
}

}  // namespace

std::string writeFirmwareFile(const std::string& path, const Controller& device,
                              std::string& error) {
    const bool programming = !path.empty() && (path.back() == 'f' || path.back() == 'F');
    const fwt::ImageSpec master = imageFor(device.unit(0), false, 0);
    std::vector<uint8_t> bytes;
    std::string names = nameOf(master, false);
    if (programming) {
        bytes = fwt::programmingFile(master);
    } else if (device.unitCount() < 2) {
        // Checked before unit(1) is used and before anything is written; the empty result is what
        // tells the caller of a failure.
        error = "a combined file needs a controller with a slave (slaves = 1 or more)";
        return {};
    } else {
        // The slaves share one image in a combined file.
        const fwt::ImageSpec slave = imageFor(device.unit(1), true, 1);
        bytes = fwt::combinedFile(master, slave);
        names += ", " + nameOf(slave, true);
    }
    if (!fwt::writeFile(path, bytes)) {
        error = "cannot write " + path;
        return {};
    }
    return names;
}

}  // namespace kvsim::server
