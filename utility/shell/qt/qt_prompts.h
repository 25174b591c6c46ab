// The questions and messages of the program and of the engines it drives, as message boxes
// and file dialogs. Each belongs to the window it reports for: the modal dialog or the window
// in front, else the main window.
#pragma once

#include "common/prompts.h"

class QWidget;

namespace kv::shell {

class QtPrompts final : public Prompts {
  public:
    // Yes and No with the warning icon.
    bool askYesNo(const std::string& text, const std::string& caption) override;
    // OK and Cancel with the warning icon, Cancel the default.
    bool askOkCancel(const std::string& text, const std::string& caption) override;
    void showMessage(const std::string& text, const std::string& caption, PromptIcon icon) override;
    std::optional<std::string> chooseOpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> chooseSaveFile(const FileDialogRequest& request) override;
    std::optional<std::string> chooseSaveFileAs(const FileDialogRequest& request,
                                                const std::string& initialName,
                                                bool confirmOverwrite) override;
    std::optional<std::string> chooseFolder(const std::string& title,
                                            const std::string& initialFolder) override;

    // The window the next message box or file dialog belongs to; none before the main window
    // is shown.
    static QWidget* owner();
};

}  // namespace kv::shell
