#include "vm/classes/QvmPlusObjectInput.h"

#include <cmath>
#include <cstring>

#include "gc/GCRoot.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/DateObject.h"
#include "vm/classes/DictionaryClass.h"
#include "vm/classes/ObjectInputObject.h"
#include "vm/classes/QvmPlusObjectMarkers.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/core/AtomList.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

using namespace objectmarkers;

struct ObjectInput::Tables {
    // The root is registered before the lists allocate their storage: a
    // collection that one list's allocation starts must see the lists made
    // before it, which only this malloc'd record holds.
    explicit Tables(HXgc::GC* gc)
        : root(gc, &strings, uint32_t(sizeof(Tables) - offsetof(Tables, strings))), strings(gc, 64),
          objects(gc, 64), names(gc, 64) {}
    // Gives back the counts the lists took: a value read is then counted
    // only by the slots that refer to it, like any new object.
    ~Tables() {
        names.destroy();
        objects.destroy();
        strings.destroy();
    }
    HXgc::GCRoot root;
    AtomList strings;
    AtomList objects;
    // Alias and member names of the traits records.
    AtomList names;
};

ObjectInput::ObjectInput() = default;

void ObjectInput::initTables(Toplevel* toplevel) {
    tables_ = std::make_unique<Tables>(toplevel->core()->gc());
}

ObjectInput::~ObjectInput() {
    traits_.clear();
    tables_.reset();
}

QvmPlusObjectInput::QvmPlusObjectInput(Toplevel* toplevel, const ObjectEncodingTypes& types)
    : types_(types), toplevel_(toplevel) {
    objectEncoding = 3;
    endian = kBigEndian;
    initTables(toplevel);
}

QvmPlusObjectInput::~QvmPlusObjectInput() = default;

QvmCore* QvmPlusObjectInput::core() const {
    return toplevel_->core();
}

uint32_t QvmPlusObjectInput::readU29() {
    uint32_t v = 0;
    for (int i = 0; i < 3; ++i) {
        const uint8_t b = readUnsignedByte();
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) return v;
    }
    return v << 8 | readUnsignedByte();
}

uint32_t QvmPlusObjectInput::reservable(uint32_t n, uint32_t minBytes) {
    const uint32_t room = available() / (minBytes ? minBytes : 1);
    return n < room ? n : room;
}

String* QvmPlusObjectInput::readString() {
    const uint32_t u = readU29();
    if (!(u & 1)) {
        const uint32_t index = u >> 1;
        if (index >= tables_->strings.length()) toplevel_->raiseRangeError(2006);
        return static_cast<String*>(atomPtr(tables_->strings.get(index)));
    }
    const uint32_t length = u >> 1;
    if (length == 0) return core()->kstr_empty;
    // Nothing is allocated for bytes the source does not have.
    requireAvailable(length);
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[length]);
    if (!bytes) toplevel_->raiseMemoryError(1000);
    read(bytes.get(), length);
    String* s = core()->stringFromUTF8(bytes.get(), int32_t(length));
    tables_->strings.add(pointerAtom(s, kStringType));
    return s;
}

bool QvmPlusObjectInput::readReference(Atom* ref, uint32_t* bits) {
    const uint32_t u = readU29();
    if (!(u & 1)) {
        const uint32_t index = u >> 1;
        if (index >= tables_->objects.length()) toplevel_->raiseRangeError(2006);
        *ref = tables_->objects.get(index);
        return true;
    }
    *bits = u >> 1;
    return false;
}

uint32_t QvmPlusObjectInput::enterObject(Atom o) {
    tables_->objects.add(o);
    return tables_->objects.length() - 1;
}

Atom QvmPlusObjectInput::readAtom() {
    const uint8_t marker = readUnsignedByte();
    Atom value = undefinedAtom;
    if (readAtomHook(marker, &value)) return value;
    // Nesting of containers is bounded by the native stack and by a fixed
    // depth, so that hostile input cannot exhaust the stack.
    if (marker <= kString || marker > kDictionary) return readValue(marker);
    core()->checkStack(toplevel_);
    if (depth_ >= kMaxDepth) toplevel_->raiseError(kStackOverflowError);
    struct Depth {
        uint32_t& d;
        explicit Depth(uint32_t& depth) : d(depth) { ++d; }
        ~Depth() { --d; }
    } depth(depth_);
    return readValue(marker);
}

Atom QvmPlusObjectInput::readValue(uint8_t marker) {
    switch (marker) {
    case kUndefined:
        return undefinedAtom;
    case kNull:
        return nullObjectAtom;
    case kFalse:
        return falseAtom;
    case kTrue:
        return trueAtom;
    case kInteger: {
        const uint32_t u = readU29();
        return intToAtom(int32_t(u << 3) >> 3);
    }
    case kDouble:
        return core()->doubleToAtom(readDouble());
    case kString:
        return pointerAtom(readString(), kStringType);
    case 18:
    case 19:
        toplevel_->raiseArgumentError(2004);
    default:
        break;
    }
    if (marker > kDictionary) toplevel_->raiseRangeError(2006);

    Atom ref = undefinedAtom;
    uint32_t bits = 0;
    if (readReference(&ref, &bits)) return ref;
    switch (marker) {
    case kDate: {
        if (!types_.dateClass) toplevel_->raiseArgumentError(2004);
        double t = readDouble();
        if (std::isnan(t) || std::isinf(t) || std::fabs(t) > 8.64e15) {
            t = NAN;
        } else {
            t = std::trunc(t);
            if (t == 0) t = 0;
        }
        auto* date = static_cast<DateObject*>(types_.dateClass->constructNoArgs());
        date->_setTime(t);
        const Atom a = date->selfAtom();
        enterObject(a);
        return a;
    }
    case kArray:
        return readArrayBody(bits);
    case kObject:
        return readObjectBody(bits);
    case kXMLDocument:
    case kXML: {
        const uint32_t length = bits;
        requireAvailable(length);
        std::unique_ptr<char[]> text(new (std::nothrow) char[size_t(length) + 1]);
        if (!text) toplevel_->raiseMemoryError(1000);
        read(text.get(), length);
        text[length] = 0;
        if (!types_.xmlClass) toplevel_->raiseArgumentError(2004);
        // The argument follows the receiver's word, which construction fills.
        Atom argv[2] = {nullObjectAtom,
                        pointerAtom(core()->stringFromUTF8(text.get(), int32_t(length)), kStringType)};
        const Atom a = types_.xmlClass->construct(1, argv);
        enterObject(a);
        return a;
    }
    case kByteArray: {
        if (!types_.byteArrayClass) toplevel_->raiseArgumentError(2004);
        const uint32_t length = bits;
        // The length is checked against the source before storage is made.
        requireAvailable(length);
        auto* bytes = static_cast<ByteArrayObject*>(types_.byteArrayClass->constructNoArgs());
        const Atom a = bytes->selfAtom();
        enterObject(a);
        ByteArray& b = bytes->byteArray();
        b.setLength(length, false);
        if (length) read(b.data(), length);
        return a;
    }
    case kDictionary:
        return readDictionaryBody(bits);
    case kVectorInt:
    case kVectorUInt:
    case kVectorDouble:
        return readNumericVectorBody(marker, bits);
    case kVectorObject:
        return readObjectVectorBody(bits);
    default:
        toplevel_->raiseArgumentError(2004);
    }
}

Atom QvmPlusObjectInput::readNumericVectorBody(uint8_t marker, uint32_t count) {
    TypedVectorClassBase* c = marker == kVectorInt    ? types_.intVectorClass
                              : marker == kVectorUInt ? types_.uintVectorClass
                                                      : types_.doubleVectorClass;
    if (!c) toplevel_->raiseArgumentError(2004);
    const bool fixed = readUnsignedByte() != 0;
    // The whole body must be there before its storage is made (count is
    // below 2^28, so the byte count fits).
    const uint32_t width = marker == kVectorDouble ? 8 : 4;
    requireAvailable(count * width);
    VectorBaseObject* v = c->newEmptyVector();
    const Atom a = v->selfAtom();
    enterObject(a);
    v->setVectorLength(count);
    if (marker == kVectorInt) {
        auto* ints = static_cast<IntVectorObject*>(v);
        for (uint32_t i = 0; i < count; ++i) ints->setAt(i, readInt());
    } else if (marker == kVectorUInt) {
        auto* uints = static_cast<UIntVectorObject*>(v);
        for (uint32_t i = 0; i < count; ++i) uints->setAt(i, readUnsignedInt());
    } else {
        auto* doubles = static_cast<DoubleVectorObject*>(v);
        for (uint32_t i = 0; i < count; ++i) doubles->setAt(i, readDouble());
    }
    v->setFixed(fixed);
    return a;
}

Atom QvmPlusObjectInput::readObjectVectorBody(uint32_t count) {
    if (!types_.vectorClass) toplevel_->raiseArgumentError(2004);
    const bool fixed = readUnsignedByte() != 0;
    String* typeName = core()->internStringObject(readString());
    // "*": any element type; another name: the class of that alias, or the
    // default class.
    ClassClosure* element = nullptr;
    if (!typeName->matchesLatin1("*", 1)) {
        element = toplevel_->classForAlias(typeName);
        if (!element) toplevel_->raiseArgumentError(2004);
    }
    VectorBaseObject* v = types_.vectorClass->classForElementType(element)->newEmptyVector();
    const Atom a = v->selfAtom();
    enterObject(a);
    // Grown as the elements arrive: the count alone reserves nothing.
    for (uint32_t i = 0; i < count; ++i) v->setPropertyByIndex(i, readAtom());
    v->setFixed(fixed);
    return a;
}

Atom QvmPlusObjectInput::readArrayBody(uint32_t count) {
    auto* arrays = static_cast<ArrayClass*>(toplevel_->arrayClass());
    if (!arrays) toplevel_->raiseArgumentError(2004);
    // Every dense value takes at least one byte.
    ArrayObject* array = arrays->newArray(reservable(count, 1));
    const Atom a = array->selfAtom();
    enterObject(a);
    for (;;) {
        String* name = readString();
        if (name->length() == 0) break;
        name = core()->internStringObject(name);
        setPropertyLogged(array, name, readAtom());
    }
    for (uint32_t i = 0; i < count; ++i) array->setPropertyByIndex(i, readAtom());
    return a;
}

Atom QvmPlusObjectInput::readDictionaryBody(uint32_t count) {
    if (!types_.dictionaryClass) toplevel_->raiseArgumentError(2004);
    const bool weakKeys = readUnsignedByte() != 0;
    Atom argv[2] = {nullObjectAtom, booleanAtom(weakKeys)};
    auto* d = dynamic_cast<DictionaryObject*>(
        static_cast<ScriptObject*>(atomPtr(types_.dictionaryClass->construct(1, argv))));
    if (!d) toplevel_->raiseArgumentError(2004);
    // The table the byte asks for, whatever the constructor made.
    if (d->getTable()->hasWeakKeys() != weakKeys) d->init(weakKeys);
    const Atom a = d->selfAtom();
    enterObject(a);
    for (uint32_t i = 0; i < count; ++i) {
        Atom key = readAtom();
        if (atomIsString(key) && !atomIsNull(key)) {
            key = core()->internStringObject(static_cast<String*>(atomPtr(key)))->atom();
        } else if (!atomIsObject(key) || atomIsNull(key)) {
            toplevel_->raiseArgumentError(2004);
        }
        d->setPropertyByName(key, readAtom());
    }
    return a;
}

Atom QvmPlusObjectInput::readObjectBody(uint32_t header) {
    uint32_t traitsIndex;
    if (!(header & 1)) {
        traitsIndex = header >> 1;
        if (traitsIndex >= traits_.size()) toplevel_->raiseRangeError(2006);
    } else {
        TraitsRecord r;
        r.externalizable = header & 2;
        r.dynamic = header & 4;
        const uint32_t count = header >> 3;
        String* alias = core()->internStringObject(readString());
        tables_->names.add(pointerAtom(alias, kStringType));
        r.alias = alias;
        r.cls = toplevel_->classForAlias(alias);
        if (r.externalizable) {
            Traits* it = r.cls ? r.cls->itraits() : nullptr;
            if (!types_.isExternalizable(it)) toplevel_->raiseArgumentError1(2173, alias);
        }
        // Each name takes at least one byte.
        r.sealed.reserve(reservable(count, 1));
        for (uint32_t i = 0; i < count; ++i) {
            String* name = core()->internStringObject(readString());
            tables_->names.add(pointerAtom(name, kStringType));
            r.sealed.push_back(name);
        }
        traitsIndex = uint32_t(traits_.size());
        traits_.push_back(std::move(r));
    }
    // Copied: nested values may add records.
    const TraitsRecord r = traits_[traitsIndex];
    if (!r.cls) toplevel_->raiseArgumentError(2004);
    ScriptObject* o = r.cls->constructNoArgs();
    const Atom a = o->selfAtom();
    enterObject(a);
    if (r.externalizable) {
        readExternal(o);
        return a;
    }
    for (String* name : r.sealed) setPropertyLogged(o, name, readAtom());
    if (r.dynamic) {
        for (;;) {
            String* name = readString();
            if (name->length() == 0) break;
            setPropertyLogged(o, core()->internStringObject(name), readAtom());
        }
    }
    return a;
}

void QvmPlusObjectInput::readExternal(ScriptObject* o) {
    auto* view = types_.objectInputClass
                     ? dynamic_cast<ObjectInputObject*>(types_.objectInputClass->constructNoArgs())
                     : nullptr;
    // Without the class of the view the body cannot be read.
    if (!view) toplevel_->raiseArgumentError(2004);
    // Bound for this call only: a view kept by script never reaches the
    // reader afterwards.
    struct Binding {
        ObjectInputObject* view;
        Binding(ObjectInputObject* v, QvmPlusObjectInput* reader) : view(v) { view->bind(reader); }
        ~Binding() { view->bind(nullptr); }
    } bound(view, this);
    Multiname m(core()->internStaticLatin1("readExternal"), core()->publicNamespace());
    const uint32_t b = toplevel_->lookupBinding(o->traits(), m);
    Atom argv[2] = {o->selfAtom(), view->selfAtom()};
    toplevel_->callPropertyByBinding(o->selfAtom(), m, 1, argv, o->vtable(), b);
}

void QvmPlusObjectInput::setPropertyLogged(ScriptObject* o, String* name, Atom value) {
    TryFrame frame(core());
    try {
        toplevel_->setPublicProperty(o->selfAtom(), name, value);
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        ScriptException* e = core()->currentException;
        String* text = e ? core()->coerceToString(e->atom()) : nullptr;
        core()->console.writeString(text).writeChar('\n');
    }
}

} // namespace qvmplus
