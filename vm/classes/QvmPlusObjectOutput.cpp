#include "vm/classes/QvmPlusObjectOutput.h"

#include <cmath>
#include <cstring>

#include "gc/GCRoot.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/DateObject.h"
#include "vm/classes/DictionaryClass.h"
#include "vm/classes/DynamicPropertyOutputObject.h"
#include "vm/classes/E4XPrinter.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/ObjectEncodingClass.h"
#include "vm/classes/ObjectOutputObject.h"
#include "vm/classes/QvmPlusObjectMarkers.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/classes/XMLSettings.h"
#include "vm/core/AtomList.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

using namespace objectmarkers;

namespace {
constexpr uint32_t kU29Limit = 0x20000000u;
} // namespace

struct ObjectOutput::KeepAlive {
    explicit KeepAlive(HXgc::GC* gc) : keys(gc, 64), root(gc, &keys, uint32_t(sizeof keys)) {}
    // Gives back the counts the list took, so that what the writer saw is
    // counted as before once the writer is gone.
    ~KeepAlive() { keys.destroy(); }
    AtomList keys;
    HXgc::GCRoot root;
};

ObjectOutput::~ObjectOutput() {
    // The tables go before the records and the list that keeps their keys.
    strings_.clear();
    traits_.clear();
    objects_.clear();
    traitsRecords_.clear();
    keep_.reset();
}

QvmPlusObjectOutput::QvmPlusObjectOutput(Toplevel* toplevel, const ObjectEncodingTypes& types)
    : types_(types), toplevel_(toplevel) {
    objectEncoding = 3;
    endian = kBigEndian;
    keep_ = std::make_unique<KeepAlive>(toplevel->core()->gc());
}

QvmPlusObjectOutput::~QvmPlusObjectOutput() = default;

QvmCore* QvmPlusObjectOutput::core() const {
    return toplevel_->core();
}

void QvmPlusObjectOutput::writeU29(uint32_t v) {
    if (v >= kU29Limit) toplevel_->raiseRangeError(2006);
    uint8_t b[4];
    uint32_t n;
    if (v < 0x80) {
        b[0] = uint8_t(v);
        n = 1;
    } else if (v < 0x4000) {
        b[0] = uint8_t(v >> 7 | 0x80);
        b[1] = uint8_t(v & 0x7F);
        n = 2;
    } else if (v < 0x200000) {
        b[0] = uint8_t(v >> 14 | 0x80);
        b[1] = uint8_t((v >> 7 & 0x7F) | 0x80);
        b[2] = uint8_t(v & 0x7F);
        n = 3;
    } else {
        b[0] = uint8_t(v >> 22 | 0x80);
        b[1] = uint8_t((v >> 15 & 0x7F) | 0x80);
        b[2] = uint8_t((v >> 8 & 0x7F) | 0x80);
        b[3] = uint8_t(v);
        n = 4;
    }
    writeBytes(b, n);
}

void QvmPlusObjectOutput::writeString(String* s) {
    if (!s || s->length() == 0) {
        writeU29(1);
        return;
    }
    String* interned = core()->internStringObject(s);
    const Atom key = pointerAtom(interned, kStringType);
    auto it = strings_.find(key);
    if (it != strings_.end()) {
        writeU29(it->second << 1);
        return;
    }
    UTF8StringCopy utf8(interned);
    const uint32_t length = uint32_t(utf8.length);
    if (length >= kU29Limit >> 1) toplevel_->raiseRangeError(2006);
    writeU29(length << 1 | 1);
    writeBytes(utf8.bytes, length);
    keep_->keys.add(key);
    strings_.emplace(key, uint32_t(strings_.size()));
}

bool QvmPlusObjectOutput::writeReference(Atom o) {
    auto it = objects_.find(o);
    if (it != objects_.end()) {
        writeU29(it->second << 1);
        return true;
    }
    keep_->keys.add(o);
    objects_.emplace(o, uint32_t(objects_.size()));
    return false;
}

bool QvmPlusObjectOutput::isFunction(Atom v) const {
    return atomIsObject(v) && !atomIsNull(v) &&
           dynamic_cast<FunctionObject*>(static_cast<ScriptObject*>(atomPtr(v))) != nullptr;
}

void QvmPlusObjectOutput::writeAtom(Atom value) {
    if (writeAtomHook(value)) return;
    if (atomIsUndefined(value)) return writeU8(kUndefined);
    // The empty word of a slot no initializer has set is written as null,
    // which every slot type reads back as itself.
    if (atomIsNull(value)) return writeU8(kNull);
    switch (atomKind(value)) {
    case kStringType:
        writeU8(kString);
        return writeString(static_cast<String*>(atomPtr(value)));
    case kBooleanType:
        return writeU8(atomGetBoolean(value) ? kTrue : kFalse);
    case kIntptrType: {
        const int32_t v = atomGetInt(value);
        writeU8(kInteger);
        return writeU29(uint32_t(v) & (kU29Limit - 1));
    }
    case kDoubleType: {
        const double d = atomGetDouble(value);
        // Integral values in the 29-bit range travel in the short form.
        if (d >= kIntAtomMin && d <= kIntAtomMax && d == std::trunc(d) && !(d == 0 && std::signbit(d))) {
            writeU8(kInteger);
            return writeU29(uint32_t(int32_t(d)) & (kU29Limit - 1));
        }
        writeU8(kDouble);
        return writeDouble(d);
    }
    case kObjectType:
        break;
    default: // namespaces
        toplevel_->raiseArgumentError(2004);
    }
    if (isFunction(value)) return writeU8(kUndefined);
    core()->checkStack(toplevel_);
    if (depth_ >= kMaxDepth) toplevel_->raiseError(kStackOverflowError);
    struct Depth {
        uint32_t& d;
        explicit Depth(uint32_t& depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    } depth(depth_);
    writeObjectValue(static_cast<ScriptObject*>(atomPtr(value)));
}

void QvmPlusObjectOutput::writeObjectValue(ScriptObject* o) {
    const Atom atom = o->selfAtom();
    if (o->xmlNode()) {
        writeU8(kXML);
        if (writeReference(atom)) return;
        XMLSettings settings;
        E4XPrinter printer(core(), toplevel_, settings);
        UTF8StringCopy utf8(printer.toXMLString(static_cast<const E4XNode*>(o->xmlNode())));
        writeU29(uint32_t(utf8.length) << 1 | 1);
        return writeBytes(utf8.bytes, uint32_t(utf8.length));
    }
    if (auto* date = dynamic_cast<DateObject*>(o)) {
        writeU8(kDate);
        if (writeReference(atom)) return;
        writeU29(1);
        return writeDouble(date->valueOf());
    }
    if (o->asArrayObject()) {
        writeU8(kArray);
        if (writeReference(atom)) return;
        return writeArray(o);
    }
    if (auto* bytes = dynamic_cast<ByteArrayObject*>(o)) {
        writeU8(kByteArray);
        if (writeReference(atom)) return;
        const ByteArray& b = bytes->byteArray();
        const uint32_t n = b.getLength();
        if (n >= kU29Limit >> 1) toplevel_->raiseRangeError(2006);
        writeU29(n << 1 | 1);
        if (n) writeBytes(b.bytes(), n);
        return;
    }
    if (auto* dictionary = dynamic_cast<DictionaryObject*>(o)) {
        writeU8(kDictionary);
        if (writeReference(atom)) return;
        return writeDictionary(dictionary);
    }
    if (auto* vector = dynamic_cast<VectorBaseObject*>(o)) {
        writeU8(dynamic_cast<IntVectorObject*>(o)      ? kVectorInt
                : dynamic_cast<UIntVectorObject*>(o)   ? kVectorUInt
                : dynamic_cast<DoubleVectorObject*>(o) ? kVectorDouble
                                                       : kVectorObject);
        if (writeReference(atom)) return;
        return writeVector(vector);
    }
    writeU8(kObject);
    if (writeReference(atom)) return;
    writePlainObject(o);
}

void QvmPlusObjectOutput::writeDictionary(DictionaryObject* d) {
    // The live entries first, so that the count is the number of pairs
    // written: a weakly held key that is gone is not one. The writer's list
    // keeps the keys alive while their values are written.
    std::vector<std::pair<Atom, Atom>> entries;
    for (int32_t i = d->enumNextIndex(0); i > 0; i = d->enumNextIndex(i)) {
        Atom key = d->enumName(i);
        if (key <= undefinedAtom) continue;
        // Keys other than objects and strings (integers among them) travel
        // as their text, which is what the reader accepts.
        if (!atomIsObject(key) && !atomIsString(key))
            key = core()->internStringObject(core()->coerceToString(key))->atom();
        const Atom value = d->enumValue(i);
        keep_->keys.add(key);
        keep_->keys.add(value);
        entries.emplace_back(key, value);
    }
    const uint32_t count = uint32_t(entries.size());
    if (count >= kU29Limit >> 1) toplevel_->raiseRangeError(2006);
    writeU29(count << 1 | 1);
    writeU8(d->getTable()->hasWeakKeys() ? 1 : 0);
    for (const auto& [key, value] : entries) {
        writeAtom(key);
        writeAtom(value);
    }
}

void QvmPlusObjectOutput::writeVector(VectorBaseObject* v) {
    const uint32_t n = v->getVectorLength();
    if (n >= kU29Limit >> 1) toplevel_->raiseRangeError(2006);
    writeU29(n << 1 | 1);
    writeU8(v->isFixed() ? 1 : 0);
    if (auto* ints = dynamic_cast<IntVectorObject*>(v))
        return writeWords<uint32_t>(n, [ints](uint32_t i) { return uint32_t(ints->getUnchecked(i)); });
    if (auto* uints = dynamic_cast<UIntVectorObject*>(v))
        return writeWords<uint32_t>(n, [uints](uint32_t i) { return uints->getUnchecked(i); });
    if (auto* doubles = dynamic_cast<DoubleVectorObject*>(v))
        return writeWords<uint64_t>(n, [doubles](uint32_t i) {
            uint64_t bits;
            const double d = doubles->getUnchecked(i);
            std::memcpy(&bits, &d, 8);
            return bits;
        });
    // "*" for the untyped class, else the element class by its alias (empty
    // without one).
    TypedVectorClassBase* c = v->vectorClass();
    const bool untyped = !c || c == c->toplevel()->vectorObjectClass() || !v->elementTraits();
    String* typeName =
        untyped ? core()->internStaticLatin1("*") : toplevel_->getAliasName(v->elementTraits());
    writeString(typeName);
    // Elements read on the way (a getter may shorten the vector) stop at
    // its length; the count written is kept by writing undefined after it.
    for (uint32_t i = 0; i < n; ++i)
        writeAtom(i < v->getVectorLength() ? v->getPropertyByIndex(i) : undefinedAtom);
}

void QvmPlusObjectOutput::writeArray(ScriptObject* a) {
    // The dense part: leading indexes present, cut before a function.
    uint32_t dense = 0;
    const uint32_t length = a->getLength();
    while (dense < length && dense < kU29Limit >> 1 && a->hasPropertyByIndex(dense) &&
           !isFunction(a->getPropertyByIndex(dense)))
        ++dense;
    writeU29(dense << 1 | 1);
    for (int32_t i = a->enumNextIndex(0); i > 0; i = a->enumNextIndex(i)) {
        const Atom name = a->enumName(i);
        if (atomIsIntptr(name) && atomGetInt(name) >= 0 && uint32_t(atomGetInt(name)) < dense) continue;
        const Atom value = a->enumValue(i);
        if (isFunction(value)) continue;
        String* text = core()->internStringObject(core()->coerceToString(name));
        if (!text || text->length() == 0) continue;
        writeString(text);
        writeAtom(value);
    }
    writeU29(1);
    for (uint32_t i = 0; i < dense; ++i) writeAtom(a->getPropertyByIndex(i));
}

void QvmPlusObjectOutput::serializableMembers(QvmCore* core, Traits* t, std::vector<String*>* names) {
    // Public variables and read-write accessors, the class's own first;
    // "Transient" ones stay out.
    String* transient = core->internStaticLatin1("Transient");
    for (Traits* c = t; c; c = c->base()) {
        TraitsBindings* tb = c->getBindings();
        if (!tb) continue;
        TraitsMetadata* md = c->getMetadata();
        for (const auto& [key, e] : tb->table) {
            (void)key;
            if (!e.ns || !e.ns->isPublicNamespace()) continue;
            const uint32_t kind = binding::kindOf(e.binding);
            PoolObject* pool = nullptr;
            auto marked = [&](uint32_t position) {
                return position && pool && pool->hasMetadataNamed(position, transient);
            };
            if (kind == binding::kVarSlot) {
                if (md && marked(md->slotMetadataPosition(binding::idOf(e.binding), &pool))) continue;
            } else if (kind == binding::kGetSet) {
                const uint32_t id = binding::idOf(e.binding);
                if (md && (marked(md->methodMetadataPosition(id, &pool)) ||
                           marked(md->methodMetadataPosition(id + 1, &pool))))
                    continue;
            } else {
                continue;
            }
            names->push_back(e.name);
        }
    }
}

const ObjectOutput::TraitsRecord& QvmPlusObjectOutput::recordFor(Traits* t, uint32_t* index, bool* isNew) {
    auto it = traits_.find(t);
    if (it != traits_.end()) {
        *index = it->second;
        *isNew = false;
        return traitsRecords_[it->second];
    }
    TraitsRecord r;
    r.traits = t;
    r.alias = toplevel_->getAliasName(t);
    if (r.alias && r.alias->length() == 0) r.alias = nullptr;
    r.dynamic = (t->flags & Traits::kDynamic) && t->hashTableOffset != 0;
    r.externalizable = types_.isExternalizable(t);
    if (r.externalizable) {
        if (!r.alias) toplevel_->raiseArgumentError(2004);
    } else {
        serializableMembers(core(), t, &r.sealed);
    }
    if (r.alias) keep_->keys.add(pointerAtom(r.alias, kStringType));
    *index = uint32_t(traitsRecords_.size());
    *isNew = true;
    traits_.emplace(t, *index);
    traitsRecords_.push_back(std::move(r));
    return traitsRecords_.back();
}

void QvmPlusObjectOutput::writePlainObject(ScriptObject* o) {
    uint32_t index = 0;
    bool isNew = false;
    // Copied: a nested value of a new class may grow the record list.
    const TraitsRecord r = recordFor(o->traits(), &index, &isNew);
    if (!isNew) {
        writeU29(index << 2 | 1);
    } else {
        const uint32_t count = uint32_t(r.sealed.size());
        if (count >= kU29Limit >> 4) toplevel_->raiseRangeError(2006);
        writeU29((r.dynamic ? 8 : 0) + (count << 4) + (r.externalizable ? 7 : 3));
        writeString(r.alias);
        for (String* name : r.sealed) writeString(name);
    }
    if (r.externalizable) return writeExternal(o);
    for (String* name : r.sealed) {
        const Atom v = toplevel_->getPublicProperty(o->selfAtom(), name);
        writeAtom(isFunction(v) ? undefinedAtom : v);
    }
    if (!r.dynamic) return;
    ScriptObject* custom =
        types_.objectEncodingClass ? types_.objectEncodingClass->get_dynamicPropertyWriter() : nullptr;
    if (custom) {
        writeDynamicPropertiesThrough(custom, o);
        return writeU29(1);
    }
    for (int32_t i = o->enumNextIndex(0); i > 0; i = o->enumNextIndex(i)) {
        const Atom value = o->enumValue(i);
        if (isFunction(value)) continue;
        String* name = core()->internStringObject(core()->coerceToString(o->enumName(i)));
        if (!name || name->length() == 0) continue;
        writeString(name);
        writeAtom(value);
    }
    writeU29(1);
}

namespace {

// Binds a script view to the writer for the length of one call: the view
// may be kept by script, but never reaches the writer afterwards.
template <class View>
struct ViewBinding {
    View* view;
    ViewBinding(View* v, QvmPlusObjectOutput* writer) : view(v) { view->bind(writer); }
    ~ViewBinding() { view->bind(nullptr); }
};

template <class View>
View* makeView(Toplevel* toplevel, ClassClosure* cls) {
    View* view = cls ? dynamic_cast<View*>(cls->constructNoArgs()) : nullptr;
    // Without the class of the view the value cannot be written.
    if (!view) toplevel->raiseArgumentError(2004);
    return view;
}

} // namespace

Atom QvmPlusObjectOutput::callPublicMethod(ScriptObject* receiver, const char* name, int32_t argc,
                                           Atom* argv) {
    Multiname m(core()->internStaticLatin1(name), core()->publicNamespace());
    const uint32_t b = toplevel_->lookupBinding(receiver->traits(), m);
    argv[0] = receiver->selfAtom();
    return toplevel_->callPropertyByBinding(receiver->selfAtom(), m, argc, argv, receiver->vtable(), b);
}

void QvmPlusObjectOutput::writeExternal(ScriptObject* o) {
    auto* view = makeView<ObjectOutputObject>(toplevel_, types_.objectOutputClass);
    ViewBinding<ObjectOutputObject> bound(view, this);
    Atom argv[2] = {o->selfAtom(), view->selfAtom()};
    callPublicMethod(o, "writeExternal", 1, argv);
}

void QvmPlusObjectOutput::writeDynamicPropertiesThrough(ScriptObject* custom, ScriptObject* o) {
    auto* view = makeView<DynamicPropertyOutputObject>(toplevel_, types_.dynamicPropertyOutputClass);
    ViewBinding<DynamicPropertyOutputObject> bound(view, this);
    Atom argv[3] = {custom->selfAtom(), o->selfAtom(), view->selfAtom()};
    callPublicMethod(custom, "writeDynamicProperties", 2, argv);
}

void QvmPlusObjectOutput::writeDynamicProperty(String* name, Atom value) {
    if (!name) toplevel_->raiseNullArgumentError("name");
    if (name->length() == 0) return;
    writeString(name);
    writeAtom(value);
}

} // namespace qvmplus
