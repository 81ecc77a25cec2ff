// Dictionary: object keys by identity, primitive keys as ordinary names,
// weak keys that go once their object is unreachable and a collection has
// run, strong ones that stay, enumeration and use before the constructor.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gc/tests/CollectorTestSupport.h"
#include "vm/classes/DictionaryClass.h"
#include "vm/classes/tests/ClassesFixture.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/Multiname.h"
#include "vm/runtime/AotObjectHelpers.h"
#include "vm/runtime/AotPropertyAccess.h"

namespace qvmplus::classes_test {
namespace {

class DictionaryTest : public ClassesTest {
protected:
    DictionaryObject* dictionary(bool weakKeys, int slot = 0) {
        auto* d = static_cast<DictionaryObject*>(instance(kDictionaryClass));
        held.scratch[slot] = d;
        d->init(weakKeys);
        return d;
    }
    // Keys and values met by enumeration, as "key=value" ("obj" for an
    // object key, "undef" for a dead one).
    std::vector<std::string> entries(DictionaryObject* d) {
        std::vector<std::string> out;
        for (int32_t i = d->enumNextIndex(0); i != 0; i = d->enumNextIndex(i)) {
            const Atom k = d->enumName(i);
            std::string key = atomIsObject(k)      ? "obj"
                              : atomIsUndefined(k) ? "undef"
                              : atomIsIntptr(k)    ? "#" + std::to_string(atomGetInt(k))
                                                   : text(core->atomToString(k));
            out.push_back(key + "=" + text(core->atomToString(d->enumValue(i))));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(DictionaryTest, ObjectKeysByIdentity) {
    for (bool weak : {false, true}) {
        DictionaryObject* d = dictionary(weak);
        ScriptObject* a = objectClass()->newObject();
        ScriptObject* b = objectClass()->newObject();
        held.scratch[1] = a;
        held.scratch[2] = b;
        d->setPropertyByName(a->atom(), strAtom("A"));
        d->setPropertyByName(a->atom(), strAtom("A2"));
        d->setPropertyByName(b->atom(), strAtom("B"));
        EXPECT_EQ(text(core->atomToString(d->getPropertyByName(a->atom()))), "A2");
        EXPECT_EQ(text(core->atomToString(d->getPropertyByName(b->atom()))), "B");
        // The String form of the key is another key.
        EXPECT_FALSE(d->hasPropertyByName(name("[object Object]")));
        // A missing object key reads undefined even when the prototype has
        // a property of its String name.
        d->getDelegate()->setPropertyByName(name("[object Object]"), strAtom("proto"));
        ScriptObject* c = objectClass()->newObject();
        held.scratch[3] = c;
        EXPECT_EQ(d->getPropertyByName(c->atom()), undefinedAtom);
        EXPECT_FALSE(d->hasPropertyByName(c->atom()));
        EXPECT_TRUE(d->deletePropertyByName(c->atom()));
        EXPECT_TRUE(d->deletePropertyByName(b->atom()));
        EXPECT_FALSE(d->hasPropertyByName(b->atom()));
        // Primitive keys: the number 1 and the String "1" are one key.
        d->setPropertyByName(core->intToAtom(1), strAtom("one"));
        d->setPropertyByName(name("1"), strAtom("uno"));
        d->setPropertyByName(name("k"), strAtom("v"));
        EXPECT_EQ(entries(d), (std::vector<std::string>{"#1=uno", "k=v", "obj=A2"})) << weak;
        d->getDelegate()->deletePropertyByName(name("[object Object]"));
    }
}

TEST_F(DictionaryTest, WeakKeysGoAfterCollectionStrongOnesStay) {
    DictionaryObject* weak = dictionary(true, 0);
    DictionaryObject* strong = dictionary(false, 1);
    auto fill = [&] {
        for (int k = 0; k < 3; k++) {
            ScriptObject* o = objectClass()->newObject();
            weak->setPropertyByName(o->atom(), core->intToAtom(k));
            strong->setPropertyByName(o->atom(), core->intToAtom(k));
        }
        ScriptObject* kept = objectClass()->newObject();
        held.scratch[2] = kept;
        weak->setPropertyByName(kept->atom(), strAtom("kept"));
        weak->setPropertyByName(name("s"), strAtom("string key"));
    };
    fill();
    held.scratch[1] = nullptr;
    collectFromRoots();
    // The strong dictionary is gone now too; its keys no longer hold.
    collectFromRoots();
    EXPECT_EQ(entries(weak), (std::vector<std::string>{"obj=kept", "s=string key"}));

    // A strong dictionary keeps its only references.
    strong = dictionary(false, 1);
    for (int k = 0; k < 3; k++)
        strong->setPropertyByName(objectClass()->newObject()->atom(), core->intToAtom(k));
    collectFromRoots();
    collectFromRoots();
    EXPECT_EQ(entries(strong), (std::vector<std::string>{"obj=0", "obj=1", "obj=2"}));
}

TEST_F(DictionaryTest, UseBeforeConstructorGetsStrongTable) {
    auto* d = static_cast<DictionaryObject*>(instance(kDictionaryClass));
    held.scratch[0] = d;
    ScriptObject* key = objectClass()->newObject();
    held.scratch[1] = key;
    EXPECT_EQ(d->getPropertyByName(key->atom()), undefinedAtom);
    d->setPropertyByName(key->atom(), trueAtom);
    EXPECT_FALSE(d->getTable()->hasWeakKeys());
    EXPECT_EQ(d->getPropertyByName(key->atom()), trueAtom);
    // A second init drops every entry.
    d->init(true);
    EXPECT_FALSE(d->hasPropertyByName(key->atom()));
    EXPECT_TRUE(d->getTable()->hasWeakKeys());
}

// The entry points compiled code reaches a dictionary by (a name value on
// o[name]): distinct objects are distinct keys for every get, set, delete,
// in and for-in form, strong and weak alike, and never become their text
// (this world's objects have no toString: converting one would raise). The
// suite's dictionary case shows the same from script beside a plain Object.
TEST_F(DictionaryTest, CompiledCodeKeysByIdentity) {
    MethodEnv* env = envOf(kPtClass, "who");
    Multiname late(nullptr, core->publicNamespace());
    late.setFlags(Multiname::kRuntimeName);
    ScriptObject* a = objectClass()->newObject();
    ScriptObject* b = objectClass()->newObject();
    ScriptObject* c = objectClass()->newObject();
    held.scratch[1] = a;
    held.scratch[2] = b;
    held.scratch[3] = c;
    auto show = [&](Atom v) {
        return v == a->atom()   ? std::string("a")
               : v == b->atom() ? std::string("b")
               : v == c->atom() ? std::string("c")
                                : text(core->atomToString(v));
    };
    for (bool weak : {false, true}) {
        DictionaryObject* d = dictionary(weak);
        const Atom r = d->atom();
        // Each set form writes one key, in order: a, b, a, b, c, c.
        const std::function<void()> sets[] = {
            [&] { aotSetPropertyByAtomName(env, &late, r, a->atom(), core->intToAtom(1)); },
            [&] { aotSetPropertyObjectByAtomName(env, &late, r, b->atom(), a); },
            [&] { aotSetPropertyStringByAtomName(env, &late, r, a->atom(), core->internStaticLatin1("A")); },
            [&] { aotSetPropertyObjectByAtomNameOnObject(env, &late, d, b->atom(), b); },
            [&] { aotSetPropertyObjectByAtomNameOnScriptObject(env, &late, d, c->atom(), c); },
            [&] { aotSetPropertyByObjectName(env, r, c, a); },
        };
        for (const auto& write : sets) write();
        EXPECT_EQ(show(d->getPropertyByName(a->atom())), "A") << weak;
        EXPECT_EQ(show(d->getPropertyByName(b->atom())), "b") << weak;
        EXPECT_EQ(show(d->getPropertyByName(c->atom())), "a") << weak;
        // Every get form reads by identity.
        EXPECT_EQ(show(aotGetPropertyByAtomName(env, &late, r, a->atom())), "A");
        EXPECT_EQ(show(aotGetPropertyByAtomNameOnScriptObject(env, &late, d, b->atom())), "b");
        EXPECT_EQ(show(aotGetPropertyByAtomNameWithVectors(env, &late, d, c->atom())), "a");
        EXPECT_EQ(aotInAtom(env, a->atom(), r), 1);
        // for-in gives the key objects themselves, for-each their values.
        std::vector<std::string> seen;
        Atom object = r;
        for (int32_t i = 0; aotHasNext2(env, object, i, &i, &object);)
            seen.push_back(show(aotNextName(env, object, i)) + "=" + show(aotNextValue(env, object, i)));
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<std::string>{"a=A", "b=b", "c=a"})) << weak;
        // Delete takes one key and leaves the other.
        EXPECT_EQ(aotDeletePropertyByAtomName(env, &late, d, a->atom()), 1);
        EXPECT_FALSE(d->hasPropertyByName(a->atom()));
        EXPECT_EQ(aotInAtom(env, b->atom(), r), 1);
        EXPECT_EQ(aotGetPropertyByAtomName(env, &late, r, a->atom()), undefinedAtom);
        // A String key is its own name, apart from the objects.
        aotSetPropertyByAtomName(env, &late, r, name("k"), core->intToAtom(9));
        EXPECT_EQ(show(aotGetPropertyByAtomName(env, &late, r, b->atom())), "b");
        EXPECT_EQ(aotGetPropertyByAtomName(env, &late, r, name("k")), core->intToAtom(9));
    }
}

} // namespace
} // namespace qvmplus::classes_test
