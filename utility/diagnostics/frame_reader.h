// Frames of the connected controller through the library's entries: the geometry and
// arrays of the raw-array record, the diagnostic mode, and one read in one of the modes.
// A read that fails gives no frame: the record then holds what an earlier read left.
#pragma once

#include <optional>

#include "binding/device_access.h"
#include "diagnostics/frame.h"

namespace kv::diag {

enum class FrameMode {
    Raw,         // GetRawCount: raw counts once the scan has finished
    Baseline,    // GetBaseLine
    Difference,  // GetDiffMutu: the current mode, without mode commands
    Chosen,      // GetModeDiff with a mode number
};

class FrameReader {
  public:
    FrameReader(const binding::EntryPoints& api, const KVHandle& handle, KVRawArray& record)
        : api_(api), handle_(handle), record_(record) {}
    explicit FrameReader(const binding::DeviceAccess& d)
        : FrameReader(d.api, d.handle, d.rawArray) {}

    // BuildRawArray: geometry and (re)allocated arrays.
    bool build();
    // FreeRawArray: frees the arrays and leaves diagnostic mode.
    void release();
    bool enterDiagnosticMode(bool on);
    // Reads into the record; false when the read failed.
    bool refresh(FrameMode mode, int chosen = 0);
    // Reads and copies the frame out; nullopt when the read failed.
    std::optional<Frame> read(FrameMode mode, int chosen = 0);

    Geometry geometry() const { return geometryOf(record_); }
    const KVRawArray& record() const { return record_; }
    KVHandle handle() const { return handle_; }

  private:
    const binding::EntryPoints& api_;
    const KVHandle& handle_;
    KVRawArray& record_;
};

}  // namespace kv::diag
