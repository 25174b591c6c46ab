#include "options.h"

#include <cstring>

#include "kvsim/controller.h"

namespace kvsim::server {

std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
    Options o;
    auto modeSet = [&](Options::Mode m) {
        if (o.mode != Options::Mode::None && o.mode != m) {
            error = "choose one of --serial, --hid and --driver";
            return false;
        }
        o.mode = m;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            target = argv[++i];
            return true;
        };
        bool ok = true;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--serial") {
            ok = modeSet(Options::Mode::Serial);
        } else if (a == "--hid") {
            ok = modeSet(Options::Mode::Hid);
        } else if (a == "--driver") {
            ok = modeSet(Options::Mode::Driver);
        } else if (a == "--socket") {
            ok = value(o.socketPath);
        } else if (a == "--config") {
            ok = value(o.configPath);
        } else if (a == "--state") {
            ok = value(o.statePath);
        } else if (a == "--control") {
            ok = value(o.controlPath);
        } else if (a == "--replay") {
            ok = value(o.replayPath);
        } else if (a == "--device") {
            ok = value(o.replayDevice);
        } else if (a == "--path") {
            ok = value(o.devicePath);
        } else if (a == "--location") {
            ok = value(o.location);
        } else if (a == "--manufacturer") {
            ok = value(o.manufacturer);
        } else if (a == "--write-firmware") {
            ok = value(o.firmwarePath);
        } else if (a == "--no-pacing") {
            o.pacing = false;
        } else if (a == "--refuse-open") {
            ok = value(o.refuseOpen);
            if (ok && o.refuseOpen != "permission" && o.refuseOpen != "busy") {
                error = "--refuse-open takes permission or busy";
                ok = false;
            }
        } else if (a == "--set") {
            std::string kv;
            ok = value(kv);
            auto eq = kv.find('=');
            if (ok && (eq == std::string::npos || eq == 0)) {
                error = "--set takes key=value";
                ok = false;
            }
            if (ok) o.sets.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
        } else {
            error = "unknown option " + a;
            ok = false;
        }
        if (!ok) return std::nullopt;
    }
    if (o.help) return o;
    if (!o.replayPath.empty()) {
        // The trace says what the device is and what it answers.
        if (o.mode != Options::Mode::None || !o.configPath.empty() || !o.sets.empty() ||
            !o.statePath.empty() || !o.controlPath.empty() || !o.firmwarePath.empty() ||
            !o.refuseOpen.empty()) {
            error =
                "--replay takes the device from the trace: leave out --serial, --hid, "
                "--driver, --config, --set, --state, --control, --write-firmware and "
                "--refuse-open";
            return std::nullopt;
        }
        return o;
    }
    if (!o.replayDevice.empty()) {
        error = "--device is for --replay";
        return std::nullopt;
    }
    if (!o.firmwarePath.empty()) {
        if (o.mode == Options::Mode::Hid || o.mode == Options::Mode::Driver ||
            !o.socketPath.empty() || !o.controlPath.empty() || !o.statePath.empty()) {
            error = "--write-firmware takes only --config, --set and --serial";
            return std::nullopt;
        }
        return o;
    }
    if (o.mode == Options::Mode::None) {
        error = "choose one of --serial, --hid and --driver";
        return std::nullopt;
    }
    if (o.mode != Options::Mode::Serial && o.socketPath.empty()) {
        error = "--hid and --driver need --socket PATH";
        return std::nullopt;
    }
    if (o.mode == Options::Mode::Serial && !o.socketPath.empty()) {
        error = "--socket is for --hid and --driver";
        return std::nullopt;
    }
    return o;
}

std::string helpText() {
    std::string text = R"(Usage: kvsim --serial [options]
       kvsim --hid --socket PATH [options]
       kvsim --driver --socket PATH [options]
       kvsim --write-firmware FILE [--serial] [--config FILE] [--set KEY=VALUE ...]
       kvsim --replay TRACE [--socket PATH] [--device DEVICE]

A simulated touch controller (a master and up to four slaves).

  --serial            serve the controller on a new pty (raw mode); the first line of
                      standard output is the pty's path. The controller answers only
                      while the line runs at its rate (key baud).
  --hid               serve it as a HID device on the Unix socket PATH
  --driver            serve it as a vendor-driver device on the Unix socket PATH
  --socket PATH       the socket (see simulator/README.md for the protocol); it is
                      removed while the device is unplugged or resetting, and at exit
  --path DEVICE       driver: the device path the socket stands for
                      (default /dev/kvuqtxm_api0; /dev/kvs... is a serially attached
                      controller)
  --location TEXT     hid: the USB parent's port path (default 1-1.4)
  --manufacturer TEXT hid: the USB parent's manufacturer (default "Generic USB Hub")
  --no-pacing         serial: the bytes of either side reach the other at once, not
                      at the line rate the host set (ten bits a byte); for fast tests
  --refuse-open WHY   hid, driver: the device is listed but refuses to open, as a
                      node without permission (permission) or held by the system (busy)
  --config FILE       the controller's configuration (key = value lines, see below)
  --set KEY=VALUE     one configuration value, over the file's
  --state FILE        keep what the host writes (registers, monitor id, items, boot
                      loader switch) in FILE across resets and restarts
  --control PATH      create a FIFO at PATH that takes one command per line:
                        unplug | plug | toggle      the device leaves / comes back
                        reject N                     answer the next N commands 0xAA
                        reject-opcode OP [OP...]     always answer these opcodes 0xAA
                        lose N                       carry out the next N, answer none
                        corrupt N                    spoil the next N serial check bytes
                        slow-ms K                    replies readable K ms late
                        slow-reads K                 replies readable at the K+1-th read
                        input B0 B1 ...              send an input report (HID) or
                                                     unsolicited bytes (serial)
                        touch X Y [ID]               a finger at X Y: one touch report
                        release [ID]                 the finger lifts: a release report
                        stroke X0 Y0 X1 Y1 N [ID]    N touch reports along a line, release
                        hold X Y MS [ID]             a finger resting at X Y for MS ms
                                                     (a report every 10 ms), then release
                        water on|off, palm on|off    touch disabled / enabled reports
                        route N                      commands go to slave N (1..4) as
                                                     a host left them; 0 the master
                        clear                        no more faults
  --write-firmware FILE
                      write a firmware file for the controller the configuration
                      describes and end: FILE ending in .kvf holds the master image,
                      .kvc the master and slave images. The images carry the
                      controller's product and boot letter and its firmware version
                      with the minor number one higher, so that Field Update (or
                      qtx firmware update) shows the new version once it is running.
                      With --serial the serial defaults apply (product 2100).
  --replay TRACE      serve a trace recorded with KV_TRACE=FILE (or qtx --trace)
                      instead of the model: a HID or driver device on --socket PATH,
                      with the ids, location and path it was recorded with, or a
                      serial port on a new pty (its path is the first line of
                      standard output). Each request must be the trace's next one for
                      the device and gets its recorded reply; the first that differs
                      ends kvsim with exit code 1 and a message naming the trace line,
                      the expected and the seen bytes. Ending with requests left over
                      also exits 1.
  --device DEVICE     the trace's device to serve (default: the first one opened)
  --help              this text

SIGUSR1 unplugs the device, or plugs it back in. SIGTERM and SIGINT end kvsim.
Without --config: a standard controller with one slave, item protocol on, product
3500 over HID and the driver, 2100 over serial at 38400 baud.

Configuration keys (slave i also reads slave<i>.KEY for the keys marked *):
)";
    for (const auto& k : Controller::knownKeys()) {
        std::string name = k.key + (k.perUnit ? " *" : "");
        text += "  " + name;
        text += std::string(name.size() < 22 ? 22 - name.size() : 1, ' ');
        text += k.help + "\n";
    }
    return text;
}

}  // namespace kvsim::server
