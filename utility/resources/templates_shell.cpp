// The main window, the Information page, the touch-disabled warning, the hint popup and
// the tray menu.
#include "dialog_templates.h"
#include "resource_ids.h"

namespace kv::res {
namespace {
using K = ControlKind;

// SnapshotRun::takeAll finds the page buttons as kIdDiagnostic + 0 to 5, so those ids must stay
// consecutive in its page order. That is not the order of the bar, where Draw and Refresh stand in
// between. Buttons and slave frames have their own fixed steps: the eighth button starts at 3 + 7
// * 61 = 430, the fourth slave frame at 3 + 3 * 122 = 369. Slave ids are also computed, so the
// three values after kIdSlaveGroup1 and after kIdSlaveText1 must stay free for them.
constexpr ControlTemplate kMain[] = {
    // The button bar, left to right.
    {kIdDiagnostic, K::ColorButton, "Diagnostic", 3, 3, 58, 22},
    {kIdParameters, K::ColorButton, "Parameters", 64, 3, 58, 22},
    {kIdFieldUpdate, K::ColorButton, "Field Update", 125, 3, 58, 22},
    {kIdDraw, K::ColorButton, "Draw", 186, 3, 58, 22},
    {kIdDebug, K::ColorButton, "Debug", 247, 3, 58, 22},
    {kIdProcessList, K::ColorButton, "Process List", 308, 3, 58, 22},
    {kIdRefresh, K::ColorButton, "Refresh", 369, 3, 58, 22},
    {kIdInformation, K::ColorButton, "Information", 430, 3, 58, 22},
    // First status row.
    {kIdMasterGroup, K::Group, "Firmware Version", 3, 27, 140, 36},
    {kIdMasterText, K::CentredText, "", 7, 37, 132, 22},
    {0, K::Group, "Host Interface", 146, 27, 110, 36},
    {kIdHostText, K::CentredText, "", 150, 37, 102, 22},
    {0, K::Group, "Port Index", 259, 27, 45, 36},
    {kIdPortText, K::CentredText, "", 262, 37, 39, 22},
    {0, K::Group, "Panel Information", 307, 27, 147, 36},
    {kIdPanelText, K::CentredText, "", 311, 37, 139, 22},
    {kIdLogo, K::Picture, "", 457, 29, 31, 32, kBmpLogo},
    // Slave row.
    {kIdSlaveGroup1, K::Group, "Slave 1 Firmware Version", 3, 64, 119, 30, 0, true},
    {kIdSlaveGroup1 + 1, K::Group, "Slave 2 Firmware Version", 125, 64, 119, 30, 0, true},
    {kIdSlaveGroup1 + 2, K::Group, "Slave 3 Firmware Version", 247, 64, 119, 30, 0, true},
    {kIdSlaveGroup1 + 3, K::Group, "Slave 4 Firmware Version", 369, 64, 119, 30, 0, true},
    {kIdSlaveText1, K::CentredText, "", 7, 74, 111, 17, 0, true},
    {kIdSlaveText1 + 1, K::CentredText, "", 129, 74, 111, 17, 0, true},
    {kIdSlaveText1 + 2, K::CentredText, "", 251, 74, 111, 17, 0, true},
    {kIdSlaveText1 + 3, K::CentredText, "", 373, 74, 111, 17, 0, true},
};

// The column is centred: 140 on the left, 211 wide, and 491 - 351 = 140 on the right. The version
// texts sit 4 units inside their frames.
constexpr ControlTemplate kAbout[] = {
    {kIdOpenFolder, K::LargeButton, "Open Default Export File Folder", 140, 40, 211, 26},
    {0, K::Group, "Application Version", 140, 80, 211, 34},
    {kIdAppVersion, K::CentredText, "0.0.1", 144, 93, 203, 14},
    {kIdF6Group, K::Group, "0xF6 Version", 140, 122, 211, 34},
    {kIdF6Version, K::CentredText, "0.0", 144, 135, 203, 14},
};

// The two OK buttons have different ids and places: one at the lower right, the other centred, as
// 90 + 50 / 2 = 115 is half of 230.
constexpr ControlTemplate kAbnMsg[] = {
    {kIdAbnHeadline, K::Text, "Korvanta Device touch disabled at abnormal state.", 8, 6, 214, 12},
    {kIdAbnHint, K::Text, "Please remove palm or water", 8, 20, 214, 12},
    {kIdAbnPicture, K::Picture, "", 8, 36, 40, 40, kBmpWarning},
    {kIdAbnState, K::CentredText, "#0000", 56, 50, 110, 14},
    {kIdAbnOk, K::Button, "OK", 172, 78, 50, 16, 0, true},
    {kIdAbnOkMessage, K::Button, "OK", 90, 38, 50, 16, 0, true},
};

// The hint popup has an empty control list, so its entry gives just the size and font.
constexpr DialogTemplate kTemplates[] = {
    {kDlgMain, "Korvanta QTXUtility", 491, 329, "Tahoma", 9, kMain},
    {kDlgAbout, "", 491, 230, "Tahoma", 9, kAbout},
    {kDlgAbnMsg, "Korvanta Touch Disabled Warning !", 230, 100, "Tahoma", 9, kAbnMsg},
    {kDlgTip, "", 150, 40, "Tahoma", 9, {}},
};

// The version entry is a printf pattern and needs three integers filled in before it is shown. An
// ampersand marks the access key of an entry.
constexpr MenuItem kTrayItems[] = {
    {kIdTrayRestore, "&Utility Restore"},
    {kIdTrayResetPanel, "&Reset Touch Panel"},
    {kIdTrayLogInfo, "&Log Current Device Information"},
    {kIdTrayNotification, "&Show Notification"},
    {kIdTrayExit, "&Exit"},
    {kIdTrayVersion, "APP ver : %d.%d.%d"},
};

// The hot keys are just part of the label text here, so a changed key has to be changed in the
// label too. The access key can differ from it: Exit has E in the menu but Esc as its hot key.
constexpr MenuItem kDrawItems[] = {
    {kIdDrawModeDraw, "&Draw (Hot Key : D)"},
    {kIdDrawModeTouch, "&Touch (Hot Key : T)"},
    {kIdDrawSampleRate, "&Sample Rate (Hot Key : S)"},
    {kIdDrawClear, "&Clear (Hot Key : Space)"},
    {kIdDrawFullScreen, "&Full Screen or Restore (Hot Key : F)"},
    {kIdDrawExit, "&Exit (Hot Key : Esc)"},
};

constexpr MenuTemplate kMenus[] = {{kMenuTray, kTrayItems}, {kMenuDraw, kDrawItems}};

}  // namespace

std::span<const DialogTemplate> shellTemplates() {
    return kTemplates;
}

// Gives a pointer into the constant table, which the caller must not free, or null for an id that
// is not in kMenus.
const MenuTemplate* findMenu(int id) {
    for (const MenuTemplate& m : kMenus)
        if (m.id == id) return &m;
    return nullptr;
}

}  // namespace kv::res
