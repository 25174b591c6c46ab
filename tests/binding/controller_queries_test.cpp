// The named controller queries: the five bytes each sends, and what each makes of the
// answer or of a command that fails.
#include "binding/controller_queries.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv::binding {
namespace {

// Runs the controller queries against a scripted SendCmd instead of a controller. The fixture puts
// the fake into an entry-point table and hands the queries an access object built on that table.
// The fake is a plain function without context, so it finds the running test's script through a
// file-wide pointer that the fixture sets and clears. It records the five command bytes, copies
// back the scripted reply and returns the scripted result, where 0 means the command failed.
struct Script {
    std::vector<std::vector<uint8_t>> sent;
    std::vector<uint8_t> reply = std::vector<uint8_t>(5, 0);
    int result = 1;
};
Script* script = nullptr;

int sendCmd(KVHandle device, const uint8_t* command, uint8_t* reply) {
    EXPECT_EQ(device, 9);
    script->sent.emplace_back(command, command + 5);
    std::copy(script->reply.begin(), script->reply.end(), reply);
    return script->result;
}

class ControllerQueries : public ::testing::Test {
  protected:
    ControllerQueries() {
        script = &s;
        api.SendCmd = sendCmd;
        device.handle = 9;
    }
    ~ControllerQueries() override { script = nullptr; }

    Script s;
    EntryPoints api;
    DeviceHoldings device;
    // Initialised before the constructor body sets SendCmd and the handle, so the queries depend
    // on access seeing later changes to api and device. It must stay declared after both.
    const DeviceAccess access = device.access(api);
};

using Bytes = std::vector<uint8_t>;

TEST_F(ControllerQueries, BaseStableIsBitZeroOfAnswerByteOne) {
    s.reply = {0xE0, 0x01, 0, 0, 0};
    EXPECT_TRUE(baseStable(access));
    // Byte 1 has every bit set except bit 0, so a plain non-zero check would fail here.
    s.reply = {0xE0, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(baseStable(access));
    s.reply = {0xE0, 0x01, 0, 0, 0};
    s.result = 0;
    EXPECT_FALSE(baseStable(access));
    EXPECT_EQ(s.sent, (std::vector<Bytes>(3, Bytes{0xE0, 0x00, 0xF7, 0x00, 0x00})));
}

TEST_F(ControllerQueries, EnvironmentReferenceVersionAndStatusWords) {
    s.reply = {0xE4, 0x12, 0x34, 0x01, 0x01};
    const auto reference = readEnvironmentReference(access);
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->version, 0x1234);
    EXPECT_EQ(reference->status, 0x0101);
    EXPECT_TRUE(reference->notInitialized());
    EXPECT_TRUE(reference->building());
    // Status 0xFEFE lacks just bits 0 and 8, so neither flag may react to another bit.
    s.reply = {0xE4, 0, 0, 0xFE, 0xFE};
    EXPECT_FALSE(readEnvironmentReference(access)->notInitialized());
    EXPECT_FALSE(readEnvironmentReference(access)->building());
    s.result = 0;
    EXPECT_FALSE(readEnvironmentReference(access));
    EXPECT_EQ(s.sent.front(), (Bytes{0xE4, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(ControllerQueries, ExtendedIdentificationIsTheFourAnswerBytes) {
    s.reply = {0xE7, 24, 2, 3, 4};
    EXPECT_EQ(readExtendedIdentification(access), (std::array<uint8_t, 4>{24, 2, 3, 4}));
    s.result = 0;
    EXPECT_FALSE(readExtendedIdentification(access));
    EXPECT_EQ(s.sent.front(), (Bytes{0xE7, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(ControllerQueries, ALibraryWithoutSendCmdFailsEveryQuery) {
    api.SendCmd = nullptr;
    EXPECT_FALSE(baseStable(access));
    EXPECT_FALSE(readEnvironmentReference(access));
    EXPECT_FALSE(readExtendedIdentification(access));
}

}  // namespace
}  // namespace kv::binding
