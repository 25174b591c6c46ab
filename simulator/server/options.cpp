/*
 * Turns the command line into an Options value and builds the help text. Parsing has two stages: a
 * getopt_long loop stores the options and checks single values, then a chain of checks refuses
 * combinations that do not fit. The chain's order matters: help and version return first, then
 * --replay and --write-firmware, which need no mode, and only the serving modes reach the rest.
 * The first problem ends parsing with its text in error. helpText joins a fixed text with the
 * configuration keys the controller model itself reports.
 */
#include "options.h"

#include <getopt.h>

#include <cstdlib>
#include <cstring>

#include "kvsim/controller.h"

namespace kvsim::server {

// Returns nullopt with error set at the first problem; on success error is left as it was. Files,
// traces and configuration keys are not looked at here, so a wrong path or key shows up only when
// the caller uses it.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
    Options o;
    // Records the mode and refuses a second, different one: --hid --hid passes, --hid --serial
    // returns false with error set. This relies on a fresh Options starting at Mode::None.
    auto modeSet = [&](Options::Mode m) {
        if (o.mode != Options::Mode::None && o.mode != m) {
            error = "choose one of --serial, --hid, --driver, --usbip and --uhid";
            return false;
        }
        o.mode = m;
        return true;
    };
    // Codes for the options without a short form. They start at 256, above the character values,
    // so none can be taken for 'h', or for the ':' and '?' that getopt_long returns on errors.
    enum : int {
        kSerial = 256,
        kHid,
        kDriver,
        kUsbip,
        kUhid,
        kAttach,
        kPort,
        kSocket,
        kConfig,
        kState,
        kControl,
        kReplay,
        kDevice,
        kPath,
        kLocation,
        kManufacturer,
        kWriteFirmware,
        kNoPacing,
        kRefuseOpen,
        kSet,
        kVersion
    };
    // With nullptr in the third field getopt_long returns the fourth, which selects the case in
    // the switch below. --help shares 'h' with -h. The row of zeros ends the table and has to stay
    // last.
    static const option longOptions[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {"serial", no_argument, nullptr, kSerial},
        {"hid", no_argument, nullptr, kHid},
        {"driver", no_argument, nullptr, kDriver},
        {"usbip", no_argument, nullptr, kUsbip},
        {"uhid", no_argument, nullptr, kUhid},
        {"attach", no_argument, nullptr, kAttach},
        {"port", required_argument, nullptr, kPort},
        {"socket", required_argument, nullptr, kSocket},
        {"config", required_argument, nullptr, kConfig},
        {"state", required_argument, nullptr, kState},
        {"control", required_argument, nullptr, kControl},
        {"replay", required_argument, nullptr, kReplay},
        {"device", required_argument, nullptr, kDevice},
        {"path", required_argument, nullptr, kPath},
        {"location", required_argument, nullptr, kLocation},
        {"manufacturer", required_argument, nullptr, kManufacturer},
        {"write-firmware", required_argument, nullptr, kWriteFirmware},
        {"no-pacing", no_argument, nullptr, kNoPacing},
        {"refuse-open", required_argument, nullptr, kRefuseOpen},
        {"set", required_argument, nullptr, kSet},
        {nullptr, 0, nullptr, 0},
    };
    // Our own messages, not getopt's; parsing starts afresh on every call (tests parse
    // several command lines in one process).
    opterr = 0;
    // Zero, not 1: it makes glibc set up its hidden scanning state again, including the leading
    // '+' and ':' of the option string. Scanning then begins at argv[1].
    optind = 0;
    for (;;) {
        // Index of the argument about to be read, kept for the error messages because getopt_long
        // moves optind on. Before the first call optind is still 0, while the first argument is
        // argv[1], hence the 1.
        const int previous = optind ? optind : 1;
        // '+' stops at the first argument that is not an option instead of reordering argv; ':'
        // makes a missing value come back as ':' and not as '?', so that the two errors get
        // different messages.
        const int c = getopt_long(argc, argv, "+:h", longOptions, nullptr);
        if (c == -1) break;
        bool ok = true;
        switch (c) {
            case 'h':
                o.help = true;
                break;
            case kVersion:
                o.version = true;
                break;
            case kSerial:
                ok = modeSet(Options::Mode::Serial);
                break;
            case kHid:
                ok = modeSet(Options::Mode::Hid);
                break;
            case kDriver:
                ok = modeSet(Options::Mode::Driver);
                break;
            case kUsbip:
                ok = modeSet(Options::Mode::Usbip);
                break;
            case kUhid:
                ok = modeSet(Options::Mode::Uhid);
                break;
            case kAttach:
                o.attach = true;
                break;
            case kPort: {
                const std::string text = optarg;
                char* end = nullptr;
                const unsigned long port = std::strtoul(text.c_str(), &end, 10);
                // strtoul stops at the first character that is no digit, so "80x" leaves end at
                // 'x' and is refused. Empty text would leave end at the terminator and pass as 0,
                // hence its own test. The range is tested on the wide value, because 65536 cast to
                // 16 bits would become 0.
                if (text.empty() || *end != 0 || port > 65535) {
                    error = "--port takes a TCP port number (0..65535)";
                    ok = false;
                }
                o.port = static_cast<uint16_t>(port);
                break;
            }
            case kSocket:
                // A repeated --socket replaces the earlier path. An empty path counts as none,
                // since the checks below ask only empty().
                o.socketPath = optarg;
                break;
            case kConfig:
                o.configPath = optarg;
                break;
            case kState:
                o.statePath = optarg;
                break;
            case kControl:
                o.controlPath = optarg;
                break;
            case kReplay:
                o.replayPath = optarg;
                break;
            case kDevice:
                o.replayDevice = optarg;
                break;
            case kPath:
                o.devicePath = optarg;
                break;
            case kLocation:
                o.location = optarg;
                break;
            case kManufacturer:
                o.manufacturer = optarg;
                break;
            case kWriteFirmware:
                o.firmwarePath = optarg;
                break;
            case kNoPacing:
                o.pacing = false;
                break;
            case kRefuseOpen:
                o.refuseOpen = optarg;
                if (o.refuseOpen != "permission" && o.refuseOpen != "busy") {
                    error = "--refuse-open takes permission or busy";
                    ok = false;
                }
                break;
            case kSet: {
                const std::string kv = optarg;
                const auto eq = kv.find('=');
                // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c", and "a="
                // gives an empty value. "=b" has no key and is refused. Whether the key exists is
                // not checked here.
                if (eq == std::string::npos || eq == 0) {
                    error = "--set takes key=value";
                    ok = false;
                } else {
                    o.sets.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
                }
                break;
            }
            case ':':
                // The option was the last argument, so there was nothing to take as its value.
                // With "--hid --socket", previous is 2 and the message names --socket.
                error = std::string(argv[previous]) + " needs a value";
                ok = false;
                break;
            default:
                // Also reached for an ambiguous abbreviation such as --s, and for a value given to
                // an option that takes none, as in --hid=1.
                error = std::string("unknown option ") + argv[previous];
                ok = false;
                break;
        }
        if (!ok) return std::nullopt;
    }
    // Options end at the first other argument, so in "--hid file --socket s" the message names
    // file and --socket is not read.
    if (optind < argc) {
        error = std::string("unexpected argument ") + argv[optind];
        return std::nullopt;
    }
    // Comes before the combination checks, so that --help works without a mode. The loop is done
    // by then: an unknown option next to --help is still an error.
    if (o.help || o.version) return o;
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
        // --socket is not checked, as only the trace tells whether its device is a serial port;
        // replay() in main.cpp does it after loading.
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
        // Returns before a mode is demanded. With no mode option it stays None, which linkOf in
        // main.cpp turns into a HID controller; --serial picks the serial link instead.
        return o;
    }
    if (o.mode == Options::Mode::None) {
        error = "choose one of --serial, --hid, --driver, --usbip and --uhid";
        return std::nullopt;
    }
    // Port 0 is both the default and the request for a free port, so an explicit --port 0 cannot
    // be told from none and passes in the other modes too.
    if (o.mode != Options::Mode::Usbip && (o.attach || o.port != 0)) {
        error = "--port and --attach are for --usbip";
        return std::nullopt;
    }
    if ((o.mode == Options::Mode::Usbip || o.mode == Options::Mode::Uhid) &&
        !o.socketPath.empty()) {
        error = "--socket is for --hid and --driver";
        return std::nullopt;
    }
    // A node the kernel makes is opened or refused by the kernel's own rules.
    if ((o.mode == Options::Mode::Usbip || o.mode == Options::Mode::Uhid) &&
        !o.refuseOpen.empty()) {
        error = "--refuse-open is for --hid and --driver (a real node's access is its mode)";
        return std::nullopt;
    }
    if ((o.mode == Options::Mode::Hid || o.mode == Options::Mode::Driver) && o.socketPath.empty()) {
        error = "--hid and --driver need --socket PATH";
        return std::nullopt;
    }
    if (o.mode == Options::Mode::Serial && !o.socketPath.empty()) {
        error = "--socket is for --hid and --driver";
        return std::nullopt;
    }
    // From here on one mode is set, socketPath is filled exactly for Hid and Driver, and port and
    // attach are at their defaults outside Usbip.
    return o;
}

// The text is a raw string, so line breaks and spaces appear as typed. Its last line announces the
// keys, which the loop below appends, so new text belongs above that line.
std::string helpText() {
    std::string text = R"(Usage: kvsim --serial [options]
       kvsim --hid --socket PATH [options]
       kvsim --driver --socket PATH [options]
       kvsim --usbip [--port N] [--attach] [options]
       kvsim --uhid [options]
       kvsim --write-firmware FILE [--serial] [--config FILE] [--set KEY=VALUE ...]
       kvsim --replay TRACE [--socket PATH] [--device DEVICE]

A simulated touch controller (a master and up to four slaves).

Options:
  --serial            serve the controller on a new pty (raw mode); the first line of
                      standard output is the pty's path. The controller answers only
                      while the line runs at its rate (key baud).
  --hid               serve it as a HID device on the Unix socket PATH
  --driver            serve it as a vendor-driver device on the Unix socket PATH
  --usbip             serve it as a USB HID device over USB/IP on 127.0.0.1 (bus id
                      1-1); the first line of standard output is "127.0.0.1:PORT 1-1".
                      Attach it with `usbip --tcp-port PORT attach -r 127.0.0.1 -b 1-1`
                      (kernel module vhci-hcd). A reset, unplug or plug detaches it.
  --uhid              serve it as a HID device on the I2C bus through /dev/uhid (the
                      kernel's uhid module, root): a controller without a USB parent,
                      as laptops attach touch screens (feature reports of six bytes)
  --port N            usbip: the TCP port (default 0: a free port)
  --attach            usbip: attach the device to this machine's vhci-hcd by itself
                      (root), and again after every re-enumeration (reset into the
                      boot loader and back, unplug and plug)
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
  --control PATH      create a FIFO at PATH (or use the FIFO already there, which then
                      stays) that takes one command per line:
                        unplug | plug | toggle      the device leaves / comes back
                        reject N                     answer the next N commands 0xAA
                        reject-opcode OP [OP...]     always answer these opcodes 0xAA
                        lose N                       carry out the next N, answer none
                        drop-opcode OP N             the next N of opcode OP never arrive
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
  --version           the version, and end

SIGUSR1 unplugs the device, or plugs it back in. SIGTERM and SIGINT end kvsim.
Without --config: a standard controller with one slave, item protocol on, product
3500 over HID and the driver, 2100 over serial at 38400 baud.

Configuration keys (slave i also reads slave<i>.KEY for the keys marked *):
)";
    // Taken from the model's own list, so that a new key shows up without a change to the text
    // above.
    for (const auto& k : Controller::knownKeys()) {
        std::string name = k.key + (k.perUnit ? " *" : "");
        text += "  " + name;
        // Pads the name to 22 columns: "baud" gets 18 spaces, a name of 22 or more gets one. The
        // size is tested before subtracting because it is unsigned: 22 - 23 would wrap to a huge
        // count.
        text += std::string(name.size() < 22 ? 22 - name.size() : 1, ' ');
        text += k.help + "\n";
    }
    return text;
}

}  // namespace kvsim::server
