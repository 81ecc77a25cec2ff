#include "player/foundation/PlayerStrings.h"

#include "gc/GC-inline.h"
#include "gc/GC.h"
#include "player/foundation/StringRep16.h"

namespace player {

PlayerStrings::PlayerStrings(HXgc::GC* gc, StringRep16Interner* interner)
    : HXgc::GCRoot(gc, true), gc_(gc), empty_(StringRep16::create(gc, nullptr, 0, false)),
      interner_(interner) {}

bool PlayerStrings::gcTrace(HXgc::GC* gc, size_t) {
    gc->tracePointer(empty_);
    return false;
}

StringRep16* PlayerStrings::intern(StringRep16* s) {
    return interner_ ? interner_->intern(s) : s;
}

} // namespace player
