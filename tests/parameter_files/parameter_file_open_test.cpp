#include "parameters/parameter_file_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/testing/scripted_prompts.h"

namespace kv::params {
namespace {

namespace fs = std::filesystem;

class OpenParameterFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / "open_parameter_file";
        fs::create_directories(dir_);
        path_ = (dir_ / "a.kvp").string();
        std::ofstream(path_) << "x";
    }
    fs::path dir_;
    std::string path_;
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
    EXPECT_EQ(where_.folder, dir_.string());
}

TEST_F(OpenParameterFileTest, CancelGivesNoFileAndAnEmptyName) {
    where_.fileName = path_;
    EXPECT_EQ(OpenParameterFile(true, where_, prompts_), nullptr);
    EXPECT_EQ(where_.fileName, "");
    EXPECT_EQ(where_.folder, "/initial");
}

TEST_F(OpenParameterFileTest, WithoutAskOpensTheStoredName) {
    where_.fileName = path_;
    EXPECT_NE(OpenParameterFile(false, where_, prompts_), nullptr);
    EXPECT_TRUE(prompts_.dialogs.empty());
    where_ = {(dir_ / "missing.kvp").string(), "/initial"};
    EXPECT_EQ(OpenParameterFile(false, where_, prompts_), nullptr);
    EXPECT_EQ(where_.folder, "/initial");
}

}  // namespace
}  // namespace kv::params
