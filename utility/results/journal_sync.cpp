#include "results/journal_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kv::results {
namespace {

constexpr size_t kChunk = 500;  // records per transaction

std::string markPath(const ResultStore& store, const std::string& journalPath) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : store.name()) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return journalPath + ".stored-" + text;
}

long long readMark(const std::string& path) {
    std::ifstream in(path);
    long long offset = 0;
    return in >> offset ? offset : 0;
}

// A new mark replaces the old one whole; two stations moving it at once at worst leave the
// smaller, and the next sync reads a few records it had stored already.
void writeMark(const std::string& path, long long offset) {
    const std::string temp = path + "." + std::to_string(getpid());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string text = std::to_string(offset) + "\n";
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) unlink(temp.c_str());
}

std::string journalListPath() {
    const auto store = defaultStoreLocation();
    return store.substr(0, store.rfind('/') + 1) + "journals.list";
}

}  // namespace

void rememberJournal(const std::string& journalPath) {
    std::error_code ec;
    const std::string path = std::filesystem::absolute(journalPath, ec).lexically_normal().string();
    if (ec) return;
    for (const auto& known : rememberedJournals())
        if (known == path) return;
    const std::string list = journalListPath();
    std::filesystem::create_directories(std::filesystem::path(list).parent_path(), ec);
    const int fd = open(list.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string line = path + "\n";
    // A journal left off the list is still synced when named.
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
    close(fd);
}

std::vector<std::string> rememberedJournals() {
    std::vector<std::string> out;
    std::ifstream in(journalListPath());
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

bool syncJournal(ResultStore& store, const std::string& journalPath, bool all, SyncCount& count,
                 std::string& error) {
    count = {};
    const std::string mark = markPath(store, journalPath);
    std::ifstream in(journalPath, std::ios::binary);
    if (!in) {
        error = journalPath + ": cannot open the journal";
        return false;
    }
    long long from = all ? 0 : readMark(mark);
    in.seekg(0, std::ios::end);
    const long long size = in.tellg();
    if (from > size) from = 0;  // a journal replaced by a shorter one: read it all
    in.seekg(from);
    std::vector<UnitRecord> chunk;
    long long done = from;  // the end of the last whole line read
    auto flush = [&](long long through) {
        int added = 0;
        if (!chunk.empty() && !store.put(chunk, added, error)) return false;
        count.added += added;
        chunk.clear();
        if (through > done) writeMark(mark, through);
        done = through;
        return true;
    };
    long long at = from;
    for (std::string line; std::getline(in, line);) {
        if (in.eof()) break;  // a line still being written: the next sync takes it
        at += static_cast<long long>(line.size()) + 1;
        if (line.empty()) continue;
        if (auto record = parseRecordLine(line)) {
            chunk.push_back(std::move(*record));
            ++count.read;
        } else {
            ++count.skipped;
        }
        if (chunk.size() == kChunk && !flush(at)) return false;
    }
    return flush(at);
}

bool storeRecord(ResultStore& store, const std::string& journalPath, const UnitRecord& record,
                 std::string& error) {
    // The record ends the journal: the sync stores it once, in the same transaction as what
    // the store did not take before.
    SyncCount count;
    std::string syncError;
    const bool synced = syncJournal(store, journalPath, false, count, syncError);
    if (count.read > 0) {
        if (!synced) error = syncError;
        return synced;
    }
    // The journal gave no record: it went, or another station's sync stored this one already.
    int added = 0;
    return store.put({record}, added, error);
}

}  // namespace kv::results
