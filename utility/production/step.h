// One step of a production sequence: the firmware update, the parameter update, the reload
// of the default parameters, the open/short test. A step is started, advances on the timers
// it takes from the timer service, may be handed the device arrivals that come while it
// runs, and ends with one outcome: its verdict and the line that says it.
#pragma once

#include <string>

namespace kv::production {

struct StepOutcome {
    bool passed = false;
    std::string text;  // "Firmware Update Success.", "Open / Short Test Failed." ...
};

// What a step reports while it runs. The process page shows the lines in its list, qtx
// prints them.
class StepReport {
  public:
    virtual ~StepReport() = default;
    // A new line.
    virtual void line(const std::string& text) = 0;
    // The line that a programming run rewrites in place: the first call of a run adds it,
    // the following ones (first = false) replace its text.
    virtual void progressLine(const std::string& text, bool first) = 0;
    virtual void progressRange(int maximum) = 0;  // from 0
    virtual void progressPosition(int position) = 0;
    // A busy notice to the main window (state, sender's dialog id).
    virtual void busyNotice(int state, int dialog) = 0;
    // The step has ended; its last line was the outcome's text.
    virtual void finished(const StepOutcome& outcome) = 0;
};

class Step {
  public:
    virtual ~Step() = default;
    // The name of the step in the results journal.
    virtual const char* name() const = 0;
    // The line the sequence adds when the step begins ("Firmware Update State").
    virtual const char* stateLine() const = 0;
    // Begins the step; it goes on from its own timers and reports through its StepReport.
    virtual void start() = 0;
    // A device arrival while the step runs (the main window is busy and routes it here).
    virtual void onArrival() {}
    virtual bool running() const = 0;
    // The state number of the step's machine; 11 when it does not run.
    virtual int state() const = 0;
};

}  // namespace kv::production
