// Texts of the Debug page.
#include "resource_ids.h"
#include "string_table.h"

namespace kv::res {
namespace {
// Adjacent literals are joined without a separator, so each continued line needs its own trailing
// space. The order of the entries is free, as the lookup compares ids one by one.
constexpr StringEntry kDebug[] = {
    {kStrResetQuestion, "Do you want to reset touch panel?"},
    {kStrResetHint,
     "May help resolve some touch malfunction issues when being affected by environmental "
     "changes such as temperature, water, or noise."},
    {kStrLogHint, "Will save firmware information to file."},
    {kStrNotificationHint,
     "When firmware is using \"Water Detection\" mode and detects water on touch panel "
     "surface, touch will be disabled and warning dialog box appeared within several seconds."},
};
}  // namespace

// The span refers to a constant array that lives as long as the program, so its text pointers stay
// valid.
std::span<const StringEntry> debugStrings() {
    return kDebug;
}

}  // namespace kv::res
