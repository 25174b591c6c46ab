// results_generate STORE [COUNT]: fills a results store (a SQLite file or a PostgreSQL URL)
// with COUNT generated unit records (1 000 000 unless given), for the benchmarks.
#include <cstdio>
#include <cstdlib>

#include "generate.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: results_generate STORE [COUNT]\n");
        return 2;
    }
    const long count = argc == 3 ? std::atol(argv[2]) : 1000000;
    std::string error;
    auto store = kv::results::openStore(argv[1], error);
    if (!store || !kvbench::generateRecords(*store, count, error)) {
        std::fprintf(stderr, "results_generate: %s\n", error.c_str());
        return 1;
    }
    std::printf("%ld records in %s\n", count, store->name().c_str());
    return 0;
}
