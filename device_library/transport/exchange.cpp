// Selection and the three exchanges: HID feature reports, the vendor driver's requests and
// serial frames, each with its attempts, polls and waits.
#include "transport/exchange.h"

#include <cstring>
#include <vector>

#include "kvplatform/driver_codes.h"

namespace kv {
namespace {

// Attempts and polls multiply: an HID or driver command that never gets a matching answer is
// written up to 5 times and polled 5 times after each write, so 25 reads can pass before the
// exchange gives up.
constexpr int kAttempts = 5;
constexpr int kPolls = 5;
constexpr uint8_t kReject = 0xAA;

platform::Backend& io() {
    return state().backend();
}
void sleepMs(int ms) {
    state().clock().sleepMs(ms);
}

// The id occupies byte 0 of every HID buffer, which is why the command and the reply start at
// index 1 there.
uint8_t reportId() {
    return state().current.reportIdFlag ? 1 : 0;
}

// Extra waits between writing a command and the first poll.
void waitBeforePolling(uint8_t opcode, int delayMs) {
    if (delayMs > 0) sleepMs(delayMs);
    // These opcodes add the settle time to the caller's delay. With delayMs 20 and a settle time
    // of 30, 0xD1 waits 50 ms before its first poll.
    if (opcode == 0xD1 || opcode == 0xE1 || opcode == 0xEA) sleepMs(state().settings.settleMs);
}

// The 0xAA rule and the copy rule shared by all transports.
int complete(const uint8_t* answer, bool answered, uint8_t* reply) {
    // The reject test comes before the answered test, so a refusal leaves 0xAA in reply[0] while a
    // missing answer leaves reply untouched. Both return 0, and only that byte tells them apart.
    if (answer[0] == kReject) {
        reply[0] = kReject;
        return 0;
    }
    if (!answered) return 0;
    if (state().settings.replySwitch) std::memcpy(reply, answer, 5);
    return 1;
}

int hidExchange(const uint8_t* command, uint8_t* reply, int delayMs) {
    auto& cur = state().current;
    uint8_t out[6] = {reportId()};
    std::memcpy(out + 1, command, 5);
    uint8_t in[6] = {reportId()};
    bool answered = false;
    // A failed write uses up an attempt without any wait. When five polls bring no match, the
    // command is written again, so the controller may receive the same command more than once.
    for (int attempt = 0; attempt < kAttempts && !answered; ++attempt) {
        if (!io().hidSetFeature(cur.handle, out, sizeof out)) continue;
        if (!state().settings.replySwitch) return 1;
        waitBeforePolling(out[1], delayMs);
        for (int poll = 0; poll < kPolls; ++poll) {
            in[0] = reportId();
            // A report counts only if it echoes the opcode just sent or carries the reject code;
            // anything else is dropped and polled again. The id is set anew before each poll
            // because the read overwrites the whole buffer.
            if (io().hidGetFeature(cur.handle, in, sizeof in) &&
                (in[1] == out[1] || in[1] == kReject)) {
                answered = true;
                break;
            }
            answered = false;
            sleepMs(1);
        }
    }
    return complete(in + 1, answered, reply);
}

int driverExchange(const uint8_t* command, uint8_t* reply, int delayMs) {
    auto& cur = state().current;
    // Only USB driver devices can need the old request codes; a serial driver device uses the
    // newer pair whatever newerDriver says.
    const bool older = cur.deviceType == kDeviceDriverUsb && state().settings.newerDriver == 0;
    const uint32_t writeCode = older ? ioctl::kWriteCommandOld : ioctl::kWriteCommand;
    const uint32_t readCode = older ? ioctl::kReadReplyOld : ioctl::kReadReply;
    const bool serialSeries = cur.seriesFlags != 0;
    uint8_t cmd[5];
    std::memcpy(cmd, command, 5);
    uint8_t record[5] = {};
    bool answered = false;
    bool result = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        size_t got = 0;
        // With series flags set, the write request itself returns five bytes into record. That is
        // the only way a refusal can show up when replies are switched off, since no poll runs
        // then.
        const bool written =
            io().driverRequest(cur.handle, writeCode, cmd, 5, serialSeries ? record : nullptr,
                               serialSeries ? 5 : 0, &got);
        // A failed write is normally retried at once, but 0xD1 goes on to the polling even so, and
        // its outcome then depends on the answer found there.
        if (!written && cmd[0] != 0xD1) continue;
        result = written;
        if (!state().settings.replySwitch) break;
        waitBeforePolling(cmd[0], delayMs);
        answered = false;
        for (int poll = 0; poll < kPolls; ++poll) {
            // closeHandle sets the current handle to kNoHandle, so polling stops early once the
            // device has been closed.
            if (state().current.handle == kNoHandle) break;
            if (io().driverRequest(cur.handle, readCode, nullptr, 0, record, 5, &got) &&
                (record[0] == cmd[0] || record[0] == kReject)) {
                answered = true;
                break;
            }
            sleepMs(1);
        }
        if (answered) break;
    }
    if (!state().settings.replySwitch) {
        if (record[0] == kReject) {
            reply[0] = kReject;
            return 0;
        }
        return result ? 1 : 0;
    }
    return complete(record, answered, reply);
}

// Inverted sum of the five command bytes, modulo 256. For E0 01 02 00 00 the sum is E3 and the
// check byte 1C.
uint8_t checkByte(const uint8_t* bytes) {
    uint8_t sum = 0;
    for (int i = 0; i < 5; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return static_cast<uint8_t>(~sum);
}

int serialExchange(const uint8_t* command, uint8_t* reply) {
    auto& cur = state().current;
    const auto& settings = state().settings;
    const bool vega = cur.seriesFlags & kSeriesVega;
    // Vega frames are the bare five bytes; the check byte is still computed below but lies beyond
    // the length sent.
    const size_t frameLength = vega ? 5 : 6;
    uint8_t frame[6];
    std::memcpy(frame, command, 5);
    frame[5] = checkByte(frame);
    // Enumeration mode reads at most twice and gives up on the first short write or incomplete
    // answer, so a silent port costs one attempt instead of five.
    const int readCalls = settings.enumerationMode ? 2 : 5;

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The purge has to precede the write; done later, it could discard the reply to this very
        // frame.
        io().serialPurge(cur.handle);
        size_t written = 0;
        while (written < frameLength) {
            const int n = io().serialWrite(cur.handle, frame + written, frameLength - written);
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        if (written < frameLength) {
            if (settings.enumerationMode) return 0;
            continue;
        }
        if (!settings.replySwitch) return 1;

        uint8_t answer[6] = {};
        size_t got = 0;
        // Pieces accumulate, so reads of 2 and 4 bytes make one six-byte answer. An empty or
        // failed read also uses up one of the calls, after a settle wait.
        for (int call = 0; call < readCalls && got < frameLength; ++call) {
            const int n = io().serialRead(cur.handle, answer + got, frameLength - got);
            if (n <= 0) {
                sleepMs(settings.settleMs);
                continue;
            }
            got += static_cast<size_t>(n);
        }
        if (got < frameLength) {
            if (settings.enumerationMode) return 0;
            continue;
        }
        // Only incomplete answers are retried. A complete one ends the exchange even when its
        // opcode or check byte is wrong, and a Vega answer is taken without either test.
        const bool accepted = vega || (answer[0] == frame[0] && answer[5] == checkByte(answer));
        return complete(answer, accepted, reply);
    }
    return 0;
}

}  // namespace

// The current device is a copy, so later changes to the slot don't reach it until this runs again.
// The caller must pass a valid slot index.
void makeCurrent(int slotIndex) {
    auto& s = state();
    const DeviceSlot& slot = s.slots[slotIndex];
    auto& cur = s.current;
    cur.handle = slot.handle;
    cur.deviceType = slot.deviceType;
    cur.portIndex = slot.portIndex;
    cur.seriesFlags = slot.seriesFlags;
    cur.reportIdFlag = slot.reportIdFlag;
    cur.baudRate = slot.baudRate;
    cur.itemProtocol = slot.itemProtocol;
    cur.productId = slot.productId;
    cur.locationText = slot.locationText;
    cur.instanceId = slot.instanceId;
    cur.devicePath = slot.devicePath;
    cur.slotIndex = slotIndex;
}

bool selectDevice(Handle h) {
    if (h == kNoHandle) return false;
    auto& s = state();
    // This test precedes the shortcut for the device already current, so a lost line is noticed
    // there too. The mark must equal h itself; one left for another handle doesn't count.
    const bool lost = [&] {
        for (int i = 0; i < kSlotCount; ++i)
            if (s.slots[i].handle == h && s.pnp[i].lostLine == h) return true;
        return false;
    }();
    if (lost) {
        closeHandle(h);
        return false;
    }
    if (h == s.current.handle) return true;
    for (int i = 0; i < kSlotCount; ++i) {
        if (s.slots[i].handle != h) continue;
        makeCurrent(i);
        return true;
    }
    return false;
}

void closeHandle(Handle h) {
    if (h == kNoHandle) return;
    auto& s = state();
    // The system hands the closed descriptor's number to the next file it opens: a slot
    // (or its serial reader) still holding it would later read, select or close that
    // other file.
    for (int i = 0; i < kSlotCount; ++i) {
        if (s.slots[i].handle != h) continue;
        s.slots[i].handle = kNoHandle;
        if (s.hooks.slotClosed) s.hooks.slotClosed(i);
        s.pnp[i].lostLine = kNoHandle;
    }
    // The port is closed only after every slot has let go of the handle and its hook has run, so
    // nothing notified by the hook is still using h.
    io().close(h);
    if (s.current.handle == h) s.current.handle = kNoHandle;
}

int exchange(const uint8_t* command, uint8_t* reply, int delayMs) {
    auto& s = state();
    // The settle time is set anew for each exchange because the current device may have changed
    // since the last one. delayMs reaches only the HID and driver paths; serial ignores it.
    s.settings.settleMs = s.current.seriesFlags != 0 ? 30 : 5;
    switch (s.current.deviceType) {
        case kDeviceHid:
            return hidExchange(command, reply, delayMs);
        case kDeviceDriverUsb:
        case kDeviceDriverSerial:
            return driverExchange(command, reply, delayMs);
        case kDeviceSerial:
            return serialExchange(command, reply);
        default:
            return 0;
    }
}

bool sendShared(const Command& cmd) {
    auto& buffer = state().shared;
    buffer = cmd;
    // Command and reply can share the buffer because each transport copies the command before it
    // writes any reply. After a failure the buffer still holds the command, with byte 0 turned to
    // 0xAA if it was refused.
    return exchange(buffer.data(), buffer.data()) == 1;
}

bool sendTwice(const Command& cmd) {
    if (!sendShared(cmd)) return false;
    auto& buffer = state().shared;
    // With replies switched off the first exchange leaves the buffer alone, so the same command
    // simply goes out twice.
    return exchange(buffer.data(), buffer.data()) == 1;
}

bool readRegister(uint8_t bank, uint8_t reg, uint8_t out[4]) {
    if (!sendShared({0xE0, bank, reg, 0, 0})) return false;
    // Byte 0 of the reply is the echoed opcode, so the four data bytes start at index 1. On
    // failure out is not written.
    std::memcpy(out, state().shared.data() + 1, 4);
    return true;
}

bool writeRegister(uint8_t bank, uint8_t reg, uint8_t value) {
    return sendShared({0xE1, bank, reg, 0, value});
}

bool routeToSlave(uint8_t n, uint8_t on) {
    return sendShared({0xF4, 0, n, 0, on});
}

bool resetController() {
    return sendTwice({0xFE, 0, 0, 0, 0});
}

bool readItem(uint8_t group, uint8_t n, uint8_t* r3, uint8_t* r4) {
    if (!sendShared({0xF6, group, n, 0, 0})) return false;
    const auto& b = state().shared;
    if (b[1] == 0xFF || b[2] == 0xFF) return false;
    // Either pointer may be null when the caller wants just one of the two bytes.
    if (r3) *r3 = b[3];
    if (r4) *r4 = b[4];
    return true;
}

void configureSerialPort(int rate) {
    auto& cur = state().current;
    if (cur.handle == kNoHandle) return;
    // 1201 is not a real line rate: both values run the line at 1200, but 1200 raises RTS and 1201
    // keeps it low.
    const bool slowRate = rate == 1200 || rate == 1201;
    // Five retries mean up to six tries for each step, 100 ms apart; other rates get a single try.
    const int retries = slowRate ? 5 : 0;
    auto call = [&](auto&& step) {
        for (int i = 0;; ++i) {
            if (step()) return true;
            if (i >= retries) return false;
            sleepMs(100);
        }
    };
    const Handle h = cur.handle;
    platform::SerialState line;
    platform::SerialTimeouts timeouts;
    const bool ok = call([&] { return io().serialGetState(h, line); }) && call([&] {
                        line.baudRate = slowRate ? 1200 : rate;
                        line.dataBits = 8;
                        line.parity = false;
                        line.twoStopBits = false;
                        line.ctsFlow = false;
                        line.dsrFlow = false;
                        line.dtrEnabled = false;
                        line.rtsEnabled = rate == 1200;
                        line.abortOnError = true;
                        return io().serialSetState(h, line);
                    }) &&
                    call([&] { return io().serialGetTimeouts(h, timeouts); }) && call([&] {
                        timeouts.readInterval = 0;
                        timeouts.readTotalMultiplier = 0;
                        // With the multipliers at 0 these limits don't grow with the length: 30 ms
                        // for a whole read, 10 ms for a whole write.
                        timeouts.readTotalConstant = 30;
                        timeouts.writeTotalMultiplier = 0;
                        timeouts.writeTotalConstant = 10;
                        return io().serialSetTimeouts(h, timeouts);
                    }) &&
                    call([&] { return io().serialSetEventMask(h); });
    // A port that could not be fully configured is closed. As nothing is returned, callers learn
    // of it from the current handle being kNoHandle.
    if (!ok) {
        closeHandle(h);
        cur.handle = kNoHandle;
    }
}

// destination must have room for wordCount words, and may be partly filled when false is returned.
// A count of 0 succeeds without reading.
bool readBulkWords(int reportLength, int wordCount, uint16_t* destination) {
    auto& cur = state().current;
    if (reportLength <= 0 || wordCount < 0) return false;
    std::vector<uint8_t> report(static_cast<size_t>(reportLength) + 1);
    const bool hid = cur.deviceType == kDeviceHid;
    if (!hid && cur.deviceType != kDeviceDriverUsb) return false;
    const uint32_t code = state().settings.newerDriver ? ioctl::kReadReply : ioctl::kReadReplyOld;
    int filled = 0;
    bool haveLow = false;
    uint8_t low = 0;
    while (filled < wordCount) {
        const uint8_t* data = report.data();
        size_t count = 0;
        if (hid) {
            report[0] = reportId();
            if (!io().hidGetFeature(cur.handle, report.data(), report.size())) return false;
            data = report.data() + 1;
            count = static_cast<size_t>(reportLength);
        } else {
            if (!io().driverRequest(cur.handle, code, nullptr, 0, report.data(),
                                    static_cast<size_t>(reportLength), &count))
                return false;
            if (count > static_cast<size_t>(reportLength))
                count = static_cast<size_t>(reportLength);
            // An empty but successful read would otherwise keep the outer loop running without
            // progress.
            if (count == 0) return false;
        }
        // Successive reports form one little-endian word stream; a word may straddle two.
        for (size_t i = 0; i < count && filled < wordCount; ++i) {
            // haveLow and low outlive each report. With three-byte reports 34 12 78 and 56 .. ..,
            // the words are 0x1234 and 0x5678. Bytes beyond the last word wanted are dropped.
            if (!haveLow) {
                low = data[i];
                haveLow = true;
            } else {
                destination[filled++] = static_cast<uint16_t>(low | (data[i] << 8));
                haveLow = false;
            }
        }
    }
    return true;
}

// Unlike readBulkWords, this accepts only a read of exactly reportLength bytes, and it throws the
// data away.
bool probeBulkRead(int reportLength) {
    auto& cur = state().current;
    if (reportLength <= 0) return false;
    std::vector<uint8_t> buffer(static_cast<size_t>(reportLength));
    const uint32_t code = state().settings.newerDriver ? ioctl::kReadReply : ioctl::kReadReplyOld;
    size_t got = 0;
    return io().driverRequest(cur.handle, code, nullptr, 0, buffer.data(), buffer.size(), &got) &&
           got == buffer.size();
}

}  // namespace kv
