// The library's exports, resolved by name into one table. The program and qtx load
// libKV_Standard.so at run time and call it only through this table.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "kv_standard.h"
#include "kvplatform/shared_library.h"

// One list per family of exports; each entry is resolved by its exact name. One entry a
// line: clang-format would fold these lists differently at each run.
// clang-format off
#define KV_ENTRIES_CHANNEL(X) \
    X(SendCmd) \
    X(SendDelayCmd) \
    X(GetFeatureSwitch) \
    X(SetOutputReport)

#define KV_ENTRIES_DISCOVERY(X) \
    X(FindHidDevice) \
    X(EnumerateHidDevices) \
    X(EnumerateHidDevicesEx) \
    X(FindKVDevice) \
    X(EnumerateKVDevices) \
    X(EnumerateKVDevicesEx) \
    X(FindRSDevice) \
    X(EnumerateRSDevices) \
    X(FindVegaDevice) \
    X(EnumerateVegaDevices) \
    X(OpenDevice) \
    X(CloseDevice) \
    X(FindPreDevice) \
    X(GetDeviceType) \
    X(GetProductID) \
    X(GetDeviceError) \
    X(GetBaudRate) \
    X(KVDeviceChange) \
    X(RegisterNotify) \
    X(UnRegisterNotify) \
    X(CheckLastTouchDeviceHandle) \
    X(RS232PNPTest)

#define KV_ENTRIES_INFORMATION(X) \
    X(GetFWVersionA) \
    X(GetFWVersion) \
    X(GetFWVersionW) \
    X(GetFWInformationA) \
    X(GetFWInformation) \
    X(GetFWInformationW) \
    X(GetPanelSizeInfo) \
    X(GetCoverLensInfo) \
    X(GetFeatureFlag) \
    X(GetStateFlag) \
    X(GetStateFlagEx) \
    X(GetKVDriverVersion) \
    X(GetDataReportState) \
    X(EnableDataReport) \
    X(EnablePCAPScan) \
    X(SetTouchEnable) \
    X(GetMonitorID) \
    X(SetMonitorID) \
    X(GetParameterCRC) \
    X(ResetMPU) \
    X(CheckNewBoot) \
    X(GetBufferSize)

// Raw parameter list and the parameter function table (the groups and storage commands
// are reached through that table).
#define KV_ENTRIES_PARAMETERS(X) \
    X(GetParameterList) \
    X(SetParameterList) \
    X(SetupParameterFunctionPointer)

// Diagnostic frames.
#define KV_ENTRIES_DIAGNOSTICS(X) \
    X(BuildRawArray) \
    X(FreeRawArray) \
    X(EnterDiagnosticMode) \
    X(ChangeDiagnosticScan) \
    X(GetRawCount) \
    X(GetDiffMutu) \
    X(GetBaseLine) \
    X(GetModeDiff)

// Touch notification.
#define KV_ENTRIES_NOTIFY(X) \
    X(RegisterTouchNotify) \
    X(RegisterTouchNotifyEx) \
    X(UnRegisterTouchNotify) \
    X(CreateComPortTouchNotify) \
    X(CloseComPortTouchNotify) \
    X(GetHeadCnt) \
    X(GetTouchHead) \
    X(DebugCallBackEn)

#define KV_ENTRY_POINTS(X) \
    KV_ENTRIES_CHANNEL(X) \
    KV_ENTRIES_DISCOVERY(X) \
    KV_ENTRIES_INFORMATION(X) \
    KV_ENTRIES_PARAMETERS(X) \
    KV_ENTRIES_DIAGNOSTICS(X) \
    KV_ENTRIES_NOTIFY(X)
// clang-format on

namespace kv::binding {

struct EntryPoints {
#define KV_DECLARE_ENTRY(name) decltype(&::name) name = nullptr;
    KV_ENTRY_POINTS(KV_DECLARE_ENTRY)
#undef KV_DECLARE_ENTRY
};

// The names among names whose entry is not resolved in api (a name that is no entry of the
// table counts as missing). Each engine checks the entries it calls before it starts.
std::vector<std::string> missingEntries(const EntryPoints& api,
                                        std::initializer_list<const char*> names);
// The same names as one text for a message: "EnablePCAPScan, ResetMPU".
std::string joinNames(const std::vector<std::string>& names);

// Calls a library entry, or gives 0 when the library (or its parameter table) lacks it.
template <class Entry, class... Args>
int callEntry(Entry entry, Args&&... args) {
    return entry ? entry(std::forward<Args>(args)...) : 0;
}

inline constexpr const char* kLibraryFileName = "libKV_Standard.so.1";

// The loaded library and its entry points. An export that is missing leaves its entry null.
class BoundLibrary {
  public:
    // Loads the library (by default by file name through the program's run path) and
    // resolves every entry. False when the library cannot be loaded.
    bool load(const std::string& fileName = kLibraryFileName);
    void unload();
    bool loaded() const { return library_.isOpen(); }
    const EntryPoints& api() const { return entries_; }
    std::vector<std::string> missingEntries() const;
    const std::string& error() const { return library_.error(); }

  private:
    platform::SharedLibrary library_;
    EntryPoints entries_;
};

}  // namespace kv::binding
