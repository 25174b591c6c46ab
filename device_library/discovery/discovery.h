// Finding, registering, opening and closing controllers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/library_state.h"

namespace kv::discovery {

using Reply = std::array<uint8_t, 5>;

// Receives each controller an enumeration finds: path, model text, port index, location.
using Found = std::function<void(const std::string& path, const char* model, int portIndex,
                                 const std::string& location)>;

// Stores the current device in the first free slot; false when the table is full.
bool registerSlot();
// A standard-series controller left routing commands to a slave answers the identify probe
// with the slave's product (bit 15 set): routes it back to the master and identifies the
// master into `identify`. False when an exchange fails.
bool returnToMaster(Reply& identify);
// Model text, feature flags and parameter generation after a successful probe.
void identifyDevice(const Reply& probe, char* model /*20*/);
std::string modelText(int product, uint8_t series, uint8_t letterByte);

enum class HidMode { Find, Enumerate, Reopen };
// Returns the handle found (Find, Reopen) or -1; Enumerate calls found for each controller.
Handle hidEnumeration(HidMode mode, char* model, const Found& found);
// Driver enumeration over the templates in mask; returns the mask of templates with finds.
int driverEnumeration(uint8_t mask, bool findMode, char* model, Handle* foundHandle,
                      const Found& found);
int readDriverPortIndex();
// Serial enumeration: false when the port list cannot be read.
bool serialEnumeration(bool vega, const Found& found);
Handle findSerial(int comNumber, int rate, bool vega, char* model);
// The COM number of a port: the one or two digits that end its name (-1 when none).
int comNumber(const std::string& portName);
// Keeps the back end's reason after an open failed (a device that is simply not there
// leaves the last reason standing).
void noteOpenFailure();
// Closes and frees every slot whose device type is in mask.
void closeSlots(int typeMask);

int openDevice(const char* path, Handle* out);
void closeDevice(Handle h);
Handle findPreDevice();

// Device-change notices: 1 arrival, 0 removal, -1 not ours.
int classifyNotice(int event, const void* header);

// Raw touch input: whether the last one came from device h.
bool lastTouchFrom(Handle h);
int pnpTest(Handle h, int* out);

// Paths of the vendor driver's devices: four templates, units 0..15.
std::string driverPath(int templateIndex, int unit);

}  // namespace kv::discovery
