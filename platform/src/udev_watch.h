// Hot-plug events of hidraw nodes, serial ports and the vendor driver's nodes from udev.
#pragma once

#include <memory>
#include <optional>

#include "notice.h"

struct udev;
struct udev_monitor;

namespace kv::platform {

class UdevWatch {
  public:
    // nullptr when udev cannot be reached (the other notice sources still work).
    static std::unique_ptr<UdevWatch> open();
    ~UdevWatch();
    UdevWatch(const UdevWatch&) = delete;
    UdevWatch& operator=(const UdevWatch&) = delete;

    int fd() const;
    // The next event as a notice; nullopt when none is waiting or it is of no interest.
    std::optional<PendingNotice> receive();

  private:
    UdevWatch(udev* context, udev_monitor* monitor) : context_(context), monitor_(monitor) {}
    udev* context_;
    udev_monitor* monitor_;
};

}  // namespace kv::platform
