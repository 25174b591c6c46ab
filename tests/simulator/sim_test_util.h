// Helpers for the simulator tests.
#pragma once

#include <optional>
#include <string>

#include "kvsim/config.h"
#include "kvsim/controller.h"

namespace kvsim::test {

// One command straight into the controller, and the reply it can be read back with.
inline std::optional<Bytes5> ask(Controller& c, const Bytes5& command) {
    c.submit(command);
    return c.readReply();
}

inline Config config(const std::string& text) {
    auto parsed = Config::parse(text);
    return parsed ? *parsed : Config{};
}

}  // namespace kvsim::test
