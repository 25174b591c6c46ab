// qtx subcommands: each file registers its commands with QTX_COMMAND.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "binding/device_access.h"
#include "binding/entry_points.h"

namespace qtx {

// Exit codes shared by every subcommand.
enum Exit : int {
    kOk = 0,
    kFailed = 1,       // the operation ran and failed
    kUsage = 2,        // bad command line
    kNoLibrary = 3,    // libKV_Standard.so could not be loaded
    kNoDevice = 4,     // no controller found
    kDeviceError = 5,  // the controller did not answer as expected
};

struct Args {
    // The options given, in order, with their values ("" for a flag); the command line's
    // parser accepts only the options the command's usage line names.
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> operands;  // the arguments that are no options
    bool json = false;

    bool flag(const std::string& name) const;                          // --name present
    std::optional<std::string> option(const std::string& name) const;  // --name VALUE
    // The arguments after the command name that are no options (the value options were
    // told apart by the parser: the list is kept for the callers that name them).
    std::vector<std::string> positional(std::initializer_list<const char*> valueOptions = {}) const;
};

// A whole decimal (or 0x hexadecimal) number within low..high; false for anything else,
// out-of-range numbers included.
bool parseNumber(const std::string& text, long low, long high, long& out);

// What a subcommand works with: the loaded library and, once connected, one controller.
class Context {
  public:
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const kv::binding::EntryPoints& api() const { return library_.api(); }
    // Loads the library; false (with a message on stderr) when it cannot.
    bool loadLibrary();
    // Finds the first controller by the program's detection: HID, then driver, then
    // serial. Prints "no controller found" (unless quiet) and returns false when there is
    // none.
    bool connect(bool quiet = false);
    // The device was closed through the library (before a reset): forget its handle.
    void forgetDevice() { session_.handle = KV_NO_DEVICE; }
    KVHandle device() const { return session_.handle; }
    const std::string& model() const { return session_.model; }
    int deviceType() const { return session_.type; }
    // The connected controller as the engines share it (they may reopen it), with the
    // program's one parameter state.
    const kv::binding::DeviceAccess& access() const { return access_; }
    ~Context();

  private:
    kv::binding::BoundLibrary library_;
    kv::binding::DeviceHoldings session_;
    const kv::binding::DeviceAccess access_ = session_.access(library_.api());
};

using Run = int (*)(Context&, const Args&);

struct Command {
    const char* name;     // e.g. "list" or "params show"
    const char* usage;    // one line: arguments and options
    const char* summary;  // one line
    Run run;
};

std::vector<Command>& commands();

struct Registrar {
    explicit Registrar(Command c) { commands().push_back(c); }
};

// One line on stderr, prefixed with "qtx: ".
int fail(int code, const std::string& message);

}  // namespace qtx

#define QTX_CONCAT2(a, b) a##b
#define QTX_CONCAT(a, b) QTX_CONCAT2(a, b)
#define QTX_COMMAND(name, usage, summary, fn) \
    static ::qtx::Registrar QTX_CONCAT(qtxCommand, __LINE__)({name, usage, summary, fn})
