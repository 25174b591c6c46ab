// qtx params show and qtx params list: the parameter groups and the raw parameter list of
// the connected controller.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command.h"
#include "common/bytes.h"
#include "file_exits.h"
#include "json.h"
#include "kv_parameter_layout.hpp"
#include "parameters/item_names.h"
#include "params_items.h"

namespace qtx {
namespace {

using kv::params::GroupLayout;
using kv::params::ItemKind;
using kv::params::layoutOf;

// Both ends are inclusive: with no names on the command line, selectedGroups pushes 1 through 14,
// as many groups as getGroup has cases.
constexpr int kFirstGroup = 1, kLastGroup = 14;

// Room for the largest record, aligned as the records are.
union RecordBuffer {
    // The struct members are here for alignment and room; the code below works through bytes. A
    // record type larger than these members would have to be added, or its getter would write past
    // the end.
    KVHostInterface host;
    KVCoordinate coordinate;
    KVDebug debug;
    uint8_t bytes[sizeof(KVCoordinate)];
};

// Record is deduced from the getter's own pointer type, so the cases of getGroup need no casts. A
// getter missing from the table gives 0, which show counts as a failed read because it accepts
// only 1.
template <typename Record>
int call(int (*get)(KVHandle, int, Record*), KVHandle h, int mask, RecordBuffer& buffer) {
    return get ? get(h, mask, reinterpret_cast<Record*>(buffer.bytes)) : 0;
}

// The record's leading size must be in the buffer before this call; show puts it there. The mask
// goes to the getter unchanged, and a number outside the cases gives 0 like a failed read.
int getGroup(const KVParameterFunctionTable& t, int group, KVHandle h, int mask, RecordBuffer& b) {
    switch (group) {
        case KV_GROUP_HOST_INTERFACE:
            return call(t.GetParameterHostInterface, h, mask, b);
        case KV_GROUP_PANEL:
            return call(t.GetParameterPanel, h, mask, b);
        case KV_GROUP_FINGER:
            return call(t.GetParameterFinger, h, mask, b);
        case KV_GROUP_PALM:
            return call(t.GetParameterPalm, h, mask, b);
        case KV_GROUP_BASE:
            return call(t.GetParameterBase, h, mask, b);
        case KV_GROUP_WATER:
            return call(t.GetParameterWater, h, mask, b);
        case KV_GROUP_ANTI_NOISE:
            return call(t.GetParameterAntiNoise, h, mask, b);
        case KV_GROUP_COORDINATE:
            return call(t.GetParameterCoordinate, h, mask, b);
        case KV_GROUP_POWER_SAVING:
            return call(t.GetParameterPowerSaving, h, mask, b);
        case KV_GROUP_NORMAL_SCAN:
            return call(t.GetParameterNormalScan, h, mask, b);
        case KV_GROUP_ABNORMAL_SCAN:
            return call(t.GetParameterAbnormalScan, h, mask, b);
        case KV_GROUP_MISC:
            return call(t.GetParameterMisc, h, mask, b);
        case KV_GROUP_DRIVE_IC:
            return call(t.GetParameterDriveIC, h, mask, b);
        case KV_GROUP_DEBUG:
            return call(t.GetParameterDebug, h, mask, b);
        default:
            return 0;
    }
}

using kv::bytes::le16;
using kv::bytes::le32;

// The groups named on the command line (names or numbers); all of them when none is.
bool selectedGroups(const Args& args, std::vector<int>& groups) {
    // Groups keep the order of the command line, and a name given twice is read and printed twice.
    // On an unknown name the message is already out when false is returned, so the caller only
    // passes on the usage exit code.
    const auto names = args.positional();
    if (names.empty()) {
        for (int g = kFirstGroup; g <= kLastGroup; ++g) groups.push_back(g);
        return true;
    }
    for (const auto& name : names) {
        // Group numbers start at 1, which leaves 0 free to mean that the name matched nothing.
        const int found = kv::params::groupOfName(name);
        if (!found) {
            fail(kUsage, "unknown parameter group: " + name);
            return false;
        }
        groups.push_back(found);
    }
    return true;
}

// The table is cleared first, so a function pointer the library does not fill in stays null and
// call can test it. The size is set after the clearing and before the setup call.
// GetParameterGeneralInfo is required because show calls it without a test of its own; the group
// getters may be missing.
bool setUpTable(Context& context, KVParameterFunctionTable& table) {
    table = {};
    table.size = uint32_t(KV_PARAMETER_TABLE_SIZE_38);
    const auto setup = context.api().SetupParameterFunctionPointer;
    return setup && setup(&table) == 1 && table.GetParameterGeneralInfo;
}

// The group names are resolved before the library is loaded or the controller opened, so a
// mistyped name is reported even with nothing connected. After that the order is fixed: library,
// device, function table, then the general information whose group mask the getters take.
int show(Context& context, const Args& args) {
    std::vector<int> groups;
    if (!selectedGroups(args, groups)) return kUsage;
    if (!context.loadLibrary()) return kNoLibrary;
    if (!context.connect()) return kNoDevice;
    KVParameterFunctionTable table;
    if (!setUpTable(context, table)) return fail(kFailed, "the library has no parameter table");
    const KVHandle h = context.device();

    KVGeneralInfo general{};
    general.size = sizeof general;
    if (table.GetParameterGeneralInfo(h, &general) != 1) {
        // A Lyra-series controller has none to report: it is there, it only lacks them.
        KVFirmwareInfo info{};
        info.size = sizeof info;
        if (context.api().GetFWInformation(h, &info) == 1 &&
            kv::binding::isLyraProduct(info.product))
            return fail(kParamUnsupported, "the Lyra-series controller " + context.model() +
                                               " offers no parameter groups");
        return fail(kDeviceError, "the controller did not report its parameter groups");
    }
    // Feature byte 3 chooses the finger's area units.
    uint8_t features[8] = {};
    // The flags are optional: without the function the array stays zero, and itemRows then gets 0
    // as the unit choice.
    if (context.api().GetFeatureFlag) context.api().GetFeatureFlag(h, features);

    Json j;
    if (args.json) {
        j.beginObject().key("general").beginObject();
        j.field("groupMask", unsigned(general.groupMask))
            .field("versionMajor", unsigned(general.versionMajor))
            .field("versionMinor", unsigned(general.versionMinor))
            .field("supportedMajor", unsigned(general.supportedMajor))
            .endObject();
        j.key("groups").beginArray();
    } else {
        std::printf("Parameter version %u.%02u  groups 0x%04X\n", general.versionMajor,
                    general.versionMinor, general.groupMask);
    }
    // A group that cannot be read does not end the loop. The others are still shown, and the
    // failure is kept here for the exit code after the output.
    int result = kOk;
    for (int g : groups) {
        const GroupLayout& layout = *layoutOf(g);
        RecordBuffer record{};
        const uint32_t size = layout.recordSize;
        // The size goes into the first four bytes through memcpy, which needs no knowledge of the
        // group's record type. The rest of the buffer is zero for each group, so nothing from the
        // previous one shows through.
        std::memcpy(record.bytes, &size, sizeof size);
        const bool ok = getGroup(table, g, h, general.groupMask, record) == 1;
        // Three outcomes are kept apart: a failed read, a read whose 32-bit field at offset 8 is
        // zero (absent), and a present group. With ok false the field is not looked at, so a
        // failed read is never reported as absent. Item rows are built for a present group only.
        const bool present = ok && le32(record.bytes + 8) != 0;
        const auto items =
            present ? itemRows(g, record.bytes, features[3]) : std::vector<ItemRow>{};
        if (!ok) result = kDeviceError;
        if (args.json) {
            j.beginObject().field("group", g).field("name", std::string(layout.name));
            j.field("read", ok).field("present", present);
            if (present) j.field("itemMask", unsigned(le16(record.bytes + 4)));
            j.key("items").beginArray();
            for (const auto& it : items) {
                j.beginObject()
                    .field("item", it.item)
                    .field("value", it.value)
                    .field("upperLimit", it.upperLimit)
                    .field("deviceValue", it.deviceValue);
                // A default of -1 means the item has none, so the key is left out of the JSON
                // instead of showing -1.
                if (it.defaultValue >= 0) j.field("default", it.defaultValue);
                j.field("name", it.name).field("unit", it.unit);
                j.endObject();
            }
            j.endArray().endObject();
            // In JSON a failed or absent group still gets its object, with an empty items array;
            // the text lines below are for the other mode.
            continue;
        }
        if (!ok) {
            std::printf("[%2d] %-14s read failed\n", g, std::string(layout.name).c_str());
            continue;
        }
        if (!present) {
            std::printf("[%2d] %-14s absent\n", g, std::string(layout.name).c_str());
            continue;
        }
        std::printf("[%2d] %-14s items 0x%04X\n", g, std::string(layout.name).c_str(),
                    le16(record.bytes + 4));
        for (const auto& it : items) {
            std::printf("     item %2d  value %5d  limit %5d", it.item, it.value, it.upperLimit);
            if (it.defaultValue >= 0) std::printf("  default %3d", it.defaultValue);
            std::printf("  %s", it.name.c_str());
            if (!it.unit.empty()) std::printf("  (%s)", it.unit.c_str());
            std::printf("\n");
        }
    }
    // This closes the groups array and the outer object opened before the loop. The document is
    // printed before the failure check, so it is complete even when the exit code reports an
    // unread group.
    if (args.json) {
        j.endArray().endObject();
        std::printf("%s\n", j.str().c_str());
    }
    if (result != kOk) return fail(result, "some parameter groups could not be read");
    return kOk;
}

// Unlike show, this needs neither the function table nor the group layouts: the blocks are printed
// as the library hands them over, without interpretation.
int list(Context& context, const Args& args) {
    if (!context.loadLibrary()) return kNoLibrary;
    if (!context.connect()) return kNoDevice;
    KVParameterList raw{};
    if (context.api().GetParameterList(context.device(), &raw) != 1)
        return fail(kDeviceError, "the controller did not return its parameter list");
    // A Block only borrows its bytes from the pointers in raw; nothing is copied or freed here.
    struct Block {
        std::string name;
        const uint8_t* bytes;
        size_t length;
    };
    std::vector<Block> blocks;
    if (raw.blockA) blocks.push_back({"A", raw.blockA, raw.lenA});
    if (raw.blockB) blocks.push_back({"B", raw.blockB, raw.lenB});
    if (raw.blockC) blocks.push_back({"C", raw.blockC, raw.lenC});
    // The four slave blocks share the one length lenS. Index 0 is printed as slave1, and a null
    // block is skipped without renumbering the ones after it.
    for (int s = 0; s < 4; ++s)
        if (raw.slaveBlocks[s])
            blocks.push_back({"slave" + std::to_string(s + 1), raw.slaveBlocks[s], raw.lenS});

    if (args.json) {
        Json j;
        j.beginObject();
        for (const auto& b : blocks) {
            j.key(b.name).beginArray();
            // The cast makes each byte a JSON number from 0 to 255 and not a character.
            for (size_t i = 0; i < b.length; ++i) j.value(int(b.bytes[i]));
            j.endArray();
        }
        j.endObject();
        std::printf("%s\n", j.str().c_str());
        return kOk;
    }
    for (const auto& b : blocks) {
        std::printf("%s (%zu bytes)\n", b.name.c_str(), b.length);
        // Each row holds up to 16 bytes after its hexadecimal offset. A block of 20 bytes gives
        // row 00 with 16 bytes and row 10 with the remaining 4.
        for (size_t i = 0; i < b.length; i += 16)
            std::printf("  %02zX: %s\n", i,
                        hex(b.bytes + i, std::min<size_t>(16, b.length - i)).c_str());
    }
    return kOk;
}

}  // namespace

QTX_COMMAND("params show", "[GROUP...] [--json]",
            "parameter groups: every supported item with value, limit, default", show);
QTX_COMMAND("params list", "[--json]", "the raw parameter list blocks in hex", list);

}  // namespace qtx
