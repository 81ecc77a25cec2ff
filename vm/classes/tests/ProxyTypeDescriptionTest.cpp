// Proxy objects routing every operation to their hooks with QName names, and
// the type descriptions and class names of a fixture class hierarchy.
#include <map>
#include <string>
#include <vector>

#include "vm/classes/DescribeTypeClass.h"
#include "vm/classes/TypeDescriptionBuilder.h"
#include "vm/classes/tests/JsonFixture.h"

namespace qvmplus::json_test {
namespace {

class ProxyTest : public JsonTest {
protected:
    void SetUp() override {
        JsonTest::SetUp();
        if (HasFatalFailure()) return;
        for (int h = 0; h < ProxyClass::kHookCount; h++) {
            give(method(Method(kRecordHook0 + h)), [this, h](int32_t argc, Atom* argv) -> Atom {
                Call c{ProxyClass::Hook(h), argv[0], {}};
                for (int32_t i = 1; i <= argc; i++) c.args.push_back(argv[i]);
                calls.push_back(c);
                return answers[h];
            });
            give(method(Method(kProxyHook0 + h)), [this, h](int32_t, Atom*) -> Atom {
                toplevel()->raiseIllegalOperationError(kDefaultErrors[h]);
            });
            answers[h] = undefinedAtom;
        }
        proxy = instance(kRecordingProxyClass);
        held.scratch[0] = proxy;
    }
    struct Call {
        ProxyClass::Hook hook;
        Atom self;
        std::vector<Atom> args;
    };
    // The QName's local name and URI, "*" for none.
    std::string qname(Atom a) {
        auto* q = dynamic_cast<QNameObject*>(QvmCore::atomToScriptObject(a));
        if (!q) return "<not a QName>";
        Atom uri = q->get_uri();
        return (uri > undefinedAtom ? str8(uri) : "*") + "::" + text(q->get_localName());
    }
    static constexpr int32_t kDefaultErrors[ProxyClass::kHookCount] = {2088, 2089, 2091, 2092, 2090,
                                                                       2093, 2105, 2106, 2107};
    std::vector<Call> calls;
    Atom answers[ProxyClass::kHookCount];
    ScriptObject* proxy = nullptr;
};

TEST_F(ProxyTest, EveryOperationReachesItsHook) {
    Namespace* pub = core->publicNamespace();
    Multiname x(core->internStaticLatin1("x"), pub);
    answers[ProxyClass::kGetProperty] = intToAtom(7);
    EXPECT_EQ(proxy->getPropertyByMultiname(x), intToAtom(7));
    proxy->setPropertyByMultiname(x, intToAtom(8));
    answers[ProxyClass::kDeleteProperty] = undefinedAtom;
    EXPECT_TRUE(proxy->deletePropertyByMultiname(x));
    answers[ProxyClass::kHasProperty] = falseAtom;
    EXPECT_FALSE(proxy->hasPropertyByMultiname(x));
    proxy->getDescendants(x);
    ASSERT_EQ(calls.size(), 5u);
    const ProxyClass::Hook order[] = {ProxyClass::kGetProperty, ProxyClass::kSetProperty,
                                      ProxyClass::kDeleteProperty, ProxyClass::kHasProperty,
                                      ProxyClass::kGetDescendants};
    for (size_t i = 0; i < calls.size(); i++) {
        EXPECT_EQ(calls[i].hook, order[i]);
        EXPECT_EQ(calls[i].self, proxy->atom());
        ASSERT_GE(calls[i].args.size(), 1u);
        EXPECT_EQ(qname(calls[i].args[0]), "::x") << i;
    }
    EXPECT_EQ(calls[1].args.at(1), intToAtom(8));

    // By name: the name atom as it is; by index: the index's text.
    calls.clear();
    answers[ProxyClass::kDeleteProperty] = falseAtom;
    answers[ProxyClass::kHasProperty] = intToAtom(0); // anything but false counts as true
    proxy->getPropertyByName(name("n"));
    proxy->setPropertyByName(name("n"), trueAtom);
    EXPECT_FALSE(proxy->deletePropertyByName(name("n")));
    EXPECT_TRUE(proxy->hasPropertyByName(name("n")));
    proxy->getPropertyByIndex(3);
    proxy->setPropertyByIndex(3, trueAtom);
    EXPECT_FALSE(proxy->deletePropertyByIndex(3));
    EXPECT_TRUE(proxy->hasPropertyByIndex(3));
    ASSERT_EQ(calls.size(), 8u);
    for (size_t i = 0; i < 8; i++) {
        ASSERT_TRUE(atomIsString(calls[i].args[0]));
        EXPECT_EQ(str8(calls[i].args[0]), i < 4 ? "n" : "3");
    }
}

TEST_F(ProxyTest, EnumerationAndCalls) {
    answers[ProxyClass::kNextNameIndex] = core->doubleToAtom(4294967298.0); // truncated to 2
    EXPECT_EQ(proxy->enumNextIndex(1), 2);
    proxy->enumName(2);
    proxy->enumValue(5);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args[0], intToAtom(1));
    EXPECT_EQ(calls[1].hook, ProxyClass::kNextName);
    EXPECT_EQ(calls[1].args[0], intToAtom(2));
    EXPECT_EQ(calls[2].hook, ProxyClass::kNextValue);
    EXPECT_EQ(calls[2].args[0], intToAtom(5));

    // A call: the QName, then the call's own arguments; more than fit on the
    // machine stack come from the temporary stack.
    for (int32_t argc : {2, 1200}) {
        calls.clear();
        std::vector<Atom> argv(size_t(argc) + 1, undefinedAtom);
        for (int32_t i = 1; i <= argc; i++) argv[size_t(i)] = intToAtom(i);
        answers[ProxyClass::kCallProperty] = intToAtom(99);
        Multiname f(core->internStaticLatin1("f"), core->publicNamespace());
        EXPECT_EQ(proxy->callPropertyByMultiname(f, argc, argv.data()), intToAtom(99));
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_EQ(calls[0].args.size(), size_t(argc) + 1);
        EXPECT_EQ(qname(calls[0].args[0]), "::f");
        EXPECT_EQ(calls[0].args[1], intToAtom(1));
        EXPECT_EQ(calls[0].args.back(), intToAtom(argc));
    }
}

TEST_F(ProxyTest, MissingOverridesRaiseTheirErrors) {
    ScriptObject* partial = instance(kPartialProxyClass);
    give(method(kPartialGet), [](int32_t, Atom*) -> Atom { return intToAtom(1); });
    EXPECT_EQ(partial->getPropertyByName(name("a")), intToAtom(1));
    EXPECT_EQ(raisedId([&] { partial->setPropertyByName(name("a"), intToAtom(1)); }), 2089);
    EXPECT_EQ(raisedId([&] { partial->hasPropertyByIndex(0); }), 2091);
    EXPECT_EQ(raisedId([&] { partial->enumNextIndex(0); }), 2105);
}

TEST_F(ProxyTest, IsAttribute) {
    auto* p = static_cast<ProxyObject*>(proxy);
    Multiname attr(core->internStaticLatin1("id"), core->publicNamespace());
    attr.setFlags(attr.flags() | Multiname::kAttribute);
    EXPECT_TRUE(p->isAttribute(QNameObject::create(cls(kQNameClass), attr)->atom()));
    Multiname plain(core->internStaticLatin1("id"), core->publicNamespace());
    EXPECT_FALSE(p->isAttribute(QNameObject::create(cls(kQNameClass), plain)->atom()));
    EXPECT_FALSE(p->isAttribute(strAtom("@id")));
}

class TypeDescriptionTest : public JsonTest {
protected:
    // A value as JSON text with the keys of every object sorted (the
    // object model enumerates dynamic properties in its table's order).
    std::string canon(Atom v) {
        ScriptObject* o = QvmCore::atomToScriptObject(v);
        if (!o || core->isAtomOfType(v, core->builtinTraits(QvmCore::kTraitsFunction))) return stringify(v);
        std::string out;
        if (o->asArrayObject()) {
            for (uint32_t i = 0, n = o->getLength(); i < n; i++)
                out += (i ? "," : "") + canon(o->getPropertyByIndex(i));
            return "[" + out + "]";
        }
        std::map<std::string, Atom> members;
        for (int32_t i = o->enumNextIndex(0); i; i = o->enumNextIndex(i)) {
            Atom k = o->enumName(i);
            members[str8(k)] = o->getPropertyByName(core->internStringAtom(k)->atom());
        }
        for (auto& [k, m] : members) out += (out.empty() ? "\"" : ",\"") + k + "\":" + canon(m);
        return "{" + out + "}";
    }
    // The expected text in the same form.
    // (The value is kept in a root while it is walked.)
    std::string canon(const std::string& text) { return rooted(QvmCore::atomToScriptObject(parse(text))); }
    std::string rooted(ScriptObject* o) {
        held.scratch[1] = o;
        std::string out = canon(o->atom());
        held.scratch[1] = nullptr;
        return out;
    }
    std::string described(Atom v, uint32_t flags) {
        ScriptObject* d = DescribeTypeClass::describeTypeJSON(held.global, v, flags);
        return d ? rooted(d) : "<null>";
    }
    std::string className(Atom v) {
        String* s = DescribeTypeClass::getQualifiedClassName(held.global, v);
        return s ? text(s) : "<null>";
    }
    std::string superName(Atom v) {
        String* s = DescribeTypeClass::getQualifiedSuperclassName(held.global, v);
        return s ? text(s) : "<null>";
    }
    // Reads a property path of a description ("traits.variables.0.name").
    Atom at(ScriptObject* o, std::initializer_list<const char*> path) {
        Atom a = o->atom();
        for (const char* p : path) {
            ScriptObject* s = QvmCore::atomToScriptObject(a);
            if (!s) return undefinedAtom;
            a = s->getPropertyByName(core->internStaticLatin1(p)->atom());
        }
        return a;
    }
};

TEST_F(TypeDescriptionTest, ClassNames) {
    EXPECT_EQ(className(undefinedAtom), "void");
    EXPECT_EQ(className(nullObjectAtom), "null");
    EXPECT_EQ(className(intToAtom(1)), "int");
    EXPECT_EQ(className(num(1.5)), "Number");
    EXPECT_EQ(className(strAtom("a")), "String");
    EXPECT_EQ(className(instance(kFixtureClass)->atom()), "fix::Fixture");
    EXPECT_EQ(className(cls(kFixtureClass)->atom()), "fix::Fixture");
    EXPECT_EQ(className(cls(kStampClass)->atom()), "Stamp");
    EXPECT_EQ(superName(objectClass()->newObject()->atom()), "<null>");
    EXPECT_EQ(superName(objectClass()->atom()), "<null>");
    EXPECT_EQ(superName(instance(kStampClass)->atom()), "Object");
    EXPECT_EQ(superName(cls(kFixtureClass)->atom()), "fix::Base");
}

TEST_F(TypeDescriptionTest, FixtureClass) {
    const uint32_t all = TypeDescriptionBuilder::VANTEL10_FLAGS & ~TypeDescriptionBuilder::HIDE_NSURI_METHODS;
    const std::string d = described(cls(kFixtureClass)->atom(), all | TypeDescriptionBuilder::USE_ITRAITS);
    EXPECT_EQ(
        d,
        canon(
            "{\"name\":\"fix::Fixture\",\"isDynamic\":false,\"isFinal\":false,\"isStatic\":false,\"traits\":{"
            "\"bases\":[\"fix::Base\",\"Object\"],\"interfaces\":[\"fix::IShape\"],"
            "\"metadata\":[{\"name\":\"Serializable\",\"value\":[{\"key\":\"version\",\"value\":\"2\"},"
            "{\"key\":\"\",\"value\":\"compact\"}]}],"
            "\"accessors\":[{\"declaredBy\":\"fix::Fixture\",\"access\":\"readonly\",\"type\":\"int\","
            "\"name\":\"size\",\"uri\":null,\"metadata\":null},"
            "{\"declaredBy\":\"fix::Fixture\",\"access\":\"readwrite\",\"type\":\"String\",\"name\":"
            "\"title\","
            "\"uri\":null,\"metadata\":null},"
            "{\"declaredBy\":\"fix::Fixture\",\"access\":\"writeonly\",\"type\":\"Number\",\"name\":\"sink\","
            "\"uri\":null,\"metadata\":null}],"
            "\"methods\":[{\"declaredBy\":\"fix::Fixture\",\"returnType\":\"Number\",\"parameters\":["
            "{\"type\":\"Number\",\"optional\":false},{\"type\":\"*\",\"optional\":true}],\"name\":\"scale\","
            "\"uri\":null,\"metadata\":[{\"name\":\"Doc\",\"value\":[{\"key\":\"text\",\"value\":\"grows\"}]}"
            "]}],"
            "\"variables\":[{\"access\":\"readwrite\",\"type\":\"int\",\"name\":\"baseVar\",\"uri\":null,"
            "\"metadata\":null},"
            "{\"access\":\"readwrite\",\"type\":\"String\",\"name\":\"label\",\"uri\":null,\"metadata\":null}"
            ","
            "{\"access\":\"readonly\",\"type\":\"String\",\"name\":\"kind\",\"uri\":null,\"metadata\":null},"
            "{\"access\":\"readwrite\",\"type\":\"int\",\"name\":\"secret\",\"uri\":null,\"metadata\":"
            "[{\"name\":\"Transient\",\"value\":[]}]},"
            "{\"access\":\"readwrite\",\"type\":\"*\",\"name\":\"loose\",\"uri\":null,\"metadata\":null}],"
            "\"constructor\":[{\"type\":\"String\",\"optional\":false},{\"type\":\"int\",\"optional\":true}]}"
            "}"));
}

TEST_F(TypeDescriptionTest, FlagsAndValues) {
    const uint32_t traits = TypeDescriptionBuilder::INCLUDE_TRAITS;
    // A plain instance has no instance type to describe.
    EXPECT_EQ(described(instance(kStampClass)->atom(), traits | TypeDescriptionBuilder::USE_ITRAITS),
              "<null>");
    EXPECT_EQ(
        described(instance(kStampClass)->atom(), 0),
        canon(
            "{\"name\":\"Stamp\",\"isDynamic\":true,\"isFinal\":false,\"isStatic\":false,\"traits\":null}"));
    // The class object describes its static side.
    EXPECT_EQ(
        described(cls(kStampClass)->atom(), 0),
        canon("{\"name\":\"Stamp\",\"isDynamic\":true,\"isFinal\":true,\"isStatic\":true,\"traits\":null}"));
    EXPECT_EQ(className(undefinedAtom), "void");
    ScriptObject* d = DescribeTypeClass::describeTypeJSON(held.global, intToAtom(5), 0);
    EXPECT_EQ(str8(at(d, {"name"})), "int");
    d = DescribeTypeClass::describeTypeJSON(held.global, num(5.5), 0);
    EXPECT_EQ(str8(at(d, {"name"})), "Number");
    // Lists are null when their flag is off; a root class has empty bases;
    // a class without variables gives null, not an empty list.
    d = DescribeTypeClass::describeTypeJSON(held.global, objectClass()->newObject()->atom(),
                                            traits | TypeDescriptionBuilder::INCLUDE_BASES |
                                                TypeDescriptionBuilder::INCLUDE_VARIABLES);
    EXPECT_EQ(rooted(QvmCore::atomToScriptObject(at(d, {"traits"}))),
              canon("{\"bases\":[],\"interfaces\":null,\"metadata\":null,\"accessors\":null,\"methods\":null,"
                    "\"variables\":null,\"constructor\":null}"));
}

TEST_F(TypeDescriptionTest, JsonWritesTypedMembersFirst) {
    ScriptObject* f = instance(kFixtureClass);
    Toplevel* t = toplevel();
    t->setPropertyByMultiname(f->atom(), publicName("label"), strAtom("L"), f->vtable());
    t->setPropertyByMultiname(f->atom(), publicName("baseVar"), intToAtom(4), f->vtable());
    t->setPropertyByMultiname(f->atom(), publicName("secret"), intToAtom(9), f->vtable());
    give(method(kGetSize), [](int32_t, Atom*) -> Atom { return intToAtom(3); });
    give(method(kGetTitle), [this](int32_t, Atom*) -> Atom { return strAtom("T"); });
    EXPECT_EQ(stringify(f->atom()),
              "{\"baseVar\":4,\"label\":\"L\",\"kind\":null,\"loose\":null,\"size\":3,\"title\":\"T\"}");
    // A property list reads typed members too; on a sealed object a name it
    // lacks, or a write-only accessor, raises the lookup's error.
    auto listOf = [&](std::initializer_list<const char*> names) {
        ArrayObject* list = newArray();
        for (const char* n : names) list->setPropertyByIndex(list->getLength(), strAtom(n));
        return list;
    };
    EXPECT_EQ(stringify(f->atom(), "", listOf({"secret", "title"})), "{\"secret\":9,\"title\":\"T\"}");
    EXPECT_EQ(raisedId([&] { stringify(f->atom(), "", listOf({"nope"})); }), 1069);
    EXPECT_EQ(raisedId([&] { stringify(f->atom(), "", listOf({"sink"})); }), 1077);
}

} // namespace
} // namespace qvmplus::json_test
