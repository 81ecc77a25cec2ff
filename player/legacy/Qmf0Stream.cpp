#include "player/legacy/Qmf0Stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>

#include "gc/GCRoot.h"
#include "gc/SystemAlloc.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/LegacyDate.h"
#include "player/legacy/LegacyPlayer.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/VariableIterator.h"
#include "player/legacy/XmlNodeRecord.h"
#include "vm/core/UnicodeUtils.h"

namespace player {

namespace {

// A heap text of the stream freed on every path.
struct StreamText {
    char* text;
    explicit StreamText(char* t) : text(t) {}
    ~StreamText() { HXgc::systemFreeIfSet(text); }
    StreamText(const StreamText&) = delete;
    StreamText& operator=(const StreamText&) = delete;
};

// UTF-16 to UTF-8 up to the first NUL unit (the C-string rule of the
// encoding); a lone surrogate goes as U+FFFD.
std::string utf8OfUnits(const std::u16string& units) {
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c == 0) break;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        uint8_t bytes[6];
        out.append(reinterpret_cast<const char*>(bytes), size_t(qvmplus::utf8EncodeOne(c, bytes)));
    }
    return out;
}

// The function a plain object names as its class: "constructor", or only
// when that is absent "__constructor__".
ScriptObject* classFunctionOf(ScriptObject* object, ScriptAtom constructor, ScriptAtom hiddenConstructor) {
    ScriptVariable* slot = object->findVariable(constructor);
    if (!slot) slot = object->findVariable(hiddenConstructor);
    if (!slot) return nullptr;
    ScriptObject* function = slot->value.unboxed().asObject();
    return function && ScriptObject::isFunctionAtom(slot->value.unboxed()) ? function : nullptr;
}

const char* classNameOf(ScriptObject* function) {
    const NativeBlock* block = function ? function->nativeBlock() : nullptr;
    return block ? block->nativeString : nullptr;
}

bool hiddenOrFunction(const ScriptVariable* slot) {
    return (slot->flags() & kVarHidden) || ScriptObject::isFunctionAtom(slot->value.unboxed());
}

bool allDigits(StringRep16* name) {
    const char16_t* units = name->chars();
    for (int i = 0; i < name->length(); ++i)
        if (units[i] < u'0' || units[i] > u'9') return false;
    return true;
}

} // namespace

Qmf0Stream::Qmf0Stream(LegacyPlayer* player, uint8_t strictArrays)
    : player_(player), strictArrays_(strictArrays) {
    stream_.initWriter();
    constructorName_ = player->constructorAtom();
    hiddenConstructorName_ = player->nameToAtom("__constructor__");
}

Qmf0Stream::Qmf0Stream(const uint8_t* data, int32_t length, LegacyPlayer* player, uint8_t strictArrays)
    : player_(player), strictArrays_(strictArrays) {
    stream_.initReader(data, length);
    constructorName_ = player->constructorAtom();
    hiddenConstructorName_ = player->nameToAtom("__constructor__");
}

// ---- Names

ScriptAtom Qmf0Stream::internBytes(const uint8_t* text, int32_t n) {
    units_.clear();
    for (int32_t i = 0; i < n; ++i) {
        if (text[i] == 0) break;
        if (text[i] >= 0x80) {
            const std::string copy(reinterpret_cast<const char*>(text), size_t(n));
            return player_->nameToAtom(copy.c_str());
        }
        units_ += char16_t(text[i]);
    }
    return player_->internName16(units_.data(), int32_t(units_.size()));
}

ScriptAtom Qmf0Stream::indexName(int32_t index) {
    if (index >= 0 && index < kCachedIndexes && !indexNames_[index].isUndefined()) return indexNames_[index];
    char16_t digits[12];
    int32_t n = 0;
    uint32_t v = uint32_t(index);
    do {
        digits[11 - n++] = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v);
    const ScriptAtom name = player_->internName16(digits + 12 - n, n);
    if (index >= 0 && index < kCachedIndexes) {
        if (!cacheRoot_)
            cacheRoot_ =
                std::make_unique<HXgc::GCRoot>(player_->collector(), cachedRoots_, sizeof cachedRoots_);
        indexNames_[index] = name;
        cachedRoots_[kCachedTexts + size_t(index)] = name.asString();
    }
    return name;
}

const std::string& Qmf0Stream::nameText(ScriptAtom name) {
    const void* key = name.unboxed().pointerValue();
    NameText& entry = nameTexts_[(reinterpret_cast<uintptr_t>(key) >> 4) % std::size(nameTexts_)];
    if (entry.name != key || !key) {
        entry.name = key;
        entry.text = ScriptAtom::stringUtf8Copy(name);
    }
    return entry.text;
}

void Qmf0Stream::giveObjectPrototype(ScriptObject* object) {
    if (!objectClassLooked_) {
        objectClassLooked_ = true;
        // Looked up as setClassPrototype would for this stream's objects,
        // all of which belong to the current context.
        ScriptObject* global = player_->globalObject();
        ScriptVariable* slot = global ? global->findVariableNamed("Object") : nullptr;
        ScriptObject* klass = slot ? slot->value.unboxed().asObject() : nullptr;
        ScriptVariable* prototype =
            klass && klass->isFunction() ? klass->findVariable(player_->prototypeAtom()) : nullptr;
        ScriptObject* shared = prototype ? prototype->value.unboxed().asObject() : nullptr;
        if (shared) {
            // Held while the stream lives.
            objectClass_ = klass;
            objectPrototype_ = shared;
            ScriptAtom::retain(ScriptAtom::fromObjectPointer(objectClass_));
            ScriptAtom::retain(ScriptAtom::fromObjectPointer(objectPrototype_));
        }
    }
    if (!objectClass_) return;
    object->setVariable(constructorName_, ScriptAtom::fromObjectPointer(objectClass_),
                        kVarHidden | kVarPermanent);
    object->setProtoVariable(ScriptAtom::fromObjectPointer(objectPrototype_));
}

bool Qmf0Stream::chainHasVariables(ScriptObject* prototype) {
    if (prototype && prototype == lastChain_) return lastChainHasVariables_;
    bool found = false;
    ScriptObject* above = prototype;
    for (int32_t step = 1; above && !found && step < ScriptObject::kMaxPrototypeSteps; ++step) {
        VariableIterator variables(above);
        while (ScriptVariable* slot = variables.next())
            if (!hiddenOrFunction(slot)) {
                found = true;
                break;
            }
        above = above->getProtoObject();
    }
    lastChain_ = prototype;
    lastChainHasVariables_ = found;
    return found;
}

Qmf0Stream::~Qmf0Stream() {
    clearReferences();
    if (objectClass_) {
        ScriptAtom::release(ScriptAtom::fromObjectPointer(objectClass_));
        ScriptAtom::release(ScriptAtom::fromObjectPointer(objectPrototype_));
    }
}

// ---- Top level

bool Qmf0Stream::finishTopLevel(int32_t start, size_t tableSize, bool clear) {
    bool ok = true;
    if (isWriter() && (refused_ || stream_.overran())) {
        // Nothing of a refused value stays, nor of one whose bytes the
        // buffer could not take: neither its bytes nor the table places its
        // objects took. A stream whose buffer refused a write, here or
        // before, stays marked short until its writer drops what it was
        // writing: a message without the value is not whole.
        stream_.moveTo(start);
        dropReferencesFrom(tableSize);
        ok = false;
    }
    refused_ = false;
    depth_ = 0;
    if (!isWriter() && stream_.overran()) ok = false;
    if (clear) clearReferences();
    return ok;
}

bool Qmf0Stream::writeValue(ScriptAtom* slot, bool clear) {
    const int32_t start = stream_.position();
    const size_t tableSize = references_.size();
    transfer(slot, nullptr);
    return finishTopLevel(start, tableSize, clear);
}

bool Qmf0Stream::readValue(ScriptAtom* slot, bool clear) {
    return writeValue(slot, clear);
}

bool Qmf0Stream::transferNamedValue(ScriptAtom* name, ScriptAtom* slot, bool clear) {
    const int32_t start = stream_.position();
    const size_t tableSize = references_.size();
    transfer(slot, name);
    return finishTopLevel(start, tableSize, clear);
}

void Qmf0Stream::clearReferences() {
    dropReferencesFrom(0);
}

void Qmf0Stream::dropReferencesFrom(size_t count) {
    if (references_.size() > count) referencesDropped(count);
    while (references_.size() > count) {
        ScriptObject* object = references_.back();
        references_.pop_back();
        if (!object) continue; // a place another encoder took
        if (isWriter()) object->setSerializerIndex(-1);
        ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
    }
}

void Qmf0Stream::reservePlaces(size_t count) {
    references_.insert(references_.end(), count, nullptr);
}

void Qmf0Stream::enterPlace(ScriptObject* object) {
    if (object) ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
    references_.push_back(object);
}

bool Qmf0Stream::enterReference(ScriptObject* object) {
    if (isWriter()) {
        if (references_.size() >= size_t(kMaxObjects)) return false;
        object->setSerializerIndex(int32_t(references_.size()));
    }
    ScriptAtom::retain(ScriptAtom::fromObjectPointer(object));
    references_.push_back(object);
    return true;
}

// ---- One value

int32_t Qmf0Stream::chooseMarker(ScriptAtom value) {
    value = value.unboxed();
    switch (value.kind()) {
    case ScriptAtom::kInteger:
    case ScriptAtom::kNumber:
        return kNumberMarker;
    case ScriptAtom::kUndefined:
    case ScriptAtom::kHandle:
        return kUndefinedMarker;
    case ScriptAtom::kString:
    case ScriptAtom::kName:
        stringText_ = ScriptAtom::stringUtf8Copy(value);
        return stringText_.size() < 65536 ? kStringMarker : kLongStringMarker;
    case ScriptAtom::kNull:
        return kNullMarker;
    case ScriptAtom::kBoolean:
        return kBooleanMarker;
    case ScriptAtom::kObject:
        break;
    default:
        return kUnsupportedMarker;
    }
    ScriptObject* object = value.asObject();
    const int32_t index = object->nativeBlock() ? object->nativeBlock()->serializerIndex : -1;
    // The index is ours only when our table holds the object there.
    if (index >= 0 && size_t(index) < references_.size() && references_[size_t(index)] == object)
        return kReferenceMarker;
    switch (object->kind()) {
    case kPlainObjectKind: {
        const char* name = classNameOf(classFunctionOf(object, constructorName_, hiddenConstructorName_));
        return name && player_->registeredClass(name) ? kTypedObjectMarker : kObjectMarker;
    }
    case kArrayKind: {
        if (!strictArrays_) return kAssociativeArrayMarker;
        int64_t elements = 0;
        VariableIterator variables(object);
        while (ScriptVariable* slot = variables.next()) {
            if (hiddenOrFunction(slot)) continue;
            if (!allDigits(slot->name())) return kAssociativeArrayMarker;
            ++elements;
        }
        // A very sparse array goes with its entries named: written strict it
        // would be a byte per missing element (a length read from a peer
        // could make that billions). Both forms read back as the same array.
        return int64_t(object->arrayLength()) - elements > kMaxStrictHoles ? kAssociativeArrayMarker
                                                                           : kStrictArrayMarker;
    }
    case kDateKind:
        return kDateMarker;
    case kXmlDocumentKind:
        return kXmlDocumentMarker;
    case kQvm2WrapperKind:
        return kQvmValueMarker;
    default:
        return kUnsupportedMarker;
    }
}

int32_t Qmf0Stream::transfer(ScriptAtom* slot, ScriptAtom* name) {
    if (isWriter()) {
        if (refused_) return kUndefinedMarker;
        const int32_t marker = chooseMarker(*slot);
        if (name) transferPropertyName(name);
        if (refused_) return marker;
        if (marker == kQvmValueMarker) return transferQvmValue(slot);
        stream_.writeU8(uint8_t(marker));
        switch (marker) {
        case kNumberMarker:
            transferNumber(slot);
            break;
        case kBooleanMarker:
            transferBoolean(slot);
            break;
        case kStringMarker:
        case kLongStringMarker:
            transferString(slot, marker);
            break;
        case kObjectMarker:
        case kAssociativeArrayMarker:
        case kStrictArrayMarker:
            transferObject(slot, marker);
            break;
        case kTypedObjectMarker:
            transferTypedObject(slot);
            break;
        case kReferenceMarker:
            transferReference(slot);
            break;
        case kDateMarker:
            transferDate(slot);
            break;
        case kXmlDocumentMarker:
            transferXmlDocument(slot);
            break;
        default:
            break;
        }
        return marker;
    }

    if (name) transferPropertyName(name);
    const int32_t marker = stream_.readU8();
    if (stream_.overran()) return marker;
    switch (marker) {
    case kNumberMarker:
        transferNumber(slot);
        break;
    case kBooleanMarker:
        transferBoolean(slot);
        break;
    case kStringMarker:
    case kTextMarker:
    case kLongStringMarker:
        transferString(slot, marker);
        break;
    case kObjectMarker:
    case kAssociativeArrayMarker:
    case kStrictArrayMarker:
        transferObject(slot, marker);
        break;
    case kTypedObjectMarker:
        transferTypedObject(slot);
        break;
    case kNullMarker:
        ScriptAtom::release(slot);
        ScriptAtom::setNull(slot);
        break;
    case kUndefinedMarker:
    case kUnsupportedMarker:
        ScriptAtom::release(slot);
        break;
    case kReferenceMarker:
        transferReference(slot);
        break;
    case kDateMarker:
        transferDate(slot);
        break;
    case kXmlDocumentMarker:
        transferXmlDocument(slot);
        break;
    case kQvmValueMarker:
        transferQvmValue(slot);
        break;
    default:
        // The object end, the reserved marker and unknown markers: nothing
        // more is read and the slot stays as it was.
        break;
    }
    return marker;
}

// ---- Bodies

void Qmf0Stream::transferNumber(ScriptAtom* slot) {
    if (isWriter()) {
        stream_.writeDouble(slot->unboxed().toNumberFast());
        return;
    }
    const double value = stream_.readDouble();
    if (!stream_.overran()) makeNumberAtom(slot, value, player_);
}

void Qmf0Stream::transferBoolean(ScriptAtom* slot) {
    if (isWriter()) {
        stream_.writeU8(slot->unboxed().booleanValue() ? 1 : 0);
        return;
    }
    const uint8_t value = stream_.readU8();
    if (stream_.overran()) return;
    ScriptAtom::release(slot);
    ScriptAtom::setBool(slot, value != 0);
}

void Qmf0Stream::transferString(ScriptAtom* slot, int32_t marker) {
    if (isWriter()) {
        // The text chooseMarker made just before.
        writeUtf8(stringText_, marker == kLongStringMarker);
        return;
    }
    const int32_t n = marker == kLongStringMarker ? int32_t(stream_.readU32()) : int32_t(stream_.readU16());
    if (n >= 0 && n <= kMaxCachedText && !stream_.overran() && n <= stream_.remaining()) {
        // Short texts met again share one string.
        const uint8_t* bytes = stream_.take(n);
        CachedText& entry = cachedText(bytes, n, false);
        if (entry.atom.isUndefined()) {
            std::string copy(reinterpret_cast<const char*>(bytes), size_t(n));
            ScriptAtom made = ScriptAtom::undefined();
            makeStringAtom(&made, player_, copy.c_str(), player_->rootContentVersion());
            cacheText(entry, made);
        }
        if (StringRep16* text = entry.atom.asString()) {
            makeStringAtomFromRep(slot, text);
        } else {
            ScriptAtom::release(slot);
            *slot = entry.atom;
        }
        return;
    }
    StreamText text(stream_.readText(n));
    // A string cut short reads as the empty string.
    makeStringAtom(slot, player_, text.text, player_->rootContentVersion());
}

Qmf0Stream::CachedText& Qmf0Stream::cachedText(const uint8_t* bytes, int32_t n, bool name) {
    uint32_t hash = 2166136261u ^ uint32_t(n) ^ (name ? 0x9E3779B9u : 0);
    for (int32_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    CachedText& entry = cachedTexts_[hash % kCachedTexts];
    if (entry.isName != name || entry.bytes.size() != size_t(n) ||
        std::memcmp(entry.bytes.data(), bytes, size_t(n)) != 0) {
        entry.bytes.assign(reinterpret_cast<const char*>(bytes), size_t(n));
        entry.isName = name;
        cacheText(entry, ScriptAtom::undefined());
    }
    return entry;
}

void Qmf0Stream::cacheText(CachedText& entry, ScriptAtom atom) {
    if (!cacheRoot_)
        cacheRoot_ = std::make_unique<HXgc::GCRoot>(player_->collector(), cachedRoots_, sizeof cachedRoots_);
    entry.atom = atom;
    cachedRoots_[size_t(&entry - cachedTexts_)] = atom.asString();
}

void Qmf0Stream::forgetCachedTexts() {
    for (CachedText& entry : cachedTexts_) {
        entry.bytes.clear();
        cacheText(entry, ScriptAtom::undefined());
    }
}

void Qmf0Stream::writeUtf8(const std::string& text, bool longLength) {
    const size_t n = std::strlen(text.c_str());
    if (longLength) {
        if (n > size_t(RecordStream::kMaxLength) - 4) {
            refuse();
            return;
        }
        stream_.writeU32(uint32_t(n));
    } else {
        stream_.writeU16(uint16_t(n));
    }
    stream_.writeBytes(text.data(), n);
}

void Qmf0Stream::transferReference(ScriptAtom* slot) {
    if (isWriter()) {
        ScriptObject* object = slot->unboxed().asObject();
        stream_.writeU16(uint16_t(object->nativeBlock()->serializerIndex));
        return;
    }
    const uint16_t index = stream_.readU16();
    if (!stream_.overran() && index < references_.size() && references_[index])
        makeObjectAtom(slot, references_[index]);
}

void Qmf0Stream::transferPropertyName(ScriptAtom* name) {
    if (isWriter()) {
        const std::string& text = nameText(*name);
        if (std::strlen(text.c_str()) > kMaxNameBytes) {
            refuse();
            return;
        }
        writeUtf8(text, false);
        return;
    }
    const int32_t n = stream_.readU16();
    const bool whole = !stream_.overran();
    const uint8_t* text = stream_.take(n);
    if (!whole || !text) {
        // A name cut short is the empty name.
        stream_.markOverran();
        *name = player_->emptyNameAtom();
        return;
    }
    CachedText& entry = cachedText(text, n, true);
    if (entry.atom.isUndefined()) cacheText(entry, internBytes(text, n));
    *name = entry.atom;
}

void Qmf0Stream::transferDate(ScriptAtom* slot) {
    if (isWriter()) {
        double time = 0;
        if (!legacyDateValue(slot->unboxed().asObject(), &time)) time = 0;
        stream_.writeDouble(time);
        // Minutes west of UTC at that time, truncated; 0 for a time with no
        // local time.
        const double zone = std::isfinite(time) ? legacydate::timeZoneOffsetMinutes(time) : 0.0;
        const int32_t minutes = std::isfinite(zone) ? int32_t(std::trunc(zone)) : 0;
        stream_.writeU16(uint16_t(minutes));
        return;
    }
    const double time = stream_.readDouble();
    stream_.readU16();
    if (stream_.overran()) return;
    ScriptObject* date = player_->createScriptObject(ScriptObject::kMinimumCapacity);
    if (!date) return;
    RCScriptAtom held(ScriptAtom::fromObjectPointer(date));
    player_->setClassPrototype(date, "Date", false);
    makeLegacyDate(date, time);
    ScriptAtom::assignCounted(slot, held.get());
}

int32_t Qmf0Stream::transferQvmValue(ScriptAtom* slot) {
    (void)slot;
    // The base codec cannot carry the current machine's values: a writer
    // puts undefined in their place so that the rest of the stream stays
    // readable, and a reader reads nothing after the marker.
    if (isWriter()) stream_.writeU8(kUndefinedMarker);
    return isWriter() ? kUndefinedMarker : kQvmValueMarker;
}

int32_t Qmf0Stream::transferTypedObject(ScriptAtom* slot) {
    transferObject(slot, kTypedObjectMarker);
    return kTypedObjectMarker;
}

int32_t Qmf0Stream::transferXmlDocument(ScriptAtom* slot) {
    if (isWriter()) {
        std::string text;
        if (XmlDocumentRecord* document = xmlDocumentOf(slot->unboxed())) {
            std::u16string printed;
            document->printDocument(*player_, printed);
            text = utf8OfUnits(printed);
        } else {
            text = player_->atomToText(slot->unboxed());
        }
        writeUtf8(text, true);
        return kXmlDocumentMarker;
    }
    StreamText bytes(stream_.readString(12));
    RCScriptAtom text;
    makeStringAtom(text.slot(), player_, bytes.text, player_->rootContentVersion());
    RCScriptAtom made;
    makeXmlDocumentObject(made.slot(), *player_, text.get().asString());
    if (made.get().isObject()) ScriptAtom::assignCounted(slot, made.get());
    return kXmlDocumentMarker;
}

// ---- Objects and arrays

void Qmf0Stream::transferObject(ScriptAtom* slot, int32_t marker) {
    if (isWriter()) {
        ScriptObject* object = slot->unboxed().asObject();
        if (depth_ >= kMaxDepth || !enterReference(object)) {
            refuse();
            return;
        }
        ++depth_;
        writeObjectBody(object, marker);
        --depth_;
        return;
    }

    if (depth_ >= kMaxDepth) {
        // Deeper than any value a writer of ours sends: the value ends here.
        stream_.markOverran();
        return;
    }
    ScriptObject* object = nullptr;
    ScriptObject* klass = nullptr;
    if (marker == kObjectMarker || marker == kTypedObjectMarker) {
        object = player_->createScriptObject(ScriptObject::kMinimumCapacity);
        if (!object) return;
        ScriptAtom::assignCounted(slot, ScriptAtom::fromObjectPointer(object));
        if (marker == kObjectMarker) {
            giveObjectPrototype(object);
        } else {
            StreamText name(stream_.readString(2));
            // Only a class the reading content's own domain registered.
            klass = name.text[0] ? player_->registeredClass(name.text) : nullptr;
            if (klass && !ScriptObject::isFunctionAtom(ScriptAtom::fromObjectPointer(klass))) klass = nullptr;
            if (klass) {
                object->setVariable(player_->constructorAtom(), ScriptAtom::fromObjectPointer(klass),
                                    kVarHidden | kVarPermanent);
                ScriptVariable* prototype = klass->findVariable(player_->prototypeAtom());
                if (prototype) object->setProtoVariable(prototype->value.unboxed());
            } else if (player_->rootContentVersion() >= contentversion::kQmfObjectPrototype) {
                giveObjectPrototype(object);
            }
        }
    } else {
        uint32_t count = stream_.readU32();
        // Room for the elements there can be (each takes a byte or more).
        const int64_t room = std::min<int64_t>({int64_t(count), int64_t(stream_.remaining()), 4096});
        object = player_->createArray(uint32_t(std::max<int64_t>(room, 0)) + 1);
        if (!object) return;
        ScriptAtom::assignCounted(slot, ScriptAtom::fromObjectPointer(object));
        if (stream_.overran()) return;
        // Every element of a strict array takes at least its marker byte:
        // a count past what is left can only end in an overflow, and is not
        // taken as the length.
        if (marker == kStrictArrayMarker)
            count = uint32_t(std::min<int64_t>(count, int64_t(stream_.remaining())));
        object->setArrayLength(int32_t(std::min<uint32_t>(count, INT32_MAX)), true);
    }
    enterReference(object);
    ++depth_;
    readObjectBody(object, marker);
    --depth_;

    if (klass && !stream_.overran()) {
        // The constructor runs once every property is set.
        player_->callLegacyFunctionAndRun(object, nullptr, player_->emptyNameAtom(), 0, true, klass, 0, 0);
        RCScriptAtom result(player_->operandStack().pop());
        // Content ran: what the cache shares may have lost its last user.
        forgetCachedTexts();
    }
}

void Qmf0Stream::writeObjectBody(ScriptObject* object, int32_t marker) {
    if (object->kind() == kArrayKind && (marker == kAssociativeArrayMarker || marker == kStrictArrayMarker))
        stream_.writeU32(uint32_t(object->arrayLength()));
    if (marker == kTypedObjectMarker) {
        const char* name = classNameOf(classFunctionOf(object, constructorName_, hiddenConstructorName_));
        const std::string text = name ? name : "";
        if (text.size() > kMaxNameBytes) {
            refuse();
            return;
        }
        writeUtf8(text, false);
    }
    if (marker == kStrictArrayMarker) {
        const int32_t length = object->arrayLength();
        for (int32_t i = 0; i < length && !refused_; ++i) {
            ScriptVariable* slot = object->findVariable(indexName(i));
            if (!slot || hiddenOrFunction(slot)) {
                stream_.writeU8(kUndefinedMarker);
                continue;
            }
            ScriptAtom value = slot->value;
            transfer(&value, nullptr);
        }
        return;
    }

    // Own variables first, then each prototype's, a name written once under
    // its nearest definition.
    const bool exact = player_->rootCaseSensitive();
    // Names are remembered only when a prototype has variables to write
    // too (an object's own names differ already).
    const bool inherits = chainHasVariables(object->getProtoObject());
    std::unordered_set<const StringRep16*> written;
    ScriptObject* holder = object;
    for (int32_t step = 0; holder && step < ScriptObject::kMaxPrototypeSteps && !refused_; ++step) {
        VariableIterator variables(holder);
        while (ScriptVariable* slot = variables.next()) {
            if (hiddenOrFunction(slot)) continue;
            if (inherits) {
                StringRep16* key = slot->name();
                if (!exact) key = key->lowerCaseInterned(player_->strings());
                if (!written.insert(key).second) continue;
            }
            ScriptAtom name = ScriptObject::nameAtomOf(slot);
            ScriptAtom value = slot->value;
            transfer(&value, &name);
            if (refused_) return;
        }
        if (!inherits) break;
        holder = holder->getProtoObject();
    }
    stream_.writeU16(0);
    stream_.writeU8(kObjectEndMarker);
}

void Qmf0Stream::readObjectBody(ScriptObject* object, int32_t marker) {
    if (marker == kStrictArrayMarker) {
        const int32_t length = object->arrayLength();
        for (int32_t i = 0; i < length && !stream_.overran(); ++i) {
            RCScriptAtom value;
            transfer(value.slot(), nullptr);
            if (stream_.overran()) break;
            object->setVariable(indexName(i), value.get(), 0);
        }
        return;
    }
    while (!stream_.overran()) {
        RCScriptAtom value;
        ScriptAtom name = ScriptAtom::undefined();
        const int32_t read = transfer(value.slot(), &name);
        if (read == kObjectEndMarker || stream_.overran()) break;
        object->setVariable(name, value.get(), 0);
    }
}

// ---- Shared-object bodies

ScriptObject* Qmf0Stream::dataObjectOf(Qmf0SharedObject& shared) {
    if (!shared.object) return nullptr;
    ScriptVariable* slot = shared.object->findVariableNamed("data");
    return slot ? slot->value.unboxed().asObject() : nullptr;
}

bool Qmf0Stream::writeDataObject(Qmf0SharedObject& shared, bool clear) {
    ScriptObject* data = dataObjectOf(shared);
    if (!data || !isWriter()) return false;
    const int32_t start = stream_.position();
    const size_t tableSize = references_.size();
    stream_.writeU32(shared.formatWord);
    bool wrote = false;
    if (enterReference(data)) {
        depth_ = 1;
        VariableIterator variables(data);
        while (ScriptVariable* slot = variables.next()) {
            ScriptAtom value = slot->value;
            // A deleted variable that still awaits synchronisation goes as
            // undefined.
            if ((slot->flags() & kVarHidden) && !value.unboxed().isUndefined()) continue;
            if (ScriptObject::isFunctionAtom(value.unboxed())) continue;
            ScriptAtom name = ScriptObject::nameAtomOf(slot);
            transfer(&value, &name);
            if (refused_) break;
            stream_.writeU8(shared.noSync ? 0 : slot->extraFlags());
            wrote = true;
        }
    } else {
        refuse();
    }
    if (!finishTopLevel(start, tableSize, clear)) return false;
    return wrote;
}

void Qmf0Stream::readDataObject(Qmf0SharedObject& shared, int32_t end, bool clear) {
    ScriptObject* data = dataObjectOf(shared);
    if (!data || isWriter()) return;
    shared.formatWord = stream_.readU32();
    enterReference(data);
    depth_ = 1;
    end = std::min(end, stream_.length());
    while (stream_.position() < end && !stream_.overran()) {
        RCScriptAtom value;
        ScriptAtom name = ScriptAtom::undefined();
        const int32_t read = transfer(value.slot(), &name);
        if (read == kObjectEndMarker || stream_.overran()) break;
        const uint8_t flags = stream_.readU8();
        if (stream_.overran()) break;
        if (!shared.noSync && (flags & 1)) shared.dirty = true;
        if (ScriptVariable* slot = data->setVariable(name, value.get(), 0))
            slot->setExtraFlags((flags & 3) ? 1 : 0);
    }
    depth_ = 0;
    if (clear) clearReferences();
}

bool Qmf0Stream::writeChangedSlots(Qmf0SharedObject& shared, bool clear) {
    ScriptObject* data = dataObjectOf(shared);
    if (!data || !isWriter()) return false;
    bool wrote = false;
    VariableIterator variables(data);
    while (ScriptVariable* slot = variables.next()) {
        ScriptAtom value = slot->value;
        if ((slot->flags() & kVarHidden) && !value.unboxed().isUndefined()) continue;
        if (ScriptObject::isFunctionAtom(value.unboxed())) continue;
        const uint8_t marks = slot->extraFlags();
        if (!(marks & 1) || (marks & 2)) continue;
        const int32_t start = stream_.position();
        const size_t tableSize = references_.size();
        const bool shortBefore = stream_.overran();
        const bool deleted = value.unboxed().isUndefined() || value.unboxed().isNull();
        stream_.writeU8(deleted ? kSlotDeleted : kSlotChanged);
        const int32_t lengthAt = stream_.position();
        stream_.writeU32(0);
        ScriptAtom name = ScriptObject::nameAtomOf(slot);
        if (deleted)
            transferPropertyName(&name);
        else
            transfer(&value, &name);
        if (refused_ || stream_.overran()) {
            // The event is dropped and the variable stays unsent, also when
            // the buffer could not take its bytes (a stream short before
            // the event stays so: nothing after it can be sent).
            stream_.moveTo(start);
            if (!shortBefore) stream_.clearOverran();
            dropReferencesFrom(tableSize);
            refused_ = false;
            depth_ = 0;
            continue;
        }
        slot->setExtraFlags(2);
        if (clear) clearReferences();
        const int32_t endAt = stream_.position();
        if (lengthAt + 4 <= endAt) {
            stream_.moveTo(lengthAt);
            stream_.writeU32(uint32_t(endAt - lengthAt - 4));
            stream_.moveTo(endAt);
        }
        wrote = true;
    }
    return wrote;
}

} // namespace player
