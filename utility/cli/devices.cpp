// qtx list and qtx info.
#include <cstdio>
#include <cstring>

#include "command.h"
#include "json.h"

namespace qtx {
namespace {

struct Listed {
    std::string type, path, model, location;
};
std::vector<Listed>* listing = nullptr;
const char* listingType = "";

void onFoundEx(const char* path, const char* model, const char* location) {
    listing->push_back({listingType, path, model, location});
}
void onFound(const char* path, const char* model, int port) {
    listing->push_back({listingType, path, model, "COM" + std::to_string(port)});
}

int list(Context& context, const Args& args) {
    if (!args.positional().empty()) return fail(kUsage, "usage: qtx list [--json]");
    if (!context.loadLibrary()) return kNoLibrary;
    const auto& kv = context.api();
    std::vector<Listed> found;
    std::string refused;  // the first controller found that could not be opened
    const auto noteRefusal = [&] {
        if (refused.empty()) refused = kv::binding::searchFailure(kv);
    };
    listing = &found;
    listingType = "hid";
    kv.EnumerateHidDevicesEx(onFoundEx);
    noteRefusal();
    listingType = "driver";
    kv.EnumerateKVDevicesEx(onFoundEx, 0x0F);
    noteRefusal();
    listingType = "serial";
    kv.EnumerateRSDevices(onFound);
    noteRefusal();
    listingType = "serial-vega";
    kv.EnumerateVegaDevices(onFound);
    noteRefusal();
    listing = nullptr;

    if (args.json) {
        Json j;
        j.beginArray();
        for (const auto& d : found)
            j.beginObject()
                .field("type", d.type)
                .field("path", d.path)
                .field("model", d.model)
                .field("location", d.location)
                .endObject();
        j.endArray();
        std::printf("%s\n", j.str().c_str());
    } else {
        for (const auto& d : found)
            std::printf("%-11s %-28s %-10s %s\n", d.type.c_str(), d.path.c_str(), d.model.c_str(),
                        d.location.c_str());
    }
    if (found.empty()) return fail(kNoDevice, refused.empty() ? "no controller found" : refused);
    // The others are listed; the one that could not be opened is named all the same.
    if (!refused.empty()) fail(kOk, refused);
    return kOk;
}

// A field of qtx info that is not shown, and why.
struct Absent {
    const char* field;  // its JSON name
    const char* label;  // its name in the text output
    std::string reason;
    bool failed;  // a read that failed, not one the controller does not offer
};

// The reason of a failed read, with the system's words when it gave some.
std::string readFailure(const kv::binding::EntryPoints& kv, KVHandle h) {
    char text[256] = {};
    std::string reason = "could not be read";
    if (kv.GetDeviceError(h, text, sizeof text) == 1) reason += std::string(": ") + text;
    return reason;
}

int info(Context& context, const Args& args) {
    if (!args.positional().empty()) return fail(kUsage, "usage: qtx info [--json]");
    if (!context.loadLibrary()) return kNoLibrary;
    if (!context.connect()) return kNoDevice;
    const auto& kv = context.api();
    const KVHandle h = context.device();

    KVVersionRecordA versions{};
    if (kv.GetFWVersion(h, &versions) != 1)
        return fail(kDeviceError, "the controller did not report its versions");
    std::vector<Absent> absent;
    const auto missing = [&](const char* field, const char* label) {
        absent.push_back({field, label, readFailure(kv, h), true});
    };
    const auto unsupported = [&](const char* field, const char* label) {
        absent.push_back({field, label, "not offered by this controller", false});
    };
    KVFirmwareInfo fw{};
    fw.size = sizeof fw;
    const bool haveInfo = kv.GetFWInformation(h, &fw) == 1;
    if (!haveInfo) missing("firmware", "Firmware information");
    uint8_t features[8] = {};
    const bool haveFeatures = kv.GetFeatureFlag(h, features) == 1;
    if (!haveFeatures) missing("featureFlags", "Feature flags");
    // State flags and the parameter CRC are standard-series registers; the CRC only where
    // the feature flags announce it.
    const int series = fw.product / 1000;
    const bool standard = haveInfo && series != 6 && series != 9;
    KVStateFlags flags{};
    bool haveState = false;
    if (standard) {
        haveState = kv.GetStateFlagEx(h, &flags) == 1;
        if (!haveState) missing("stateFlags", "State flags");
    } else if (haveInfo) {
        unsupported("stateFlags", "State flags");
    }
    uint16_t crc = 0;
    bool haveCrc = false;
    if (standard && haveFeatures && (features[4] & 0x10)) {
        haveCrc = kv.GetParameterCRC(h, &crc) == 1;
        if (!haveCrc) missing("parameterCRC", "Parameter CRC");
    } else if (haveInfo && haveFeatures) {
        unsupported("parameterCRC", "Parameter CRC");
    }
    const int slaves = std::max(0, std::min<int>(versions.slaveCount, 4));
    int code = kOk;
    for (const Absent& a : absent)
        if (a.failed) code = kDeviceError;

    if (args.json) {
        Json j;
        j.beginObject()
            .field("model", context.model())
            .field("deviceType", kv::binding::deviceTypeName(context.deviceType()));
        j.key("versions").beginObject().field("master", versions.texts[0]);
        j.key("slaves").beginArray();
        for (int i = 0; i < slaves; ++i) j.value(versions.texts[i + 1]);
        j.endArray().field("masterBoot", versions.masterBoot != 0);
        j.key("slaveBoot").beginArray();
        for (int i = 0; i < slaves; ++i) j.value(versions.slaveBoot[i] != 0);
        j.endArray().field("slaveCount", versions.slaveCount).endObject();
        if (haveInfo) {
            j.key("firmware")
                .beginObject()
                .field("product", fw.product)
                .field("major", fw.major)
                .field("minor", fw.minor)
                .field("build", fw.build)
                .field("letter", fw.letter)
                .field("variant", fw.variant)
                .field("interfaceFlags", fw.interfaceFlags)
                .field("bootMajor", fw.bootMajor)
                .field("bootMinor", fw.bootMinor)
                .field("bootLetter", fw.bootLetter)
                .field("configCode", fw.configCode)
                .field("panelText", std::string(fw.panelText, strnlen(fw.panelText, 40)))
                .field("coverText", std::string(fw.coverText, strnlen(fw.coverText, 40)))
                .endObject();
        }
        if (haveFeatures) j.field("featureFlags", hex(features, 8));
        if (haveState)
            j.key("stateFlags")
                .beginObject()
                .field("w0", flags.w0)
                .field("w1", flags.w1)
                .field("w2", flags.w2)
                .field("w3", flags.w3)
                .endObject();
        if (haveCrc) j.field("parameterCRC", crc);
        if (!absent.empty()) {
            j.key("absent").beginObject();
            for (const Absent& a : absent) j.field(a.field, a.reason);
            j.endObject();
        }
        j.endObject();
        std::printf("%s\n", j.str().c_str());
        return code;
    }

    std::printf("Model                %s (%s)\n", context.model().c_str(),
                kv::binding::deviceTypeName(context.deviceType()));
    std::printf("Master  Firmware Version  %s\n", versions.texts[0]);
    for (int i = 0; i < slaves; ++i)
        std::printf("Slave    Firmware Version  %s\n", versions.texts[i + 1]);
    if (haveInfo) {
        std::printf("product %u  major %u  minor %u  build %u  letter %u  variant %u\n", fw.product,
                    fw.major, fw.minor, fw.build, fw.letter, fw.variant);
        std::printf("boot loader %u.%u letter %u  interface flags 0x%02X  config %u\n",
                    fw.bootMajor, fw.bootMinor, fw.bootLetter, fw.interfaceFlags, fw.configCode);
        std::printf("Panel  %s\n", std::string(fw.panelText, strnlen(fw.panelText, 40)).c_str());
        std::printf("Cover  %s\n", std::string(fw.coverText, strnlen(fw.coverText, 40)).c_str());
    }
    if (haveFeatures) std::printf("Feature flags  %s\n", hex(features, 8).c_str());
    if (haveState)
        std::printf("State flags    %04X %04X %04X %04X\n", flags.w0, flags.w1, flags.w2, flags.w3);
    if (haveCrc) std::printf("Parameter CRC  %04X\n", crc);
    for (const Absent& a : absent)
        if (a.failed) fail(kDeviceError, std::string(a.label) + " " + a.reason);
    return code;
}

}  // namespace

QTX_COMMAND("list", "[--json]", "every controller found: type, path, model, location", list);
QTX_COMMAND("info", "[--json]", "versions, firmware information, flags of the controller", info);

}  // namespace qtx
