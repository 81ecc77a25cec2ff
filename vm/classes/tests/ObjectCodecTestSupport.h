// The object-model fixture with Array, Date and ByteArray classes, the
// object encoding's script views and its class, Dictionary, Mutex and
// Condition (some of them also in another Toplevel), a dynamic and a sealed
// class with an alias, and helpers that encode a value to bytes and decode
// bytes through the stream adapters.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArray.h"
#include "vm/classes/ConditionClass.h"
#include "vm/classes/ConditionObject.h"
#include "vm/classes/DateClass.h"
#include "vm/classes/DateObject.h"
#include "vm/classes/DictionaryClass.h"
#include "vm/classes/DynamicPropertyOutputObject.h"
#include "vm/classes/MutexClass.h"
#include "vm/classes/MutexObject.h"
#include "vm/classes/ObjectEncodingClass.h"
#include "vm/classes/ObjectInputObject.h"
#include "vm/classes/ObjectOutputObject.h"
#include "vm/classes/QvmStreamWrappers.h"
#include "vm/classes/tests/ByteArrayTestSupport.h"

namespace qvmplus {

class ObjectCodecFixture : public ByteArrayFixture {
protected:
    void SetUp() override {
        ByteArrayFixture::SetUp();
        codecRoots_ = std::make_unique<HXgc::GC::AutoRCRootSegment>(gc, &kept_, uint32_t(sizeof kept_));
        readNativeBlock();
        types.dateClass = kept_.date;
        types.byteArrayClass = kept_.bytes;
        types.objectInputClass = kept_.input;
        types.objectOutputClass = kept_.output;
        types.dynamicPropertyOutputClass = kept_.dynamicOutput;
        types.objectEncodingClass = encodingClass();
        types.dictionaryClass = kept_.dictionary;
        toplevel()->registerClassAlias(str("pt"), cls("Point"));
    }
    void TearDown() override {
        kept_ = Kept{};
        codecRoots_.reset();
        ByteArrayFixture::TearDown();
    }

    ByteArrayObject* newBytes() { return static_cast<ByteArrayObject*>(kept_.bytes->constructNoArgs()); }
    ArrayClass* arrays() { return static_cast<ArrayClass*>(kept_.array); }
    ArrayObject* newArray(std::initializer_list<Atom> values) {
        std::vector<Atom> v(values);
        return arrays()->newArrayFromAtoms(v.data(), uint32_t(v.size()));
    }
    DateObject* newDate(double t) {
        auto* d = static_cast<DateObject*>(kept_.date->constructNoArgs());
        d->_setTime(t);
        return d;
    }
    ScriptObject* newObject(std::initializer_list<std::pair<const char*, Atom>> members,
                            const char* className = "Object") {
        ScriptObject* o = instance(className);
        for (auto& [n, v] : members)
            toplevel()->setPublicProperty(o->selfAtom(), core->internFromLatin1(n, -1), v);
        return o;
    }
    Atom get(Atom o, const char* n) {
        return toplevel()->getPublicProperty(o, core->internFromLatin1(n, -1));
    }

    // One value through a fresh writer.
    Bytes encode(Atom value) {
        ByteArray sink(toplevel());
        QvmOutputWrapper out(toplevel(), &sink, types);
        out.writeAtom(value);
        return contents(sink);
    }
    // One value through a fresh reader; *rest receives the unread count.
    Atom decode(const Bytes& bytes, uint32_t* rest = nullptr) {
        ByteArray source(toplevel());
        fill(source, bytes);
        source.setPosition(0);
        QvmInputWrapper in(toplevel(), &source, types);
        const Atom a = in.readAtom();
        if (rest) *rest = source.available();
        return a;
    }

    // Structural equality: the same shape, with objects matched one to one
    // so that shared references and cycles must come back as such.
    bool same(Atom a, Atom b) {
        std::map<Atom, Atom> seen;
        return sameIn(a, b, seen);
    }
    bool sameIn(Atom a, Atom b, std::map<Atom, Atom>& seen);

    ObjectEncodingTypes types;

    ObjectEncodingClass* encodingClass() { return static_cast<ObjectEncodingClass*>(kept_.encoding); }
    ClassClosure* objectInputClass() { return kept_.input; }
    ClassClosure* objectOutputClass() { return kept_.output; }
    ClassClosure* dynamicOutputClass() { return kept_.dynamicOutput; }
    ClassClosure* mutexClass() { return kept_.mutex; }
    ClassClosure* conditionClass() { return kept_.condition; }
    DictionaryObject* newDictionary(bool weakKeys) {
        auto* d = static_cast<DictionaryObject*>(kept_.dictionary->constructNoArgs());
        d->init(weakKeys);
        return d;
    }

    // Another Toplevel of the same core with its own Array, Date,
    // ByteArray, Mutex and Condition classes, kept for the test.
    Toplevel* otherToplevel() {
        if (kept_.other) return kept_.other;
        Toplevel* t = Toplevel::create(core);
        kept_.other = t;
        t->setObjectClass(cls("Object"));
        for (size_t i : {0, 1, 2, 7, 8}) {
            ClassClosure* generic = testing::makeClassObject(core, kept_.env->pool()->classes[i],
                                                             cls("Object")->ivtable(), t, kept_.env);
            ClassClosure* made = nullptr;
            if (i == 0) made = ClassClosure::make<ArrayClass>(generic->vtable());
            if (i == 1) made = ClassClosure::make<DateClass>(generic->vtable());
            if (i == 2) made = ClassClosure::make<ByteArrayClass>(generic->vtable());
            if (i == 7) made = ClassClosure::make<MutexClass>(generic->vtable());
            if (i == 8) made = ClassClosure::make<ConditionClass>(generic->vtable());
            kept_.otherClasses[kept_.otherCount++] = made;
        }
        return t;
    }

private:
    struct Kept {
        ClassClosure* array = nullptr;
        ClassClosure* date = nullptr;
        ClassClosure* bytes = nullptr;
        ClassClosure* input = nullptr;
        ClassClosure* output = nullptr;
        ClassClosure* dynamicOutput = nullptr;
        ClassClosure* encoding = nullptr;
        ClassClosure* mutex = nullptr;
        ClassClosure* condition = nullptr;
        ClassClosure* dictionary = nullptr;
        QbcEnv* env = nullptr;
        Toplevel* other = nullptr;
        ClassClosure* otherClasses[5] = {};
        size_t otherCount = 0;
    } kept_;
    // Array, Date and ByteArray with their native instance sizes, read into
    // a child domain.
    void readNativeBlock() {
        static const NativeClassEntry kClasses[] = {
            entry<ArrayClass, ArrayObject>(0, false),
            entry<DateClass, DateObject>(1, true),
            entry<ByteArrayClass, ByteArrayObject>(2, false),
            entry<ObjectInputClass, ObjectInputObject>(3, false),
            entry<ObjectOutputClass, ObjectOutputObject>(4, false),
            entry<DynamicPropertyOutputClass, DynamicPropertyOutputObject>(5, false),
            entry<ObjectEncodingClass, ScriptObject>(6, false),
            entry<MutexClass, MutexObject>(7, false),
            entry<ConditionClass, ConditionObject>(8, false),
            entry<DictionaryClass, DictionaryObject>(9, false),
            {},
        };
        bytes_ = qasm::Assembler::assemble(R"(
.class @array "Array"
  extends "Object"
.end
.class @date "Date"
  extends "Object"
  flags sealed final
.end
.class @bytes "ByteArray"
  extends "Object"
.end
.class @input "ObjectInput"
  extends "Object"
  flags sealed
.end
.class @output "ObjectOutput"
  extends "Object"
  flags sealed
.end
.class @dynamicOutput "DynamicPropertyOutput"
  extends "Object"
  flags sealed
.end
.class @encoding "ObjectEncoding"
  extends "Object"
  flags sealed final
.end
.class @mutex "Mutex"
  extends "Object"
  flags sealed final
.end
.class @condition "Condition"
  extends "Object"
  flags sealed final
.end
.class @dictionary "Dictionary"
  extends "Object"
.end
.script
  class "Array" id 1 @array
  class "Date" id 2 @date
  class "ByteArray" id 3 @bytes
  class "ObjectInput" id 4 @input
  class "ObjectOutput" id 5 @output
  class "DynamicPropertyOutput" id 6 @dynamicOutput
  class "ObjectEncoding" id 7 @encoding
  class "Mutex" id 8 @mutex
  class "Condition" id 9 @condition
  class "Dictionary" id 10 @dictionary
.end
)",
                                           "codec");
        BlockNativeInfo binding(core, nullptr, &info_, 0, 10);
        ASSERT_TRUE(binding.indexNativeClasses(kClasses));
        Domain* child = Domain::create(core, itraits("Object")->pool()->domain);
        PoolObject* pool = QbcReader::readBlock(core, ScriptBuffer::inPlace(bytes_.data(), bytes_.size()),
                                                nullptr, child, &binding, QvmCore::kApiVmInternal);
        ASSERT_NE(pool, nullptr);
        QbcEnv* env = QbcEnv::create(core, pool, nullptr);
        kept_.env = env;
        for (size_t i = 0; i < pool->classes.size() && i < 10; ++i) {
            Traits* ct = pool->classes[i];
            if (ct->itraits->init)
                ct->itraits->init->setInvoker([](MethodEnv*, int32_t, uintptr_t*) { return undefinedAtom; });
            ClassClosure* generic =
                testing::makeClassObject(core, ct, cls("Object")->ivtable(), toplevel(), env);
            VTable* cvtable = generic->vtable();
            if (i == 0) kept_.array = ClassClosure::make<ArrayClass>(cvtable);
            if (i == 1) kept_.date = ClassClosure::make<DateClass>(cvtable);
            if (i == 2) kept_.bytes = ClassClosure::make<ByteArrayClass>(cvtable);
            if (i == 3) kept_.input = ClassClosure::make<ObjectInputClass>(cvtable);
            if (i == 4) kept_.output = ClassClosure::make<ObjectOutputClass>(cvtable);
            if (i == 5) kept_.dynamicOutput = ClassClosure::make<DynamicPropertyOutputClass>(cvtable);
            if (i == 6) kept_.encoding = ClassClosure::make<ObjectEncodingClass>(cvtable);
            if (i == 7) kept_.mutex = ClassClosure::make<MutexClass>(cvtable);
            if (i == 8) kept_.condition = ClassClosure::make<ConditionClass>(cvtable);
            if (i == 9) kept_.dictionary = ClassClosure::make<DictionaryClass>(cvtable);
        }
    }
    template <class C, class I>
    static constexpr NativeClassEntry entry(int32_t id, bool customConstruct) {
        return NativeClassEntry{nullptr,
                                id,
                                uint16_t(sizeof(C)),
                                uint16_t(sizeof(C)),
                                uint16_t(sizeof(I)),
                                uint16_t(sizeof(I)),
                                uint8_t(customConstruct ? 1 : 0),
                                0,
                                0};
    }
    AotBlockInfo info_;
    std::vector<uint8_t> bytes_;
    std::unique_ptr<HXgc::GC::AutoRCRootSegment> codecRoots_;
};

inline bool ObjectCodecFixture::sameIn(Atom a, Atom b, std::map<Atom, Atom>& seen) {
    // An untouched slot of an instance made without its initializer holds
    // the empty word: it stands for the slot type's null or undefined.
    if (a == kUnusedAtomTag || b == kUnusedAtomTag) return a <= undefinedAtom && b <= undefinedAtom;
    if (atomKind(a) != atomKind(b) && !(atomIsNumber(a) && atomIsNumber(b))) return false;
    if (atomIsString(a))
        return text(static_cast<String*>(atomPtr(a))) == text(static_cast<String*>(atomPtr(b)));
    if (atomIsNumber(a)) {
        auto n = [](Atom v) { return atomIsIntptr(v) ? double(atomGetInt(v)) : atomGetDouble(v); };
        return n(a) == n(b) || (n(a) != n(a) && n(b) != n(b));
    }
    if (!atomIsObject(a) || atomIsNull(a) || atomIsNull(b)) return a == b;
    auto it = seen.find(a);
    if (it != seen.end()) return it->second == b;
    for (auto& [k, v] : seen)
        if (v == b) return false; // b already stands for another object
    seen[a] = b;
    auto* x = static_cast<ScriptObject*>(atomPtr(a));
    auto* y = static_cast<ScriptObject*>(atomPtr(b));
    if (x->traits() != y->traits()) return false;
    if (auto* d = dynamic_cast<DateObject*>(x)) return d->valueOf() == static_cast<DateObject*>(y)->valueOf();
    if (auto* ba = dynamic_cast<ByteArrayObject*>(x))
        return contents(ba->byteArray()) == contents(static_cast<ByteArrayObject*>(y)->byteArray());
    if (x->asArrayObject()) {
        if (x->getLength() != y->getLength()) return false;
        for (uint32_t i = 0; i < x->getLength(); ++i)
            if (!sameIn(x->getPropertyByIndex(i), y->getPropertyByIndex(i), seen)) return false;
    }
    // Dynamic members, both ways.
    uint32_t count = 0;
    for (int32_t i = x->enumNextIndex(0); i > 0; i = x->enumNextIndex(i)) {
        String* n = core->internStringObject(core->coerceToString(x->enumName(i)));
        if (!sameIn(x->enumValue(i), toplevel()->getPublicProperty(b, n), seen)) return false;
        ++count;
    }
    for (int32_t i = y->enumNextIndex(0); i > 0; i = y->enumNextIndex(i)) --count;
    if (count != 0) return false;
    // Sealed members of the fixture's classes.
    const char* sealed[] = {"x", "label", "any", "obj", "num", "flag", "other", "count"};
    for (const char* n : sealed) {
        if (!toplevel()->lookupBinding(x->traits(), publicName(n))) continue;
        if (!sameIn(get(a, n), get(b, n), seen)) return false;
    }
    return true;
}

} // namespace qvmplus
