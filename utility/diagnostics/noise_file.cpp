/*
 * Builds the noise test's CSV text in memory and writes it under the first free numbered name.
 * noiseText puts the log header first, then the summaries, the sigma table and the mark table, all
 * read from one NoiseSamples that must have been evaluated before. noiseStem and noiseName make
 * the parts of the file name, and writeNoiseFile joins them to the model and leaves the search for
 * a free number to createFreeFile.
 */
#include "noise_file.h"

#include <cstdio>

#include "diagnostics/batch_record.h"

namespace kv::diag {
namespace {

void summary(std::string& out, const char* name, const KindSummary& s, const char* end) {
    char line[128];
    std::snprintf(line, sizeof line, "%s,A:%.02f,M:%.02f,m:%.02f%s", name, s.average, s.largest,
                  s.smallest, end);
    out += line;
}

void value(std::string& out, double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.02f,", v);
    out += text;
}

void label(std::string& out, const char* format, int n) {
    char text[16];
    std::snprintf(text, sizeof text, format, n);
    out += text;
}

}  // namespace

std::string noiseText(const LogHeaderInfo& header, const NoiseSamples& s) {
    LogHeaderInfo h = header;
    h.function = kNoiseFunction;
    std::string out = logHeader(h);
    const Geometry& g = s.geometry();
    const KindSamples& mutual = s.kind(NoiseKind::Mutual);
    const KindSamples& sector = s.kind(NoiseKind::Sector);
    const KindSamples& self = s.kind(NoiseKind::Self);
    summary(out, "Mutual", mutual.summary, "\r\n");
    summary(out, "Sector", sector.summary, "\r\n");
    // The comma after the line break is the empty first cell of the heading row, which stands
    // above the row labels.
    summary(out, "Self(Abn)", self.summary, "\r\n,");
    const bool hasSector = sector.count > 0, hasSelf = self.count > 0;
    for (int c = 1; c <= g.columns; ++c) label(out, "M%02d,", c);
    if (hasSector)
        for (int j = 1; j <= g.sectors; ++j) label(out, "Sr%02d,", j);
    if (hasSelf) out += "Self,";
    out += "\r\n";
    for (int r = 1; r <= g.rows; ++r) {
        label(out, "S%02d,", r);
        // r counts from 1 for the label, so the row-major index takes r - 1: with 10 columns, row
        // 2 starts at entry 10.
        for (int c = 0; c < g.columns; ++c)
            value(out, mutual.sigma[static_cast<size_t>((r - 1) * g.columns + c)]);
        if (hasSector)
            for (int j = 0; j < g.sectors; ++j)
                value(out, sector.sigma[static_cast<size_t>((r - 1) * g.sectors + j)]);
        if (hasSelf) value(out, self.sigma[static_cast<size_t>(r - 1)]);
        out += "\r\n";
    }
    out += "\r\n,";
    for (int c = 1; c <= g.columns; ++c) label(out, "M%02d,", c);
    out += "\r\n";
    for (int r = 1; r <= g.rows; ++r) {
        label(out, "S%02d,", r);
        for (int c = 0; c < g.columns; ++c) {
            const double sigma = mutual.sigma[static_cast<size_t>((r - 1) * g.columns + c)];
            // The 4 sigma test must come first, as a sigma that passes it passes the 6 sigma test
            // too. With threshold 100, sigma 26 gives 104 and "X", sigma 20 gives 80 and 120 and
            // so "!", and sigma 10 gives 60 and a blank.
            out += 4 * sigma > s.threshold() ? "X," : 6 * sigma > s.threshold() ? "!," : " ,";
        }
        out += "\r\n";
    }
    return out;
}

std::string noiseStem(const BatchRecord& batch, const std::tm& date) {
    // Holds the underscore, four digits and the terminating null, six bytes in all.
    char day[8];
    std::strftime(day, sizeof day, "_%m%d", &date);
    return "_" + nameComponent(batch.batch1) + day + "_STDEV";
}

std::string noiseName(const std::string& stem, int k) {
    char number[16];
    std::snprintf(number, sizeof number, "_%02d", k);
    return stem + number;
}

WriteResult writeNoiseFile(const std::string& folder, const std::string& model,
                           const std::string& stem, const std::string& content) {
    return createFreeFile(
        folder, nameComponent(model) + stem, [](int k) { return noiseName("", k); }, content);
}

}  // namespace kv::diag
