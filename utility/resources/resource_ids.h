// Resource numbers of the program's shell: dialog templates, controls, string texts,
// menus, pictures and icons. Every control carries its number as object name "id<N>".
#pragma once

#include "kv_version.h"

namespace kv::res {

// Dialog templates.
inline constexpr int kDlgMain = 101;
inline constexpr int kDlgUpdate = 103;
inline constexpr int kDlgPara = 104;
inline constexpr int kDlgDiag = 105;
inline constexpr int kDlgDebug = 106;
// The configuration dialog that belongs to this page, 116, is declared in process_ids.h.
inline constexpr int kDlgProc = 108;
inline constexpr int kDlgAbout = 109;
inline constexpr int kDlgAbnMsg = 196;
inline constexpr int kDlgTip = 197;

// Main window: status panel.
inline constexpr int kIdHostText = 300;
inline constexpr int kIdPortText = 301;
inline constexpr int kIdPanelText = 302;
inline constexpr int kIdMasterGroup = 303;
// Base of a run: the group of slave index i is 304 + i, for i from 0 to 3. 308 is already the
// master text, so the run cannot grow.
inline constexpr int kIdSlaveGroup1 = 304;  // 304..307
inline constexpr int kIdMasterText = 308;
// Runs parallel to the groups, so index 2 pairs group 306 with text 311. The logo at 313 ends the
// run.
inline constexpr int kIdSlaveText1 = 309;  // 309..312
inline constexpr int kIdLogo = 313;

// Main window: the large buttons.
inline constexpr int kIdDraw = 401;
inline constexpr int kIdRefresh = 402;
// The button numbers have to keep the order of the pages: kIdProcessList, 407, stands for page
// index 4.
inline constexpr int kIdDiagnostic = 403;  // page buttons 403..408 = 403 + page index
inline constexpr int kIdParameters = 404;
inline constexpr int kIdFieldUpdate = 405;
inline constexpr int kIdDebug = 406;
inline constexpr int kIdProcessList = 407;
inline constexpr int kIdInformation = 408;

// Pages: large buttons from 420 upward.
inline constexpr int kIdFirstLargeButton = 420;

// Information page.
inline constexpr int kIdOpenFolder = 420;
inline constexpr int kIdAppVersion = 314;
inline constexpr int kIdF6Group = 340;
inline constexpr int kIdF6Version = 319;

// Field Update page.
inline constexpr int kIdResultLine = 315;
inline constexpr int kIdFileVersion = 316;
inline constexpr int kIdSlaveFileVersion = 317;
inline constexpr int kIdResultPicture = 318;
// 420 and the numbers after it start again on each page that has large buttons, so they are unique
// within a page and not across the program.
inline constexpr int kIdLoadFirmware = 420;
inline constexpr int kIdUpdate = 421;
inline constexpr int kIdUpdateProgress = 500;

// Debug page.
inline constexpr int kIdResetPanel = 420;
inline constexpr int kIdLogInfo = 421;
inline constexpr int kIdNotification = 422;
inline constexpr int kIdEventHalt = 423;
inline constexpr int kIdParameterList = 424;
inline constexpr int kIdSendCommand = 425;
inline constexpr int kIdLogNoise = 426;
// Outside the run of 420 to 426 but still above kIdFirstLargeButton, and laid out as a large
// button like the others.
inline constexpr int kIdTouchAndHalt = 439;

// Touch-disabled warning.
inline constexpr int kIdAbnHeadline = 350;
inline constexpr int kIdAbnHint = 351;
inline constexpr int kIdAbnPicture = 352;
inline constexpr int kIdAbnState = 353;
inline constexpr int kIdAbnOk = 440;
inline constexpr int kIdAbnOkMessage = 441;

// Draw test window's menu.
inline constexpr int kMenuDraw = 550;
inline constexpr int kIdDrawClear = 560;
inline constexpr int kIdDrawModeTouch = 561;
inline constexpr int kIdDrawModeDraw = 562;
inline constexpr int kIdDrawExit = 563;
inline constexpr int kIdDrawSampleRate = 564;
inline constexpr int kIdDrawFullScreen = 565;

// Tray menu.
inline constexpr int kMenuTray = 551;
inline constexpr int kIdTrayRestore = 570;
// The tray entries have numbers of their own, apart from the Debug page's buttons of the same
// names, 420 to 422.
inline constexpr int kIdTrayResetPanel = 571;
inline constexpr int kIdTrayLogInfo = 572;
inline constexpr int kIdTrayNotification = 573;
inline constexpr int kIdTrayExit = 574;
inline constexpr int kIdTrayVersion = 575;

// Pictures and icons.
inline constexpr int kBmpLogo = 200;
inline constexpr int kBmpLogoOld = 201;
inline constexpr int kBmpFailure = 202;
inline constexpr int kBmpSuccess = 203;
// This and kBmpOff are drawn in pictures_params.cpp as two-cell switches; kBmpOff is also the
// starting picture of two Debug page buttons.
inline constexpr int kBmpOn = 204;
inline constexpr int kBmpOff = 205;
inline constexpr int kBmpWarning = 217;
inline constexpr int kBmpWarningOld = 218;
inline constexpr int kIconMain = 100;
inline constexpr int kIconTouchEnabled = 125;
inline constexpr int kIconTouchDisabled = 126;
inline constexpr int kIconSmall = 250;

// String texts of the shell.
inline constexpr int kStrAbnHeadline = 751;
// The texts for these ids are split between strings_shell.cpp and strings_debug.cpp. An id added
// here without an entry in a section makes loadString return an empty string.
inline constexpr int kStrAbnCaption = 753;
inline constexpr int kStrAbnHint = 754;
inline constexpr int kStrLogWait = 755;
inline constexpr int kStrLogFinish = 756;
inline constexpr int kStrResetCaption = 757;
inline constexpr int kStrResetQuestion = 758;
inline constexpr int kStrResetFinish = 759;
inline constexpr int kStrResetHint = 760;
inline constexpr int kStrLogHint = 761;
inline constexpr int kStrNotificationHint = 762;

// The application version shown everywhere in the program: the project's version.
inline constexpr int kAppVersionMajor = KV_VERSION_MAJOR;
inline constexpr int kAppVersionMinor = KV_VERSION_MINOR;
inline constexpr int kAppVersionPatch = KV_VERSION_PATCH;

}  // namespace kv::res
