#include "player/display/FilterList.h"

#include "player/geometry/TagBuffer.h"
#include "player/geometry/TagReader.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeSupport.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/NativeBlock.h"
#include "player/legacy/ScriptObject.h"
#include "player/render/soft/filters/BitmapFilterCore.h"

namespace player {

namespace {
// One more byte fits before the end of the reader's buffer.
bool byteFits(const TagReader& reader) {
    const TagBuffer* buffer = reader.buffer();
    if (!buffer || reader.position() < 0) return false;
    return buffer->isUnbounded() || int64_t(reader.position()) + 1 <= buffer->length();
}
} // namespace

uint8_t legacyFilterKind(int32_t filterType) {
    switch (filterType) {
    case kFilterDropShadow:
        return 28;
    case kFilterBlur:
        return 29;
    case kFilterGlow:
        return 30;
    case kFilterBevel:
        return 31;
    case kFilterGradientGlow:
        return 32;
    case kFilterGradientBevel:
        return 33;
    case kFilterConvolution:
        return 34;
    case kFilterColorMatrix:
        return 35;
    case kFilterDisplacementMap:
        return 36;
    default:
        return 0;
    }
}

BitmapFilterCore* legacyFilterRecord(ScriptAtom value) {
    ScriptObject* object = value.unboxed().asObject();
    if (!object || object->kind() < kFirstLegacyFilterKind || object->kind() > kLastLegacyFilterKind)
        return nullptr;
    return reinterpret_cast<BitmapFilterCore*>(object->nativeData());
}

void releaseLegacyFilterRecord(ScriptObject*, uintptr_t record) {
    delete reinterpret_cast<BitmapFilterCore*>(record);
}

void attachLegacyFilterRecord(ScriptObject* object, BitmapFilterCore* record) {
    if (!object->hasSharedNativeBlock()) {
        NativeBlock* block = object->makePrivate();
        if (block->releaseRoutine && block->nativeData) block->releaseRoutine(object, block->nativeData);
        block->nativeData = 0;
    }
    object->setNativeData(reinterpret_cast<uintptr_t>(record));
    object->setNativeFinalizer(releaseLegacyFilterRecord);
    object->setKind(legacyFilterKind(record->filterType()));
}

void FilterList::toLegacyArray(LegacyPlayer& player, ScriptThread* scope, ScriptAtom* result) const {
    ScriptObject* array = player.createArray(uint32_t(count > 4 ? count : 4));
    if (!array) return;
    ScriptAtom::assignCounted(result, ScriptAtom::fromObjectPointer(array));
    for (const FilterRecord* r = head; r; r = r->next) {
        const BitmapFilterCore* record = r->rasterFilter();
        if (!record || !legacyFilterKind(record->filterType())) continue;
        LegacyNativeCall call;
        call.player = &player;
        call.caller = scope;
        constructClassValue(call, player, record->className(), nullptr, 0);
        RCScriptAtom made;
        made.set(call.result);
        ScriptAtom::release(&call.result);
        ScriptObject* object = made.get().unboxed().asObject();
        if (!object) continue;
        // The class's own constructor made a record of that kind: it takes
        // the settings. Anything else gets a copy of its own.
        BitmapFilterCore* own = legacyFilterRecord(made.get());
        if (own && own->filterType() == record->filterType()) {
            own->copySettingsFrom(*record);
        } else if (BitmapFilterCore* copy = record->clone()) {
            attachLegacyFilterRecord(object, copy);
        } else {
            continue;
        }
        array->appendElement(made.get());
    }
}

bool FilterList::fromLegacyArray(LegacyPlayer& player, ScriptAtom value) {
    ScriptObject* array = value.unboxed().asObject();
    if (!array) return false;
    (void)player;
    deleteAll();
    const int32_t length = array->arrayLength();
    for (int32_t i = 0; i < length; ++i) {
        ScriptAtom element = ScriptAtom::undefined();
        array->getElement(i, &element);
        const BitmapFilterCore* record = legacyFilterRecord(element);
        if (!record) continue;
        if (BitmapFilterCore* copy = record->clone()) append(new RasterFilterRecord(copy));
    }
    return true;
}

RasterFilterRecord::~RasterFilterRecord() {
    delete filter_;
}

int32_t RasterFilterRecord::kind() const {
    return filter_->filterType();
}

FilterRecord* RasterFilterRecord::clone() const {
    BitmapFilterCore* copy = filter_->clone();
    return copy ? new RasterFilterRecord(copy) : nullptr;
}

bool RasterFilterRecord::equals(const FilterRecord& other) const {
    const BitmapFilterCore* theirs = other.rasterFilter();
    return theirs && theirs->filterType() == filter_->filterType() && filter_->equals(*theirs);
}

void FilterList::grow(SRECT& rect, int32_t multiplier, const FilterScale& scale) const {
    for (const FilterRecord* r = head; r; r = r->next) {
        const BitmapFilterCore* filter = r->rasterFilter();
        if (!filter) continue;
        SRECT grown;
        filter->generateRect(rect, rect, grown, multiplier, scale);
        rect = grown;
    }
}

void FilterList::append(FilterRecord* record) {
    record->next = nullptr;
    record->prev = tail;
    if (tail)
        tail->next = record;
    else
        head = record;
    tail = record;
    ++count;
}

int32_t FilterList::parse(TagReader& reader, const FilterReaders& readers) {
    if (!byteFits(reader)) {
        reader.setOverflow();
        return 0;
    }
    const int32_t n = reader.readU8();
    for (int32_t i = 0; i < n; ++i) {
        if (!byteFits(reader)) {
            reader.setOverflow();
            return 0;
        }
        const int32_t code = reader.readU8();
        if (reader.overflow()) return 0;
        // An unknown code has data of unknown length: the rest of the list
        // cannot be read, so it ends as a list cut short does.
        FilterReader read = code < FilterRecord::kKindCount ? readers.byKind[code] : nullptr;
        if (!read) {
            reader.setOverflow();
            return 0;
        }
        FilterRecord* record = read(reader, code == FilterRecord::kGradientBevel);
        if (reader.overflow()) {
            delete record;
            return 0;
        }
        if (record) append(record);
    }
    return reader.position();
}

FilterList& FilterList::assign(const FilterList& source) {
    if (&source == this) return *this;
    deleteAll();
    for (const FilterRecord* r = source.head; r; r = r->next)
        if (FilterRecord* copy = r->clone()) append(copy);
    return *this;
}

bool FilterList::equals(const FilterList& a, const FilterList& b) {
    if (&a == &b) return true;
    if (a.count != b.count) return false;
    for (const FilterRecord *x = a.head, *y = b.head; x && y; x = x->next, y = y->next)
        if (x->kind() != y->kind() || !x->equals(*y)) return false;
    return true;
}

void FilterList::deleteAll() {
    while (head) {
        FilterRecord* record = head;
        head = record->next;
        delete record;
    }
    tail = nullptr;
    count = 0;
}

} // namespace player
