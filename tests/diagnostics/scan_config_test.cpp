// Writing the scan configuration: only when it differs, under the update lock, and the lock
// is always released.
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "kv_standard.h"
#include "scripted_controller.h"

using namespace kvtest;

namespace {

// Scripts a controller's replies command by command, then checks which commands the library sends,
// in what order and with what result. Handle 7 is registered as a HID device, and a command
// without a scripted reply is rejected, so a test makes a step fail by leaving it out. The wanted
// configuration is 0x05 in the record; the current one is the last byte of the reply to E0 00 4E.
class ScanConfig : public ::testing::Test, protected ScriptedLibrary {
  protected:
    ScriptedController controller{ScriptedController::Unscripted::Reject};
    KVRawArray rec{};

    void SetUp() override {
        registerHid(7);
        controller.attach(*io);
        rec.size = sizeof rec;
        rec.scanConfig = 0x05;
    }
};

TEST_F(ScanConfig, UnchangedValueSendsNoWrite) {
    // The controller already reports 0x05, so the read is the whole exchange and no lock is taken.
    controller.on({0xE0, 0, 0x4E, 0, 0}, {0, 0, 0, 0x05});
    EXPECT_EQ(ChangeDiagnosticScan(7, &rec), 1);
    EXPECT_EQ(controller.sent, (std::vector<Cmd>{{0xE0, 0, 0x4E, 0, 0}}));
}

TEST_F(ScanConfig, WriteUnderTheEarlierGenerationLock) {
    controller.on({0xE0, 0, 0x4E, 0, 0}, {0, 0, 0, 0x00});
    // F7 ending in 1 takes the lock and ending in 0 releases it, each confirmed by a reply with
    // the same last byte.
    controller.on({0xF7, 0, 0, 0, 1}, {0, 0, 0, 1});
    controller.on({0xE1, 0, 0x4E, 0, 0x05}, {0, 0x4E, 0, 0x05});
    controller.on({0xF7, 0, 0, 0, 0}, {0, 0, 0, 0});
    EXPECT_EQ(ChangeDiagnosticScan(7, &rec), 1);
    // F3 00 07 goes unanswered (rejected): its result does not count.
    EXPECT_EQ(controller.sent, (std::vector<Cmd>{{0xE0, 0, 0x4E, 0, 0},
                                                 {0xF3, 0, 0x07, 0, 1},
                                                 {0xF7, 0, 0, 0, 1},
                                                 {0xE1, 0, 0x4E, 0, 0x05},
                                                 {0xF3, 0, 0x07, 0, 0},
                                                 {0xF7, 0, 0, 0, 0}}));
}

TEST_F(ScanConfig, FailedWriteStillUnlocks) {
    // E1 has no scripted reply, so the write is rejected after the lock was taken. The call
    // returns 0, yet the release must be the last command, or the controller would stay locked.
    controller.on({0xE0, 0, 0x4E, 0, 0}, {0, 0, 0, 0x00});
    controller.on({0xF7, 0, 0, 0, 1}, {0, 0, 0, 1});
    controller.on({0xF7, 0, 0, 0, 0}, {0, 0, 0, 0});
    EXPECT_EQ(ChangeDiagnosticScan(7, &rec), 0);
    ASSERT_FALSE(controller.sent.empty());
    EXPECT_EQ(controller.sent.back(), (Cmd{0xF7, 0, 0, 0, 0}));
}

TEST_F(ScanConfig, BulkLengthZeroMeansEight) {
    // The scripted controller answers the capability query, FA with 0 and a 1 x 1 matrix.
    controller.on({0xF9, 0xFF, 0, 0, 0}, {0, 0, 0x13, 0});
    controller.on({0xFA, 0, 0, 0, 0}, {0, 0, 0, 0});
    controller.on({0xE0, 0, 0x4E, 0, 0}, {0, 0, 0, 0});
    controller.on({0xE5, 0, 0, 0, 1}, {1, 1, 0, 0});
    controller.on({0xEF, 0, 0, 0, 0}, {1, 0, 0, 0});
    controller.on({0xE5, 0, 0, 0, 2}, {0, 0, 0, 0});
    ASSERT_EQ(BuildRawArray(7, &rec), 1);
    EXPECT_EQ(rec.bulkLength, 8);
    // One row of 1 mutual, 0 sector and 1 self word.
    EXPECT_EQ(rec.frameCount, 2);
    FreeRawArray(7, &rec);
}

}  // namespace
