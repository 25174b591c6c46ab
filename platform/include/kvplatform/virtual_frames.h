// Message types of the virtual device socket protocol (simulator/PROTOCOL.md), shared by
// the platform's client and kvsim's server.
#pragma once

#include <cstdint>

namespace kv::platform::vdev {

enum Type : uint8_t {
    kHello = 0x01,
    kSetFeature = 0x10,
    kGetFeature = 0x11,
    kSetOutput = 0x12,
    kRequest = 0x20,
    kSubscribe = 0x30,
    kSetFeatureReply = 0x90,  // an answer's type is its request's type + 0x80
    kGetFeatureReply = 0x91,
    kSetOutputReply = 0x92,
    kRequestReply = 0xA0,
    kInput = 0xB0,
};
inline constexpr uint8_t kAnswer = 0x80;
inline constexpr uint32_t kMaxFrame = 65536;  // type + payload

}  // namespace kv::platform::vdev
