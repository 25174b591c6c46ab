// qtx list and qtx info.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "command.h"
#include "json.h"

namespace qtx {
namespace {

struct Listed {
    std::string type, path, model, location;
    std::string state = "ok";  // or why it could not be opened: "in use by pid N", ...
};

// The controller a search found but could not open, from the library's reason ("PATH is in
// use by another program (pid N)", "permission denied on PATH (...)", "device busy on PATH").
std::optional<Listed> refusedOne(const std::string& type, const std::string& reason) {
    static const std::string inUse = " is in use by another program";
    Listed d{type, "", "", "", ""};
    if (const size_t at = reason.find(inUse); at != std::string::npos) {
        d.path = reason.substr(0, at);
        const size_t pid = reason.find("(pid ", at);
        d.state = pid == std::string::npos
                      ? "in use by another program"
                      : "in use by pid " + reason.substr(pid + 5, reason.find(')', pid) - pid - 5);
        return d;
    }
    const size_t on = reason.find(" on ");
    if (on == std::string::npos) return std::nullopt;
    d.state = reason.substr(0, on);
    d.path = reason.substr(on + 4, reason.find(" (", on) - on - 4);
    return d;
}
std::vector<Listed>* listing = nullptr;
const char* listingType = "";

void onFoundEx(const char* path, const char* model, const char* location) {
    listing->push_back({listingType, path, model, location});
}
// A serial port's "COM" number means nothing here: its location is its device path.
void onFound(const char* path, const char* model, int) {
    listing->push_back({listingType, path, model, path});
}

int list(Context& context, const Args& args) {
    if (!args.positional().empty()) return fail(kUsage, "usage: qtx list [--json]");
    if (!context.loadLibrary()) return kNoLibrary;
    const auto& kv = context.api();
    std::vector<Listed> found;
    std::vector<std::string> refused;  // why each controller found could not be opened
    const auto noteRefusal = [&] {
        for (const std::string& reason : kv::binding::searchFailures(kv)) {
            // A socket another search meets again is listed once.
            const auto d = refusedOne(listingType, reason);
            const auto listed = [&](const Listed& l) { return d && l.path == d->path; };
            if (d && std::none_of(found.begin(), found.end(), listed)) found.push_back(*d);
            if (std::find(refused.begin(), refused.end(), reason) == refused.end())
                refused.push_back(reason);
        }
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
                .field("state", d.state)
                .endObject();
        j.endArray();
        std::printf("%s\n", j.str().c_str());
    } else {
        for (const auto& d : found)
            std::printf("%-11s %-28s %-10s %s%s\n", d.type.c_str(), d.path.c_str(), d.model.c_str(),
                        d.location.c_str(), d.state == "ok" ? "" : ("  (" + d.state + ")").c_str());
    }
    // No controller is an empty list, not a failure; one that could not be opened (held by
    // another program, no permission) is named with its reason all the same.
    for (const std::string& reason : refused) fail(kOk, reason);
    return kOk;
}

std::string trimmed(const char* text) {
    std::string t(text, strnlen(text, 50));
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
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
        // The display texts end in blanks the panel pads them with: JSON gives the text.
        j.key("versions").beginObject();
        j.key("master").beginObject().field("text", trimmed(versions.texts[0])).endObject();
        j.key("slaves").beginArray();
        for (int i = 0; i < slaves; ++i)
            j.beginObject().field("text", trimmed(versions.texts[i + 1])).endObject();
        j.endArray().field("masterBoot", versions.masterBoot != 0);
        j.key("slaveBoot").beginArray();
        for (int i = 0; i < slaves; ++i) j.value(versions.slaveBoot[i] != 0);
        j.endArray().field("slaveCount", versions.slaveCount).endObject();
        if (haveInfo) {
            j.key("firmware").beginObject();
            firmwareNumbers(j, fw)
                .field("interfaceFlags", fw.interfaceFlags)
                .field("bootMajor", fw.bootMajor)
                .field("bootMinor", fw.bootMinor)
                .field("bootLetter", fw.bootLetter)
                .field("configCode", fw.configCode)
                .field("panelText", std::string(fw.panelText, strnlen(fw.panelText, 40)))
                .field("coverText", std::string(fw.coverText, strnlen(fw.coverText, 40)))
                .endObject();
        }
        if (haveFeatures) {
            j.key("featureFlags").beginArray();
            for (uint8_t f : features) j.value(int(f));
            j.endArray();
        }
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

// Static objects that add themselves to commands() during static initialization; their names come
// from __LINE__, so each needs a line of its own.
QTX_COMMAND("list", "[--json]", "every controller found: type, path, model, location", list);
QTX_COMMAND("info", "[--json]", "versions, firmware information, flags of the controller", info);

}  // namespace qtx
