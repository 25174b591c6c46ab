// The simulated controller: a master and up to four slaves answering five-byte commands.
//
// The command vocabulary is split into subsystems (model/*.cpp), each keeping its state in
// small structs held per controller unit (Unit::state<T>()) or per device
// (Controller::shared<T>()), and registering its opcodes, driver requests and output-report
// handling with the Dispatch. A new part of the vocabulary is a new subsystem file plus one
// line in model/subsystems.cpp.
//
// The controller is not thread-safe; every transport serialises its calls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "kvplatform/backend.h"
#include "kvsim/config.h"
#include "kvsim/faults.h"
#include "kvsim/types.h"

namespace kvsim {

class Controller;

// State structs by type, created value-initialised on first use.
class StateBag {
  public:
    template <class T>
    T& get() {
        auto& slot = items_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }
    void clear() { items_.clear(); }

  private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> items_;
};

// One controller of the device: the master (index 0) or slave i (index i, 1..4).
class Unit {
  public:
    explicit Unit(int index) : index_(index) {}
    int index() const { return index_; }
    bool isMaster() const { return index_ == 0; }
    template <class T>
    T& state() const {
        return bag_.get<T>();
    }

  private:
    int index_;
    mutable StateBag bag_;
};

// One command as a handler sees it.
struct Request {
    Controller& device;
    Unit& unit;  // the controller that answers: the slave commands are routed to, or the master
    Bytes5 command;
    uint8_t opcode() const { return command[0]; }
};

class Response {
  public:
    enum class Kind { Reply, Silent, Pass };

    static Response reply(const Bytes5& bytes) { return Response(Kind::Reply, bytes); }
    static Response reply(uint8_t b0, uint8_t r1, uint8_t r2, uint8_t r3, uint8_t r4) {
        return reply(Bytes5{b0, r1, r2, r3, r4});
    }
    static Response echo(const Request& r) { return reply(r.command); }
    // 0xAA followed by the command's parameter bytes.
    static Response reject(const Request& r) {
        Bytes5 b = r.command;
        b[0] = kReject;
        return reply(b);
    }
    static Response silent() { return Response(Kind::Silent, {}); }
    // Not this handler's command: the next handler for the opcode is asked.
    static Response pass() { return Response(Kind::Pass, {}); }

    Kind kind() const { return kind_; }
    const Bytes5& bytes() const { return bytes_; }

  private:
    Response(Kind kind, const Bytes5& bytes) : kind_(kind), bytes_(bytes) {}
    Kind kind_;
    Bytes5 bytes_;
};

using CommandHandler = std::function<Response(Request&)>;
// out arrives sized to the caller's output length; the handler resizes it to the returned
// count. false: the request fails.
using DriverHandler =
    std::function<bool(Controller&, const std::vector<uint8_t>& in, std::vector<uint8_t>& out)>;
using OutputHandler = std::function<bool(Controller&, const std::vector<uint8_t>& report)>;
// The host changed the serial line (rate, RTS).
using LineHandler = std::function<void(Controller&, int baud, bool rts)>;

class Dispatch {
  public:
    // For one opcode the handler registered last is asked first; Pass moves on to the
    // next. A command nobody answers is rejected with 0xAA.
    void on(uint8_t opcode, CommandHandler handler);
    // Asked before the per-opcode handlers, for every command (modes that take any byte).
    void intercept(CommandHandler handler);
    void onDriver(uint32_t code, DriverHandler handler);
    void onOutput(OutputHandler handler);
    void onLine(LineHandler handler);

    Response command(Request& request) const;
    // nullopt: no handler knows the code.
    std::optional<bool> driver(Controller& device, uint32_t code, const std::vector<uint8_t>& in,
                               std::vector<uint8_t>& out) const;
    bool output(Controller& device, const std::vector<uint8_t>& report) const;
    void line(Controller& device, int baud, bool rts) const;

  private:
    std::vector<CommandHandler> intercepts_;
    std::map<uint8_t, std::vector<CommandHandler>> commands_;
    std::map<uint32_t, std::vector<DriverHandler>> drivers_;
    std::vector<OutputHandler> outputs_;
    std::vector<LineHandler> lines_;
};

// A configuration key, for --help and for the check of unknown keys.
struct KeyInfo {
    std::string key;  // exact name, or a prefix ending in '*' ("reg.*")
    std::string help;
    bool perUnit = false;  // slave i also reads `slave<i>.key`
};

class Subsystem {
  public:
    virtual ~Subsystem() = default;
    virtual std::vector<KeyInfo> keys() const { return {}; }
    // Builds the subsystem's state from device.config().
    virtual void configure(Controller& /*device*/) {}
    virtual void install(Dispatch& dispatch) = 0;
    // The controller restarts: volatile state goes back to its power-on value.
    virtual void reset(Controller& /*device*/) {}
    // What was written to the controller and survives a restart.
    virtual void save(const Controller& /*device*/, Config& /*state*/) const {}
    virtual void restore(Controller& /*device*/, const Config& /*state*/) {}
};

// Bytes served on feature reads (HID) or driver reads after a bulk start, until the next
// command.
class BulkStream {
  public:
    void start(std::vector<uint8_t> bytes) {
        data_ = std::move(bytes);
        position_ = 0;
        active_ = true;
    }
    void stop() { active_ = false; }
    bool active() const { return active_; }
    // Every byte of the stream has been read (also after stop()).
    bool exhausted() const { return position_ >= data_.size(); }
    // The next count bytes; zeros once the stream is exhausted.
    std::vector<uint8_t> read(size_t count);

  private:
    std::vector<uint8_t> data_;
    size_t position_ = 0;
    bool active_ = false;
};

class Controller {
  public:
    // Builds the device that config describes, attached over link; clock is the time base
    // of slow answers and of the re-enumeration after a reset (nullptr: the system clock).
    explicit Controller(Config config = {}, Link link = Link::Hid,
                        kv::platform::Clock* clock = nullptr);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    const Config& config() const { return config_; }
    // Malformed values and unknown keys of the configuration.
    std::vector<std::string> configProblems() const;
    // Subsystems report values they cannot use while configuring.
    void reportProblem(std::string problem) { problems_.push_back(std::move(problem)); }
    static std::vector<KeyInfo> knownKeys();

    Series series() const { return series_; }
    Link link() const { return link_; }
    kv::platform::Clock& clock() { return *clock_; }

    int unitCount() const { return static_cast<int>(units_.size()); }
    Unit& unit(int index) { return *units_.at(index); }
    const Unit& unit(int index) const { return *units_.at(index); }
    Unit& master() { return *units_.front(); }
    // 0: the master answers; i: commands go to slave i.
    int routed() const { return routed_; }
    void routeTo(int unitIndex) { routed_ = unitIndex; }

    Dispatch& dispatch() { return dispatch_; }
    template <class T>
    T& shared() const {
        return shared_.get<T>();
    }
    BulkStream& bulk() { return bulk_; }
    Faults& faults() { return faults_; }

    // --- the command path every transport uses
    void submit(const Bytes5& command);
    // One read of the reply to the last command; nullopt while there is none to read (no
    // command yet, silent, lost, or not ready yet).
    std::optional<Bytes5> readReply();
    bool replyDelivered() const { return pending_.delivered; }
    // The serial transport asks once per reply whether its check byte is to be spoiled.
    bool takeCorruptCheck();
    uint64_t commandCount() const { return commandCount_; }

    std::optional<bool> driverRequest(uint32_t code, const std::vector<uint8_t>& in,
                                      std::vector<uint8_t>& out) {
        return dispatch_.driver(*this, code, in, out);
    }
    bool outputReport(const std::vector<uint8_t>& report) {
        return dispatch_.output(*this, report);
    }
    void lineChanged(int baud, bool rts) { dispatch_.line(*this, baud, rts); }

    // --- input reports (HID) or unsolicited bytes (serial) pushed to the host
    void pushInput(std::vector<uint8_t> report);
    std::optional<std::vector<uint8_t>> takeInput();
    bool hasInput() const { return !input_.empty(); }
    void setInputListener(std::function<void()> listener) { inputListener_ = std::move(listener); }

    // --- presence: unplug and re-plug, and the re-enumeration after a reset
    bool present();
    void unplug();
    void plug();
    // Increases every time the device disappears; handles opened before are gone.
    uint64_t generation() {
        present();
        return generation_;
    }

    // The FE handler calls this: every subsystem restarts, commands go to the master, and a
    // USB device disappears for reset_ms once the reply has been read.
    void requestReset();
    void resetAll();

    // --- what survives a restart
    Config saveState() const;
    void restoreState(const Config& state);
    bool dirty() const { return dirty_; }
    void markDirty() { dirty_ = true; }
    void clearDirty() { dirty_ = false; }

  private:
    struct Pending {
        std::optional<Bytes5> bytes;
        int readsLeft = 0;
        uint64_t readyAt = 0;
        bool delivered = false;
        bool corruptCheck = false;
    };

    Config config_;
    std::vector<std::string> problems_;
    Series series_ = Series::Standard;
    Link link_ = Link::Hid;
    kv::platform::Clock* clock_;
    std::vector<std::unique_ptr<Unit>> units_;
    int routed_ = 0;
    Dispatch dispatch_;
    mutable StateBag shared_;
    BulkStream bulk_;
    Faults faults_;
    Pending pending_;
    uint64_t commandCount_ = 0;
    std::vector<std::vector<uint8_t>> input_;
    std::function<void()> inputListener_;
    bool unplugged_ = false;
    bool resetDisappearArmed_ = false;
    uint64_t resetAt_ = 0;
    uint64_t absentUntil_ = 0;
    bool absentForReset_ = false;
    uint64_t generation_ = 0;
    bool dirty_ = false;
};

}  // namespace kvsim
