// A controller on a scripted HID transport for the byte-level rules of the parameter
// codecs: items, registers and other answers are tables a test fills; every command sent
// is recorded. Commands nobody scripted are echoed.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/library_state.h"
#include "kv_standard.h"
#include "stamped.h"

namespace kvtest {

using Cmd = std::array<uint8_t, 5>;

class ScriptedController {
  public:
    // F6 g n reads (n < 0x80): r3, r4. Missing items answer r1 = r2 = 0xFF.
    std::map<std::pair<uint8_t, uint8_t>, std::pair<uint8_t, uint8_t>> items;
    // F6 writes: the status byte (r4) per (g, n); 0 when not listed.
    std::map<std::pair<uint8_t, uint8_t>, uint8_t> writeStatus;
    // E0 bank reg: r1..r4 (missing registers read zeros).
    std::map<std::pair<uint8_t, uint8_t>, std::array<uint8_t, 4>> registers;
    // Commands answered 0xAA: exact commands, and registers (bank, reg) for E0.
    std::set<Cmd> rejected;
    std::set<std::pair<uint8_t, uint8_t>> rejectedRegisters;
    // Any other answer: return nullopt to fall through to the tables.
    std::function<std::optional<Cmd>(const Cmd&)> script;

    std::vector<Cmd> sent;

    void reg(uint8_t r, uint8_t value, uint8_t bank = 0) {
        registers[{bank, r}] = {0, 0, 0, value};
    }
    void reg4(uint8_t r, std::array<uint8_t, 4> v, uint8_t bank = 0) { registers[{bank, r}] = v; }
    void item(uint8_t g, uint8_t n, uint8_t r3, uint8_t r4) { items[{g, n}] = {r3, r4}; }

    Cmd answer(const Cmd& c) {
        sent.push_back(c);
        if (rejected.count(c)) return {0xAA, c[1], c[2], c[3], c[4]};
        if (script)
            if (auto a = script(c)) return *a;
        switch (c[0]) {
            case 0xF6: {
                if (c[2] >= 0x80) {
                    auto it = writeStatus.find({c[1], c[2]});
                    return {0xF6, c[1], c[2], 0, uint8_t(it == writeStatus.end() ? 0 : it->second)};
                }
                auto it = items.find({c[1], c[2]});
                if (it == items.end()) return {0xF6, 0xFF, 0xFF, 0, 0};
                return {0xF6, c[1], c[2], it->second.first, it->second.second};
            }
            case 0xE0: {
                if (rejectedRegisters.count({c[1], c[2]})) return {0xAA, c[1], c[2], c[3], c[4]};
                auto it = registers.find({c[1], c[2]});
                std::array<uint8_t, 4> v{};
                if (it != registers.end()) v = it->second;
                return {0xE0, v[0], v[1], v[2], v[3]};
            }
            case 0xE1:
                registers[{c[1], c[2]}][3] = c[4];
                return c;
            default:
                return c;
        }
    }

    // Commands sent with the given opcode, in order.
    std::vector<Cmd> sentWith(uint8_t opcode) const {
        std::vector<Cmd> out;
        for (const auto& c : sent)
            if (c[0] == opcode) out.push_back(c);
        return out;
    }
};

// A back end with one HID device whose feature reports go to a ScriptedController.
class ScriptedBackend final : public kv::platform::Backend {
  public:
    explicit ScriptedBackend(ScriptedController& c) : c_(c) {}

    bool hidSetFeature(kv::platform::Handle, const uint8_t* d, size_t n) override {
        if (n < 6) return false;
        Cmd cmd{d[1], d[2], d[3], d[4], d[5]};
        reply_ = c_.answer(cmd);
        return true;
    }
    bool hidGetFeature(kv::platform::Handle, uint8_t* d, size_t n) override {
        if (n < 6 || !reply_) return false;
        for (int i = 0; i < 5; ++i) d[1 + i] = (*reply_)[i];
        return true;
    }

    std::vector<kv::platform::HidInterface> listHid(uint16_t) override { return {}; }
    kv::platform::Handle openHid(const std::string&) override { return kv::platform::kNoHandle; }
    bool hidSetOutput(kv::platform::Handle, const uint8_t*, size_t) override { return false; }
    int hidReadInput(kv::platform::Handle, uint8_t*, size_t, int) override { return -1; }
    std::string hidPath(kv::platform::Handle) override { return {}; }
    kv::platform::Handle openDriver(const std::string&) override { return kv::platform::kNoHandle; }
    bool driverRequest(kv::platform::Handle, uint32_t, const void*, size_t, void*, size_t,
                       size_t*) override {
        return false;
    }
    std::optional<std::string> driverServiceValue(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> listSerialPorts() override {
        return std::vector<std::string>{};
    }
    kv::platform::Handle openSerial(const std::string&) override { return kv::platform::kNoHandle; }
    bool serialGetState(kv::platform::Handle, kv::platform::SerialState&) override { return false; }
    bool serialSetState(kv::platform::Handle, const kv::platform::SerialState&) override {
        return false;
    }
    bool serialGetTimeouts(kv::platform::Handle, kv::platform::SerialTimeouts&) override {
        return false;
    }
    bool serialSetTimeouts(kv::platform::Handle, const kv::platform::SerialTimeouts&) override {
        return false;
    }
    bool serialSetEventMask(kv::platform::Handle) override { return false; }
    bool serialPurge(kv::platform::Handle) override { return false; }
    int serialWrite(kv::platform::Handle, const uint8_t*, size_t) override { return -1; }
    int serialRead(kv::platform::Handle, uint8_t*, size_t) override { return -1; }
    void close(kv::platform::Handle) override {}
    uintptr_t registerNotices(kv::platform::NoticeClass, kv::platform::NoticeSink) override {
        return 0;
    }
    void unregisterNotices(uintptr_t) override {}

  private:
    ScriptedController& c_;
    std::optional<Cmd> reply_;
};

class NoSleep final : public kv::platform::Clock {
  public:
    std::vector<int> sleeps;
    void sleepMs(int ms) override { sleeps.push_back(ms); }
    uint64_t nowMs() override { return 0; }
};

// Fixture: one registered HID controller in slot 0.
class ScriptedTest : public ::testing::Test {
  protected:
    static constexpr KVHandle kHandle = 7;
    ScriptedController dev;
    NoSleep clock;

    std::string path;

    void SetUp() override {
        // Every test has a device of its own: what the library learnt about an earlier
        // test's controller (its raw parameter list) must not apply.
        static int serial = 0;
        path = "/dev/hidraw-scripted" + std::to_string(serial++);
        kv::state().useBackend(std::make_unique<ScriptedBackend>(dev));
        kv::state().useClock(&clock);
        configure(/*itemProtocol=*/1, /*version=*/120);
    }
    void TearDown() override {
        kv::state().useBackend(nullptr);
        kv::state().useClock(nullptr);
    }
    // Slot 0 holds the controller; the current device is re-selected on the next call.
    void configure(int itemProtocol, int version, std::array<uint8_t, 8> features = {0x82},
                   uint8_t series = 0) {
        auto& slot = kv::state().slots[0];
        slot.handle = kHandle;
        slot.deviceType = kv::kDeviceHid;
        slot.devicePath = path;
        slot.itemProtocol = itemProtocol;
        slot.parameterVersion = version;
        slot.featureFlags = features;
        slot.seriesFlags = series;
        kv::state().current = {};
    }
    kv::DeviceSlot& slot() { return kv::state().slots[0]; }
};

}  // namespace kvtest
