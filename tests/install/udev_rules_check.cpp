/*
 * Checks udev rules text in a single pass and collects a message for each problem instead of
 * stopping at the first. Physical lines are joined at a trailing backslash, blank and comment
 * lines are dropped, and the rest is split at commas into terms. The regular expression takes a
 * term apart, its operator chooses the key table, and the attribute tables settle the braces. GOTO
 * targets wait until the end, because a label may stand below the jump.
 */
#include "udev_rules_check.h"

#include <regex>
#include <set>
#include <sstream>

namespace kvtest {
namespace {

const std::set<std::string> kMatchKeys = {
    "ACTION",     "DEVPATH", "KERNEL",  "KERNELS", "NAME",   "SYMLINK", "SUBSYSTEM",
    "SUBSYSTEMS", "DRIVER",  "DRIVERS", "ATTR",    "ATTRS",  "SYSCTL",  "ENV",
    "TAG",        "TAGS",    "TEST",    "PROGRAM", "RESULT", "CONST"};
// Some keys, such as NAME, ENV and PROGRAM, are in both tables; the operator decides which one is
// asked.
const std::set<std::string> kAssignKeys = {
    "NAME", "SYMLINK", "OWNER", "GROUP", "MODE", "SECLABEL", "ATTR",    "SYSCTL",
    "ENV",  "TAG",     "RUN",   "LABEL", "GOTO", "IMPORT",   "OPTIONS", "PROGRAM"};
const std::set<std::string> kAttributeNeeded = {"ATTR",  "ATTRS",  "SYSCTL",  "ENV",
                                                "CONST", "IMPORT", "SECLABEL"};
const std::set<std::string> kAttributeOptional = {"RUN", "TEST"};

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Splits a rule at the commas between terms (commas inside quotes stay).
std::vector<std::string> terms(const std::string& rule) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (char c : rule) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    return out;
}

}  // namespace

std::vector<std::string> checkUdevRules(const std::string& text) {
    // Group 1 is the key, 2 the attribute with its braces, 3 the operator and 4 the value:
    // ATTRS{idVendor}=="2c9a" gives ATTRS, {idVendor}, == and 2c9a.
    static const std::regex term(R"re(([A-Z_]+)(\{[^}]+\})?\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)")re");
    std::vector<std::string> problems;
    std::set<std::string> labels;
    std::vector<std::pair<int, std::string>> gotos;
    std::istringstream in(text);
    std::string line, rule;
    int number = 0, first = 0;
    while (std::getline(in, line)) {
        ++number;
        // Only a line that begins a rule finds it empty, so problems in a continued rule name its
        // first line.
        if (rule.empty()) first = number;
        const bool continued = !line.empty() && line.back() == '\\';
        rule += continued ? line.substr(0, line.size() - 1) : line;
        if (continued) continue;
        const std::string r = trim(rule);
        rule.clear();
        if (r.empty() || r[0] == '#') continue;
        const std::string where = "line " + std::to_string(first) + ": ";
        bool assigns = false;
        for (const std::string& t : terms(r)) {
            std::smatch m;
            const std::string s = trim(t);
            if (!std::regex_match(s, m, term)) {
                problems.push_back(where + "not a KEY OPERATOR \"value\" term: " + s);
                continue;
            }
            const std::string key = m[1], op = m[3];
            const bool match = op == "==" || op == "!=";
            if (!(match ? kMatchKeys : kAssignKeys).count(key)) {
                problems.push_back(where + key +
                                   (match ? " cannot be matched" : " cannot be assigned"));
                continue;
            }
            // Reports both mismatches at once: braces on a key that takes none, and no braces on a
            // key that needs them. RUN and TEST may go either way.
            if (!kAttributeOptional.count(key) && m[2].matched != (kAttributeNeeded.count(key) > 0))
                problems.push_back(
                    where + key +
                    (m[2].matched ? " takes no {attribute}" : " needs an {attribute}"));
            assigns = assigns || !match;
            if (key == "LABEL") labels.insert(m[4]);
            if (key == "GOTO") gotos.emplace_back(first, m[4]);
        }
        if (!assigns) problems.push_back(where + "a rule that only matches does nothing");
    }
    // Text is left over only if the last line ended in a backslash; its terms have not been looked
    // at.
    if (!rule.empty())
        problems.push_back("line " + std::to_string(first) + ": continued past the end");
    for (const auto& [at, label] : gotos)
        if (!labels.count(label))
            problems.push_back("line " + std::to_string(at) + ": GOTO without LABEL " + label);
    return problems;
}

}  // namespace kvtest
