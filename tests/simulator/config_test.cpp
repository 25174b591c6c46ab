// The key = value configuration text.
#include <gtest/gtest.h>

#include "kvsim/controller.h"
#include "sim_test_util.h"

namespace kvsim {
namespace {

TEST(ConfigText, ParsesKeysCommentsAndBlanks) {
    // Keys are folded to lower case, so "Product" is found as "product". Only the first = splits a
    // line, which keeps "a = b" whole as a value. A # after a space starts a comment, but inside
    // "a#b" it belongs to the value. Numbers may be hexadecimal: 0x10 is 16.
    auto c = Config::parse(
        "# comment\n\n  Product = 3501 # the model\nslave1.minor=0x10\nname = a = b\nid = a#b\n");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->get("product", ""), "3501");
    EXPECT_EQ(c->get("id", ""), "a#b");
    EXPECT_EQ(c->number("product", 0), 3501);
    EXPECT_EQ(c->number("slave1.minor", 0), 16);
    EXPECT_EQ(c->get("name", ""), "a = b");
}

// One bad line fails the whole parse, and the error counts lines from 1.
TEST(ConfigText, LineWithoutKeyIsAnError) {
    std::string error;
    EXPECT_FALSE(Config::parse("product = 1\njust words\n", &error));
    EXPECT_NE(error.find("line 2"), std::string::npos);
}

// A malformed value yields the caller's fallback and is listed as a problem. A list is taken whole
// or not at all: 300 does not fit a byte, so the valid 1 is dropped too and {9} comes back.
TEST(ConfigText, MalformedValuesAreReported) {
    auto c = *Config::parse("major = x1\nboot = maybe\nfeatures = 1 300\n");
    EXPECT_EQ(c.number("major", 7), 7);
    EXPECT_FALSE(c.flag("boot", false));
    EXPECT_EQ(c.bytes("features", {9}), std::vector<uint8_t>{9});
    EXPECT_EQ(c.problems().size(), 3u);
}

// Text written by text() must parse back to equal entries, including dotted keys and values with
// spaces.
TEST(ConfigText, RoundTripsThroughText) {
    Config c;
    c.set("reg.0x49", "0x00 0x00 0x00 0x05");
    c.set("boot", "on");
    auto again = Config::parse(c.text());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->entries(), c.entries());
}

TEST(ControllerConfig, UnknownKeysAndBadEntriesAreProblems) {
    Controller device(
        test::config("product = 3500\ncolour = red\nslave1.major = 2\nslave1.series = lyra\n"
                     "panel.4 = TOOLONGNAME 1.0\ncover.x = 1.1 glass\nseries = vega2\n"));
    auto problems = device.configProblems();
    // A problem text begins with its key, so this is a prefix test. A complaint about
    // "slave1.series" therefore does not count as one about "series".
    auto has = [&](const std::string& start) {
        for (const auto& p : problems)
            if (p.rfind(start, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(has("colour"));
    EXPECT_TRUE(has("slave1.series"));
    EXPECT_TRUE(has("panel.4"));
    EXPECT_TRUE(has("cover.x"));
    EXPECT_TRUE(has("series"));
    EXPECT_FALSE(has("slave1.major"));
    EXPECT_FALSE(has("product"));
}

// The range is inclusive, so 4 passes, and a value on either side of it gives exactly one problem.
TEST(ControllerConfig, MoreSlavesThanAMasterServesAreAProblem) {
    for (const char* text : {"slaves = 5\n", "slaves = -1\n"}) {
        Controller device(test::config(text));
        EXPECT_EQ(device.configProblems(), std::vector<std::string>{"slaves: must be 0..4"})
            << text;
    }
    Controller four(test::config("slaves = 4\n"));
    EXPECT_TRUE(four.configProblems().empty());
}

// On Linux a folder can be opened like a file and only reading it fails, so checking the open
// alone would take it for an empty configuration.
TEST(ConfigFile, AFolderIsNoConfiguration) {
    std::string error;
    EXPECT_FALSE(Config::load(::testing::TempDir(), &error));
    EXPECT_EQ(error.rfind("cannot read ", 0), 0u) << error;
}

TEST(ControllerConfig, DefaultHasNoProblems) {
    Controller device;
    EXPECT_TRUE(device.configProblems().empty());
}

}  // namespace
}  // namespace kvsim

namespace kvsim {
namespace {

TEST(ExampleConfig, DefaultConfReadsCleanAndDescribesTheDefaultController) {
    std::string error;
    auto c = Config::load(std::string(KVSIM_EXAMPLES) + "/default.conf", &error);
    ASSERT_TRUE(c) << error;
    Controller fromFile(*c);
    // Comparing with an empty list instead of calling empty() makes a failure print the problems.
    EXPECT_EQ(fromFile.configProblems(), std::vector<std::string>{});
    Controller plain;
    // The example file and the built-in defaults must give the same replies to these commands, so
    // a default changed in one place has to be changed in the other.
    for (Bytes5 cmd : {Bytes5{0xEE, 0, 0, 0, 0}, Bytes5{0xED, 0, 0, 0, 0}, Bytes5{0xEF, 0, 0, 0, 0},
                       Bytes5{0xE0, 0, 0xF4, 0, 0}, Bytes5{0xE3, 1, 1, 0, 2}}) {
        EXPECT_EQ(test::ask(fromFile, cmd), test::ask(plain, cmd));
    }
}

}  // namespace
}  // namespace kvsim
