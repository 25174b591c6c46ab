// Pages that have no controls of their own yet. A page that gets its controls moves its
// template into its own section.
#include "dialog_templates.h"
#include "resource_ids.h"

namespace kv::res {
namespace {
constexpr DialogTemplate kPages[] = {
    {kDlgDiag, "", 491, 230, "Tahoma", 9, {}},
};
}  // namespace

std::span<const DialogTemplate> pageTemplates() {
    return kPages;
}

}  // namespace kv::res
