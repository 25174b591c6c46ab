// kvsim --write-firmware: a firmware file the simulated controller can be updated with.
#pragma once

#include <string>

#include "kvsim/controller.h"

namespace kvsim::server {

// Writes to path a firmware file for the controller device describes: a programming file
// (a name ending in "f" or "F") with its master image, any other name a combined file with
// the master image and the image of its slaves. The images carry the identity record the
// simulated boot loader starts: the controller's product and boot letter (the sub type the
// update checks), its firmware version with the minor number one higher, its variant and
// build. Returns the image names written, or nothing with error set.
std::string writeFirmwareFile(const std::string& path, const Controller& device,
                              std::string& error);

}  // namespace kvsim::server
