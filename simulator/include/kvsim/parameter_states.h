// State of the parameter model: item storage of the current generation, the earlier
// generation's three-byte items and storage commands, the register banks of the raw
// parameter list. Held per controller unit; tests inspect them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

namespace kvsim {

using ItemKey = std::pair<uint8_t, uint8_t>;    // group, n
using ItemValue = std::pair<uint8_t, uint8_t>;  // r3, r4

// Current generation: what F6 writes change (the item table's values) is working memory;
// a flush copies it into stored memory, which a restart brings back.
struct ParameterStore {
    std::map<ItemKey, ItemValue> defaults;  // factory values
    std::map<ItemKey, ItemValue> stored;    // non-volatile memory
    bool lockRequired = true;               // item writes need an open update
    bool updating = false;                  // the host opened an update (F6 00 9F 00 01)
    std::set<ItemKey> refused;              // item writes answered 0xFF
    bool flushFails = false;                // F6 00 90 answered r1 = r2 = 0xFF, nothing stored
    bool forgetFlush = false;               // a flush is answered but stores nothing
    uint8_t eventHalt = 0;
    uint8_t allSensorDriver = 0;
    int flushes = 0;
    int calibrationSetups = 0;
    int calibrationActivations = 0;
};

// Earlier generation: E6 items, the pin table, storage commands.
struct EarlierParameters {
    std::map<ItemKey, std::array<uint8_t, 4>> items;  // E6 a b: r1..r4
    std::set<ItemKey> written;                        // changed by the host
    bool fingerConfigured = false;                    // E6 00 00 fixed by the configuration
    std::array<uint8_t, 4> pinTable{};                // E3 00 00 00 00: r1..r4
    std::map<uint8_t, std::array<uint8_t, 4>> defaultRegisters;  // for EC reloads
    bool locked = false;                                         // F7 00 00 00 01 seen last
    int flushes = 0;                                             // complete EA pairs
    int reloads = 0;                                             // complete EC pairs
};

// Raw parameter list: extended banks and how register reads answer.
struct ParameterBanks {
    std::map<std::pair<uint8_t, uint8_t>, uint8_t> values;  // (bank, register) -> value
    std::set<std::pair<uint8_t, uint8_t>> written;
    bool paired = false;                  // reads return the next register in r3 (r1 = 1)
    std::set<uint8_t> rejectedRegisters;  // bank-0 registers answered 0xAA
};

// E5 panel geometry pages 0..2: r1..r4.
struct PanelPages {
    std::array<std::array<uint8_t, 4>, 3> pages{};
};

}  // namespace kvsim
