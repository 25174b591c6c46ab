// Device replies as outside input: every HID feature read, driver request and serial read is
// answered from the fuzz input while the information, parameter and diagnostic exports run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/library_state.h"
#include "kv_standard.h"
#include "null_backend.h"

namespace {

// A cursor over bytes it does not own. Past the end next() gives zeros, so an answer begun with
// the last input bytes is completed with zeros, while empty() lets the back end refuse to start
// another.
class ReplyStream {
  public:
    ReplyStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A controller whose every answer comes from the stream. One control byte per answer
// decides whether it echoes the command (so that exchanges get past their first check).
class FuzzBackend final : public kvtest::NullBackend {
  public:
    // Only a reference is kept, so the stream must outlive the back end.
    explicit FuzzBackend(ReplyStream& in) : in_(in) {}

    bool hidSetFeature(kv::platform::Handle, const uint8_t* d, size_t n) override {
        // Byte 0 of a feature report is the report id; the command follows it and is remembered
        // for the echo.
        if (n > 1) last_ = d[1];
        // With the input used up, commands fail instead of being followed by endless zero answers.
        return !in_.empty();
    }
    bool hidGetFeature(kv::platform::Handle, uint8_t* d, size_t n) override {
        if (in_.empty()) return false;
        const uint8_t control = in_.next();
        // Starts at 1 to leave the report id as the caller set it.
        for (size_t i = 1; i < n; ++i) d[i] = in_.next();
        // The echo replaces an answer byte already taken from the stream. After command 0xD0,
        // control byte 1 and answer bytes 12 34 give D0 34.
        if ((control & 1) && n > 1) d[1] = last_;
        return true;
    }
    bool hidSetOutput(kv::platform::Handle, const uint8_t*, size_t) override { return true; }
    bool driverRequest(kv::platform::Handle, uint32_t, const void* in, size_t inLength, void* out,
                       size_t outLength, size_t* returned) override {
        // Driver requests have no report id, so the command is byte 0 here and the echo goes to
        // byte 0 too.
        if (in && inLength) last_ = static_cast<const uint8_t*>(in)[0];
        if (in_.empty()) return false;
        const uint8_t control = in_.next();
        auto* o = static_cast<uint8_t*>(out);
        // The whole buffer is filled even when bit 1 of the control byte halves the reported
        // length: control 3 with 64 bytes gives an echoed command and a returned length of 32.
        for (size_t i = 0; i < outLength; ++i) o[i] = in_.next();
        if ((control & 1) && outLength) o[0] = last_;
        *returned = (control & 2) ? outLength / 2 : outLength;
        return true;
    }
    bool serialGetState(kv::platform::Handle, kv::platform::SerialState&) override { return true; }
    bool serialSetState(kv::platform::Handle, const kv::platform::SerialState&) override {
        return true;
    }
    bool serialGetTimeouts(kv::platform::Handle, kv::platform::SerialTimeouts&) override {
        return true;
    }
    bool serialSetTimeouts(kv::platform::Handle, const kv::platform::SerialTimeouts&) override {
        return true;
    }
    bool serialSetEventMask(kv::platform::Handle) override { return true; }
    bool serialPurge(kv::platform::Handle) override { return true; }
    // The command is not remembered here, so a serial answer matches it only if the input happens
    // to hold the right byte.
    int serialWrite(kv::platform::Handle, const uint8_t*, size_t n) override {
        return static_cast<int>(n);
    }
    int serialRead(kv::platform::Handle, uint8_t* d, size_t n) override {
        if (in_.empty()) return 0;
        // One to six bytes per read, at most n: an input byte of 8 gives 1 + 8 % 6 = 3. Replies
        // can thus arrive in pieces.
        const size_t k = std::min<size_t>(n, 1 + in_.next() % 6);
        for (size_t i = 0; i < k; ++i) d[i] = in_.next();
        return static_cast<int>(k);
    }

  private:
    ReplyStream& in_;
    uint8_t last_ = 0;
};

// Sleeping just adds to the counter, so waits cost no real time. Time stands still between sleeps;
// a loop that polls nowMs() without sleeping would not see it pass.
class NoWait final : public kv::platform::Clock {
  public:
    void sleepMs(int ms) override { now_ += ms; }
    uint64_t nowMs() override { return now_; }

  private:
    uint64_t now_ = 0;
};

// Every record starts with its own size.
template <typename Record>
Record stamped() {
    // The zeroed record gets its size by memcpy into the first four bytes, which works whatever
    // the field is called but needs a plain record of at least that size.
    Record r{};
    const uint32_t size = sizeof(Record);
    std::memcpy(&r, &size, sizeof size);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first four bytes are kept for the setup; the answers start at byte 4.
    if (size < 4) return 0;
    ReplyStream in(data + 4, size - 4);
    // Static because the library state is given its address and is not reset at the end of a run.
    // The time therefore carries on from one input to the next.
    static NoWait clock;
    auto& s = kv::state();
    s.useBackend(std::make_unique<FuzzBackend>(in));
    s.useClock(&clock);
    // One registered controller whose kind comes from the first bytes.
    const int types[4] = {kv::kDeviceHid, kv::kDeviceDriverUsb, kv::kDeviceDriverSerial,
                          kv::kDeviceSerial};
    auto& slot = s.slots[0];
    slot.handle = 5;
    // Bits 0 and 1 choose the kind, the bits above them the series: 0x0A gives index 2, the
    // driver's serial device, and series value 2.
    slot.deviceType = types[data[0] & 3];
    slot.seriesFlags = static_cast<uint8_t>((data[0] >> 2) % 3);
    slot.itemProtocol = data[1] & 1;
    slot.featureFlags = {data[2], 0, data[3], 0, data[3], 0, 0, 0};
    const KVHandle h = 5;

    // All calls from here on draw from the same stream, so changing their order changes what a
    // stored input means.
    KVVersionRecordA versions{};
    GetFWVersion(h, &versions);
    KVFirmwareInfo info = stamped<KVFirmwareInfo>();
    GetFWInformation(h, &info);
    KVStateFlags flags{};
    GetStateFlagEx(h, &flags);

    KVGeneralInfo general = stamped<KVGeneralInfo>();
    GetParameterGeneralInfo(h, &general);
    KVHostInterface host = stamped<KVHostInterface>();
    GetParameterHostInterface(h, 0x7FFF, &host);
    KVPanel panel = stamped<KVPanel>();
    GetParameterPanel(h, 0x7FFF, &panel);
    KVFinger finger = stamped<KVFinger>();
    GetParameterFinger(h, 0x7FFF, &finger);
    KVWater water = stamped<KVWater>();
    GetParameterWater(h, 0x7FFF, &water);
    KVCoordinate coordinate = stamped<KVCoordinate>();
    GetParameterCoordinate(h, 0x7FFF, &coordinate);
    KVDriveIC drive = stamped<KVDriveIC>();
    GetParameterDriveIC(h, 0x7FFF, &drive);
    KVDebug debug = stamped<KVDebug>();
    GetParameterDebug(h, 0x7FFF, &debug);
    KVParameterList list{};
    GetParameterList(h, &list);

    KVRawArray frame = stamped<KVRawArray>();
    // The arrays are read and freed only if they were built.
    if (BuildRawArray(h, &frame) == 1) {
        GetRawCount(h, &frame);
        GetDiffMutu(h, &frame);
        FreeRawArray(h, &frame);
    }
    // The back end refers to the local stream, so it must be dropped before this function returns.
    s.useBackend(nullptr);
    return 0;
}
