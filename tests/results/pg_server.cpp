/*
 * Runs a private PostgreSQL server for tests by starting the installed initdb, pg_ctl and createdb
 * as child processes. The constructor finds the programs, makes a temporary folder, creates the
 * cluster and starts it; a failure on the way leaves ok_ false and a reason in error_. That one
 * folder holds the data, the log and the socket, which is why the URLs pass it as the host. The
 * destructor stops the server before it removes the folder.
 */
#include "pg_server.h"

#include <glob.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace kvtest {
namespace {

// The newest installed server's programs.
std::string serverBinaries() {
    glob_t g{};
    std::string best;
    if (glob("/usr/lib/postgresql/*/bin/pg_ctl", 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            const std::string path = g.gl_pathv[i];
            const std::string bin = path.substr(0, path.size() - 6);  // ".../bin/"
            // The version folder's name begins after the 20 characters of "/usr/lib/postgresql/".
            // It is compared as a number, so a folder named 10 beats one named 9, which string
            // order would reverse.
            if (best.empty() || std::atoi(bin.c_str() + 20) > std::atoi(best.c_str() + 20))
                best = bin;
        }
    globfree(&g);
    return best;
}

}  // namespace

PgServer::PgServer() {
    bin_ = serverBinaries();
    if (bin_.empty()) {
        error_ = "no PostgreSQL server installed (/usr/lib/postgresql/*/bin)";
        return;
    }
    char pattern[] = "/tmp/kvpg.XXXXXX";
    if (!mkdtemp(pattern)) {
        error_ = "mkdtemp failed";
        return;
    }
    dir_ = pattern;
    // PostgreSQL refuses to run as root, and mkdtemp gives access to the owner alone, so the
    // folder must belong to the user that run() switches to.
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody || chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            error_ = "cannot hand the folder to nobody";
            return;
        }
    }
    ok_ = run("initdb", {"-D", dir_ + "/data", "-A", "trust", "-U", "kv", "-E", "UTF8", "--no-sync",
                         "--no-instructions"}) &&
          start();
}

PgServer::~PgServer() {
    if (!dir_.empty()) {
        stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

std::string PgServer::url() const {
    return "postgresql:///postgres?host=" + dir_ + "&user=kv";
}

std::string PgServer::createDatabase(const std::string& name) {
    if (!run("createdb", {"-h", dir_, "-U", "kv", name})) return "";
    return "postgresql:///" + name + "?host=" + dir_ + "&user=kv";
}

bool PgServer::start() {
    // No TCP at all; durability is not what these tests are about.
    const std::string options = "-k " + dir_ +
                                " -c listen_addresses= -c fsync=off -c synchronous_commit=off"
                                " -c full_page_writes=off -c max_connections=40";
    // With -w the call returns only once the server is ready, or fails after 30 seconds.
    return run("pg_ctl", {"-D", dir_ + "/data", "-l", dir_ + "/log", "-o", options, "-w", "-t",
                          "30", "start"});
}

bool PgServer::stop() {
    return run("pg_ctl", {"-D", dir_ + "/data", "-m", "fast", "-w", "-t", "30", "stop"});
}

bool PgServer::run(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    if (geteuid() == 0) argv = {"/usr/sbin/runuser", "-u", "nobody", "--"};
    argv.push_back(bin_ + program);
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (!std::getenv("KV_PG_VERBOSE") && !freopen("/dev/null", "w", stdout)) _exit(126);
        setenv("LC_ALL", "C", 1);
        // The caller's current folder may be closed to nobody; /tmp is open to all users.
        if (chdir("/tmp") != 0) _exit(126);
        // These pointers lead into argv's strings, so argv must not change before execv.
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        execv(raw[0], raw.data());
        // _exit skips the exit handlers and buffered output that the child inherited from the test
        // program.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error_ = program + " failed (" + std::to_string(WEXITSTATUS(status)) + ")";
    return false;
}

}  // namespace kvtest
