/*
 * Runs the simulator as a child process for the tests and gives them folders of their own. The
 * start functions build the command line, spawn() forks and executes it, and then they wait for a
 * sign of life: a first line on standard output, or a socket appearing in the file system. The
 * child's pid and the read end of its output pipe are kept in the object until stop() ends the
 * process and closes the pipe. Starting again stops the previous child first.
 */
#include "kvsim_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace kvtest {

std::string KvsimProcess::program() {
    const char* p = std::getenv("KVSIM");
    // An empty KVSIM counts as unset. The bare name is then looked up in PATH by execvp.
    return p && *p ? p : "kvsim";
}

bool KvsimProcess::spawn(const std::vector<std::string>& args, int* stdoutFd) {
    stop();
    int pipeFds[2] = {-1, -1};
    if (stdoutFd && pipe(pipeFds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Dies with the test: an aborted test must not leave a process holding its output.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (stdoutFd) {
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        std::vector<char*> argv;
        const std::string prog = program();
        argv.push_back(const_cast<char*>(prog.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // _exit skips the exit handlers and stream buffers copied from the test program. 127 is
        // the shell's code for a command not found.
        _exit(127);
    }
    pid_ = pid;
    if (stdoutFd) {
        // With the parent's copy of the write end closed, read() reports the end of the output
        // when the child exits.
        close(pipeFds[1]);
        *stdoutFd = pipeFds[0];
    }
    return true;
}

std::string KvsimProcess::startSerial(const std::vector<std::string>& args) {
    return startWithFirstLine("--serial", args);
}

std::string KvsimProcess::startUsbip(const std::vector<std::string>& args) {
    return startWithFirstLine("--usbip", args);
}

std::string KvsimProcess::startWithFirstLine(const std::string& mode,
                                             const std::vector<std::string>& args) {
    std::vector<std::string> all = {mode};
    all.insert(all.end(), args.begin(), args.end());
    if (!spawn(all, &out_)) return {};
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        // Reading byte by byte stops exactly after the newline and leaves later output in the
        // pipe. An early end of output gives an empty string, as does the 10 second limit.
        if (read(out_, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return {};
}

bool KvsimProcess::startSocket(const std::string& kind, const std::string& socketPath,
                               const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--" + kind, "--socket", socketPath};
    all.insert(all.end(), args.begin(), args.end());
    if (!spawn(all, nullptr)) return false;
    for (int i = 0; i < 200; ++i) {
        struct stat st;
        if (stat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
        int status;
        // The child has ended and is reaped here, so its pid is forgotten; stop() must not signal
        // a number the system may reuse.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

void KvsimProcess::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // After about 2 seconds of SIGTERM grace, 0 means still running. A child reaped in the
        // loop gives -1 here and is not killed.
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    pid_ = -1;
    if (out_ >= 0) close(out_);
    out_ = -1;
}

TempDir::TempDir() {
    std::string templ = std::filesystem::temp_directory_path().string() + "/kvtest-XXXXXX";
    // mkdtemp replaces the X's in place. On failure path_ stays empty, and the destructor removes
    // nothing.
    if (mkdtemp(templ.data())) path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

void useOwnFolders(const std::string& root) {
    for (const char* sub : {"config", "etc", "data", "runtime", "cache"})
        std::filesystem::create_directories(root + "/" + sub);
    std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root + "/etc").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("KV_SERIAL_PORTS", "", 1);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace kvtest
