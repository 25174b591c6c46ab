/*
 * Runs kvsim --replay as a child through posix_spawn and collects its exit code with waitpid. Both
 * ways of starting go through spawn(), which sends standard error to a file that messages() reads
 * until the destructor unlinks it. pid_ is -1 whenever no child is left to wait for, and code_
 * then holds the result, so a test can call finish() and the destructor can call it again.
 */
#include "replay_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "kvsim_process.h"

extern char** environ;

namespace kvtest {

ReplayServer::~ReplayServer() {
    finish();
    if (!errorFile_.empty()) ::unlink(errorFile_.c_str());
}

bool ReplayServer::spawn(const std::vector<std::string>& args, const std::string& errorFile,
                         int* out) {
    errorFile_ = errorFile;
    std::vector<std::string> all = {KvsimProcess::program(), "--replay"};
    all.insert(all.end(), args.begin(), args.end());
    // argv borrows the characters of the strings in all, so all must not change until posix_spawn
    // has returned.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    if (out && ::pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (out) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    }
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or a read would never meet end of file after kvsim
    // ends.
    if (out) {
        ::close(pipeFds[1]);
        *out = pipeFds[0];
    }
    if (spawned != 0) pid_ = -1;
    return spawned == 0;
}

// Whether kvsim has ended by itself (its exit code is then kept).
bool ReplayServer::ended() {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    // A child killed by a signal has no exit code and counts as -1.
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool ReplayServer::start(const std::string& trace, const std::string& socket,
                         const std::vector<std::string>& args) {
    std::vector<std::string> all = {trace, "--socket", socket};
    all.insert(all.end(), args.begin(), args.end());
    if (!spawn(all, socket + ".stderr", nullptr)) return false;
    // Waits about 5 seconds at most (200 times 25 ms).
    for (int i = 0; i < 200; ++i) {
        struct stat st {};
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
        if (ended()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

std::string ReplayServer::startSerial(const std::string& trace, const std::string& folder) {
    int out = -1;
    if (!spawn({trace}, folder + "/replay.stderr", &out)) return {};
    std::string line;
    // Reading byte by byte stops right at the newline; end of file before it returns what came so
    // far.
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n') line += c;
    ::close(out);
    return line;
}

int ReplayServer::finish() {
    if (pid_ < 0) return code_;
    int status = 0;
    // A replay that met a difference ends by itself; give it a moment before asking.
    for (int i = 0; i < 20; ++i) {
        // Up to 20 waits of 5 ms, about 100 ms, before SIGTERM.
        if (ended()) return code_;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code_;
}

std::string ReplayServer::messages() const {
    return readText(errorFile_);
}

}  // namespace kvtest
