// The main window's decisions after a refresh and in the busy protocol.
#pragma once

#include <optional>

#include "binding/detect.h"

namespace kv::shell {

enum Page : int {
    kPageDiagnostic = 0,
    kPageParameters = 1,
    kPageFieldUpdate = 2,
    kPageDebug = 3,
    kPageProcessList = 4,
    kPageInformation = 5,
};

// What a refresh has learned about the controller and the pages.
struct RefreshFacts {
    bool lyra = false;
    bool serial = false;
    bool masterBoot = false;
    bool anySlaveBoot = false;
    bool diagnosticAvailable = false;
    bool parametersAvailable = false;
    bool commandLinePathPending = false;
};

struct ButtonStates {
    bool draw = false, refresh = false, diagnostic = false, parameters = false;
    bool fieldUpdate = false, debug = false, processList = false, information = false;
};

ButtonStates decideButtons(const RefreshFacts& f);
// The page to show after a refresh, from the page chosen last.
int choosePage(const RefreshFacts& f, int lastPage);
bool trayDeviceItemsEnabled(const RefreshFacts& f);

// Busy protocol (0x401): whether the device buttons get enabled and the new busy flag
// (nullopt: unchanged) for a state sent by the page with this template id.
struct BusyDecision {
    bool enable = false;
    std::optional<bool> busy;
};
BusyDecision decideBusy(int state, int senderTemplate);
// The page button of a sender template id, 0 for unknown senders.
int pageButtonOfTemplate(int templateId);

// Derived device flags: the rules detection applies at each refresh.
using binding::isLyraProduct;
using binding::isUsbAttached;

}  // namespace kv::shell
