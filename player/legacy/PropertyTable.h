// The watches and accessor properties of one legacy object: its
// PropertyRecords by name in an AtomMap of capacity 16 at first, hanging
// off the object's private NativeBlock.
#pragma once

#include <cstdint>

#include "gc/GCFinalizedObject.h"
#include "player/legacy/AtomMap.h"

namespace HXgc {
class GC;
}

namespace player {

class PropertyRecord;
class StringRep16;

class PropertyTable : public HXgc::GCFinalizedObject {
public:
    static constexpr uint32_t kInitialCapacity = 16;

    // Null when it could not be made.
    static PropertyTable* create(HXgc::GC* gc);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    PropertyRecord* find(StringRep16* name, bool caseSensitive) const;
    void insert(HXgc::GC* gc, StringRep16* name, PropertyRecord* record, bool caseSensitive);
    // Removes the record (its atoms released); false when there was none.
    bool remove(HXgc::GC* gc, StringRep16* name, bool caseSensitive);
    // Releases what every record holds (the object goes).
    void releaseAll();

    const AtomMap& map() const { return map_; }

private:
    PropertyTable() = default;

    AtomMap map_;
};

} // namespace player
