#include "api/system/ScriptValueConversion.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "api/system/PlayerToplevel.h"
#include "player/content/PlayerCodeContext.h"
#include "player/foundation/ContentVersions.h"
#include "player/telemetry/QmfArray.h"
#include "player/telemetry/QmfByteArray.h"
#include "player/telemetry/QmfDate.h"
#include "player/telemetry/QmfDictionary.h"
#include "player/telemetry/QmfTypedObject.h"
#include "player/telemetry/QmfVector.h"
#include "player/telemetry/QmfXml.h"
#include "player/telemetry/TelemetryQmfWriter.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/DateObject.h"
#include "vm/classes/DictionaryClass.h"
#include "vm/classes/DynamicPropertyOutputObject.h"
#include "vm/classes/E4XPrinter.h"
#include "vm/classes/FunctionObject.h"
#include "vm/classes/ObjectEncodingClass.h"
#include "vm/classes/ObjectEncodingTypes.h"
#include "vm/classes/QvmPlusObjectOutput.h"
#include "vm/classes/VectorClass.h"
#include "vm/classes/VectorObject.h"
#include "vm/classes/XMLSettings.h"
#include "vm/core/Multiname.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptCallFrame.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

using player::QmfValue;

namespace {

ScriptObject* objectOf(Atom value) {
    return atomIsObject(value) && !atomIsNull(value) ? static_cast<ScriptObject*>(atomPtr(value)) : nullptr;
}

bool isFunction(Atom value) {
    ScriptObject* o = objectOf(value);
    return o && dynamic_cast<FunctionObject*>(o) != nullptr;
}

char* copyUtf8(String* s) {
    UTF8StringCopy utf8(s);
    char* copy = new char[size_t(utf8.length) + 1];
    if (utf8.length) std::memcpy(copy, utf8.bytes, size_t(utf8.length));
    copy[utf8.length] = 0;
    return copy;
}

void setUtf8(QmfValue* out, String* s) {
    UTF8StringCopy utf8(s);
    out->setString(utf8.c_str(), uint32_t(utf8.length));
}

// Script work whose throw is dropped: the catch-all frame.
template <class Work>
bool catchAll(QvmCore* core, Work&& work) {
    TryFrame frame(core);
    frame.setKind(TryFrame::kCatchAll);
    try {
        work();
        return true;
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        return false;
    }
}

Atom callPublicMethod(Toplevel* toplevel, ScriptObject* receiver, const char* name, int32_t argc,
                      Atom* argv) {
    QvmCore* core = toplevel->core();
    Multiname m(core->internStaticLatin1(name), core->publicNamespace());
    const uint32_t binding = toplevel->lookupBinding(receiver->traits(), m);
    argv[0] = receiver->selfAtom();
    return toplevel->callPropertyByBinding(receiver->selfAtom(), m, argc, argv, receiver->vtable(), binding);
}

// The toplevel's code runs for the length of a conversion into its globals,
// so that class aliases resolve in its domain and no other.
class CodeOfToplevel {
public:
    explicit CodeOfToplevel(Toplevel* toplevel) : core_(toplevel->core()) {
        auto* player = dynamic_cast<player::PlayerToplevel*>(toplevel);
        if (!player || !player->codeContext()) return;
        frame_.previous = core_->callFrames;
        frame_.word = reinterpret_cast<uintptr_t>(static_cast<CodeContext*>(player->codeContext())) |
                      ScriptCallFrame::kCodeContextBit;
        core_->callFrames = &frame_;
        linked_ = true;
    }
    ~CodeOfToplevel() {
        if (linked_) core_->callFrames = frame_.previous;
    }
    CodeOfToplevel(const CodeOfToplevel&) = delete;
    CodeOfToplevel& operator=(const CodeOfToplevel&) = delete;

private:
    QvmCore* core_;
    ScriptCallFrame frame_{};
    bool linked_ = false;
};

// The writer behind the dynamic-property writer's view: each property it is
// given lands in the holder.
class HolderOutput : public QvmPlusObjectOutput {
public:
    HolderOutput(Toplevel* toplevel, ScriptObject* holder)
        : QvmPlusObjectOutput(toplevel, ObjectEncodingTypes::of(toplevel)), toplevel_(toplevel),
          holder_(holder) {}
    void write(const void* src, uint32_t n) override {
        (void)src;
        (void)n;
    }
    Toplevel* toplevel() const override { return toplevel_; }
    void writeDynamicProperty(String* name, Atom value) override {
        if (!name) toplevel_->raiseNullArgumentError("name");
        if (name->length() == 0) return;
        holder_->setPropertyByName(toplevel_->core()->internStringObject(name)->atom(), value);
    }

private:
    Toplevel* toplevel_;
    ScriptObject* holder_;
};

bool instanceOf(ScriptObject* o, Traits* t) {
    return t && o->traits()->isSubtypeOf(t);
}

void convertArray(ScriptValueMap& map, ArrayObject* a, player::QmfArray* out) {
    uint32_t dense = 0;
    const uint32_t denseLength = a->denseLength();
    while (dense < denseLength && a->hasPropertyByIndex(dense) && !isFunction(a->getPropertyByIndex(dense)))
        ++dense;
    // The members after the dense part, from the enumeration index its
    // elements end at.
    int32_t after = 0;
    for (uint32_t i = 0; i < dense; ++i) after = a->enumNextIndex(after);
    TelemetryPropertyIterator members(a, after, &map);
    while (const char* name = members.nextName()) {
        QmfValue* converted = toTelemetryValue(map, members.value());
        out->setMember(name, *converted);
        delete converted;
    }
    for (uint32_t i = 0; i < dense; ++i) {
        QmfValue* converted = toTelemetryValue(map, a->getPropertyByIndex(i));
        out->appendValue(*converted);
        delete converted;
    }
}

void convertDictionary(ScriptValueMap& map, DictionaryObject* d, player::QmfDictionary* out) {
    QvmCore* core = map.toplevel()->core();
    for (int32_t i = d->enumNextIndex(0); i > 0; i = d->enumNextIndex(i)) {
        Atom key = d->enumName(i);
        if (key <= undefinedAtom) continue;
        if (atomIsIntptr(key)) key = core->internStringObject(core->coerceToString(key))->atom();
        const Atom value = d->enumValue(i);
        map.keepAlive(key);
        map.keepAlive(value);
        QmfValue* k = toTelemetryValue(map, key);
        QmfValue* v = toTelemetryValue(map, value);
        out->set(*k, *v);
        delete k;
        delete v;
    }
}

// A vector of objects: its element class's alias as the type name (none for
// an untyped vector or an unaliased class).
player::QmfVector* convertObjectVector(ScriptValueMap& map, VectorBaseObject* v, Atom atom) {
    Toplevel* toplevel = map.toplevel();
    TypedVectorClassBase* c = v->vectorClass();
    const bool untyped = !c || c == c->toplevel()->vectorObjectClass() || !v->elementTraits();
    String* alias = untyped ? nullptr : toplevel->getAliasName(v->elementTraits());
    UTF8StringCopy typeName(alias);
    const uint32_t n = v->getVectorLength();
    auto* out = new player::QmfObjectVector(typeName.c_str(), n, v->isFixed());
    map.enter(atom, out);
    for (uint32_t i = 0; i < n && i < v->getVectorLength(); ++i) {
        QmfValue* converted = toTelemetryValue(map, v->getPropertyByIndex(i));
        out->setValue(i, *converted);
        delete converted;
    }
    return out;
}

// A container for the object, entered in the map before its members are
// converted (so that a member referring back finds it).
player::QmfCounted* makeContainer(ScriptValueMap& map, ScriptObject* o) {
    Toplevel* toplevel = map.toplevel();
    QvmCore* core = toplevel->core();
    const Atom atom = o->selfAtom();
    player::QmfCounted* made = nullptr;
    if (instanceOf(o, map.xmlDocumentTraits())) {
        UTF8StringCopy text(core->coerceToString(atom));
        made = new player::QmfXml(QmfValue::kXmlDocument, text.c_str(), size_t(text.length));
    } else if (o->xmlNode()) {
        XMLSettings settings;
        E4XPrinter printer(core, toplevel, settings);
        UTF8StringCopy text(printer.toXMLString(static_cast<const E4XNode*>(o->xmlNode())));
        made = new player::QmfXml(QmfValue::kXml, text.c_str(), size_t(text.length));
    } else if (auto* date = dynamic_cast<DateObject*>(o)) {
        made = new player::QmfDate(date->valueOf());
    } else if (ArrayObject* array = o->asArrayObject()) {
        auto* out = new player::QmfArray();
        map.enter(atom, out);
        convertArray(map, array, out);
        return out;
    } else if (auto* bytes = dynamic_cast<ByteArrayObject*>(o)) {
        auto* out = new player::QmfByteArray();
        const ByteArray& b = bytes->byteArray();
        if (b.getLength()) out->append(b.bytes(), b.getLength());
        made = out;
    } else if (auto* dictionary = dynamic_cast<DictionaryObject*>(o);
               dictionary && map.contentVersion() >= player::contentversion::kDictionaries) {
        auto* out = new player::QmfDictionary(dictionary->getTable()->hasWeakKeys());
        map.enter(atom, out);
        convertDictionary(map, dictionary, out);
        return out;
    } else if (auto* ints = dynamic_cast<IntVectorObject*>(o)) {
        std::vector<int32_t> copy(ints->getVectorLength());
        for (uint32_t i = 0; i < copy.size(); ++i) copy[i] = ints->getUnchecked(i);
        made = new player::QmfIntVector(copy.data(), uint32_t(copy.size()), ints->isFixed());
    } else if (auto* uints = dynamic_cast<UIntVectorObject*>(o)) {
        std::vector<uint32_t> copy(uints->getVectorLength());
        for (uint32_t i = 0; i < copy.size(); ++i) copy[i] = uints->getUnchecked(i);
        made = new player::QmfUIntVector(copy.data(), uint32_t(copy.size()), uints->isFixed());
    } else if (auto* doubles = dynamic_cast<DoubleVectorObject*>(o)) {
        std::vector<double> copy(doubles->getVectorLength());
        for (uint32_t i = 0; i < copy.size(); ++i) copy[i] = doubles->getUnchecked(i);
        made = new player::QmfDoubleVector(copy.data(), uint32_t(copy.size()), doubles->isFixed());
    } else if (auto* vector = dynamic_cast<VectorBaseObject*>(o)) {
        return convertObjectVector(map, vector, atom);
    } else {
        made = new ScriptObjectValue(o, nullptr, &map);
    }
    map.enter(atom, made);
    return made;
}

} // namespace

// ---- The reference map

ScriptValueMap::ScriptValueMap(Toplevel* toplevel, uint32_t contentVersion)
    : toplevel_(toplevel), contentVersion_(contentVersion), keep_(toplevel->core()->gc()) {
    if (auto* player = dynamic_cast<player::PlayerToplevel*>(toplevel)) {
        if (ClassClosure* c = player->playerClassNamed("vantel.display:MovieClip")) movieClip_ = c->itraits();
        if (ClassClosure* c = player->playerClassNamed("vantel.xml:XMLDocument")) xmlDocument_ = c->itraits();
    }
}

ScriptValueMap::~ScriptValueMap() {
    clear();
}

void ScriptValueMap::Table::onRemove(uintptr_t key, uintptr_t value) {
    (void)key;
    reinterpret_cast<player::QmfCounted*>(value)->release();
}

bool ScriptValueMap::find(Atom object, QmfValue* out) const {
    uintptr_t held = 0;
    if (!table_.lookup(uintptr_t(object), &held)) return false;
    auto* container = reinterpret_cast<player::QmfCounted*>(held);
    out->setContainer(container->kind(), container, true);
    return true;
}

void ScriptValueMap::enter(Atom object, player::QmfCounted* container) {
    container->retain();
    keep_.keys.add(object);
    if (!table_.insert(uintptr_t(object), reinterpret_cast<uintptr_t>(container))) container->release();
}

void ScriptValueMap::clear() {
    // Values made may hold each other (a dictionary holding itself): they
    // let go of their contents first, then the map's references go.
    table_.forEachValue(
        [](uintptr_t value, void*) { reinterpret_cast<player::QmfCounted*>(value)->releaseContents(); },
        nullptr);
    table_.clear();
}

// ---- Traits and live objects

ScriptTraitsValue::ScriptTraitsValue(Toplevel* toplevel, ScriptObject* object) {
    QvmCore* core = toplevel->core();
    String* alias = toplevel->getAliasName(object->traits());
    Traits* listed = object->traits();
    if (alias && alias->length() != 0) {
        ClassClosure* aliased = nullptr;
        catchAll(core, [&] { aliased = toplevel->classForAlias(alias); });
        ClassClosure* c = aliased ? aliased : toplevel->objectClass();
        listed = c ? c->itraits() : listed;
    }
    className_ = copyUtf8(alias);
    std::vector<String*> names;
    if (listed) {
        QvmPlusObjectOutput::serializableMembers(core, listed, &names);
        dynamic_ = (listed->flags & Traits::kDynamic) && listed->hashTableOffset != 0;
    }
    members_.reserve(names.size());
    for (String* name : names) members_.push_back(copyUtf8(name));
}

ScriptTraitsValue::~ScriptTraitsValue() {
    delete[] className_;
    for (char* member : members_) delete[] member;
}

ScriptObjectValue::ScriptObjectValue(ScriptObject* object, ScriptTraitsValue* traits, ScriptValueMap* map)
    : object_(object), traits_(traits ? traits : new ScriptTraitsValue(map->toplevel(), object)),
      ownsTraits_(traits == nullptr), map_(map) {}

ScriptObjectValue::~ScriptObjectValue() {
    if (ownsTraits_) delete traits_;
}

void ScriptObjectValue::writeMembers(player::TelemetryQmfWriter& writer) const {
    Toplevel* toplevel = map_->toplevel();
    QvmCore* core = toplevel->core();
    ScriptValueMap::Level level(map_);
    for (uint32_t i = 0; i < traits_->memberCount(); ++i) {
        const char* name = traits_->memberName(i);
        Atom value = undefinedAtom;
        // A getter that throws writes undefined in its member's place.
        catchAll(core, [&] {
            value = toplevel->getPublicProperty(object_->selfAtom(),
                                                core->internFromUTF8(name, int32_t(std::strlen(name))));
        });
        writeScriptValue(writer, *map_, value);
    }
}

ScriptObject* ScriptObjectValue::dynamicSource() const {
    Toplevel* toplevel = map_->toplevel();
    const ObjectEncodingTypes types = ObjectEncodingTypes::of(toplevel);
    ScriptObject* custom =
        types.objectEncodingClass ? types.objectEncodingClass->get_dynamicPropertyWriter() : nullptr;
    if (!custom || !types.dynamicPropertyOutputClass) return object_;
    QvmCore* core = toplevel->core();
    ScriptObject* holder = toplevel->objectClass()->constructNoArgs();
    map_->keepAlive(holder->selfAtom());
    HolderOutput output(toplevel, holder);
    catchAll(core, [&] {
        auto* view =
            dynamic_cast<DynamicPropertyOutputObject*>(types.dynamicPropertyOutputClass->constructNoArgs());
        if (!view) return;
        view->bind(&output);
        struct Unbind {
            DynamicPropertyOutputObject* view;
            ~Unbind() { view->bind(nullptr); }
        } unbind{view};
        Atom argv[3] = {custom->selfAtom(), object_->selfAtom(), view->selfAtom()};
        callPublicMethod(toplevel, custom, "writeDynamicProperties", 2, argv);
    });
    return holder;
}

const char* ScriptObjectValue::nextDynamicName() const {
    if (!dynamic_) dynamic_ = std::make_unique<TelemetryPropertyIterator>(dynamicSource(), 0, map_);
    return dynamic_->nextName();
}

void ScriptObjectValue::writeDynamicValue(player::TelemetryQmfWriter& writer) const {
    ScriptValueMap::Level level(map_);
    if (dynamic_)
        dynamic_->writeValue(writer);
    else
        writeScriptValue(writer, *map_, undefinedAtom);
}

// ---- Dynamic properties

TelemetryPropertyIterator::~TelemetryPropertyIterator() {
    std::free(name_);
}

const char* TelemetryPropertyIterator::nextName() {
    QvmCore* core = object_->core();
    while ((index_ = object_->enumNextIndex(index_)) > 0) {
        String* text = core->coerceToString(object_->enumName(index_));
        if (!text || text->length() == 0) continue;
        if (isFunction(object_->enumValue(index_))) continue;
        UTF8StringCopy utf8(text);
        const size_t size = nameCopySize(size_t(utf8.length));
        char* copy = static_cast<char*>(std::malloc(size));
        if (!copy) std::abort();
        std::memcpy(copy, utf8.bytes, size - 1);
        copy[size - 1] = 0;
        std::free(name_);
        name_ = copy;
        return name_;
    }
    // The walk is over: the next one starts where this one did.
    index_ = startIndex_;
    return nullptr;
}

Atom TelemetryPropertyIterator::value() const {
    return index_ > 0 && index_ != startIndex_ ? object_->enumValue(index_) : undefinedAtom;
}

void TelemetryPropertyIterator::writeValue(player::TelemetryQmfWriter& writer) const {
    writeScriptValue(writer, *map_, value());
}

// ---- Script values out

QmfValue* toTelemetryValue(ScriptValueMap& map, Atom value) {
    auto* out = new QmfValue();
    QvmCore* core = map.toplevel()->core();
    if (value <= undefinedAtom) {
        out->setNull();
        return out;
    }
    switch (atomKind(value)) {
    case kStringType:
        setUtf8(out, static_cast<String*>(atomPtr(value)));
        return out;
    case kBooleanType:
        out->setBoolean(value == trueAtom);
        return out;
    case kIntptrType:
        out->setInteger(int32_t(atomGetInt(value)));
        return out;
    case kDoubleType:
        out->setDouble(atomGetDouble(value));
        return out;
    case kObjectType:
        break;
    default: // namespaces
        out->setNull();
        return out;
    }
    ScriptObject* o = objectOf(value);
    if (!o || isFunction(value) || instanceOf(o, map.movieClipTraits()) ||
        map.depth() >= ScriptValueMap::kMaxNesting) {
        out->setNull();
        return out;
    }
    if (map.find(value, out)) return out;
    core->checkStack(map.toplevel());
    ScriptValueMap::Level level(&map);
    // The map holds one reference, the value takes the one made.
    player::QmfCounted* made = makeContainer(map, o);
    out->setContainer(made->kind(), made, false);
    return out;
}

void writeScriptValue(player::TelemetryQmfWriter& writer, ScriptValueMap& map, Atom value) {
    QmfValue* converted = toTelemetryValue(map, value);
    writer.writeQmfValue(converted);
    delete converted;
}

// ---- Codec values in

ScriptReverseMap::ScriptReverseMap(Toplevel* toplevel) : keep_(toplevel->core()->gc()) {}

bool ScriptReverseMap::find(const player::QmfCounted* value, Atom* out) const {
    auto it = made_.find(value);
    if (it == made_.end()) return false;
    *out = it->second;
    return true;
}

void ScriptReverseMap::enter(const player::QmfCounted* value, Atom made) {
    keep_.atoms.add(made);
    made_[value] = made;
}

namespace {

Atom interned(QvmCore* core, const char* text) {
    return core->internFromUTF8(text, int32_t(std::strlen(text)))->atom();
}

// A string name reaches declared members too; an object name is a key.
void storeByName(Toplevel* toplevel, ScriptObject* o, Atom name, Atom value) {
    catchAll(toplevel->core(), [&] {
        if (atomIsString(name))
            toplevel->setPublicProperty(o->selfAtom(), static_cast<String*>(atomPtr(name)), value);
        else
            o->setPropertyByName(name, value);
    });
}

Atom containerToScript(const player::QmfCounted* held, uint8_t marker, Toplevel* toplevel,
                       ScriptReverseMap& map) {
    QvmCore* core = toplevel->core();
    const ObjectEncodingTypes types = ObjectEncodingTypes::of(toplevel);
    switch (marker) {
    case QmfValue::kDate: {
        if (!types.dateClass) return nullObjectAtom;
        double t = static_cast<const player::QmfDate*>(held)->millis();
        if (std::isnan(t) || std::isinf(t) || std::fabs(t) > 8.64e15) {
            t = NAN;
        } else {
            t = std::trunc(t);
            if (t == 0) t = 0;
        }
        auto* date = static_cast<DateObject*>(types.dateClass->constructNoArgs());
        date->_setTime(t);
        map.enter(held, date->selfAtom());
        return date->selfAtom();
    }
    case QmfValue::kArray: {
        auto* arrays = static_cast<ArrayClass*>(toplevel->arrayClass());
        if (!arrays) return nullObjectAtom;
        const auto* in = static_cast<const player::QmfArray*>(held);
        ArrayObject* array = arrays->newArray(in->denseCount());
        const Atom a = array->selfAtom();
        map.enter(held, a);
        uint32_t index = 0;
        in->forEachDense([&](const QmfValue& element) {
            array->setPropertyByIndex(index++, toScriptValue(element, toplevel, &map));
        });
        while (const char* name = in->nextAssociativeName()) {
            const Atom key = interned(core, name);
            QmfValue member;
            if (!in->associativeValue(&member)) break;
            storeByName(toplevel, array, key, toScriptValue(member, toplevel, &map));
        }
        return a;
    }
    case QmfValue::kObject: {
        const auto* typed = dynamic_cast<const player::QmfTypedObject*>(held);
        if (!typed) return nullObjectAtom;
        const player::QmfTraits* traits = typed->getTraits();
        const char* className = traits->className();
        ClassClosure* c = nullptr;
        if (className && *className)
            catchAll(core, [&] {
                c = toplevel->classForAlias(core->internFromUTF8(className, int32_t(std::strlen(className))));
            });
        if (!c) c = toplevel->objectClass();
        ScriptObject* o = nullptr;
        catchAll(core, [&] { o = c->constructNoArgs(); });
        if (!o) catchAll(core, [&] { o = toplevel->objectClass()->constructNoArgs(); });
        if (!o) return nullObjectAtom;
        const Atom a = o->selfAtom();
        map.enter(held, a);
        for (uint32_t i = 0; i < traits->memberCount(); ++i) {
            const char* name = traits->memberName(i);
            const QmfValue* member = name ? typed->member(name) : nullptr;
            if (!member || member->isEmpty()) continue;
            storeByName(toplevel, o, interned(core, name), toScriptValue(*member, toplevel, &map));
        }
        if (traits->isDynamic()) {
            for (uint32_t i = 0; i < typed->dynamicCount(); ++i)
                storeByName(toplevel, o, interned(core, typed->dynamicName(i)),
                            toScriptValue(*typed->dynamicValue(i), toplevel, &map));
        }
        return a;
    }
    case QmfValue::kByteArray: {
        if (!types.byteArrayClass) return nullObjectAtom;
        const auto* in = static_cast<const player::QmfByteArray*>(held);
        auto* bytes = static_cast<ByteArrayObject*>(types.byteArrayClass->constructNoArgs());
        ByteArray& b = bytes->byteArray();
        b.setLength(in->length(), false);
        if (in->length()) std::memcpy(b.data(), in->data(), in->length());
        map.enter(held, bytes->selfAtom());
        return bytes->selfAtom();
    }
    case QmfValue::kIntVector:
    case QmfValue::kUIntVector:
    case QmfValue::kDoubleVector: {
        TypedVectorClassBase* c = marker == QmfValue::kIntVector    ? types.intVectorClass
                                  : marker == QmfValue::kUIntVector ? types.uintVectorClass
                                                                    : types.doubleVectorClass;
        if (!c) return nullObjectAtom;
        const auto* in = static_cast<const player::QmfVector*>(held);
        VectorBaseObject* v = c->newEmptyVector();
        map.enter(held, v->selfAtom());
        const uint32_t n = in->length();
        v->setVectorLength(n);
        for (uint32_t i = 0; i < n; ++i) {
            if (marker == QmfValue::kIntVector)
                static_cast<IntVectorObject*>(v)->setAt(i, int32_t(in->bits(i)));
            else if (marker == QmfValue::kUIntVector)
                static_cast<UIntVectorObject*>(v)->setAt(i, in->bits(i));
            else
                static_cast<DoubleVectorObject*>(v)->setAt(i, in->number(i));
        }
        v->setFixed(in->fixed());
        return v->selfAtom();
    }
    case QmfValue::kObjectVector: {
        if (!types.vectorClass) return nullObjectAtom;
        const auto* in = static_cast<const player::QmfVector*>(held);
        const std::string& typeName = in->typeName();
        ClassClosure* element = nullptr;
        if (!typeName.empty() && typeName != "*")
            catchAll(core, [&] {
                element =
                    toplevel->classForAlias(core->internFromUTF8(typeName.data(), int32_t(typeName.size())));
            });
        VectorBaseObject* v = nullptr;
        catchAll(core, [&] { v = types.vectorClass->classForElementType(element)->newEmptyVector(); });
        if (!v) return nullObjectAtom;
        map.enter(held, v->selfAtom());
        const uint32_t n = in->length();
        v->setVectorLength(n);
        for (uint32_t i = 0; i < n; ++i) {
            const Atom element = toScriptValue(*in->value(i), toplevel, &map);
            catchAll(core, [&] { v->setPropertyByIndex(i, element); });
        }
        v->setFixed(in->fixed());
        return v->selfAtom();
    }
    case QmfValue::kDictionary: {
        if (!types.dictionaryClass) return nullObjectAtom;
        Atom argv[2] = {nullObjectAtom, falseAtom};
        DictionaryObject* d = nullptr;
        catchAll(core, [&] {
            d = dynamic_cast<DictionaryObject*>(objectOf(types.dictionaryClass->construct(1, argv)));
        });
        if (!d) return nullObjectAtom;
        map.enter(held, d->selfAtom());
        static_cast<const player::QmfDictionary*>(held)->forEach(
            [&](const QmfValue& key, const QmfValue& value) {
                const Atom k = toScriptValue(key, toplevel, &map);
                if (!atomIsString(k) && !objectOf(k)) return;
                const Atom name =
                    atomIsString(k) ? core->internStringObject(static_cast<String*>(atomPtr(k)))->atom() : k;
                const Atom v = toScriptValue(value, toplevel, &map);
                storeByName(toplevel, d, name, v);
            });
        return d->selfAtom();
    }
    case QmfValue::kXmlDocument:
    case QmfValue::kXml: {
        ClassClosure* c = types.xmlClass;
        if (marker == QmfValue::kXmlDocument) {
            auto* player = dynamic_cast<player::PlayerToplevel*>(toplevel);
            c = player ? player->playerClassNamed("vantel.xml:XMLDocument") : nullptr;
        }
        if (!c) return nullObjectAtom;
        const std::string& text = static_cast<const player::QmfXml*>(held)->text();
        Atom argv[2] = {nullObjectAtom, core->stringFromUTF8(text.data(), int32_t(text.size()))->atom()};
        Atom made = nullObjectAtom;
        // Malformed XML text gives null, not an error in the caller.
        catchAll(core, [&] { made = c->construct(1, argv); });
        if (objectOf(made)) map.enter(held, made);
        return made;
    }
    default:
        return nullObjectAtom;
    }
}

} // namespace

Atom toScriptValue(const QmfValue& value, Toplevel* toplevel, ScriptReverseMap* map) {
    QvmCore* core = toplevel->core();
    switch (value.marker()) {
    case QmfValue::kUndefined:
        return undefinedAtom;
    case QmfValue::kNull:
    case QmfValue::kEmpty:
        return nullObjectAtom;
    case QmfValue::kFalse:
    case QmfValue::kTrue:
        return value.boolean() ? trueAtom : falseAtom;
    case QmfValue::kInteger:
        return core->intToAtom(value.integer());
    case QmfValue::kDouble:
        return core->doubleToAtom(value.number());
    case QmfValue::kString:
        return interned(core, value.text());
    default:
        break;
    }
    const player::QmfCounted* held = value.container();
    if (!held) return nullObjectAtom;
    if (!map) {
        ScriptReverseMap own(toplevel);
        return toScriptValue(value, toplevel, &own);
    }
    Atom made = nullObjectAtom;
    if (map->find(held, &made)) return made;
    if (map->depth >= ScriptValueMap::kMaxNesting) return nullObjectAtom;
    core->checkStack(toplevel);
    if (map->depth == 0) {
        CodeOfToplevel code(toplevel);
        ++map->depth;
        made = containerToScript(held, value.marker(), toplevel, *map);
        --map->depth;
        return made;
    }
    ++map->depth;
    made = containerToScript(held, value.marker(), toplevel, *map);
    --map->depth;
    return made;
}

} // namespace qvmplus
