#include "player/legacy/ScriptAtom.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "gc/GC.h"
#include "gc/SystemAlloc.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/StringRep16.h"
#include "player/foundation/TextEncodings.h"
#include "player/foundation/VantelString.h"
#include "player/legacy/BoundValueBox.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"

namespace player {

namespace {

bool fitsInteger(int64_t i) {
    return i >= ScriptAtom::kMinInteger && i <= ScriptAtom::kMaxInteger;
}

ScriptAtom integerAtom(int32_t i) {
    return ScriptAtom::fromWord(uintptr_t(intptr_t(i) * 8));
}

} // namespace

ScriptAtom ScriptAtom::fromInt(int32_t i, HXgc::GC* gc) {
    if (fitsInteger(i)) return integerAtom(i);
    return fromNumber(double(i), gc);
}

ScriptAtom ScriptAtom::fromNumber(double d, HXgc::GC* gc) {
    // NaN fails both comparisons and is boxed; -0.0 == 0 reads as integer 0.
    if (d >= kMinInteger && d <= kMaxInteger && d == std::trunc(d)) return integerAtom(int32_t(d));
    // A managed block of 8 bytes, no header, holding the double.
    auto* box = static_cast<double*>(gc->allocate(sizeof(double), 0));
    *box = d;
    return tagged(box, kNumberTag);
}

ScriptAtom ScriptAtom::boxValue(uintptr_t word) {
    return static_cast<const BoundValueBox*>(reinterpret_cast<const void*>(word & ~uintptr_t(7)))->value();
}

double ScriptAtom::toNumberFast() const {
    const ScriptAtom a = unboxed();
    if (a.tag() == kIntegerTag) return a.intValue();
    if (a.tag() == kNumberTag) return a.word_ > 7 ? *static_cast<const double*>(a.pointerValue()) : 0.0;
    return std::nan("");
}

// ---- The box

BoundValueBox* BoundValueBox::create(HXgc::GC* gc, ScriptAtom name, ScriptAtom value) {
    void* memory =
        gc->allocate(sizeof(BoundValueBox), HXgc::GC::kReferenceCounted | HXgc::GC::kContainsPointers |
                                                HXgc::GC::kFinalize | HXgc::GC::kZero);
    return new (memory) BoundValueBox(name, value);
}

BoundValueBox::BoundValueBox(ScriptAtom name, ScriptAtom value) : name_(name), value_(value.unboxed()) {
    ScriptAtom::retain(value_);
}

BoundValueBox::~BoundValueBox() {
    ScriptAtom::release(value_);
    value_ = ScriptAtom::undefined();
    name_ = ScriptAtom::undefined();
}

void BoundValueBox::setValue(ScriptAtom value) {
    const ScriptAtom inner = value.unboxed();
    if (inner == value_) return;
    ScriptAtom::retain(inner);
    ScriptAtom::release(value_);
    // A box already marked must be seen again by an incremental mark.
    HXgc::GC::collectorOf(this)->barrierHit(this);
    value_ = inner;
}

} // namespace player

// ---- Stores into slots

namespace player {

namespace {

// While the collector marks incrementally, a managed object that holds the
// slot and was already marked is queued again.
void noteStore(HXgc::GC* gc, const void* slot) {
    if (gc && gc->marking) gc->requeueContainerOf(slot);
}

StringRep16* stringFromText(LegacyPlayer* player, const char* text, int32_t version) {
    HXgc::GC* gc = player->collector();
    if (version >= contentversion::kUnicodeText) {
        char16_t* units = utf8ToUtf16Heap(text);
        StringRep16* string = StringRep16::create(gc, units ? units : u"", 0x7FFFFFFF, false);
        HXgc::systemFree(units);
        return string;
    }
    // 8-bit text, unit per byte; the string remembers where it came from.
    const size_t length = std::strlen(text);
    std::u16string units(length, u'\0');
    for (size_t i = 0; i < length; ++i) units[i] = char16_t(uint8_t(text[i]));
    return StringRep16::create(gc, units.c_str(), int(length), true);
}

} // namespace

void ScriptAtom::assign(ScriptAtom* slot, ScriptAtom value) {
    if (slot->unboxed() == value.unboxed()) return;
    retain(value);
    const ScriptAtom old = *slot;
    *slot = value;
    release(old);
    // A pointer value tells its collector about the store.
    const uint32_t t = value.tag();
    if (value.word_ > 7 && t != kIntegerTag && t != kConstantTag)
        noteStore(HXgc::GC::collectorOf(reinterpret_cast<void*>(value.word_ & ~uintptr_t(7))), slot);
}

void ScriptAtom::setNull(ScriptAtom* slot) {
    release(slot);
    *slot = null();
}

void ScriptAtom::setBool(ScriptAtom* slot, bool value) {
    release(slot);
    *slot = fromBool(value);
}

void ScriptAtom::reset(ScriptAtom* slot) {
    release(slot);
    slot->word_ = 0;
}

ScriptAtom ScriptAtom::fromObject(ScriptObject* object, LegacyPlayer* player) {
    if (!object || (player && !player->mayScript(object))) return undefined();
    if (object->displayTimeline() && player) return fromHandle(object->handle(player));
    return fromObjectPointer(object);
}

ScriptAtom ScriptAtom::fromCString(const char* text, LegacyPlayer* player, int32_t version) {
    if (!text)
        return version >= contentversion::kUnicodeText ? fromStringRep(player->emptyString()) : undefined();
    if (!*text) return fromStringRep(player->emptyString());
    return fromStringRep(stringFromText(player, text, version));
}

void ScriptAtom::bindToPath(ScriptAtom* slot, ScriptAtom path, HXgc::GC* gc) {
    if (path.tag() == kNameTag) {
        BoundValueBox* box = BoundValueBox::create(gc, path, *slot);
        assignCounted(slot, fromBox(box));
    } else if (slot->tag() == kBoxTag) {
        assignCounted(slot, slot->unboxed());
    }
}

// ---- The storing constructors

void makeStringAtomFromVantelString(ScriptAtom* slot, LegacyPlayer* player, const VantelString& text,
                                    int32_t version) {
    makeStringAtom(slot, player, text.c_str(), version);
}

void makeStringAtomFromRep(ScriptAtom* slot, StringRep16* string) {
    ScriptAtom::release(slot);
    *slot = ScriptAtom::fromStringRep(string);
    noteStore(HXgc::GC::collectorOf(string), slot);
}

void makeStringAtom(ScriptAtom* slot, LegacyPlayer* player, const char* text, int32_t version) {
    const ScriptAtom value = ScriptAtom::fromCString(text, player, version);
    // Below version 6 a null text leaves the slot as it is.
    if (!text && version < contentversion::kUnicodeText) return;
    ScriptAtom::release(slot);
    *slot = value;
    noteStore(player->collector(), slot);
}

void makeIntAtom(ScriptAtom* slot, int32_t value, LegacyPlayer* player) {
    ScriptAtom::release(slot);
    *slot = ScriptAtom::fromInt(value, player->collector());
    noteStore(player->collector(), slot);
}

void makeNumberAtom(ScriptAtom* slot, double value, LegacyPlayer* player) {
    ScriptAtom::release(slot);
    *slot = ScriptAtom::fromNumber(value, player->collector());
    noteStore(player->collector(), slot);
}

void makeObjectAtom(ScriptAtom* slot, ScriptObject* object) {
    ScriptAtom::release(slot);
    if (!object) return;
    LegacyPlayer* player = object->player();
    const ScriptAtom value = ScriptAtom::fromObject(object, player);
    ScriptAtom::retain(value);
    *slot = value;
    noteStore(HXgc::GC::collectorOf(object), slot);
}

} // namespace player

// ---- Display nodes, texts, names and boxes

namespace player {

ScriptAtom ScriptAtom::fromDisplayObject(SObject* node, LegacyPlayer* player) {
    LegacyDisplayView* view = player ? player->displayView() : nullptr;
    if (!node || !view) return undefined();
    ScriptThread* timeline = view->timelineOf(node);
    ScriptObject* object = timeline ? view->objectOf(timeline) : view->nodeObject(node);
    if (!object) return undefined();
    return object->displayTimeline() ? fromHandle(object->handle(player)) : fromObjectPointer(object);
}

ScriptAtom ScriptAtom::newObject(LegacyPlayer* player) {
    return fromObject(player->createScriptObject(0), player);
}

ScriptAtom ScriptAtom::newArray(LegacyPlayer* player) {
    return fromObject(player->createArray(0), player);
}

SObject* ScriptAtom::toDisplayNode(ScriptAtom value, LegacyPlayer* player) {
    ScriptObject* object = nullptr;
    if (ScriptObjectHandle* handle = value.asHandle())
        object = handle->resolve(player);
    else
        object = value.asObject();
    LegacyDisplayView* view = player ? player->displayView() : nullptr;
    if (!object || !view) return nullptr;
    ScriptThread* timeline = object->displayTimeline();
    return timeline ? view->nodeOf(timeline) : nullptr;
}

std::string ScriptAtom::stringUtf8Copy(ScriptAtom value) {
    StringRep16* string = value.asString();
    if (!string) return {};
    char* text = string->utf8Copy();
    std::string copy = text ? text : "";
    HXgc::systemFree(text);
    return copy;
}

ScriptAtom ScriptAtom::nameOf() const {
    const BoundValueBox* held = box();
    return held ? held->name() : undefined();
}

void ScriptAtom::slotStore(HXgc::GC* gc, ScriptAtom* slot, ScriptAtom value) {
    const ScriptAtom old = *slot;
    // The new value is counted before the old one goes: they may share a
    // referent.
    retain(value);
    *slot = value;
    release(old);
    const uint32_t t = value.tag();
    if (value.word_ > 7 &&
        (t == kNumberTag || t == kStringTag || t == kNameTag || t == kObjectTag || t == kBoxTag))
        noteStore(gc, slot);
}

namespace {

// The word a named slot gets: a box of the unboxed value under an interned
// name, the unboxed value for any other name on a boxed slot, or the slot
// as it is.
ScriptAtom namedSlotValue(ScriptAtom slot, LegacyPlayer* player, ScriptAtom name) {
    const ScriptAtom interned = name.unboxed();
    if (interned.tag() == ScriptAtom::kNameTag && interned.word() > 7)
        return ScriptAtom::fromBox(BoundValueBox::create(player->collector(), interned, slot.unboxed()));
    return slot.unboxed();
}

} // namespace

void ScriptAtom::setName(ScriptAtom* slot, LegacyPlayer* player, ScriptAtom name) {
    const ScriptAtom value = namedSlotValue(*slot, player, name);
    if (value != *slot) slotStore(player->collector(), slot, value);
}

void ScriptAtom::setNameUnbarriered(ScriptAtom* slot, LegacyPlayer* player, ScriptAtom name) {
    const ScriptAtom value = namedSlotValue(*slot, player, name);
    if (value == *slot) return;
    retain(value);
    release(*slot);
    *slot = value;
}

void ScriptAtom::setNewObject(ScriptAtom* slot, LegacyPlayer* player) {
    makeObjectAtom(slot, player->createScriptObject(0));
}

void ScriptAtom::setNewArray(ScriptAtom* slot, LegacyPlayer* player) {
    makeObjectAtom(slot, player->createArray(0));
}

} // namespace player
