#include "parameter_sequences/production_steps.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "parameters/merge.h"
#include "parameters/parameter_file.h"

namespace kv::params {
namespace {

constexpr StepOutcome kWaiting{StepEnd::WaitForController, false};

constexpr StepOutcome failed(StepFault fault, int detail = -1) {
    return {StepEnd::Failed, false, fault, detail};
}

// Neither stage talks to a controller in its boot loader or to a Lyra controller.
bool unsupported(const ProductionStepContext& c) {
    return c.dev.facts.versions.masterBoot != 0 || c.dev.facts.lyra;
}

// Without a controller the firmware version at hand is the last unit's: a step says that
// the controller is missing rather than judge a file by it.
bool noController(const ProductionStepContext& c) {
    if (c.dev.handle != KV_NO_DEVICE) return false;
    c.line(kNoControllerLine);
    return true;
}

// A step that would call a missing export says which and sends nothing.
bool lacksEntries(const ProductionStepContext& c, std::initializer_list<const char*> names) {
    const auto missing = binding::missingEntries(c.dev.api, names);
    if (missing.empty()) return false;
    char text[160];
    std::snprintf(text, sizeof text, kMissingEntryLine, binding::joinNames(missing).c_str());
    c.line(text);
    return true;
}

// Resets the controller, closes it and waits for it to come back.
StepOutcome resetAndWait(ProductionStepContext& c) {
    const auto& api = c.dev.api;
    if (!api.ResetMPU || api.ResetMPU(c.dev.handle) != 1) return failed(StepFault::ResetFailed);
    binding::closeDevice(c.dev);
    c.line(kWaitResetLine);
    return kWaiting;
}

// The bytes of the record set that the controller owns: copied from what it reports into
// the expected values before comparing.
void copyControllerOwned(const ParameterRecordSet& from, ParameterRecordSet& to) {
    to.general.versionMajor = from.general.versionMajor;
    to.general.versionMinor = from.general.versionMinor;
    to.general.info17b = from.general.info17b;
    to.general.info17a = from.general.info17a;
    to.hostInterface.flags = from.hostInterface.flags;
    std::memcpy(to.panel.pinCounts, from.panel.pinCounts, 6);
    to.finger.threshold = from.finger.threshold;
    to.finger.thresholdB = from.finger.thresholdB;
}

// Blocks A and B of a raw parameter list, copied out of the library's buffers (the next
// read of the list frees them).
struct ListCopy {
    std::vector<uint8_t> a, b;
};

bool readList(const ProductionStepContext& c, ListCopy& out) {
    KVParameterList list{};
    if (!c.dev.api.GetParameterList || c.dev.api.GetParameterList(c.dev.handle, &list) != 1)
        return false;
    if ((list.lenA && !list.blockA) || (list.lenB && !list.blockB)) return false;
    out.a.assign(list.blockA, list.blockA + list.lenA);
    out.b.assign(list.blockB, list.blockB + list.lenB);
    return true;
}

}  // namespace

StepOutcome parameterUpdate(ProductionStepContext& c, ParameterFileLocation& location) {
    if (noController(c)) return failed(StepFault::NoController);
    if (unsupported(c)) return failed(StepFault::Unsupported);
    if (lacksEntries(c, {"GetFeatureFlag", "ResetMPU", "CloseDevice"}))
        return failed(StepFault::MissingEntry);
    auto file = OpenParameterFile(false, location, c.prompts);
    if (!file) {
        c.line(kLoadFileFailedLine);
        return failed(StepFault::FileNotOpened);
    }
    ParameterFileHeader header;
    if (file->read(reinterpret_cast<char*>(header.data()), header.size())) {
        const int check = CheckParameterFileHeader(header);
        if (check == kHeaderNewerVersion || check == kHeaderValid) {
            char text[96];
            std::snprintf(text, sizeof text, kVersionLine,
                          ParameterFileVersionText(header).c_str());
            c.line(text);
        }
    }
    file->clear();
    file->seekg(0);

    auto& s = c.dev.parameters;
    const int r = ReadParameterFile(*file, c.dev.info, s.records, s.fileRecords);
    if (r >= 0) {
        c.line(kRejectionLines[r]);
        return failed(StepFault::FileRejected, r);
    }
    // The record set must hold this controller's own values: a group the file lacks keeps
    // them, not what the previous unit on the line was given. The file is then read again,
    // so that short chunks are completed from this controller too.
    if (!ReadAllGroups(c.dev, c.prompts)) {
        c.line(kReadFailedLine);
        return failed(StepFault::ReadFailed);
    }
    file->clear();
    file->seekg(0);
    ReadParameterFile(*file, c.dev.info, s.records, s.fileRecords);
    c.line(kUpdatingLine);
    if (r == kReadNewerVersion)
        for (const char* l : kNewerVersionLines) c.line(l);

    MergeFileRecords(s.records, s.fileRecords);
    const int a = ApplyAllGroups(c.dev);
    if (a != kApplied) {
        c.line(kApplyFailureLines[a]);
        return failed(StepFault::WriteFailed, a);
    }
    s.fileRecords = s.records;  // the expected values of the verification
    return resetAndWait(c);
}

StepOutcome parameterVerification(ProductionStepContext& c) {
    auto& s = c.dev.parameters;
    StepFault fault = StepFault::ReadFailed;
    if (ReadAllGroups(c.dev, c.prompts)) {
        copyControllerOwned(s.records, s.fileRecords);
        fault = s.records == s.fileRecords ? StepFault::None : StepFault::Mismatch;
    }
    const bool equal = fault == StepFault::None;
    c.line(equal ? kUpdateSuccessLine : kUpdateFailedLine);
    return {StepEnd::Finished, equal, fault};
}

StepOutcome reloadDefault(ProductionStepContext& c) {
    if (noController(c)) return failed(StepFault::NoController);
    if (unsupported(c)) return failed(StepFault::Unsupported);
    if (lacksEntries(c, {"ResetMPU", "CloseDevice", "GetParameterList", "EnablePCAPScan"}))
        return failed(StepFault::MissingEntry);
    c.line(kReloadingLine);
    const auto& t = c.dev.table;
    const KVHandle h = c.dev.handle;
    uint8_t status = 0;
    if (!t.ReloadDefaultParameter || t.ReloadDefaultParameter(h) != 1)
        return failed(StepFault::WriteFailed);
    if (!t.FlushParameter || t.FlushParameter(h, &status) != 1)
        return failed(StepFault::WriteFailed);
    return resetAndWait(c);
}

StepOutcome reloadDefaultVerification(ProductionStepContext& c) {
    const auto& api = c.dev.api;
    const auto& t = c.dev.table;
    const KVHandle h = c.dev.handle;
    if (api.EnablePCAPScan) api.EnablePCAPScan(h, 0);
    c.pause(30);
    ListCopy before, after;
    const bool first = readList(c, before);
    const bool reloaded = t.ReloadDefaultParameter && t.ReloadDefaultParameter(h) == 1;
    const bool second = readList(c, after);
    const bool success = first && reloaded && second && before.a == after.a && before.b == after.b;
    if (success && t.ReloadFlushParameter) t.ReloadFlushParameter(h);
    if (api.EnablePCAPScan) api.EnablePCAPScan(h, 1);
    c.pause(30);
    c.line(success ? kReloadSuccessLine : kReloadFailedLine);
    return {StepEnd::Finished, success,
            !(first && second) ? StepFault::ReadFailed
            : !reloaded        ? StepFault::WriteFailed
            : success          ? StepFault::None
                               : StepFault::Mismatch};
}

}  // namespace kv::params
