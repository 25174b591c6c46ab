// A controller that answers five-byte commands from tables a test fills, recording every
// command it is sent. In the order it looks: commands rejected outright (0xAA, the command's
// bytes echoed), the script, exact answers (`on`); then, as a model of the controller,
// parameter items (F6) and registers (E0 read, E1 write), echoing anything else; or, when
// it answers only what was scripted, a rejection (over HID 0xAA with zero bytes, over a
// serial line no answer at all). It sits behind a FakeBackend's HID feature reports or its
// serial line.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "fake_backend.h"

namespace kvtest {

using Cmd = std::array<uint8_t, 5>;
using Reply = std::array<uint8_t, 4>;  // answer bytes 1..4

class ScriptedController {
  public:
    // Echo: a controller model; items and registers come from their tables, anything
    // else is echoed. Reject: only what was scripted is answered.
    enum class Unscripted { Echo, Reject };
    ScriptedController() = default;
    explicit ScriptedController(Unscripted policy) : unscripted(policy) {}

    Unscripted unscripted = Unscripted::Echo;
    // Full command → answer bytes 1..4; answer byte 0 echoes the opcode.
    std::map<Cmd, Reply> answers;
    // F6 g n reads (n < 0x80): r3, r4. Missing items answer r1 = r2 = 0xFF.
    std::map<std::pair<uint8_t, uint8_t>, std::pair<uint8_t, uint8_t>> items;
    // F6 writes: the status byte (r4) per (g, n); 0 when not listed.
    std::map<std::pair<uint8_t, uint8_t>, uint8_t> writeStatus;
    // E0 bank reg: r1..r4 (missing registers read zeros).
    std::map<std::pair<uint8_t, uint8_t>, Reply> registers;
    // Commands answered 0xAA: exact commands, and registers (bank, reg) for E0.
    std::set<Cmd> rejected;
    std::set<std::pair<uint8_t, uint8_t>> rejectedRegisters;
    // Any other answer: return nullopt to fall through to the tables.
    std::function<std::optional<Cmd>(const Cmd&)> script;
    int baudRate = 0;  // serial: answers only at this line rate (0 = any)

    std::vector<Cmd> sent;

    void on(Cmd command, Reply reply) { answers[command] = reply; }
    void reg(uint8_t r, uint8_t value, uint8_t bank = 0) {
        registers[{bank, r}] = {0, 0, 0, value};
    }
    void reg4(uint8_t r, Reply v, uint8_t bank = 0) { registers[{bank, r}] = v; }
    void item(uint8_t g, uint8_t n, uint8_t r3, uint8_t r4) { items[{g, n}] = {r3, r4}; }

    // The answer to c; nothing when c is rejected as unscripted.
    std::optional<Cmd> answer(const Cmd& c) {
        sent.push_back(c);
        if (rejected.count(c)) return Cmd{0xAA, c[1], c[2], c[3], c[4]};
        if (script)
            if (auto a = script(c)) return *a;
        if (auto it = answers.find(c); it != answers.end()) {
            const Reply& r = it->second;
            return Cmd{c[0], r[0], r[1], r[2], r[3]};
        }
        if (unscripted == Unscripted::Reject) return std::nullopt;
        switch (c[0]) {
            case 0xF6:
                return itemAnswer(c);
            case 0xE0: {
                if (rejectedRegisters.count({c[1], c[2]})) return Cmd{0xAA, c[1], c[2], c[3], c[4]};
                const auto it = registers.find({c[1], c[2]});
                const Reply v = it == registers.end() ? Reply{} : it->second;
                return Cmd{0xE0, v[0], v[1], v[2], v[3]};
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

    // Answers the fake back end's HID feature reports (report id, then the five bytes).
    void attach(FakeBackend& io) {
        static constexpr Cmd kRejected{0xAA, 0, 0, 0, 0};
        auto reply = std::make_shared<Cmd>(kRejected);
        io.setFeature = [this, reply](const Bytes& b) {
            const auto a = b.size() >= 6 ? answer(Cmd{b[1], b[2], b[3], b[4], b[5]}) : std::nullopt;
            *reply = a.value_or(kRejected);
            return true;
        };
        io.getFeature = [reply](uint8_t* d, size_t n) {
            if (n < 6) return false;
            std::copy(reply->begin(), reply->end(), d + 1);
            return true;
        };
    }

    // Answers on the fake back end's serial line (frames with check byte).
    void attachSerial(FakeBackend& io) {
        auto pending = std::make_shared<Bytes>();
        io.serialWriteFn = [this, &io, pending](const Bytes& b) {
            pending->clear();
            if (baudRate && io.lastState.baudRate != baudRate) return static_cast<int>(b.size());
            const auto reply = answer(Cmd{b[0], b[1], b[2], b[3], b[4]});
            if (!reply) return static_cast<int>(b.size());  // silent
            pending->assign(reply->begin(), reply->end());
            uint8_t sum = 0;
            for (uint8_t x : *reply) sum += x;
            pending->push_back(static_cast<uint8_t>(~sum));
            return static_cast<int>(b.size());
        };
        io.serialReadFn = [pending](uint8_t* d, size_t n) {
            const size_t k = std::min(n, pending->size());
            std::copy(pending->begin(), pending->begin() + k, d);
            pending->erase(pending->begin(), pending->begin() + k);
            return static_cast<int>(k);
        };
    }

  private:
    Cmd itemAnswer(const Cmd& c) const {
        if (c[2] >= 0x80) {
            const auto it = writeStatus.find({c[1], c[2]});
            return {0xF6, c[1], c[2], 0, uint8_t(it == writeStatus.end() ? 0 : it->second)};
        }
        const auto it = items.find({c[1], c[2]});
        if (it == items.end()) return {0xF6, 0xFF, 0xFF, 0, 0};
        return {0xF6, c[1], c[2], it->second.first, it->second.second};
    }
};

}  // namespace kvtest
