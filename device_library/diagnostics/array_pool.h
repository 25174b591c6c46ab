// The arrays the library hands out through raw-array records. The library frees only what it
// allocated, and frees whatever is still out when it is unloaded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::diag {

// A zeroed array of count values (count may be 0).
int16_t* allocateArray(int count);
// Frees an array allocated here; anything else is left alone.
void releaseArray(int16_t* array);
// The number of values of an array allocated here, -1 for any other pointer.
int arrayCapacity(const int16_t* array);

}  // namespace kv::diag
