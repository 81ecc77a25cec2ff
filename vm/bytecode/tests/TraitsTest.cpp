// Types as the reader makes them: the primary display, the secondary lists
// with their one-entry caches, resolution order and the assignment rules.
#include <gtest/gtest.h>

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"

namespace qvmplus {
namespace {

using testing::LoadedLibrary;
using Block = testing::TestBlock;

// Classes C1 … Cn, each extending the one before (C1 extends Object), and a
// script that defines them all.
std::string chainSource(int n, const std::string& extra = "", const std::string& extraDefs = "") {
    std::string s;
    std::vector<std::string> names;
    for (int i = 1; i <= n; i++) {
        names.push_back("C" + std::to_string(i));
        s += ".class @C" + std::to_string(i) + " \"C" + std::to_string(i) + "\"\n  extends \"" +
             (i == 1 ? std::string("Object") : "C" + std::to_string(i - 1)) + "\"\n.end\n";
    }
    return s + extra + testing::scriptDefining(names, extraDefs);
}

TEST(Traits, DisplayHoldsSevenLevelsBelowTheRoot) {
    LoadedLibrary lib;
    Block b(lib, chainSource(10));
    Traits* object = lib.core.builtin(QvmCore::kTraitsObject);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->supertypePosition(), 0);
    EXPECT_EQ(object->primarySupertype(0), object);
    for (int i = 1; i <= 7; i++) {
        Traits* c = b.type("C" + std::to_string(i));
        EXPECT_EQ(c->supertypePosition(), i);
        EXPECT_EQ(c->primarySupertype(uint8_t(i)), c);
        EXPECT_EQ(c->primarySupertype(0), object);
    }
    for (int i = 8; i <= 10; i++)
        EXPECT_EQ(b.type("C" + std::to_string(i))->supertypePosition(), Traits::kCachePosition);

    Traits *c3 = b.type("C3"), *c7 = b.type("C7"), *c10 = b.type("C10");
    EXPECT_TRUE(c10->isSubtypeOf(c3));
    EXPECT_TRUE(c10->isSubtypeOf(c7));
    EXPECT_TRUE(c7->isSubtypeOf(object));
    EXPECT_FALSE(c3->isSubtypeOf(c7));
    EXPECT_TRUE(c3->isSubtypeOf(nullptr));
    // Display answers never scan.
    EXPECT_EQ(c10->secondaryScans(), 0u);
    EXPECT_EQ(c3->secondaryScans(), 0u);
}

TEST(Traits, DeepClassesThroughTheSecondaryListAndCaches) {
    LoadedLibrary lib;
    Block b(lib, chainSource(11));
    Traits *c8 = b.type("C8"), *c9 = b.type("C9"), *c11 = b.type("C11"), *c7 = b.type("C7");

    // Each deep type's first subtype put it in front of the list they share.
    Traits* c10 = b.type("C10");
    EXPECT_EQ(c8->secondarySupertypes(), (std::vector<Traits*>{c8, nullptr}));
    EXPECT_EQ(c9->secondarySupertypes(), (std::vector<Traits*>{c9, c8, nullptr}));
    EXPECT_EQ(c11->secondarySupertypes(), (std::vector<Traits*>{c10, c9, c8, nullptr}));

    EXPECT_TRUE(c11->isSubtypeOf(c8));
    EXPECT_EQ(c11->secondaryScans(), 1u);
    EXPECT_EQ(c11->positiveCache(), c8);
    EXPECT_TRUE(c11->isSubtypeOf(c8));
    EXPECT_EQ(c11->secondaryScans(), 1u) << "a repeat is served by the positive cache";

    // A type at the cache position is a subtype of itself without a scan.
    EXPECT_TRUE(c8->isSubtypeOf(c8));
    EXPECT_EQ(c8->secondaryScans(), 0u);

    EXPECT_FALSE(c7->isSubtypeOf(c9));
    EXPECT_EQ(c7->secondaryScans(), 1u);
    EXPECT_EQ(c7->negativeCache(), c9);
    EXPECT_FALSE(c7->isSubtypeOf(c9));
    EXPECT_EQ(c7->secondaryScans(), 1u) << "a repeat is served by the negative cache";
}

const char* kInterfaces = R"(
.method @ia
.end
.method @ib
.end
.method @ic
.end
.class @IA "IA"
  flags interface
  iinit @ia
.end
.class @IB "IB"
  flags interface
  implements "IA"
  iinit @ib
.end
.class @IC "IC"
  flags interface
  iinit @ic
.end
.class @X "X"
  extends "C2"
  implements "IB"
.end
.class @Y "Y"
  extends "X"
.end
)";
const char* kInterfaceDefs = R"(  class "IA" id 20 @IA
  class "IB" id 21 @IB
  class "IC" id 22 @IC
  class "X" id 23 @X
  class "Y" id 24 @Y
)";

TEST(Traits, InterfacesThroughTheSecondaryListAndCaches) {
    LoadedLibrary lib;
    Block b(lib, chainSource(2, kInterfaces, kInterfaceDefs));
    Traits *ia = b.type("IA"), *ib = b.type("IB"), *ic = b.type("IC"), *x = b.type("X"), *y = b.type("Y");
    ASSERT_TRUE(ia && ib && ic && x && y);

    // A root interface: display entry 0 itself, found through the caches.
    EXPECT_EQ(ia->supertypePosition(), Traits::kCachePosition);
    EXPECT_EQ(ia->primarySupertype(0), ia);
    EXPECT_TRUE(ia->isSubtypeOf(ia));
    EXPECT_TRUE(ib->isSubtypeOf(ia));
    EXPECT_TRUE(x->flags & Traits::kHasNewInterfaces);
    EXPECT_FALSE(y->flags & Traits::kHasNewInterfaces);
    // X collects IB and, transitively, IA; Y shares X's list.
    EXPECT_EQ(x->secondarySupertypes(), (std::vector<Traits*>{ib, ia, nullptr}));
    EXPECT_EQ(&y->secondarySupertypes(), &x->secondarySupertypes());

    EXPECT_TRUE(y->isSubtypeOf(ia));
    EXPECT_TRUE(y->isSubtypeOf(ia));
    EXPECT_EQ(y->secondaryScans(), 1u);
    EXPECT_FALSE(y->isSubtypeOf(ic));
    EXPECT_FALSE(y->isSubtypeOf(ic));
    EXPECT_EQ(y->secondaryScans(), 2u);
    // A success for another type replaces the positive cache and keeps the negative one.
    EXPECT_TRUE(y->isSubtypeOf(ib));
    EXPECT_EQ(y->positiveCache(), ib);
    EXPECT_EQ(y->negativeCache(), ic);
    EXPECT_FALSE(ia->isSubtypeOf(ib));
    EXPECT_FALSE(b.type("C2")->isSubtypeOf(ia));
}

TEST(Traits, ResolutionResolvesSupertypesFirst) {
    LoadedLibrary lib;
    Block b(lib, chainSource(10, kInterfaces, kInterfaceDefs));
    Traits *y = b.type("Y"), *c10 = b.type("C10");
    EXPECT_FALSE(y->isResolved());
    y->resolveWithSupertypes(nullptr);
    for (const char* n : {"IA", "IB", "X", "Y", "C1", "C2"}) EXPECT_TRUE(b.type(n)->isResolved()) << n;
    EXPECT_TRUE(lib.core.builtin(QvmCore::kTraitsObject)->isResolved());
    EXPECT_FALSE(b.type("IC")->isResolved());
    EXPECT_FALSE(b.type("C3")->isResolved());
    c10->resolveWithSupertypes(nullptr);
    for (int i = 1; i <= 10; i++) EXPECT_TRUE(b.type("C" + std::to_string(i))->isResolved()) << i;
}

TEST(Traits, MachineRepresentationAndAssignment) {
    LoadedLibrary lib;
    Block b(lib, chainSource(2));
    Traits *object = lib.core.builtin(QvmCore::kTraitsObject), *c1 = b.type("C1"), *c2 = b.type("C2");
    Traits* number = lib.core.builtin(QvmCore::kTraitsNumber);
    ASSERT_TRUE(number && number->builtinType == 12);
    EXPECT_TRUE(Traits::sameMachineRepresentation(nullptr, object));
    EXPECT_TRUE(Traits::sameMachineRepresentation(c1, c2));
    EXPECT_FALSE(Traits::sameMachineRepresentation(nullptr, c1));
    EXPECT_FALSE(Traits::sameMachineRepresentation(number, c1));
    EXPECT_FALSE(Traits::sameMachineRepresentation(number, object));

    EXPECT_TRUE(Traits::canHoldValueOf(nullptr, object));
    EXPECT_TRUE(Traits::canHoldValueOf(c1, c2));
    EXPECT_FALSE(Traits::canHoldValueOf(c2, c1));
    EXPECT_FALSE(Traits::canHoldValueOf(object, number));
    EXPECT_TRUE(Traits::canHoldValueOf(number, number));
}

} // namespace
} // namespace qvmplus
