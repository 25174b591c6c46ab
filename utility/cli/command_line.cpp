/*
 * Turns argv into a CommandLine in two stages: the leading words are matched against the
 * registered commands, then getopt_long parses the rest with a table built from the general
 * options and those found in the matched command's usage line. The usage text is thus part of the
 * grammar, and rewording it changes what is accepted. Mistakes come back as text in the result;
 * nothing is printed or run here.
 */
#include "command_line.h"

#include <getopt.h>

#include <cstring>

namespace qtx {
namespace {

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find(' ', at);
        const std::string word = text.substr(at, end == std::string::npos ? end : end - at);
        if (!word.empty()) words.push_back(word);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return words;
}

// The words of the command line (after the program) that name a registered command,
// starting at first: the longest name wins ("params show" over "params").
const Command* match(const std::vector<std::string>& words, size_t first, size_t& used) {
    const Command* best = nullptr;
    used = 0;
    for (const auto& c : commands()) {
        const auto parts = splitWords(c.name);
        if (first + parts.size() > words.size()) continue;
        bool same = true;
        for (size_t i = 0; i < parts.size() && same; ++i) same = parts[i] == words[first + i];
        // Of equally long names the one registered first stays; a blank name never matches.
        if (same && parts.size() > used) {
            best = &c;
            used = parts.size();
        }
    }
    return best;
}

bool isGlobalFlag(const std::string& word) {
    return word == "--json" || word == "--trace" || word == "--help" || word == "-h" ||
           word == "--version";
}

}  // namespace

// For "[--wait SECONDS] [--yes|--no]" the result is wait with a value, then yes and no without
// one.
std::vector<OptionSpec> optionsOfUsage(const std::string& usage) {
    std::vector<OptionSpec> options;
    const auto words = splitWords(usage);
    for (size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        if (!word.empty() && word[0] == '[') word.erase(0, 1);
        if (word.rfind("--", 0) != 0) continue;
        // "--yes|--no]" names two flags; "--wait" followed by "SECONDS]" one value option.
        const bool alone = word.find_first_of("|]") == std::string::npos;
        size_t at = 0;
        while (at < word.size()) {
            size_t end = word.find_first_of("|]", at);
            if (end == std::string::npos) end = word.size();
            const std::string name = word.substr(at, end - at);
            if (name.rfind("--", 0) == 0 && name.size() > 2) {
                // A bare option takes a value when the next word opens with neither '[' nor '-'.
                // So "--force FILE" reads as an option with a value, "[--force] FILE" as a flag
                // and an operand.
                const bool value = alone && i + 1 < words.size() && words[i + 1][0] != '[' &&
                                   words[i + 1][0] != '-';
                options.push_back({name.substr(2), value});
            }
            at = end + 1;
        }
    }
    return options;
}

CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine line;
    std::vector<std::string> words(argv + 1, argv + argc);

    // Global options may come before the command's words.
    size_t first = 0;
    while (first < words.size() && isGlobalFlag(words[first])) ++first;
    if (first < words.size() && words[first] == "help") {
        line.help = true;
        ++first;
    }
    size_t used = 0;
    if (first < words.size() && words[first] != "--") {
        line.command = match(words, first, used);
        if (!line.command) line.unknownCommand = words[first];
    }

    std::vector<OptionSpec> specs = {
        {"json", false}, {"trace", false}, {"help", false}, {"version", false}};
    const auto own = line.command ? optionsOfUsage(line.command->usage) : std::vector<OptionSpec>{};
    specs.insert(specs.end(), own.begin(), own.end());
    std::vector<option> table;
    // Each option's code is its index in specs plus 256, above every character code, so it cannot
    // collide with 'h', ':' or '?'. The table borrows the names from specs, which must not change
    // from here on.
    for (size_t i = 0; i < specs.size(); ++i)
        table.push_back({specs[i].name.c_str(),
                         specs[i].takesValue ? required_argument : no_argument, nullptr,
                         static_cast<int>(256 + i)});
    table.push_back({nullptr, 0, nullptr, 0});

    // getopt sees the program, the options before the command and the words after it.
    std::vector<std::string> kept = {argv[0]};
    // For "qtx --json list" first and used are both 1, so kept becomes qtx and --json: a flag
    // given before the command is parsed as if it followed it.
    kept.insert(kept.end(), words.begin(), words.begin() + first);
    kept.insert(kept.end(), words.begin() + first + used, words.end());
    if (!line.command && first < words.size() && words[first] != "--")
        kept.erase(kept.begin() + 1 + first);  // the unknown command word itself
    std::vector<char*> view;
    for (auto& k : kept) view.push_back(k.data());
    view.push_back(nullptr);

    const bool commandJson = line.command && std::strstr(line.command->usage, "--json");
    // With opterr at 0 getopt prints no messages of its own, and the ':' that opens the option
    // string sets a missing value apart from an unknown option. An optind of 0 makes glibc start
    // afresh, whatever an earlier parse left.
    opterr = 0;
    optind = 0;
    const std::string usageHint =
        line.command ? std::string("; usage: qtx ") + line.command->name + " " + line.command->usage
                     : std::string("; see qtx --help");
    for (;;) {
        const int previous = optind ? optind : 1;
        const int c = getopt_long(static_cast<int>(view.size() - 1), view.data(), ":h",
                                  table.data(), nullptr);
        if (c == -1) break;
        const std::string word =
            previous < static_cast<int>(view.size()) - 1 && view[previous] ? view[previous] : "";
        if (c == 'h') {
            line.help = true;
            continue;
        }
        if (c == ':') {
            line.error = word + " needs a value" + usageHint;
            return line;
        }
        // getopt answers '?' both for a name it does not know and for a flag given a value. With
        // "--yes=1" the name is "--yes", a flag that differs from the whole word, hence "takes no
        // value".
        if (c == '?') {
            const std::string name = word.substr(0, word.find('='));
            bool flag = false;
            for (const auto& s : specs) flag |= !s.takesValue && "--" + s.name == name;
            line.error =
                (flag && name != word ? name + " takes no value" : "unknown option " + word) +
                usageHint;
            return line;
        }
        const OptionSpec& spec = specs[c - 256];
        if (spec.name == "help") {
            line.help = true;
        } else if (spec.name == "version") {
            line.version = true;
        } else if (spec.name == "trace") {
            line.trace = true;
        } else if (spec.name == "json" && !commandJson && line.command) {
            // The general table knows --json for every command, so one whose usage line does not
            // name it has to refuse it here.
            line.error = "unknown option --json" + usageHint;
            return line;
        } else {
            line.args.options.emplace_back(spec.name, spec.takesValue ? optarg : "");
        }
    }
    // getopt_long has moved the operands behind the options by now, so what remains from optind on
    // is operands, words after "--" included.
    for (int i = optind; i < static_cast<int>(view.size()) - 1; ++i)
        line.args.operands.emplace_back(view[i]);
    line.args.json = line.command && commandJson && line.args.flag("json");
    return line;
}

}  // namespace qtx
