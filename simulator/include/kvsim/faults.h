// Faults that can be injected into one simulated controller.
#pragma once

#include <cstdint>
#include <map>
#include <set>

namespace kvsim {

struct Faults {
    int rejectNext = 0;                 // the next N commands are answered 0xAA
    std::set<uint8_t> rejectOpcodes;    // these opcodes are always answered 0xAA
    int loseNext = 0;                   // the next N commands are carried out but never answered
    std::map<uint8_t, int> dropOpcode;  // the next N of this opcode never reach the controller
    int corruptCheckNext = 0;           // serial: the next N replies carry a wrong check byte
    int slowReads = 0;                  // a reply becomes readable only at the K+1-th read
    int slowMs = 0;                     // a reply becomes readable only K ms after the command

    void clear() { *this = Faults{}; }
};

}  // namespace kvsim
