// qtx params diff FILE: the items a parameter file would change on the controller, which is
// what a production engineer asks before importing it.
#include <cstdio>

#include "cli_prompts.h"
#include "command.h"
#include "file_exits.h"
#include "json.h"
#include "parameters/item_names.h"
#include "parameters/item_view.h"
#include "parameters/merge.h"
#include "parameters/parameter_file.h"
#include "parameters/parameter_file_open.h"
#include "params_items.h"

namespace qtx {
namespace {

using namespace kv::params;

// Indexed by the ReadParameterFile results 0 to 3, so the order of the texts must follow those
// codes.
constexpr const char* kRejections[4] = {
    "Incorrect Parameter File.", "Parameter File Head Checksum Failed.",
    "Firmware Version and Parameter File Firmware Version not match.",
    "Parameter File data Checksum Failed."};

// The file member holds the value after the merge, which is what the controller would end up with,
// not necessarily the raw number in the file.
struct Difference {
    int group, item;
    int controller, file;
};

// Compares without writing to the controller: its records are read, the file is merged into a
// local copy, and the two sets are compared item by item.
int run(Context& context, const Args& args) {
    const auto words = args.positional();
    if (words.size() != 1) return fail(kUsage, "usage: qtx params diff FILE [--json]");
    int code = kOk;
    if (!readParameterState(context, args, code)) return code;
    const auto& access = context.access();
    ParameterState& state = access.parameters;

    ParameterFileLocation location{words[0], ""};
    CliPrompts prompts(args);
    const auto file = OpenParameterFile(false, location, prompts);
    if (!file) return fail(kParamFileNotOpened, "Import Parameter File Failed.");
    // The connected controller's identity is passed here, so a file for other firmware is
    // rejected; params check passes the file's own identity and so leaves that test out.
    const int r = ReadParameterFile(*file, access.info, state.records, state.fileRecords);
    if (r >= 0 && r <= 3) return fail(parameterRejectionExit(r), kRejections[r]);
    // The note goes to stderr to keep the JSON on stdout parseable.
    if (r == kReadNewerVersion)
        std::fprintf(stderr, "qtx: the file has a newer format version; compared anyway\n");

    // What an import would change: the file merged into a copy of the controller's records.
    ParameterRecordSet merged = state.records;
    // Merging into the copy keeps state.records as the controller reported them, which the
    // comparison needs as its old side.
    MergeFileRecords(merged, state.fileRecords);
    std::vector<Difference> diffs;
    for (int g = 1; g < kGroupCount; ++g)
        for (const ItemSlot& slot : layoutOf(g)->items) {
            // Comparing against the merged set, not the file's records, means that whatever the
            // merge leaves alone counts as unchanged. An item at 40 that the merge turns into 55
            // is recorded with controller 40 and file 55.
            const int was = itemOf(state.records, g, slot.item).value();
            const int becomes = itemOf(merged, g, slot.item).value();
            if (was != becomes) diffs.push_back({g, slot.item, was, becomes});
        }

    if (args.json) {
        Json j;
        j.beginObject().field("file", words[0]).key("differences").beginArray();
        for (const Difference& d : diffs)
            j.beginObject()
                .field("name", itemFullName(d.group, d.item))
                .field("group", d.group)
                .field("item", d.item)
                .field("controller", d.controller)
                .field("file", d.file)
                .endObject();
        j.endArray().endObject();
        std::printf("%s\n", j.str().c_str());
    } else if (diffs.empty()) {
        std::printf("no differences\n");
    } else {
        for (const Difference& d : diffs)
            std::printf("%-32s controller %5d  file %5d\n", itemFullName(d.group, d.item).c_str(),
                        d.controller, d.file);
    }
    // Differences give a nonzero exit although the comparison itself worked, so a script can test
    // for "nothing to change" without parsing the output.
    return diffs.empty() ? kOk : kFailed;
}

}  // namespace

QTX_COMMAND("params diff", "FILE [--json]",
            "items a parameter file would change on the controller (exit 1 when any)", run);

}  // namespace qtx
