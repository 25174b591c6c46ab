// The engines' questions on the command line: --yes or --no answers them; without either,
// a terminal on standard input is asked, and anything else counts as No. Messages go to
// standard error.
#pragma once

#include "command.h"
#include "common/prompts.h"

namespace qtx {

class CliPrompts : public kv::Prompts {
  public:
    explicit CliPrompts(const Args& args);
    bool askYesNo(const std::string& text, const std::string& caption) override;
    void showMessage(const std::string& text, const std::string& caption,
                     kv::PromptIcon icon) override;
    std::optional<std::string> chooseOpenFile(const kv::FileDialogRequest&) override {
        return std::nullopt;  // files are named on the command line
    }

  private:
    std::optional<bool> answer_;
};

}  // namespace qtx
