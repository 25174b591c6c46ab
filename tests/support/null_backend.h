// A back end with nothing behind it: no devices listed, nothing opens, every exchange
// fails. Test back ends derive from it and override only the calls they serve.
#pragma once

#include "kvplatform/backend.h"

namespace kvtest {

// Gives each call a failing or empty answer, so a derived class works with just the few it
// overrides. Failure takes the form of the return type: false, kNoHandle, nullopt or -1. Output
// parameters are left untouched, so a caller must not read them after a failure.
class NullBackend : public kv::platform::Backend {
  public:
    using Handle = kv::platform::Handle;

    std::vector<kv::platform::HidInterface> listHid(uint16_t) override { return {}; }
    Handle openHid(const std::string&) override { return kv::platform::kNoHandle; }
    bool hidSetFeature(Handle, const uint8_t*, size_t) override { return false; }
    bool hidGetFeature(Handle, uint8_t*, size_t) override { return false; }
    bool hidSetOutput(Handle, const uint8_t*, size_t) override { return false; }
    // -1 marks failure, as in the serial calls below; 0 would read as no bytes rather than an
    // error.
    int hidReadInput(Handle, uint8_t*, size_t, int) override { return -1; }
    std::string hidPath(Handle) override { return {}; }
    Handle openDriver(const std::string&) override { return kv::platform::kNoHandle; }
    bool driverRequest(Handle, uint32_t, const void*, size_t, void*, size_t, size_t*) override {
        return false;
    }
    std::optional<std::string> driverServiceValue(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    // An engaged but empty list: the listing itself succeeds and finds no ports, unlike the
    // nullopt of driverServiceValue.
    std::optional<std::vector<std::string>> listSerialPorts() override {
        return std::vector<std::string>{};
    }
    Handle openSerial(const std::string&) override { return kv::platform::kNoHandle; }
    bool serialGetState(Handle, kv::platform::SerialState&) override { return false; }
    bool serialSetState(Handle, const kv::platform::SerialState&) override { return false; }
    bool serialGetTimeouts(Handle, kv::platform::SerialTimeouts&) override { return false; }
    bool serialSetTimeouts(Handle, const kv::platform::SerialTimeouts&) override { return false; }
    bool serialSetEventMask(Handle) override { return false; }
    bool serialPurge(Handle) override { return false; }
    int serialWrite(Handle, const uint8_t*, size_t) override { return -1; }
    int serialRead(Handle, uint8_t*, size_t) override { return -1; }
    void close(Handle) override {}
    // The sink is dropped and never called, so no notice arrives; the 0 returned matches nothing
    // that unregisterNotices would have to release.
    uintptr_t registerNotices(kv::platform::NoticeClass, kv::platform::NoticeSink) override {
        return 0;
    }
    void unregisterNotices(uintptr_t) override {}
};

}  // namespace kvtest
