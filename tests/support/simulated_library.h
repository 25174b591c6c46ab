// The library linked into a test (kv_core), served by simulated controllers: the in-process
// back end and a virtual clock are in place for the life of the object.
#pragma once

#include <memory>

#include "core/library_state.h"
#include "kvsim/inprocess_backend.h"
#include "kvsim/virtual_clock.h"

namespace kvtest {

class SimulatedLibrary {
  public:
    SimulatedLibrary() {
        auto backend = std::make_unique<kvsim::InProcessBackend>(&clock);
        sim = backend.get();
        kv::state().useBackend(std::move(backend));
        kv::state().useClock(&clock);
    }
    ~SimulatedLibrary() {
        kv::state().useBackend(nullptr);
        kv::state().useClock(nullptr);
    }
    SimulatedLibrary(const SimulatedLibrary&) = delete;
    SimulatedLibrary& operator=(const SimulatedLibrary&) = delete;

    kvsim::VirtualClock clock;
    kvsim::InProcessBackend* sim = nullptr;
};

}  // namespace kvtest
