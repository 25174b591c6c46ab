// The parameter function table: the three native sizes and nothing else.
#include <gtest/gtest.h>

#include <cstring>

#include "kv_standard.h"

namespace {

// A larger size fills additional entries: the debug and event halt functions from the 37 table on,
// and ClearEventHalt in the 38 table.
TEST(FunctionTable, FillsTheEntriesForItsSize) {
    struct Case {
        size_t size;
        bool debug, clear;
    };
    for (Case c : {Case{KV_PARAMETER_TABLE_SIZE_33, false, false},
                   Case{KV_PARAMETER_TABLE_SIZE_37, true, false},
                   Case{KV_PARAMETER_TABLE_SIZE_38, true, true}}) {
        SCOPED_TRACE(c.size);
        // Zeroed first, so an entry that a smaller size does not cover must still be null after
        // the call.
        KVParameterFunctionTable t{};
        t.size = uint32_t(c.size);
        ASSERT_EQ(SetupParameterFunctionPointer(&t), 1);
        EXPECT_EQ(t.GetParameterGeneralInfo, &GetParameterGeneralInfo);
        EXPECT_EQ(t.ParameterUpdateLock, &ParameterUpdateLock);
        EXPECT_EQ(t.GetParameterCoordinate, &GetParameterCoordinate);
        EXPECT_EQ(t.ActivateCalibrationParameter, &ActivateCalibrationParameter);
        EXPECT_EQ(t.SetParameterDriveIC, &SetParameterDriveIC);
        EXPECT_EQ(t.GetParameterDebug, c.debug ? &GetParameterDebug : nullptr);
        EXPECT_EQ(t.GetEventHalt, c.debug ? &GetEventHalt : nullptr);
        EXPECT_EQ(t.ClearEventHalt, c.clear ? &ClearEventHalt : nullptr);
    }
}

TEST(FunctionTable, OtherSizesLeaveTheTableUntouched) {
    for (uint32_t size : {140u, 136u, 152u, 156u, 0u, 311u}) {
        SCOPED_TRACE(size);
        KVParameterFunctionTable t;
        // With a nonzero pattern everywhere, any store into the table shows up in the comparison.
        // The copy is taken after the size is set, so the size field is compared as well.
        std::memset(&t, 0x5A, sizeof t);
        t.size = size;
        KVParameterFunctionTable before = t;
        EXPECT_EQ(SetupParameterFunctionPointer(&t), 0);
        EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
    }
    // A null table is refused with the same result as an unknown size.
    EXPECT_EQ(SetupParameterFunctionPointer(nullptr), 0);
}

}  // namespace
