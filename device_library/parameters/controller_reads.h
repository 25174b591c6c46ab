// Small reads that the parameter codecs share: configuration, panel geometry pages,
// descriptor table entries and the three-byte items of the earlier generation.
#pragma once

#include <cstdint>

namespace kv::params {

// Four reply bytes r1..r4 (index 0..3).
struct Reply4 {
    uint8_t b[4] = {};
    uint8_t r1() const { return b[0]; }
    uint8_t r2() const { return b[1]; }
    uint8_t r3() const { return b[2]; }
    uint8_t r4() const { return b[3]; }
};

// EF 00 00 00 00: r1 = number of controllers (master plus slaves).
bool readConfiguration(Reply4& out);
// E5 00 00 00 page.
bool readPanelPage(uint8_t page, Reply4& out);
// E3 table code 00 part.
bool readTableEntry(uint8_t table, uint8_t code, uint8_t part, Reply4& out);
// E6 a b 00 00 (earlier generation).
bool readEarlierItem(uint8_t a, uint8_t b, Reply4& out);
// E0 00 reg 00 00.
bool readRegister0(uint8_t reg, Reply4& out);

// The number of slave controllers a configuration reports, as far as the library keeps
// room for them (four).
inline constexpr int kMaxSlaves = 4;
inline int slaveCount(const Reply4& configuration) {
    const int n = int(configuration.r1()) - 1;
    return n < 0 ? 0 : n > kMaxSlaves ? kMaxSlaves : n;
}

}  // namespace kv::params
