// The Toplevel: every raiser's class, id and message arguments, the reader's
// errors through it, the questions about atoms, u30 reading, coercion to a
// declared type, the registries, and late-bound property access by
// multiname through the fixture classes' bindings and dynamic properties.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/runtime/tests/ObjectFixture.h"

namespace qvmplus {
namespace {

class ToplevelTest : public ObjectFixture {
protected:
    String* s(const char* text) { return core->internStaticLatin1(text); }
    Atom sAtom(const char* text) { return pointerAtom(s(text), kStringType); }
};

TEST_F(ToplevelTest, EveryRaiserGivesItsClassAndId) {
    Toplevel* t = toplevel();
    Multiname m = publicName("prop");
    Traits* point = itraits("Point");
    using E = ErrorClass;
    struct Case {
        std::function<void()> raise;
        E errorClass;
        int32_t id;
        const char* message;
    };
    const Case cases[] = {
        {[&] { t->raiseError(kOutOfMemoryError); }, E::kError, 1000,
         "Error #1000: The system is out of memory."},
        {[&] { t->raiseError1(kNotImplementedError, s("m")); }, E::kError, 1001,
         "Error #1001: The method m is not implemented."},
        {[&] { t->raiseError2(kNotImplementedError, s("m"), s("x")); }, E::kError, 1001, nullptr},
        {[&] { t->raiseRangeError(kArrayIndexNotIntegerError); }, E::kRangeError, 1005, nullptr},
        {[&] { t->raiseRangeError1(kArrayIndexNotIntegerError, s("a")); }, E::kRangeError, 1005, nullptr},
        {[&] { t->raiseRangeError2(kArrayIndexNotIntegerError, s("a"), s("b")); }, E::kRangeError, 1005,
         nullptr},
        {[&] { t->raiseRangeError3(kArrayIndexNotIntegerError, s("a"), s("b"), s("c")); }, E::kRangeError,
         1005, nullptr},
        {[&] { t->raiseReferenceError(kVariableNotDefinedError, &m); }, E::kReferenceError, 1065,
         "Error #1065: Variable prop is not defined."},
        {[&] { t->raiseReferenceErrorForName(kVariableNotDefinedError, s("v")); }, E::kReferenceError, 1065,
         "Error #1065: Variable v is not defined."},
        {[&] { t->raiseReferenceErrorForString(kPropertyNotFoundError, s("v"), point); }, E::kReferenceError,
         1069, "Error #1069: Property v not found on Point and there is no default value."},
        {[&] { t->raiseReferenceErrorOnType(kCannotCreatePropertyError, &m, point); }, E::kReferenceError,
         1056, "Error #1056: Cannot create property prop on Point."},
        {[&] { t->raiseTypeError(kConvertNullToObjectError); }, E::kTypeError, 1009, nullptr},
        {[&] { t->raiseTypeError1(kNotAFunctionError, s("f")); }, E::kTypeError, 1006,
         "Error #1006: f is not a function."},
        {[&] { t->raiseTypeError2(kTypeCoercionFailedError, s("a"), s("B")); }, E::kTypeError, 1034,
         "Error #1034: Type Coercion failed: cannot convert a to B."},
        {[&] { t->raiseTypeErrorNamed(kNotAFunctionError, "g"); }, E::kTypeError, 1006,
         "Error #1006: g is not a function."},
        {[&] { t->raiseNullArgumentError("target"); }, E::kTypeError, 2007,
         "Error #2007: Parameter target must be non-null."},
        {[&] { t->raiseArgumentError(kArgumentCountMismatchError); }, E::kArgumentError, 1063, nullptr},
        {[&] { t->raiseArgumentError1(kClassCoercionArgumentCountError, s("3")); }, E::kArgumentError, 1112,
         nullptr},
        {[&] { t->raiseArgumentError2(kArgumentCountMismatchError, s("a"), s("b")); }, E::kArgumentError,
         1063, nullptr},
        {[&] { t->raiseArgumentErrorNamed(kInvalidArgumentValueError, "objectEncoding"); }, E::kArgumentError,
         1508, "Error #1508: The value specified for argument objectEncoding is invalid."},
        {[&] { t->raiseArgumentErrorNamed(kInvalidArgumentValueError, nullptr); }, E::kArgumentError, 1508,
         "Error #1508: The value specified for argument  is invalid."},
        // 2038 and 2037 have no row in the table: raised by number, with no text.
        {[&] { t->raiseIOError(2038); }, E::kIOError, 2038, nullptr},
        {[&] { t->raiseMemoryError(kOutOfMemoryError); }, E::kMemoryError, 1000, nullptr},
        {[&] { t->raiseIllegalOperationError(2037); }, E::kIllegalOperationError, 2037, nullptr},
        {[&] { t->raiseEOFError(kEndOfFileEncounteredError); }, E::kEOFError, 2030,
         "Error #2030: End of file was encountered."},
        {[&] { t->raiseVerifyError(kCorruptQbcError); }, E::kVerifyError, 1107, nullptr},
        {[&] { t->raiseVerifyError1(kClassNotFoundError, s("C")); }, E::kVerifyError, 1014, nullptr},
        {[&] { t->raiseVerifyError2(kClassNotFoundError, s("C"), s("D")); }, E::kVerifyError, 1014, nullptr},
        {[&] { t->raiseVerifyError3(kClassNotFoundError, s("C"), s("D"), s("E")); }, E::kVerifyError, 1014,
         nullptr},
        {[&] { t->raiseNotAFunction(); }, E::kTypeError, 1006, "Error #1006: value is not a function."},
        // The reader's and verifier's errors, through their interface.
        {[&] {
             static_cast<ReaderToplevel*>(t)->raiseError(VerifyError::kVerifyError, kClassNotFoundError,
                                                         {"Q"});
         },
         E::kVerifyError, 1014, "Error #1014: Class Q could not be found."},
        {[&] {
             static_cast<ReaderToplevel*>(t)->raiseError(VerifyError::kReferenceError, kAmbiguousBindingError,
                                                         {"n"});
         },
         E::kReferenceError, 1008, "Error #1008: n is ambiguous; Found more than one matching binding."},
    };
    for (const Case& c : cases) {
        Raised r = raised(c.raise);
        EXPECT_EQ(r.errorClass, int32_t(c.errorClass)) << r.message;
        EXPECT_EQ(r.id, c.id) << r.message;
        if (c.message) {
            EXPECT_EQ(r.message, c.message);
        }
    }
}

TEST_F(ToplevelTest, TypesAndPrototypesOfAtoms) {
    Toplevel* t = toplevel();
    EXPECT_EQ(raised([&] { t->traitsOfAtom(nullStringAtom); }).id, 1009);
    EXPECT_EQ(raised([&] { t->traitsOfAtom(undefinedAtom); }).id, 1010);
    EXPECT_EQ(raised([&] { t->prototypeOfAtom(nullObjectAtom); }).id, 1009);
    EXPECT_EQ(t->traitsOfAtom(core->intToAtom(3)), itraits("Number"));
    EXPECT_EQ(t->traitsOfAtom(core->doubleToAtom(0.5)), itraits("Number"));
    EXPECT_EQ(t->traitsOfAtom(sAtom("x")), itraits("String"));
    EXPECT_EQ(t->traitsOfAtom(trueAtom), itraits("Boolean"));
    ScriptObject* bag = instance("Bag");
    EXPECT_EQ(t->traitsOfAtom(bag->atom()), itraits("Bag"));
    EXPECT_EQ(t->prototypeOfAtom(sAtom("x")), cls("String")->prototype());
    EXPECT_EQ(t->prototypeOfAtom(core->intToAtom(1)), cls("Number")->prototype());
    EXPECT_EQ(t->prototypeOfAtom(falseAtom), cls("Boolean")->prototype());
    EXPECT_EQ(t->prototypeOfAtom(core->publicNamespace()->atom()), cls("Namespace")->prototype());
    EXPECT_EQ(t->prototypeOfAtom(bag->atom()), cls("Bag")->prototype());
    EXPECT_EQ(t->vtableOf(sAtom("x")), cls("String")->ivtable());
    EXPECT_EQ(t->vtableOf(bag->atom()), bag->vtable());

    EXPECT_EQ(raised([&] { t->toClassInstanceTraits(sAtom("x")); }).id, 1009);
    EXPECT_EQ(raised([&] { t->toClassInstanceTraits(undefinedAtom); }).id, 1010);
    EXPECT_EQ(raised([&] { t->toClassInstanceTraits(bag->atom()); }).id, 1041);
    EXPECT_EQ(t->toClassInstanceTraits(cls("Point")->atom()), itraits("Point"));
}

TEST_F(ToplevelTest, InstanceofWalksTheValuesPrototypes) {
    Toplevel* t = toplevel();
    ScriptObject* p = instance("Point");
    const Atom point = cls("Point")->atom();
    EXPECT_EQ(t->isInstanceOf(p->atom(), point), trueAtom);
    EXPECT_EQ(t->isInstanceOf(p->atom(), cls("Object")->atom()), trueAtom);
    EXPECT_EQ(t->isInstanceOf(instance("Bag")->atom(), point), falseAtom);
    EXPECT_EQ(t->isInstanceOf(nullObjectAtom, point), falseAtom);
    EXPECT_EQ(raised([&] { t->isInstanceOf(undefinedAtom, point); }).id, 1010);
    // The class's own prototype is not an instance: only prototypes of the
    // value are compared.
    EXPECT_EQ(t->isInstanceOf(cls("Point")->prototype()->atom(), point), falseAtom);
    EXPECT_EQ(raised([&] { t->isInstanceOf(nullObjectAtom, instance("Bag")->atom()); }).id, 1040);
    EXPECT_EQ(raised([&] { t->isInstanceOf(p->atom(), sAtom("x")); }).id, 1040);
}

TEST_F(ToplevelTest, U30ReadingAndItsLimit) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t value;
        size_t length;
    };
    const Case cases[] = {
        {{0x05}, 5, 1},
        {{0x80, 0x01}, 128, 2},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x03}, (1u << 30) - 1, 5},
        // A fifth byte ends the value whatever its top bit.
        {{0x81, 0x80, 0x80, 0x80, 0x80 | 0x00, 0x07}, 1, 5},
    };
    for (const Case& c : cases) {
        const uint8_t* p = c.bytes.data();
        EXPECT_EQ(toplevel()->readU30(&p), c.value);
        EXPECT_EQ(size_t(p - c.bytes.data()), c.length);
    }
    const uint8_t big[] = {0x80, 0x80, 0x80, 0x80, 0x04};
    const uint8_t* p = big;
    Raised r = raised([&] { toplevel()->readU30(&p); });
    EXPECT_EQ(r.errorClass, int32_t(ErrorClass::kVerifyError));
    EXPECT_EQ(r.id, 1107);
    EXPECT_EQ(p, big + 5);
}

TEST_F(ToplevelTest, CoercionToDeclaredTypes) {
    Toplevel* t = toplevel();
    ScriptObject* p = instance("Point");
    ScriptObject* bag = instance("Bag");
    struct Case {
        Atom value;
        Traits* type;
        Atom result;
    };
    const Case cases[] = {
        {sAtom("3"), itraits("int"), core->intToAtom(3)},
        {core->intToAtom(-1), itraits("uint"), core->uintToAtom(0xFFFFFFFF)},
        {sAtom("x"), itraits("Boolean"), trueAtom},
        {undefinedAtom, itraits("String"), nullStringAtom},
        {nullObjectAtom, itraits("String"), nullStringAtom},
        {undefinedAtom, itraits("Object"), nullObjectAtom},
        {trueAtom, itraits("Object"), trueAtom},
        {undefinedAtom, itraits("Point"), nullObjectAtom},
        {p->atom(), itraits("Point"), p->atom()},
        {p->atom(), nullptr, p->atom()},
        {bag->atom(), itraits("Object"), bag->atom()},
        {core->publicNamespace()->atom(), itraits("Namespace"), core->publicNamespace()->atom()},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(core->strictEquals(t->coerceToType(cases[i].value, cases[i].type), cases[i].result),
                  trueAtom)
            << i;
    EXPECT_EQ(core->atomToNumber(t->coerceToType(sAtom("2.5"), itraits("Number"))), 2.5);
    Raised r = raised([&] { t->coerceToType(bag->atom(), itraits("Point")); });
    EXPECT_EQ(r.errorClass, int32_t(ErrorClass::kTypeError));
    EXPECT_EQ(r.id, 1034);
    EXPECT_EQ(raised([&] { t->coerceToType(core->intToAtom(1), itraits("Point")); }).message,
              "Error #1034: Type Coercion failed: cannot convert 1 to Point.");
    EXPECT_EQ(raised([&] { t->coerceToType(sAtom("u"), itraits("Namespace")); }).id, 1034);
}

TEST_F(ToplevelTest, ObjectsByIdAndClassAliases) {
    Toplevel* t = toplevel();
    alignas(8) static char record[16];
    EXPECT_EQ(t->lookupObjectById(record), nullptr);
    ScriptObject* first = instance("Bag");
    t->registerObjectById(record, first);
    t->registerObjectById(record, instance("Bag"));
    EXPECT_EQ(t->lookupObjectById(record), first);

    EXPECT_EQ(t->classForAlias(s("nothing")), cls("Object"));
    EXPECT_EQ(text(t->getAliasName(itraits("Point"))), "");
    t->registerClassAlias(s("pt"), cls("Point"));
    t->registerClassAlias(s("pt2"), cls("Point"));
    EXPECT_EQ(t->classForAlias(core->stringFromLatin1("pt", -1)), cls("Point"));
    EXPECT_EQ(t->classForAlias(s("pt2")), cls("Point"));
    // The alias-name table keeps the last registration.
    EXPECT_EQ(text(t->getAliasName(itraits("Point"))), "pt2");
    // Registering the alias again replaces the class for it.
    t->registerClassAlias(s("pt"), cls("Bag"));
    EXPECT_EQ(t->classForAlias(s("pt")), cls("Bag"));
    EXPECT_EQ(text(t->getAliasName(itraits("Bag"))), "pt");
    // Without running code there is no domain environment: an exact lookup
    // finds nothing.
    EXPECT_EQ(t->lookupAliasedClass(sAtom("pt"), true), undefinedAtom);
    EXPECT_EQ(t->lookupAliasedClass(sAtom("pt"), false), cls("Bag")->atom());
}

TEST_F(ToplevelTest, NamesGivenByValue) {
    Toplevel* t = toplevel();
    struct Case {
        Atom value;
        String* name;
        bool attribute;
    };
    Namespace* uriNs = core->newNamespace(s("urn:x"), Namespace::kPublic);
    const Case cases[] = {
        {sAtom("@*"), nullptr, true},        {sAtom("@id"), s("id"), true},
        {sAtom("*"), nullptr, false},        {sAtom("item"), s("item"), false},
        {core->intToAtom(5), s("5"), false}, {uriNs->atom(), s("urn:x"), false},
    };
    for (const Case& c : cases) {
        Multiname m;
        m.setFlags(Multiname::kRuntimeName | Multiname::kRuntimeNamespace);
        t->bindRuntimeName(c.value, &m);
        EXPECT_EQ(m.getName(), c.name) << text(core->atomToString(c.value));
        EXPECT_EQ(m.isAttribute(), c.attribute);
        EXPECT_FALSE(m.isRuntimeName() || m.isRuntimeNamespace() || m.isNsset());
        EXPECT_EQ(m.singleNamespace(), core->currentPublicNamespace());
    }
    Multiname m;
    EXPECT_EQ(raised([&] { t->bindRuntimeName(nullObjectAtom, &m); }).id, 1010);
    EXPECT_EQ(raised([&] { t->bindRuntimeName(undefinedAtom, &m); }).id, 1010);
}

TEST_F(ToplevelTest, XmlMultinamesAddTheDefaultNamespace) {
    Toplevel* t = toplevel();
    Namespace* d = core->currentDefaultXmlNamespace();
    Namespace* priv = core->newNamespace(s("secret"), Namespace::kPrivate);
    NamespaceSet* set = NamespaceSet::create(gc, 1);
    set->setNs(0, priv);
    Multiname out;
    t->resolveXmlMultiname(Multiname(s("x"), set), &out);
    ASSERT_TRUE(out.isNsset());
    ASSERT_EQ(out.getNsset()->count(), 2);
    EXPECT_EQ(out.getNsset()->nsAt(0), priv);
    EXPECT_EQ(out.getNsset()->nsAt(1), d);
    EXPECT_TRUE(out.getNsset()->containsAnyPublicNamespace());
    EXPECT_EQ(out.getName(), s("x"));
    // Already included (same prefix and URI): the namespace as it is.
    Multiname single;
    t->resolveXmlMultiname(Multiname(s("x"), d), &single);
    EXPECT_FALSE(single.isNsset());
    EXPECT_EQ(single.singleNamespace(), d);
    // The same URI under another prefix is not the default namespace.
    Namespace* prefixed = Namespace::create(gc, sAtom("p"), d->uri(), Namespace::kPublic, d->apiVersion());
    Multiname other;
    t->resolveXmlMultiname(Multiname(s("x"), prefixed), &other);
    ASSERT_TRUE(other.isNsset());
    EXPECT_EQ(other.getNsset()->count(), 2);
    // Qualified names keep their namespace; names without one stay so.
    Multiname q;
    t->resolveXmlMultiname(Multiname(s("x"), priv, true), &q);
    EXPECT_TRUE(q.isQualified());
    EXPECT_EQ(q.singleNamespace(), priv);
    Multiname none;
    t->resolveXmlMultiname(Multiname(s("x"), static_cast<Namespace*>(nullptr)), &none);
    EXPECT_TRUE(none.isAnyNamespace());
    // Names: "*" and "@*" are any name, "@a" an attribute a; an attribute
    // multiname keeps "@a" as it is.
    struct Case {
        const char* name;
        bool attribute;
        String* result;
        bool resultAttribute;
    };
    const Case cases[] = {{"*", false, nullptr, false},
                          {"@*", false, nullptr, true},
                          {"@a", false, s("a"), true},
                          {"@a", true, s("@a"), true},
                          {"b", false, s("b"), false}};
    for (const Case& c : cases) {
        Multiname m(s(c.name), d);
        if (c.attribute) m.setFlags(m.flags() | Multiname::kAttribute);
        Multiname r;
        t->resolveXmlMultiname(m, &r);
        EXPECT_EQ(r.getName(), c.result) << c.name;
        EXPECT_EQ(r.isAttribute(), c.resultAttribute) << c.name;
        EXPECT_FALSE(r.isRuntimeName());
    }
}

// ---- Late-bound access by multiname

class PropertyAccessTest : public ToplevelTest {
protected:
    void SetUp() override {
        ToplevelTest::SetUp();
        give(method("Point", "sum"),
             [](int32_t argc, Atom* argv) { return intToAtom(argc + atomGetInt(argv[1])); });
        give(method("Point", "area"), [this](int32_t argc, Atom* argv) {
            EXPECT_EQ(argc, 0);
            getterReceiver = argv[0];
            return intToAtom(area);
        });
        give(method("Point", "area", true), [this](int32_t argc, Atom* argv) {
            EXPECT_EQ(argc, 1);
            area = core->atomToInt32(argv[1]);
            return undefinedAtom;
        });
        give(method("Point", "readOnly"), [](int32_t, Atom*) { return trueAtom; });
        give(method("Point", "writeOnly", true), [](int32_t, Atom*) { return undefinedAtom; });
    }
    Atom get(ScriptObject* o, const char* n) {
        return toplevel()->getPropertyByMultiname(o->atom(), publicName(n), o->vtable());
    }
    void set(ScriptObject* o, const char* n, Atom v) {
        toplevel()->setPropertyByMultiname(o->atom(), publicName(n), v, o->vtable());
    }
    bool has(Atom r, Multiname m) {
        return toplevel()->hasPropertyByMultiname(r, m, toplevel()->vtableOf(r));
    }

    int32_t area = 6;
    Atom getterReceiver = 0;
};

TEST_F(PropertyAccessTest, ReadsDispatchOnTheBinding) {
    ScriptObject* p = instance("Point");
    set(p, "x", sAtom("41"));
    EXPECT_EQ(get(p, "x"), core->intToAtom(41));
    EXPECT_EQ(get(p, "LIMIT"), core->intToAtom(0));
    EXPECT_EQ(get(p, "area"), core->intToAtom(6));
    EXPECT_EQ(getterReceiver, p->atom());
    Raised r = raised([&] { get(p, "writeOnly"); });
    EXPECT_EQ(r.errorClass, int32_t(ErrorClass::kReferenceError));
    EXPECT_EQ(r.message, "Error #1077: Illegal read of write-only property writeOnly on Point.");
    // No binding: the object's dynamic read (sealed: 1069 through its delegates).
    EXPECT_EQ(raised([&] { get(p, "nothing"); }).id, 1069);
    ScriptObject* bag = instance("Bag");
    bag->setPropertyByName(name("d"), trueAtom);
    EXPECT_EQ(get(bag, "d"), trueAtom);
    EXPECT_EQ(get(bag, "nothing"), undefinedAtom);
    // Through the prototype of the class.
    cls("Bag")->prototype()->setPropertyByName(name("shared"), core->intToAtom(5));
    EXPECT_EQ(get(bag, "shared"), core->intToAtom(5));

    // A primitive: its prototype chain, misses naming its type.
    cls("String")->prototype()->setPropertyByName(name("extra"), core->intToAtom(8));
    const Atom str = sAtom("text");
    Toplevel* t = toplevel();
    EXPECT_EQ(t->getPropertyByMultiname(str, publicName("extra"), t->vtableOf(str)), core->intToAtom(8));
    EXPECT_EQ(raised([&] { t->getPropertyByMultiname(str, publicName("gone"), t->vtableOf(str)); }).message,
              "Error #1069: Property gone not found on String and there is no default value.");
    Multiname attribute = publicName("extra");
    attribute.setFlags(Multiname::kAttribute);
    EXPECT_EQ(raised([&] { t->getPropertyByMultiname(str, attribute, t->vtableOf(str)); }).id, 1069);
    EXPECT_EQ(t->getPublicProperty(p->atom(), s("area")), core->intToAtom(6));
}

TEST_F(PropertyAccessTest, WritesDispatchOnTheBinding) {
    ScriptObject* p = instance("Point");
    set(p, "area", core->intToAtom(12));
    EXPECT_EQ(area, 12);
    toplevel()->setPublicProperty(p->atom(), s("area"), sAtom("13"));
    EXPECT_EQ(area, 13);
    // An int slot converts an object through its default value: a Bag has
    // no valueOf to call.
    EXPECT_EQ(raised([&] { set(p, "x", instance("Bag")->atom()); }).message,
              "Error #1006: valueOf is not a function.");
    struct Case {
        const char* member;
        int32_t id;
    };
    const Case refused[] = {{"LIMIT", 1074}, {"readOnly", 1074}, {"sum", 1037}, {"nothing", 1056}};
    for (const Case& c : refused) {
        Raised r = raised([&] { set(p, c.member, trueAtom); });
        EXPECT_EQ(r.errorClass, int32_t(ErrorClass::kReferenceError)) << c.member;
        EXPECT_EQ(r.id, c.id) << c.member;
    }
    EXPECT_EQ(raised([&] { set(p, "sum", trueAtom); }).message,
              "Error #1037: Cannot assign to a method sum on Point.");
    // A primitive receiver has nowhere to put a new name.
    const Atom num = core->intToAtom(3);
    EXPECT_EQ(raised([&] {
                  toplevel()->setPropertyByMultiname(num, publicName("n"), trueAtom,
                                                     toplevel()->vtableOf(num));
              }).message,
              "Error #1056: Cannot create property n on Number.");
    ScriptObject* bag = instance("Bag");
    set(bag, "fresh", core->intToAtom(2));
    EXPECT_EQ(bag->getPropertyByName(name("fresh")), core->intToAtom(2));
    set(bag, "count", sAtom("9"));
    EXPECT_EQ(bag->readSlotAtom(toplevel()->lookupBinding(itraits("Bag"), publicName("count")) >> 3),
              core->intToAtom(9));
    EXPECT_FALSE(bag->hasPropertyByName(name("count")));
}

TEST_F(PropertyAccessTest, TestsDeletesAndIn) {
    ScriptObject* p = instance("Point");
    ScriptObject* bag = instance("Bag");
    bag->setPropertyByName(name("d"), trueAtom);
    cls("Bag")->prototype()->setPropertyByName(name("inherited"), trueAtom);
    EXPECT_TRUE(has(p->atom(), publicName("sum")));
    EXPECT_TRUE(has(p->atom(), publicName("x")));
    EXPECT_FALSE(has(p->atom(), publicName("nothing")));
    EXPECT_TRUE(has(bag->atom(), publicName("d")));
    EXPECT_TRUE(has(bag->atom(), publicName("inherited")));
    Namespace* priv = core->newNamespace(s("hidden"), Namespace::kPrivate);
    EXPECT_FALSE(has(bag->atom(), Multiname(s("d"), priv)));
    cls("String")->prototype()->setPropertyByName(name("onStrings"), trueAtom);
    EXPECT_TRUE(has(sAtom("v"), publicName("onStrings")));

    Toplevel* t = toplevel();
    EXPECT_FALSE(t->deletePropertyByMultiname(p->atom(), publicName("x"), p->vtable()));
    EXPECT_FALSE(t->deletePropertyByMultiname(p->atom(), publicName("sum"), p->vtable()));
    EXPECT_FALSE(t->deletePropertyByMultiname(p->atom(), publicName("nothing"), p->vtable()));
    EXPECT_TRUE(t->deletePropertyByMultiname(bag->atom(), publicName("d"), bag->vtable()));
    EXPECT_FALSE(bag->hasPropertyByName(name("d")));
    EXPECT_FALSE(t->deletePropertyByMultiname(bag->atom(), Multiname(s("d"), priv), bag->vtable()));

    // in: names with bindings, own and inherited dynamic names, indexes.
    EXPECT_EQ(t->hasPropertyIn(sAtom("sum"), p->atom()), trueAtom);
    EXPECT_EQ(t->hasPropertyIn(sAtom("inherited"), bag->atom()), trueAtom);
    EXPECT_EQ(t->hasPropertyIn(sAtom("nothing"), bag->atom()), falseAtom);
    bag->setPropertyByIndex(4, trueAtom);
    EXPECT_EQ(t->hasPropertyIn(core->intToAtom(4), bag->atom()), trueAtom);
    EXPECT_EQ(t->hasPropertyIn(sAtom("4"), bag->atom()), trueAtom);
    bag->setPropertyByName(name("-1"), trueAtom);
    EXPECT_EQ(t->hasPropertyIn(core->intToAtom(-1), bag->atom()), trueAtom);
    // An index on a primitive asks its prototype alone, not the chain.
    cls("Object")->prototype()->setPropertyByIndex(2, trueAtom);
    EXPECT_EQ(t->hasPropertyIn(core->intToAtom(2), sAtom("str")), falseAtom);
    EXPECT_EQ(t->hasPropertyIn(sAtom("2"), sAtom("str")), trueAtom);
    EXPECT_EQ(raised([&] { t->hasPropertyIn(sAtom("x"), undefinedAtom); }).id, 1010);
}

TEST_F(PropertyAccessTest, BindingsWithTheirDeclarer) {
    Toplevel* t = toplevel();
    Traits* declarer = nullptr;
    const uint32_t b = t->getBindingAndDeclarer(itraits("SealedBag"), publicName("count"), &declarer);
    EXPECT_EQ(b & 7, 2u);
    EXPECT_EQ(declarer, itraits("Bag"));
    Multiname attribute = publicName("count");
    attribute.setFlags(Multiname::kAttribute);
    EXPECT_EQ(t->getBindingAndDeclarer(itraits("Bag"), attribute, &declarer), 0u);
    EXPECT_EQ(declarer, nullptr);
    EXPECT_EQ(t->getBindingAndDeclarer(nullptr, publicName("count"), &declarer), 0u);
    // Calls through a method binding, and through a dynamic property.
    ScriptObject* p = instance("Point");
    Atom argv[2] = {0, core->intToAtom(4)};
    const uint32_t sum = t->lookupBinding(itraits("Point"), publicName("sum"));
    EXPECT_EQ(t->callPropertyByBinding(p->atom(), publicName("sum"), 1, argv, p->vtable(), sum),
              core->intToAtom(5));
    EXPECT_EQ(argv[0], p->atom());
    ScriptObject* bag = instance("Bag");
    EXPECT_EQ(raised([&] {
                  t->callPropertyByBinding(bag->atom(), publicName("f"), 1, argv, bag->vtable(), 0);
              }).message,
              "Error #1006: f is not a function.");
    // The length operations go through the late-bound access.
    bag->setLength(3);
    EXPECT_EQ(bag->getPropertyByName(name("length")), core->intToAtom(3));
    bag->setPropertyByName(name("length"), core->doubleToAtom(4294967295.0));
    EXPECT_EQ(bag->getLength(), 4294967295u);
    EXPECT_EQ(raised([&] { p->getLength(); }).id, 1069);
}

} // namespace
} // namespace qvmplus
