/*
 * Pure rules that turn the facts of a refresh into button states and a page, and a page's busy
 * message into flags; nothing is stored between calls.
 */
#include "decisions.h"

#include "resources/resource_ids.h"

namespace kv::shell {
namespace {
bool allowed(const RefreshFacts& f) {
    return !f.lyra && !f.masterBoot;
}
bool full(const RefreshFacts& f) {
    return allowed(f) && !f.anySlaveBoot;
}
bool fieldUpdate(const RefreshFacts& f) {
    return !(f.lyra && f.serial);
}
}  // namespace

ButtonStates decideButtons(const RefreshFacts& f) {
    ButtonStates b;
    b.draw = !f.serial && !f.masterBoot;
    b.refresh = true;
    b.diagnostic = full(f) && f.diagnosticAvailable;
    // Uses allowed(), not full(): a slave in boot mode turns off Diagnostic and Debug but not
    // Parameters.
    b.parameters = allowed(f) && f.parametersAvailable;
    b.fieldUpdate = fieldUpdate(f);
    b.debug = full(f);
    b.processList = false;
    b.information = true;
    return b;
}

int choosePage(const RefreshFacts& f, int lastPage) {
    if (!fieldUpdate(f))
        lastPage = kPageInformation;
    else if (f.lyra || !full(f) || f.commandLinePathPending)
        lastPage = kPageFieldUpdate;
    // The two fallbacks run in this order so that they chain: with neither page available,
    // Diagnostic (0) becomes Parameters (1) and then Field Update (2).
    if (lastPage == kPageDiagnostic && !f.diagnosticAvailable) lastPage = kPageParameters;
    if (lastPage == kPageParameters && !f.parametersAvailable) lastPage = kPageFieldUpdate;
    return lastPage;
}

bool trayDeviceItemsEnabled(const RefreshFacts& f) {
    return !f.lyra && !f.masterBoot;
}

BusyDecision decideBusy(int state, int senderTemplate) {
    BusyDecision d;
    switch (senderTemplate) {
        case res::kDlgUpdate:
            d.busy = state != 0;
            d.enable = state == 0;
            break;
        case res::kDlgProc:
            // States 0 to 4 are busy and 5 ends the work; a state above 5 clears busy without
            // enabling the buttons.
            d.busy = state < 5;
            d.enable = state == 5;
            break;
        default:
            // busy stays unset for other senders, so they leave the flag unchanged.
            d.enable = state == 0;
            break;
    }
    return d;
}

int pageButtonOfTemplate(int templateId) {
    switch (templateId) {
        case res::kDlgDiag:
            return res::kIdDiagnostic;
        case res::kDlgPara:
            return res::kIdParameters;
        case res::kDlgUpdate:
            return res::kIdFieldUpdate;
        case res::kDlgDebug:
            return res::kIdDebug;
        case res::kDlgProc:
            return res::kIdProcessList;
        default:
            return 0;
    }
}

}  // namespace kv::shell
