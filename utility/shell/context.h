// Everything the program's windows and pages share for the whole run: the services (timers,
// message boxes, platform), the settings, the bound library with its device handle and
// records, the parameter state and the state of the connected controller.
#pragma once

#include <functional>
#include <string>

#include "binding/device_access.h"
#include "binding/firmware_tables.h"
#include "common/prompts.h"
#include "core/command_line.h"
#include "core/device_state.h"
#include "core/environment.h"
#include "core/message_sink.h"
#include "core/settings.h"
#include "core/timer_service.h"
#include "diagnostics/batch_record.h"
#include "diagnostics/diagnostic_state.h"
#include "library/binder.h"

namespace kv::shell {

class HintPopups;

// Where test results are saved (the CSVPath setting) and the batch they are saved under:
// the Diagnostic page's tests and the Process List save into the one folder and offer the
// one batch number.
struct ResultShare {
    std::string folder;
    std::string batchNumber;   // what the batch dialog offers first
    diag::BatchRecord record;  // the batch dialog's numbers and times
};

struct ShellServices {
    TimerService* timers = nullptr;
    Prompts* prompts = nullptr;
    Environment* environment = nullptr;
    std::string libraryFile = binding::kLibraryFileName;
    SettingsLoader::Output output;  // standard-output lines; stdout when empty
};

class ShellContext {
  public:
    explicit ShellContext(const ShellServices& services)
        : timers(*services.timers),
          prompts(*services.prompts),
          env(*services.environment),
          libraryFile(services.libraryFile),
          output(services.output) {}
    ShellContext(const ShellContext&) = delete;
    ShellContext& operator=(const ShellContext&) = delete;

    TimerService& timers;
    Prompts& prompts;
    Environment& env;
    const std::string libraryFile;
    const SettingsLoader::Output output;

    Settings settings;
    Binder binder;
    DeviceState device;
    // The one parameter state of the program: read from the controller, edited by the
    // pages, written back by them and by the production steps.
    params::ParameterState parameters;
    // The connected controller as every page and engine reaches it.
    const binding::DeviceAccess access{binder.api(),
                                       binder.device,
                                       device,
                                       binder.records.firmware,
                                       parameters,
                                       binder.records.rawArray,
                                       binder.records.debug,
                                       binder.records.parameterFunctions};
    // The panel-size and cover-lens tables of the firmwares met, kept in the user's cache
    // folder; the Refresh button (no device open) has them read again.
    binding::FirmwareTables firmwareTables;
    CommandLine commandLine;
    // The firmware file the Field Update page programs from.
    std::string firmwarePath;
    // The main window's messages (busy protocol, reset); set by the main window.
    MessageSink* mainWindow = nullptr;
    // The hint popups of the main window (set once it has created them).
    HintPopups* hints = nullptr;
    // Set when a calibration run from the Coordinate page changed the controller's
    // coordinate range; the Parameters page clears it at every device refresh and, when
    // still set at exit, writes back the range it saved at the last refresh.
    bool calibrationPending = false;
    // While a refresh runs its pages: the Parameters page has read every group from the
    // controller in it, so that the pages after it need not read them again.
    bool groupsReadInRefresh = false;
    // What the diagnostic tools share: orientation flags, the frequency-hopping mode (the
    // draw test reads it back when it closes), the environment-reference version.
    diag::DiagnosticState diagnostics;
    ResultShare results;
};

}  // namespace kv::shell
