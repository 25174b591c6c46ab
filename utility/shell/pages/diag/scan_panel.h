// The open/short panel (dialog 110), tool 1 of the Diagnostic page: Start, Cancel, Save and
// Select Folder over the open/short engine, the message list, the START/CANCEL/PASS/FAIL
// pictures, the pass and fail counts and the drawing of the matrix with the failed nodes.
#pragma once

#include <QDialog>
#include <memory>

#include "diag_shared.h"
#include "diagnostics/open_short_engine.h"
#include "diagnostics/render/matrix_drawing.h"

class QListWidget;
class QProgressBar;
class QPushButton;
class QLabel;

namespace kv::shell {

class WindowSink;

// WM_USER+9: a node-fault notice (wParam, lParam as the checks send them).
inline constexpr unsigned kMsgNodeFault = 0x409;

class CQTXScanDlg final : public QDialog, private diag::OpenShortObserver {
  public:
    CQTXScanDlg(DiagnosticShared& shared, QWidget* parent);
    ~CQTXScanDlg() override;

    // For each newly ready controller: thresholds, counts, fail map, pictures, layout.
    void reset();
    void startBaseStableWait();
    void start();   // 1100
    void cancel();  // 1101
    void save();    // 1102
    void deviceCleared();
    void recomputeLayout();

    diag::OpenShortEngine& engine() { return *engine_; }
    // Where node-fault notices are sent (the program's receiver of WM_USER+9).
    MessageSink& sink();
    // The picture shown (1050 .. 1053), or 0.
    int shownPicture() const;
    // The files the last Save wrote, and why one could not be written.
    const std::vector<std::string>& savedFiles() const { return savedFiles_; }
    const diag::OpenShortLayout& layout() const { return layout_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void reject() override {}

  private:
    void baseStableEnded(bool stable) override;
    void progress(int position) override;
    void nodeFault(const diag::NodeFault& fault) override;
    void message(const std::string& row) override;
    void busy(bool busy) override;
    void finished(diag::RunEnd end) override;

    void showPicture(int id);  // 0 hides all four
    void setButtons(bool start, bool cancel, bool save, bool folder);

    DiagnosticShared& shared_;
    std::unique_ptr<diag::OpenShortEngine> engine_;
    std::unique_ptr<WindowSink> sink_;
    diag::OpenShortLayout layout_;
    std::vector<std::string> savedFiles_;

    QPushButton *start_, *cancel_, *save_, *folder_;
    QProgressBar* progress_;
    QListWidget* list_;
    QLabel *passCount_, *failCount_;
};

}  // namespace kv::shell
