#include "player/core/ScriptQmf0Codec.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "gc/GCRoot.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/ContentVersions.h"
#include "player/legacy/LegacyDate.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/DateObject.h"
#include "vm/classes/DictionaryClass.h"
#include "vm/classes/DynamicPropertyOutputObject.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/ObjectEncodingClass.h"
#include "vm/classes/QvmPlusObjectMarkers.h"
#include "vm/core/AtomList.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace player {

using qvmplus::Atom;

namespace {

enum Marker : uint8_t {
    kNumber = 0,
    kBoolean = 1,
    kString = 2,
    kObject = 3,
    kNull = 5,
    kUndefined = 6,
    kReference = 7,
    kEcmaArray = 8,
    kObjectEnd = 9,
    kStrictArray = 10,
    kDate = 11,
    kLongString = 12,
    kUnsupported = 13,
    kXmlDocument = 15,
    kTypedObject = 16,
    kSwitchToNewer = 17,
};

// A strict-array candidate missing more elements than this goes as an
// associative array: written strict it would cost a byte per hole.
constexpr uint32_t kMaxStrictHoles = 65536;

struct DepthScope {
    uint32_t& depth;
    explicit DepthScope(uint32_t& d) : depth(d) { ++depth; }
    ~DepthScope() { --depth; }
};

bool allDigits(qvmplus::QvmCore* core, Atom name) {
    if (qvmplus::atomIsIntptr(name)) return qvmplus::atomGetInt(name) >= 0;
    qvmplus::String* text = core->coerceToString(name);
    if (!text || text->length() == 0) return false;
    for (int32_t i = 0; i < text->length(); ++i) {
        const char16_t c = text->codeUnitAt(i);
        if (c < '0' || c > '9') return false;
    }
    return true;
}

} // namespace

struct ScriptQmf0Output::Kept {
    explicit Kept(HXgc::GC* gc) : root(gc, &objects, uint32_t(sizeof objects)), objects(gc, 64) {}
    ~Kept() { objects.destroy(); }
    HXgc::GCRoot root;
    qvmplus::AtomList objects;
};

struct ScriptQmf0Input::Kept {
    // The root is registered before the lists allocate: a collection one
    // list's allocation starts must see the list made before it.
    explicit Kept(HXgc::GC* gc)
        : root(gc, &objects, uint32_t(sizeof(Kept) - offsetof(Kept, objects))), objects(gc, 64),
          texts(gc, 64) {}
    ~Kept() {
        texts.destroy();
        objects.destroy();
    }
    HXgc::GCRoot root;
    // The reference table.
    qvmplus::AtomList objects;
    // The strings of the text cache.
    qvmplus::AtomList texts;
};

ScriptQmfClasses ScriptQmfClasses::of(qvmplus::Toplevel* toplevel) {
    ScriptQmfClasses classes;
    auto* core = dynamic_cast<PlayerQvmCore*>(toplevel->core());
    if (!core) return classes;
    if (CorePlayer* player = core->player()) classes.rootVersion = player->rootContentVersion();
    classes.movieClip = core->playerClass(toplevel, "vantel.display:MovieClip");
    classes.xmlDocument = core->playerClass(toplevel, "vantel.xml:XMLDocument");
    return classes;
}

// ---- Writer

ScriptQmf0Output::ScriptQmf0Output(qvmplus::Toplevel* toplevel, qvmplus::DataOutput* output,
                                   bool strictArrays)
    : QvmOutputWrapper(toplevel, output, qvmplus::ObjectEncodingTypes::of(toplevel)), top_(toplevel),
      strictArrays_(strictArrays), classes_(ScriptQmfClasses::of(toplevel)),
      kept_(std::make_unique<Kept>(toplevel->core()->gc())) {
    objectEncoding = 0;
}

ScriptQmf0Output::~ScriptQmf0Output() {
    references_.clear();
    kept_.reset();
}

bool ScriptQmf0Output::isFunctionAtom(Atom v) const {
    return qvmplus::atomIsObject(v) && !qvmplus::atomIsNull(v) &&
           dynamic_cast<qvmplus::FunctionObject*>(static_cast<qvmplus::ScriptObject*>(qvmplus::atomPtr(v)));
}

bool ScriptQmf0Output::isMovieClip(qvmplus::ScriptObject* o) const {
    return classes_.movieClip && o->isSubtypeOf(classes_.movieClip->itraits());
}

void ScriptQmf0Output::writeText(qvmplus::String* s, bool longForm) {
    qvmplus::UTF8StringCopy utf8(s);
    const uint64_t n = uint64_t(utf8.length);
    if (longForm) {
        if (n > 0xFFFFFFFFu) top_->raiseRangeError(2006);
        writeUnsignedInt(uint32_t(n));
    } else {
        writeU16(uint16_t(n));
    }
    if (n) write(utf8.bytes, uint32_t(n));
}

void ScriptQmf0Output::writeName(qvmplus::String* name) {
    if (!name) {
        writeU16(0);
        return;
    }
    qvmplus::UTF8StringCopy utf8(name);
    // A name has a 16-bit length: a longer one cannot be written.
    if (utf8.length > 0xFFFF) top_->raiseRangeError(2006);
    writeU16(uint16_t(utf8.length));
    if (utf8.length) write(utf8.bytes, uint32_t(utf8.length));
}

void ScriptQmf0Output::writeQmf0(Atom value) {
    DepthScope inQmf0(qmf0Depth_);
    if (qvmplus::atomIsUndefined(value)) return writeU8(kUndefined);
    if (qvmplus::atomIsNull(value)) return writeU8(kNull);
    switch (qvmplus::atomKind(value)) {
    case qvmplus::kBooleanType:
        writeU8(kBoolean);
        return writeU8(value == qvmplus::trueAtom ? 1 : 0);
    case qvmplus::kIntptrType:
        writeU8(kNumber);
        return writeDouble(double(qvmplus::atomGetInt(value)));
    case qvmplus::kDoubleType:
        writeU8(kNumber);
        return writeDouble(qvmplus::atomGetDouble(value));
    case qvmplus::kStringType: {
        auto* s = static_cast<qvmplus::String*>(qvmplus::atomPtr(value));
        const bool longForm = qvmplus::UTF8StringCopy(s).length >= 65536;
        writeU8(longForm ? kLongString : kString);
        return writeText(s, longForm);
    }
    case qvmplus::kObjectType:
        return writeObject(static_cast<qvmplus::ScriptObject*>(qvmplus::atomPtr(value)));
    default: // namespaces
        return writeU8(kUnsupported);
    }
}

bool ScriptQmf0Output::writeReference(qvmplus::ScriptObject* o) {
    const auto it = references_.find(o);
    if (it != references_.end()) {
        writeU8(kReference);
        writeU16(uint16_t(it->second));
        return true;
    }
    const uint32_t place = referenceBase_ + entered_;
    if (place <= kMaxReferences) {
        kept_->objects.add(o->selfAtom());
        references_.emplace(o, place);
        ++entered_;
    }
    return false;
}

void ScriptQmf0Output::forgetPlacesFrom(uint32_t count) {
    for (auto it = references_.begin(); it != references_.end();)
        it = it->second >= count ? references_.erase(it) : std::next(it);
}

bool ScriptQmf0Output::isStrictArray(qvmplus::ScriptObject* a) {
    if (!strictArrays_) return false;
    qvmplus::QvmCore* c = top_->core();
    uint32_t present = 0;
    for (int32_t i = a->enumNextIndex(0); i > 0; i = a->enumNextIndex(i)) {
        if (!allDigits(c, a->enumName(i))) return false;
        ++present;
    }
    return a->getLength() - present <= kMaxStrictHoles;
}

void ScriptQmf0Output::writeObject(qvmplus::ScriptObject* o) {
    if (isFunctionAtom(o->selfAtom()) || isMovieClip(o)) return writeU8(kUndefined);
    top_->core()->checkStack(top_);
    if (depth_ >= kMaxDepth) top_->raiseError(qvmplus::errorids::kStackOverflowError);
    DepthScope nested(depth_);
    if (writeReference(o)) return;

    if (classes_.xmlDocument && o->isSubtypeOf(classes_.xmlDocument->itraits())) {
        writeU8(kXmlDocument);
        return writeText(top_->core()->coerceToString(o->selfAtom()), true);
    }
    if (auto* date = dynamic_cast<qvmplus::DateObject*>(o)) {
        const double time = date->valueOf();
        writeU8(kDate);
        writeDouble(time);
        const double zone = std::isfinite(time) ? legacydate::timeZoneOffsetMinutes(time) : 0.0;
        return writeU16(uint16_t(int16_t(std::isfinite(zone) ? std::trunc(zone) : 0.0)));
    }
    if (o->asArrayObject()) {
        const uint32_t length = o->getLength();
        if (isStrictArray(o)) {
            writeU8(kStrictArray);
            writeUnsignedInt(length);
            for (uint32_t i = 0; i < length; ++i) writeQmf0(o->getPropertyByIndex(i));
            return;
        }
        writeU8(kEcmaArray);
        writeUnsignedInt(length);
        return writeBody(o, true);
    }
    qvmplus::Traits* t = o->traits();
    const ClassRecord& record = recordFor(t);
    if (t != top_->objectClass()->itraits() && record.alias) {
        writeU8(kTypedObject);
        writeName(record.alias);
    } else {
        writeU8(kObject);
    }
    writeBody(o, false);
}

const ScriptQmf0Output::ClassRecord& ScriptQmf0Output::recordFor(qvmplus::Traits* t) {
    const auto it = records_.find(t);
    if (it != records_.end()) return it->second;
    ClassRecord record;
    record.alias = top_->getAliasName(t);
    if (record.alias && record.alias->length() == 0) record.alias = nullptr;
    record.dynamic = (t->flags & qvmplus::Traits::kDynamic) && t->hashTableOffset != 0;
    serializableMembers(top_->core(), t, &record.members);
    // The names are interned, and so live as long as the core.
    return records_.emplace(t, std::move(record)).first->second;
}

void ScriptQmf0Output::writeBody(qvmplus::ScriptObject* o, bool isArray) {
    if (!isArray) {
        // Copied: a nested value of a new class may grow the table.
        const ClassRecord record = recordFor(o->traits());
        for (qvmplus::String* name : record.members) {
            writeName(name);
            writeQmf0(top_->getPublicProperty(o->selfAtom(), name));
        }
        if (!record.dynamic) {
            writeU16(0);
            return writeU8(kObjectEnd);
        }
    }
    writeDynamicProperties(o);
    writeU16(0);
    writeU8(kObjectEnd);
}

void ScriptQmf0Output::writeDynamicProperties(qvmplus::ScriptObject* o) {
    qvmplus::QvmCore* c = top_->core();
    const qvmplus::ObjectEncodingTypes& t = types();
    qvmplus::ScriptObject* custom =
        t.objectEncodingClass ? t.objectEncodingClass->get_dynamicPropertyWriter() : nullptr;
    if (custom && t.dynamicPropertyOutputClass) {
        auto* view = dynamic_cast<qvmplus::DynamicPropertyOutputObject*>(
            t.dynamicPropertyOutputClass->constructNoArgs());
        if (!view) top_->raiseArgumentError(qvmplus::kInvalidParameterError);
        struct Binding {
            qvmplus::DynamicPropertyOutputObject* view;
            Binding(qvmplus::DynamicPropertyOutputObject* v, qvmplus::QvmPlusObjectOutput* w) : view(v) {
                view->bind(w);
            }
            ~Binding() { view->bind(nullptr); }
        } bound(view, this);
        qvmplus::Multiname m(c->internStaticLatin1("writeDynamicProperties"), c->publicNamespace());
        const uint32_t binding = top_->lookupBinding(custom->traits(), m);
        Atom argv[3] = {custom->selfAtom(), o->selfAtom(), view->selfAtom()};
        top_->callPropertyByBinding(custom->selfAtom(), m, 2, argv, custom->vtable(), binding);
        return;
    }
    for (int32_t i = o->enumNextIndex(0); i > 0; i = o->enumNextIndex(i)) {
        const Atom value = o->enumValue(i);
        if (isFunctionAtom(value)) continue;
        qvmplus::String* name = c->internStringObject(c->coerceToString(o->enumName(i)));
        // The empty name would end the list.
        if (!name || name->length() == 0) continue;
        writeName(name);
        writeQmf0(value);
    }
}

void ScriptQmf0Output::writeDynamicProperty(qvmplus::String* name, Atom value) {
    if (!qmf0Depth_) return QvmOutputWrapper::writeDynamicProperty(name, value);
    if (!name) top_->raiseNullArgumentError("name");
    if (name->length() == 0) return;
    writeName(name);
    writeQmf0(value);
}

// ---- Reader

ScriptQmf0Input::ScriptQmf0Input(qvmplus::Toplevel* toplevel, qvmplus::DataInput* input)
    : ScriptQmf3Input(toplevel, input, true), top_(toplevel),
      kept_(std::make_unique<Kept>(toplevel->core()->gc())) {
    objectEncoding = 0;
}

ScriptQmf0Input::~ScriptQmf0Input() = default;

uint32_t ScriptQmf0Input::enteredCount() const {
    return kept_->objects.length();
}

Atom ScriptQmf0Input::enteredAt(uint32_t i) const {
    return kept_->objects.get(i);
}

Atom ScriptQmf0Input::enter(Atom object) {
    kept_->objects.add(object);
    return object;
}

qvmplus::String* ScriptQmf0Input::readText(uint32_t length, bool intern) {
    requireAvailable(length);
    buffer_.resize(length);
    if (length) read(buffer_.data(), length);
    uint32_t start = 0;
    if (length >= 3 && uint8_t(buffer_[0]) == 0xEF && uint8_t(buffer_[1]) == 0xBB &&
        uint8_t(buffer_[2]) == 0xBF)
        start = 3;
    const char* text = buffer_.data() + start;
    const uint32_t n = length - start;
    // Names and short texts come again and again (every object's names, a
    // list's labels): one decoding each while they stay in the cache.
    CachedText* entry = nullptr;
    if (n <= kMaxCachedText) {
        uint32_t hash = n * 2654435761u + (intern ? 1 : 0);
        for (uint32_t i = 0; i < n; ++i) hash = (hash ^ uint8_t(text[i])) * 16777619u;
        entry = &cache_[hash % kCachedTexts];
        if (entry->string && entry->interned == intern && entry->bytes.size() == n &&
            std::memcmp(entry->bytes.data(), text, n) == 0)
            return entry->string;
    }
    qvmplus::QvmCore* c = top_->core();
    qvmplus::String* made =
        intern ? c->internFromUTF8(text, int32_t(n)) : c->stringFromUTF8(text, int32_t(n));
    if (entry) {
        entry->bytes.assign(text, n);
        entry->interned = intern;
        entry->string = made;
        kept_->texts.add(made->atom());
    }
    return made;
}

Atom ScriptQmf0Input::readQmf0() {
    return readMarked(readUnsignedByte());
}

Atom ScriptQmf0Input::readObjectBody(Atom object) {
    for (;;) {
        qvmplus::String* name = readText(readUnsignedShort(), true);
        const uint8_t marker = readUnsignedByte();
        if (marker == kObjectEnd) return object;
        top_->setPublicProperty(object, name, readMarked(marker));
    }
}

Atom ScriptQmf0Input::readMarked(uint8_t marker) {
    qvmplus::QvmCore* c = top_->core();
    switch (marker) {
    case kNumber:
        return c->doubleToAtom(readDouble());
    case kBoolean:
        return readUnsignedByte() ? qvmplus::trueAtom : qvmplus::falseAtom;
    case kString:
        return readText(readUnsignedShort(), false)->atom();
    case kLongString:
        return readText(readUnsignedInt(), false)->atom();
    case kNull:
        return qvmplus::nullObjectAtom;
    case kReference: {
        const uint32_t index = readUnsignedShort();
        if (index < referenceBase_) {
            const Atom earlier = earlier_ ? earlier_(index) : qvmplus::undefinedAtom;
            if (qvmplus::atomIsUndefined(earlier)) top_->raiseRangeError(qvmplus::kIndexOutOfBoundsError);
            return earlier;
        }
        if (index - referenceBase_ >= kept_->objects.length())
            top_->raiseRangeError(qvmplus::kIndexOutOfBoundsError);
        return kept_->objects.get(index - referenceBase_);
    }
    case kDate: {
        double time = readDouble();
        readUnsignedShort(); // the writer's zone, which the time does not need
        if (!std::isfinite(time) || std::fabs(time) > 8.64e15) {
            time = NAN;
        } else {
            time = std::trunc(time);
            if (time == 0) time = 0; // no negative zero
        }
        qvmplus::ClassClosure* dateClass = types().dateClass;
        if (!dateClass) return qvmplus::undefinedAtom;
        auto* date = dynamic_cast<qvmplus::DateObject*>(dateClass->constructNoArgs());
        if (!date) return qvmplus::undefinedAtom;
        date->_setTime(time);
        return enter(date->selfAtom());
    }
    case kXmlDocument: {
        qvmplus::String* text = readText(readUnsignedInt(), false);
        if (!classes_.xmlDocument) return enter(qvmplus::undefinedAtom);
        Atom argv[2] = {classes_.xmlDocument->atom(), text->atom()};
        return enter(classes_.xmlDocument->construct(1, argv));
    }
    case kSwitchToNewer:
        // The next value is in the newer encoding.
        return readAtom();
    case kObject:
    case kEcmaArray:
    case kTypedObject:
    case kStrictArray:
        break;
    default:
        // Markers with no value of this machine (and unknown ones).
        return qvmplus::undefinedAtom;
    }

    c->checkStack(top_);
    if (depth_ >= kMaxDepth) top_->raiseError(qvmplus::errorids::kStackOverflowError);
    DepthScope nested(depth_);
    auto* arrays = static_cast<qvmplus::ArrayClass*>(top_->arrayClass());
    switch (marker) {
    case kObject:
        return readObjectBody(enter(top_->objectClass()->constructNoArgs()->selfAtom()));
    case kTypedObject: {
        qvmplus::String* alias = readText(readUnsignedShort(), true);
        qvmplus::ClassClosure* cls = top_->classForAlias(alias);
        if (!cls) cls = top_->objectClass();
        return readObjectBody(enter(cls->constructNoArgs()->selfAtom()));
    }
    case kEcmaArray: {
        const uint32_t length = readUnsignedInt();
        qvmplus::ArrayObject* array = arrays->newArray(0);
        enter(array->selfAtom());
        array->setLength(length);
        return readObjectBody(array->selfAtom());
    }
    default: { // strict array
        const uint32_t count = readUnsignedInt();
        // Every element takes at least its marker byte.
        requireAvailable(count);
        qvmplus::ArrayObject* array = arrays->newArray(count);
        enter(array->selfAtom());
        array->setLength(count);
        for (uint32_t i = 0; i < count; ++i) array->setPropertyByIndex(i, readQmf0());
        return array->selfAtom();
    }
    }
}

// ---- The newer encoding

namespace {

bool isInstanceOf(qvmplus::ClassClosure* cls, qvmplus::ScriptObject* o) {
    return cls && o->isSubtypeOf(cls->itraits());
}

} // namespace

ScriptQmf3Output::ScriptQmf3Output(qvmplus::Toplevel* toplevel, qvmplus::DataOutput* output,
                                   bool messageRules)
    : QvmOutputWrapper(toplevel, output, qvmplus::ObjectEncodingTypes::of(toplevel)),
      classes_(ScriptQmfClasses::of(toplevel)), messageRules_(messageRules) {}

bool ScriptQmf3Output::writeAtomHook(Atom value) {
    namespace markers = qvmplus::objectmarkers;
    if (!qvmplus::atomIsObject(value) || qvmplus::atomIsNull(value)) return false;
    qvmplus::ScriptObject* o = qvmplus::QvmCore::atomToScriptObject(value);
    if (isInstanceOf(classes_.xmlDocument, o)) {
        writeU8(markers::kXMLDocument);
        if (writeReference(value)) return true;
        qvmplus::UTF8StringCopy text(core()->coerceToString(value));
        const uint32_t length = uint32_t(text.length);
        if (length >= 1u << 28) toplevel()->raiseRangeError(qvmplus::kIndexOutOfBoundsError);
        writeU29(length << 1 | 1);
        if (length) writeBytes(text.bytes, length);
        return true;
    }
    if (!messageRules_) return false;
    if (isInstanceOf(classes_.movieClip, o)) {
        writeU8(markers::kUndefined);
        return true;
    }
    // Content of version 9 knew no dictionaries: one is a plain object.
    if (classes_.rootVersion > 0 && classes_.rootVersion < contentversion::kDictionaries &&
        dynamic_cast<qvmplus::DictionaryObject*>(o)) {
        core()->checkStack(toplevel());
        writeU8(markers::kObject);
        if (writeReference(value)) return true;
        writePlainObject(o);
        return true;
    }
    return false;
}

ScriptQmf3Input::ScriptQmf3Input(qvmplus::Toplevel* toplevel, qvmplus::DataInput* input, bool messageRules)
    : QvmInputWrapper(toplevel, input, qvmplus::ObjectEncodingTypes::of(toplevel)),
      classes_(ScriptQmfClasses::of(toplevel)), messageRules_(messageRules) {}

bool ScriptQmf3Input::readAtomHook(uint8_t marker, Atom* value) {
    namespace markers = qvmplus::objectmarkers;
    // Vectors and dictionaries came after version 9: such content never
    // wrote them, and reads them as out of range.
    if (messageRules_ && classes_.rootVersion > 0 && classes_.rootVersion < contentversion::kDictionaries &&
        marker >= markers::kVectorInt && marker <= markers::kDictionary)
        toplevel()->raiseRangeError(qvmplus::kIndexOutOfBoundsError);
    if (marker != markers::kXMLDocument || !classes_.xmlDocument) return false;
    uint32_t length = 0;
    if (readReference(value, &length)) return true;
    // The length is checked against the source before storage is made.
    requireAvailable(length);
    std::string text(length, '\0');
    if (length) read(text.data(), length);
    qvmplus::String* document = toplevel()->core()->stringFromUTF8(text.data(), int32_t(length));
    Atom argv[2] = {classes_.xmlDocument->atom(), document->atom()};
    *value = classes_.xmlDocument->construct(1, argv);
    enterObject(*value);
    return true;
}

} // namespace player
