// The calibration run the Coordinate page's Calibration button starts, and what happens
// when the controller goes away in the middle of it.
#pragma once

#include <QWidget>

#include "context.h"
#include "kv_standard.h"

namespace kv::shell {

inline constexpr const char* kPreCalibrationFailed = "Pre calibration initial failed.";
inline constexpr const char* kRangeNotRestoredOther =
    "The controller was lost during calibration. Its coordinate range from before the "
    "calibration was not written back: another controller is connected now.";
inline constexpr const char* kRangeNotRestoredFailed =
    "The controller was lost during calibration. Its coordinate range from before the "
    "calibration could not be written back.";

// Fits the controller's coordinate range to the screen with the inward percentage (2..5).
// True when the window ended with OK: then word items 0..3 of coordinate hold the new range,
// which the controller uses already. The record's item mask is the same afterwards.
bool RunCalibration(ShellContext& context, KVCoordinate& coordinate, int inwardPercent,
                    QWidget* owner);

// The controller is gone: a running calibration window closes at once and writes nothing.
void calibrationControllerLost();

// A controller was detected again, before the pages read it: when a calibration was cut
// off after it had written a new range, the range from before goes back onto the same
// controller, or the user is told why it did not.
void restoreInterruptedCalibration(ShellContext& context);

}  // namespace kv::shell
