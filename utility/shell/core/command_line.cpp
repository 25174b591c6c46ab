/*
 * Joins the program's arguments into one line and takes it apart again: the switches are cut out
 * first, so that what remains after trimming can be taken as the path.
 */
#include "command_line.h"

#include <cctype>

namespace kv::shell {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Removes every switch "-x" that starts a word, with the character after it.
bool removeSwitch(std::string& text, char letter) {
    bool found = false;
    for (size_t i = 0; i + 1 < text.size();) {
        const bool wordStart = i == 0 || isBlank(text[i - 1]);
        if (wordStart && text[i] == '-' &&
            std::tolower(static_cast<unsigned char>(text[i + 1])) == letter) {
            // i stays where it is, as the next switch may have moved there: "-m -e a.bin" becomes
            // "-e a.bin" at the same index. The count is cut to what is left when the switch ends
            // the text.
            text.erase(i, std::min<size_t>(3, text.size() - i));
            found = true;
        } else {
            ++i;
        }
    }
    return found;
}

}  // namespace

std::string joinArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& a : arguments) {
        if (!line.empty()) line += ' ';
        line += a;
    }
    return line;
}

CommandLine parseCommandLine(const std::string& commandLine) {
    CommandLine result;
    std::string text = commandLine;
    result.residentRun = removeSwitch(text, 'm');
    removeSwitch(text, 'e');
    size_t first = 0, last = text.size();
    while (first < last && isBlank(text[first])) ++first;
    while (last > first && isBlank(text[last - 1])) --last;
    const size_t length = last - first;
    // A blank or overlong rest leaves the path empty rather than shortened.
    if (length >= 1 && length <= kMaxCommandLinePath) result.path = text.substr(first, length);
    return result;
}

}  // namespace kv::shell
