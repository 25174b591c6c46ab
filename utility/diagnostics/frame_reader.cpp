/*
 * Wraps the library's raw-array calls on one record held by reference, taking a result of 1 as
 * success; build() gives the record its arrays, so it comes before the reads.
 */
#include "frame_reader.h"

namespace kv::diag {

using binding::callEntry;

bool FrameReader::build() {
    record_.size = sizeof record_;
    return callEntry(api_.BuildRawArray, handle_, &record_) == 1;
}

void FrameReader::release() {
    record_.size = sizeof record_;
    callEntry(api_.FreeRawArray, handle_, &record_);
}

bool FrameReader::enterDiagnosticMode(bool on) {
    return callEntry(api_.EnterDiagnosticMode, handle_, on ? 1 : 0) == 1;
}

bool FrameReader::refresh(FrameMode mode, int chosen) {
    // Without a device no entry is called and the record stays untouched.
    if (handle_ == KV_NO_DEVICE) return false;
    switch (mode) {
        case FrameMode::Raw:
            return callEntry(api_.GetRawCount, handle_, &record_) == 1;
        case FrameMode::Baseline:
            return callEntry(api_.GetBaseLine, handle_, &record_) == 1;
        case FrameMode::Difference:
            return callEntry(api_.GetDiffMutu, handle_, &record_) == 1;
        case FrameMode::Chosen:
            break;
    }
    return callEntry(api_.GetModeDiff, handle_, &record_, chosen) == 1;
}

std::optional<Frame> FrameReader::read(FrameMode mode, int chosen) {
    if (!refresh(mode, chosen)) return std::nullopt;
    // Copied at once, because the next refresh() writes into the same record.
    return Frame::copyOf(record_);
}

}  // namespace kv::diag
