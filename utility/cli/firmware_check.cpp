// qtx firmware check FILE: the images of a firmware file, their names, sizes and the verdict.
#include <cstdio>

#include "cli_prompts.h"
#include "command.h"
#include "file_exits.h"
#include "firmware/firmware_loader.h"
#include "json.h"

namespace qtx {
namespace {

using namespace kv::firmware;

// The slave bit is masked out of the product here, so a master and its slave show plain product
// numbers; the kind tells them apart.
void printImage(int slot, const FirmwareImage& im) {
    std::printf(
        "image %d  %-6s %-20s product %d  sub type %d  version %d.%d  variant %d  build %d"
        "  head version %d  flags %d  %u bytes\n",
        slot, kindText(im.kind), im.name.c_str(), im.product & ~kSlaveBit, im.subType,
        im.versionMajor, im.versionMinor, im.variant, im.buildNumber, im.headVersion, im.flags,
        im.dataSize);
}

// Unlike the text line, the product keeps its slave bit here. The data size goes out as a 64-bit
// number, so a large unsigned size cannot turn negative.
void jsonImage(Json& j, int slot, const FirmwareImage& im) {
    j.beginObject()
        .field("slot", slot)
        .field("kind", kindText(im.kind))
        .field("name", im.name)
        .field("product", static_cast<int>(im.product))
        .field("subType", static_cast<int>(im.subType))
        .field("versionMajor", static_cast<int>(im.versionMajor))
        .field("versionMinor", static_cast<int>(im.versionMinor))
        .field("variant", static_cast<int>(im.variant))
        .field("buildNumber", static_cast<int>(im.buildNumber))
        .field("headVersion", static_cast<int>(im.headVersion))
        .field("flags", static_cast<int>(im.flags))
        .field("dataSize", static_cast<int64_t>(im.dataSize))
        .endObject();
}

// Loads the file, then prints its images and the verdict as text or JSON. It never opens a
// controller, so the context is unused.
int run(Context&, const Args& args) {
    const auto words = args.positional();
    if (words.size() != 1)
        return fail(kUsage, "usage: qtx firmware check FILE [--yes|--no] [--json]");
    CliPrompts prompts(args);
    FirmwareLoader loader(prompts);
    loader.setFileName(words[0]);
    const bool ok = loader.LoadFirmwareFile(false);
    // Taken once here so that the JSON branch can return it; the text branch gets its code from
    // refused(), which prints the reason as well.
    const int code = ok ? kOk : firmwareExit(loader.lastFault());
    // A combined file holds the master in slot 1 and its slave in slot 0.
    std::vector<int> slots;
    // Stays empty for a refused file, so neither output reads a slot that was not loaded: JSON
    // gets an empty "images" array and the text has no image lines.
    if (ok) slots = loader.combined() ? std::vector<int>{1, 0} : std::vector<int>{0};
    // The kind comes from the file's name alone, while the slots above follow what the loader
    // found.
    const char* fileKind = isProgrammingFileName(words[0]) ? "programming" : "combined";
    // A file that cannot be opened, or is no firmware file at all, has no kind to tell.
    const auto fault = loader.lastFault();
    const bool hasKind =
        ok || (fault != FirmwareFault::NotOpened && fault != FirmwareFault::NotFirmware);

    // With --json the reason for a refusal is in the object, and the command returns without
    // calling refused(), so its line on standard error is left out.
    if (args.json) {
        Json j;
        j.beginObject().field("file", words[0]);
        if (hasKind) j.field("kind", fileKind);
        j.field("valid", ok);
        j.key("images").beginArray();
        for (int s : slots) jsonImage(j, s, loader.slot(s));
        j.endArray();
        if (!ok) j.field("reason", faultText(loader.lastFault()));
        j.endObject();
        std::printf("%s\n", j.str().c_str());
        return code;
    }
    if (hasKind) std::printf("%s file\n", fileKind);
    for (int s : slots) printImage(s, loader.slot(s));
    if (!ok) return refused(loader);
    std::printf("valid\n");
    return kOk;
}

}  // namespace

QTX_COMMAND("firmware check", "FILE [--yes|--no] [--json]",
            "images, name texts, sizes and verdict of a firmware file (no controller)", run);

}  // namespace qtx
