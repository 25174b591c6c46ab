// kvsim: a simulated controller on a pty or a Unix socket.
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "control.h"
#include "firmware_writer.h"
#include "kv_version.h"
#include "kvsim/controller.h"
#include "kvsim/touch.h"
#include "loop.h"
#include "options.h"
#include "pty_server.h"
#include "signals.h"
#include "socket_server.h"
#include "trace_replay.h"
#include "uhid_server.h"
#include "usbip_server.h"

namespace kvsim::server {
namespace {

constexpr int kTickMs = 10;

// Returns code so that callers can end with return fail(...). Code 2 stands for input that cannot
// be used (command line, configuration, trace, state file), 1 for a failure while working, such as
// a server that does not start or a replay that differs.
int fail(int code, const std::string& message) {
    std::fprintf(stderr, "kvsim: %s\n", message.c_str());
    return code;
}

// Picks the link the model is built for. For a driver device the path decides: /dev/kvs0 gives
// DriverSerial, /dev/kvuqtxm_api0 gives DriverUsb. Usbip, Uhid and a --write-firmware run without
// a mode all take the default, Hid.
Link linkOf(const Options& o) {
    switch (o.mode) {
        case Options::Mode::Serial:
            return Link::Serial;
        case Options::Mode::Driver:
            return o.devicePath.find("/kvs") != std::string::npos ||
                           o.devicePath.find("/KVS") != std::string::npos
                       ? Link::DriverSerial
                       : Link::DriverUsb;
        default:
            return Link::Hid;
    }
}

// Saves the state when something was written; reports a failing save once.
class StateKeeper {
  public:
    StateKeeper(Controller& device, std::string path) : device_(device), path_(std::move(path)) {}
    void save() {
        // Called on every tick, so it writes only when the device is dirty. An empty path means
        // that no state is kept.
        if (path_.empty() || !device_.dirty()) return;
        if (device_.saveState().save(path_)) {
            // The flag is cleared only after a successful write; a failed one is tried again at
            // the next tick. Resetting warned_ lets a later failure be reported anew.
            device_.clearDirty();
            warned_ = false;
        } else if (!warned_) {
            warned_ = true;
            std::fprintf(stderr, "kvsim: cannot write the state file %s\n", path_.c_str());
        }
    }

  private:
    Controller& device_;
    std::string path_;
    bool warned_ = false;
};

// kvsim --replay: the trace's device on its socket until the program is done with it.
int replay(const Options& o) {
    std::string error;
    auto trace = TraceReplay::load(o.replayPath, o.replayDevice, error);
    if (!trace) return fail(2, error);
    // Only the loaded trace tells which transport it needs, so --socket is checked here and not in
    // parseOptions.
    const bool serial = trace->transport() == "serial";
    if (serial && !o.socketPath.empty())
        return fail(2, "the trace's device " + trace->device() +
                           " is a serial port: it is served on a pty, not on --socket");
    if (!serial && o.socketPath.empty())
        return fail(2, "the trace's device " + trace->device() + " is served on --socket PATH");
    Signals signals;
    Loop loop;
    loop.watch(signals.fd(), [&] {
        while (signals.take()) loop.stop();
    });
    std::unique_ptr<PtyServer> pty;
    std::unique_ptr<SocketServer> socket;
    if (serial) {
        pty = std::make_unique<PtyServer>(*trace, loop, o.pacing);
        if (!pty->open(error)) return fail(1, error);
        std::printf("%s\n", pty->path().c_str());
        // Standard output into a pipe is buffered: without the flush a program waiting for the
        // path would not see it.
        std::fflush(stdout);
    } else {
        SocketIdentity identity{trace->transport() == "hid", trace->device(), trace->location(),
                                trace->manufacturer(), ""};
        socket = std::make_unique<SocketServer>(*trace, loop, o.socketPath, identity);
        if (!socket->start(error)) return fail(1, error);
    }
    loop.run(kTickMs, [&] {
        if (pty) pty->tick();
        if (socket) socket->tick();
        if (!trace->mismatch().empty()) loop.stop();
    });
    // A mismatch is reported before left-over requests, since it stops the replay early and may
    // leave some unserved. A replay ended by a signal is checked for them as well.
    if (!trace->mismatch().empty()) return fail(1, "replay: " + trace->mismatch());
    const std::string left = trace->unserved();
    if (!left.empty()) return fail(1, "replay: " + left);
    return 0;
}

int run(int argc, char** argv) {
    std::string error;
    auto options = parseOptions(argc, argv, error);
    if (!options) return fail(2, error + " (see kvsim --help)");
    if (options->help) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("kvsim %s\n", KV_VERSION_TEXT);
        return 0;
    }
    const Options& o = *options;
    if (!o.replayPath.empty()) return replay(o);

    Config config;
    if (!o.configPath.empty()) {
        auto loaded = Config::load(o.configPath, &error);
        if (!loaded) return fail(2, error);
        config = *loaded;
    }
    // Applied after the file, so that --set wins over it, and before the controller is built from
    // the result.
    for (const auto& [key, value] : o.sets) config.set(key, value);
    Controller device(config, linkOf(o));
    auto problems = device.configProblems();
    if (!problems.empty()) {
        for (const auto& p : problems)
            std::fprintf(stderr, "kvsim: configuration: %s\n", p.c_str());
        return 2;
    }
    // Ends here, before the state file is read or a server starts: the images come from the
    // configuration alone.
    if (!o.firmwarePath.empty()) {
        const std::string names = writeFirmwareFile(o.firmwarePath, device, error);
        if (names.empty()) return fail(1, error);
        std::printf("%s: %s\n", o.firmwarePath.c_str(), names.c_str());
        return 0;
    }
    struct stat st {};
    // A state file that does not exist yet is no error: the device starts from its configuration
    // and the keeper writes the file once something is dirty.
    if (!o.statePath.empty() && ::stat(o.statePath.c_str(), &st) == 0) {
        auto state = Config::load(o.statePath, &error);
        if (!state) return fail(2, "state file: " + error);
        device.restoreState(*state);
    }
    StateKeeper keeper(device, o.statePath);

    Signals signals;
    Loop loop;
    loop.watch(signals.fd(), [&] {
        // One wake may stand for several signals, so they are taken until none is left (0).
        while (int s = signals.take()) {
            if (s == SIGUSR1) {
                if (device.present()) {
                    device.unplug();
                } else {
                    device.plug();
                }
            } else {
                loop.stop();
            }
        }
    });

    std::unique_ptr<ControlFifo> control;
    if (!o.controlPath.empty()) {
        control = std::make_unique<ControlFifo>();
        if (!control->open(o.controlPath, error)) return fail(1, error);
        loop.watch(control->fd(), [&] { control->readCommands(device); });
    }

    // The peers are declared before the servers that are given them: locals are destroyed in
    // reverse order, so a server goes first and its peer, the loop and the device outlive it.
    std::unique_ptr<ControllerSerialPeer> serialPeer;
    std::unique_ptr<PtyServer> pty;
    std::unique_ptr<ControllerPeer> peer;
    std::unique_ptr<SocketServer> socket;
    std::unique_ptr<UsbipServer> usbip;
    std::unique_ptr<UhidServer> uhid;
    if (o.mode == Options::Mode::Uhid) {
        uhid = std::make_unique<UhidServer>(device, loop);
        if (!uhid->start(error)) return fail(1, error);
    } else if (o.mode == Options::Mode::Usbip) {
        usbip = std::make_unique<UsbipServer>(device, loop, o.manufacturer, o.attach);
        if (!usbip->start(o.port, error)) return fail(1, error);
        // Printed after start, from the server's own port: with --port 0 the real number is not
        // known earlier.
        std::printf("127.0.0.1:%u %s\n", unsigned(usbip->port()), kUsbipBusId);
        std::fflush(stdout);
    } else if (o.mode == Options::Mode::Serial) {
        serialPeer = std::make_unique<ControllerSerialPeer>(device);
        pty = std::make_unique<PtyServer>(*serialPeer, loop, o.pacing);
        if (!pty->open(error)) return fail(1, error);
        std::printf("%s\n", pty->path().c_str());
        std::fflush(stdout);
    } else {
        // Only Hid and Driver get here; parseOptions has refused a missing mode, and a missing
        // --socket for these two.
        SocketIdentity identity{o.mode == Options::Mode::Hid, o.devicePath, o.location,
                                o.manufacturer, o.refuseOpen};
        peer = std::make_unique<ControllerPeer>(device, identity.hid);
        socket = std::make_unique<SocketServer>(*peer, loop, o.socketPath, identity);
        if (!socket->start(error)) return fail(1, error);
    }

    loop.run(kTickMs, [&] {
        tickTouches(device);
        if (pty) pty->tick();
        if (socket) socket->tick();
        if (usbip) usbip->tick();
        if (uhid) uhid->tick();
        keeper.save();
    });
    // One more try for changes still unsaved when the loop ends, for example after a failed write.
    keeper.save();
    return 0;
}

}  // namespace
}  // namespace kvsim::server

int main(int argc, char** argv) {
    return kvsim::server::run(argc, argv);
}
