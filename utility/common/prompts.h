// Questions and messages that an engine puts to the user. The program answers them with
// message boxes and file dialogs; qtx from its command line or a prompt; tests from a script.
#pragma once

#include <optional>
#include <string>

namespace kv {

enum class PromptIcon { None, Error, Warning, Information };

// An open-file dialog: filter name and pattern, default extension, initial folder.
struct FileDialogRequest {
    std::string filterName;
    std::string pattern;
    std::string defaultExtension;
    std::string initialFolder;
};

class Prompts {
  public:
    virtual ~Prompts() = default;
    // A question with Yes and No; true for Yes.
    virtual bool askYesNo(const std::string& text, const std::string& caption) = 0;
    // A warning with OK and Cancel, Cancel the default; true for OK. Without a dialog of
    // its own the answer is the Yes/No question's.
    virtual bool askOkCancel(const std::string& text, const std::string& caption) {
        return askYesNo(text, caption);
    }
    // A message with an OK button.
    virtual void showMessage(const std::string& text, const std::string& caption,
                             PromptIcon icon) = 0;
    // The chosen file, or nothing when the dialog was cancelled.
    virtual std::optional<std::string> chooseOpenFile(const FileDialogRequest& request) = 0;
    // The file to save to, or nothing when cancelled or when there is no such dialog.
    virtual std::optional<std::string> chooseSaveFile(const FileDialogRequest& /*request*/) {
        return std::nullopt;
    }
    // A save dialog whose name field starts with initialName and that replaces an existing
    // file without asking when confirmOverwrite is false.
    virtual std::optional<std::string> chooseSaveFileAs(const FileDialogRequest& request,
                                                        const std::string& /*initialName*/,
                                                        bool /*confirmOverwrite*/) {
        return chooseSaveFile(request);
    }
    // A folder chosen in a folder browser with this title, starting at initialFolder.
    virtual std::optional<std::string> chooseFolder(const std::string& /*title*/,
                                                    const std::string& /*initialFolder*/) {
        return std::nullopt;
    }
};

}  // namespace kv
