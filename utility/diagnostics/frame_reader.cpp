#include "frame_reader.h"

namespace kv::diag {
namespace {

template <class Entry, class... Args>
int invoke(Entry entry, Args... args) {
    return entry ? entry(args...) : 0;
}

}  // namespace

bool FrameReader::build() {
    record_.size = sizeof record_;
    return invoke(api_.BuildRawArray, handle_, &record_) == 1;
}

void FrameReader::release() {
    record_.size = sizeof record_;
    invoke(api_.FreeRawArray, handle_, &record_);
}

bool FrameReader::enterDiagnosticMode(bool on) {
    return invoke(api_.EnterDiagnosticMode, handle_, on ? 1 : 0) == 1;
}

bool FrameReader::refresh(FrameMode mode, int chosen) {
    if (handle_ == KV_NO_DEVICE) return false;
    switch (mode) {
        case FrameMode::Raw:
            return invoke(api_.GetRawCount, handle_, &record_) == 1;
        case FrameMode::Baseline:
            return invoke(api_.GetBaseLine, handle_, &record_) == 1;
        case FrameMode::Difference:
            return invoke(api_.GetDiffMutu, handle_, &record_) == 1;
        case FrameMode::Chosen:
            break;
    }
    return invoke(api_.GetModeDiff, handle_, &record_, chosen) == 1;
}

std::optional<Frame> FrameReader::read(FrameMode mode, int chosen) {
    if (!refresh(mode, chosen)) return std::nullopt;
    return Frame::copyOf(record_);
}

}  // namespace kv::diag
