// The earlier generation's tab pages of the Parameters page (dialogs 180..185): reduced
// forms of the current pages, with the same control ids for the same roles.
#include "dialog_templates.h"
#include "param_ids.h"
#include "resource_ids.h"

namespace kv::res {
namespace {
using K = ControlKind;

// The id is 0, as on other fixed captions here, so a label made this way can't be told from its
// neighbours by id. The height is fixed at 10.
constexpr ControlTemplate L(const char* text, int x, int y, int w = 110) {
    return {0, K::Text, text, x, y, w, 10};
}
// The id comes last and defaults to 0, unlike in the struct, where it is the first field. Pass one
// for a frame that must be found by id, as with kIdGroup340.
constexpr ControlTemplate G(const char* text, int x, int y, int w, int h, int id = 0) {
    return {id, K::Group, text, x, y, w, h};
}
constexpr ControlTemplate T(int id, int x, int y, int w = 60) {
    return {id, K::CentredText, "", x, y, w, 10};
}
constexpr ControlTemplate B(int id, const char* text, int x, int y, int w = 75) {
    return {id, K::TipButton, text, x, y, w, 16};
}

// Ids 460 to 463 come back in kOldCoord as orientation choices. An id is therefore unique within
// one page only, and a lookup has to start from the page it means.
constexpr ControlTemplate kOldHostIF[] = {
    {kIdChangeInterface, K::CheckBox, "  Change Interface", 15, 10, 120, 12},
    {460, K::Radio, "Auto Detect", 30, 28, 100, 12},
    {461, K::Radio, "USB", 30, 44, 100, 12},
    {462, K::Radio, "RS232 / UART", 30, 60, 100, 12},
    {463, K::Radio, "I2C", 30, 76, 100, 12},
};

constexpr ControlTemplate kOldPanel[] = {
    L("Panel Size :", 15, 12, 60),
    {kIdList0, K::Combo, "", 80, 10, 170, 14},
    L("Cover Lens :", 15, 34, 60),
    {kIdList1, K::Combo, "", 80, 32, 170, 14},
};

// The two buttons flank slider 504 on one row: 12 to 92, then 97 to 377, then 383 to 468, all
// inside the frame that ends at 475. The "Now Level" frame lies within the "Sensitivity" frame,
// whose bottom edge is 58, so moving one means moving the other.
constexpr ControlTemplate kOldFinger[] = {
    G("Sensitivity", 5, 3, 470, 55, kIdGroup340),
    B(450, "Insensitive ( - )", 12, 17, 80),
    {504, K::TipSlider, "", 97, 15, 280, 20},
    B(451, "( + ) Sensitive", 383, 17, 85),
    G("Now Level", 202, 34, 76, 21, kIdGroup341),
    T(320, 210, 43),
    G("Touch Points", 5, 62, 230, 36),
    L("Max contact number :", 15, 78, 105),
    {520, K::TipEdit, "", 122, 76, 30, 12},
};

// All three pictures start with their grey bitmaps.
constexpr ControlTemplate kOldWater[] = {
    G("Water Solution Switch", 5, 3, 470, 40),
    {510, K::TipPicture, "", 15, 16, 140, 20, kBmpOffGrey},
    {511, K::TipPicture, "", 165, 16, 140, 20, kBmpWaterDetectGrey},
    {512, K::TipPicture, "", 315, 16, 150, 20, kBmpWaterPerformanceGrey},
};

// Shares ids 450, 451, 504 and 320 with kOldFinger, in the same roles of end buttons, slider and
// current value; 321 adds the default value.
constexpr ControlTemplate kOldNoise[] = {
    G("Low Pass Filter", 5, 3, 470, 55),      B(450, "Strong", 12, 20, 60),
    {504, K::TipSlider, "", 77, 18, 320, 20}, B(451, "Weak", 402, 20, 65),
    G("Now Setting :", 100, 62, 110, 24),     T(320, 105, 73, 100),
    G("Default Value :", 260, 62, 110, 24),   T(321, 265, 73, 100),
};

// Four sliders surround picture 510 and match its sides: 504 and 505 are 78 high like the picture,
// 506 and 507 are 120 wide. Texts 320 to 323 sit next to sliders 504 to 507 in the same order, so
// keep both runs of ids in step. Ids 510 to 512 are plain pictures here but tip pictures in
// kOldWater.
constexpr ControlTemplate kOldCoord[] = {
    G("Touch Panel Orientation", 5, 3, 230, 90),
    {460, K::Radio, "Landscape", 12, 18, 105, 12},
    {461, K::Radio, "Portrait", 12, 34, 105, 12},
    {462, K::Radio, "Landscape (Flipped)", 12, 50, 105, 12},
    {463, K::Radio, "Portrait (Flipped)", 12, 66, 105, 12},
    {512, K::Picture, "", 125, 14, 104, 74, kBmpOrientation0},
    G("Edge Compensation", 240, 3, 235, 165, kIdGroup340),
    {510, K::Picture, "", 295, 42, 120, 78, kBmpEdgeSides},
    {511, K::Picture, "", 248, 135, 40, 28, kBmpEdgeCorners},
    {504, K::VerticalSlider, "", 275, 42, 14, 78},
    {505, K::VerticalSlider, "", 421, 42, 14, 78},
    {506, K::Slider, "", 295, 22, 120, 14},
    {507, K::Slider, "", 295, 124, 120, 14},
    T(320, 252, 76, 20),
    T(321, 440, 76, 20),
    T(322, 420, 24, 20),
    T(323, 420, 126, 20),
};

// The six pages share one size and font, so controls must stay within 482 by 215.
constexpr DialogTemplate kTemplates[] = {
    {kDlgOldHostIF, "", 482, 215, "Tahoma", 9, kOldHostIF},
    {kDlgOldPanel, "", 482, 215, "Tahoma", 9, kOldPanel},
    {kDlgOldFinger, "", 482, 215, "Tahoma", 9, kOldFinger},
    {kDlgOldWater, "", 482, 215, "Tahoma", 9, kOldWater},
    {kDlgOldNoise, "", 482, 215, "Tahoma", 9, kOldNoise},
    {kDlgOldCoord, "", 482, 215, "Tahoma", 9, kOldCoord},
};
}  // namespace

// The span refers to a constant table with static storage, so it stays valid for the whole run.
std::span<const DialogTemplate> earlierParamTemplates() {
    return kTemplates;
}

}  // namespace kv::res
