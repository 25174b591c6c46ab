// The simulator's parameter model on its own: the saved state, the refused items, the
// register banks of the raw list and the panel pages.
#include <gtest/gtest.h>

#include <optional>

#include "kvsim/controller.h"
#include "kvsim/parameter_states.h"
#include "kvsim/states.h"

namespace {

using kvsim::Bytes5;
using kvsim::Config;
using kvsim::Controller;

// Submits one command and takes its reply at once. The optional is empty when there is none, so
// callers that use -> rely on a reply being there.
std::optional<Bytes5> ask(Controller& c, const Bytes5& command) {
    c.submit(command);
    return c.readReply();
}

// The text must parse, because the result is dereferenced directly. Entries that parse but make no
// sense are reported later by configProblems().
Config config(const std::string& text) {
    return *Config::parse(text);
}

TEST(ParameterModel, SavedStateHoldsOnlyStoredValues) {
    Controller device(config("slaves = 0"));
    // Item writes are taken only after 0x9F in group 0 was sent with 1, and 0x90 in the same group
    // stores what was written so far.
    ask(device, {0xF6, 0, 0x9F, 0, 1});
    ask(device, {0xF6, 4, 0x81, 0, 9});
    ask(device, {0xF6, 0, 0x90, 0, 0});
    ask(device, {0xF6, 4, 0x81, 0, 11});  // written but not stored
    const Config saved = device.saveState();
    // The write to number 0x81 shows up as item 17, whose first value is 24 (0x18). The second is
    // 9, the stored value, and not the later 11.
    EXPECT_EQ(saved.get("item.4.17", ""), "0x18 0x09");

    Controller after(config("slaves = 0"));
    after.restoreState(saved);
    EXPECT_EQ(ask(after, {0xF6, 4, 17, 0, 0}), (Bytes5{0xF6, 4, 17, 24, 9}));
    // What was restored is what a reset brings back.
    ask(after, {0xF6, 0, 0x9F, 0, 1});
    // The 3 is never stored, so the reset has to drop it and bring back the 9.
    ask(after, {0xF6, 4, 0x81, 0, 3});
    after.resetAll();
    EXPECT_EQ(ask(after, {0xF6, 4, 17, 0, 0}), (Bytes5{0xF6, 4, 17, 24, 9}));
}

TEST(ParameterModel, WritesThatAreRefused) {
    // Entries name the group and the number as written without the top bit: 14.3 is refused when
    // 0x83 is written in group 14. A refused write answers 0xFF in its last byte, an accepted one
    // 0.
    Controller device(config("slaves = 0\nparam.refuse = 14.3 2.1"));
    ask(device, {0xF6, 0, 0x9F, 0, 1});
    EXPECT_EQ(ask(device, {0xF6, 14, 0x83, 0, 1}), (Bytes5{0xF6, 14, 0x83, 0, 0xFF}));
    EXPECT_EQ(ask(device, {0xF6, 14, 0x84, 0, 1}), (Bytes5{0xF6, 14, 0x84, 0, 0}));
    EXPECT_EQ(ask(device, {0xF6, 14, 0x84, 0, 200}), (Bytes5{0xF6, 14, 0x84, 0, 0xFF}));  // limit
    EXPECT_EQ(ask(device, {0xF6, 5, 0x8F, 0, 1}), (Bytes5{0xF6, 5, 0x8F, 0, 0xFF}));      // no item
    ask(device, {0xF6, 0, 0x9F, 0, 0});
    EXPECT_EQ(ask(device, {0xF6, 14, 0x84, 0, 2}), (Bytes5{0xF6, 14, 0x84, 0, 0xFF}));  // closed
}

TEST(ParameterModel, ConfiguredItemsWin) {
    // The two numbers of an item line, hex or decimal, come back as the last two bytes of the
    // reply.
    Controller device(config("slaves = 0\nitem.0.0 = 0x0f 0x01\nitem.9.16 = 50 7"));
    EXPECT_EQ(ask(device, {0xF6, 0, 0, 0, 0}), (Bytes5{0xF6, 0, 0, 0x0F, 0x01}));
    EXPECT_EQ(ask(device, {0xF6, 9, 16, 0, 0}), (Bytes5{0xF6, 9, 16, 50, 7}));
    EXPECT_EQ(device.configProblems(), std::vector<std::string>{});
}

TEST(ParameterModel, BanksPairsAndRejectedRegisters) {
    Controller device(
        config("slaves = 0\nbank.0x90.0x01 = 0x22\nbank.0x90.0x02 = 0x33\n"
               "reg.0x05 = 0 0 0 0x55\nreg.0x06 = 0 0 0 0x66\n"
               "param.rejected_registers = 0xfb\n"));
    // A bank register holds one byte, answered in the last place. Without paired reads the
    // neighbour 0x33 stays out of the reply.
    EXPECT_EQ(ask(device, {0xE0, 0x90, 0x01, 0, 0}), (Bytes5{0xE0, 0, 0, 0, 0x22}));
    // A rejected command comes back with 0xAA in place of its opcode and the rest unchanged.
    EXPECT_EQ(ask(device, {0xE0, 0, 0xFB, 0, 0}), (Bytes5{0xAA, 0, 0xFB, 0, 0}));
    EXPECT_EQ(ask(device, {0xE1, 0xA0, 0x07, 0, 0x44}), (Bytes5{0xE1, 0xA0, 0x07, 0, 0x44}));
    EXPECT_EQ(ask(device, {0xE0, 0xA0, 0x07, 0, 0}), (Bytes5{0xE0, 0, 0, 0, 0x44}));
    // Unlike an item, a bank register is part of the saved state without any store command.
    EXPECT_EQ(device.saveState().get("bank.0xa0.0x07", ""), "0x44");

    Controller paired(
        config("slaves = 0\nparam.paired_reads = 1\nreg.0x05 = 0 0 0 0x55\n"
               "reg.0x06 = 0 0 0 0x66\nbank.0x90.0x01 = 0x22\nbank.0x90.0x02 = 0x33"));
    // A paired reply has 1 in its second byte, then the next register's value before the requested
    // one: 0x66 from register 6, 0x55 from register 5.
    EXPECT_EQ(ask(paired, {0xE0, 0, 0x05, 0, 0}), (Bytes5{0xE0, 1, 0, 0x66, 0x55}));
    EXPECT_EQ(ask(paired, {0xE0, 0x90, 0x01, 0, 0}), (Bytes5{0xE0, 1, 0, 0x33, 0x22}));
    EXPECT_EQ(ask(paired, {0xE0, 0, 0xF4, 0, 0})->at(1), 0x82);  // beyond the list: unpaired

    // The line is well formed, so config() succeeds, and it is the controller that reports bank
    // 0x10 as its one problem.
    Controller bad(config("bank.0x10.0x01 = 1"));
    EXPECT_EQ(bad.configProblems().size(), 1u);
}

TEST(ParameterModel, EarlierGenerationCommands) {
    Controller device(config("slaves = 0\ne6.1.0 = 0 0x54 0 0\npanel_page.1 = 1 2 3 4"));
    // The four configured values follow the opcode in the reply. The next read has no configured
    // entry and gets the model's own answer, while an unknown one gets 0xAA.
    EXPECT_EQ(ask(device, {0xE6, 1, 0, 0, 0}), (Bytes5{0xE6, 0, 0x54, 0, 0}));
    EXPECT_EQ(ask(device, {0xE6, 0, 0, 0, 0}), (Bytes5{0xE6, 0, 0, 2, 8}));
    EXPECT_EQ(ask(device, {0xE6, 9, 9, 0, 0})->at(0), 0xAA);
    EXPECT_EQ(ask(device, {0xE5, 0, 0, 0, 1}), (Bytes5{0xE5, 1, 2, 3, 4}));
    EXPECT_EQ(ask(device, {0xE3, 0, 0, 0, 0}), (Bytes5{0xE3, 0, 41, 31, 0}));
    // A store is counted once both commands of a pair arrived.
    auto& p = device.master().state<kvsim::EarlierParameters>();
    ask(device, {0xEA, 0, 0xAA, 0, 0});
    EXPECT_EQ(p.flushes, 0);
    ask(device, {0xEA, 0, 0xAA, 0, 0});
    EXPECT_EQ(p.flushes, 1);
    ask(device, {0xEA, 0, 0xAA, 0, 0});
    // Another command between the two halves breaks the pair, so the EA that follows counts as a
    // first half again and flushes stays at 1.
    ask(device, {0xE0, 0, 0, 0, 0});
    ask(device, {0xEA, 0, 0xAA, 0, 0});
    EXPECT_EQ(p.flushes, 1);
}

}  // namespace
