/*
 * Wraps one dlopen handle: open drops the library loaded before, even when the new one then fails
 * to load, and symbol gives null while nothing is loaded.
 */
#include "kvplatform/shared_library.h"

#include <dlfcn.h>

namespace kv::platform {

bool SharedLibrary::open(const std::string& fileName) {
    close();
    handle_ = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        error_ = e ? e : "cannot load " + fileName;
        return false;
    }
    error_.clear();
    return true;
}

void SharedLibrary::close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

}  // namespace kv::platform
