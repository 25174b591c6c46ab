// The controller as a USB device over USB/IP (the Linux kernel's protocol, listening on the
// loopback address only). A client (Debian's `usbip attach`) imports it over TCP; with
// --attach kvsim hands the kernel's vhci-hcd one end of a socket pair itself, and attaches
// the device again after every re-enumeration, as a controller on a cable comes back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kvsim/controller.h"
#include "loop.h"
#include "usb_hid_function.h"
#include "usbip_codec.h"

namespace kvsim::server {

inline constexpr const char* kUsbipBusId = "1-1";

class UsbipServer {
  public:
    UsbipServer(Controller& device, Loop& loop, std::string manufacturer, bool selfAttach,
                std::string vhciRoot = "/sys/devices/platform/vhci_hcd.0");
    ~UsbipServer();
    // Listens on 127.0.0.1:port (0: a free port).
    bool start(uint16_t port, std::string& error);
    uint16_t port() const { return port_; }
    // Follows the device's presence (detach, re-attach) and answers waiting IN transfers.
    void tick();

  private:
    struct Pending {
        uint32_t seqnum = 0;
        int32_t length = 0;
    };
    struct Connection {
        std::vector<uint8_t> received;
        bool imported = false;
        std::vector<Pending> inWaiting;  // interrupt IN transfers the host keeps posted
    };

    // Answers waiting IN transfers with the controller's reports; false when sending failed.
    bool serveInput();
    void accept();
    void readable(int fd);
    // false: the peer broke the protocol (or the device went away).
    bool operation(int fd, Connection& c);
    bool urb(int fd, Connection& c);
    bool submit(int fd, Connection& c, const usbip::Command& command,
                const std::vector<uint8_t>& out);
    bool send(int fd, const std::vector<uint8_t>& bytes);
    void drop(int fd);
    void detach();
    bool attachToKernel(std::string& error);
    usbip::DeviceRecord record() const;

    Controller& device_;
    Loop& loop_;
    UsbHidFunction function_;
    bool selfAttach_;
    std::string vhciRoot_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::map<int, Connection> connections_;
    int importedFd_ = -1;
    uint64_t importedGeneration_ = 0;
    bool listening_ = false;  // the host polls the IN endpoint (its node is open)
    bool attachWarned_ = false;
};

}  // namespace kvsim::server
