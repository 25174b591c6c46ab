// A parse check of udev rules for machines whose udevadm has no "verify": every rule is
// a list of KEY[{attribute}] OPERATOR "value" terms with known keys, match operators on
// match keys, assignments on assignment keys, and every GOTO has its LABEL.
#pragma once

#include <string>
#include <vector>

namespace kvtest {

// The problems found, one text per problem naming its line; empty when the rules parse.
std::vector<std::string> checkUdevRules(const std::string& text);

}  // namespace kvtest
