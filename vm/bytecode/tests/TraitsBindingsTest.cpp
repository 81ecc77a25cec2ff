// Bindings built from assembled classes: slot numbering and layout by
// storage kind, dispatch ids shared by accessor pairs, inherited bindings
// first, and the override, interface and corrupt-data errors.
#include <gtest/gtest.h>

#include <functional>

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"

namespace qvmplus {
namespace {

using testing::LoadedLibrary;

// Methods @m0 … @m7 with bodies and @m8, @m9 without (for interfaces), the
// given classes, and a script defining the classes named in defs.
std::string source(const std::string& classes, const std::vector<std::string>& defs) {
    std::string s;
    for (int i = 0; i < 8; i++) s += ".method @m" + std::to_string(i) + "\n  .body\n    returnvoid\n.end\n";
    s += ".method @m8\n.end\n.method @m9\n.end\n";
    return s + classes + testing::scriptDefining(defs);
}

using Block = testing::TestBlock;
using testing::errorOf;

const char* kAB = R"(
.class @A "A"
  extends "Object"
  slot "n" : "Number"
  slot "i" : "int"
  slot "o"
  getter "x" @m1
  setter "x" @m2
  method "m" @m3
.end
.class @B "B"
  extends "A"
  flags sealed
  slot "j" : "int"
  setter "x" override @m4
  method "m" override @m5
  method "q" @m6
.end
)";

TEST(TraitsBindings, DispatchIdsAndSlotsInheritedFirst) {
    LoadedLibrary lib;
    Block blk(lib, source(kAB, {"A", "B"}));
    Traits *a = blk.type("A"), *b = blk.type("B");
    ReaderToplevel top;
    b->resolveWithSupertypes(&top);
    TraitsBindings *ab = a->getBindings(), *bb = b->getBindings();
    auto pub = blk.pub();

    EXPECT_EQ(ab->find(testing::nameOf("n"), pub), 0u * 8 + binding::kVarSlot);
    EXPECT_EQ(ab->find(testing::nameOf("i"), pub), 1u * 8 + binding::kVarSlot);
    EXPECT_EQ(ab->find(testing::nameOf("o"), pub), 2u * 8 + binding::kVarSlot);
    // The getter and setter share one binding: getter at id 0, setter at 1.
    EXPECT_EQ(ab->find(testing::nameOf("x"), pub), 0u * 8 + binding::kGetSet);
    EXPECT_EQ(ab->find(testing::nameOf("m"), pub), 2u * 8 + binding::kMethod);
    EXPECT_EQ(ab->methodCount, 3u);

    // B: its slot after A's, the overrides keep A's ids, the new method next.
    EXPECT_EQ(bb->find(testing::nameOf("j"), pub), 3u * 8 + binding::kVarSlot);
    EXPECT_EQ(bb->find(testing::nameOf("x"), pub), 0u * 8 + binding::kGetSet)
        << "a setter alone keeps kind 7";
    EXPECT_EQ(bb->find(testing::nameOf("m"), pub), 2u * 8 + binding::kMethod);
    EXPECT_EQ(bb->find(testing::nameOf("q"), pub), 3u * 8 + binding::kMethod);
    EXPECT_EQ(bb->lookupThroughBases(testing::nameOf("n"), pub), 0u * 8 + binding::kVarSlot);
    EXPECT_EQ(bb->slotCount, 4u);
    ASSERT_EQ(bb->methods.size(), 4u);
    auto& methods = blk.pool->methods;
    EXPECT_EQ(bb->methods[0], methods[1]) << "the inherited getter";
    EXPECT_EQ(bb->methods[1], methods[4]);
    EXPECT_EQ(bb->methods[2], methods[5]);
    EXPECT_EQ(bb->methods[3], methods[6]);
    EXPECT_EQ(ab->methods[1], methods[2]);

    // Layout: A's slots start where Object keeps its table; 32-bit values
    // first, then pointer-sized references (aligned), then doubles.
    Traits* object = lib.core.builtin(QvmCore::kTraitsObject);
    ASSERT_TRUE(object->isResolved());
    const uint32_t ptr = sizeof(void*);
    uint32_t start = object->hashTableOffset;
    ASSERT_NE(start, 0u);
    auto off = [](TraitsBindings* t, int i) { return t->slots[size_t(i)].offset(); };
    EXPECT_EQ(off(ab, 1), start); // i: int
    EXPECT_EQ(bb->slots[1].storage(), SlotStorage::kInt);
    uint32_t ref = (start + 4 + ptr - 1) / ptr * ptr;
    EXPECT_EQ(off(ab, 2), ref); // o: atom
    EXPECT_EQ(ab->slots[2].storage(), SlotStorage::kAtom);
    EXPECT_EQ(off(ab, 0), ref + ptr); // n: double
    EXPECT_EQ(ab->slots[0].storage(), SlotStorage::kDouble);
    EXPECT_EQ(a->totalSize, a->hashTableOffset + Traits::kInlineTableSize) << "A is dynamic";
    EXPECT_EQ(a->hashTableOffset, ref + ptr + 8);
    // B's own slot takes the place of A's table; B, sealed, still gets a
    // table because its base has one and is no root.
    EXPECT_EQ(off(bb, 3), a->hashTableOffset);
    for (int i = 0; i < 3; i++) EXPECT_EQ(bb->slots[size_t(i)].word, ab->slots[size_t(i)].word);
    EXPECT_NE(b->hashTableOffset, 0u);
    EXPECT_GE(b->hashTableOffset, off(bb, 3) + 4);
}

struct ErrorCase {
    const char* what;
    const char* classes;
    std::vector<std::string> defs;
    const char* checked; // the type resolved
    bool resolve;        // the error comes from resolution, not from loading
    int error;
};

TEST(TraitsBindings, OverrideAndEntryErrors) {
    const ErrorCase cases[] = {
        {"a method reusing a base method's name without override",
         R"(
.class @P "P"
  extends "Object"
  method "f" @m1
.end
.class @Q "Q"
  extends "P"
  method "f" @m2
.end
)",
         {"P", "Q"},
         "Q",
         false,
         1053},
        {"override of nothing",
         R"(
.class @P "P"
  extends "Object"
  method "f" override @m1
.end
)",
         {"P"},
         "P",
         false,
         1053},
        {"overriding a setter-only accessor with a getter marked override",
         R"(
.class @P "P"
  extends "Object"
  setter "x" @m1
.end
.class @Q "Q"
  extends "P"
  getter "x" override @m2
.end
)",
         {"P", "Q"},
         "Q",
         false,
         1053},
        {"overriding a setter without the attribute",
         R"(
.class @P "P"
  extends "Object"
  setter "x" @m1
.end
.class @Q "Q"
  extends "P"
  setter "x" @m2
.end
)",
         {"P", "Q"},
         "Q",
         false,
         1053},
        {"a method where the base has a slot",
         R"(
.class @P "P"
  extends "Object"
  slot "x"
.end
.class @Q "Q"
  extends "P"
  method "x" override @m2
.end
)",
         {"P", "Q"},
         "Q",
         false,
         1053},
        {"a getter meeting a method of the same class",
         R"(
.class @P "P"
  extends "Object"
  method "x" @m1
  getter "x" @m2
.end
)",
         {"P"},
         "P",
         false,
         1107},
        {"two slots of one name",
         R"(
.class @P "P"
  extends "Object"
  slot "x"
  slot "x"
.end
)",
         {"P"},
         "P",
         false,
         1107},
        {"a declared slot id beyond the entries",
         R"(
.class @P "P"
  extends "Object"
  slot "x" id 5
.end
)",
         {"P"},
         "P",
         false,
         1107},
        {"a slot in an interface",
         R"(
.class @I "I"
  flags interface
  iinit @m9
  slot "x"
.end
)",
         {"I"},
         "I",
         false,
         1057},
        {"an override of a final method",
         R"(
.class @P "P"
  extends "Object"
  method "f" final @m1
.end
.class @Q "Q"
  extends "P"
  method "f" override @m2
.end
)",
         {"P", "Q"},
         "Q",
         true,
         1053},
        {"an interface method the class lacks",
         R"(
.class @I "I"
  flags interface
  iinit @m9
  method "g" @m8
.end
.class @P "P"
  extends "Object"
  implements "I"
  getter "g" @m1
.end
)",
         {"I", "P"},
         "P",
         true,
         1053},
    };
    for (const ErrorCase& c : cases) {
        // Binding errors surface while the block loads; override-signature
        // and interface errors when the type is resolved.
        LoadedLibrary lib;
        std::unique_ptr<Block> blk;
        ReaderToplevel top;
        int got = errorOf([&] {
            blk = std::make_unique<Block>(lib, source(c.classes, c.defs));
            if (c.resolve) blk->type(c.checked)->resolveWithSupertypes(&top);
        });
        EXPECT_EQ(got, c.error) << c.what;
        EXPECT_EQ(!blk, !c.resolve) << c.what;
        if (c.resolve) {
            // Without a toplevel the checks are skipped and resolution goes on.
            Traits* t = blk->type(c.checked);
            EXPECT_EQ(errorOf([&] { t->resolveWithSupertypes(nullptr); }), 0) << c.what;
            EXPECT_TRUE(t->isResolved()) << c.what;
        }
    }
}

TEST(TraitsBindings, InterfaceSatisfiedAndLegalAccessorOverride) {
    LoadedLibrary lib;
    Block blk(lib, source(R"(
.class @I "I"
  flags interface
  iinit @m9
  method "g" @m8
.end
.class @P "P"
  extends "Object"
  implements "I"
  method "g" @m1
  setter "x" @m2
.end
.class @Q "Q"
  extends "P"
  getter "x" @m3
.end
)",
                          {"I", "P", "Q"}));
    ReaderToplevel top;
    Traits* q = blk.type("Q");
    EXPECT_EQ(errorOf([&] { q->resolveWithSupertypes(&top); }), 0);
    EXPECT_TRUE(q->isResolved());
    // A getter over a setter-only base accessor: kind 7 at the base's id.
    EXPECT_EQ(q->getBindings()->find(testing::nameOf("x"), blk.pub()), 1u * 8 + binding::kGetSet);
}

TEST(TraitsBindings, AmbiguousNamespaceSetLookup) {
    LoadedLibrary lib;
    Block blk(lib, source(R"(
.class @P "P"
  extends "Object"
  slot qname(package "one", "x")
  slot qname(package "two", "x")
  slot qname(package "one", "y")
.end
)",
                          {"P"}));
    TraitsBindings* b = blk.type("P")->getBindings();
    auto& core = *blk.pool->core();
    NamespaceSet* set = NamespaceSet::create(core.gc(), 2);
    set->setNs(0, lib.core.ns("one"));
    set->setNs(1, lib.core.ns("two"));
    EXPECT_EQ(b->lookupNsSetThroughBases(testing::nameOf("x"), set), binding::kAmbiguous);
    EXPECT_EQ(b->lookupNsSetThroughBases(testing::nameOf("y"), set), 2u * 8 + binding::kVarSlot);
    EXPECT_EQ(b->lookupNsSetThroughBases(testing::nameOf("z"), set), 0u);
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

TEST(TraitsMetadata, PositionsBySlotAndDispatchIdThroughBases) {
    LoadedLibrary lib;
    Block blk(lib, ".metadata @md \"Tag\"\n" + source(R"(
.class @P "P"
  extends "Object"
  slot "a" metadata @md
  slot "b"
  getter "x" @m1
  setter "x" @m2 metadata @md
.end
.class @Q "Q"
  extends "P"
  method "f" @m3 metadata @md
.end
)",
                                                      {"P", "Q"}));
    Traits *p = blk.type("P"), *q = blk.type("Q");
    q->resolveWithSupertypes(nullptr);
    TraitsMetadata* md = q->getMetadata();
    ASSERT_NE(md, nullptr);
    PoolObject* pool = nullptr;
    uint32_t slotA = md->slotMetadataPosition(0, &pool);
    EXPECT_NE(slotA, 0u);
    EXPECT_EQ(pool, blk.pool);
    EXPECT_EQ(md->slotMetadataPosition(1, &pool), 0u);
    EXPECT_EQ(pool, nullptr);
    EXPECT_EQ(md->methodMetadataPosition(0, &pool), 0u) << "the getter has none";
    uint32_t setter = md->methodMetadataPosition(1, &pool);
    EXPECT_NE(setter, 0u);
    uint32_t f = md->methodMetadataPosition(2, &pool);
    EXPECT_NE(f, 0u);
    EXPECT_EQ(p->getMetadata()->methodMetadataPosition(2, &pool), 0u) << "P has no dispatch id 2";
    // Each position is a metadata count of 1 followed by the record index.
    for (uint32_t at : {slotA, setter, f}) EXPECT_EQ(blk.pool->buffer().data[at], 1) << at;
    EXPECT_TRUE(slotA < setter && setter < f);
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

TEST(Traits, CountedSlotWordsAndNames) {
    LoadedLibrary lib;
    Block blk(lib, source(std::string(kAB) + R"(
.class @V "V$"
  extends "Object"
  slot "i" : "int"
  slot "n" : "Number"
.end
)",
                          {"A", "B", "V"}));
    Traits *a = blk.type("A"), *v = blk.type("V$");
    a->resolveWithSupertypes(nullptr);
    v->resolveWithSupertypes(nullptr);
    TraitsBindings* ab = a->getBindings();
    ASSERT_EQ(a->nativeSize(), lib.core.builtin(QvmCore::kTraitsObject)->nativeSize());
    EXPECT_TRUE(a->hasCountedSlots());
    auto word = [&](int slot) { return (ab->slots[size_t(slot)].offset() - a->nativeSize()) / 4; };
    EXPECT_TRUE(a->isCountedSlotWord(word(2))) << "the atom slot";
    EXPECT_FALSE(a->isCountedSlotWord(word(1))) << "the int slot";
    EXPECT_FALSE(a->isCountedSlotWord(word(0))) << "the Number slot";
    EXPECT_FALSE(v->hasCountedSlots()) << "value slots only";

    // A class and its instances share one qualified name; one "$" is dropped.
    Traits* aClass = nullptr;
    for (Traits* c : blk.pool->classes)
        if (c->itraits == a) aClass = c;
    ASSERT_NE(aClass, nullptr);
    EXPECT_EQ(aClass->name, lib.str("A$"));
    EXPECT_EQ(aClass->qualifiedClassName(), "A");
    EXPECT_EQ(a->qualifiedClassName(), "A");
    Traits* vClass = nullptr;
    for (Traits* c : blk.pool->classes)
        if (c->itraits == v) vClass = c;
    EXPECT_EQ(vClass->qualifiedClassName(), "V$");
}

TEST(Traits, CatchScopeHasOneSlotAfterTheNativePart) {
    LoadedLibrary lib;
    Block blk(lib, source(kAB, {"A", "B"}));
    PoolObject* pool = blk.pool;
    // A position in the block holding the multiname index of a type name.
    auto positionOf = [&](std::string_view typeName) -> uint32_t {
        const auto& mns = pool->precomputedMultinames();
        uint32_t index = 0;
        for (uint32_t i = 1; i < mns.count(); i++)
            if (mns[i].getName() && testing::text(mns[i].getName()) == typeName &&
                !mns[i].isParameterizedType())
                index = i;
        EXPECT_TRUE(index > 0 && index < 128) << typeName;
        for (uint32_t at = 8; at < pool->buffer().size; at++)
            if (pool->buffer().data[at] == index) return at;
        return 0;
    };
    ReaderToplevel top;
    Namespace* pub = blk.pub();
    Traits* num = Traits::makeCatchTraits(&top, pool, positionOf("Number"), lib.str("e"), pub);
    Traits* obj = Traits::makeCatchTraits(&top, pool, positionOf("A"), lib.str("e"), pub);
    for (Traits* t : {num, obj}) {
        EXPECT_TRUE(t->isResolved());
        EXPECT_TRUE(t->isFinal());
        TraitsBindings* b = t->getBindings();
        EXPECT_EQ(b->find(testing::nameOf("e"), pub), binding::kVarSlot);
        ASSERT_EQ(b->slotCount, 1u);
        EXPECT_EQ(b->slots[0].offset(), t->nativeSize());
        EXPECT_EQ(t->hashTableOffset, 0u);
    }
    EXPECT_EQ(num->getBindings()->slots[0].type, lib.core.builtin(QvmCore::kTraitsNumber));
    EXPECT_EQ(num->getBindings()->slotAreaSize, 8u);
    EXPECT_EQ(num->totalSize, num->nativeSize() + 8);
    EXPECT_EQ(obj->getBindings()->slots[0].storage(), SlotStorage::kObject);
    EXPECT_EQ(obj->getBindings()->slotAreaSize, uint32_t(sizeof(void*)));
    EXPECT_TRUE(obj->hasCountedSlots());
    EXPECT_FALSE(num->hasCountedSlots());
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

TEST(TraitsBindings, PublicMemberAliasedUnderTheInterfaceNamespace) {
    LoadedLibrary lib;
    Block blk(lib, source(R"(
.class @I "I"
  flags interface
  iinit @m9
  method qname(package "ifc", "g") @m8
.end
.class @P "P"
  extends "Object"
  implements "I"
  method "g" @m1
.end
.class @Q "Q"
  extends "P"
.end
)",
                          {"I", "P", "Q"}));
    ReaderToplevel top;
    Traits *p = blk.type("P"), *q = blk.type("Q");
    EXPECT_EQ(errorOf([&] { q->resolveWithSupertypes(&top); }), 0);
    Namespace* ifc = lib.core.ns("ifc");
    uint32_t g = p->getBindings()->find(testing::nameOf("g"), blk.pub());
    EXPECT_EQ(binding::kindOf(g), binding::kMethod);
    EXPECT_EQ(p->getBindings()->find(testing::nameOf("g"), ifc), g);
    EXPECT_EQ(q->getBindings()->lookupThroughBases(testing::nameOf("g"), ifc), g)
        << "inherited, not aliased again";
    EXPECT_EQ(q->getBindings()->find(testing::nameOf("g"), ifc), 0u);
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

TEST(TraitsBindings, ProtectedMemberAttributedToItsTopmostDeclarer) {
    LoadedLibrary lib;
    Block blk(lib, source(R"(
.class @A "A"
  extends "Object"
  flags protectedns
  protected protected "A"
  method qname(protected "A", "f") @m1
.end
.class @B "B"
  extends "A"
  flags protectedns
  protected protected "B"
.end
.class @C "C"
  extends "B"
  flags protectedns
  protected protected "C"
  method "h" @m2
.end
)",
                          {"A", "B", "C"}));
    Traits *a = blk.type("A"), *c = blk.type("C");
    TraitsBindings* cb = c->getBindings();
    Namespace* cp = c->protectedNamespace;
    ASSERT_NE(cp, nullptr);
    uint32_t f = a->getBindings()->find(testing::nameOf("f"), a->protectedNamespace);
    ASSERT_EQ(binding::kindOf(f), binding::kMethod);
    // The base's protected names are entered under each subclass's own protected namespace.
    EXPECT_EQ(cb->find(testing::nameOf("f"), cp), f);

    Multiname mn(lib.str("f"), cp, true);
    Traits* declarer = nullptr;
    EXPECT_EQ(cb->findWithDeclarer(mn, &declarer), f);
    EXPECT_EQ(declarer, a);

    mn.setName(lib.str("h"));
    mn.setNamespace(blk.pub());
    EXPECT_EQ(binding::kindOf(cb->findWithDeclarer(mn, &declarer)), binding::kMethod);
    EXPECT_EQ(declarer, c);

    mn.setFlags(mn.flags() | Multiname::kAttribute);
    EXPECT_EQ(cb->findWithDeclarer(mn, &declarer), 0u);
    EXPECT_EQ(declarer, nullptr);
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

TEST(TraitsBindings, DeclaredSlotIdsWithinABlockOnly) {
    LoadedLibrary lib;
    lib.core.settings.verboseFlags = VMSettings::kVerboseTraits;
    Block first(lib, source(R"(
.class @P "P"
  extends "Object"
  slot "a" : "int" id 1
  slot "c" : "int" id 3
  method "m" @m1
.end
)",
                            {"P"}));
    Traits* p = first.type("P");
    p->resolveWithSupertypes(nullptr);
    TraitsBindings* pb = p->getBindings();
    auto pub = first.pub();
    EXPECT_EQ(pb->slotCount, 3u);
    EXPECT_EQ(pb->find(testing::nameOf("c"), pub), 2u * 8 + binding::kVarSlot);
    // The undeclared slot 2 becomes a slot of type any.
    EXPECT_EQ(pb->slots[1].type, nullptr);
    EXPECT_EQ(pb->slots[1].storage(), SlotStorage::kAtom);
    EXPECT_GE(pb->slots[1].word, 16u);
    EXPECT_NE(lib.console().find("WARNING: slot 2 on P not defined by compiler.  Using *\n"),
              std::string::npos);

    // A subclass in another block: its declared id is not used.
    Block second(lib, R"(
.class @Q "Q"
  extends "P"
  slot "d" : "int" id 1
.end
)" + testing::scriptDefining({"Q"}),
                 first.domain);
    Traits* q = second.type("Q");
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(q->basesInSamePool());
    q->resolveWithSupertypes(nullptr);
    EXPECT_EQ(q->getBindings()->find(testing::nameOf("d"), pub), 3u * 8 + binding::kVarSlot);
    EXPECT_EQ(q->getBindings()->slotCount, 4u);
}

} // namespace
} // namespace qvmplus
