// The Process List page and its configuration dialog.
#include "dialog_templates.h"
#include "process_ids.h"
#include "resource_ids.h"

namespace kv::res {
namespace {
using K = ControlKind;

constexpr ControlTemplate kProcess[] = {
    {kIdLoadSetting, K::ColorButton, "", 8, 6, 48, 32},
    {kIdNewSetting, K::ColorButton, "", 62, 6, 48, 32},
    {kIdStartProcess, K::ColorButton, "", 116, 6, 48, 32},
    {kIdProcessPicture, K::Picture, "", 172, 6, 150, 32, kBmpProcessPass, true},
    {kIdFirmwareSwitch, K::LargeButton, "Firmware \nUpdate", 8, 44, 78, 34},
    {kIdParameterSwitch, K::LargeButton, "Parameters \nUpdate", 92, 44, 78, 34},
    {kIdTestSwitch, K::LargeButton, "Open Short \nTest", 176, 44, 78, 34},
    {kIdLoadKvf, K::LargeButton, "Load KVF", 8, 84, 78, 34},
    // Four lines of the button font (the first one empty) in full.
    {kIdLoadParameterFile, K::LargeButton, "\nLoad \nParameters \nFile", 92, 84, 78, 53},
    {kIdSaveTestResult, K::LargeButton, "\nSave \nOpen Short \nTest Result", 176, 84, 78, 53},
    {kIdReloadSwitch, K::LargeButton, "Reload \nDefault \nParameters", 92, 140, 78, 40},
    {kIdAutoStart, K::CheckBox, "Auto Start at Device Plug In", 176, 140, 146, 12},
    {kIdPeriodic, K::CheckBox, "Detect Device Per", 176, 154, 84, 12},
    {kIdPeriod, K::Edit, "8", 262, 153, 18, 13},
    {kIdPeriodUnit, K::Text, "(S)", 283, 155, 16, 12},
    {kIdAutoSave, K::CheckBox, "Auto Save Result", 176, 168, 146, 12},
    {kIdProcFileVersion, K::Text, "KV File Version : ", 8, 182, 314, 12},
    {kIdProcSlaveFileVersion, K::Text, "KV File Version : ", 8, 196, 314, 12, 0, true},
    {kIdStateList, K::ReportList, "State", 330, 6, 142, 218},
    {kIdProcessProgress, K::Progress, "", 476, 6, 8, 218},
};

constexpr ControlTemplate kConfig[] = {
    {kIdCfgFirmware, K::CheckBox, "Firmware Update", 10, 8, 120, 12},
    {0, K::Text, "KVF File Path", 22, 24, 60, 10},
    {kIdCfgFirmwarePath, K::Text, "", 84, 22, 190, 14},
    {kIdCfgFirmwareEdit, K::Button, "Edit", 280, 21, 40, 15},
    {kIdCfgParameters, K::CheckBox, "Parameter Update", 10, 44, 120, 12},
    {kIdCfgUseFile, K::Radio, "KVP File Path", 22, 60, 66, 12},
    {kIdCfgParameterPath, K::Text, "", 90, 59, 184, 14},
    {kIdCfgParameterEdit, K::Button, "Edit", 280, 58, 40, 15},
    {kIdCfgReload, K::Radio, "Reload Default Parameter", 22, 76, 120, 12},
    {kIdCfgTest, K::CheckBox, "Open Short Test", 10, 96, 120, 12},
    {kIdCfgAutoSave, K::CheckBox, "Auto Save Result", 22, 112, 100, 12},
    {0, K::Text, "Batch Number", 128, 114, 55, 10},
    {kIdCfgBatch, K::Edit, "", 184, 111, 90, 14},
    {0, K::Text, "Result Folder", 22, 131, 60, 10},
    {kIdCfgResultFolder, K::Text, "", 84, 129, 190, 14},
    {kIdCfgResultEdit, K::Button, "Edit", 280, 128, 40, 15},
    {kIdCfgAutoStart, K::CheckBox, "Auto Start at Device Plug In", 10, 152, 140, 12},
    {kIdCfgPeriodic, K::CheckBox, "Detect Device Per", 22, 168, 80, 12},
    {kIdCfgPeriod, K::Edit, "", 104, 167, 20, 13},
    {kIdCfgPeriodUnit, K::Text, "(S)", 128, 169, 16, 10},
    {kIdCfgOk, K::Button, "&OK", 210, 188, 50, 16},
    {kIdCfgCancel, K::Button, "&Cancel", 270, 188, 50, 16},
};

// The page has no caption and the size of the other 491 by 230 pages, while the configuration
// dialog has a title of its own. Its widest rows end at 320, which leaves a margin of 10.
constexpr DialogTemplate kTemplates[] = {
    {kDlgProc, "", 491, 230, "Tahoma", 9, kProcess},
    {kDlgProcCfg, " Process Config Setting", 330, 212, "Tahoma", 9, kConfig},
};
}  // namespace

// Page and configuration dialog come as one list; an entry is told apart by its dialog id, not by
// its position.
std::span<const DialogTemplate> processTemplates() {
    return kTemplates;
}

}  // namespace kv::res
