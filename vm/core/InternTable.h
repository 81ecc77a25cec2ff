// The VM core's intern table, as the string layer sees it: the core keeps one
// String for each distinct text of names and constants. The core implements
// it; strings only provide what it probes and marks with.
//
// A table probes with String::hashCode (masked as hash & 0x7FFFFFFF &
// (size - 1)) and String::equals. Before it keeps a new string it calls
// String::detachFromMaster (so that a short name does not pin a large master)
// and String::setInterned.
#pragma once

namespace qvmplus {

class String;

class InternTable {
public:
    virtual ~InternTable() = default;
    // The interned String equal to s: one already kept, or s itself, now
    // detached from any large master and marked interned.
    virtual String* internStringObject(String* s) = 0;
};

}  // namespace qvmplus
