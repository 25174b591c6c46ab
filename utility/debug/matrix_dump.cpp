/*
 * Takes the matrix for the requested kind, brings it to rows * w cells and prints it as
 * comma-separated lines. Base line, mode differences and raw counts come from dev.rawArray after a
 * refresh; an event halt uses the copy kept in halt. The base-line dump has to run first, since
 * the difference columns of later dumps are computed against the baseLine it stores.
 */
#include "matrix_dump.h"

#include <algorithm>

#include "diagnostics/frame_reader.h"

namespace kv::debug {
namespace {

// Covers columns 1 to count - 1, since the heading word takes column 0. A count of 7 gives four
// empty cells, a 5 and another empty cell.
void numbering(LogFile& out, int count) {
    for (int i = 1; i < count; ++i) {
        if (i % 5 == 0)
            out.print("%d, ", i);
        else
            out.print(", ");
    }
}

void columnHeader(LogFile& out, int n, int s) {
    out.print("index, ");
    numbering(out, n);
    out.print("Sector, ");
    numbering(out, s);
}

// 65535 gives -1; 32768 itself stays positive.
int asSigned(uint16_t v) {
    return v > 32768 ? static_cast<int>(v) - 65536 : static_cast<int>(v);
}

// Brings a difference of two 16-bit values into -32767..32768: 65535 becomes -1 and -40000 becomes
// 25536.
int folded(int d) {
    while (d > 32768) d -= 65536;
    while (d < -32767) d += 65536;
    return d;
}

}  // namespace

bool writeDump(DumpContext& c, DumpKind kind, int number) {
    const KVRawArray& raw = c.dev.rawArray;
    diag::FrameReader reader(c.dev);
    LogFile& out = c.out;
    const uint16_t eventHaltFormat = wordAt(c.dev.debugRecord, 72);
    Cells cells;
    switch (kind) {
        case DumpKind::BaseLine:
            if (!reader.refresh(diag::FrameMode::Baseline)) {
                out.print("\r\nGet Base Line Failed.\n");
                return false;
            }
            out.print("\r\nBase Line :\n");
            cells = diag::frameWords(raw);
            c.baseLine = cells;
            break;
        case DumpKind::ModeDiff:
            // Without an answer the frame as it stands is written, untitled.
            if (reader.refresh(diag::FrameMode::Chosen, number))
                out.print("\r\nFrequence Hopping Mode Diff %d :\n", number);
            cells = diag::frameWords(raw);
            break;
        case DumpKind::EventHalt:
            if (c.halt.triggered & 1)
                out.print("\r\nFinger Event Halt :\n");
            else if (c.halt.triggered & 2)
                out.print("\r\nWater Event Halt :\n");
            else
                out.print("\r\nUnknown Event Halt :\n");
            cells = c.halt.eventHaltCopy;
            break;
        case DumpKind::RawCount:
            if (!reader.refresh(diag::FrameMode::Raw)) {
                out.print("\nGet Raw Count Failed.\n");
                return false;
            }
            out.print("\nRaw Count %d :\n", number);
            cells = diag::frameWords(raw);
            break;
    }

    const int rows = raw.rows;
    const int n = raw.mutualColumns, s = raw.sectorColumns;
    // Values per row, taken from the frame count because a row may hold more than n + s: 420
    // values in 20 rows give 21. Without rows it is 0, which avoids a division by zero.
    const int w = rows > 0 ? std::max(0, raw.frameCount) / rows : 0;
    const bool differences =
        kind == DumpKind::RawCount || (kind == DumpKind::EventHalt && eventHaltFormat == 0);
    // Both matrices get the same size, so the loops can index them without checks; missing cells
    // count as 0.
    cells.resize(static_cast<size_t>(rows * w), 0);
    c.baseLine.resize(cells.size(), 0);

    columnHeader(out, n, s);
    if (differences) {
        // The extra comma keeps the difference headings over their columns when a row has one
        // value more than n + s.
        out.print(n + s == w ? ",index, " : ",,index, ");
        numbering(out, n);
        out.print("Sector, ");
        numbering(out, s);
    }
    out.print("\n");

    for (int r = 0; r < rows; ++r) {
        out.print("\n");
        const size_t first = static_cast<size_t>(r * w);
        for (int i = 0; i < w; ++i) {
            const uint16_t v = cells[first + static_cast<size_t>(i)];
            switch (kind) {
                case DumpKind::BaseLine:
                case DumpKind::ModeDiff:
                    out.print("%d, ", asSigned(v));
                    break;
                case DumpKind::RawCount:
                    out.print("%d, ", v);
                    break;
                case DumpKind::EventHalt:
                    // Format 1 also gets no difference columns, as differences is false for it.
                    if (eventHaltFormat == 1)
                        out.print("0x%04X, ", v);
                    else
                        out.print("%d, ", v);
                    break;
            }
        }
        if (!differences) continue;
        out.print(", ");
        for (int i = 0; i < w; ++i) {
            const size_t k = first + static_cast<size_t>(i);
            // A base of 100 and a current value of 130 give -30 with baseMinusCurrent and 30
            // without.
            const int d = c.baseMinusCurrent ? int(c.baseLine[k]) - int(cells[k])
                                             : int(cells[k]) - int(c.baseLine[k]);
            out.print("%d, ", folded(d));
        }
    }
    out.print("\n");
    return true;
}

}  // namespace kv::debug
