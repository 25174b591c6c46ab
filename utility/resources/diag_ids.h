// Resource numbers of the Diagnostic page and its tools: dialog templates, controls and
// pictures.
#pragma once

namespace kv::res {

// Dialog templates.
inline constexpr int kDlgScan = 110;         // open/short panel
inline constexpr int kDlgLog = 111;          // batch dialog
inline constexpr int kDlgNoise = 113;        // noise level panel
inline constexpr int kDlgShow = 114;         // 3D view window
inline constexpr int kDlgFactoryBase = 115;  // environment reference panel
inline constexpr int kDlgBuild = 199;        // environment reference builder windows

// The page's tool buttons.
inline constexpr int kIdOpenShortTool = 420;
inline constexpr int kIdNoiseTool = 421;
inline constexpr int kIdThreeDTool = 422;
inline constexpr int kIdReferenceTool = 423;

// Both test panels.
inline constexpr int kIdTestStart = 1100;
inline constexpr int kIdTestCancel = 1101;
inline constexpr int kIdTestSave = 1102;
inline constexpr int kIdSelectFolder = 1103;
inline constexpr int kIdTestProgress = 1300;
// Open/short panel.
inline constexpr int kIdMessageList = 1310;
inline constexpr int kIdStartPicture = 1050;  // 1050 .. 1053: START, CANCEL, PASS, FAIL
inline constexpr int kIdPassCount = 1200;
inline constexpr int kIdFailCount = 1201;
// Noise panel.
inline constexpr int kIdLevelPicture = 1202;
inline constexpr int kIdPercentText = 1203;
inline constexpr int kIdPatternList = 502;
inline constexpr int kIdLevelLegend = 1009;

// Environment reference panel.
inline constexpr int kIdReferenceStart = 420;
inline constexpr int kIdReferenceSaveLog = 421;
inline constexpr int kIdReferenceCaution = 363;
inline constexpr int kIdReferenceResult = 364;
inline constexpr int kIdReferenceStatus = 365;
inline constexpr int kIdReferencePicture = 318;
inline constexpr int kIdReferenceVersionGroup = 340;
inline constexpr int kIdReferenceVersion = 362;
// Builder windows.
inline constexpr int kIdBuildYes = 450;
inline constexpr int kIdBuildNo = 451;

// Batch dialog.
inline constexpr int kIdLogOk = 1;
inline constexpr int kIdLogCancel = 1101;
inline constexpr int kIdLogModel = 1400;
inline constexpr int kIdLogBatch1 = 1401;
inline constexpr int kIdLogBatch2 = 1402;
inline constexpr int kIdLogDate = 1403;

// Pictures.
inline constexpr int kBmpStart = 1000;       // 1000 .. 1003: START, CANCEL, PASS, FAIL labels
inline constexpr int kBmpLevelGreat = 1004;  // 1004 .. 1008: GREAT, GOOD, OK, POOR, BAD
inline constexpr int kBmpLevelTable = 1009;
inline constexpr int kBmpPatternWhite = 1010;  // 1010 .. 1012: white, black, checkerboard
// PASS and FAIL of the environment reference panel (the process list's pictures).
inline constexpr int kBmpReferencePass = 222;
inline constexpr int kBmpReferenceFail = 223;

}  // namespace kv::res
