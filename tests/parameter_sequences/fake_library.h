// A stand-in for the bound library: an entry-point table and a parameter function table
// whose functions log their calls, answer with configurable results and keep the records
// of one simulated controller.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "binding/entry_points.h"
#include "parameters/parameter_records.h"

namespace kv::testing {

class FakeLibrary {
  public:
    FakeLibrary();
    ~FakeLibrary();

    // Result of the named call ("GetFeatureFlag", "Get3", "Set8", "ParameterUpdateLock(1)",
    // "FlushParameter", ...); 1 unless set here.
    std::map<std::string, int> results;
    std::vector<std::string> calls;

    // What the controller holds: Gets copy these out (present set from the mask), Sets
    // copy the written record in.
    params::ParameterRecordSet controller;
    uint8_t features[8] = {0x82, 0, 0, 0, 0, 0, 0, 0};
    // Successive raw parameter lists (the last one repeats); blocks A and B.
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> lists = {{{1, 2}, {3}}};

    kv::binding::EntryPoints api;
    KVParameterFunctionTable table{};

    int answer(const std::string& call);
    static FakeLibrary& current();

    // Storage of the list handed out by the last GetParameterList.
    std::vector<uint8_t> listA, listB;
    size_t listReads = 0;
};

}  // namespace kv::testing
