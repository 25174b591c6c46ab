// Resource numbers of the Parameters page and its tab pages: templates, controls, tab and
// hint strings, pictures.
#pragma once

namespace kv::res {

// The Parameters page (dialog 104).
inline constexpr int kIdApply = 420;
inline constexpr int kIdImport = 421;
inline constexpr int kIdExport = 422;
inline constexpr int kIdReloadDefault = 423;
inline constexpr int kIdParaTabs = 501;

// Tab pages: dialog 160 + index (current generation), 180 + index (earlier generation).
inline constexpr int kDlgHostIF = 160;
inline constexpr int kDlgPanel = 161;
inline constexpr int kDlgFinger = 162;
inline constexpr int kDlgPalm = 163;
inline constexpr int kDlgBase = 164;
inline constexpr int kDlgWater = 165;
inline constexpr int kDlgNoise = 167;
inline constexpr int kDlgCoord = 168;
inline constexpr int kDlgPower = 169;
inline constexpr int kDlgMisc = 172;
inline constexpr int kDlgDrvIC = 173;
inline constexpr int kDlgOldHostIF = 180;
inline constexpr int kDlgOldPanel = 181;
inline constexpr int kDlgOldFinger = 182;
inline constexpr int kDlgOldWater = 183;
inline constexpr int kDlgOldNoise = 184;
inline constexpr int kDlgOldCoord = 185;

// Controls the tab pages share by number.
inline constexpr int kIdStatic0 = 320;  // level and unit texts 320..
inline constexpr int kIdLabel0 = 330;   // labels 330..
inline constexpr int kIdGroup340 = 340;
inline constexpr int kIdGroup341 = 341;
inline constexpr int kIdMinus = 450;  // - button of the first level; + is 451
inline constexpr int kIdPlus = 451;
inline constexpr int kIdMinus2 = 452;  // the second level's buttons
inline constexpr int kIdPlus2 = 453;
inline constexpr int kIdRadio0 = 460;  // radios 460..463
inline constexpr int kIdChangeInterface = 470;
inline constexpr int kIdList0 = 502;
inline constexpr int kIdList1 = 503;
inline constexpr int kIdSlider0 = 504;  // sliders 504..507
inline constexpr int kIdSwitch0 = 510;  // switch pictures 510..
inline constexpr int kIdEdit0 = 520;    // edit fields 520..

// Tab texts.
inline constexpr int kStrCurrentTab0 = 600;
inline constexpr int kStrEarlierTab0 = 620;

// Pictures of the parameter pages.
inline constexpr int kBmpOffLit = 206;
inline constexpr int kBmpOffGrey = 207;
inline constexpr int kBmpWaterDetect = 208;
inline constexpr int kBmpWaterDetectGrey = 209;
inline constexpr int kBmpWaterPerformance = 210;
inline constexpr int kBmpWaterPerformanceGrey = 211;
inline constexpr int kBmpSwitchUnavailable = 213;
inline constexpr int kBmpPalmArea = 214;
inline constexpr int kBmpPalmEdge = 215;
inline constexpr int kBmpOrientation0 = 224;  // 224..227
inline constexpr int kBmpEdgeSides = 228;
inline constexpr int kBmpEdgeCorners = 229;

}  // namespace kv::res
