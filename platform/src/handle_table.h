// Thread-safe table from handle numbers to open devices.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "device.h"
#include "kvplatform/backend.h"

namespace kv::platform {

class HandleTable {
  public:
    // Objects with a file descriptor use its number; the others get numbers from
    // kFirstPlainHandle upwards, where no descriptor can be.
    static constexpr Handle kFirstPlainHandle = 1 << 20;

    Handle addWithNumber(Handle number, std::shared_ptr<Device> device);
    Handle addPlain(std::shared_ptr<Device> device);
    // The caller keeps the device alive while it uses it, even if another thread closes it.
    std::shared_ptr<Device> find(Handle h) const;
    std::shared_ptr<Device> remove(Handle h);
    void clear();

  private:
    mutable std::mutex mutex_;
    std::map<Handle, std::shared_ptr<Device>> devices_;
    Handle nextPlain_ = kFirstPlainHandle;
};

}  // namespace kv::platform
