#include "sim_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>

namespace kv::shell::testing {

const std::vector<std::string> kCalibrationController = {"slaves=0",
                                                         "item.8.16=0x08 0x01",
                                                         "item.8.17=0x08 0x02",
                                                         "item.8.18=0x08 0x03",
                                                         "item.8.19=0x08 0x04",
                                                         "item.8.20=0 0",
                                                         "item.8.21=0xFF 0x07",
                                                         "item.8.22=0 0",
                                                         "item.8.23=0xFF 0x07"};

const std::vector<std::string> kQuietReferenceController = {"slaves=0",
                                                            "features=0x82 0 0 0 0x11 0 0 0",
                                                            "matrix.rows=8",
                                                            "matrix.columns=10",
                                                            "matrix.spread=20",
                                                            "matrix.noise=3",
                                                            "env_ref.initialized=off"};

bool waitFor(const std::function<bool()>& pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        // The limit is checked only after pred has failed, so a condition already true succeeds
        // even with ms at 0.
        if (t.elapsed() > ms) return false;
        pump(1);
        usleep(2000);
    }
    return true;
}

SimulatedController::~SimulatedController() {
    process_.stop();
    qunsetenv("KV_VIRTUAL_DEVICES");
}

// {"slaves=3"} becomes --control, the FIFO path, --set, slaves=3; fifo_ must therefore be set
// first.
std::vector<std::string> SimulatedController::arguments(
    const std::vector<std::string>& settings) const {
    std::vector<std::string> args = {"--control", fifo_};
    for (const std::string& s : settings) {
        args.push_back("--set");
        args.push_back(s);
    }
    return args;
}

bool SimulatedController::startHid(const std::vector<std::string>& settings) {
    socket_ = dir_.file("controller.sock");
    fifo_ = dir_.file("control");
    if (!process_.startSocket("hid", socket_, arguments(settings))) return false;
    qputenv("KV_VIRTUAL_DEVICES", QByteArray::fromStdString(socket_));
    return true;
}

bool SimulatedController::restartHid(const std::vector<std::string>& settings) {
    process_.stop();
    return process_.startSocket("hid", socket_, arguments(settings));
}

bool SimulatedController::startSerial(const std::vector<std::string>& settings) {
    fifo_ = dir_.file("control");
    // The program reads a lot at each refresh; the line's own pace is not what is tested.
    auto args = arguments(settings);
    args.push_back("--no-pacing");
    const std::string pty = process_.startSerial(args);
    if (pty.empty()) return false;
    qputenv("KV_SERIAL_PORTS", QByteArray::fromStdString(pty));
    return true;
}

void SimulatedController::control(const std::string& command) {
    // Opening a FIFO for writing waits until the simulator has it open for reading.
    const int fd = ::open(fifo_.c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string line = command + "\n";
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
}

bool SimulatedController::socketPresent() const {
    struct stat st;
    return ::stat(socket_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace kv::shell::testing
