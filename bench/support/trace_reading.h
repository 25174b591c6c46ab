// Reading a benchmark run's own exchange trace (KV_TRACE): the host-to-controller commands
// with their times, so that a floor counts the waits the run really made.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "kvplatform/trace_record.h"

namespace kvbench {

// One command the host sent: its time (µs on the system clock) and its five command bytes
// (without a HID report id).
struct Command {
    double us = 0;
    bool open = false;  // not a command: the device was opened (b is all zero)
    uint8_t b[5] = {};
    bool is(uint8_t opcode) const { return !open && b[0] == opcode; }
};

inline double systemMicros() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "2026-12-25T08:31:45.123456Z" as µs since the epoch; 0 when it does not read.
inline double traceMicros(const std::string& t) {
    std::tm tm{};
    int micros = 0;
    if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%6dZ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &micros) != 7)
        return 0;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<double>(timegm(&tm)) * 1e6 + micros;
}

// The commands of the trace file: "out" lines of five command bytes (a feature report's
// leading report id is left out; output reports, which carry programming data, are not
// commands), and the openings of a device.
inline std::vector<Command> readCommands(const std::string& file) {
    std::vector<Command> commands;
    std::ifstream in(file);
    std::string error;
    for (std::string line; std::getline(in, line);) {
        const auto r = kv::platform::parseTraceLine(line, error);
        if (r && r->direction == "open" && r->ok) {
            Command c;
            c.us = traceMicros(r->time);
            c.open = true;
            commands.push_back(c);
            continue;
        }
        // Output reports carry data, not commands.
        if (!r || r->direction != "out" || !r->bytes || r->report == "output") continue;
        const auto& bytes = *r->bytes;
        const size_t skip = bytes.size() >= 6 ? 1 : 0;
        if (bytes.size() < skip + 5) continue;
        Command c;
        c.us = traceMicros(r->time);
        for (int i = 0; i < 5; ++i) c.b[i] = bytes[skip + static_cast<size_t>(i)];
        commands.push_back(c);
    }
    return commands;
}

}  // namespace kvbench
