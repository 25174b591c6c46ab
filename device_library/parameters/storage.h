// Controller-side parameter storage of both generations: the update lock, storing to
// non-volatile memory, the reloads, calibration and the event-halt switch. Each works on
// the current device (already selected, standard series).
#pragma once

#include <cstdint>

namespace kv::params::storage {

bool updateLock(bool on);
bool flush(uint8_t* status);
bool reloadAllDefaults();
bool reloadDefaults();  // the tuning parameters' defaults
bool reloadStored();    // the parameters last stored
// Item protocol only:
bool calibrationPreSetup();
bool activateCalibration();
bool useAllSensorDriver(int value, int parameterVersion);
bool switchEventHalt(bool on);
bool getEventHalt(uint8_t* state);
bool clearEventHalt();

}  // namespace kv::params::storage
