// qtx params set GROUP.ITEM=VALUE ...: changes items on the controller by name or number,
// each checked against the controller's limits, written and stored as the Parameters page's
// Apply does, then read back and shown.
#include <cstdio>
#include <cstdlib>

#include "cli_prompts.h"
#include "command.h"
#include "file_exits.h"
#include "json.h"
#include "parameter_sequences/group_sequences.h"
#include "parameters/item_names.h"
#include "parameters/item_view.h"
#include "params_items.h"

namespace qtx {
namespace {

using namespace kv::params;

// Indexed by the result of ApplyAllGroups when that is not kApplied: 0 is the unlock, 1 the
// update, 2 the flush.
constexpr const char* kApplyFailures[3] = {"Parameter Update Unlock failed.",
                                           "Update Parameter to Device failed.",
                                           "Flush Parameter to Device failed."};

// Parsing sets the address, name and requested value. The range check fills before and limit, and
// after is taken from the records at the end.
struct Assignment {
    ItemAddress at;
    std::string name;
    int value;
    int before = 0, limit = 0, after = 0;
};

// This bound is only the 16-bit range: 65535 passes and 65536 is refused as not a value. The
// controller's own limit is checked later in run, once its records are read. A refused text leaves
// value untouched.
bool parseValue(const std::string& text, int& value) {
    long v = 0;
    if (!parseNumber(text, 0, 0xFFFF, v)) return false;
    value = static_cast<int>(v);
    return true;
}

bool parseAssignments(const std::vector<std::string>& words, std::vector<Assignment>& out,
                      int& code) {
    for (const std::string& w : words) {
        const size_t eq = w.find('=');
        // A word without an equals sign gives no address, so it is reported as an unknown item
        // with the whole word in the message.
        const auto at = eq == std::string::npos ? std::nullopt : parseItemName(w.substr(0, eq));
        int value = 0;
        if (!at) {
            code = fail(kUsage, "unknown parameter item: " + w.substr(0, eq) +
                                    " (GROUP.ITEM=VALUE with names or numbers)");
            return false;
        }
        if (!parseValue(w.substr(eq + 1), value)) {
            code = fail(kUsage, "not a value: " + w);
            return false;
        }
        // The comparison uses the resolved group and item numbers, so the same item given once by
        // name and once by number is still caught.
        for (const Assignment& earlier : out)
            if (earlier.at.group == at->group && earlier.at.item == at->item) {
                code = fail(kUsage, "the item is given twice: " + earlier.name);
                return false;
            }
        out.push_back({*at, itemFullName(at->group, at->item), value});
    }
    return true;
}

// The words are parsed before the controller is opened, so a typing error costs no device access.
// Then come the read, the check of all values, the write with its read-back, and the report; a dry
// run leaves out the write and read-back.
int run(Context& context, const Args& args) {
    const auto words = args.positional();
    if (words.empty())
        return fail(kUsage, "usage: qtx params set GROUP.ITEM=VALUE ... [--dry-run] [--json]");
    std::vector<Assignment> items;
    int code = kOk;
    if (!parseAssignments(words, items, code)) return code;
    if (!readParameterState(context, args, code)) return code;
    const auto& access = context.access();
    // A reference, not a copy: setValue below has to change the context's own records, since
    // ApplyAllGroups is given only the access.
    ParameterRecordSet& records = access.parameters.records;

    // Every value is checked before anything is written.
    for (Assignment& a : items) {
        const ItemView item = itemOf(records, a.at.group, a.at.item);
        if (!records.present(a.at.group) || !item.supported())
            return fail(kUsage, a.name + ": this controller does not offer the item");
        const ItemName* n = findItemName(a.at.group, a.at.item);
        // An item without a name entry has 0 as its minimum. With a minimum of 1 and a limit of
        // 100, both 0 and 101 are refused, while 1 and 100 pass.
        const int minimum = n ? n->minimum : 0;
        a.before = item.value();
        a.limit = item.upperLimit();
        if (a.value < minimum || a.value > a.limit)
            return fail(kUsage, a.name + ": " + std::to_string(a.value) + " is out of range " +
                                    std::to_string(minimum) + " ~ " + std::to_string(a.limit) +
                                    " (the controller's limit is " + std::to_string(a.limit) + ")");
    }
    const bool dryRun = args.flag("dry-run");
    if (!dryRun) {
        for (const Assignment& a : items) itemOf(records, a.at.group, a.at.item).setValue(a.value);
        const int r = ApplyAllGroups(access);
        if (r != kApplied) return fail(kParamWriteFailed, kApplyFailures[r]);
        CliPrompts prompts(args);
        // This second read replaces the requested values in the records with what the controller
        // reports; without it the comparison below would only compare the request with itself.
        if (!ReadAllGroups(access, prompts))
            return fail(kDeviceError, "the controller's parameter groups could not be read back");
    }
    bool allHeld = true;
    for (Assignment& a : items) {
        // In a dry run the records are unchanged, so after equals before, and the comparison is
        // skipped because nothing was written.
        a.after = itemOf(records, a.at.group, a.at.item).value();
        allHeld = allHeld && (dryRun || a.after == a.value);
    }

    if (args.json) {
        Json j;
        j.beginObject().field("dryRun", dryRun).key("items").beginArray();
        for (const Assignment& a : items)
            j.beginObject()
                .field("name", a.name)
                .field("group", a.at.group)
                .field("item", a.at.item)
                .field("before", a.before)
                .field("requested", a.value)
                .field("value", a.after)
                .field("upperLimit", a.limit)
                .endObject();
        j.endArray().endObject();
        std::printf("%s\n", j.str().c_str());
    } else {
        for (const Assignment& a : items) {
            // The dry run shows the requested value as the target, the real run the value read
            // back.
            if (dryRun)
                std::printf("%-32s %5d -> %5d  (limit %d, not written)\n", a.name.c_str(), a.before,
                            a.value, a.limit);
            else
                std::printf("%-32s %5d -> %5d  (limit %d)\n", a.name.c_str(), a.before, a.after,
                            a.limit);
        }
    }
    // The check comes after the output, so the items that differ can be seen in it before the
    // failure is reported.
    if (!allHeld)
        return fail(kParamVerifyFailed, "the controller holds other values after the write");
    return kOk;
}

}  // namespace

QTX_COMMAND("params set", "GROUP.ITEM=VALUE... [--dry-run] [--json]",
            "change items by name or number within the controller's limits, store, read back", run);

}  // namespace qtx
