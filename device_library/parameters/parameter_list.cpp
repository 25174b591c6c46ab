#include "parameters/parameter_list.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "parameters/controller_reads.h"
#include "parameters/storage.h"
#include "transport/exchange.h"

namespace kv::params::list {
namespace {

enum Block { kA, kB, kC, kBlockCount };

struct Address {
    uint8_t bank;
    uint8_t first;
};

struct Lengths {
    uint8_t block[kBlockCount] = {};
    uint8_t slave = 0;
};

struct Copy {
    Lengths len;
    int slaves = 0;
    std::array<std::vector<uint8_t>, kBlockCount> blocks;
    std::array<std::vector<uint8_t>, kMaxSlaves> slaveBlocks;
};

// What one slot holds; valid only for the device it was read from.
struct SlotLists {
    bool valid = false;
    Handle handle = kNoHandle;
    std::string path;
    Copy list;    // its buffers are the caller's
    Copy device;  // what the controller is known to hold
};

std::array<SlotLists, kSlotCount>& slotLists() {
    static std::array<SlotLists, kSlotCount> lists;
    return lists;
}

SlotLists* currentLists() {
    const int i = state().current.slotIndex;
    return i >= 0 && i < kSlotCount ? &slotLists()[i] : nullptr;
}

bool extendedBanks() {
    const DeviceSlot* slot = state().currentSlot();
    return slot && (slot->featureFlags[0] & 0x02) && (slot->featureFlags[2] & 0x80);
}

Address addressOf(Block b, bool extended) {
    static constexpr Address kNormal[] = {{0x00, 0x00}, {0x00, 0x40}, {0x00, 0x80}};
    static constexpr Address kExtended[] = {{0x80, 0x00}, {0x90, 0x00}, {0xA0, 0x00}};
    return extended ? kExtended[b] : kNormal[b];
}

// A block never runs past register 0xFF of its bank.
uint8_t fitLength(int length, Address a) {
    return uint8_t(std::min(length, 0x100 - a.first));
}

void waitMs(int ms) {
    state().clock().sleepMs(ms);
}

// Scanning off while slaves are read or written; remembers whether it was on.
bool pauseScanning(int slaves, bool& paused) {
    paused = false;
    if (slaves == 0) return true;
    uint8_t reply[4];
    if (!readRegister(0, 0xF0, reply)) return false;
    if (!(reply[3] & 1)) return true;
    if (!sendShared({0xF0, 0, 0, 0, 0})) return false;
    paused = true;
    waitMs(50);
    return true;
}

bool resumeScanning(bool paused) {
    return !paused || sendShared({0xF1, 0, 0, 0, 0});
}

void readLengths(Lengths& len) {
    uint8_t reply[4];
    if (readRegister(0, 0xFB, reply)) {
        len.block[kC] = reply[0];
        len.slave = reply[1];
        len.block[kB] = reply[2];
        len.block[kA] = reply[3];
        return;
    }
    const bool blockC = readRegister(0, 0x80, reply);
    len.block[kA] = 64;
    len.block[kB] = 16;
    len.block[kC] = blockC ? 16 : 0;
    len.slave = 32;
}

// Reads length bytes from consecutive registers; a reply with r1 = 1 carries the next
// register in r3 as well (dropped when it lies past the block).
bool readBlock(Address a, std::vector<uint8_t>& out) {
    const size_t length = out.size();
    for (size_t i = 0; i < length;) {
        uint8_t reply[4];
        if (!readRegister(a.bank, uint8_t(a.first + i), reply)) return false;
        out[i] = reply[3];
        if (reply[0] == 1) {
            if (i + 1 < length) out[i + 1] = reply[2];
            i += 2;
        } else {
            i += 1;
        }
    }
    return true;
}

// Writes the bytes of in that differ from known, and records them as known.
bool writeChanges(Address a, const uint8_t* in, size_t inLength, std::vector<uint8_t>& known) {
    if (!in) return true;
    const size_t n = std::min(inLength, known.size());
    for (size_t i = 0; i < n; ++i) {
        if (in[i] == known[i]) continue;
        if (!writeRegister(a.bank, uint8_t(a.first + i), in[i])) return false;
        known[i] = in[i];
    }
    return true;
}

void exportCopy(Copy& c, KVParameterList& out) {
    auto ptr = [](std::vector<uint8_t>& v) { return v.empty() ? nullptr : v.data(); };
    out.lenA = uint8_t(c.blocks[kA].size());
    out.lenB = uint8_t(c.blocks[kB].size());
    out.lenC = uint8_t(c.blocks[kC].size());
    out.lenS = c.len.slave;
    out.blockA = ptr(c.blocks[kA]);
    out.blockB = ptr(c.blocks[kB]);
    out.blockC = ptr(c.blocks[kC]);
    for (int s = 0; s < kMaxSlaves; ++s) out.slaveBlocks[s] = ptr(c.slaveBlocks[s]);
}

}  // namespace

bool read(KVParameterList& out) {
    SlotLists* lists = currentLists();
    if (!lists) return false;
    Reply4 config;
    if (!readConfiguration(config)) return false;
    const int slaves = slaveCount(config);
    bool paused = false;
    if (!pauseScanning(slaves, paused)) return false;

    // Built aside and kept only when the whole read succeeds, so that a failed read leaves
    // the caller's earlier buffers and the known device contents as they were.
    Copy fresh;
    fresh.slaves = slaves;
    readLengths(fresh.len);
    const bool extended = extendedBanks();
    for (int b = kA; b < kBlockCount; ++b) {
        const Address a = addressOf(Block(b), extended);
        fresh.len.block[b] = fitLength(fresh.len.block[b], a);
        fresh.blocks[b].assign(fresh.len.block[b], 0);
        if (!readBlock(a, fresh.blocks[b])) return false;
    }
    if (slaves > 0) {
        waitMs(50);
        const Address a = addressOf(kA, extended);
        fresh.len.slave = fitLength(fresh.len.slave, a);
        for (int s = 0; s < slaves; ++s) {
            fresh.slaveBlocks[s].assign(fresh.len.slave, 0);
            if (!routeToSlave(uint8_t(s), 1) || !readBlock(a, fresh.slaveBlocks[s])) return false;
        }
        if (!sendShared({0xF4, 0, 0, 0, 0})) return false;
    }
    lists->device = fresh;
    lists->list = std::move(fresh);
    lists->valid = true;
    lists->handle = state().current.handle;
    lists->path = state().current.devicePath;
    exportCopy(lists->list, out);
    return resumeScanning(paused);
}

bool write(const KVParameterList& in) {
    SlotLists* lists = currentLists();
    // Nothing is known about the controller's contents before a read: nothing to compare.
    if (!lists || !lists->valid || lists->handle != state().current.handle ||
        lists->path != state().current.devicePath)
        return false;
    Copy& known = lists->device;
    Reply4 config;
    if (!readConfiguration(config)) return false;
    const int slaves = std::min(slaveCount(config), known.slaves);
    bool paused = false;
    if (!pauseScanning(slaves, paused)) return false;
    if (!storage::updateLock(true)) return false;

    const bool extended = extendedBanks();
    const uint8_t* blocks[kBlockCount] = {in.blockA, in.blockB, in.blockC};
    const uint8_t lengths[kBlockCount] = {in.lenA, in.lenB, in.lenC};
    for (int b = kA; b < kBlockCount; ++b) {
        if (!writeChanges(addressOf(Block(b), extended), blocks[b], lengths[b], known.blocks[b]))
            return false;
    }
    if (slaves > 0) {
        waitMs(50);
        for (int s = 0; s < slaves; ++s) {
            if (!routeToSlave(uint8_t(s), 1) ||
                !writeChanges(addressOf(kA, extended), in.slaveBlocks[s], in.lenS,
                              known.slaveBlocks[s]))
                return false;
        }
        if (!sendShared({0xF4, 0, 0, 0, 0})) return false;
    }
    return storage::updateLock(false) && resumeScanning(paused);
}

}  // namespace kv::params::list
