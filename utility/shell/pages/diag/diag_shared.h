// What the Diagnostic page and its tool panels share: the program's context, the diagnostic
// state of the connected controller, the CSV folder, the batch record and the layout scale.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "context.h"
#include "diagnostics/batch_record.h"
#include "diagnostics/diagnostic_state.h"
#include "widgets/dialog_builder.h"

namespace kv::shell {

struct DiagnosticShared {
    explicit DiagnosticShared(ShellContext& c)
        : context(c),
          state(c.diagnostics),
          batch(c.results.record),
          csvFolder(c.results.folder),
          currentBatch(c.results.batchNumber) {}
    ShellContext& context;
    diag::DiagnosticState& state;  // the program's one (the draw test and the 3D view use it)
    // The program's ones, shared with the Process List.
    diag::BatchRecord& batch;
    std::string& csvFolder;
    std::string& currentBatch;  // what the batch dialog offers first
    int scale = 100;            // the layout scale in percent
    // Shows the batch dialog; true for OK. Tests put a scripted answer in its place.
    std::function<bool(QWidget* parent)> askBatch;
    // The busy notice of a tool to the main window.
    void busy(bool on) const;
    // "Select Folder" of both test panels.
    void selectFolder();
};

// The client area of the active window (the main window once the batch dialog has closed)
// as JPEG under path (the name ends ".bmp"); false when it could not be written.
bool saveSnapshot(QWidget* fallback, const std::string& path);

// The control with this id inside panel, resolved once; a missing control is a fault of the
// template and stops the program at once.
template <class T = QWidget>
T* requireControl(QWidget* panel, int id) {
    T* c = control<T>(panel, id);
    if (!c)
        qFatal("control %d missing from the template of %s", id, qPrintable(panel->objectName()));
    return c;
}

}  // namespace kv::shell
