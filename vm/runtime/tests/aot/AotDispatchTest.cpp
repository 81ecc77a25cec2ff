// How compiled code reaches its callees: direct calls through the block
// environment the caller's core made (refused while there is none, or while
// the method's slot is empty), virtual dispatch by dispatch id, interface
// dispatch through a class's sparse run table, and entries of native
// virtual member functions.
#include <bit>

#include <gtest/gtest.h>

#include "vm/bytecode/AotBlockSlots.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/runtime/AotDispatch.h"
#include "vm/runtime/ArgTypeDescriptor.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/SparseRunTable.h"
#include "vm/runtime/tests/AotEnvSupport.h"
#include "vm/runtime/tests/aot/AotTestSupport.h"

namespace qvmplus::aotfixture {

namespace {

TEST(SparseRunTableTest, RunsCoverTheIdsFromTheSumOfTheirSkips) {
    // {3, 5, a, b, c}, {2, 10, d, e}: ids 5..7 and 15..16.
    const uint16_t table[] = {3, 5, 101, 102, 103, 2, 10, 104, 105, 0};
    const struct {
        int32_t id;
        uint32_t value;
    } cases[] = {{5, 101}, {6, 102}, {7, 103}, {15, 104}, {16, 105}, {0, 0},
                 {4, 0},   {8, 0},   {14, 0},  {17, 0},   {-1, 0},   {1000, 0}};
    for (const auto& c : cases) EXPECT_EQ(sparseRunLookup(c.id, table), c.value) << "id " << c.id;
    const uint16_t empty[] = {0};
    EXPECT_EQ(sparseRunLookup(0, empty), 0u);
}

// The method-table index (dispatch id + 1) the interface method I.m (global
// id 39) has in A: that of d1. Ids 40 and 41 are in the table with 0.
uint32_t d1Slot = 0;
uint16_t lookupTable[] = {3, 39, 0, 0, 0, 0};
uint32_t lookupOfA(uint32_t id) {
    return sparseRunLookup(int32_t(id), lookupTable);
}

class DispatchTest : public AotTest {
protected:
    void SetUp() override {
        AotTest::SetUp();
        other.emplace(library);
    }
    void TearDown() override {
        other.reset();
        AotTest::TearDown();
    }
    // The dispatch id of a method of A.
    uint32_t dispatchIdOf(Method m) {
        MethodEnv* e = envOf(m);
        for (uint32_t i = 0; i < held.vtable->methodCount(); i++)
            if (held.vtable->methodAt(i) == e) return i;
        ADD_FAILURE() << "no dispatch id for " << m;
        return 0;
    }
    // An environment of another block, as the caller.
    MethodEnv* caller() { return other->env; }

    std::optional<qvmplus::testing::AotEnv> other;
};

TEST_F(DispatchTest, ADirectCallNeedsTheBlockEnvironmentAndAFilledSlot) {
    // No environment of the fixture block yet in this core.
    EXPECT_EQ(aotBlockEnv(caller(), &block.info), nullptr);
    EXPECT_EQ(raisedErrorId([&] { aotCheckQbcEnv(caller(), nullptr); }), 2007);
    EXPECT_EQ(raisedErrorId([&] { aotDirectMethodEnv(caller(), &block.info, kD1); }), 2007);
    EXPECT_EQ(core->currentException->errorId(), 2007);

    MethodEnv* d1 = envOf(kD1);
    QbcEnv* blockEnv = aotBlockEnv(caller(), &block.info);
    ASSERT_NE(blockEnv, nullptr);
    EXPECT_EQ(aotCheckQbcEnv(caller(), blockEnv), caller());
    EXPECT_EQ(aotDirectMethodEnv(caller(), &block.info, kD1), d1);
    EXPECT_EQ(aotMethodEntry(d1, nullptr), reinterpret_cast<const void*>(&aotA_d1));

    // fn2 is a function nobody has made a closure of: its slot is empty, and
    // the call is refused rather than made through null.
    ASSERT_EQ(blockEnv->methodAt(kFn2), nullptr);
    EXPECT_EQ(raisedErrorId([&] { aotMethodEnvAt(caller(), blockEnv, kFn2); }), 2007);
    EXPECT_EQ(raisedErrorId([&] { aotMethodEnvAt(caller(), blockEnv, 100000); }), 2007);
}

TEST_F(DispatchTest, VirtualDispatchReadsTheReceiversTable) {
    const uint32_t id = dispatchIdOf(kNative);
    ScriptObject* a = ScriptObject::create(held.vtable, nullptr);
    MethodEnv* n = aotVirtualMethodEnv(caller(), a, id);
    EXPECT_EQ(n, envOf(kNative));
    // Through the entry of the native method, as compiled code calls it.
    auto entry = reinterpret_cast<Atom (*)(Atom, MethodEnv*)>(const_cast<void*>(aotMethodEntry(n, a)));
    EXPECT_EQ(entry(a->atom(), n), a->atom());
    EXPECT_EQ(aotVirtualMethodEnvOfAtom(caller(), a->atom(), id), n);

    EXPECT_EQ(raisedErrorId([&] { aotVirtualMethodEnv(caller(), nullptr, id); }), 1009);
    EXPECT_EQ(raisedErrorId([&] { aotVirtualMethodEnvOfAtom(caller(), nullObjectAtom, id); }), 1009);
    EXPECT_EQ(raisedErrorId([&] { aotVirtualMethodEnvOfAtom(caller(), undefinedAtom, id); }), 1010);
}

TEST_F(DispatchTest, InterfaceDispatchMapsGlobalIdsThroughTheClasssTable) {
    typeA()->interfaceLookup = &lookupOfA;
    d1Slot = dispatchIdOf(kD1) + 1;
    lookupTable[2] = uint16_t(d1Slot);
    ScriptObject* a = ScriptObject::create(held.vtable, nullptr);
    EXPECT_EQ(aotInterfaceMethodEnv(caller(), 39, a), envOf(kD1));
    for (uint32_t missing : {40u, 41u, 38u, 42u})
        EXPECT_EQ(raisedErrorId([&] { aotInterfaceMethodEnv(caller(), missing, a); }), 1006) << missing;
    EXPECT_EQ(raisedErrorId([&] { aotInterfaceMethodEnv(caller(), 39, nullptr); }), 1009);
}

TEST_F(DispatchTest, LateCallsOfAMethodEnvConvertTheValuesAndCheckTheCount) {
    using D = ArgTypeDescriptor;
    MethodEnv* opt = envOf(kOpt);
    ScriptObject* a = ScriptObject::create(held.vtable, nullptr);
    // opt(x:Number, y:int = 3):int has compiled code: the int 4 arrives as a
    // Number, y takes its default, and the result comes back in the form
    // each member answers in.
    const uint32_t desc = D::make({D::kObject, D::kInt});
    const uint64_t values[] = {a->atom(), uint32_t(4)};
    EXPECT_EQ(aotInvokeMethodEnv(opt, desc, values), core->intToAtom(7));
    EXPECT_EQ(aotInvokeMethodEnvBoolean(opt, desc, values), 1);
    const uint64_t minusThree[] = {a->atom(), std::bit_cast<uint64_t>(-3.0)};
    EXPECT_EQ(aotInvokeMethodEnvBoolean(opt, D::make({D::kObject, D::kNumber}), minusThree), 0);
    // The Boolean form reads any result by its truth: the native n answers
    // its receiver, an object, which is true.
    const uint64_t self[] = {a->atom()};
    EXPECT_EQ(aotInvokeMethodEnvBoolean(envOf(kNative), D::make({D::kObject}), self), 1);
    aotInvokeMethodEnvVoid(opt, desc, values);
    const uint64_t four[] = {a->atom(), 1, 2, 3};
    EXPECT_EQ(raisedErrorId([&] {
                  aotInvokeMethodEnv(opt, D::make({D::kObject, D::kInt, D::kInt, D::kInt}), four);
              }),
              1063);

    // nc(x:int) has no compiled code: its call procedure is reached only
    // after the count check, and refuses the method (1107).
    MethodEnv* nc = envOf(kNoCode);
    const uint64_t receiverOnly[] = {a->atom()};
    EXPECT_EQ(raisedErrorId([&] { aotInvokeMethodEnv(nc, D::make({D::kObject}), receiverOnly); }), 1063);
    const uint64_t one[] = {a->atom(), 1};
    EXPECT_EQ(raisedErrorId([&] { aotInvokeMethodEnv(nc, desc, one); }), 1107);
    const uint64_t two[] = {a->atom(), 1, 2};
    EXPECT_EQ(raisedErrorId([&] {
                  aotInvokeMethodEnv(nc, D::make({D::kObject, D::kInt, D::kInt}), two);
              }),
              1063);
}

TEST_F(DispatchTest, CallingAValueThatIsNotAFunctionRaises1006) {
    using D = ArgTypeDescriptor;
    envOf(kD1);
    ScriptObject* plain = ScriptObject::create(held.vtable, nullptr);
    const uint64_t values[] = {undefinedAtom, uint32_t(1)};
    const uint32_t desc = D::make({D::kAny, D::kInt});
    EXPECT_EQ(raisedErrorId([&] { aotCallValue(caller(), nullptr, desc, values); }), 1006);
    EXPECT_EQ(raisedErrorId([&] { aotCallValueAtom(caller(), core->intToAtom(5), desc, values); }), 1006);
    EXPECT_EQ(raisedErrorId([&] { aotCallValueAtom(caller(), undefinedAtom, desc, values); }), 1006);
    // An object reaches its own call operation, which refuses plain objects.
    EXPECT_EQ(raisedErrorId([&] { aotCallValue(caller(), plain, desc, values); }), 1006);
}

// A native class whose methods are C++ virtual member functions.
struct NativeBase {
    virtual ~NativeBase() = default;
    virtual Atom first(MethodEnv*) { return intToAtom(1); }
    virtual Atom second(MethodEnv*) { return intToAtom(2); }
};
struct NativeDerived : NativeBase {
    Atom second(MethodEnv*) override { return intToAtom(22); }
};

class NativeEntryTest : public DispatchTest {
protected:
    void SetUp() override {
        // A.n as a virtual member function: kind 1, the entry word the byte
        // offset of `second` in the C++ table (the slot after the two
        // destructors and `first`).
        block.natives[0].handler = AotCodeOffset(3 * sizeof(void*) | 2);
        block.natives[0].adjust = 1;
        DispatchTest::SetUp();
    }
};

TEST_F(NativeEntryTest, AVirtualMemberEntryReachesTheReceiversOwnOverride) {
    MethodEnv* n = envOf(kNative);
    ASSERT_EQ(n->method()->entryKind(), 1u);
    NativeBase base;
    NativeDerived derived;
    using Entry = Atom (*)(NativeBase*, MethodEnv*);
    auto onBase =
        reinterpret_cast<Entry>(const_cast<void*>(aotMethodEntry(n, reinterpret_cast<ScriptObject*>(&base))));
    auto onDerived = reinterpret_cast<Entry>(
        const_cast<void*>(aotMethodEntryForAtom(n, pointerAtom(&derived, kObjectType))));
    EXPECT_EQ(onBase(&base, n), intToAtom(2));
    EXPECT_EQ(onDerived(&derived, n), intToAtom(22));
}

} // namespace

} // namespace qvmplus::aotfixture
