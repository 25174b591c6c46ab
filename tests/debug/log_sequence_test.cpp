// The matrix-dump sequence of the device-information log with frequency hopping, against a
// scripted controller: which commands go out in which order, which dumps are written, and
// the base frequency put back at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "common/clock_timer_service.h"
#include "debug/device_log.h"
#include "kvsim/virtual_clock.h"

namespace kv::debug {
namespace {

// What the scripted controller knows and what it was sent.
struct Script {
    uint8_t features[8] = {0x82, 0x40, 0, 0, 0, 0, 0, 0};
    uint8_t hoppingModes = 2;
    uint8_t baseFrequency = 0x05;
    std::vector<std::vector<uint8_t>> commands;
    std::vector<int> diagnosticMode;
    std::vector<int> scanning;  // EnablePCAPScan calls
    int16_t frame[8] = {};
};
Script* script = nullptr;

int sendCmd(KVHandle, const uint8_t* command, uint8_t* reply) {
    script->commands.emplace_back(command, command + 5);
    if (command[0] == 0xF5 && command[1] == 0x04) reply[2] = script->hoppingModes;
    if (command[0] == 0xF5 && command[1] == 0x00 && command[2] == 0x0F) reply[4] = 0x21;
    if (command[0] == 0xF5 && command[1] == 0x0F) reply[4] = script->baseFrequency;
    return 1;
}
int featureFlags(KVHandle, uint8_t* flags) {
    std::copy(script->features, script->features + 8, flags);
    return 1;
}
int fill(KVHandle, KVRawArray* raw) {
    for (int i = 0; i < 8; ++i) script->frame[i] = static_cast<int16_t>(100 + i);
    raw->frame = script->frame;
    return 1;
}
int fillMode(KVHandle d, KVRawArray* raw, int) {
    return fill(d, raw);
}
int diagnostic(KVHandle, int on) {
    script->diagnosticMode.push_back(on);
    return 1;
}
int scan(KVHandle, int on) {
    script->scanning.push_back(on);
    return 1;
}
int failing(KVHandle, KVRawArray*) {
    return 0;
}

class Progress final : public LogObserver {
  public:
    void logProgress(int value) override { values.push_back(value); }
    std::vector<int> values;
};

class LogSequence : public ::testing::Test {
  protected:
    void SetUp() override {
        script = &s;
        api.SendCmd = sendCmd;
        api.GetFeatureFlag = featureFlags;
        api.GetBaseLine = fill;
        api.GetRawCount = fill;
        api.GetModeDiff = fillMode;
        api.EnterDiagnosticMode = diagnostic;
        api.EnablePCAPScan = scan;
        // Reads of the header this script does not answer.
        api.GetFWVersion = [](KVHandle, KVVersionRecordA*) { return 0; };
        api.GetDeviceType = [](KVHandle, int*) { return 0; };
        api.GetStateFlagEx = [](KVHandle, KVStateFlags*) { return 0; };
        api.GetParameterList = [](KVHandle, KVParameterList*) { return 0; };
        api.GetDiffMutu = failing;
        device.handle = 3;
        KVRawArray& raw = device.rawArray;
        raw.rows = 2;
        raw.mutualColumns = 2;
        raw.sectorColumns = 1;
        raw.frameCount = 8;
        // One file per test process: tests run in parallel.
        file = ::testing::TempDir() + "/sequence_" + std::to_string(getpid()) + ".csv";
        std::remove(file.c_str());
    }
    void TearDown() override { script = nullptr; }
    std::string run() {
        DeviceLog log(access, halt, timers, progress);
        EXPECT_TRUE(log.start(file, LogFunction::DeviceInformation, std::tm{}));
        for (int i = 0; i < 100 && log.running(); ++i) timers.advance(100);
        EXPECT_FALSE(log.running());
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The frequencies set, in order (F5 00 FF 00 v).
    std::vector<int> frequenciesSet() const {
        std::vector<int> set;
        for (const auto& c : s.commands)
            if (c[0] == 0xF5 && c[1] == 0 && c[2] == 0xFF) set.push_back(c[4]);
        return set;
    }

    Script s;
    binding::EntryPoints api{};
    binding::DeviceHoldings device;
    const binding::DeviceAccess access = device.access(api);
    HaltState halt;
    kvsim::VirtualClock clock{0};
    ClockTimerService timers{clock};
    Progress progress;
    std::string file;
};

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(LogSequence, TwoHoppingModesStopAtTheFirstStepOfModeTwoAndRestoreTheBaseFrequency) {
    const std::string text = run();
    EXPECT_EQ(count(text, "\r\nFrequence Hopping mode = 0x21\n"), 1);
    // Mode 0 and 1, each in its three variants: base, minimum, maximum.
    for (int m : {0, 1}) {
        EXPECT_EQ(count(text, "\r\nFrequence Hopping Mode " + std::to_string(m) + " :\r\n"), 1);
        EXPECT_EQ(count(text, "\nFrequence Hopping Mode " + std::to_string(m) +
                                  " and use Minimum Frequence :\n"),
                  1);
        EXPECT_EQ(count(text, "\nFrequence Hopping Mode " + std::to_string(m) +
                                  " and use Maximum Frequence :\n"),
                  1);
    }
    EXPECT_EQ(count(text, "Frequence Hopping Mode 2"), 0);
    // 5 fixed raw counts, then two raw counts after each of the six frequency settings.
    EXPECT_EQ(count(text, "\nRaw Count 1 :\n"), 1 + 6);
    EXPECT_EQ(count(text, "\nRaw Count 2 :\n"), 1 + 6);
    EXPECT_EQ(count(text, "\nRaw Count 5 :\n"), 1);
    // Base 0x05: (0x05 & ~3) + m, m, (2 - 1) * 4 + m; then the base frequency again.
    EXPECT_EQ(frequenciesSet(), (std::vector<int>{4, 0, 4, 5, 1, 5, 0x05}));
    EXPECT_EQ(s.diagnosticMode, (std::vector<int>{1, 0}));
    // One tick per dump: base line, two mode differences, 5 + 12 raw counts.
    ASSERT_FALSE(progress.values.empty());
    EXPECT_EQ(progress.values.front(), kLogStarted);
    EXPECT_EQ(progress.values.back(), kLogDone);
    EXPECT_EQ(progress.values.size(), 2u + 1 + 2 + 5 + 12);
}

TEST_F(LogSequence, WithoutHoppingTheSequenceEndsAfterTheFixedDumps) {
    s.features[1] = 0;
    const std::string text = run();
    EXPECT_EQ(count(text, "Raw Count 5 :"), 1);
    EXPECT_EQ(count(text, "Frequence Hopping Mode 0"), 0);
    EXPECT_TRUE(frequenciesSet().empty());
    EXPECT_EQ(s.diagnosticMode, (std::vector<int>{1, 0}));
}

TEST_F(LogSequence, AFailingRawCountEndsTheSequenceAtOnceWithTheFinishSteps) {
    api.GetRawCount = [](KVHandle, KVRawArray*) { return 0; };
    const std::string text = run();
    EXPECT_EQ(count(text, "\nGet Raw Count Failed.\n"), 1);
    EXPECT_EQ(count(text, "Raw Count 1 :"), 0);
    EXPECT_EQ(s.diagnosticMode, (std::vector<int>{1, 0}));
    // The file lacks its later dumps: the end says so rather than "finished".
    EXPECT_EQ(progress.values.back(), kLogCutOff);
}

// Whatever step ends the log, the touch panel scans again afterwards.
TEST_F(LogSequence, ScanningIsBackOnWhicheverStepEndsTheLog) {
    struct Case {
        const char* name;
        std::function<void(binding::EntryPoints&, Script&)> fault;
        int end;  // the last progress value: finished, or cut off by a failed read
    };
    for (const Case& c : {
             Case{"none", [](binding::EntryPoints&, Script&) {}, kLogDone},
             Case{"base line", [](binding::EntryPoints&a, Script&) { a.GetBaseLine = failing; },
                  kLogCutOff},
             Case{"raw count", [](binding::EntryPoints&a, Script&) { a.GetRawCount = failing; },
                  kLogCutOff},
             Case{"no hopping", [](binding::EntryPoints&, Script&sc) { sc.features[1] = 0; },
                  kLogDone},
         }) {
        SCOPED_TRACE(c.name);
        s.scanning.clear();
        api.GetBaseLine = fill;
        api.GetRawCount = fill;
        s.features[1] = 0x40;
        c.fault(api, s);
        run();
        ASSERT_FALSE(s.scanning.empty());
        EXPECT_EQ(s.scanning.front(), 0);  // stopped for the header's reads
        EXPECT_EQ(s.scanning.back(), 1);
        EXPECT_EQ(progress.values.back(), c.end);
    }
}

TEST_F(LogSequence, ALibraryWithoutAnExportTheLogCallsIsRefusedBeforeAnyCall) {
    api.GetRawCount = nullptr;
    api.EnterDiagnosticMode = nullptr;
    DeviceLog log(access, halt, timers, progress);
    EXPECT_EQ(log.missingEntries(),
              (std::vector<std::string>{"EnterDiagnosticMode", "GetRawCount"}));
    EXPECT_FALSE(log.start(file, LogFunction::DeviceInformation, std::tm{}));
    EXPECT_FALSE(log.running());
    EXPECT_TRUE(s.commands.empty());
    EXPECT_TRUE(s.scanning.empty());
    EXPECT_TRUE(progress.values.empty());
    EXPECT_FALSE(std::ifstream(file).is_open());
}

// The interface line is the firmware information's, as the main window shows it, not the
// host-interface group's.
TEST_F(LogSequence, TheDeviceInterfaceLineFollowsTheFirmwareInformation) {
    device.info.interfaceFlags = 1;
    device.parameters.records.hostInterface.flags = 0;
    EXPECT_EQ(count(run(), "\r\nDevice Interface : RS232 / UART\n"), 1);
}

}  // namespace
}  // namespace kv::debug
