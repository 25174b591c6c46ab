// A back end that passes every call to another one; tests override the calls they bend.
#pragma once

#include "kvplatform/backend.h"

namespace kvtest {

// Implements the whole back-end interface by handing each call, arguments and result unchanged, to
// a second back end held by reference. A test derives from it, overrides the few calls it wants to
// alter and usually still forwards from there, so the inner back end goes on doing the real work.
// It keeps no state of its own beyond that reference.
class ForwardingBackend : public kv::platform::Backend {
  public:
    // Takes no ownership: the inner back end must outlive this object. Derived classes can inherit
    // this constructor with a using declaration.
    explicit ForwardingBackend(kv::platform::Backend& inner) : inner_(inner) {}
    using Handle = kv::platform::Handle;

    std::vector<kv::platform::HidInterface> listHid(uint16_t v) override {
        return inner_.listHid(v);
    }
    // The inner handle is returned as it is, with no table in between, so a handle opened here is
    // equally valid on the inner back end, and the other way round.
    Handle openHid(const std::string& p) override { return inner_.openHid(p); }
    bool hidSetFeature(Handle h, const uint8_t* d, size_t n) override {
        return inner_.hidSetFeature(h, d, n);
    }
    bool hidGetFeature(Handle h, uint8_t* d, size_t n) override {
        return inner_.hidGetFeature(h, d, n);
    }
    bool hidSetOutput(Handle h, const uint8_t* d, size_t n) override {
        return inner_.hidSetOutput(h, d, n);
    }
    // The result is passed on unread, so whatever the inner back end uses to tell a timeout, an
    // error and a byte count apart reaches the caller intact.
    int hidReadInput(Handle h, uint8_t* d, size_t n, int t) override {
        return inner_.hidReadInput(h, d, n, t);
    }
    std::string hidPath(Handle h) override { return inner_.hidPath(h); }
    Handle openDriver(const std::string& p) override { return inner_.openDriver(p); }
    // The caller's buffer and count pointer go straight through. An override that shortens
    // outLength before forwarding therefore gets a count written by the inner back end for the
    // shorter read, with no adjustment needed.
    bool driverRequest(Handle h, uint32_t code, const void* in, size_t inLength, void* out,
                       size_t outLength, size_t* returned) override {
        return inner_.driverRequest(h, code, in, inLength, out, outLength, returned);
    }
    std::optional<std::string> driverServiceValue(const std::string& k,
                                                  const std::string& n) override {
        return inner_.driverServiceValue(k, n);
    }
    // An empty optional stays distinct from an empty list, as both come back unaltered.
    std::optional<std::vector<std::string>> listSerialPorts() override {
        return inner_.listSerialPorts();
    }
    Handle openSerial(const std::string& p) override { return inner_.openSerial(p); }
    bool serialGetState(Handle h, kv::platform::SerialState& s) override {
        return inner_.serialGetState(h, s);
    }
    bool serialSetState(Handle h, const kv::platform::SerialState& s) override {
        return inner_.serialSetState(h, s);
    }
    bool serialGetTimeouts(Handle h, kv::platform::SerialTimeouts& t) override {
        return inner_.serialGetTimeouts(h, t);
    }
    bool serialSetTimeouts(Handle h, const kv::platform::SerialTimeouts& t) override {
        return inner_.serialSetTimeouts(h, t);
    }
    bool serialSetEventMask(Handle h) override { return inner_.serialSetEventMask(h); }
    bool serialPurge(Handle h) override { return inner_.serialPurge(h); }
    std::optional<int> rememberedRate(const std::string& p) override {
        return inner_.rememberedRate(p);
    }
    void rememberRate(const std::string& p, int rate) override { inner_.rememberRate(p, rate); }
    int serialWrite(Handle h, const uint8_t* d, size_t n) override {
        return inner_.serialWrite(h, d, n);
    }
    int serialRead(Handle h, uint8_t* d, size_t n) override { return inner_.serialRead(h, d, n); }
    void close(Handle h) override { inner_.close(h); }
    std::string errorText(Handle h) override { return inner_.errorText(h); }
    // The sink itself is moved to the inner back end, so notices reach it without passing through
    // this class; overriding this call is the place to wrap it.
    uintptr_t registerNotices(kv::platform::NoticeClass c, kv::platform::NoticeSink s) override {
        return inner_.registerNotices(c, std::move(s));
    }
    void unregisterNotices(uintptr_t t) override { inner_.unregisterNotices(t); }

  protected:
    // Protected so that an override can call the inner back end with altered arguments.
    kv::platform::Backend& inner_;
};

}  // namespace kvtest
