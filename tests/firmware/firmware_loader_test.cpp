// The loader on real files: file kind by extension, slots, folder, the file dialog.
#include "firmware/firmware_loader.h"

#include <gtest/gtest.h>

#include "common/testing/scripted_prompts.h"
#include "firmware/testing/firmware_file_builder.h"
#include "kvsim_process.h"

namespace kv::firmware {
namespace {

using testing::ImageSpec;

class Loader : public ::testing::Test {
  protected:
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const auto path = dir_.file(name);
        EXPECT_TRUE(testing::writeFile(path, bytes));
        return path;
    }
    // Passing false makes the loader take the name set here instead of opening the file dialog.
    bool load(const std::string& path) {
        loader_.setFileName(path);
        return loader_.LoadFirmwareFile(false);
    }
    // The state required after a failure or a reset: no name, bytes, size or product in either
    // slot, and a null programData(), so nothing of an earlier file can reach the programmer.
    void expectEmpty() {
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(loader_.FirmwareImageName(i), "");
            EXPECT_TRUE(loader_.slot(i).data.empty());
            EXPECT_EQ(loader_.slot(i).dataSize, 0u);
            EXPECT_EQ(loader_.slot(i).product, 0);
        }
        EXPECT_EQ(loader_.programData(), nullptr);
    }

    kvtest::TempDir dir_;
    kv::testing::ScriptedPrompts prompts_;
    // Declared after prompts_ because it is constructed with it; members are destroyed in reverse,
    // so the prompts outlive the loader.
    FirmwareLoader loader_{prompts_};
    ImageSpec master_;
};

TEST_F(Loader, NameEndingInFIsAProgrammingFile) {
    // "odd.F" shows that the last letter decides, in either case, and not the full extension.
    for (const char* name : {"fw.kvf", "FW.KVF", "odd.F"}) {
        ASSERT_TRUE(load(write(name, testing::programmingFile(master_)))) << name;
        EXPECT_FALSE(loader_.combined());
        // A programming file fills slot 0 and leaves slot 1 empty. In a combined file the master
        // is in slot 1, so code that wants the master cannot use a fixed index.
        EXPECT_EQ(loader_.FirmwareImageName(0), "3500A.D05.1.2.7");
        EXPECT_EQ(loader_.FirmwareImageName(1), "");
        ASSERT_NE(loader_.programData(), nullptr);
        EXPECT_EQ(*loader_.programData(), master_.data);
    }
}

TEST_F(Loader, AnyOtherNameIsACombinedFile) {
    const auto bytes = testing::combinedFile(master_, testing::slaveOf(master_));
    // The last two names show that an unknown extension, or none at all, also selects the combined
    // format.
    for (const char* name : {"fw.kvc", "fw.KVC", "fw.bin", "fw"}) {
        ASSERT_TRUE(load(write(name, bytes))) << name;
        EXPECT_TRUE(loader_.combined());
        EXPECT_EQ(loader_.FirmwareImageName(1), "3500A.D05.1.2.7");
        EXPECT_EQ(loader_.FirmwareImageName(0), "3500AS.D05.1.2.7");
        EXPECT_EQ(loader_.slot(1).kind, ImageKind::Master);
        EXPECT_EQ(loader_.slot(0).kind, ImageKind::Slave);
        // The slave image is the one handed to the programmer first.
        EXPECT_EQ(loader_.programData(), &loader_.slot(0).data);
    }
}

TEST_F(Loader, FileOfTheOtherKindIsRejected) {
    // The name alone picks the parser; there is no second try with the other format when the
    // content does not fit.
    EXPECT_FALSE(load(write("prog.kvc", testing::programmingFile(master_))));
    ImageSpec slave = testing::slaveOf(master_);
    slave.data = {1, 2, 3};
    EXPECT_FALSE(load(write("comb.kvf", testing::combinedFile(master_, slave))));
}

TEST_F(Loader, FailureAfterSuccessEmptiesBothSlots) {
    // Both slots are filled first, so the failing load has something to clear.
    ASSERT_TRUE(load(write("fw.kvc", testing::combinedFile(master_, testing::slaveOf(master_)))));
    ImageSpec broken = master_;
    // A stored checksum that is off by one fails at the data of the image, after the loader has
    // begun to read the file.
    broken.dataChecksumDelta = 1;
    EXPECT_FALSE(load(write("bad.kvc", testing::combinedFile(broken, testing::slaveOf(master_)))));
    EXPECT_EQ(loader_.lastFault(), FirmwareFault::DataChecksum);
    expectEmpty();
    EXPECT_FALSE(loader_.combined());

    ASSERT_TRUE(load(write("fw.kvf", testing::programmingFile(master_))));
    // This name was never written, so the failure comes from opening the file, before any parsing,
    // and must clear the slots just the same.
    EXPECT_FALSE(load(dir_.file("missing.kvf")));
    EXPECT_EQ(loader_.lastFault(), FirmwareFault::NotOpened);
    expectEmpty();
}

TEST_F(Loader, ResetEmptiesTheSlots) {
    ASSERT_TRUE(load(write("fw.kvc", testing::combinedFile(master_, testing::slaveOf(master_)))));
    loader_.resetSlots();
    expectEmpty();
}

TEST_F(Loader, SuccessRemembersTheFolder) {
    // The folder starts out different from the file's, so a match afterwards proves that the load
    // changed it.
    loader_.setFolder("/somewhere/else");
    const auto path = write("fw.kvf", testing::programmingFile(master_));
    ASSERT_TRUE(load(path));
    EXPECT_EQ(loader_.folder(), dir_.path());

    loader_.setFolder("/kept");
    // Three bytes are less than a header. The failed load must leave the remembered folder alone,
    // though it does clear the slots.
    EXPECT_FALSE(load(write("bad.kvf", {1, 2, 3})));
    EXPECT_EQ(loader_.folder(), "/kept");
}

TEST_F(Loader, AskShowsTheFirmwareDialog) {
    loader_.setFolder("/start/here");
    // This is the scripted answer to the dialog; the loader then reads the chosen file as if it
    // had been named directly.
    prompts_.chosenFile = write("chosen.kvf", testing::programmingFile(master_));
    ASSERT_TRUE(loader_.LoadFirmwareFile(true));
    ASSERT_EQ(prompts_.dialogs.size(), 1u);
    EXPECT_EQ(prompts_.dialogs[0].filterName, "Korvanta Firmware");
    EXPECT_EQ(prompts_.dialogs[0].pattern, "*.kvc;*.kvf");
    EXPECT_EQ(prompts_.dialogs[0].defaultExtension, "kvf");
    EXPECT_EQ(prompts_.dialogs[0].initialFolder, "/start/here");
    EXPECT_EQ(loader_.fileName(), *prompts_.chosenFile);
}

TEST_F(Loader, CancelledDialogFailsWithEmptyName) {
    // A file is loaded first to show that cancelling also drops the old name and the old images,
    // and does not keep them.
    ASSERT_TRUE(load(write("fw.kvf", testing::programmingFile(master_))));
    // An empty chosenFile plays the user pressing cancel.
    prompts_.chosenFile.reset();
    EXPECT_FALSE(loader_.LoadFirmwareFile(true));
    EXPECT_EQ(loader_.fileName(), "");
    expectEmpty();
    // Cancelling is the user's own choice, so no message or question follows it.
    EXPECT_TRUE(prompts_.shown.empty());
}

TEST_F(Loader, OptionalBlockLengthBeyondTheFileIsRejected) {
    // Flag 1 announces the optional block, so the flag and the block are set together.
    master_.flags = 1;
    master_.optionalBlock = {7, 7};
    // The bytes are altered after building, so the length no longer fits the two-byte block that
    // was written.
    auto bytes = testing::programmingFile(master_);
    bytes[32] = 0xFF;  // block length 0xFF02
    bytes[33] = 0xFF;
    EXPECT_FALSE(load(write("fw.kvf", bytes)));
    expectEmpty();
}

}  // namespace
}  // namespace kv::firmware
