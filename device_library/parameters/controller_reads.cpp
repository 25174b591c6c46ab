/*
 * Sends the short read commands of the parameter codecs and hands back four reply bytes.
 * readRegister0 goes through readRegister, the others through sendAndCopy.
 */
#include "parameters/controller_reads.h"

#include <algorithm>

#include "information/versions.h"
#include "transport/exchange.h"

namespace kv::params {
namespace {

// Copying starts at index 1 of the shared buffer, so b[0] is r1. A failed exchange leaves out
// unchanged.
bool sendAndCopy(const Command& cmd, Reply4& out) {
    if (!sendShared(cmd)) return false;
    std::copy_n(state().shared.begin() + 1, 4, out.b);
    return true;
}

}  // namespace

bool readConfiguration(Reply4& out) {
    return sendAndCopy({0xEF, 0, 0, 0, 0}, out);
}

bool readPanelPage(uint8_t page, Reply4& out) {
    return sendAndCopy({0xE5, 0, 0, 0, page}, out);
}

bool readTableEntry(uint8_t table, uint8_t code, uint8_t part, Reply4& out) {
    return sendAndCopy({0xE3, table, code, 0, part}, out);
}

bool readEarlierItem(uint8_t a, uint8_t b, Reply4& out) {
    return sendAndCopy({0xE6, a, b, 0, 0}, out);
}

bool readRegister0(uint8_t reg, Reply4& out) {
    return readRegister(0, reg, out.b);
}

}  // namespace kv::params
