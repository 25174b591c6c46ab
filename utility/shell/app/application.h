// CQTXUtilityApp: makes sure one program of the tool family runs, coordinates with the
// sibling programs, reads the command line and runs the main window.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "context.h"

namespace kv::shell {

class CQTXUtilityDlg;
class InstanceChannel;

class CQTXUtilityApp {
public:
    explicit CQTXUtilityApp(ShellContext& context) : context_(context) {}

    // The whole run; returns the program's exit code.
    int run(const std::vector<std::string>& arguments);

private:
    bool takeOver(InstanceChannel& channel, const QString& title);
    ShellContext& context_;
};

}  // namespace kv::shell
