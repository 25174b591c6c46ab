/*
 * Plays the controller's library for the tests, with its state in memory. The constructor fills
 * two function tables with plain functions, and these reach the one live FakeLibrary through a
 * file-wide pointer, so an object must exist before a table entry is called. Each function logs
 * its call by name and returns the result scripted for that name, or 1 for success. Record reads
 * and writes go to the controller member, which a test can set up beforehand and inspect
 * afterwards.
 */
#include "fake_library.h"

#include <cstring>

namespace kv::testing {
namespace {

// The table entries are plain function pointers and can't carry an object, hence this pointer. It
// holds one object at a time: a newer one replaces it, and destroying any of them clears it.
FakeLibrary* active = nullptr;

// Reads one group's record. The record is copied out even when the scripted result is a failure,
// so callers must go by the return value.
template <int G, typename R>
int get(KVHandle, int mask, R* record) {
    auto& f = FakeLibrary::current();
    std::memcpy(record, f.controller.bytes(G), sizeof(R));
    // present answers the request, not the stored record: for group 3 it is 8 if the mask has bit
    // 3, otherwise 0.
    record->header.present = (mask >> G) & 1 ? 1u << G : 0;
    return f.answer("Get" + std::to_string(G));
}

// Writes one group's record. A scripted failure is logged but leaves the controller's record as it
// was.
template <int G, typename R>
int set(KVHandle, R* record) {
    auto& f = FakeLibrary::current();
    const int r = f.answer("Set" + std::to_string(G));
    if (r == 1) std::memcpy(f.controller.bytes(G), record, sizeof(R));
    return r;
}

int generalInfo(KVHandle, KVGeneralInfo* info) {
    auto& f = FakeLibrary::current();
    *info = f.controller.general;
    return f.answer("GetParameterGeneralInfo");
}
int featureFlag(KVHandle, uint8_t* flags) {
    auto& f = FakeLibrary::current();
    std::memcpy(flags, f.features, 8);
    return f.answer("GetFeatureFlag");
}
// The argument is part of the logged name, so a test can script locking and unlocking separately,
// for example a failure for "ParameterUpdateLock(0)" alone.
int lock(KVHandle, int on) {
    return FakeLibrary::current().answer("ParameterUpdateLock(" + std::to_string(on) + ")");
}
int flush(KVHandle, uint8_t* status) {
    *status = 0;
    return FakeLibrary::current().answer("FlushParameter");
}
// Only logged: the records in controller don't go back to any defaults.
int reloadDefault(KVHandle) {
    return FakeLibrary::current().answer("ReloadDefaultParameter");
}
int reloadFlush(KVHandle) {
    return FakeLibrary::current().answer("ReloadFlushParameter");
}
int resetMpu(KVHandle) {
    return FakeLibrary::current().answer("ResetMPU");
}
int closeDevice(KVHandle) {
    return FakeLibrary::current().answer("CloseDevice");
}
int enableScan(KVHandle, int on) {
    return FakeLibrary::current().answer("EnablePCAPScan(" + std::to_string(on) + ")");
}
int parameterList(KVHandle, KVParameterList* list) {
    auto& f = FakeLibrary::current();
    const int r = f.answer("GetParameterList");
    // Each read takes the next entry of lists, and the last one repeats: with two entries the
    // reads give 0, 1, 1 and so on. lists must hold at least one entry.
    const auto& l = f.lists[std::min(f.listReads++, f.lists.size() - 1)];
    // Buffers of the previous read are released, as the library does.
    f.listA = l.first;
    // The returned block pointers lead into listA and listB, so they are good only until the next
    // read.
    f.listB = l.second;
    *list = {};
    // The lengths are single bytes, so a block in a test may have at most 255 bytes.
    list->lenA = static_cast<uint8_t>(f.listA.size());
    list->lenB = static_cast<uint8_t>(f.listB.size());
    list->blockA = f.listA.data();
    list->blockB = f.listB.data();
    return r;
}

}  // namespace

// Sets up a controller that has all 14 groups and on which each call succeeds until a test scripts
// otherwise.
FakeLibrary::FakeLibrary() {
    active = this;
    controller.general.groupMask = 0x3FFF;
    controller.general.supportedMajor = 1;
    controller.general.versionMajor = 1;
    api.GetFeatureFlag = featureFlag;
    api.ResetMPU = resetMpu;
    api.CloseDevice = closeDevice;
    api.EnablePCAPScan = enableScan;
    api.GetParameterList = parameterList;
    table.size = sizeof table;
    table.GetParameterGeneralInfo = generalInfo;
    table.FlushParameter = flush;
    table.ReloadDefaultParameter = reloadDefault;
    table.ReloadFlushParameter = reloadFlush;
    table.ParameterUpdateLock = lock;
    // The record type is deduced from the table entry's type, but the group number is not checked:
    // it must fit the entry, as it picks the record and the logged name, here "Get1".
    table.GetParameterHostInterface = get<1>;
    table.SetParameterHostInterface = set<1>;
    table.GetParameterPanel = get<2>;
    table.SetParameterPanel = set<2>;
    table.GetParameterFinger = get<3>;
    table.SetParameterFinger = set<3>;
    table.GetParameterPalm = get<4>;
    table.SetParameterPalm = set<4>;
    table.GetParameterBase = get<5>;
    table.SetParameterBase = set<5>;
    table.GetParameterWater = get<6>;
    table.SetParameterWater = set<6>;
    table.GetParameterAntiNoise = get<7>;
    table.SetParameterAntiNoise = set<7>;
    table.GetParameterCoordinate = get<8>;
    table.SetParameterCoordinate = set<8>;
    table.GetParameterPowerSaving = get<9>;
    table.SetParameterPowerSaving = set<9>;
    table.GetParameterNormalScan = get<10>;
    table.SetParameterNormalScan = set<10>;
    table.GetParameterAbnormalScan = get<11>;
    table.SetParameterAbnormalScan = set<11>;
    table.GetParameterMisc = get<12>;
    table.SetParameterMisc = set<12>;
    table.GetParameterDriveIC = get<13>;
    table.SetParameterDriveIC = set<13>;
}

FakeLibrary::~FakeLibrary() {
    active = nullptr;
}

FakeLibrary& FakeLibrary::current() {
    return *active;
}

// The call is logged before its result is looked up, so failed calls appear in the sequence too.
// Names must match exactly, including any argument in brackets.
int FakeLibrary::answer(const std::string& call) {
    calls.push_back(call);
    const auto it = results.find(call);
    return it == results.end() ? 1 : it->second;
}

}  // namespace kv::testing
