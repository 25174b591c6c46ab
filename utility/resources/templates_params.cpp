// The Parameters page and its tab pages.
#include "dialog_templates.h"
#include "param_ids.h"
#include "resource_ids.h"

namespace kv::res {
namespace {
using K = ControlKind;

// A label of one line.
constexpr ControlTemplate L(const char* text, int x, int y, int w = 110, int id = 0,
                            bool hidden = false) {
    // The 0 after the height is the picture field, which has to be filled to reach the hidden
    // flag. Labels have id 0 unless code must reach them.
    return {id, K::Text, text, x, y, w, 10, 0, hidden};
}
// A numeric field with a range.
constexpr ControlTemplate E(int id, int x, int y, int w = 30, bool hidden = false) {
    return {id, K::TipEdit, "", x, y, w, 12, 0, hidden};
}
// The id comes first here, but in the label and group helpers it comes late, so that plain ones
// can leave it out.
constexpr ControlTemplate B(int id, const char* text, int x, int y, int w = 75) {
    return {id, K::TipButton, text, x, y, w, 16};
}
// Without a picture argument a switch starts as two grey cells, showing neither ON nor OFF until a
// picture is set.
constexpr ControlTemplate S(int id, int x, int y, int picture = kBmpSwitchUnavailable) {
    return {id, K::TipPicture, "", x, y, 60, 18, picture};
}
// Takes its size in full, since frames share no common width or height.
constexpr ControlTemplate G(const char* text, int x, int y, int w, int h, int id = 0) {
    return {id, K::Group, text, x, y, w, h};
}
constexpr ControlTemplate T(int id, int x, int y, int w = 60) {
    return {id, K::CentredText, "", x, y, w, 10};
}

// The four buttons are 110 wide at a step of 120, below the tab control, which ends at 188.
constexpr ControlTemplate kPara[] = {
    {kIdParaTabs, K::Tab, "", 2, 2, 485, 186},
    {kIdApply, K::LargeButton, "Apply", 10, 192, 110, 28},
    {kIdImport, K::LargeButton, "Import Parameters", 130, 192, 110, 28},
    {kIdExport, K::LargeButton, "Export Parameters", 250, 192, 110, 28},
    {kIdReloadDefault, K::LargeButton, "Reload\nDefault Parameters", 370, 192, 110, 28},
};

// The plain numbers from 320, 330, 450, 460, 504, 510 and 520 upward are used again on the other
// tab pages with other meanings, so a control has to be looked up within its own page.
constexpr ControlTemplate kHostIF[] = {
    {kIdChangeInterface, K::CheckBox, "  Change Interface", 15, 10, 120, 12},
    {460, K::Radio, "Auto Detect", 30, 28, 100, 12},
    {461, K::Radio, "USB", 30, 44, 100, 12},
    {462, K::Radio, "RS232 / UART", 30, 60, 100, 12},
    {463, K::Radio, "I2C", 30, 76, 100, 12},
    L("I2C Address :   0x", 150, 78, 78),
    {520, K::TipHexEdit, "", 230, 76, 22, 12},
    G("", 280, 5, 190, 40, kIdGroup340),
    L("Baud Rate:", 290, 20, 48, kIdStatic0),
    {kIdList0, K::Combo, "", 340, 18, 80, 14},
};

// The labels and the frame of the pin counts have ids, 330 to 336, unlike the two labels above
// them, so that code can address them.
constexpr ControlTemplate kPanel[] = {
    L("Panel Size :", 15, 12, 60),
    {kIdList0, K::Combo, "", 80, 10, 170, 14},
    L("Cover Lens :", 15, 34, 60),
    {kIdList1, K::Combo, "", 80, 32, 170, 14},
    // Pin counts.
    G("Pin Counts", 5, 50, 470, 90, 336),
    L("Skip Sensor :", 15, 64, 70, 330),
    E(520, 90, 62),
    L("Skip Driver :", 15, 82, 70, 331),
    E(521, 90, 80),
    L("Used Sensor :", 15, 100, 70, 332),
    E(522, 90, 98),
    L("Used Driver :", 15, 118, 70, 333),
    E(523, 90, 116),
    {320, K::Text, "", 150, 64, 120, 10},
    {321, K::Text, "", 150, 82, 120, 10},
    L("Unused Sensor :", 290, 64, 70, 334),
    {322, K::Text, "", 365, 64, 40, 10},
    L("Unused Driver :", 290, 82, 70, 335),
    {323, K::Text, "", 365, 82, 40, 10},
};

// 450, 504 and 451 are a button, a slider and a button on one line, with 320 below it for the
// current level. Field 521 begins hidden; its width of 30 is written out only because the hidden
// flag follows it. The factors beside the fields are plain labels: a debouncing of 5 reads as 10
// ms.
constexpr ControlTemplate kFinger[] = {
    G("Sensitivity", 5, 3, 470, 55),
    B(450, "Insensitive ( - )", 12, 17, 80),
    {504, K::TipSlider, "", 97, 15, 280, 20},
    B(451, "( + ) Sensitive", 383, 17, 85),
    G("Now Level", 202, 34, 76, 21),
    T(320, 210, 43),
    L("Max contact number :", 15, 67, 105),
    E(520, 122, 65),
    E(521, 122, 145, 30, true),
    L("Window lock (slow) :", 15, 87, 105),
    E(522, 122, 85),
    {321, K::Text, "", 156, 87, 70, 10},
    L("Fast motion threshold :", 15, 107, 105),
    E(523, 122, 105),
    {322, K::Text, "", 156, 107, 70, 10},
    L("Window lock (post) :", 15, 127, 105, 330),
    E(524, 122, 125),
    L("Down debouncing :", 250, 67, 105),
    E(525, 357, 65),
    L("* 2ms", 391, 67, 60),
    L("Up debouncing :", 250, 87, 105),
    E(526, 357, 85),
    L("* 2ms", 391, 87, 60),
    L("Sample rate limit :", 250, 107, 105),
    E(527, 357, 105),
    L("* 1ms", 391, 107, 60),
};

// Palm size is entered in steps of 85 mm^2 according to its label, so 3 reads as 255 mm^2. Picture
// 512 shows the palm on the edge and 513 the palm in the middle of the panel.
constexpr ControlTemplate kPalm[] = {
    L("Palm Rejection :", 15, 12, 100),
    S(510, 120, 8),
    L("Palm on edge enable :", 15, 34, 100),
    S(511, 120, 30),
    L("Palm size :", 15, 62, 115),
    E(520, 132, 60),
    L("* 85mm^2", 166, 62, 60),
    L("Disable range near palm :", 15, 82, 115),
    E(521, 132, 80),
    L("* 6.5mm", 166, 82, 60),
    L("Palm-Up debouncing :", 15, 102, 115),
    E(522, 132, 100),
    L("* 2ms", 166, 102, 60),
    {512, K::Picture, "", 245, 8, 110, 80, kBmpPalmEdge},
    {513, K::Picture, "", 362, 8, 110, 80, kBmpPalmArea},
};

// The label beside field 521 gives its unit, so a delay of 20 reads as 2 seconds; the two counts
// have no unit.
constexpr ControlTemplate kBase[] = {
    G("Base Update Pattern", 5, 3, 470, 38),
    L("Update driver number :", 15, 21, 125),
    E(520, 145, 19),
    G("Keep Base Update (KBU)", 5, 48, 470, 82),
    L("Start update delay time :", 15, 66, 125),
    E(521, 145, 64),
    L("* 100ms", 179, 66, 60),
    L("Inactive update delay count :", 15, 86, 125),
    E(522, 145, 84),
    L("Active update delay count :", 15, 106, 125),
    E(523, 145, 104),
};

// The three wide cells start with their grey pictures, and are written out because the switch
// helper is fixed at 60 x 18. The second slider, 505, has its own buttons, kIdMinus2 and kIdPlus2,
// as 450 and 451 belong to slider 504. Their signs are full-width characters, so the file's
// encoding has to be kept.
constexpr ControlTemplate kWater[] = {
    G("Water Solution Switch", 5, 3, 470, 40),
    {510, K::TipPicture, "", 15, 16, 140, 20, kBmpOffGrey},
    {511, K::TipPicture, "", 165, 16, 140, 20, kBmpWaterDetectGrey},
    {512, K::TipPicture, "", 315, 16, 150, 20, kBmpWaterPerformanceGrey},
    L("Lock 1 contact swtich :", 15, 54, 100),
    S(513, 120, 50),
    G("Performance / Reliability ", 5, 72, 230, 52),
    B(450, "Performance", 10, 88, 55),
    {504, K::TipSlider, "", 68, 86, 105, 20},
    B(451, "Reliability ", 176, 88, 55),
    T(320, 90, 108),
    G("Negative Signal Adjustment", 245, 72, 230, 52, kIdGroup340),
    {kIdMinus2, K::Button, "Negative (－)", 250, 88, 55, 16},
    {505, K::Slider, "", 308, 86, 105, 20},
    {kIdPlus2, K::Button, "(＋) Postive", 416, 88, 55, 16},
    G("", 330, 104, 60, 18, kIdGroup341),
    T(321, 335, 109, 50),
    L("Negative signal threshold :", 15, 134, 120),
    E(520, 140, 132),
    L("Negative signal count :", 15, 152, 120),
    E(521, 140, 150),
};

// The frame and labels of the frequency hopping block have ids 330 to 332, so code can address the
// whole block, fields 520 and 521 included.
constexpr ControlTemplate kNoise[] = {
    G("Low Pass Filter", 5, 3, 470, 55),
    B(450, "Strong", 12, 20, 60),
    {504, K::TipSlider, "", 77, 18, 320, 20},
    B(451, "Weak", 402, 20, 65),
    G("Now Setting :", 100, 62, 110, 24),
    T(320, 105, 73, 100),
    G("Default Value :", 260, 62, 110, 24),
    T(321, 265, 73, 100),
    G("Frequency Hopping", 5, 95, 470, 55, 330),
    L("Noise threshold :", 15, 112, 130, 331),
    E(520, 150, 110),
    L("Precedence of current mode :", 15, 130, 130, 332),
    E(521, 150, 128),
};

constexpr ControlTemplate kCoord[] = {
    G("Touch Panel Orientation", 5, 3, 230, 90),
    {460, K::Radio, "Landscape", 12, 18, 105, 12},
    {461, K::Radio, "Portrait", 12, 34, 105, 12},
    {462, K::Radio, "Landscape (Flipped)", 12, 50, 105, 12},
    {463, K::Radio, "Portrait (Flipped)", 12, 66, 105, 12},
    {512, K::Picture, "", 125, 14, 104, 74, kBmpOrientation0},
    G("Calibration : Adjust the touch panel active area.", 5, 97, 230, 71),
    {450, K::Button, "Calibration", 12, 111, 60, 18},
    L("Inward : 2 ~ 5%", 78, 116, 70),
    E(524, 150, 114, 16),
    G("X Coordinate", 12, 133, 105, 31),
    // Each value starts a blank's width after its label, whatever the label's width.
    L("Min :", 16, 146, 20),
    {330, K::Text, "", 40, 146, 24, 10},
    E(520, 40, 144, 24),
    L("Max :", 66, 146, 22),
    {331, K::Text, "", 91, 146, 24, 10},
    E(521, 91, 144, 24),
    G("Y Coordinate", 122, 133, 105, 31),
    L("Min :", 126, 146, 20),
    {332, K::Text, "", 150, 146, 24, 10},
    E(522, 150, 144, 24),
    L("Max :", 176, 146, 22),
    {333, K::Text, "", 201, 146, 24, 10},
    E(523, 201, 144, 24),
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

// Here 451 is the decrease button on the left and 450 the increase button on the right, the
// reverse of the Driver IC table below, so the direction cannot be taken from the number alone.
constexpr ControlTemplate kPower[] = {
    L("Sleep Mode :", 15, 12, 90),
    S(510, 110, 8),
    L("Idle Mode :", 15, 34, 90),
    S(511, 110, 30),
    G("Idle Mode Setting", 5, 55, 470, 100),
    G("Scan Interval", 12, 66, 320, 50),
    B(451, "Decrease ( - )", 20, 84, 70),
    T(320, 100, 87, 60),
    B(450, "( + ) Increase", 170, 84, 70),
    L("Min :", 255, 80, 25),
    {321, K::Text, "", 280, 80, 45, 10},
    L("Max :", 255, 96, 25),
    {322, K::Text, "", 280, 96, 45, 10},
    L("Delay :", 20, 128, 40),
    E(520, 62, 126),
    L("Second", 97, 128, 40),
};

// The switches are not in numeric order: 512 comes before 511. The last two rows also give their
// labels ids, 330 and 331, so a label can be handled along with its switch.
constexpr ControlTemplate kMisc[] = {
    L("WatchDog :", 15, 12, 110),
    S(510, 130, 8),
    L("Event Notify :", 15, 34, 110),
    S(512, 130, 30),
    L("Base Update :", 15, 56, 110, 330),
    S(511, 130, 52),
    L("USB Keep Remote Wakeup :", 15, 78, 110, 331),
    S(513, 130, 74),
};

// Two value rows of the same form: 450 and 451 change the value shown in 320, and kIdMinus2 and
// kIdPlus2 the one in 321. Only the first row has limit texts, 322 and 323. The second row's label
// is the frame itself, which has id 330.
constexpr ControlTemplate kDrvIC[] = {
    G("High Voltage", 5, 3, 470, 50),
    B(450, "Decrease ( - )", 15, 22, 70),
    T(320, 95, 25, 60),
    B(451, "( + ) Increase", 165, 22, 70),
    L("Min :", 260, 18, 25),
    {322, K::Text, "", 285, 18, 45, 10},
    L("Max :", 260, 32, 25),
    {323, K::Text, "", 285, 32, 45, 10},
    G("Max. Current", 5, 60, 470, 45, 330),
    {kIdMinus2, K::Button, "Decrease ( - )", 15, 78, 70, 16},
    T(321, 95, 81, 60),
    {kIdPlus2, K::Button, "( + ) Increase", 165, 78, 70, 16},
};

// The tab pages share one size of 482 x 215, but the tab control in kPara is only 186 high. The
// controls therefore stay high up, the lowest ending at 168 on the coordinate page; a new control
// further down could be cut off.
constexpr DialogTemplate kTemplates[] = {
    {kDlgPara, "", 489, 224, "Tahoma", 9, kPara},
    {kDlgHostIF, "", 482, 215, "Tahoma", 9, kHostIF},
    {kDlgPanel, "", 482, 215, "Tahoma", 9, kPanel},
    {kDlgFinger, "", 482, 215, "Tahoma", 9, kFinger},
    {kDlgPalm, "", 482, 215, "Tahoma", 9, kPalm},
    {kDlgBase, "", 482, 215, "Tahoma", 9, kBase},
    {kDlgWater, "", 482, 215, "Tahoma", 9, kWater},
    {kDlgNoise, "", 482, 215, "Tahoma", 9, kNoise},
    {kDlgCoord, "", 482, 215, "Tahoma", 9, kCoord},
    {kDlgPower, "", 482, 215, "Tahoma", 9, kPower},
    {kDlgMisc, "", 482, 215, "Tahoma", 9, kMisc},
    {kDlgDrvIC, "", 482, 215, "Tahoma", 9, kDrvIC},
};
}  // namespace

// The returned span and the control lists inside it refer to constant arrays, so they stay valid
// while the program runs.
std::span<const DialogTemplate> paramTemplates() {
    return kTemplates;
}

}  // namespace kv::res
