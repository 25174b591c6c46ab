// The parameter stages of the production process against a stand-in library.
#include "parameter_sequences/production_steps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "common/testing/scripted_prompts.h"
#include "fake_library.h"
#include "kvsim_process.h"
#include "parameters/parameter_file.h"
#include "parameters/testing/parameter_file_builder.h"

namespace kv::params {
namespace {

using Lines = std::vector<std::string>;

// Drives the production steps with a controller whose records have already been read once. Steps
// work on device_ and state_ through dev_, and their messages and waits land in lines_ and
// pauses_, so a test can check what the operator sees without any real delay.
class ProductionSteps : public ::testing::Test {
  protected:
    void SetUp() override {
        // 0x3FFF sets bits 0 to 13, so no group is skipped for being absent from the mask.
        lib_.controller = testing::sampleRecords(0x3FFF, 3);
        lib_.controller.general.versionMajor = 1;
        lib_.controller.general.supportedMajor = 1;
        lib_.controller.finger.item4 = {20, 100, 20, 0, 1};
        // The page has read the controller at its last refresh.
        ASSERT_TRUE(ReadAllGroups(dev_, prompts_));
        // Drops the calls of the read above, so that calls holds just what the step under test
        // does.
        lib_.calls.clear();
    }

    // A file of the controller's records with finger item 4 changed to value.
    std::string fileWith(uint8_t value, uint8_t formatVersion = 1) {
        // Starts from the records read in SetUp, so the file differs from the controller in this
        // one value. The checksums are made afterwards by the builder and therefore fit the
        // changed record.
        auto records = state_.records;
        records.finger.item4.value = value;
        auto spec = testing::fileSpecOf(firmware_, records);
        spec.formatVersion = formatVersion;
        return write(testing::buildParameterFile(spec));
    }
    std::string write(const std::vector<uint8_t>& bytes) {
        // The counter gives each file a name of its own (f0.kvp, f1.kvp), so a test can write
        // several without overwriting an earlier one.
        const auto path = dir_.file("f" + std::to_string(files_++) + ".kvp");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    StepOutcome update(const std::string& path) {
        ParameterFileLocation location{path, ""};
        return parameterUpdate(context_, location);
    }

    kvtest::TempDir dir_;
    int files_ = 0;
    kv::testing::FakeLibrary lib_;
    // Changed by the steps: it becomes KV_NO_DEVICE once a reset has gone through and the device
    // is closed, and stays 5 when a step fails earlier. Tests read it to tell the two apart.
    KVHandle device_ = 5;
    KVFirmwareInfo firmware_ = testing::sampleFirmware();
    ParameterState state_;
    kv::testing::ScriptedPrompts prompts_;
    Lines lines_;
    std::vector<int> pauses_;
    binding::DeviceFacts facts_;
    KVRawArray raw_{};
    KVDebug debug_{};
    const binding::DeviceAccess dev_{lib_.api, device_, facts_, firmware_,
                                     state_,   raw_,    debug_, lib_.table};
    // Built last, since it takes dev_ and prompts_. The callbacks capture this and append to the
    // fixture's vectors, so the context must not outlive the fixture.
    ProductionStepContext context_{dev_, prompts_,
                                   [this](const std::string& l) { lines_.push_back(l); },
                                   [this](int ms) { pauses_.push_back(ms); }};
};

TEST_F(ProductionSteps, UpdateWritesTheFileAndResets) {
    const auto outcome = update(fileWith(42));
    EXPECT_EQ(outcome.end, StepEnd::WaitForController);
    EXPECT_EQ(lines_, (Lines{"KVP Version : 3500A.D05.2.3.4", "Update Parameters to Device...",
                             "Wait Device Reset..."}));
    EXPECT_EQ(lib_.controller.finger.item4.value, 42);
    EXPECT_EQ(lib_.calls.back(), "CloseDevice");
    // The reset needs the open handle, so it comes before CloseDevice.
    EXPECT_EQ(lib_.calls[lib_.calls.size() - 2], "ResetMPU");
    EXPECT_EQ(device_, KV_NO_DEVICE);
    EXPECT_TRUE(state_.fileRecords == state_.records);  // the expected values

    // Update and verification are two separate steps. The first ends in WaitForController with the
    // handle gone; the caller has to bring the device back before running the second, which reads
    // the controller and compares it with fileRecords.
    device_ = 6;  // the controller is back
    lines_.clear();
    const auto verdict = parameterVerification(context_);
    EXPECT_EQ(verdict.end, StepEnd::Finished);
    EXPECT_TRUE(verdict.success);
    EXPECT_EQ(lines_, Lines{"Parameters Update Success."});
}

// A production line updates one unit after another with the same file. A group the file
// lacks keeps what this controller holds, never what the last unit was given.
TEST_F(ProductionSteps, GroupsTheFileLacksKeepThisControllersOwnValues) {
    constexpr int kCoordinate = 8;
    auto records = state_.records;
    records.finger.item4.value = 42;
    auto spec = testing::fileSpecOf(firmware_, records);
    // The chunk is removed before the file is built, so the result is a valid file that merely
    // lacks group 8, not a damaged one.
    std::erase_if(spec.chunks, [&](const auto& c) { return c.group == kCoordinate; });
    const auto file = write(testing::buildParameterFile(spec));

    // The next unit on the line, with a calibration of its own.
    auto* own = reinterpret_cast<uint8_t*>(&lib_.controller.coordinate);
    // Fills the record from byte 12 on with a recognisable pattern: byte 12 becomes 0xCC, byte 13
    // becomes 0xCD. The first 12 bytes stay as they were.
    for (size_t i = 12; i < sizeof lib_.controller.coordinate; ++i) own[i] = uint8_t(0xC0 + i);
    const KVCoordinate calibration = lib_.controller.coordinate;
    device_ = 5;
    // state_ still holds the coordinate record read in SetUp, before the pattern was put in.
    // Filling the gap from there would write the previous unit's bytes, so the update has to read
    // the controller again before it merges the file.
    ASSERT_EQ(update(file).end, StepEnd::WaitForController) << ::testing::PrintToString(lines_);
    EXPECT_EQ(lib_.controller.finger.item4.value, 42);
    EXPECT_EQ(std::memcmp(&lib_.controller.coordinate, &calibration, sizeof calibration), 0);
    // What the verification expects is this controller's own calibration, too.
    EXPECT_EQ(std::memcmp(&state_.fileRecords.coordinate, &calibration, sizeof calibration), 0);
}

TEST_F(ProductionSteps, ALibraryWithoutAnExportTheStepCallsIsNamedAndNothingIsSent) {
    // ResetMPU is called late in both steps. Its absence must still be found at the start, or the
    // controller would be left with new parameters and no reset to follow.
    lib_.api.ResetMPU = nullptr;
    const auto outcome = update(fileWith(42));
    EXPECT_EQ(outcome.fault, StepFault::MissingEntry);
    EXPECT_EQ(lines_, Lines{"KV_Standard lacks ResetMPU."});
    lines_.clear();
    EXPECT_EQ(reloadDefault(context_).fault, StepFault::MissingEntry);
    EXPECT_EQ(lines_, Lines{"KV_Standard lacks ResetMPU."});
    EXPECT_TRUE(lib_.calls.empty());
    EXPECT_NE(lib_.controller.finger.item4.value, 42);
}

// Format version 2 instead of the usual 1 adds two warning lines, but the write and the reset go
// ahead as for a current file.
TEST_F(ProductionSteps, NewerFileVersionIsWarnedAndStillWritten) {
    EXPECT_EQ(update(fileWith(42, 2)).end, StepEnd::WaitForController);
    EXPECT_EQ(lines_, (Lines{"KVP Version : 3500A.D05.2.3.4", "Update Parameters to Device...",
                             "Application can't support.", "Pleaese update your application.",
                             "Wait Device Reset..."}));
    EXPECT_EQ(lib_.controller.finger.item4.value, 42);
}

// The index in detail tells which check refused the file. The version line appears once the header
// checksum has passed, so the first two cases lack it. No library call is made in any case, not
// even a read, because the file is checked before the controller is touched.
TEST_F(ProductionSteps, RejectedFilesGiveTheirLine) {
    auto good = testing::buildParameterFile(testing::fileSpecOf(firmware_, state_.records));
    auto badHeader = good;
    // Flips one bit in the header without renewing its checksum.
    badHeader[8] ^= 1;
    auto badChunk = good;
    // Flips one bit near the end of the file, far behind the header, so the header and firmware
    // checks still pass and the data checksum is what fails.
    badChunk[good.size() - 5] ^= 1;
    KVFirmwareInfo other = firmware_;
    // The build is the last number of the version line: 2.3.4 becomes 2.3.9. The file is rebuilt
    // with valid checksums, which leaves the firmware comparison as the reason for refusal.
    other.build = 9;
    auto otherFirmware = testing::buildParameterFile(testing::fileSpecOf(other, state_.records));
    struct Case {
        std::vector<uint8_t> bytes;
        Lines lines;
        int index;
    };
    for (const auto& c : {
             Case{{1, 2, 3}, {"Incorrect Parameter File."}, 0},
             Case{badHeader, {"Parameter File Head Checksum Failed."}, 1},
             Case{otherFirmware,
                  {"KVP Version : 3500A.D05.2.3.9", "Not match with Firmware Version."},
                  2},
             Case{badChunk,
                  {"KVP Version : 3500A.D05.2.3.4", "Parameter File data Checksum Failed."},
                  3},
         }) {
        lines_.clear();
        lib_.calls.clear();
        const auto outcome = update(write(c.bytes));
        EXPECT_EQ(outcome.end, StepEnd::Failed);
        EXPECT_EQ(outcome.fault, StepFault::FileRejected);
        EXPECT_EQ(outcome.detail, c.index);
        EXPECT_EQ(lines_, c.lines);
        EXPECT_TRUE(lib_.calls.empty());
    }
}

// A file that can't be opened gets a message different from the one for a file with unusable
// content.
TEST_F(ProductionSteps, MissingFile) {
    EXPECT_EQ(update(dir_.file("none.kvp")).end, StepEnd::Failed);
    EXPECT_EQ(lines_, Lines{"Load Parameter File Failed."});
}

// detail carries the same indices as ApplyAllGroups: 0 for the lock, 1 for a group write, 2 for
// the flush. The handle stays 5 because a failed write leads to neither a reset nor a close.
TEST_F(ProductionSteps, WriteFailuresGiveTheirLine) {
    const auto path = fileWith(42);
    struct Case {
        const char* failing;
        const char* line;
        int index;
    };
    for (const auto& c : {Case{"ParameterUpdateLock(1)", "Parameters Update Unlock failed.", 0},
                          Case{"Set3", "Update Parameters to Device failed.", 1},
                          Case{"FlushParameter", "Flush Parameters to Device failed.", 2}}) {
        lines_.clear();
        lib_.results = {{c.failing, 0}};
        const auto outcome = update(path);
        EXPECT_EQ(outcome.end, StepEnd::Failed) << c.failing;
        EXPECT_EQ(outcome.fault, StepFault::WriteFailed);
        EXPECT_EQ(outcome.detail, c.index);
        EXPECT_EQ(lines_.back(), c.line);
        EXPECT_EQ(device_, 5);
    }
}

// The write and the flush have already succeeded here, so the new parameters are in the controller
// although the step fails. The device isn't closed, and the waiting line is left out because it
// follows a successful reset.
TEST_F(ProductionSteps, FailedResetHasNoLineOfItsOwn) {
    lib_.results["ResetMPU"] = 0;
    const auto outcome = update(fileWith(42));
    EXPECT_EQ(outcome.end, StepEnd::Failed);
    EXPECT_EQ(outcome.fault, StepFault::ResetFailed);
    EXPECT_EQ(lines_.back(), "Update Parameters to Device...");
    EXPECT_EQ(device_, 5);
}

TEST_F(ProductionSteps, BootLoaderOrLyraFailsWithoutADeviceCall) {
    const auto path = fileWith(42);
    for (int which = 0; which < 2; ++which) {
        // Sets exactly one of the two conditions per pass: boot loader first, then lyra. Each has
        // to stop both steps by itself.
        facts_.versions.masterBoot = which == 0;
        facts_.lyra = which == 1;
        EXPECT_EQ(update(path).end, StepEnd::Failed);
        EXPECT_EQ(reloadDefault(context_).end, StepEnd::Failed);
    }
    EXPECT_TRUE(lib_.calls.empty());
    // No line is written either, so the returned outcome is the one sign of this failure.
    EXPECT_TRUE(lines_.empty());
}

TEST_F(ProductionSteps, VerificationIgnoresTheBytesTheControllerOwns) {
    ASSERT_EQ(update(fileWith(42)).end, StepEnd::WaitForController);
    auto& c = lib_.controller;
    // These fields may differ from the records written without counting as a mismatch. A field
    // added to that exception belongs here as well; pinCounts 0 and 5 are covered, while the next
    // test shows that index 6 is compared.
    c.general.versionMinor += 1;
    c.general.info17a += 1;
    c.general.info17b += 1;
    c.hostInterface.flags ^= 0xFF;
    c.panel.pinCounts[0] += 1;
    c.panel.pinCounts[5] += 1;
    c.finger.threshold += 1;
    c.finger.thresholdB += 1;
    lines_.clear();
    EXPECT_TRUE(parameterVerification(context_).success);
    EXPECT_EQ(lines_, Lines{"Parameters Update Success."});
}

TEST_F(ProductionSteps, VerificationFindsAnyOtherDifference) {
    ASSERT_EQ(update(fileWith(42)).end, StepEnd::WaitForController);
    // Each change touches one field in a different place, so a comparison that left out that
    // record would be caught by its own case.
    for (auto change : std::vector<std::function<void(ParameterRecordSet&)>>{
             [](ParameterRecordSet& r) { r.finger.item4.value = 20; },
             [](ParameterRecordSet& r) { r.panel.pinCounts[6] += 1; },  // not controller-owned
             [](ParameterRecordSet& r) { r.driveIC.lines[3] += 1; },
         }) {
        auto saved = lib_.controller;
        change(lib_.controller);
        lines_.clear();
        const auto verdict = parameterVerification(context_);
        // Finished with success false means the check ran to its end and found a difference,
        // unlike Failed, which the other steps return when they break off.
        EXPECT_EQ(verdict.end, StepEnd::Finished);
        EXPECT_FALSE(verdict.success);
        EXPECT_EQ(verdict.fault, StepFault::Mismatch);
        EXPECT_EQ(lines_, Lines{"Parameters Update Failed."});
        // Puts the written values back so the next change is again the sole difference.
        lib_.controller = saved;
        // The expected values are the records written, not what was read last.
        state_.records = state_.fileRecords;
    }
}

TEST_F(ProductionSteps, VerificationWithAFailedReadFails) {
    ASSERT_EQ(update(fileWith(42)).end, StepEnd::WaitForController);
    // Set after the update, so the failure hits the read made by the verification. The operator
    // sees the same line as for a mismatch; the fault is what separates the two.
    lib_.results["Get9"] = 0;
    lines_.clear();
    const auto verdict = parameterVerification(context_);
    EXPECT_FALSE(verdict.success);
    EXPECT_EQ(verdict.fault, StepFault::ReadFailed);
    EXPECT_EQ(lines_, Lines{"Parameters Update Failed."});
}

// The flush stands between reload and reset so the defaults are stored before the controller
// restarts. Unlike an update, this sequence has no ParameterUpdateLock calls.
TEST_F(ProductionSteps, ReloadDefaultStoresAndResets) {
    EXPECT_EQ(reloadDefault(context_).end, StepEnd::WaitForController);
    EXPECT_EQ(lib_.calls,
              (Lines{"ReloadDefaultParameter", "FlushParameter", "ResetMPU", "CloseDevice"}));
    EXPECT_EQ(lines_, (Lines{"Reload Default Parameters...", "Wait Device Reset..."}));
    EXPECT_EQ(device_, KV_NO_DEVICE);
}

TEST_F(ProductionSteps, ReloadDefaultStopsAtAnyFailure) {
    for (const char* failing : {"ReloadDefaultParameter", "FlushParameter", "ResetMPU"}) {
        lines_.clear();
        lib_.calls.clear();
        lib_.results = {{failing, 0}};
        EXPECT_EQ(reloadDefault(context_).end, StepEnd::Failed) << failing;
        EXPECT_EQ(lib_.calls.back(), failing);
        // The waiting line is missing even when ResetMPU is the call that fails, so it must be
        // written after the reset has succeeded.
        EXPECT_EQ(lines_, Lines{"Reload Default Parameters..."});
        EXPECT_EQ(device_, 5);
    }
}

TEST_F(ProductionSteps, ReloadVerificationWithAnUnchangedList) {
    // One pair is enough: the last list repeats, so the reads before and after the reload return
    // the same bytes.
    lib_.lists = {{{1, 2, 3}, {4, 5}}};
    const auto verdict = reloadDefaultVerification(context_);
    EXPECT_EQ(verdict.end, StepEnd::Finished);
    EXPECT_TRUE(verdict.success);
    // Scanning is off from before the first read until the end. The defaults are flushed after the
    // second list has matched the first, and no reset or close takes place.
    EXPECT_EQ(lib_.calls, (Lines{"EnablePCAPScan(0)", "GetParameterList", "ReloadDefaultParameter",
                                 "GetParameterList", "ReloadFlushParameter", "EnablePCAPScan(1)"}));
    EXPECT_EQ(pauses_, (std::vector<int>{30, 30}));
    EXPECT_EQ(lines_, Lines{"Reload Default Parameter Success."});
}

TEST_F(ProductionSteps, ReloadVerificationFailures) {
    using List = std::pair<std::vector<uint8_t>, std::vector<uint8_t>>;
    struct Case {
        const char* name;
        std::vector<List> lists;
        const char* failing;
    };
    for (const auto& c : {
             // The first pair is what the controller lists before the reload, the second what it
             // lists after. In the first case byte 2 of block A turns into 9. In the length case
             // {1, 2} is a prefix of {1, 2, 3}, so comparing just the shared bytes would miss it.
             // The last two cases have a single, unchanging list and fail through the named call
             // instead.
             Case{"other byte in A", {{{1, 2, 3}, {4}}, {{1, 9, 3}, {4}}}, nullptr},
             Case{"other byte in B", {{{1, 2, 3}, {4}}, {{1, 2, 3}, {5}}}, nullptr},
             Case{"other length", {{{1, 2, 3}, {4}}, {{1, 2}, {4}}}, nullptr},
             Case{"list unreadable", {{{1}, {2}}}, "GetParameterList"},
             Case{"reload refused", {{{1}, {2}}}, "ReloadDefaultParameter"},
         }) {
        lib_.calls.clear();
        lines_.clear();
        // Rewinds the fake, so that each case starts with its own first list.
        lib_.listReads = 0;
        lib_.lists = c.lists;
        lib_.results.clear();
        if (c.failing) lib_.results[c.failing] = 0;
        const auto verdict = reloadDefaultVerification(context_);
        EXPECT_FALSE(verdict.success) << c.name;
        EXPECT_EQ(lines_, Lines{"Reload Default Parameter Failed."}) << c.name;
        // A failed check must not store the reloaded defaults.
        EXPECT_EQ(std::count(lib_.calls.begin(), lib_.calls.end(), "ReloadFlushParameter"), 0);
        // Scanning has to be switched on again on every failure path too, or the controller would
        // be left with it disabled.
        EXPECT_EQ(lib_.calls.back(), "EnablePCAPScan(1)") << c.name;
    }
}

}  // namespace
}  // namespace kv::params
