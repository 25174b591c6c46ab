// Command line of kvsim.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvsim::server {

struct Options {
    enum class Mode { None, Serial, Hid, Driver, Usbip, Uhid };
    Mode mode = Mode::None;
    std::string socketPath;
    std::string configPath;
    std::string statePath;
    std::string controlPath;
    std::string replayPath;    // --replay: serve this trace instead of the model
    std::string replayDevice;  // --device: which of the trace's devices
    std::string devicePath = "/dev/kvuqtxm_api0";  // driver: the path the device stands for
    std::string location = "1-1.4";                // hid: the USB parent's port path
    std::string manufacturer = "Generic USB Hub";  // hid: the USB parent's manufacturer
    uint16_t port = 0;       // usbip: the TCP port on 127.0.0.1 (0: a free one)
    bool attach = false;     // usbip: attach the device to this machine's vhci-hcd
    bool pacing = true;      // serial: the controller's bytes at the host's line rate
    std::string refuseOpen;  // "permission" or "busy": the device lists but does not open
    std::vector<std::pair<std::string, std::string>> sets;  // --set key=value
    std::string firmwarePath;  // --write-firmware: write a firmware file and end
    bool help = false;
    bool version = false;
};

// nullopt with error set when the command line is wrong.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);
std::string helpText();

}  // namespace kvsim::server
