/*
 * Every exchange goes through the entry points of the device access, as five-byte commands or as
 * calls that fill the shared raw-array record. Opening fixes the matrix size and orientation, and
 * later reads copy the record into vectors of that size. Those copies, not the record, feed the
 * view.
 */
#include "diagnostics/view_session.h"

#include <cstdio>
#include <cstring>

namespace kv::diag {

int ViewSession::send(uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t (&reply)[5]) {
    const uint8_t command[5] = {0xF5, b1, b2, b3, b4};
    // Reply bytes the call does not fill read as zero.
    std::memset(reply, 0, sizeof reply);
    return binding::callEntry(access_.api.SendCmd, access_.handle, command, reply);
}

void ViewSession::writeHoppingMode(int mode) {
    uint8_t reply[5];
    if (orientation_.hoppingCommandForm)
        send(0x00, 0xFF, 0x00, uint8_t(mode), reply);
    else
        send(0x00, uint8_t(mode - 16), 0x00, 0x00, reply);
}

void ViewSession::setCaption(int mode) {
    char text[64];
    std::snprintf(text, sizeof text, "Diagnostic 3D Module [ FH Mode %d ]", mode);
    caption_ = text;
}

std::vector<uint16_t> ViewSession::mutual() const {
    std::vector<uint16_t> v(size_t(rows_) * size_t(columns_), 0);
    const KVRawArray& r = access_.rawArray;
    // A missing or too short record yields zeros, so the result always has rows × columns entries.
    if (r.mutual && r.mutualCount >= int(v.size()))
        for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(r.mutual[i]);
    return v;
}

void ViewSession::open(int threshold) {
    threshold_ = threshold;
    orientation_ = state_.orientation;
    open_ = true;
    rows_ = access_.rawArray.rows;
    columns_ = access_.rawArray.mutualColumns;
    base_.assign(size_t(rows_) * size_t(columns_), 0);
    current_ = base_;
    hoppingModes_ = 0;
    uint8_t reply[5];
    // A reply byte of 3 means 4 modes, and a failed query also assumes 4. If neither branch
    // applies the count stays 0 and no digit key is accepted.
    if (access_.parameters.featureFlags[1] & 0x40)
        hoppingModes_ = 6;
    else if (orientation_.hoppingCommandForm)
        hoppingModes_ = send(0x00, 0x04, 0x00, 0x00, reply) ? reply[2] + 1 : 4;
    // This must come before mode 0 is written, or the mode to restore would be lost. If the query
    // fails, the earlier stored mode is what close writes back.
    if (send(0x00, 0x0F, 0x00, 0x00, reply)) state_.hoppingMode = reply[4];
    writeHoppingMode(0);
    setCaption(0);
    const binding::EntryPoints& api = access_.api;
    binding::callEntry(api.EnablePCAPScan, access_.handle, 0);
    binding::callEntry(api.GetBaseLine, access_.handle, &access_.rawArray);
    binding::callEntry(api.EnterDiagnosticMode, access_.handle, 1);
    binding::callEntry(api.EnablePCAPScan, access_.handle, 1);
    base_ = mutual();
    current_ = base_;
}

bool ViewSession::refresh() {
    if (!open_ ||
        binding::callEntry(access_.api.GetRawCount, access_.handle, &access_.rawArray) != 1)
        return false;
    current_ = mutual();
    return true;
}

bool ViewSession::selectHoppingMode(int digit) {
    const int mode = digit - 1;
    // With 4 modes, digit 5 asks for mode 4 and is refused.
    if (!open_ || digit < 1 || digit > 6 || mode >= hoppingModes_) return false;
    writeHoppingMode(mode);
    setCaption(mode);
    return true;
}

void ViewSession::close() {
    if (!open_) return;
    // Cleared first, so a second close sends nothing.
    open_ = false;
    writeHoppingMode(state_.hoppingMode);
    binding::callEntry(access_.api.EnterDiagnosticMode, access_.handle, 0);
}

ViewInput ViewSession::input(bool flat) const {
    ViewInput in;
    in.rows = rows_;
    in.columns = columns_;
    // The spans point into this session's vectors, so the input must be used before the next open,
    // refresh or base reset.
    in.base = base_;
    in.current = current_;
    in.threshold = threshold_;
    in.invertedPolarity = orientation_.invertedPolarity;
    in.flipA = orientation_.flipA;
    in.flipB = orientation_.flipB;
    in.effectiveSwap = orientation_.effectiveSwap;
    in.flat = flat;
    return in;
}

}  // namespace kv::diag
