/*
 * Gathers version, panel and batch texts into a LogHeaderInfo and prints them as the opening of
 * the diagnostic logs. headerInfo() only collects; logHeaderStart() formats the pieces up to the
 * cover lens, and logHeader() adds the two batch lines.
 */
#include "log_header.h"

#include <cstring>

#include "diagnostics/batch_record.h"

namespace kv::diag {
namespace {

constexpr int kAppMajor = 1, kAppMinor = 2, kAppPatch = 0;

template <size_t N>
std::string fieldText(const char (&field)[N]) {
    // The array bounds the length, so a field filled to its last byte needs no terminator: eight
    // characters in a char[8] give all eight.
    return std::string(field, strnlen(field, N));
}

}  // namespace

LogHeaderInfo headerInfo(const std::string& function, const KVVersionRecordA& versions,
                         const KVFirmwareInfo& info, const BatchRecord& batch) {
    LogHeaderInfo h;
    h.logTime = batch.logTime;
    h.function = function;
    h.firmwareVersion = fieldText(versions.texts[0]);
    h.hasSlaves = versions.slaveCount > 0;
    // Copied even when there are no slaves; logHeaderStart() prints it only if hasSlaves is set.
    h.slaveVersion = fieldText(versions.texts[1]);
    h.panel = fieldText(info.panelText);
    h.coverLens = fieldText(info.coverText);
    h.batch1 = batch.batch1;
    h.batch2 = batch.batch2;
    return h;
}

LogHeaderInfo headerInfo(const std::string& function, const binding::DeviceAccess& device,
                         const BatchRecord& batch) {
    return headerInfo(function, device.facts.versions, device.info, batch);
}

std::string logHeaderStart(const LogHeaderInfo& h, bool firstGeneration) {
    std::string out = "\nWrite Log Time : " + h.logTime + "\n";
    out += "\nApplication Version : Korvanta QTXUtility " + std::to_string(kAppMajor) + "." +
           std::to_string(kAppMinor) + "." + std::to_string(kAppPatch) + "\n";
    out += "\nFunction : " + h.function + "\n";
    // Without slaves there is a single firmware line. With slaves the two forms differ only in
    // which label carries the extra spaces.
    if (!h.hasSlaves)
        out += "\nFirmware Version : " + h.firmwareVersion + "\n";
    else if (firstGeneration)
        out += "\nMaster   Version : " + h.firmwareVersion + "\nSlave Version :, " +
               h.slaveVersion + "\n";
    else
        out += "\nMaster Version : " + h.firmwareVersion + "\nSlave  Version :, " + h.slaveVersion +
               "\n";
    out += "\nPanel Information : " + h.panel + "\nCover Lens : " + h.coverLens + "\n";
    return out;
}

std::string logHeader(const LogHeaderInfo& h) {
    std::string out = logHeaderStart(h);
    out += "\nBatch1:, " + h.batch1 + "\n";
    out += "\nBatch2:, " + h.batch2 + "\n";
    return out;
}

}  // namespace kv::diag
