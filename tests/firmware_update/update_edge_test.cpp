// The edge cases of the programming run: block layout, blank and refused blocks, the
// answers that count as written, Lyra, a loader that already runs, old and new boot
// loaders, a controller that stays away or is unplugged on the way.
#include "kvsim/states.h"
#include "update_fixture.h"

namespace kvtest {
namespace {

using kv::firmware::testing::combinedFile;
using kv::firmware::testing::programmingFile;
using Bytes = std::vector<uint8_t>;

// Drives whole firmware updates against simulated controllers and judges them by the result, the
// logged commands, the observer's events and the simulated flash. A test configures a controller
// with addHid or addSerial, calls connect() to fill device, and then passes a written image file
// to update(), which returns 1 for success and 0 for failure. The helpers here read the command
// log, which keeps growing until clearLog(), so tests that loop or check the first command clear
// it beforehand.
class Edge : public UpdateFixture {
  protected:
    std::vector<int> startedBlocks() const {
        std::vector<int> out;
        // The block number is sent low byte first: D0 02 00 is block 2, D0 01 01 would be block
        // 257. A repeated start appears again in the list.
        for (const auto& d0 : commandsWith(0xD0)) out.push_back(d0[1] | d0[2] << 8);
        return out;
    }
    // The index in sent() of the first command equal to bytes.
    size_t find(const Bytes& bytes) const {
        const auto all = sent();
        for (size_t i = 0; i < all.size(); ++i)
            if (!all[i].report && all[i].bytes == bytes) return i;
        // No match yields the length of the log, so a caller that reads the entries after the
        // match first asserts that they lie within it.
        return all.size();
    }
};

TEST_F(Edge, BlockCountFollowsTheImageSize) {
    struct Case {
        size_t size;
        std::vector<int> blocks;
    };
    addHid("");
    // Blocks hold 1024 bytes and go out from the highest number down to 0. 3072 bytes fill exactly
    // three; one byte more opens a fourth, number 3.
    for (const Case& c : {Case{3072, {2, 1, 0}}, Case{3073, {3, 2, 1, 0}}, Case{1024, {0}}}) {
        sim->clearLog();
        ASSERT_TRUE(connect());
        const auto spec = masterImage(c.size, static_cast<uint8_t>(c.size));
        ASSERT_EQ(update(writeFile("fw.kvf", programmingFile(spec))), 1) << c.size;
        EXPECT_EQ(startedBlocks(), c.blocks) << c.size;
        // The range is announced once per run and carries the highest block number, not the count:
        // 2 for 3072 bytes.
        EXPECT_EQ(observer.values(Event::Range), std::vector<int>{c.blocks.front()});
        // Every block goes out whole: 16 reports of 64 bytes.
        size_t reports = 0;
        for (const auto& s : sent()) reports += s.report;
        // The single byte in block 3 of the 3073-byte image still costs 16 reports, which makes 4
        // x 16 = 64.
        EXPECT_EQ(reports, c.blocks.size() * 16) << c.size;
        const auto& flash = sim->controller(path)->master().state<kvsim::BootLoader>().flash;
        // Compares only the length of the image; what follows it in the flash is left open.
        EXPECT_TRUE(std::equal(spec.data.begin(), spec.data.end(), flash.begin())) << c.size;
    }
}

TEST_F(Edge, BlankBlockSendsOnlyStartAndEndAZeroBlockIsTransferred) {
    addHid("");
    ASSERT_TRUE(connect());
    auto spec = masterImage(3 * 1024);
    // Block 0 keeps its generated content, block 1 becomes blank (0xFF) and block 2 all zeros.
    std::fill(spec.data.begin() + 1024, spec.data.begin() + 2048, 0xFF);
    std::fill(spec.data.begin() + 2048, spec.data.end(), 0x00);
    ASSERT_EQ(update(writeFile("fw.kvf", programmingFile(spec))), 1);

    const auto all = sent();
    // The last two bytes of the start command are FF FF for a blank block and 0 0 for one whose
    // data follows.
    const size_t blank = find({0xD0, 1, 0, 0xFF, 0xFF});
    ASSERT_LT(blank + 1, all.size());
    // The complement of 1024 x 0xFF (0xFC00) is 0x03FF.
    EXPECT_EQ(all[blank + 1].bytes, (Bytes{0xD1, 0, 0, 0xFF, 0x03}));
    const size_t zero = find({0xD0, 2, 0, 0, 0});
    // One start, 16 data reports and one end: the end command stands 17 entries after the start.
    ASSERT_LT(zero + 17, all.size());
    for (size_t i = zero + 1; i <= zero + 16; ++i) {
        ASSERT_TRUE(all[i].report) << i;
        EXPECT_EQ(all[i].bytes, Bytes(64, 0));
    }
    // The bytes add up to 0, and the 16-bit complement of 0 is 0xFFFF.
    EXPECT_EQ(all[zero + 17].bytes, (Bytes{0xD1, 0, 0, 0xFF, 0xFF}));
}

TEST_F(Edge, AnswerFourToTheStartCountsTheBlockAsWritten) {
    addHid("boot_protected_blocks = 1\n");
    ASSERT_TRUE(connect());
    ASSERT_EQ(update(writeFile("fw.kvf", programmingFile(masterImage(3000)))), 1);
    const auto all = sent();
    const size_t skipped = find({0xD0, 1, 0, 0, 0});
    ASSERT_LT(skipped + 1, all.size());
    EXPECT_EQ(all[skipped + 1].bytes, (Bytes{0xD0, 0, 0, 0, 0}));  // no data, no D1
    // Block 1 is listed once, so the answer is not treated as a refusal that calls for another
    // attempt.
    EXPECT_EQ(startedBlocks(), (std::vector<int>{2, 1, 0}));
}

TEST_F(Edge, UnansweredEndOfBlockZeroCountsWithoutTheNewBootLoader) {
    addHid("boot_silent_last_end = on\n");
    ASSERT_TRUE(connect());
    ASSERT_EQ(update(writeFile("fw.kvf", programmingFile(masterImage(3000)))), 1);
    // The result alone would not show that the image took effect; the version text does, with the
    // boot loader still at 2.7.
    EXPECT_EQ(masterText(), "KV3500A.D05.3.4.99   Boot : 2.7 A");
}

TEST_F(Edge, NewBootLoaderTakesTheFinishingCommandAndStartsOnlyThen) {
    addHid("new_boot_pending = on\nnew_boot_major = 2\nnew_boot_minor = 8\n");
    ASSERT_TRUE(connect());
    ASSERT_EQ(update(writeFile("fw.kvf", programmingFile(masterImage(3000)))), 1);
    EXPECT_EQ(commandsWith(0xD4).size(), 2u);
    EXPECT_EQ(commandsWith(0xD8), (std::vector<Bytes>{{0xD8, 0, 0x5A, 0, 0}}));
    // It follows the end of block 0 at once.
    const size_t finish = find({0xD8, 0, 0x5A, 0, 0});
    // Keeps finish - 1 below from wrapping around, as the index is unsigned.
    ASSERT_GT(finish, 0u);
    EXPECT_EQ(sent()[finish - 1].opcode(), 0xD1);
    // 2.8 is the pending loader version from the configuration, so the controller really took it
    // over.
    EXPECT_EQ(masterText(), "KV3500A.D05.3.4.99   Boot : 2.8 A");
}

TEST_F(Edge, LyraWithoutBlockSizeAnswerUsesBlocksOf512) {
    addHid("series = lyra\nboot_letter = 0\n");
    ASSERT_TRUE(connect());
    ASSERT_TRUE(device.lyra);
    auto spec = masterImage(3 * 512, 0, 6000);
    // The controller is configured without a boot letter, so the image must carry no sub type or
    // variant, or it would not match.
    spec.subType = 0;
    spec.variant = 0;
    // The data is generated anew for the changed identity, and the blank block is filled in
    // afterwards because this assignment replaces all the bytes.
    spec.data = kvsim::simulatedFirmware({6000, 3, 4, 0, 0, 99}, 3 * 512);
    std::fill(spec.data.begin() + 512, spec.data.begin() + 1024, 0xFF);
    ASSERT_EQ(update(writeFile("fw.kvf", programmingFile(spec))), 1);
    // 1536 bytes in blocks of 1024 would give only {1, 0}; three starts prove the size of 512.
    EXPECT_EQ(startedBlocks(), (std::vector<int>{2, 1, 0}));
    const auto entries = commandsWith(0xE8);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (Bytes{0xE8, 0x4B, 0x56, 0x42, 0x4C}));
    // The second entry command carries the bitwise complement of the first one's four bytes: 4B
    // becomes B4, 56 becomes A9.
    EXPECT_EQ(entries[1], (Bytes{0xE8, 0xB4, 0xA9, 0xBD, 0xB3}));
    // A blank Lyra block ends with the checksum 0xFFFF.
    const auto all = sent();
    const size_t blank = find({0xD0, 1, 0, 0xFF, 0xFF});
    ASSERT_LT(blank + 1, all.size());
    // The complement rule used for 1024-byte blocks would give 0x01FF here (512 x 0xFF = 0x1FE00),
    // so Lyra needs its own case.
    EXPECT_EQ(all[blank + 1].bytes, (Bytes{0xD1, 0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(masterText().rfind("KV6000.3.4.99", 0), 0u) << masterText();
}

TEST_F(Edge, LoaderThatAlreadyRunsGetsNoScanStopNoEntryNoPolling) {
    kvsim::Controller& c = addHid("boot = on\n");
    ASSERT_TRUE(connect());
    ASSERT_EQ(device.versions.masterBoot, 1);
    EXPECT_EQ(masterText(), "KV3500A.2.7 (Boot)");
    // Drops what connect() sent, so that entry 0 below is the first command of the update itself.
    sim->clearLog();
    ASSERT_EQ(update(writeFile("fw.kvf", programmingFile(masterImage(3000)))), 1);
    const auto all = sent();
    ASSERT_GE(all.size(), 4u);
    // The order of these four is the point: anything sent to stop the scan or enter the loader
    // would come first and shift them.
    EXPECT_EQ(all[0].bytes, (Bytes{0xD3, 0, 0, 0, 1}));
    EXPECT_EQ(all[1].bytes, (Bytes{0xD2, 0, 0, 0, 0}));
    EXPECT_EQ(all[2].bytes, (Bytes{0xEF, 0, 0, 0, 0}));
    EXPECT_EQ(all[3].bytes, (Bytes{0xD0, 2, 0, 0, 0}));
    // Asks the simulated controller directly, independent of the version text that was read over
    // the link.
    EXPECT_FALSE(c.master().state<kvsim::Identity>().boot);
    EXPECT_EQ(masterText(), "KV3500A.D05.3.4.99   Boot : 2.7 A");
}

// A master left in its boot loader (say, by an unplug during a combined update) takes the
// master image of the combined file again; its slaves cannot be reached until it runs its
// firmware, so the run goes straight to the master.
TEST_F(Edge, CombinedFileRecoversAMasterInItsBootLoader) {
    kvsim::Controller& c = addHid("boot = on\n");
    ASSERT_TRUE(connect());
    ASSERT_EQ(device.versions.masterBoot, 1);
    sim->clearLog();
    const auto master = masterImage(3000, 5);
    ASSERT_EQ(update(writeFile("fw.kvc", combinedFile(master, slaveImage(2000, 6)))), 1);
    EXPECT_TRUE(commandsWith(0xF4).empty());  // no slave run, no route
    EXPECT_TRUE(std::equal(master.data.begin(), master.data.end(),
                           c.master().state<kvsim::BootLoader>().flash.begin()));
    EXPECT_EQ(masterText(), "KV3500A.D05.3.4.99   Boot : 2.7 A");
}

TEST_F(Edge, OldLoaderThatStaysInBootIsResetOnceMoreAndThenRunsTheNewFirmware) {
    addHid("boot_major = 1\nboot_minor = 5\n");
    ASSERT_TRUE(connect());
    ASSERT_EQ(update(writeFile("fw.kvf", programmingFile(masterImage(3000)))), 1);
    EXPECT_EQ(commandsWith(0xFE).size(), 2u);  // the one reset, sent twice
    EXPECT_EQ(device.versions.masterBoot, 0);
    EXPECT_EQ(masterText(), "KV3500A.D05.3.4.99   Boot : 1.5 A");
    // The engine must not go on reporting the loader state that it met before the extra reset.
    EXPECT_FALSE(engine->leftInBootLoader());
}

// Firmware the loader cannot start (no identity record): after the extra reset the
// controller still runs its loader, and that is no success in either form.
TEST_F(Edge, ControllerStillInItsBootLoaderAfterTheUpdateFails) {
    struct Case {
        kv::firmware::OutputForm form;
        const char* text;
        // The field form ends with the error itself, while the production form adds a general
        // failure line after it.
        const char* last;
    };
    for (const Case& c : {Case{kv::firmware::OutputForm::FieldUpdate,
                               " Error : Device still in Boot Mode. Firmware not started.",
                               " Error : Device still in Boot Mode. Firmware not started."},
                          Case{kv::firmware::OutputForm::Production, "Device still in Boot Mode.",
                               "Firmware Update Failed."}}) {
        sim->clearLog();
        addHid("boot_major = 1\nboot_minor = 5\n");
        ASSERT_TRUE(connect());
        auto spec = masterImage(3000);
        // Overwrites every byte, the identity record included, while the file around the data
        // stays loadable.
        spec.data.assign(3000, 0x5A);
        ASSERT_EQ(update(writeFile("fw.kvf", programmingFile(spec)), c.form), 0);
        EXPECT_EQ(commandsWith(0xFE).size(), 2u);  // programming left it in boot: one reset
        EXPECT_EQ(device.versions.masterBoot, 1);
        EXPECT_TRUE(engine->leftInBootLoader());
        const auto texts = observer.texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.text), texts.end());
        EXPECT_EQ(texts.back(), c.last);
        kv::binding::closeDevice(api, device.handle);
        // Each round closes its handle and unplugs its controller, so the next one works with just
        // the controller it adds.
        sim->unplug(path);
    }
}

TEST_F(Edge, OldLoaderCombinedUpdateResetsTwice) {
    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial" : "hid");
        const char* config = "slaves = 1\nboot_major = 1\nboot_minor = 5\n";
        serial ? addSerial(config) : addHid(config);
        ASSERT_TRUE(connect());
        // The serial controller is a 2100 and the HID one a 3500; both images must carry the
        // matching number or the update is refused.
        const uint16_t product = serial ? 2100 : 3500;
        const auto file =
            writeFile(serial ? "s.kvc" : "h.kvc",
                      combinedFile(masterImage(2000, 1, product), slaveImage(1500, 2, product)));
        ASSERT_EQ(update(file), 1);
        EXPECT_EQ(commandsWith(0xFE).size(), 4u);  // two resets, each sent twice
        EXPECT_EQ(device.versions.masterBoot, 0);
        // Entry 1 holds the slave's text. The match is expected at index 2 because the letters KV
        // stand before the product number.
        EXPECT_EQ(
            std::string(device.versions.texts[1]).find(std::to_string(product) + "AS.D05.3.4.99"),
            2u);
        kv::binding::closeDevice(api, device.handle);
        sim->unplug(path);
        sim->clearLog();
    }
}

TEST_F(Edge, RefusedBlockGetsThreeAttempts) {
    struct Case {
        // The number of times the slave refuses block 1; -1 makes it refuse without end. One
        // refusal takes 2 attempts, two take 3, and an endless one fails after the third.
        int refusals;
        int result;
        size_t attempts;
    };
    for (const Case& c : {Case{1, 1, 2}, Case{2, 1, 3}, Case{-1, 0, 3}}) {
        SCOPED_TRACE(c.refusals);
        sim->clearLog();
        const std::string config =
            "slaves = 1\nslave1.boot_refuse_block = 1\nslave1.boot_refuse_times = " +
            std::to_string(c.refusals) + "\n";
        addHid(config);
        ASSERT_TRUE(connect());
        ASSERT_EQ(update(writeFile("s.kvf", programmingFile(slaveImage(3000)))), c.result);
        // An end command carries no block number, so each D1 is traced back to the nearest D0
        // before it and counted if that one started block 1.
        size_t ends = 0;
        const auto all = sent();
        for (size_t i = 1; i < all.size(); ++i)
            if (all[i].opcode() == 0xD1 && !all[i].report)
                for (size_t k = i; k-- > 0;)
                    if (!all[k].report && all[k].opcode() == 0xD0) {
                        ends += all[k].bytes[1] == 1;
                        break;
                    }
        EXPECT_EQ(ends, c.attempts);
        if (c.result == 0) {
            EXPECT_EQ(observer.texts().back(), " Error : Write Data Failed. 0xD1");
            // A failed slave update must still leave the controller answering as the master, so
            // the route command with 0 has to be the last one sent.
            EXPECT_EQ(all.back().bytes, (Bytes{0xF4, 0, 0, 0, 0}));  // back to the master
        }
        kv::binding::closeDevice(api, device.handle);
        sim->unplug(path);
    }
}

TEST_F(Edge, ControllerThatNeverComesBackFailsWithinTheRetryBudget) {
    for (const bool serial : {false, true}) {
        SCOPED_TRACE(serial ? "serial" : "hid");
        serial ? addSerial("boot_no_return = on\n") : addHid("boot_no_return = on\n");
        ASSERT_TRUE(connect());
        const auto start = clock.nowMs();
        const auto spec = masterImage(2000, 0, serial ? 2100 : 3500);
        ASSERT_EQ(update(writeFile("fw.kvf", programmingFile(spec))), 0);
        const auto took = clock.nowMs() - start;
        // The lower bound shows that the engine kept looking for the controller instead of giving
        // up at once, the upper one that the search ends.
        EXPECT_GE(took, 10000u);
        EXPECT_LT(took, 15000u);
        EXPECT_EQ(observer.texts().back().rfind(" Result : Programing finish.", 0), 0u);
        // Failure has to return the engine to idle as success does, or it could not take another
        // update.
        EXPECT_EQ(engine->state(), kv::firmware::kIdle);
    }
}

TEST_F(Edge, UnplugWhileProgrammingLeavesTheLoaderForASecondUpdate) {
    kvsim::Controller& c = addHid("");
    ASSERT_TRUE(connect());
    const auto spec = masterImage(8 * 1024);
    const std::string file = writeFile("fw.kvf", programmingFile(spec));
    // The 8 KiB image has blocks 7 to 0, so pulling the plug at position 3 interrupts the transfer
    // with part of the flash written.
    observer.onEvent = [&](const Event& e) {
        if (e.kind == Event::Position && e.value == 3) sim->unplug(path);
    };
    ASSERT_EQ(update(file), 0);
    EXPECT_EQ(observer.texts().back(), " Error : Write Data Failed. 0xD0");
    // The second run passes position 3 as well and would be unplugged again if the handler stayed.
    observer.onEvent = nullptr;

    sim->plug(path);
    run(100);
    ASSERT_TRUE(connect());
    EXPECT_EQ(device.versions.masterBoot, 1);  // back in its boot loader
    ASSERT_EQ(update(file), 1);
    EXPECT_EQ(masterText(), "KV3500A.D05.3.4.99   Boot : 2.7 A");
    // The whole image must match, including the blocks that the interrupted run had not reached.
    EXPECT_TRUE(std::equal(spec.data.begin(), spec.data.end(),
                           c.master().state<kvsim::BootLoader>().flash.begin()));
}

TEST_F(Edge, ImageMustMatchTheController) {
    struct Case {
        uint16_t product;
        uint8_t subType;
        const char* config;
    };
    // One case each for a wrong product, a wrong sub type, and a product with the top bit set
    // (3500 | 0x8000 = 36268), which must not pass as 3500 even when the loader is already
    // running.
    for (const Case& c :
         {Case{3501, 1, ""}, Case{3500, 2, ""}, Case{3500 | 0x8000, 1, "boot = on\n"}}) {
        sim->clearLog();
        addHid(c.config);
        ASSERT_TRUE(connect());
        auto spec = masterImage(2000);
        spec.product = c.product;
        spec.subType = c.subType;
        ASSERT_EQ(update(writeFile("fw.kvf", programmingFile(spec))), 0);
        EXPECT_EQ(observer.texts(),
                  (std::vector<std::string>{" Result :",
                                            " Error : Product number or Sub Type not match."}));
        // No Busy or Controls event and neither command below: the mismatch is found before the
        // run touches the user interface or the controller.
        EXPECT_TRUE(observer.values(Event::Busy).empty());
        EXPECT_TRUE(observer.values(Event::Controls).empty());
        EXPECT_TRUE(commandsWith(0xF0).empty());
        EXPECT_TRUE(commandsWith(0xFF).empty());
        kv::binding::closeDevice(api, device.handle);
        sim->unplug(path);
    }
}

TEST_F(Edge, BlockSizeThatSplitsNoReportIsRefused) {
    addHid("boot_block_size = 1000\n");
    ASSERT_TRUE(connect());
    ASSERT_EQ(update(writeFile("fw.kvf", programmingFile(masterImage(3000)))), 0);
    // Data travels in reports of 64 bytes, and 1000 / 64 = 15.625 is no whole number, whereas 1024
    // / 64 = 16.
    EXPECT_EQ(observer.texts().back(), " Error : Block size 1000 not usable.");
    EXPECT_TRUE(commandsWith(0xD0).empty());
}

TEST_F(Edge, EachLayoutGuardNamesItsOwnReason) {
    struct Case {
        const char* name;
        bool serial;
        const char* config;
        size_t size;
        const char* text;
    };
    // Over serial a block of 4 bytes passes the size check, but 300000 / 4 = 75000 blocks exceed
    // what a 16-bit block number can count. The last case shows that the fallback to 512 bytes is
    // not granted to this HID controller, unlike a Lyra.
    for (const Case& c : {
             Case{"block of six bytes", true, "boot_block_size = 6\n", 3000,
                  " Error : Block size 6 not usable."},
             Case{"more than 65536 blocks", true, "boot_block_size = 4\n", 300000,
                  " Error : Image needs more than 65536 blocks."},
             Case{"D2 refused", false, "boot_answers_block_size = off\n", 3000,
                  " Error : Send 0xD2 command Failed."},
         }) {
        SCOPED_TRACE(c.name);
        sim->clearLog();
        c.serial ? addSerial(c.config) : addHid(c.config);
        ASSERT_TRUE(connect());
        const auto spec = masterImage(c.size, 0, c.serial ? 2100 : 3500);
        ASSERT_EQ(update(writeFile("fw.kvf", programmingFile(spec))), 0);
        EXPECT_EQ(observer.texts().back(), c.text);
        // Each guard must act before the first block is started, while no flash has been written.
        EXPECT_TRUE(commandsWith(0xD0).empty());
        kv::binding::closeDevice(api, device.handle);
        sim->unplug(path);
    }
}

TEST_F(Edge, FileThatDoesNotLoadSaysWhyAndFailsBothForms) {
    addHid("");
    ASSERT_TRUE(connect());
    const std::string missing = dir.file("none.kvf");
    EXPECT_EQ(update(missing), 0);
    EXPECT_EQ(observer.texts(), std::vector<std::string>{
                                    " Error : Load Firmware Failed (the file cannot be opened)."});
    EXPECT_TRUE(observer.values(Event::Busy).empty());
    EXPECT_FALSE(engine->running());
    EXPECT_EQ(update(missing, kv::firmware::OutputForm::Production), 0);
    // Only the lines of the second run are expected, so update() has to begin each run with an
    // empty record.
    EXPECT_EQ(observer.texts(),
              (std::vector<std::string>{"Load Firmware Failed (the file cannot be opened).",
                                        "Firmware Update Failed."}));
}

TEST_F(Edge, ImageWithoutDataIsRefusedWithItsReason) {
    addHid("");
    ASSERT_TRUE(connect());
    auto spec = masterImage(0);
    // Guarantees an empty image whatever masterImage(0) puts into it.
    spec.data.clear();
    EXPECT_EQ(update(writeFile("empty.kvf", programmingFile(spec))), 0);
    EXPECT_EQ(observer.texts().back(), " Error : Load Firmware Failed (an image holds no data).");
    // The file's own details are shown before its images are judged, so the user still sees which
    // file was refused.
    EXPECT_EQ(observer.events.front().text, "KV File Version :");
    EXPECT_TRUE(commandsWith(0xF0).empty());
}

TEST_F(Edge, LibraryWithoutAnExportTheUpdateCallsIsRefusedBeforeAnyCommand) {
    addHid("");
    ASSERT_TRUE(connect());
    const auto file = writeFile("fw.kvf", programmingFile(masterImage(3000)));
    sim->clearLog();
    // The pointers are cleared after connect(), so that the update is what meets the missing
    // exports.
    api.EnablePCAPScan = nullptr;
    api.CheckNewBoot = nullptr;
    EXPECT_EQ(update(file), 0);
    // Both missing names appear in one message, so the check must not stop at the first.
    EXPECT_EQ(observer.texts(),
              std::vector<std::string>{" Error : KV_Standard lacks EnablePCAPScan, CheckNewBoot."});
    // The log was cleared after connecting, so an empty one proves that the update sent nothing at
    // all.
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(observer.values(Event::Busy).empty());
}

}  // namespace
}  // namespace kvtest
