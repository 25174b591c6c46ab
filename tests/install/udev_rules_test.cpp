// The udev rules file: udevadm verify where this udev has it, and always the parse check,
// which must itself tell broken rules from good ones.
#include <gtest/gtest.h>

#include <cstdlib>

#include "run_command.h"
#include "text_files.h"
#include "udev_rules_check.h"

namespace {

std::string rulesText() {
    return kvtest::readText(std::getenv("KV_UDEV_RULES"));
}

TEST(UdevRules, ShippedFileParses) {
    const std::string text = rulesText();
    // An empty text has no rules and so no problems, and would pass the check below.
    ASSERT_FALSE(text.empty());
    const auto problems = kvtest::checkUdevRules(text);
    // The message is put together only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(UdevRules, SeatUserAndGroupBothGetTheNodes) {
    const std::string text = rulesText();
    for (const char* subsystem : {"SUBSYSTEM==\"hidraw\"", "SUBSYSTEM==\"tty\""}) {
        // The two terms must stand next to each other in this order and spacing, as the search is
        // for plain text.
        const auto at = text.find(std::string(subsystem) + ", ATTRS{idVendor}==\"2c9a\"");
        ASSERT_NE(at, std::string::npos) << subsystem;
        // Takes the rest of that physical line, so the terms looked for below must not be on a
        // continuation line.
        const std::string rule = text.substr(at, text.find('\n', at) - at);
        // The uaccess tag gives the user at the seat access; GROUP with mode 0660 serves users
        // without a seat, such as a remote login.
        EXPECT_NE(rule.find("TAG+=\"uaccess\""), std::string::npos) << rule;
        EXPECT_NE(rule.find("GROUP=\""), std::string::npos) << rule;
        EXPECT_NE(rule.find("MODE=\"0660\""), std::string::npos) << rule;
    }
}

TEST(UdevRules, UdevadmVerifyAcceptsTheFileWhereItExists) {
    const std::string udevadm = std::getenv("KV_UDEVADM") ? std::getenv("KV_UDEVADM") : "";
    // Asking for the help of verify is a probe: a udevadm without that command exits with an
    // error.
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
    // Only the first problem is compared, as a rule can raise two. In UnknownKey the GRUOP term is
    // rejected and does not count as an assignment, so the rule is also reported as one that only
    // matches.
    EXPECT_NE(problems.front().find(GetParam().problem), std::string::npos) << problems.front();
}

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
