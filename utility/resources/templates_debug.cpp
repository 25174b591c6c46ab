// The Debug page.
#include "dialog_templates.h"
#include "resource_ids.h"

namespace kv::res {
namespace {
using K = ControlKind;

// A row gives id, kind, text, x, y, width, height, then optionally a picture and a hidden flag.
// The last four rows do not set that flag, so the table alone does not hide them. Two columns of
// 215 start at 20 and 255, which leaves a gap of 20.
constexpr ControlTemplate kDebug[] = {
    {kIdResetPanel, K::LargeButton, "Reset Touch Panel", 20, 20, 215, 40},
    {kIdLogInfo, K::LargeButton, "Log Current Device Information", 255, 20, 215, 40},
    {kIdNotification, K::LargeButton, "Show\nNotification", 20, 75, 215, 40, kBmpOff},
    {kIdTouchAndHalt, K::LargeButton, "Touch and Halt", 255, 75, 215, 40, kBmpOff},
    // Tools the page keeps hidden.
    {kIdEventHalt, K::LargeButton, "Event Halt", 20, 130, 215, 40},
    {kIdParameterList, K::LargeButton, "Parameter List", 255, 130, 215, 40},
    {kIdSendCommand, K::LargeButton, "Send\nCommand", 20, 185, 215, 40},
    {kIdLogNoise, K::LargeButton, "Log Noise Info", 255, 185, 215, 40},
};

constexpr DialogTemplate kTemplates[] = {
    {kDlgDebug, "", 491, 230, "Tahoma", 9, kDebug},
};
}  // namespace

std::span<const DialogTemplate> debugTemplates() {
    return kTemplates;
}

}  // namespace kv::res
