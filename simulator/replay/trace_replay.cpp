/*
 * Stands in for a recorded device by checking what a program sends against a trace and handing
 * back the recorded answers. Loading parses the trace line by line, keeps the records of one
 * device and splits them into ordered exchanges and a separate queue of HID input reports. The
 * HID, request and serial methods all move one shared cursor through the exchanges, so calls have
 * to come in trace order. The first difference is latched as a mismatch text, after which no call
 * serves anything more. At the end, what is left behind the cursors tells whether the program
 * stopped early.
 */
#include "trace_replay.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <streambuf>

#include "kvplatform/files.h"

namespace kvsim {
namespace {

using kv::platform::hexBytes;
using kv::platform::TraceRecord;

// Spells out an empty buffer, so that a message never ends in a blank where bytes belong.
std::string hex(const std::vector<uint8_t>& b) {
    return b.empty() ? "(no bytes)" : hexBytes(b.data(), b.size());
}

// How a record reads in a message: "feature report 00ee00000000", "request 0x223d48 ee..".
std::string kindOf(const TraceRecord& r) {
    // The text is also a comparison key: expect, reply and getFeature compare it with literals
    // such as "feature report" or "reply to 0x223d48". Rewording it here without changing those
    // callers makes matching records count as mismatches.
    if (r.transport == "serial") return r.direction == "out" ? "serial bytes" : "serial reply";
    if (r.transport == "hid") return r.report + (r.direction == "out" ? " report" : " read");
    char code[16];
    std::snprintf(code, sizeof code, "0x%x", r.code.value_or(0));
    return std::string(r.direction == "out" ? "request " : "reply to ") + code;
}

// No exchange of any transport makes a line this long.
constexpr size_t kMaxTraceLine = 1 << 20;

// The next line without its end; false at the end of the stream, or with tooLong set for a
// line longer than a trace line can be (read no further).
bool nextLine(std::streambuf& in, std::string& text, bool& tooLong) {
    // An empty line inside the trace returns true with empty text, so the caller can go on
    // counting lines. A last line without a newline is still delivered, and the call after it
    // returns false.
    text.clear();
    tooLong = false;
    for (int c = in.sbumpc(); c != std::char_traits<char>::eof(); c = in.sbumpc()) {
        if (c == '\n') return true;
        // Checked before the byte is added, so a line of exactly 1048576 bytes still passes when
        // its newline follows.
        if (text.size() == kMaxTraceLine) {
            tooLong = true;
            return false;
        }
        text.push_back(static_cast<char>(c));
    }
    return !text.empty();
}

// Input reports come without a request, so they are queued apart and don't block the cursor that
// the program's own calls advance.
bool isInput(const TraceRecord& r) {
    return r.transport == "hid" && r.direction == "in" && r.report == "input";
}

}  // namespace

// An empty device name selects the device of the first "open" record; records before that one are
// dropped. On failure the result is empty and error names the path, with the line where one is to
// blame.
std::optional<TraceReplay> TraceReplay::load(const std::string& path, const std::string& device,
                                             std::string& error) {
    // Never waiting for a FIFO's writer; only a regular file is a trace.
    const auto in = kv::platform::openInputFile(path);
    if (!in) {
        error = "cannot read the trace " + path + " (missing, unreadable or not a file)";
        return std::nullopt;
    }
    TraceReplay replay;
    replay.device_ = device;
    std::string text;
    bool tooLong = false;
    int line = 1;
    // The counter starts at 1 and moves on for skipped lines too, so it matches the file's own
    // numbering in messages and in the order check of takeInput. If a line is too long, the loop
    // ends before the increment and line still names it.
    for (; nextLine(*in->rdbuf(), text, tooLong); ++line) {
        if (text.empty()) continue;
        auto r = kv::platform::parseTraceLine(text, error);
        if (!r) {
            error = path + " line " + std::to_string(line) + ": " + error;
            return std::nullopt;
        }
        if (replay.device_.empty() && r->direction == "open") replay.device_ = r->device;
        if (r->device != replay.device_) continue;
        replay.transport_ = r->transport;
        if (r->direction == "open") {
            if (!r->pid.empty()) {
                char* end = nullptr;
                const unsigned long pid = std::strtoul(r->pid.c_str(), &end, 16);
                // A nonzero *end means characters after the hex digits; values above 0xFFFF would
                // lose bits in the 16-bit product id.
                if (*end || pid > 0xFFFF) {
                    error = path + " line " + std::to_string(line) + ": bad \"pid\"";
                    return std::nullopt;
                }
                replay.productId_ = static_cast<uint16_t>(pid);
            }
            if (!r->location.empty()) replay.location_ = r->location;
            if (!r->manufacturer.empty()) replay.manufacturer_ = r->manufacturer;
        }
        // Rate settings matter only for serial, where skipLines steps over them. "open" records
        // have given up their details above and are not queued.
        const bool setting = r->direction == "line" && r->transport == "serial";
        const bool data = r->direction == "out" || r->direction == "in";
        if (!(setting || data)) continue;
        // Failed serial writes and reads moved no bytes: nothing to serve.
        if (r->transport == "serial" && data && (!r->ok || !r->bytes || r->bytes->empty()))
            continue;
        (isInput(*r) ? replay.inputs_ : replay.exchanges_).push_back(Entry{line, std::move(*r)});
    }
    if (tooLong) {
        error = path + " line " + std::to_string(line) + ": longer than " +
                std::to_string(kMaxTraceLine) + " bytes, not a trace line";
        return std::nullopt;
    }
    // The transport stays empty when the requested device has no record at all, even though its
    // name is set.
    if (replay.device_.empty() || replay.transport_.empty()) {
        error = device.empty() ? path + " opens no device"
                               : path + " has nothing of the device " + device;
        return std::nullopt;
    }
    return replay;
}

// Keeps the first difference only, since later ones would merely follow from it. The constant
// false lets bool callers report and fail in one statement.
bool TraceReplay::stop(std::string text) {
    if (mismatch_.empty()) mismatch_ = std::move(text);
    return false;
}

// Matches the next exchange against an outgoing call and consumes it only on success. A null bytes
// pointer accepts any content. The returned pointer refers into exchanges_, so that vector must
// not change while a caller holds it.
const TraceReplay::Entry* TraceReplay::expect(const std::string& kind, const std::string& seen,
                                              const std::vector<uint8_t>* bytes,
                                              std::optional<uint32_t> code) {
    if (!mismatch_.empty()) return nullptr;
    if (next_ >= exchanges_.size()) {
        stop("the trace has no more exchanges for " + device_ + " after line " +
             std::to_string(lastLine_) + "; seen " + seen);
        return nullptr;
    }
    const Entry& e = exchanges_[next_];
    const TraceRecord& r = e.record;
    const bool same = kindOf(r) == kind && r.direction == "out" && r.code == code &&
                      (!bytes || r.bytes.value_or(std::vector<uint8_t>()) == *bytes);
    if (!same) {
        stop("trace line " + std::to_string(e.line) + ": expected " + kindOf(r) + " " +
             hex(r.bytes.value_or(std::vector<uint8_t>())) + ", seen " + seen);
        return nullptr;
    }
    ++next_;
    lastLine_ = e.line;
    return &e;
}

// The answer has to be the very next exchange after the request; expect has already moved the
// cursor there.
const TraceReplay::Entry* TraceReplay::reply(const Entry& request, const std::string& kind,
                                             const std::string& seen) {
    if (next_ >= exchanges_.size() || exchanges_[next_].record.direction != "in" ||
        kindOf(exchanges_[next_].record) != kind) {
        stop("trace line " + std::to_string(request.line) + ": no " + kind +
             " recorded after it; seen " + seen);
        return nullptr;
    }
    lastLine_ = exchanges_[next_].line;
    return &exchanges_[next_++];
}

bool TraceReplay::setFeature(const uint8_t* data, size_t length) {
    const std::vector<uint8_t> sent(data, data + length);
    const Entry* e = expect("feature report", "feature report " + hex(sent), &sent);
    // A failure recorded in the trace is replayed as false without setting a mismatch, so false
    // alone does not mean that the program left the trace.
    return e && e->record.ok;
}

bool TraceReplay::setOutput(const uint8_t* data, size_t length) {
    const std::vector<uint8_t> sent(data, data + length);
    const Entry* e = expect("output report", "output report " + hex(sent), &sent);
    return e && e->record.ok;
}

// A feature read is a request of its own in the protocol, recorded as one "in" line.
bool TraceReplay::getFeature(uint8_t* data, size_t length) {
    char seen[64];
    std::snprintf(seen, sizeof seen, "feature read of %zu bytes (report id %02x)", length, data[0]);
    // The checks of expect are repeated here because expect accepts only "out" records, while a
    // feature read is stored as "in".
    if (!mismatch_.empty()) return false;
    if (next_ >= exchanges_.size()) {
        return stop("the trace has no more exchanges for " + device_ + " after line " +
                    std::to_string(lastLine_) + "; seen " + seen);
    }
    const Entry& e = exchanges_[next_];
    const TraceRecord& r = e.record;
    const auto bytes = r.bytes.value_or(std::vector<uint8_t>());
    // A read recorded as failed matches whatever length and report id are asked for. A successful
    // one must agree in both: a recorded 6-byte read of id 00 does not answer a request for 8
    // bytes.
    const bool same =
        kindOf(r) == "feature read" && (!r.ok || (bytes.size() == length && bytes[0] == data[0]));
    if (!same) {
        std::string expected = kindOf(r) + " " + hex(bytes);
        if (kindOf(r) == "feature read") {
            char text[64];
            std::snprintf(text, sizeof text, "feature read of %zu bytes (report id %02x)",
                          bytes.size(), bytes.empty() ? 0 : bytes[0]);
            expected = text;
        }
        return stop("trace line " + std::to_string(e.line) + ": expected " + expected + ", seen " +
                    seen);
    }
    ++next_;
    lastLine_ = e.line;
    // On a recorded failure the caller's buffer keeps its contents.
    if (r.ok) std::memcpy(data, bytes.data(), length);
    return r.ok;
}

// On entry the size of out is the output length the program offers; on success it shrinks to the
// bytes served.
bool TraceReplay::request(uint32_t code, const std::vector<uint8_t>& in,
                          std::vector<uint8_t>& out) {
    char name[32];
    // Needs the same hex format as kindOf, because this text is compared with it.
    std::snprintf(name, sizeof name, "request 0x%x", code);
    const std::string seen = std::string(name) + " " + hex(in);
    const Entry* sent = expect(name, seen, &in, code);
    if (!sent) return false;
    std::snprintf(name, sizeof name, "reply to 0x%x", code);
    const Entry* answer = reply(*sent, name, seen);
    if (!answer) return false;
    const auto bytes = answer->record.bytes.value_or(std::vector<uint8_t>());
    // Checked only where the trace holds a length.
    if (answer->record.length && *answer->record.length != out.size()) {
        return stop("trace line " + std::to_string(answer->line) +
                    ": expected an output length of " + std::to_string(*answer->record.length) +
                    ", seen " + std::to_string(out.size()) + " for " + seen);
    }
    // With room for 8 bytes and 6 recorded, out ends up with 6; with room for 4 it gets the first
    // 4.
    out.assign(bytes.begin(), bytes.begin() + std::min(bytes.size(), out.size()));
    return answer->record.ok;
}

// An input report goes out once the program has had every exchange recorded before it.
std::optional<std::vector<uint8_t>> TraceReplay::takeInput(bool listening) {
    if (!listening || nextInput_ >= inputs_.size() || !mismatch_.empty()) return std::nullopt;
    const Entry& e = inputs_[nextInput_];
    if (next_ < exchanges_.size() && exchanges_[next_].line < e.line) return std::nullopt;
    ++nextInput_;
    return e.record.bytes.value_or(std::vector<uint8_t>());
}

// Steps over rate settings in front of the next data record. With waitForRate it stops at a
// setting that differs from the current baud rate and returns false, so the reply behind it is
// held back until the rates agree. A rate of 0 or less on either side is not compared.
bool TraceReplay::skipLines(bool waitForRate) {
    while (next_ < exchanges_.size() && exchanges_[next_].record.direction == "line") {
        const int rate = exchanges_[next_].record.rate;
        if (waitForRate && rate > 0 && baud_ > 0 && rate != baud_) return false;
        lastLine_ = exchanges_[next_++].line;
    }
    return true;
}

// Compares byte by byte, so the program may cut its writes differently from the trace: a recorded
// 4-byte write matches two writes of 2, and one write may run across several records. offset_
// keeps the place between calls.
void TraceReplay::hostWrite(const uint8_t* data, size_t length) {
    for (size_t i = 0; i < length && mismatch_.empty(); ++i) {
        skipLines(false);
        const std::string rest = hexBytes(data + i, length - i);
        if (next_ >= exchanges_.size()) {
            stop("the trace has no more exchanges for " + device_ + " after line " +
                 std::to_string(lastLine_) + "; seen serial bytes " + rest);
            return;
        }
        const Entry& e = exchanges_[next_];
        // Loading dropped serial data records without bytes, so there is a value here and at least
        // one byte to compare.
        const auto& expected = *e.record.bytes;
        if (e.record.direction == "in") {
            stop("trace line " + std::to_string(e.line) + ": expected the program to read " +
                 hex(expected) + " first, seen serial bytes " + rest);
            return;
        }
        // The rate is compared at the first byte of a record only.
        if (offset_ == 0 && e.record.rate > 0 && baud_ > 0 && e.record.rate != baud_) {
            stop("trace line " + std::to_string(e.line) + ": expected serial bytes " +
                 hex(expected) + " at " + std::to_string(e.record.rate) + " baud, seen " + rest +
                 " at " + std::to_string(baud_) + " baud");
            return;
        }
        if (data[i] != expected[offset_]) {
            // What came for this record: the bytes before and as many as it has left.
            const size_t n = std::min(length - i, expected.size() - offset_);
            received_.insert(received_.end(), data + i, data + i + n);
            stop("trace line " + std::to_string(e.line) + ": expected serial bytes " +
                 hex(expected) + ", seen serial bytes " + hex(received_));
            return;
        }
        // Collected only so that a mismatch message can show the whole record as it was received,
        // including bytes from earlier calls.
        received_.push_back(data[i]);
        if (++offset_ == expected.size()) {
            lastLine_ = e.line;
            ++next_;
            offset_ = 0;
            received_.clear();
        }
    }
}

// Returns what is available, possibly 0, and never reports a mismatch. It stops at a record the
// program has yet to write or at a pending rate change.
size_t TraceReplay::hostRead(uint8_t* data, size_t length) {
    size_t n = 0;
    while (n < length && mismatch_.empty()) {
        if (!skipLines(true) || next_ >= exchanges_.size()) break;
        const Entry& e = exchanges_[next_];
        if (e.record.direction != "in") break;
        const auto& bytes = *e.record.bytes;
        // A recorded 8-byte reply read with length 3 gives 3 bytes and leaves offset_ at 3; the
        // next read continues with the other 5. If length is larger, the loop goes on into the
        // following "in" record.
        const size_t take = std::min(length - n, bytes.size() - offset_);
        std::memcpy(data + n, bytes.data() + offset_, take);
        n += take;
        offset_ += take;
        if (offset_ == bytes.size()) {
            lastLine_ = e.line;
            ++next_;
            offset_ = 0;
        }
    }
    return n;
}

std::string TraceReplay::unserved() const {
    // Uses a copy of the cursor, as trailing rate settings need no action from the program and
    // don't count as unserved.
    size_t left = next_;
    while (left < exchanges_.size() && exchanges_[left].record.direction == "line") ++left;
    // A serial record served only in part is reported too, because next_ moves on only after its
    // last byte.
    if (left < exchanges_.size()) {
        const Entry& e = exchanges_[left];
        return "the program stopped before trace line " + std::to_string(e.line) + " (" +
               kindOf(e.record) + " " + hex(e.record.bytes.value_or(std::vector<uint8_t>())) + ")";
    }
    if (nextInput_ < inputs_.size())
        return "input report of trace line " + std::to_string(inputs_[nextInput_].line) +
               " was never read";
    // An empty text means that nothing is left in either queue; it says nothing about a mismatch.
    return {};
}

}  // namespace kvsim
