// The frame modes: raw counts (after the scan has finished), baseline values (with scanning
// paused), a chosen mode, or whatever mode the controller is in.
#include "diagnostics/diagnostics.h"
#include "transport/exchange.h"

namespace kv::diag {
namespace {

constexpr int kScanPolls = 21;
constexpr int kScanPollMs = 50;
constexpr int kUnpolledScanMs = 500;
constexpr int kModeSettleMs = 50;

void sleepMs(int ms) {
    state().clock().sleepMs(ms);
}

// Waits until the controller has finished a scan in raw-count mode; after the last poll the
// frame is read anyway.
bool awaitScan() {
    for (int i = 0; i < kScanPolls; ++i) {
        sleepMs(kScanPollMs);
        if (!sendShared({0xF9, 0, 0, 0x80, 0x01})) return false;
        if (r(1) == r(2)) break;
    }
    return true;
}

}  // namespace

bool rawCount(KVRawArray& rec) {
    if (!arraysUsable(rec) || !enterDiagnosticMode(true)) return false;
    if (rec.capabilities & KV_CAP_WAIT_SCAN) {
        if (!awaitScan()) return false;
    } else {
        sleepMs(kUnpolledScanMs);
    }
    return readFrame(rec);
}

bool baseLine(KVRawArray& rec) {
    if (!arraysUsable(rec)) return false;
    uint8_t scan[4];
    if (!readRegister(0, 0xF0, scan)) return false;
    const bool scanning = scan[3] & 0x01;
    if (scanning) {
        if (!sendShared({0xF0, 0, 0, 0, 0})) return false;
        sleepMs(kModeSettleMs);
    }
    bool ok = true;
    if (rec.capabilities & KV_CAP_BASELINE_CMD) {
        ok = sendShared({0xF9, 0, 0xAA, 0, 0});
        if (ok) sleepMs(kModeSettleMs);
    }
    ok = ok && readFrame(rec);
    // Scanning resumes even after a failed read: the panel must not stay dead.
    if (scanning && !sendShared({0xF1, 0, 0, 0, 0})) ok = false;
    return ok;
}

bool modeFrame(KVRawArray& rec, int mode) {
    const uint8_t needed = KV_CAP_BASELINE_CMD | KV_CAP_MODES;
    if ((rec.capabilities & needed) != needed || !arraysUsable(rec)) return false;
    if (!sendShared({0xF9, 0, 0xAA, 0, static_cast<uint8_t>(mode)})) return false;
    sleepMs(kModeSettleMs);
    return readFrame(rec);
}

}  // namespace kv::diag
