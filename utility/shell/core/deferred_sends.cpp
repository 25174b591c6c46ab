#include "deferred_sends.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kv::shell {
namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::thread::id, int> depth;
    std::vector<DeferredSends::Window*> windows;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

DeferredSends::DeferredSends() {
    std::vector<Window*> own;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        ++r.depth[thread_];
        for (Window* w : r.windows)
            if (w->owner() == thread_) own.push_back(w);
    }
    // Outside the registry's lock: a window takes its own lock here, and a sender holding
    // that lock asks activeOn(). Windows of this thread cannot go away meanwhile.
    for (Window* w : own) w->released();
}

DeferredSends::~DeferredSends() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (--r.depth[thread_] == 0) r.depth.erase(thread_);
}

bool DeferredSends::activeOn(std::thread::id owner) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.depth.count(owner) != 0;
}

DeferredSends::Window::Window(std::thread::id owner) : owner_(owner) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.windows.push_back(this);
}

DeferredSends::Window::~Window() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.windows.erase(std::find(r.windows.begin(), r.windows.end(), this));
}

}  // namespace kv::shell
