#include "parameters/merge.h"

#include <algorithm>
#include <cstring>

#include "kv_parameter_layout.hpp"

namespace kv::params {
namespace {

// How many items of each group, in layout order, a parameter file may change. The items
// after them (base item 5, anti-noise item 7, misc item 3) are not taken from files.
constexpr size_t kMergedItems[kGroupCount] = {0, 3, 6, 9, 6, 5, 9, 7, 16, 4, 5, 5, 3, 2};

uint32_t supported(const uint8_t* record, const ItemSlot& item) {
    uint32_t s = 0;
    std::memcpy(&s, record + item.offset + (item.kind == ItemKind::Word ? 8 : 4), sizeof s);
    return s;
}

}  // namespace

void MergeFileRecords(ParameterRecordSet& records, const ParameterRecordSet& fileRecords) {
    records.general.groupMask &= fileRecords.general.groupMask;
    for (int g = 1; g < kGroupCount; ++g) {
        if (!records.present(g) || !fileRecords.present(g)) continue;
        uint8_t* to = records.bytes(g);
        const uint8_t* from = fileRecords.bytes(g);
        const auto items = layoutOf(g)->items;
        for (const ItemSlot& item : items.first(std::min(kMergedItems[g], items.size()))) {
            if (!supported(to, item) || !supported(from, item)) continue;
            std::memcpy(to + item.offset, from + item.offset, item.kind == ItemKind::Word ? 2 : 1);
        }
    }
}

}  // namespace kv::params
