// The udev rules file: udevadm verify where this udev has it, and always the parse check,
// which must itself tell broken rules from good ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run_command.h"
#include "text_files.h"
#include "udev_rules_check.h"

namespace {

// Checks one rules file, named by KV_UDEV_RULES, which must be set, in two ways: its syntax
// through checkUdevRules and, where possible, udevadm, and its policy by searching the text for
// exact terms. The policy tests depend on the spelling, spacing and order of terms in the file, so
// a harmless reformatting can fail them. A table of broken rules then tests the checker itself.
std::string rulesText() {
    return kvtest::readText(std::getenv("KV_UDEV_RULES"));
}

TEST(UdevRules, ShippedFileParses) {
    const std::string text = rulesText();
    ASSERT_FALSE(text.empty());
    const auto problems = kvtest::checkUdevRules(text);
    // The message is evaluated only when the expectation fails, so front() is not reached with an
    // empty vector.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(UdevRules, SeatUserAndGroupBothGetTheNodes) {
    const std::string text = rulesText();
    for (const char* subsystem : {"SUBSYSTEM==\"hidraw\"", "SUBSYSTEM==\"tty\""}) {
        const auto at = text.find(std::string(subsystem) + ", ATTRS{idVendor}==\"2c9a\"");
        ASSERT_NE(at, std::string::npos) << subsystem;
        // Takes the rest of this one line; without a final line break, find gives npos and substr
        // stops at the end of the text.
        const std::string rule = text.substr(at, text.find('\n', at) - at);
        EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos) << rule;
        EXPECT_NE(rule.find("GROUP=\""), std::string::npos) << rule;
        EXPECT_NE(rule.find("MODE=\"0660\""), std::string::npos) << rule;
    }
}

// The rule lines (continuations joined) that give the seat's user access.
std::vector<std::string> uaccessRules(const std::string& text) {
    std::vector<std::string> rules;
    // Rules keep the order of the file, which the caller relies on when it takes the last one as
    // the driver's.
    for (const auto& line : kvtest::textLines(text))
        if (line.rfind('#', 0) != 0 && line.find("TAG+=\"uaccess\"") != std::string::npos)
            rules.push_back(line);
    return rules;
}

TEST(UdevRules, SeatUserGetsOnlyTheControllersAndTheDriversNodes) {
    const auto rules = uaccessRules(rulesText());
    // The exact count makes an added access rule fail here until this test is adapted, and it
    // keeps back() below from meeting an empty vector.
    ASSERT_EQ(rules.size(), 3u);
    for (const auto& rule : rules) {
        const bool ownVendor = rule.find("ATTRS{idVendor}==\"2c9a\"") != std::string::npos;
        const bool driverNode = rule.find("KERNEL==\"kvuqtxm_api[0-9]*|") != std::string::npos;
        EXPECT_TRUE(ownVendor || driverNode) << rule;
    }
    const std::string driver = rules.back();
    for (const char* node : {"kvuqtxm_api", "kvulyra_api", "kvsqtxm_api", "kvslyra_api"})
        EXPECT_NE(driver.find(node), std::string::npos) << node;
}

// FTDI, Prolific, Silicon Labs and WCH adapters carry any serial device: dialout decides.
TEST(UdevRules, GenericSerialAdaptersAreLeftToTheDialoutGroup) {
    const std::string text = rulesText();
    // The quotes make this a search for a complete value, not for digits inside a longer one.
    // Comments in the file are searched as well.
    for (const char* vendor : {"0403", "067b", "10c4", "1a86"})
        EXPECT_EQ(text.find(std::string("\"") + vendor + "\""), std::string::npos) << vendor;
}

TEST(UdevRules, UdevadmVerifyAcceptsTheFileWhereItExists) {
    const std::string udevadm = std::getenv("KV_UDEVADM") ? std::getenv("KV_UDEVADM") : "";
    // The empty test comes first, so no command is run without a program name; the help call then
    // tells whether verify exists.
    if (udevadm.empty() || kvtest::runCommand(udevadm + " verify --help").code != 0)
        GTEST_SKIP() << "this udevadm has no verify; the parse check stands in";
    const auto r = kvtest::runCommand(udevadm + " verify " + std::getenv("KV_UDEV_RULES"));
    EXPECT_EQ(r.code, 0) << r.out;
}

struct BrokenRule {
    const char* name;
    const char* text;
    const char* problem;
};

class UdevRulesCheck : public testing::TestWithParam<BrokenRule> {};

TEST_P(UdevRulesCheck, FindsTheFault) {
    const auto problems = kvtest::checkUdevRules(GetParam().text);
    ASSERT_FALSE(problems.empty());
    // Only the first problem is compared, and only by a fragment, so each text has to run into its
    // intended fault before any other.
    EXPECT_NE(problems.front().find(GetParam().problem), std::string::npos) << problems.front();
}

// In MissingQuote the value runs on to the quote after MODE=, which leaves 0660 where a term
// should begin. UnknownKey opens with a comment line to show that comments count in the line
// numbers.
INSTANTIATE_TEST_SUITE_P(
    Rules, UdevRulesCheck,
    testing::Values(
        BrokenRule{"MissingQuote", "SUBSYSTEM==\"hidraw, MODE=\"0660\"\n", "line 1: not a KEY"},
        BrokenRule{"MatchOnAssignKey", "SUBSYSTEM==\"tty\", MODE==\"0660\"\n",
                   "MODE cannot be matched"},
        BrokenRule{"UnknownKey", "# c\nSUBSYSTEM==\"tty\", GRUOP=\"dialout\"\n",
                   "line 2: GRUOP cannot be assigned"},
        BrokenRule{"AttributeMissing", "ATTRS==\"2c9a\", MODE=\"0660\"\n", "needs an {attribute}"},
        BrokenRule{"OnlyMatches", "SUBSYSTEM==\"tty\", KERNEL==\"ttyUSB0\"\n", "only matches"},
        BrokenRule{"GotoWithoutLabel", "ACTION==\"remove\", GOTO=\"end\"\n",
                   "GOTO without LABEL end"},
        BrokenRule{"ContinuedPastEnd", "SUBSYSTEM==\"tty\", \\\n", "continued past the end"}),
    [](const testing::TestParamInfo<BrokenRule>& i) { return std::string(i.param.name); });

}  // namespace
