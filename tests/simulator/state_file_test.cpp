// What was written to a controller survives a restart through the saved state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "kvsim/states.h"
#include "sim_test_util.h"

namespace kvsim {
namespace {

using test::ask;
using test::config;

// Saves a controller's state to a file, loads it into a second controller and checks what the
// second one answers. The new controller is built from configuration text first and the saved
// state is laid over it, so anything not saved comes from that text. The process id in the file
// name keeps test processes running at the same time apart.
std::unique_ptr<Controller> restarted(const Controller& before, const std::string& text = "") {
    auto path = std::filesystem::temp_directory_path() /
                ("kvsim_state_" + std::to_string(::getpid()) + ".txt");
    EXPECT_TRUE(before.saveState().save(path.string()));
    auto loaded = Config::load(path.string());
    std::filesystem::remove(path);
    auto after = std::make_unique<Controller>(config(text));
    EXPECT_TRUE(loaded);
    if (loaded) after->restoreState(*loaded);
    return after;
}

TEST(StateFile, RegistersItemsAndNewBootSurvive) {
    Controller device(config("new_boot_pending = on\nnew_boot_minor = 6\nitem.3.16 = 200 1"));
    ask(device, {0xE1, 0, 0x49, 0, 0x42});
    ask(device, {0xF4, 0, 0, 0, 1});
    ask(device, {0xE1, 0, 0x4E, 0, 0x05});  // a slave register
    ask(device, {0xF4, 0, 0, 0, 0});
    ask(device, {0xF6, 0, 0x9F, 0, 1});  // items are written inside an update and stored
    ask(device, {0xF6, 3, 0x80, 0, 150});
    ask(device, {0xF6, 0, 0x9F, 0, 0});
    ask(device, {0xF6, 0, 0x90, 0, 0});
    // The form with 0xAA in the third byte is enough to make the switch.
    ask(device, {0xD4, 0, 0xAA, 0, 0});
    // The new boot minor is left out here on purpose of the check below: the saved state carries
    // the fact of the switch, not the version.
    auto restart = restarted(device, "new_boot_pending = on\nitem.3.16 = 200 1");
    Controller& after = *restart;
    EXPECT_EQ(ask(after, {0xE0, 0, 0x49, 0, 0}), (Bytes5{0xE0, 0, 0, 0, 0x42}));
    // The master's register 0x4E stays 0, because the write went to the slave and is saved under
    // it.
    EXPECT_EQ(ask(after, {0xE0, 0, 0x4E, 0, 0}), (Bytes5{0xE0, 0, 0, 0, 0}));
    // The limit 200 comes first, then the written value 150.
    EXPECT_EQ(ask(after, {0xF6, 3, 16, 0, 0}), (Bytes5{0xF6, 3, 16, 200, 150}));
    EXPECT_EQ(ask(after, {0xEF, 0, 0, 0, 0}), (Bytes5{0xEF, 2, 0, 0, 0}));
    // The minor is 8, from the second controller's own configuration, not the 6 of the first.
    EXPECT_EQ(ask(after, {0xEB, 0, 0, 0, 0}), (Bytes5{0xEB, 2, 0, 8, 0}));
    ask(after, {0xF4, 0, 0, 0, 1});
    EXPECT_EQ(ask(after, {0xE0, 0, 0x4E, 0, 0}), (Bytes5{0xE0, 0, 0, 0, 0x05}));
    // Restoring does not count as a new write.
    EXPECT_FALSE(after.dirty());
}

TEST(StateFile, LyraMonitorIdSurvives) {
    Controller device(config("series = lyra"));
    ask(device, {0xF2, 0, 0x7C, 0x09, 0});
    auto restart = restarted(device, "series = lyra");
    Controller& after = *restart;
    EXPECT_EQ(ask(after, {0xF3, 0, 0x7C, 0, 0}), (Bytes5{0xF3, 0, 0x7C, 0x09, 0}));
}

TEST(StateFile, NothingWrittenSavesNothing) {
    Controller device;
    // A read leaves no trace, so there is nothing to save.
    ask(device, {0xE0, 0, 0x49, 0, 0});
    EXPECT_TRUE(device.saveState().entries().empty());
    EXPECT_FALSE(device.dirty());
}

}  // namespace
}  // namespace kvsim
