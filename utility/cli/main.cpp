// qtx: the command-line front end over libKV_Standard.so, for scripts and headless stations.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command.h"
#include "command_line.h"
#include "kv_version.h"

namespace {

// The command list comes from the registered commands, so a new QTX_COMMAND shows up here by
// itself. The exit codes and options are plain text and must be kept in step by hand.
void usage(FILE* out) {
    std::fprintf(out,
                 "Usage: qtx COMMAND [ARGS] [--json] [--trace]\n"
                 "       qtx help COMMAND\n"
                 "       qtx --version\n\n"
                 "The command-line front end for the Korvanta touch controllers: the program's\n"
                 "functions over the same library, for scripts and headless stations.\n\n"
                 "Commands:\n");
    for (const auto& c : qtx::commands()) {
        // The usage column is 28 wide. "[--yes] [--log FILE] [--json]" has 29 characters, so its
        // summary moves to a second line, where two empty padded fields bring it to the same
        // column as the others.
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
                 "  40 a test ran but its result files could not be written,\n"
                 "  130, 143 a run cut short by SIGINT or SIGTERM\n");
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

// One command's usage, for qtx COMMAND --help and qtx help COMMAND.
void commandUsage(const qtx::Command& c) {
    std::printf("Usage: qtx %s %s\n\n%s\n", c.name, c.usage, c.summary);
}

}  // namespace

// Settles everything that needs no controller first, in this order: a parse error, --version, no
// command, an unknown command, --help and contradicting answers. Only then does the command run,
// and its return value is the exit status.
int main(int argc, char** argv) {
    const qtx::CommandLine line = qtx::parseCommandLine(argc, argv);
    if (!line.error.empty()) return qtx::fail(qtx::kUsage, line.error);
    // The library reads KV_TRACE when it first opens a device.
    if (line.trace) setenv("KV_TRACE", "-", 1);
    if (line.version) {
        std::printf("qtx %s\n", KV_VERSION_TEXT);
        return qtx::kOk;
    }
    // The same text serves two cases: asked for with --help it goes to standard output with exit
    // 0, while a call without a command puts it on standard error as a usage error.
    if (!line.command && line.unknownCommand.empty()) {
        usage(line.help ? stdout : stderr);
        return line.help ? qtx::kOk : qtx::kUsage;
    }
    if (!line.command) {
        // "qtx params" or "qtx params frob": name the subcommands the word takes.
        std::string subcommands;
        // The added space makes only whole first words match: "test " finds "test noise" but would
        // not find a command named "tester". Skipping the same length leaves the subcommand, so
        // "envref status" gives "status".
        const std::string group = line.unknownCommand + " ";
        for (const auto& c : qtx::commands())
            if (std::strncmp(c.name, group.c_str(), group.size()) == 0)
                subcommands +=
                    (subcommands.empty() ? "" : ", ") + std::string(c.name + group.size());
        const auto& rest = line.args.operands;
        // "qtx envref" reports a missing subcommand and "qtx envref frob" an unknown one, both
        // followed by the subcommands found. A word that begins no command falls through to the
        // full usage.
        if (!subcommands.empty())
            return qtx::fail(qtx::kUsage, std::string(rest.empty() ? "missing subcommand"
                                                                   : "unknown subcommand ") +
                                              (rest.empty() ? "" : rest.front()) + "; qtx " +
                                              line.unknownCommand + " takes: " + subcommands);
        usage(stderr);
        return qtx::fail(qtx::kUsage, "unknown command: " + line.unknownCommand);
    }
    const qtx::Command* command = line.command;
    // Help comes before the check of --yes against --no, so it is given even when both are
    // present.
    if (line.help) {
        commandUsage(*command);
        return qtx::kOk;
    }
    const qtx::Args& args = line.args;
    // A question answered both ways has no answer.
    if (args.flag("yes") && args.flag("no"))
        return qtx::fail(qtx::kUsage,
                         std::string("--yes and --no exclude each other; usage: qtx ") +
                             command->name + " " + command->usage);
    qtx::Context context;
    return command->run(context, args);
}
