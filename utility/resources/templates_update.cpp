// The Field Update page.
#include "dialog_templates.h"
#include "resource_ids.h"

namespace kv::res {
namespace {
using K = ControlKind;

// Texts, result picture and progress bar share the right edge at 465. The result line stops at
// 415, 10 units before the picture, so a longer line would run into it.
constexpr ControlTemplate kUpdate[] = {
    {kIdLoadFirmware, K::LargeButton, "Load\nFirmware", 20, 20, 90, 40},
    {kIdFileVersion, K::Text, "KV File Version :", 125, 24, 340, 14},
    {kIdSlaveFileVersion, K::Text, "KV File Version :", 125, 42, 340, 14, 0, true},
    {kIdUpdate, K::LargeButton, "Update", 20, 75, 90, 40},
    {kIdResultLine, K::Text, " Result :", 125, 88, 290, 14},
    {kIdResultPicture, K::Picture, "", 425, 75, 40, 40, kBmpFailure, true},
    {kIdUpdateProgress, K::Progress, "", 20, 135, 445, 14},
};

constexpr DialogTemplate kTemplates[] = {
    {kDlgUpdate, "", 491, 230, "Tahoma", 9, kUpdate},
};
}  // namespace

// The span covers a static table and can be kept for the whole run.
std::span<const DialogTemplate> updateTemplates() {
    return kTemplates;
}

}  // namespace kv::res
