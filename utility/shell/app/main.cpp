// QTXUtility: the service and production tool for the touch controllers.
#include <QApplication>

#include "application.h"
#include "core/settings.h"
#include "platform/system_environment.h"
#include "program_options.h"
#include "qt/qt_prompts.h"
#include "qt/qt_timer_service.h"

int main(int argc, char** argv) {
    {
        // --help and --version answer without a display.
        QCoreApplication options(argc, argv);
        if (const auto code = kv::shell::informationOnly(QCoreApplication::arguments()))
            return *code;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("QTXUtility");
    // Desktops match the window to its menu entry and icon by this name.
    QApplication::setDesktopFileName("com.korvanta.QTXUtility");
    kv::shell::QtTimerService timers;
    kv::shell::QtPrompts prompts;
    kv::shell::SystemEnvironment environment;
    kv::shell::ShellServices services;
    services.timers = &timers;
    services.prompts = &prompts;
    services.environment = &environment;
    kv::shell::ShellContext context(services);
    // The debug switch is the program's own; the rest is the command line it has always read.
    std::vector<std::string> arguments;
    for (const QString& a : QApplication::arguments().mid(1)) {
        if (a == kv::shell::kDebugOption)
            kv::shell::showStoreLines(true);
        else
            arguments.push_back(a.toStdString());
    }
    return kv::shell::CQTXUtilityApp(context).run(arguments);
}
