// The Debug page.
#include "dialog_templates.h"
#include "resource_ids.h"

namespace kv::res {
namespace {
using K = ControlKind;

constexpr ControlTemplate kDebug[] = {
    {kIdResetPanel, K::LargeButton, "Reset Touch Panel", 20, 20, 140, 40},
    {kIdLogInfo, K::LargeButton, "Log Current Device Information", 175, 20, 140, 40},
    {kIdNotification, K::LargeButton, "Show\nNotification", 330, 20, 140, 40, kBmpOff},
    {kIdTouchAndHalt, K::LargeButton, "Touch and Halt", 20, 75, 140, 40, kBmpOff},
    // Tools the page keeps hidden.
    {kIdEventHalt, K::LargeButton, "Event Halt", 175, 75, 140, 40},
    {kIdParameterList, K::LargeButton, "Parameter List", 330, 75, 140, 40},
    {kIdSendCommand, K::LargeButton, "Send\nCommand", 20, 130, 140, 40},
    {kIdLogNoise, K::LargeButton, "Log Noise Info", 175, 130, 140, 40},
};

constexpr DialogTemplate kTemplates[] = {
    {kDlgDebug, "", 491, 230, "Tahoma", 9, kDebug},
};
}  // namespace

std::span<const DialogTemplate> debugTemplates() {
    return kTemplates;
}

}  // namespace kv::res
