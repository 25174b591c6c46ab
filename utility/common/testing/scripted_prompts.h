// A Prompts for tests: answers from a script and records what was asked.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "common/prompts.h"

namespace kv::testing {

// The ask methods share one answer queue and one list, shown, which also takes the plain messages,
// so a test can check the order of questions and messages across methods. The choose methods each
// record into their own list and return a fixed result that isn't used up: the same value comes
// back on every call until the test changes it, and an unset one gives nullopt.
class ScriptedPrompts : public Prompts {
  public:
    struct Shown {
        std::string text, caption;
        PromptIcon icon = PromptIcon::None;
        bool question = false;
    };

    std::deque<bool> answers;  // Yes/No answers in order; an empty script answers No
    std::optional<std::string> chosenFile;
    std::vector<Shown> shown;
    std::vector<FileDialogRequest> dialogs;
    std::optional<std::string> chosenSaveFile, chosenFolder;
    std::vector<FileDialogRequest> saveDialogs;
    std::vector<std::string> folderDialogs;  // "title|initial folder"

    bool askYesNo(const std::string& text, const std::string& caption) override {
        shown.push_back({text, caption, PromptIcon::None, true});
        if (answers.empty()) return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    // Runs through askYesNo, which takes the next answer and adds the entry; shown.back() is that
    // entry, so the icon has to be set before anything else is added.
    bool askOkCancel(const std::string& text, const std::string& caption) override {
        const bool a = askYesNo(text, caption);
        shown.back().icon = PromptIcon::Warning;
        return a;
    }
    void showMessage(const std::string& text, const std::string& caption,
                     PromptIcon icon) override {
        shown.push_back({text, caption, icon, false});
    }
    std::optional<std::string> chooseOpenFile(const FileDialogRequest& request) override {
        dialogs.push_back(request);
        return chosenFile;
    }
    std::optional<std::string> chooseSaveFile(const FileDialogRequest& request) override {
        saveDialogs.push_back(request);
        return chosenSaveFile;
    }
    std::optional<std::string> chooseFolder(const std::string& title,
                                            const std::string& initialFolder) override {
        folderDialogs.push_back(title + "|" + initialFolder);
        return chosenFolder;
    }
};

}  // namespace kv::testing
