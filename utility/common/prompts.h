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
    // A message with an OK button.
    virtual void showMessage(const std::string& text, const std::string& caption,
                             PromptIcon icon) = 0;
    // The chosen file, or nothing when the dialog was cancelled.
    virtual std::optional<std::string> chooseOpenFile(const FileDialogRequest& request) = 0;
    // The file to save to, or nothing when cancelled or when there is no such dialog.
    virtual std::optional<std::string> chooseSaveFile(const FileDialogRequest& /*request*/) {
        return std::nullopt;
    }
    // A folder chosen in a folder browser with this title, starting at initialFolder.
    virtual std::optional<std::string> chooseFolder(const std::string& /*title*/,
                                                    const std::string& /*initialFolder*/) {
        return std::nullopt;
    }
};

}  // namespace kv
