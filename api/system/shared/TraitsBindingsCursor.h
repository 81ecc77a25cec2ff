// Walks every binding (name, namespace, binding word) of a type and then of
// each of its base types, most derived first. Lives on the caller's stack;
// nothing it walks may change meanwhile.
#pragma once

#include <cstdint>

namespace qvmplus {
class Namespace;
class String;
class Traits;
class TraitsBindings;
} // namespace qvmplus

namespace player {

class TraitsBindingsCursor {
public:
    // Null traits: a cursor at its end.
    explicit TraitsBindingsCursor(qvmplus::Traits* traits);
    // The next entry; false at the end (and on every call after it).
    bool next(qvmplus::String** name, qvmplus::Namespace** ns, uint32_t* binding);

private:
    qvmplus::TraitsBindings* bindings_ = nullptr;
    // 0 before the first entry of the current table, then one past the
    // entry given; -1 after the end.
    int32_t index_ = 0;
};

} // namespace player
