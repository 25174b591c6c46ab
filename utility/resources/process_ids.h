// Resource numbers of the Process List page (dialog 108) and the process configuration
// dialog (dialog 116).
#pragma once

namespace kv::res {

// Only the configuration dialog's number is declared here; the page's own number, 108, is kDlgProc
// in resource_ids.h.
inline constexpr int kDlgProcCfg = 116;

// Process List page.
inline constexpr int kIdLoadSetting = 420;
// Numbers from 420 upward are used again by other pages, so a control id identifies a control only
// together with its dialog.
inline constexpr int kIdNewSetting = 421;
inline constexpr int kIdStartProcess = 422;
inline constexpr int kIdFirmwareSwitch = 423;
inline constexpr int kIdParameterSwitch = 424;
inline constexpr int kIdTestSwitch = 425;
inline constexpr int kIdLoadKvf = 426;
inline constexpr int kIdReloadSwitch = 427;
inline constexpr int kIdSaveTestResult = 428;
inline constexpr int kIdLoadParameterFile = 429;
inline constexpr int kIdProcFileVersion = 316;
inline constexpr int kIdProcSlaveFileVersion = 317;
inline constexpr int kIdAutoStart = 470;
inline constexpr int kIdPeriodic = 471;
// 472 means auto save on this page but the firmware control in the configuration dialog, where
// auto save is 475. Take the constant that belongs to the dialog at hand.
inline constexpr int kIdAutoSave = 472;
inline constexpr int kIdPeriod = 520;
inline constexpr int kIdPeriodUnit = 320;
inline constexpr int kIdStateList = 1310;
inline constexpr int kIdProcessProgress = 500;
inline constexpr int kIdProcessPicture = 1052;

// Process configuration dialog.
inline constexpr int kIdCfgFirmware = 472;
// 320 is the period unit on the Process List page; in this dialog the unit is 323.
inline constexpr int kIdCfgFirmwarePath = 320;
inline constexpr int kIdCfgFirmwareEdit = 450;
inline constexpr int kIdCfgParameters = 473;
inline constexpr int kIdCfgUseFile = 460;
inline constexpr int kIdCfgReload = 461;
inline constexpr int kIdCfgParameterPath = 321;
inline constexpr int kIdCfgParameterEdit = 451;
inline constexpr int kIdCfgTest = 474;
inline constexpr int kIdCfgAutoSave = 475;
inline constexpr int kIdCfgBatch = 1401;
inline constexpr int kIdCfgResultFolder = 322;
inline constexpr int kIdCfgResultEdit = 452;
inline constexpr int kIdCfgAutoStart = 470;
inline constexpr int kIdCfgPeriodic = 471;
inline constexpr int kIdCfgPeriod = 520;
inline constexpr int kIdCfgPeriodUnit = 323;
inline constexpr int kIdCfgOk = 1;
inline constexpr int kIdCfgCancel = 453;

// Pictures: the result of a run, and the three unlabelled buttons.
inline constexpr int kBmpProcessPass = 222;
// A new picture number also needs a case in both switches of pictures_process.cpp, or it is not
// recognised there.
inline constexpr int kBmpProcessFail = 223;
inline constexpr int kBmpLoadSetting = 240;
inline constexpr int kBmpNewSetting = 241;
inline constexpr int kBmpStartProcess = 242;

}  // namespace kv::res
