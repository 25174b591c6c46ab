/*
 * Decides, before any window exists, whether the command line only asks for information. Qt's
 * parser reads the arguments, and the outcomes are tried in a fixed order: a mistake, then help,
 * then version; otherwise the empty result lets the program start. The remaining switches are
 * declared so that parsing accepts them and the help lists them, but their values are not used
 * here.
 */
#include "program_options.h"

#include <QCommandLineParser>
#include <cstdio>

#include "kv_version.h"

namespace kv::shell {

std::optional<int> informationOnly(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "QTXUtility: the service and production tool for the Korvanta touch-screen\n"
        "controllers. It finds the controller on USB, behind the vendor driver or on a\n"
        "serial port, shows its information and lets you edit its parameters, update\n"
        "its firmware, run its diagnostic tests and the production process.");
    const QCommandLineOption help({"h", "help"}, "Show this text and end.");
    const QCommandLineOption version("version", "Show the program's version and end.");
    // The switches are case-insensitive, as the program's command line has always been.
    const QCommandLineOption resident({"m", "M"},
                                      "Resident run: initialise without showing the window, "
                                      "then close (after programming FILE, when given).");
    // Has to stay declared: an undeclared switch makes parse() fail, and the program would end
    // with 2 instead of starting.
    const QCommandLineOption ignored({"e", "E"}, "Accepted and ignored.");
    const QCommandLineOption debug("debug",
                                   "Print the start-up's diagnostic lines (which settings "
                                   "stores were opened) on standard output.");
    parser.addOptions({help, version, resident, ignored, debug});
    parser.addPositionalArgument("FILE", "A firmware file (.kvf or .kvc) to program at start.",
                                 "[FILE]");
    // parse() skips the first entry as the program's name and, unlike process(), never ends the
    // program itself.
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "QTXUtility: %s (see QTXUtility --help)\n",
                     qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(help)) {
        // QCommandLineParser's own text, with the name the program is started by.
        QString text = parser.helpText();
        // Started as ./bin/tool, "Usage: ./bin/tool" becomes "Usage: QTXUtility"; text that does
        // not match stays as it is.
        text.replace(QStringLiteral("Usage: ") + arguments.value(0),
                     QStringLiteral("Usage: QTXUtility"));
        std::fputs(qPrintable(text), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("QTXUtility %s\n", KV_VERSION_TEXT);
        return 0;
    }
    return std::nullopt;
}

}  // namespace kv::shell
