// Binding the library: every shared record (and every parameter group) carries its own size, the
// parameter function table is filled for the stamped native size, and a library without some
// exports still binds.
#include "library/binder.h"

#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace kv::shell::testing {
namespace {

TEST(Binder, EveryRecordCarriesItsOwnSize) {
    Binder binder;
    ASSERT_TRUE(binder.bind(nullptr, libraryPath()));
    const SharedRecords& r = binder.records;
    // The group records are the parameter state's, stamped as it is made.
    const params::ParameterState state;
    const params::ParameterRecordSet& p = state.records;
    const struct {
        const char* name;
        uint32_t stamped, expected;
    } sizes[] = {
        {"firmware", stampedSize(r.firmware), 100},
        {"raw array", stampedSize(r.rawArray), sizeof(void*) == 8 ? 64u : 44u},
        {"general", stampedSize(p.general), 16},
        {"host interface", stampedSize(p.hostInterface), 48},
        {"panel", stampedSize(p.panel), 72},
        {"finger", stampedSize(p.finger), 88},
        {"palm", stampedSize(p.palm), 60},
        {"base", stampedSize(p.base), 60},
        {"water", stampedSize(p.water), 88},
        {"anti-noise", stampedSize(p.antiNoise), 76},
        {"coordinate", stampedSize(p.coordinate), 176},
        {"power saving", stampedSize(p.powerSaving), 44},
        {"normal scan", stampedSize(p.normalScan), 56},
        {"abnormal scan", stampedSize(p.abnormalScan), 56},
        {"misc", stampedSize(p.misc), 44},
        {"drive IC", stampedSize(p.driveIC), 44},
        {"debug", stampedSize(r.debug), 104},
        {"function table", stampedSize(r.parameterFunctions), sizeof(void*) == 8 ? 312u : 156u},
    };
    for (const auto& s : sizes) EXPECT_EQ(s.stamped, s.expected) << s.name;
    // The library filled all 38 slots for the full size.
    EXPECT_NE(r.parameterFunctions.GetParameterGeneralInfo, nullptr);
    EXPECT_NE(r.parameterFunctions.GetParameterDebug, nullptr);
    EXPECT_NE(r.parameterFunctions.ClearEventHalt, nullptr);
    // Clearing a record for a new read keeps its stamp.
    params::ParameterRecordSet copy = p;
    clearRecord(copy.panel);
    EXPECT_EQ(stampedSize(copy.panel), 72u);
    binder.unbind();
    EXPECT_FALSE(binder.loaded());
    EXPECT_EQ(binder.api().FindHidDevice, nullptr);
}

TEST(Binder, ALibraryWithoutMostExportsStillBinds) {
    Binder binder;
    ASSERT_TRUE(binder.bind(nullptr, std::getenv("KV_STUB_LIBRARY")));
    EXPECT_EQ(binder.api().RegisterNotify, nullptr);
    EXPECT_EQ(binder.api().SetupParameterFunctionPointer, nullptr);
    EXPECT_NE(binder.api().GetDeviceType, nullptr);
    EXPECT_EQ(stampedSize(binder.records.parameterFunctions), sizeof(KVParameterFunctionTable));
    EXPECT_EQ(binder.records.parameterFunctions.GetParameterPanel, nullptr);
    EXPECT_FALSE(binder.installTouchCallback());
}

TEST(Binder, TheWindowRunsOnALibraryWithoutMostExports) {
    ShellHarness h(std::getenv("KV_STUB_LIBRARY"));
    auto& w = h.start();
    h.advance(1000);
    EXPECT_TRUE(h.context().binder.loaded());
    EXPECT_TRUE(h.prompts.shown.empty());
    EXPECT_EQ(h.context().binder.device, KV_NO_DEVICE);
    EXPECT_EQ(w.currentPage(), 5);
    w.onRefreshButton();
    h.advance(500);
    EXPECT_EQ(h.context().binder.device, KV_NO_DEVICE);
}

}  // namespace
}  // namespace kv::shell::testing
