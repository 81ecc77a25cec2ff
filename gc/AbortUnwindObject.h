// Base of the scope objects an out-of-memory abort must undo on its way to
// the thread's HeapEnterFrame (collector and core scopes, player locks).
#pragma once

namespace HXgc {

class AbortUnwindObject {
public:
    AbortUnwindObject() = default;
    AbortUnwindObject(const AbortUnwindObject&) = delete;
    AbortUnwindObject& operator=(const AbortUnwindObject&) = delete;
    virtual ~AbortUnwindObject() = default;

    // Undoes what the object holds (leave the collector, drop a lock ...).
    // It may unlink itself from the frame. It runs before the abort's C++
    // exception passes the object's own scope, so the object's destructor
    // must then find nothing left to undo.
    virtual void unwind() = 0;

    bool isLinked() const { return next != nullptr || previous != nullptr; }

    AbortUnwindObject* next = nullptr;
    AbortUnwindObject* previous = nullptr;
};

} // namespace HXgc
