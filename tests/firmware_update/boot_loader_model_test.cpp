// The simulated boot loader, command by command: the guarded entry, blocks and their
// checksums, the start of the programmed firmware, and what survives a restart.
#include <gtest/gtest.h>

#include "firmware/boot_codes.h"
#include "kvsim/boot_loader.h"
#include "kvsim/config.h"
#include "kvsim/states.h"

namespace kvsim {
namespace {

using Bytes = std::vector<uint8_t>;

// Sends one command and takes its answer; the result is empty when the controller gives none.
std::optional<Bytes5> ask(Controller& c, const Bytes5& command) {
    c.submit(command);
    return c.readReply();
}

// The extra text comes after the defaults, so a test can replace one of them, as the old loader
// test does with the boot version.
Config config(const std::string& text) {
    return Config::parse("slaves = 0\nboot_major = 2\nboot_minor = 7\nboot_block_size = 256\n" +
                         text)
        .value();
}

constexpr Bytes5 kEntryA = {0xFF, 0x4B, 0x56, 0x42, 0x4C};
// The four bytes after the opcode are the complements of those in kEntryA: 0x4B becomes 0xB4, 0x56
// becomes 0xA9.
constexpr Bytes5 kEntryB = {0xFF, 0xB4, 0xA9, 0xBD, 0xB3};

bool inBoot(Controller& c) {
    // In the loader this query ends in 0x55 0xAA. Running firmware answers the same opcode with
    // its own values, so one command tells the two apart.
    auto r = ask(c, {0xED, 0, 0, 0, 0});
    return r && (*r)[3] == 0x55 && (*r)[4] == 0xAA;
}

// Block b of image through data commands; the D1 answer.
std::optional<Bytes5> writeBlock(Controller& c, uint16_t b, const Bytes& image,
                                 int checksumDelta = 0) {
    // Bytes past the end of the image stay 0xFF. Block 2 of a 600-byte image holds 88 image bytes
    // and 168 of padding.
    Bytes block(256, 0xFF);
    for (size_t i = 0; i < 256 && b * 256u + i < image.size(); ++i) block[i] = image[b * 256 + i];
    uint16_t sum = 0;
    bool blank = true;
    for (uint8_t x : block) {
        sum = static_cast<uint16_t>(sum + x);
        blank = blank && x == 0xFF;
    }
    // Two 0xFF bytes in the start command announce a blank block, for which no data commands are
    // sent.
    const uint8_t f = blank ? 0xFF : 0;
    auto start = ask(c, {0xD0, uint8_t(b), uint8_t(b >> 8), f, f});
    // A refused start is handed back in place of the D1 answer, so callers see the rejection.
    if (!start || (*start)[0] != 0xD0) return start;
    if (!blank)
        for (size_t k = 0; k < 64; ++k) {
            // Each command carries its index and four bytes: 64 of them make 256.
            c.submit(
                {uint8_t(k), block[4 * k], block[4 * k + 1], block[4 * k + 2], block[4 * k + 3]});
            EXPECT_FALSE(c.readReply()) << "data commands are not answered";
        }
    // For a blank block the sum is 256 x 255 = 0xFF00 and its complement 0x00FF, sent low byte
    // first as 0xFF, 0x00.
    const uint16_t check = static_cast<uint16_t>(~sum + checksumDelta);
    return ask(c, {0xD1, 0, 0, uint8_t(check), uint8_t(check >> 8)});
}

TEST(BootLoaderModel, EntersOnlyOnTheGuardedPair) {
    // The second command must directly follow the first. One half alone, another command in
    // between, the reverse order or one wrong byte all leave the firmware running.
    const std::vector<std::vector<Bytes5>> refused = {
        {kEntryB},
        {kEntryA},
        {kEntryA, {0xEE, 0, 0, 0, 0}, kEntryB},
        {kEntryB, kEntryA},
        {{0xE8, 0x4B, 0x56, 0x42, 0x4C}, {0xE8, 0xB4, 0xA9, 0xBD, 0xB3}},  // the Lyra opcode
        {{0xFF, 0x4B, 0x56, 0x42, 0x4D}, kEntryB},
    };
    for (const auto& sequence : refused) {
        // A new controller for each sequence, so half an entry cannot carry over into the next.
        Controller c(config(""), Link::Serial);
        for (const auto& command : sequence) ask(c, command);
        EXPECT_FALSE(inBoot(c)) << sequence.size();
    }
    Controller c(config(""), Link::Serial);
    EXPECT_EQ(ask(c, kEntryA), kEntryA);
    EXPECT_EQ(ask(c, kEntryB), kEntryB);
    EXPECT_TRUE(inBoot(c));
    // The answer holds the block size low byte first: 0x00, 0x01 is 256, as configured.
    EXPECT_EQ(ask(c, {0xD2, 0, 0, 0, 0}), (Bytes5{0xD2, 0, 1, 0, 0}));
    // Outside the loader the block commands are rejected.
    Controller app(config(""), Link::Serial);
    EXPECT_EQ(ask(app, {0xD2, 0, 0, 0, 0}), (Bytes5{0xAA, 0, 0, 0, 0}));
}

TEST(BootLoaderModel, BlocksNeedTheirChecksumAndTheFirmwareStartsAfterBlockZero) {
    Controller c(config(""), Link::Serial);
    ask(c, kEntryA);
    ask(c, kEntryB);
    // The 600 bytes fill blocks 0 to 2, so block 3 is blank. The blocks are written from the top
    // down because block 0 starts the firmware and ends the session.
    const Bytes image = simulatedFirmware({2100, 4, 1, 2, 0, 300}, 600);
    // A blank block (beyond the image) ends with the complement of 256 x 0xFF.
    EXPECT_EQ(writeBlock(c, 3, image), (Bytes5{0xD1, 0, 0, 0xFF, 0}));
    EXPECT_EQ((*writeBlock(c, 2, image))[4], 0x00);
    EXPECT_EQ((*writeBlock(c, 1, image, 1))[4], 0x02) << "wrong checksum";
    // After a wrong checksum the same block can be sent again without leaving the loader.
    EXPECT_EQ((*writeBlock(c, 1, image))[4], 0x00);
    EXPECT_TRUE(inBoot(c));
    // Data commands out of order spoil the block.
    ask(c, {0xD0, 0, 0, 0, 0});
    // Index 1 arrives where 0 was due. The next start command begins the block afresh, so the
    // write below succeeds.
    c.submit({1, 0, 0, 0, 0});
    EXPECT_EQ((*ask(c, {0xD1, 0, 0, 0, 0}))[4], 0x02);
    EXPECT_EQ((*writeBlock(c, 0, image))[4], 0x00);
    EXPECT_FALSE(inBoot(c));
    // The new firmware reports what was programmed: 0x34, 0x08 is 2100, and in the next answer
    // 0x2C, 0x01 is 300.
    EXPECT_EQ(ask(c, {0xEE, 0, 0, 0, 0}), (Bytes5{0xEE, 0x34, 0x08, 4, 2}));
    EXPECT_EQ(ask(c, {0xED, 0, 0, 0, 0}), (Bytes5{0xED, 1, 0, 0x2C, 0x01}));
    const auto& flash = c.master().state<BootLoader>().flash;
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
}

TEST(BootLoaderModel, OldLoaderWaitsForTheResetAndTheFinishNeedsItsConfirmation) {
    Controller c(config("boot_major = 1\nboot_minor = 5\n"), Link::Serial);
    ask(c, kEntryA);
    ask(c, kEntryB);
    const Bytes image = simulatedFirmware({2100, 4, 1, 2, 0, 300}, 200);
    EXPECT_EQ((*writeBlock(c, 0, image))[4], 0x00);
    // Here block 0 is accepted but does not start the firmware, as it does with loader 2.7.
    EXPECT_TRUE(inBoot(c));
    // The rejection replaces the opcode with 0xAA and returns the other bytes unchanged.
    EXPECT_EQ(ask(c, {0xD8, 0, 0x5B, 0, 0}), (Bytes5{0xAA, 0, 0x5B, 0, 0}));
    EXPECT_TRUE(inBoot(c));
    ask(c, {0xFE, 0, 0, 0, 0});
    ask(c, {0xFE, 0, 0, 0, 0});
    EXPECT_FALSE(inBoot(c));
}

TEST(BootLoaderModel, AnInterruptedSessionComesBackInTheLoaderAndAFinishedOneSurvives) {
    const Bytes image = simulatedFirmware({2100, 4, 1, 2, 0, 300}, 600);
    Controller c(config(""), Link::Serial);
    ask(c, kEntryA);
    ask(c, kEntryB);
    // Block 0 is never written in this session, so there is no complete firmware to start.
    writeBlock(c, 2, image);
    // Unplugged after the first block: the firmware is erased, the loader comes back.
    c.unplug();
    c.plug();
    EXPECT_TRUE(inBoot(c));
    Controller restarted(config(""), Link::Serial);
    // The saved state alone must carry the unfinished session to a new controller with the same
    // settings.
    restarted.restoreState(c.saveState());
    EXPECT_TRUE(inBoot(restarted));

    // Block 0 goes last again; the session then finishes and its result is saved and restored once
    // more.
    for (uint16_t b : {2, 1, 0}) writeBlock(restarted, b, image);
    EXPECT_FALSE(inBoot(restarted));
    Controller again(config(""), Link::Serial);
    again.restoreState(restarted.saveState());
    EXPECT_FALSE(inBoot(again));
    EXPECT_EQ(ask(again, {0xEE, 0, 0, 0, 0}), (Bytes5{0xEE, 0x34, 0x08, 4, 2}));
    EXPECT_TRUE(
        std::equal(image.begin(), image.end(), again.master().state<BootLoader>().flash.begin()));
}

TEST(BootLoaderModel, FirmwareWithoutIdentityIsNotStarted) {
    Controller c(config(""), Link::Serial);
    ask(c, kEntryA);
    ask(c, kEntryB);
    // Written with correct checksums, but the bytes are all 0x11. Loader 2.7 would normally start
    // the firmware after block 0, so staying in the loader is due to the content.
    const Bytes image(300, 0x11);
    writeBlock(c, 1, image);
    writeBlock(c, 0, image);
    EXPECT_TRUE(inBoot(c));
}

}  // namespace
}  // namespace kvsim
