#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command.h"

namespace qtx {
namespace {

struct SerialFind {
    std::string path;
};
SerialFind* serialFind = nullptr;

void firstSerial(const char* path, const char*, int) {
    if (serialFind && serialFind->path.empty()) serialFind->path = path;
}

}  // namespace

std::vector<Command>& commands() {
    static std::vector<Command> list;
    return list;
}

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "qtx: %s\n", message.c_str());
    return code;
}

bool Args::flag(const std::string& name) const {
    for (const auto& w : words)
        if (w == "--" + name) return true;
    return false;
}

std::optional<std::string> Args::option(const std::string& name) const {
    for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "--" + name) return words[i + 1];
    return std::nullopt;
}

std::vector<std::string> Args::positional(std::initializer_list<const char*> valueOptions) const {
    std::vector<std::string> out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].rfind("--", 0) == 0) {
            for (const char* name : valueOptions)
                if (words[i] == std::string("--") + name) ++i;
            continue;
        }
        out.push_back(words[i]);
    }
    return out;
}

bool Context::loadLibrary() {
    if (library_.loaded()) return true;
    const char* override = std::getenv("KV_LIBRARY");
    if (!library_.load(override && *override ? override : kv::binding::kLibraryFileName)) {
        std::fprintf(stderr, "qtx: cannot load %s: %s\n", kv::binding::kLibraryFileName,
                     library_.error().c_str());
        return false;
    }
    // Every entry is called without a further check: a library lacking one is refused.
    const auto missing = library_.missingEntries();
    if (!missing.empty()) {
        std::fprintf(stderr, "qtx: %s lacks the export %s\n", kv::binding::kLibraryFileName,
                     missing.front().c_str());
        library_.unload();
        return false;
    }
    return true;
}

bool Context::connect(bool quiet) {
    if (device_ != KV_NO_DEVICE) return true;
    if (!loadLibrary()) return false;
    const auto& kv = api();
    char model[20] = {};
    int port = 0;
    KVHandle h = KV_NO_DEVICE;
    if (kv.FindHidDevice(&h, model, &port) != 1 && kv.FindKVDevice(&h, model, &port) != 1) {
        SerialFind find;
        serialFind = &find;
        kv.EnumerateRSDevices(firstSerial);
        serialFind = nullptr;
        if (find.path.empty() || kv.OpenDevice(find.path.c_str(), &h) != 1) h = KV_NO_DEVICE;
        std::memset(model, 0, sizeof model);
    }
    if (h == KV_NO_DEVICE) {
        if (!quiet) std::fprintf(stderr, "qtx: no controller found\n");
        return false;
    }
    device_ = h;
    model_ = model;
    kv.GetDeviceType(h, &deviceType_);
    return true;
}

Context::~Context() {
    if (device_ != KV_NO_DEVICE && api().CloseDevice) api().CloseDevice(device_);
}

}  // namespace qtx
