/*
 * Checks how a parameter file is opened, either by asking the user through a dialog or by the name
 * already stored. Scripted prompts stand in for the dialog: they hand back a preset file and
 * record what was asked. The location struct is both input and output, so the tests look at its
 * name and folder after each call.
 */
#include "parameters/parameter_file_open.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/testing/scripted_prompts.h"
#include "kvsim_process.h"

namespace kv::params {
namespace {

class OpenParameterFileTest : public ::testing::Test {
  protected:
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before a test opens it.
    void SetUp() override { std::ofstream(path_) << "x"; }
    kvtest::TempDir dir_;
    // Must stay below dir_, since members are initialised in the order of declaration.
    std::string path_ = dir_.file("a.kvp");
    kv::testing::ScriptedPrompts prompts_;
    ParameterFileLocation where_{"", "/initial"};
};

TEST_F(OpenParameterFileTest, AskShowsTheParameterDialogAndRemembersTheFolder) {
    prompts_.chosenFile = path_;
    ASSERT_NE(OpenParameterFile(true, where_, prompts_), nullptr);
    ASSERT_EQ(prompts_.dialogs.size(), 1u);
    EXPECT_EQ(prompts_.dialogs[0].filterName, "Korvanta Parameter");
    EXPECT_EQ(prompts_.dialogs[0].pattern, "*.kvp");
    EXPECT_EQ(prompts_.dialogs[0].defaultExtension, "kvp");
    EXPECT_EQ(prompts_.dialogs[0].initialFolder, "/initial");
    EXPECT_EQ(where_.fileName, path_);
    EXPECT_EQ(where_.folder, dir_.path());
}

TEST_F(OpenParameterFileTest, CancelGivesNoFileAndAnEmptyName) {
    // A name is stored first so that the cancel can be seen to clear it; the folder is kept.
    where_.fileName = path_;
    EXPECT_EQ(OpenParameterFile(true, where_, prompts_), nullptr);
    EXPECT_EQ(where_.fileName, "");
    EXPECT_EQ(where_.folder, "/initial");
}

TEST_F(OpenParameterFileTest, WithoutAskOpensTheStoredName) {
    where_.fileName = path_;
    EXPECT_NE(OpenParameterFile(false, where_, prompts_), nullptr);
    EXPECT_TRUE(prompts_.dialogs.empty());
    where_ = {dir_.file("missing.kvp"), "/initial"};
    EXPECT_EQ(OpenParameterFile(false, where_, prompts_), nullptr);
    // A failed open leaves the remembered folder as it was.
    EXPECT_EQ(where_.folder, "/initial");
}

}  // namespace
}  // namespace kv::params
