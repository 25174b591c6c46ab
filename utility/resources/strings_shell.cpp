// Texts of the touch-disabled warning and the tray.
#include "resource_ids.h"
#include "string_table.h"

namespace kv::res {
namespace {
// These texts are searched before those of the other sections. The reset question and hint are
// kept in strings_debug.cpp, while the caption and finish texts are here.
constexpr StringEntry kShell[] = {
    {kStrAbnHeadline, "Korvanta Device touch disabled at abnormal state."},
    {kStrAbnCaption, "QTXUtility : QTX Device Touch Disabled"},
    {kStrAbnHint, "Please remove palm or water."},
    {kStrLogWait, "QTXUtility : Write log. Please wait."},
    {kStrLogFinish, "QTXUtility : Write log finish."},
    {kStrResetCaption, "QTXUtility : Reset Touch Panel."},
    {kStrResetFinish, "Reset touch panel finish."},
};
}  // namespace

std::span<const StringEntry> shellStrings() { return kShell; }

}  // namespace kv::res
