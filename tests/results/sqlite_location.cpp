// The store tests on SQLite: a fresh file in a fresh folder, which the store creates.
#include <memory>
#include <vector>

#include "kvsim_process.h"
#include "store_location_fixture.h"

namespace kvtest {

std::string freshStoreLocation() {
    static std::vector<std::unique_ptr<TempDir>> folders;  // removed when the test ends
    folders.push_back(std::make_unique<TempDir>());
    return folders.back()->file("stores/results.sqlite");
}

}  // namespace kvtest
