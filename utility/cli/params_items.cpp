/*
 * Turns a raw group record into printable rows and brings the controller's groups into the context
 * for the commands that work on them. itemRows walks the group's layout and views each slot in
 * place, while readParameterState connects, refuses controllers without groups and then reads them
 * all.
 */
#include "params_items.h"

#include "cli_prompts.h"
#include "file_exits.h"
#include "kv_parameter_layout.hpp"
#include "parameter_device.h"
#include "parameter_sequences/group_sequences.h"
#include "parameters/item_names.h"
#include "parameters/item_view.h"

namespace qtx {

std::vector<ItemRow> itemRows(int group, const uint8_t* record, uint8_t featureByte3) {
    std::vector<ItemRow> rows;
    const kv::params::GroupLayout* layout = kv::params::layoutOf(group);
    // A group number without a layout gives no rows, the same result as a record with no supported
    // item.
    if (!layout) return rows;
    for (const auto& slot : layout->items) {
        // Read only: the view's writing side is never used here.
        const kv::params::ItemView item(const_cast<uint8_t*>(record) + slot.offset, slot.kind);
        if (!item.supported()) continue;
        rows.push_back({group, slot.item, kv::params::itemFullName(group, slot.item),
                        std::string(kv::params::itemUnit(group, slot.item, featureByte3)),
                        item.value(), item.upperLimit(), item.deviceValue(), item.defaultValue()});
    }
    return rows;
}

bool readParameterState(Context& context, const Args& args, int& exitCode) {
    if (!openParameterController(context, exitCode)) return false;
    const auto& access = context.access();
    // This test comes before the read, so such a controller gets its own exit code and not a
    // device error.
    if (access.facts.lyra || inBootLoader(access)) {
        exitCode = fail(kParamUnsupported, "the controller offers no parameter groups");
        return false;
    }
    CliPrompts prompts(args);
    if (!kv::params::ReadAllGroups(access, prompts)) {
        exitCode = fail(kDeviceError, "the controller's parameter groups could not be read");
        return false;
    }
    return true;
}

}  // namespace qtx
