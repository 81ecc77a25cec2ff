// What the legacy strings of one player share: its collector, its shared
// empty string, and the intern table that keeps one copy of each
// lower-case form. A root of the collector, so the empty string lives as
// long as the player.
#pragma once

#include "gc/GCRoot.h"

namespace player {

class StringRep16;

// The player's string intern table, seen from the strings: the table's
// string equal to s, entered first when there is none.
class StringRep16Interner {
public:
    virtual ~StringRep16Interner() = default;
    virtual StringRep16* intern(StringRep16* s) = 0;
};

class PlayerStrings : public HXgc::GCRoot {
public:
    // Made with new (roots come from the fixed-size allocator) inside gc.
    // Without an interner every lower-case form is its own.
    explicit PlayerStrings(HXgc::GC* gc, StringRep16Interner* interner = nullptr);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    HXgc::GC* gc() const { return gc_; }
    StringRep16* empty() const { return empty_; }
    StringRep16* intern(StringRep16* s);

private:
    HXgc::GC* gc_;
    StringRep16* empty_;
    StringRep16Interner* interner_;
};

} // namespace player
