/*
 * Runs a command line through the shell with popen and collects its output and exit status.
 */
#include "run_command.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace kvtest {

CommandResult runCommand(const std::string& commandLine) {
    CommandResult r;
    FILE* p = popen((commandLine + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    // Called after reading to end of file, so the program cannot block on a full pipe while being
    // waited for.
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

CommandResult runQtx(const std::string& env, const std::string& args) {
    const char* qtx = std::getenv("QTX");
    return runCommand(env + " " + (qtx ? qtx : "qtx") + " " + args);
}

}  // namespace kvtest
