/*
 * Turns text lines from a FIFO into actions on the simulated controller: plugging, touches, input
 * reports and faults for later commands. The poll loop calls readCommands when the FIFO has data;
 * it collects bytes in partial_ until a newline comes and hands each complete line to
 * applyControl, whose error text goes to standard error. open must have succeeded before the
 * descriptor is watched or read. path_ is set only for a FIFO made here, and that decides whether
 * the destructor removes it.
 */
#include "control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "kvsim/touch.h"

namespace kvsim::server {

std::string applyControl(Controller& device, const std::string& line) {
    // Touch commands go first because some take words, as in "water on", which the number parsing
    // below would refuse.
    if (auto touch = touchControl(device, line)) return *touch;
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) return "";
    std::vector<int64_t> numbers;
    std::string arg;
    // All arguments are parsed before a command acts, so "reject-opcode 16 x" changes nothing.
    while (in >> arg) {
        auto n = parseNumber(arg);
        if (!n) return "not a number: " + arg;
        numbers.push_back(*n);
    }
    // Sets a fault setting to the one count given. It replaces the old value and does not add to
    // it: "reject 3" and then "reject 1" leaves 1.
    auto one = [&](int& target) -> std::string {
        if (numbers.size() != 1 || numbers[0] < 0) return word + " takes one count";
        target = static_cast<int>(numbers[0]);
        return "";
    };
    Faults& f = device.faults();
    if (word == "unplug") {
        device.unplug();
    } else if (word == "plug") {
        device.plug();
    } else if (word == "toggle") {
        if (device.present()) {
            device.unplug();
        } else {
            device.plug();
        }
    } else if (word == "reject") {
        return one(f.rejectNext);
    } else if (word == "lose") {
        return one(f.loseNext);
    } else if (word == "drop-opcode") {
        if (numbers.size() != 2 || numbers[0] < 0 || numbers[0] > 0xFF || numbers[1] < 0)
            return "drop-opcode takes an opcode and a count";
        f.dropOpcode[static_cast<uint8_t>(numbers[0])] = static_cast<int>(numbers[1]);
    } else if (word == "corrupt") {
        return one(f.corruptCheckNext);
    } else if (word == "slow-ms") {
        return one(f.slowMs);
    } else if (word == "slow-reads") {
        return one(f.slowReads);
    } else if (word == "reject-opcode") {
        if (numbers.empty()) return "reject-opcode takes opcodes";
        for (auto n : numbers) {
            if (n < 0 || n > 0xFF) return "not an opcode";
            f.rejectOpcodes.insert(static_cast<uint8_t>(n));
        }
    } else if (word == "input") {
        std::vector<uint8_t> bytes;
        // The report is built in full first, so one value outside 0..255 means that nothing is
        // sent.
        for (auto n : numbers) {
            if (n < 0 || n > 0xFF) return "input takes bytes";
            bytes.push_back(static_cast<uint8_t>(n));
        }
        if (bytes.empty()) return "input takes bytes";
        device.pushInput(std::move(bytes));
    } else if (word == "route") {
        // As if a host had routed commands to slave N (F4 00 N-1 00 01) and never back.
        if (numbers.size() != 1 || numbers[0] < 0 || numbers[0] >= device.unitCount())
            return "route takes a slave number (0 = the master)";
        device.routeTo(static_cast<int>(numbers[0]));
    } else if (word == "clear") {
        f.clear();
    } else {
        return "unknown command " + word;
    }
    return "";
}

bool ControlFifo::open(const std::string& path, std::string& error) {
    if (::mkfifo(path.c_str(), 0600) == 0) {
        path_ = path;  // ours: removed at the end
    } else {
        // A FIFO already there (made with mkfifo beforehand) is used and left in place;
        // anything else at the path is not ours to replace.
        const int made = errno;
        struct stat st {};
        // lstat does not follow links, so a symbolic link to a FIFO is refused too. made keeps
        // mkfifo's errno, which lstat may overwrite before the message is built.
        const bool fifo = made == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
        if (!fifo) {
            error = "cannot create the control FIFO " + path + ": " +
                    (made == EEXIST ? std::string("something else is there") : std::strerror(made));
            return false;
        }
    }
    // Opened for writing too, so that the FIFO never reads end-of-file between writers.
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot open the control FIFO " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

ControlFifo::~ControlFifo() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
}

void ControlFifo::readCommands(Controller& device) {
    char buffer[512];
    // The descriptor is non-blocking: read returns -1 once the FIFO is drained, which ends the
    // inner loop instead of stalling the whole poll loop.
    ssize_t n;
    while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) partial_.append(buffer, n);
    size_t end;
    while ((end = partial_.find('\n')) != std::string::npos) {
        std::string line = partial_.substr(0, end);
        partial_.erase(0, end + 1);
        std::string error = applyControl(device, line);
        if (!error.empty()) std::fprintf(stderr, "kvsim: control: %s\n", error.c_str());
    }
    // Only an unfinished line is left here; past 4096 bytes it is dropped, so input without a
    // newline cannot pile up.
    if (partial_.size() > 4096) partial_.clear();
}

}  // namespace kvsim::server
