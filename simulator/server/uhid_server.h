// The controller as a HID device on the I2C bus, created through the kernel's uhid
// (/dev/uhid): a HID device with the controllers' vendor id and no USB parent, as laptops
// attach their touch screens.
#pragma once

#include <string>

#include "kvsim/controller.h"
#include "loop.h"
#include "usb_hid_function.h"

namespace kvsim::server {

class UhidServer {
  public:
    UhidServer(Controller& device, Loop& loop)
        : device_(device), loop_(loop), function_(device, "") {}
    ~UhidServer();
    bool start(std::string& error);
    // Sends the controller's input reports.
    void tick();

  private:
    void readable();
    void write(const void* event, size_t size);

    Controller& device_;
    Loop& loop_;
    UsbHidFunction function_;  // for its report descriptor and input reports
    int fd_ = -1;
};

}  // namespace kvsim::server
