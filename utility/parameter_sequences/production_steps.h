// The parameter stages of the production process, without a user interface: parameter
// update and its verification, reload default and its verification. Each step reports its
// progress lines and ends finished (with a verdict), failed, or waiting for the controller
// to come back after the reset it started.
#pragma once

#include <functional>
#include <string>

#include "parameter_sequences/group_sequences.h"
#include "parameters/parameter_file_open.h"

namespace kv::params {

enum class StepEnd { Finished, Failed, WaitForController };

// What made a step fail, or a verification find against the update.
enum class StepFault {
    None,
    Unsupported,  // boot loader or Lyra controller: nothing was sent
    FileNotOpened,
    FileRejected,  // detail: the rejection index of the reader
    WriteFailed,   // detail: the failure index of ApplyAllGroups (reload default: -1)
    ResetFailed,
    ReadFailed,    // the controller could not be read back
    Mismatch,      // it holds other values than were written
    MissingEntry,  // the library lacks an export the step calls: nothing was sent
    NoController,  // no controller is connected: nothing was read or sent
};

struct StepOutcome {
    StepEnd end = StepEnd::Failed;
    bool success = false;  // the verdict of a finished verification
    StepFault fault = StepFault::None;
    int detail = -1;
};

// The steps read and write the device access's parameter state; the file record set holds
// the expected values between a step and its verification.
struct ProductionStepContext {
    const binding::DeviceAccess& dev;
    Prompts& prompts;
    std::function<void(const std::string&)> line;  // one progress line
    std::function<void(int milliseconds)> pause;
};

inline constexpr const char* kLoadFileFailedLine = "Load Parameter File Failed.";
inline constexpr const char* kVersionLine = "KVP Version : %s";
inline constexpr const char* kRejectionLines[4] = {
    "Incorrect Parameter File.", "Parameter File Head Checksum Failed.",
    "Not match with Firmware Version.", "Parameter File data Checksum Failed."};
inline constexpr const char* kUpdatingLine = "Update Parameters to Device...";
inline constexpr const char* kReadFailedLine = "Read Parameters from Device failed.";
inline constexpr const char* kMissingEntryLine = "KV_Standard lacks %s.";
inline constexpr const char* kNoControllerLine = "No controller found.";
inline constexpr const char* kNewerVersionLines[2] = {"Application can't support.",
                                                      "Pleaese update your application."};
inline constexpr const char* kApplyFailureLines[3] = {"Parameters Update Unlock failed.",
                                                      "Update Parameters to Device failed.",
                                                      "Flush Parameters to Device failed."};
inline constexpr const char* kWaitResetLine = "Wait Device Reset...";
inline constexpr const char* kUpdateSuccessLine = "Parameters Update Success.";
inline constexpr const char* kUpdateFailedLine = "Parameters Update Failed.";
inline constexpr const char* kReloadingLine = "Reload Default Parameters...";
inline constexpr const char* kReloadSuccessLine = "Reload Default Parameter Success.";
inline constexpr const char* kReloadFailedLine = "Reload Default Parameter Failed.";

// Reads the controller's own records, merges the file into them and writes them, keeps the
// written records as the expected values and resets the controller.
StepOutcome parameterUpdate(ProductionStepContext& c, ParameterFileLocation& file);

// After the reset: reads the controller again and compares with the expected values.
StepOutcome parameterVerification(ProductionStepContext& c);

// Restores the firmware defaults, stores them and resets the controller.
StepOutcome reloadDefault(ProductionStepContext& c);

// After the reset: reloading the defaults once more must leave the raw parameter list
// unchanged.
StepOutcome reloadDefaultVerification(ProductionStepContext& c);

}  // namespace kv::params
