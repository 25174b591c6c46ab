// The controllers "QTXUtility.ini" names for special treatment: the list syntax as a table,
// and a simulated controller that the file names as the sensor check's special model and on
// both exception lists, read the way the pages and qtx read it.
#include "diagnostics/controller_lists.h"

#include <gtest/gtest.h>

#include <fstream>

#include "diagnostics/diagnostic_refresh.h"
#include "diagnostics/open_short_engine.h"
#include "engine_fixture.h"

namespace kvtest {
namespace {

using kv::diag::ControllerPattern;

struct ListCase {
    const char* name;
    const char* text;
    std::vector<ControllerPattern> expected;
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class ControllerListSyntax : public ::testing::TestWithParam<ListCase> {};

TEST_P(ControllerListSyntax, Parses) {
    EXPECT_EQ(kv::diag::parseControllerList(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ControllerListSyntax,
    ::testing::Values(
        ListCase{"Empty", "", {}}, ListCase{"OneEntry", "3500 1 2 5", {{3500, 1, 2, 5}}},
        ListCase{"AnyMajor", "3500 * 2 5", {{3500, std::nullopt, 2, 5}}},
        ListCase{"SeveralWithBlanks",
                 " 3500 * 2 * ,4100 * * 7",
                 {{3500, std::nullopt, 2, std::nullopt}, {4100, std::nullopt, std::nullopt, 7}}},
        ListCase{"WrongFieldCountSkipped", "3500 2 5, 4100 1 2 3 4, 2100 1 2 0", {{2100, 1, 2, 0}}},
        ListCase{"NoNumberSkipped", "KV3500 1 2 5, 3500 x 2 5, -1 1 2 5", {}},
        ListCase{"AnyProductSkipped", "* 1 2 5", {}}),
    [](const auto& info) { return std::string(info.param.name); });

class ControllerListsOnAController : public EngineFixture {
  protected:
    // The simulated controller: KV3500, version text "KV3500.1.2.345 ...", panel code 1.
    void SetUp() override {
        ASSERT_TRUE(connect("slaves = 0\nfeatures = 0x82 0 0 0 0x11 0 0 0\nenv_ref.version = 0\n"));
    }
    kv::diag::ControllerLists listsFrom(const std::string& ini) {
        std::ofstream(dir.file("QTXUtility.ini")) << ini;
        return kv::diag::loadControllerLists(dir.path());
    }
    std::string panel() const {
        return std::string(access.info.panelText, strnlen(access.info.panelText, 40));
    }
};

TEST_F(ControllerListsOnAController, NoFileOrAnEmptyFileNamesNothing) {
    for (const auto& lists : {kv::diag::loadControllerLists(dir.file("none")), listsFrom("")}) {
        EXPECT_FALSE(lists.specialModelOf(access));
        EXPECT_FALSE(lists.orientationException(access.info));
        EXPECT_FALSE(lists.referenceException(access.info));
        EXPECT_FALSE(kv::diag::checkSetupFor(access, {}, lists).specialModel);
    }
}

TEST_F(ControllerListsOnAController, TheSpecialModelNeedsModelAndPanelText) {
    ASSERT_EQ(access.facts.model, "KV3500");
    ASSERT_FALSE(panel().empty());
    const std::string model = "[Sensor Check Special Model]\nModel = KV3500\n";
    EXPECT_TRUE(kv::diag::checkSetupFor(access, {}, listsFrom(model + "Panel = " + panel() + "\n"))
                    .specialModel);
    EXPECT_FALSE(kv::diag::checkSetupFor(access, {}, listsFrom(model + "Panel = OTHER 15.6\n"))
                     .specialModel);
    EXPECT_FALSE(kv::diag::checkSetupFor(access, {}, listsFrom(model)).specialModel);
}

TEST_F(ControllerListsOnAController, BothExceptionListsChangeWhatTheRefreshDerives) {
    kv::diag::DiagnosticState plain, listed;
    ASSERT_TRUE(kv::diag::refreshDiagnostics(access, plain, listsFrom("")));
    EXPECT_EQ(plain.environmentVersion, 0);
    EXPECT_TRUE(plain.environmentAllowed);
    const auto lists = listsFrom(
        "[Orientation Exception List]\nControllers = 4100 * * *, 3500 * 2 0\n"
        "[Environment Reference Exception List]\nControllers = 3500 1 2 *\n");
    ASSERT_TRUE(kv::diag::refreshDiagnostics(access, listed, lists));
    // Version 0 on the exception list may not be rebuilt.
    EXPECT_FALSE(listed.environmentAllowed);
    // The flip code changes as if feature byte 5 bit 3 were set: flip B without swap.
    EXPECT_NE(listed.orientation.flipB, plain.orientation.flipB);
    EXPECT_EQ(listed.orientation.flipA, plain.orientation.flipA);
    // Another minor version is not on the list.
    KVFirmwareInfo other = access.info;
    other.minor = 3;
    EXPECT_FALSE(lists.orientationException(other));
    EXPECT_FALSE(lists.referenceException(other));
}

}  // namespace
}  // namespace kvtest
