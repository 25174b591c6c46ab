/*
 * Wraps chosen function pointers of an entry-point table so that calls through them run inside a
 * DeferredSends scope. withDeferredSends keeps the given table in a static copy and returns a
 * second copy with generated functions in place, which look up the real pointer at call time.
 */
#include "joining_calls.h"

#include "core/deferred_sends.h"

namespace kv::shell {
namespace {

// The library's callbacks and entries carry no context: the replacements find the real
// entries here.
binding::EntryPoints& rawEntries() {
    static binding::EntryPoints raw;
    return raw;
}

template <auto Member, class Entry>
struct Deferring;

// Splitting the pointer type into result and arguments gives the replacement exactly the signature
// of the entry it stands in for.
template <auto Member, class R, class... Args>
struct Deferring<Member, R (*)(Args...)> {
    static R call(Args... args) {
        DeferredSends scope;
        return (rawEntries().*Member)(args...);
    }
};

template <auto Member>
void defer(binding::EntryPoints& table) {
    using Entry = std::remove_reference_t<decltype(table.*Member)>;
    // A null entry stays null, so callers can still test whether an export exists.
    if (table.*Member) table.*Member = &Deferring<Member, Entry>::call;
}

}  // namespace

binding::EntryPoints withDeferredSends(const binding::EntryPoints& raw) {
    using E = binding::EntryPoints;
    // The table given must hold the real entries: one already wrapped would make the replacements
    // call themselves without end.
    rawEntries() = raw;
    binding::EntryPoints table = raw;
    defer<&E::CloseDevice>(table);
    defer<&E::OpenDevice>(table);
    defer<&E::FindPreDevice>(table);
    defer<&E::EnumerateHidDevices>(table);
    defer<&E::EnumerateHidDevicesEx>(table);
    defer<&E::EnumerateKVDevices>(table);
    defer<&E::EnumerateKVDevicesEx>(table);
    defer<&E::EnumerateRSDevices>(table);
    defer<&E::EnumerateVegaDevices>(table);
    defer<&E::RS232PNPTest>(table);
    defer<&E::CloseComPortTouchNotify>(table);
    defer<&E::UnRegisterTouchNotify>(table);
    defer<&E::UnRegisterNotify>(table);
    return table;
}

}  // namespace kv::shell
