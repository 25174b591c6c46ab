// A controller that answers from a table: command bytes 0..4 → reply bytes 1..4.
// Commands not in the table are rejected with 0xAA. Used with FakeBackend over HID.
#pragma once

#include <map>

#include "fake_backend.h"

namespace kvtest {

class ScriptedController {
  public:
    std::map<Bytes, Bytes> answers;  // full 5-byte command → 4 reply bytes
    std::vector<Bytes> received;

    void on(Bytes command, Bytes reply) { answers[std::move(command)] = std::move(reply); }

    int baudRate = 0;  // serial: answers only at this line rate (0 = any)

    // Installs itself as the serial device of the fake back end (frames with check byte).
    void attachSerial(FakeBackend& io) {
        auto pending = std::make_shared<Bytes>();
        io.serialWriteFn = [this, &io, pending](const Bytes& b) {
            pending->clear();
            if (baudRate && io.lastState.baudRate != baudRate) return static_cast<int>(b.size());
            Bytes cmd(b.begin(), b.begin() + 5);
            received.push_back(cmd);
            auto it = answers.find(cmd);
            if (it == answers.end()) return static_cast<int>(b.size());  // silent
            Bytes reply = {cmd[0], it->second[0], it->second[1], it->second[2], it->second[3]};
            uint8_t sum = 0;
            for (uint8_t x : reply) sum += x;
            reply.push_back(static_cast<uint8_t>(~sum));
            *pending = reply;
            return static_cast<int>(b.size());
        };
        io.serialReadFn = [pending](uint8_t* d, size_t n) {
            const size_t k = std::min(n, pending->size());
            std::copy(pending->begin(), pending->begin() + k, d);
            pending->erase(pending->begin(), pending->begin() + k);
            return static_cast<int>(k);
        };
    }

    // Installs itself as the HID device of the fake back end.
    void attach(FakeBackend& io) {
        auto last = std::make_shared<Bytes>();
        io.setFeature = [this, last](const Bytes& b) {
            *last = Bytes(b.begin() + 1, b.end());
            received.push_back(*last);
            return true;
        };
        io.getFeature = [this, last](uint8_t* d, size_t n) {
            if (n < 6) return false;
            auto it = answers.find(*last);
            d[1] = it == answers.end() ? 0xAA : (*last)[0];
            for (int i = 0; i < 4; ++i) d[2 + i] = it == answers.end() ? 0 : it->second[i];
            return true;
        };
    }
};

}  // namespace kvtest
