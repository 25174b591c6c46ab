/*
 * Carries out what the diagnostic panels share: the busy notice, the choice of CSV folder and the
 * window snapshot.
 */
#include "diag_shared.h"

#include <QApplication>
#include <QPixmap>

#include "core/messages.h"
#include "diagnostics/render/matrix_drawing.h"
#include "resources/resource_ids.h"

namespace kv::shell {

void DiagnosticShared::busy(bool on) const {
    if (MessageSink* main = context.mainWindow)
        main->sendMessage(kMsgBusy, on ? 1 : 0, res::kDlgDiag);
}

// A cancelled or empty choice keeps the old folder; a path of 259 characters is taken, one of 260
// is not.
void DiagnosticShared::selectFolder() {
    if (auto folder = context.prompts.chooseFolder("Select CSV File Folder", csvFolder))
        if (!folder->empty() && folder->size() < 260) csvFolder = *folder;
}

bool saveSnapshot(QWidget* fallback, const std::string& path) {
    QWidget* window = QApplication::activeWindow();
    if (!window) window = fallback ? fallback->window() : nullptr;
    if (!window) return false;
    std::string error;
    return diag::saveImage(window->grab().toImage(), path, "JPG", error);
}

}  // namespace kv::shell
