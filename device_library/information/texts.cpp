// Panel size and cover lens texts from the controller's descriptor tables.
#include "information/texts.h"

#include <cstdio>

#include "transport/exchange.h"

namespace kv::info {
namespace {

// Reply bytes 1 to 4 become out[0] to out[3]. Copying them lets a caller collect several parts,
// since each exchange overwrites the shared reply.
bool tableEntry(uint8_t table, uint8_t code, uint8_t part, uint8_t out[4]) {
    if (!sendShared({0xE3, table, code, 0, part})) return false;
    for (int i = 0; i < 4; ++i) out[i] = r(i + 1);
    return true;
}

// A zero byte printed with %c would end the text early; a blank keeps the later characters and
// their positions.
char blankIfZero(uint8_t c) {
    return c ? static_cast<char>(c) : ' ';
}

}  // namespace

// Parts 0 and 1 supply eight name characters, part 2 the size. Its digits are read as hex: c[0] =
// 0x15 and c[1] = 0x61 print as 15.6", and bit 0 of c[1] adds " (W)".
bool panelSizeText(int code, std::string& text) {
    uint8_t a[4], b[4], c[4];
    const auto k = static_cast<uint8_t>(code);
    if (!tableEntry(1, k, 0, a) || !tableEntry(1, k, 1, b) || !tableEntry(1, k, 2, c)) return false;
    char main[40];
    std::snprintf(main, sizeof main, "%c%c%c%c%c%c%c%c %X.%X\"", blankIfZero(a[0]),
                  blankIfZero(a[1]), blankIfZero(a[2]), blankIfZero(a[3]), blankIfZero(b[0]),
                  blankIfZero(b[1]), blankIfZero(b[2]), blankIfZero(b[3]), c[0], c[1] >> 4);
    text = std::string(main) + ((c[1] & 1) ? " (W)" : "") + ((c[1] & 8) ? " " : "");
    if (text.size() > 39) text.resize(39);
    return true;
}

// Each thickness byte holds whole millimetres in its high half and tenths in its low half. 0x07
// followed by 0xFF gives "0.7 mm"; 0x11 followed by 0x18 gives "1.1 ~ 1.8 mm". Film has no
// thickness in its text, and an unknown material letter leaves the name empty.
bool coverLensText(int code, std::string& text) {
    uint8_t e[4];
    if (!tableEntry(2, static_cast<uint8_t>(code), 0, e)) return false;
    const char* tail = e[3] ? " " : "";
    char out[40];
    if (e[2] == 'A' || e[2] == 'a') {
        std::snprintf(out, sizeof out, "Film%s", tail);
        text = out;
        return true;
    }
    const char* material = "";
    if (e[2] == 'G' || e[2] == 'g') material = "Glass";
    if (e[2] == 'P' || e[2] == 'p') material = "PMMA";
    const int t1 = e[0] >> 4, t2 = e[0] & 15;
    if (e[1] == 0xFF)
        std::snprintf(out, sizeof out, "%d.%d mm %s%s", t1, t2, material, tail);
    else
        std::snprintf(out, sizeof out, "%d.%d ~ %d.%d mm %s%s", t1, t2, e[1] >> 4, e[1] & 15,
                      material, tail);
    text = out;
    return true;
}

}  // namespace kv::info
