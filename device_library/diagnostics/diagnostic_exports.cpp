// The C exports of the diagnostic frames. Each refuses a wrong record size, a device it
// cannot select and controllers of the Lyra and Vega series.
#include "diagnostics/diagnostics.h"
#include "kv_standard.h"
#include "transport/exchange.h"

using namespace kv;

namespace {

bool sized(const KVRawArray* record) {
    return record && record->size == sizeof(KVRawArray);
}

bool standardDevice(KVHandle device) {
    return selectDevice(device) && state().current.seriesFlags == kSeriesStandard;
}

bool ready(KVHandle device, const KVRawArray* record) {
    return sized(record) && standardDevice(device);
}

}  // namespace

extern "C" {

KV_API int BuildRawArray(KVHandle device, KVRawArray* record) {
    return ready(device, record) && diag::buildRawArray(*record) ? 1 : 0;
}

KV_API int FreeRawArray(KVHandle device, KVRawArray* record) {
    if (!sized(record)) return 0;
    // The arrays are the library's: they go even when the controller has gone.
    diag::freeArrays(*record);
    if (!standardDevice(device)) return 0;
    diag::enterDiagnosticMode(false);
    return 1;
}

KV_API int EnterDiagnosticMode(KVHandle device, int on) {
    return standardDevice(device) && diag::enterDiagnosticMode(on != 0) ? 1 : 0;
}

KV_API int ChangeDiagnosticScan(KVHandle device, KVRawArray* record) {
    return ready(device, record) && diag::changeScan(*record) ? 1 : 0;
}

KV_API int GetRawCount(KVHandle device, KVRawArray* record) {
    return ready(device, record) && diag::rawCount(*record) ? 1 : 0;
}

KV_API int GetDiffMutu(KVHandle device, KVRawArray* record) {
    return ready(device, record) && diag::readFrame(*record) ? 1 : 0;
}

KV_API int GetBaseLine(KVHandle device, KVRawArray* record) {
    return ready(device, record) && diag::baseLine(*record) ? 1 : 0;
}

KV_API int GetModeDiff(KVHandle device, KVRawArray* record, int mode) {
    return ready(device, record) && diag::modeFrame(*record, mode) ? 1 : 0;
}

}  // extern "C"
