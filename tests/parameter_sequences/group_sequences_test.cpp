/*
 * Runs ReadAllGroups and ApplyAllGroups against a FakeLibrary and checks the order of the logged
 * library calls along with the return values. A test sets results or controller records first,
 * runs a sequence through dev_, then looks at calls, state_ and the prompts shown. The apply tests
 * start from a completed read, because the group mask it leaves in state_ decides which Set calls
 * follow.
 */
#include "parameter_sequences/group_sequences.h"

#include <gtest/gtest.h>

#include "common/testing/scripted_prompts.h"
#include "fake_library.h"

namespace kv::params {
namespace {

std::vector<std::string> names(std::initializer_list<const char*> list) {
    return {list.begin(), list.end()};
}

class GroupSequences : public ::testing::Test {
  protected:
    GroupSequences() { device_.handle = 7; }

    kv::testing::FakeLibrary lib_;
    binding::DeviceHoldings device_;
    // Has to refer to these members, not copy them: tests change lyra, table entries and API
    // entries after construction and expect the sequences to notice. It is declared after lib_ and
    // device_ because members are initialised in declaration order.
    const binding::DeviceAccess dev_{
        lib_.api,         device_.handle,      device_,   device_.info, device_.parameters,
        device_.rawArray, device_.debugRecord, lib_.table};
    ParameterState& state_ = device_.parameters;
    kv::testing::ScriptedPrompts prompts_;

    bool read() { return ReadAllGroups(dev_, prompts_); }
};

TEST_F(GroupSequences, ReadAllGroupsReadsFlagsGeneralAndEveryGroupInOrder) {
    // 0x01CF has bits 0 to 3 and 6 to 8 set, so group 8 is present and group 4 is not, though Get4
    // is called all the same.
    lib_.controller.general.groupMask = 0x01CF;
    ASSERT_TRUE(read());
    EXPECT_EQ(lib_.calls,
              names({"GetFeatureFlag", "GetParameterGeneralInfo", "Get1", "Get2", "Get3", "Get4",
                     "Get5", "Get6", "Get7", "Get8", "Get9", "Get10", "Get11", "Get12", "Get13"}));
    EXPECT_EQ(state_.featureFlags[0], 0x82);
    EXPECT_EQ(state_.records.general.groupMask, 0x01CF);
    // Every Get ran with the mask; present follows it.
    EXPECT_TRUE(state_.records.present(8));
    EXPECT_FALSE(state_.records.present(4));
    EXPECT_TRUE(prompts_.shown.empty());
}

TEST_F(GroupSequences, ReadAllGroupsStopsAtTheFirstFailure) {
    lib_.results["Get5"] = 0;
    EXPECT_FALSE(read());
    EXPECT_EQ(lib_.calls.back(), "Get5");

    for (const char* first : {"GetFeatureFlag", "GetParameterGeneralInfo"}) {
        lib_.calls.clear();
        // Assigning a new map also drops the Get5 failure set above, which would otherwise stay in
        // force.
        lib_.results = {{first, 0}};
        EXPECT_FALSE(read());
        EXPECT_EQ(lib_.calls.back(), first);
    }
}

TEST_F(GroupSequences, ReadAllGroupsOnALyraControllerCallsNothing) {
    device_.lyra = true;
    EXPECT_FALSE(read());
    EXPECT_TRUE(lib_.calls.empty());
}

TEST_F(GroupSequences, AnEmptyEntryCountsAsAFailure) {
    lib_.table.GetParameterMisc = nullptr;
    EXPECT_FALSE(read());
    lib_.api.GetFeatureFlag = nullptr;
    EXPECT_FALSE(read());
}

TEST_F(GroupSequences, NewerParameterVersionIsShownAndReadingGoesOn) {
    lib_.controller.general.versionMajor = 2;
    EXPECT_TRUE(read());
    ASSERT_EQ(prompts_.shown.size(), 1u);
    // Compared character for character, so a change to the message must be made here too.
    EXPECT_EQ(prompts_.shown[0].text,
              "This application and library can't support device parameter version. Pleaese "
              "update your application and library.");
    EXPECT_EQ(prompts_.shown[0].caption, "Application and library can't support.");
    EXPECT_EQ(prompts_.shown[0].icon, PromptIcon::Error);
    EXPECT_EQ(lib_.calls.back(), "Get13");
}

class ApplyAllGroupsTest : public GroupSequences {
  protected:
    void SetUp() override {
        // Bits 2, 3 and 8 lead to Set2, Set3 and Set8; bit 0 brings no Set call of its own.
        lib_.controller.general.groupMask = 1 << 0 | 1 << 2 | 1 << 3 | 1 << 8;
        ASSERT_TRUE(read());
        lib_.calls.clear();
    }
};

TEST_F(ApplyAllGroupsTest, WritesThePresentGroupsInsideTheLockAndStores) {
    // -1 means success; 0, 1 and 2 name the stage that failed: opening the lock, writing a group,
    // flushing.
    EXPECT_EQ(ApplyAllGroups(dev_), -1);
    EXPECT_EQ(lib_.calls, names({"ParameterUpdateLock(1)", "Set2", "Set3", "Set8",
                                 "ParameterUpdateLock(0)", "FlushParameter"}));
}

TEST_F(ApplyAllGroupsTest, FailureIndices) {
    struct Case {
        const char* failing;
        int result;
        std::vector<std::string> calls;
    };
    for (const auto& c : {
             Case{"ParameterUpdateLock(1)", 0, names({"ParameterUpdateLock(1)"})},
             // No lock-off: the controller stays unlocked until the next reset.
             Case{"Set3", 1, names({"ParameterUpdateLock(1)", "Set2", "Set3"})},
             Case{"FlushParameter", 2,
                  names({"ParameterUpdateLock(1)", "Set2", "Set3", "Set8", "ParameterUpdateLock(0)",
                         "FlushParameter"})},
             // A failing lock-off is not a failure.
             Case{"ParameterUpdateLock(0)", -1,
                  names({"ParameterUpdateLock(1)", "Set2", "Set3", "Set8", "ParameterUpdateLock(0)",
                         "FlushParameter"})},
         }) {
        lib_.calls.clear();
        lib_.results = {{c.failing, 0}};
        EXPECT_EQ(ApplyAllGroups(dev_), c.result) << c.failing;
        EXPECT_EQ(lib_.calls, c.calls) << c.failing;
    }
}

}  // namespace
}  // namespace kv::params
