// The environment reference builder windows (dialog 199): a white cover over the whole
// virtual screen so that nobody touches the panel while a build runs, the progress text in a
// box at its centre and the two large Yes / No buttons of the builder's question. The build
// itself is the engine's (diagnostics/env_builder.h); the window shows what it reports and
// passes the result to the panel.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "context.h"
#include "diagnostics/env_builder.h"

namespace kv::shell {

class CKVBuildWindow : public QDialog, public diag::EnvBuildObserver {
  public:
    ~CKVBuildWindow() override;

    diag::EnvBuilder& builder() { return *builder_; }
    // The panel's result handler (the builder's result message).
    void setResultHandler(std::function<void(int)> handler) { result_ = std::move(handler); }
    const QString& progressText() const { return text_; }
    // The progress box, W/4 .. 3W/4 by H/5 .. 2H/5 of the cover.
    QRect progressBox() const;

    void shown(bool visible) override;
    void progress(const std::string& text) override;
    void question(const std::string& text) override;
    void finished(int result) override;

  protected:
    explicit CKVBuildWindow(ShellContext& context);
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

    ShellContext& context_;
    std::unique_ptr<diag::EnvBuilder> builder_;

  private:
    void placeButtons();

    std::function<void(int)> result_;
    QString text_;
    QString question_;
};

// Reference version 0.
class CKVFBBuildDlg final : public CKVBuildWindow {
  public:
    CKVFBBuildDlg(ShellContext& context, const diag::DiagnosticState& state);
};

// Every later reference version.
class CKVNewFBBuildDlg final : public CKVBuildWindow {
  public:
    explicit CKVNewFBBuildDlg(ShellContext& context);
};

}  // namespace kv::shell
