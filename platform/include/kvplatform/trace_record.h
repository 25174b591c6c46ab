// One line of an exchange trace (KV_TRACE): a flat JSON object per exchange, written by the
// library's back end and read back by kvsim --replay.
//
//   {"time":"2026-12-25T08:31:45.123456Z","transport":"hid","device":"/dev/hidraw3",
//    "direction":"out","report":"feature","bytes":"00ee00000000","result":"ok"}
//
// direction: "open" / "close" of a handle, "out" (host to controller), "in" (controller
// to host) or "line" (a serial line setting). hid lines name the report (feature, output,
// input); a driver request is an "out" line with its code and input bytes followed by an
// "in" line with the code, the output length asked for and the bytes returned; serial
// lines carry the line rate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::platform {

struct TraceRecord {
    std::string time;
    std::string transport;  // hid, driver, serial
    std::string device;
    std::string direction;           // open, close, out, in, line
    std::string report;              // hid: feature, output, input
    std::optional<uint32_t> code;    // driver request code
    std::optional<uint32_t> length;  // driver: output length asked for
    std::optional<std::vector<uint8_t>> bytes;
    bool ok = true;
    int rate = 0;  // serial line rate, 0 = not known
    // hid open: what the system listed for the interface
    std::string vid, pid, location, manufacturer;
};

// The line without its newline.
std::string formatTraceLine(const TraceRecord& record);
// nullopt with error set when the line is not a trace record.
std::optional<TraceRecord> parseTraceLine(const std::string& line, std::string& error);

std::string hexBytes(const uint8_t* data, size_t length);

}  // namespace kv::platform
