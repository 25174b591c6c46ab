// qtx params check FILE: the verdict on a parameter file without a controller.
#include <cstdio>
#include <istream>

#include "command.h"
#include "file_exits.h"
#include "json.h"
#include "kvplatform/files.h"
#include "parameters/parameter_file.h"

namespace qtx {
namespace {

using namespace kv::params;

// The defaults describe a valid file about which nothing is known yet; check fills in only what it
// got far enough to learn.
struct Verdict {
    int exit = kOk;
    std::string message;  // the rejection text, empty when valid
    std::string version;  // the firmware version as the page shows it, empty when unread
    KVFirmwareInfo firmware{};
    int formatVersion = -1;
    uint16_t groups = 0;
    bool newer = false;
};

// The header is judged first, because the version and firmware identity taken from it are needed
// for the full read. A wrong magic or checksum ends here with the version left empty; other header
// results go on, so the version can be shown beside a later rejection.
Verdict check(std::istream& file) {
    Verdict v;
    ParameterFileHeader header{};
    const bool whole =
        static_cast<bool>(file.read(reinterpret_cast<char*>(header.data()), header.size()));
    // A file too short for a whole header counts as one with the wrong magic.
    const int h = whole ? CheckParameterFileHeader(header) : kHeaderWrongMagic;
    if (h == kHeaderWrongMagic || h == kHeaderWrongChecksum) {
        v.exit = parameterRejectionExit(h);
        v.message = kRejectionLines[h];
        return v;
    }
    v.version = ParameterFileVersionText(header);
    v.firmware = firmwareOfHeader(header);
    v.formatVersion = header[12];
    // The header has been consumed above, and ReadParameterFile takes the stream from its first
    // byte.
    file.clear();
    file.seekg(0);
    // Read against the file's own firmware identity: every check but the controller match.
    ParameterRecordSet records, fileRecords;
    const int r = ReadParameterFile(file, v.firmware, records, fileRecords, &v.groups);
    // A result of 0 or more is a rejection number, used for the exit code and as the index of its
    // text. Negative results leave the verdict valid.
    if (r >= 0) {
        v.exit = parameterRejectionExit(r);
        v.message = kRejectionLines[r];
    }
    v.newer = r == kReadNewerVersion;
    return v;
}

int run(Context&, const Args& args) {
    const auto words = args.positional();
    if (words.size() != 1) return fail(kUsage, "usage: qtx params check FILE [--json]");
    const auto file = kv::platform::openInputFile(words[0]);
    if (!file) return fail(kParamFileNotOpened, kLoadFileFailedLine);
    const Verdict v = check(*file);

    if (args.json) {
        Json j;
        j.beginObject().field("file", words[0]).field("valid", v.exit == kOk);
        // An empty version means the header was rejected, so there are no firmware numbers or
        // format version to print.
        if (!v.version.empty()) {
            j.key("version").beginObject();
            firmwareNumbers(j, v.firmware).field("text", v.version).endObject();
            j.field("formatVersion", v.formatVersion);
        }
        if (v.exit == kOk) {
            j.key("groups").beginArray();
            // The shift binds tighter than the and, so this tests bit g: groups 0x0006 lists 1 and
            // 2.
            for (int g = 0; g < kGroupCount; ++g)
                if (v.groups >> g & 1) j.value(g);
            j.endArray().field("newerFormat", v.newer);
        } else {
            j.field("message", v.message);
        }
        j.endObject();
        std::printf("%s\n", j.str().c_str());
        return v.exit;
    }
    if (!v.version.empty()) {
        std::printf(kVersionLine, v.version.c_str());
        std::printf("\n");
    }
    // The version line is already out by now, so a rejected file with a readable header still
    // shows which firmware it belongs to.
    if (v.exit != kOk) return fail(v.exit, v.message);
    std::printf("format version %d, groups", v.formatVersion);
    for (int g = 0; g < kGroupCount; ++g)
        if (v.groups >> g & 1) std::printf(" %d", g);
    std::printf("\n");
    if (v.newer)
        for (const char* line : kNewerVersionLines) std::printf("%s\n", line);
    std::printf("valid\n");
    return kOk;
}

}  // namespace

QTX_COMMAND("params check", "FILE [--json]",
            "verdict and firmware version of a parameter file (no controller)", run);

}  // namespace qtx
