/*
 * Writes the header from top to bottom while querying the controller, so the order of the calls is
 * also the order of the text. writeVersions gives the slave count that writeParameterLists uses
 * later. Scanning is turned off after the interface lines and isn't turned on again here; that is
 * left to the caller. The feature flags are read before the frequency-hopping queries because they
 * decide which of those are sent. A failed read doesn't stop the block: the parts after it are
 * still written.
 */
#include "log_header.h"

#include <string>

#include "diagnostics/frame_reader.h"

namespace kv::debug {
namespace {

constexpr int kAppMajor = 1, kAppMinor = 2, kAppPatch = 0;

// Gives the number of slaves.
int writeVersions(LogFile& out, const binding::DeviceAccess& dev) {
    // Starts zeroed, so a call that fails without writing gives no slaves and an empty version
    // text.
    KVVersionRecordA v{};
    callEntry(dev.api.GetFWVersion, dev.handle, &v);
    // Held to 0..4 to match the texts read below: texts[0] is the master, texts[1] to texts[4] are
    // the slaves. A count of 7 is treated as 4.
    const int slaves = v.slaveCount < 0 ? 0 : (v.slaveCount > 4 ? 4 : v.slaveCount);
    // strnlen stops at the end of the field, so a text that fills it without a terminating zero is
    // still read within bounds.
    const std::string master(v.texts[0], strnlen(v.texts[0], sizeof v.texts[0]));
    if (slaves == 0)
        out.print("\nFirmware Version : %s\n", master.c_str());
    else
        out.print("\nMaster   Version : %s\n", master.c_str());
    for (int i = 1; i <= slaves; ++i) {
        const std::string slave(v.texts[i], strnlen(v.texts[i], sizeof v.texts[i]));
        out.print("Slave %d  Version : %s\n", i, slave.c_str());
    }
    return slaves;
}

void writeInterfaces(LogFile& out, const binding::DeviceAccess& dev) {
    static constexpr const char* kNames[] = {"USB", "RS232 / UART", "I2C", "SPI"};
    // The firmware information's interface flags, as the main window and the Information
    // page show them (the host-interface group holds what the controller may be set to).
    const uint8_t flags = dev.info.interfaceFlags;
    // The low two bits pick the name, so the index can't leave the table of four; flags of 0x06
    // give "I2C (Auto Detect)".
    out.print("\r\nDevice Interface : %s%s\n", kNames[flags & 3],
              (flags & 0x0C) ? " (Auto Detect)" : "");
    int type = 0;
    callEntry(dev.api.GetDeviceType, dev.handle, &type);
    if (type == KV_DEVICE_HID) {
        out.print("\nHost Interface : USB (Hid Driver)\n");
    } else if (type == KV_DEVICE_SERIAL) {
        out.print("\nHost Interface : RS232 (Com Port)\n");
    } else {
        uint32_t ver[3] = {};
        // Asked only for device types other than HID and serial; when the query fails, the
        // host-interface line is left out.
        if (callEntry(dev.api.GetKVDriverVersion, dev.handle, ver)) {
            if (type == KV_DEVICE_DRIVER_USB) out.print("\nHost Interface : USB");
            if (type == KV_DEVICE_DRIVER_SERIAL) out.print("\nHost Interface : RS232");
            out.print(" (Korvanta Driver : %u.%u.%u)\n", ver[0], ver[1], ver[2]);
        }
    }
}

// Bit 0x40 of f[1] gates both hopping queries, and the abnormal-scan one needs two more bits. A
// failed hopping query leaves a line in the log, while a failed abnormal-level query leaves none.
void writeFrequencyHopping(LogFile& out, const binding::DeviceAccess& dev, const FeatureFlags& ff) {
    uint8_t reply[64];
    if (ff.f[1] & 0x40) {
        if (query(dev, 0xF5, 0x00, 0x0F, reply))
            out.print("\r\nFrequence Hopping mode = 0x%02X\n", reply[4]);
        else
            out.print("\r\nGet Frequence Hopping mode failed.\n");
        if ((ff.f[0] & 0x02) && (ff.f[3] & 0x20)) {
            if (query(dev, 0xF5, 0x00, 0x0E, reply))
                out.print("\nAbnormal Scan Frequence Hopping mode = 0x%02X\n", reply[4]);
            else
                out.print("\nGet Abnormal Scan Frequence Hopping mode failed.\n");
        }
    }
    if ((ff.f[0] & 0x02) && (ff.f[0] & 0x80)) {
        // 0xFF in byte 1 or 2 of the reply counts as no value.
        if (query(dev, 0xF6, 0x06, 0x01, reply) && reply[1] != 0xFF && reply[2] != 0xFF)
            out.print("\nAbnormal Level = %d\n", reply[4]);
    }
}

void writeList(LogFile& out, const char* title, const uint8_t* bytes, size_t length) {
    // A null or empty list leaves out its title too.
    if (!bytes || length == 0) return;
    out.print("%s", title);
    // Rounded up to whole lines of 16: 20 bytes give 32 entries, the last 12 of them zeros.
    const size_t padded = (length + 15) / 16 * 16;
    for (size_t i = 0; i < padded; ++i) {
        if (i % 16 == 0) out.print("\n");
        // A short last line is padded with zeros rather than read past the list.
        out.print("0x%02X, ", i < length ? bytes[i] : 0);
    }
    out.print("\n");
}

void writeParameterLists(LogFile& out, const binding::DeviceAccess& dev, int slaves) {
    KVParameterList list{};
    if (!callEntry(dev.api.GetParameterList, dev.handle, &list)) {
        out.print("\r\nGet Parameter List Failed.\n");
        return;
    }
    writeList(out, "\r\nAP Parameter :\n", list.blockA, list.lenA);
    writeList(out, "\nBoot Parameter :\n", list.blockB, list.lenB);
    writeList(out, "\nDebug Parameter :\n", list.blockC, list.lenC);
    // The slave blocks share one length, lenS, and the bound of 4 holds whatever count is passed
    // in.
    for (int i = 0; i < slaves && i < 4; ++i) {
        char title[40];
        std::snprintf(title, sizeof title, "\nSlave %d Parameter :\n", i + 1);
        writeList(out, title, list.slaveBlocks[i], list.lenS);
    }
}

}  // namespace

// reply must have room for 64 bytes. It is zeroed before the call, so nothing from an earlier
// query remains in it.
bool query(const binding::DeviceAccess& dev, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t* reply) {
    uint8_t command[64] = {b0, b1, b2, 0, 0};
    std::memset(reply, 0, 64);
    return callEntry(dev.api.SendCmd, dev.handle, command, reply) != 0;
}

FeatureFlags writeHeader(LogFile& out, const binding::DeviceAccess& dev, HaltState& halt,
                         LogFunction function, const std::tm& now) {
    out.print("\nWrite Log Time : %d/%02d/%02d %02d:%02d:%02d\n", now.tm_year + 1900,
              now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    out.print("\nApplication Version : %s %d.%d.%d\n", "Korvanta QTXUtility", kAppMajor, kAppMinor,
              kAppPatch);
    out.print(function == LogFunction::TouchAndHalt
                  ? "\nFunction : Touch and Halt\n"
                  : "\nFunction : Log Current Device Information\n");
    const int slaves = writeVersions(out, dev);
    const std::string panel(dev.info.panelText, strnlen(dev.info.panelText, 40));
    const std::string cover(dev.info.coverText, strnlen(dev.info.coverText, 40));
    out.print("\nPanel Information : %s\nCover Lens : %s\n", panel.c_str(), cover.c_str());
    // The platform line names only the desktop systems of the original host; this host
    // has none of those versions, so the line is left out.
    writeInterfaces(out, dev);

    callEntry(dev.api.EnablePCAPScan, dev.handle, 0);
    KVStateFlags state{};
    state.size = sizeof state;
    if (callEntry(dev.api.GetStateFlagEx, dev.handle, &state))
        out.print(
            "\r\nQTXM_FLAG = 0x%04X QTXM_STAT = 0x%04X QTXM_STAT2 = 0x%04X QTXM_DIAG = "
            "0x%04X\n",
            state.w0, state.w1, state.w2, state.w3);
    else
        out.print("\r\nGet State and Flag Failed.\r\n");

    // Starts as zeros: if the read fails without writing, the queries that depend on a flag are
    // skipped.
    FeatureFlags ff;
    callEntry(dev.api.GetFeatureFlag, dev.handle, ff.f);
    out.print(
        "\nFeature Flag1 = 0x%02X Feature Flag2 = 0x%02X Feature Flag3 = 0x%02X Feature "
        "Flag4 = 0x%02X\n",
        ff.f[0], ff.f[1], ff.f[2], ff.f[3]);
    if (ff.f[4] || ff.f[5] || ff.f[6] || ff.f[7])
        out.print(
            "\nFeature Flag5 = 0x%02X Feature Flag6 = 0x%02X Feature Flag7 = 0x%02X "
            "Feature Flag8 = 0x%02X\n",
            ff.f[4], ff.f[5], ff.f[6], ff.f[7]);
    writeFrequencyHopping(out, dev, ff);
    writeParameterLists(out, dev, slaves);

    // Goes by the debug record as last read; this function doesn't read it again.
    if (eventHaltSupported(dev.debugRecord)) {
        uint8_t flag = 0;
        if (callEntry(dev.table.GetEventHalt, dev.handle, &flag) && flag) {
            // Set before the frame is read, so the EventHalt dump still knows the kind of halt if
            // that read fails.
            halt.triggered = flag;
            // The matrix is captured now because the log refreshes the frame for other dumps
            // before it writes the event halt.
            if (auto frame = diag::FrameReader(dev).read(diag::FrameMode::Difference))
                halt.eventHaltCopy = frame->words();
            else
                out.print("\nGet Event Halt Failed.\n");
        }
    }
    return ff;
}

}  // namespace kv::debug
