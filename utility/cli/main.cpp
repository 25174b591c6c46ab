// qtx: the command-line front end over libKV_Standard.so, for scripts and headless stations.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command.h"
#include "kv_version.h"

namespace {

void usage(FILE* out) {
    std::fprintf(out,
                 "Usage: qtx COMMAND [ARGS] [--json] [--trace]\n"
                 "       qtx help COMMAND\n"
                 "       qtx --version\n\n"
                 "The command-line front end for the Korvanta touch controllers: the program's\n"
                 "functions over the same library, for scripts and headless stations.\n\n"
                 "Commands:\n");
    for (const auto& c : qtx::commands()) {
        if (std::strlen(c.usage) <= 28)
            std::fprintf(out, "  %-16s %-28s %s\n", c.name, c.usage, c.summary);
        else  // a long usage gets a line of its own
            std::fprintf(out, "  %-16s %s\n  %-16s %-28s %s\n", c.name, c.usage, "", "", c.summary);
    }
    std::fprintf(out,
                 "\nExit status:\n"
                 "  0 ok, 1 operation failed, 2 usage, 3 library not loadable,\n"
                 "  4 no controller, 5 controller error,\n"
                 "  10..18 parameter file reasons, 20..29 firmware file reasons,\n"
                 "  30 firmware written but the controller still in its boot loader,\n"
                 "  40 a test ran but its result files could not be written\n");
    std::fprintf(
        out,
        "\nOptions:\n"
        "  --json           the command's result as JSON on standard output\n"
        "  --trace          print every exchange with the controller to standard error,\n"
        "                   one JSON line each\n"
        "  --help           this text; qtx COMMAND --help: that command's usage\n"
        "  --version        the program's version\n"
        "Options take their value as --name VALUE or --name=VALUE; after -- every word is\n"
        "an argument.\n");
    std::fprintf(
        out,
        "\nEnvironment:\n"
        "  KV_VIRTUAL_DEVICES  colon-separated kvsim sockets, listed as HID or driver devices\n"
        "  KV_SERIAL_PORTS     when set (even empty), exactly the serial ports to look at\n"
        "  KV_TRACE            a file to append every exchange to (- for standard error)\n"
        "  KV_SNAPSHOTS        QTXUtility only: take a picture of every page and close\n");
}

// Longest registered command name matching the first words of the command line.
const qtx::Command* match(int argc, char** argv, int& used) {
    const qtx::Command* best = nullptr;
    size_t bestWords = 0;
    for (const auto& c : qtx::commands()) {
        std::vector<std::string> parts;
        for (const char *p = c.name, *q; *p; p = *q ? q + 1 : q) {
            q = std::strchr(p, ' ');
            if (!q) q = p + std::strlen(p);
            parts.emplace_back(p, q);
        }
        if (parts.size() > static_cast<size_t>(argc - 1)) continue;
        bool same = true;
        for (size_t i = 0; i < parts.size() && same; ++i) same = parts[i] == argv[1 + i];
        if (same && parts.size() > bestWords) {
            best = &c;
            bestWords = parts.size();
        }
    }
    used = static_cast<int>(bestWords);
    return best;
}

// An option the command's usage line does not name is a mistake, not something to ignore.
bool knownOption(const qtx::Command& c, const std::string& word) {
    const std::string usage = c.usage;
    for (size_t at = usage.find(word); at != std::string::npos; at = usage.find(word, at + 1)) {
        const size_t end = at + word.size();
        if (end == usage.size() ||
            !(std::isalnum(static_cast<unsigned char>(usage[end])) || usage[end] == '-'))
            return true;
    }
    return false;
}

// --trace may stand anywhere; the library reads KV_TRACE when it first opens a device.
int takeTraceOption(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0) {
            setenv("KV_TRACE", "-", 1);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argv[kept] = nullptr;
    return kept;
}

}  // namespace

int main(int argc, char** argv) {
    argc = takeTraceOption(argc, argv);
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("qtx %s\n", KV_VERSION_TEXT);
        return qtx::kOk;
    }
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? qtx::kUsage : qtx::kOk;
    }
    int used = 0;
    const qtx::Command* command = match(argc, argv, used);
    if (!command) {
        // "qtx params" or "qtx params frob": name the subcommands the word takes.
        std::string subcommands;
        const std::string group = std::string(argv[1]) + " ";
        for (const auto& c : qtx::commands())
            if (std::strncmp(c.name, group.c_str(), group.size()) == 0)
                subcommands +=
                    (subcommands.empty() ? "" : ", ") + std::string(c.name + group.size());
        if (!subcommands.empty())
            return qtx::fail(qtx::kUsage,
                             std::string(argc > 2 ? "unknown subcommand " : "missing subcommand") +
                                 (argc > 2 ? argv[2] : "") + "; qtx " + argv[1] +
                                 " takes: " + subcommands);
        usage(stderr);
        return qtx::fail(qtx::kUsage, std::string("unknown command: ") + argv[1]);
    }
    qtx::Args args;
    for (int i = 1 + used; i < argc; ++i) args.words.emplace_back(argv[i]);
    for (const auto& word : args.words) {
        if (word.rfind("--", 0) == 0 && !knownOption(*command, word))
            return qtx::fail(qtx::kUsage, "unknown option " + word + "; usage: qtx " +
                                              command->name + " " + command->usage);
    }
    // A question answered both ways has no answer.
    if (args.flag("yes") && args.flag("no"))
        return qtx::fail(qtx::kUsage,
                         std::string("--yes and --no exclude each other; usage: qtx ") +
                             command->name + " " + command->usage);
    args.json = args.flag("json");
    qtx::Context context;
    return command->run(context, args);
}
