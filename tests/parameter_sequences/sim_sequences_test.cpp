// Parameter files and the parameter stages over the library's own entry points and the
// simulated controller.
#include <fstream>
#include <sstream>

#include "common/testing/scripted_prompts.h"
#include "kvsim_process.h"
#include "parameter_sequences/production_steps.h"
#include "parameters/merge.h"
#include "parameters/parameter_file.h"
#include "sim_support.h"

namespace kv::params {
namespace {

// Runs the read, file, merge, update and reload-default stages against an in-process simulated
// controller, calling the library through a table of its own entry points. open() must come first,
// because it starts the controller and fills the table, firmware record and handle that the step
// context works with. readAll() then loads state_.records, the baseline for the comparisons. A
// step that resets the controller has to be followed by comeBack() before its verification. Waits
// only advance the simulated clock, and printed lines collect in lines_.
class SimSequences : public kvtest::SimTest {
  protected:
    void open(const std::string& config) {
        start(config);
// The entry point list applies this macro to each of its names, so every table member gets the
// global function of the same name.
#define KV_BIND_ENTRY(name) api_.name = &::name;
        KV_ENTRY_POINTS(KV_BIND_ENTRY)
#undef KV_BIND_ENTRY
        table_.size = static_cast<uint32_t>(KV_PARAMETER_TABLE_SIZE_38);
        // A failed ASSERT leaves open() only; the calling test carries on.
        ASSERT_EQ(SetupParameterFunctionPointer(&table_), 1);
        firmware_.size = sizeof firmware_;
        ASSERT_EQ(GetFWInformation(h, &firmware_), 1);
        device_ = h;
    }
    bool readAll() {
        return ReadAllGroups(dev_, prompts_);
    }
    std::string written() {
        std::ostringstream out(std::ios::binary);
        EXPECT_TRUE(WriteParameterFile(out, firmware_, state_.records));
        return out.str();
    }
    // The controller is back after the reset the step started.
    void comeBack() {
        // The first pump takes the controller off the bus, and the second, after one simulated
        // second, brings it back. The handle must then be looked up again and copied to device_.
        sim->pump();
        clock.advance(1000);
        sim->pump();
        find();
        device_ = h;
    }

    binding::EntryPoints api_;
    KVParameterFunctionTable table_{};
    KVFirmwareInfo firmware_{};
    KVHandle device_ = KV_NO_DEVICE;
    ParameterState state_;
    kv::testing::ScriptedPrompts prompts_;
    std::vector<std::string> lines_;
    binding::DeviceFacts facts_;
    KVRawArray raw_{};
    KVDebug debug_{};
    // Built once per test, so a reopened controller reaches the steps through device_ and not
    // through a new object.
    const binding::DeviceAccess dev_{api_,   device_, facts_, firmware_,
                                     state_, raw_,    debug_, table_};
    ProductionStepContext context_{dev_, prompts_,
                                   [this](const std::string& l) { lines_.push_back(l); },
                                   [this](int ms) { clock.advance(ms); }};
};

TEST_F(SimSequences, WrittenFileReadsBackToTheSameRecordsAndMergesToNothing) {
    open("");
    ASSERT_TRUE(readAll());
    std::istringstream in(written(), std::ios::binary);
    uint16_t groups = 0;
    EXPECT_EQ(ReadParameterFile(in, firmware_, state_.records, state_.fileRecords, &groups), -1);
    EXPECT_EQ(groups, 0x3FFF);
    EXPECT_TRUE(state_.fileRecords == state_.records);
    // The merge works on state_.records in place, so the comparison needs a copy taken first.
    const auto before = state_.records;
    MergeFileRecords(state_.records, state_.fileRecords);
    EXPECT_TRUE(state_.records == before);
}

TEST_F(SimSequences, EarlierGenerationControllerGivesSevenChunks) {
    open("features = 0x0b 0 0 0x18 0 0 0 0\nslaves = 0");
    ASSERT_TRUE(readAll());
    const auto file = written();
    // 16 fixed bytes, 564 bytes of chunk contents and 4 more for each of seven chunks make 608.
    EXPECT_EQ(file.size(), 16u + (16 + 48 + 72 + 88 + 88 + 76 + 176) + 7u * 4u);
    EXPECT_EQ(static_cast<uint8_t>(file[13]), 20);
    std::istringstream in(file, std::ios::binary);
    uint16_t groups = 0;
    EXPECT_EQ(ReadParameterFile(in, firmware_, state_.records, state_.fileRecords, &groups), -1);
    // Bits 0 to 3 and 6 to 8 are set: seven groups, matching the seven chunks.
    EXPECT_EQ(groups, 0x01CF);
    EXPECT_TRUE(state_.fileRecords == state_.records);
}

TEST_F(SimSequences, ParameterUpdateThroughTheResetAndItsVerification) {
    open("");
    ASSERT_TRUE(readAll());
    auto changed = state_.records;
    ASSERT_TRUE(changed.finger.item4.supported);
    // A value of 3 becomes 4 and anything else becomes 3, so the file always differs from the
    // controller.
    changed.finger.item4.value = changed.finger.item4.value == 3 ? 4 : 3;
    kvtest::TempDir dir;
    {
        // The inner scope closes the stream, so the file is complete on disk before the update
        // reads it.
        std::ofstream out(dir.file("p.kvp"), std::ios::binary);
        ASSERT_TRUE(WriteParameterFile(out, firmware_, changed));
    }
    ParameterFileLocation location{dir.file("p.kvp"), ""};
    ASSERT_EQ(parameterUpdate(context_, location).end, StepEnd::WaitForController);
    EXPECT_EQ(device_, KV_NO_DEVICE);
    comeBack();
    const auto verdict = parameterVerification(context_);
    EXPECT_TRUE(verdict.success);
    // The test put the new value only in the file, so finding it in state_.records shows that it
    // came through the steps.
    EXPECT_EQ(state_.records.finger.item4.value, changed.finger.item4.value);
    EXPECT_EQ(lines_.back(), "Parameters Update Success.");
}

TEST_F(SimSequences, ReloadDefaultAndItsVerification) {
    open("");
    ASSERT_TRUE(readAll());
    ASSERT_EQ(reloadDefault(context_).end, StepEnd::WaitForController);
    comeBack();
    EXPECT_TRUE(reloadDefaultVerification(context_).success);
    // Comparing the whole list also fails on an extra, missing or reordered line across both
    // steps.
    EXPECT_EQ(lines_,
              (std::vector<std::string>{"Reload Default Parameters...", "Wait Device Reset...",
                                        "Reload Default Parameter Success."}));
}

}  // namespace
}  // namespace kv::params
