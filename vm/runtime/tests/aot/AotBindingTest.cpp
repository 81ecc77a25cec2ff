// Binding a compiled block: natives to their table entries, compiled methods
// to their code and invokers, interface methods to nothing; the 24-byte
// reference and its refusals; signatures, display names and name patterns.
#include <gtest/gtest.h>

#include "vm/bytecode/MethodSignature.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/QCache.h"
#include "vm/runtime/tests/aot/AotTestSupport.h"

namespace qvmplus::aotfixture {

void aotVoid(Atom, MethodEnv*) {}
Atom aotA_n(Atom receiver, MethodEnv*) {
    return receiver;
}
uintptr_t invokeVoidOfReceiver(MethodEnv* env, int32_t, uint64_t* args) {
    aotVoid(Atom(args[0]), env);
    return undefinedAtom;
}

namespace {

using BindingTest = AotTest;

TEST_F(BindingTest, NativesCompiledMethodsAndInterfaceMethodsBindAsTheirTablesSay) {
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->isBuiltin);
    EXPECT_EQ(pool->aotInfo, &block.info);

    MethodInfo* n = method(kNative);
    EXPECT_EQ(n->entry(), reinterpret_cast<const void*>(&aotA_n));
    EXPECT_EQ(n->entryKind(), 0u);
    EXPECT_EQ(n->thunk(), &invokeAtomOfReceiver);
    EXPECT_FALSE(n->has(MethodInfo::kHasCompiledCode));

    // Each compiled method binds to its function and invoker themselves, so
    // a wrong base or encoding of the table's offsets shows here.
    const struct {
        Method m;
        const void* code;
        NativeCallProc invoker;
    } compiled[] = {
        {kAInit, reinterpret_cast<const void*>(&aotVoid), &invokeVoidOfReceiver},
        {kACinit, reinterpret_cast<const void*>(&aotVoid), &invokeVoidOfReceiver},
        {kGetX, reinterpret_cast<const void*>(&aotVoid), &invokeVoidOfReceiver},
        {kD1, reinterpret_cast<const void*>(&aotA_d1), &invokeAtomOfReceiver},
        {kD2, reinterpret_cast<const void*>(&aotA_d2), &invokeAtomOfReceiver},
        {kD3, reinterpret_cast<const void*>(&aotA_d3), &invokeAtomOfReceiver},
        {kD4, reinterpret_cast<const void*>(&aotA_d4), &invokeAtomOfReceiver},
        {kMain, reinterpret_cast<const void*>(&aotVoid), &invokeVoidOfReceiver},
    };
    for (const auto& e : compiled) {
        SCOPED_TRACE(e.m);
        MethodInfo* c = method(e.m);
        EXPECT_TRUE(c->has(MethodInfo::kHasCompiledCode));
        EXPECT_TRUE(c->has(MethodInfo::kNative));
        EXPECT_FALSE(c->has(MethodInfo::kNoNativeBinding));
        EXPECT_EQ(c->entry(), e.code);
        EXPECT_EQ(c->thunk(), e.invoker);
    }
    for (Method m : {kInterfaceM, kInterfaceInit}) {
        SCOPED_TRACE(m);
        MethodInfo* i = method(m);
        EXPECT_FALSE(i->has(MethodInfo::kHasCompiledCode));
        EXPECT_FALSE(i->has(MethodInfo::kNative));
        EXPECT_EQ(i->entry(), nullptr);
        EXPECT_EQ(i->thunk(), nullptr);
    }

    // A's native class entry: its flags on the two types, the instance size
    // from the base (the entry gives none).
    Traits* a = typeA();
    Traits* aClass = pool->classes[1];
    EXPECT_EQ(aClass->nativeClass, &block.classes[0]);
    EXPECT_TRUE(aClass->flags & Traits::kCustomConstruct);
    EXPECT_TRUE(a->flags & Traits::kRestrictedInheritance);
    EXPECT_FALSE(a->flags & Traits::kAbstractBase);
    EXPECT_EQ(a->nativeSize(), a->base()->nativeSize());
}

TEST_F(BindingTest, AWrongNativeTableIsRefusedWhole) {
    AotNativeMethod outside[2] = {{nullptr, 0, nullptr, int32_t(kMethodCount)}, {}};
    BlockNativeInfo binding(core, nullptr, &block.info, kMethodCount, 0);
    EXPECT_FALSE(binding.indexNativeMethods(outside));
    EXPECT_EQ(binding.nativeMethod(kNative), nullptr);
    NativeClassEntry classes[2] = {{nullptr, 5}, {}};
    EXPECT_FALSE(binding.indexNativeClasses(classes));
}

// The application's form: a block without natives named by its digest.
TEST_F(BindingTest, TheReferenceLoadsTheCompiledBlockAndEverythingElseIsRefused) {
    std::vector<uint8_t> app =
        qasm::Assembler::assemble(".method @main\n.end\n.script\n  init @main\n.end\n", "app");
    AotMethodCode mainCode[1] = {{reinterpret_cast<const void*>(&aotVoid), &invokeVoidOfReceiver}};
    AotBlockInfo info;
    info.digest = qbc::blockDigest(app.data(), app.size());
    info.bytecode = app.data();
    info.bytecodeLength = app.size();
    info.methodCode = mainCode;
    core->aotBlocks.push_back(&info);
    core->aotBlocks.push_back(&block.info);

    auto load = [&](const std::vector<uint8_t>& bytes) {
        return QbcReader::readBlock(core, ScriptBuffer::copyOf(bytes.data(), bytes.size()), nullptr,
                                    Domain::create(core, library.builtinDomain), nullptr, 10);
    };
    const AotBlockReference::Bytes r = AotBlockReference::of(info.digest);
    const std::vector<uint8_t> reference(r.begin(), r.end());
    PoolObject* loaded = load(reference);
    EXPECT_EQ(loaded->aotInfo, &info);
    EXPECT_EQ(loaded->buffer().data, app.data());
    EXPECT_FALSE(loaded->isBuiltin);
    EXPECT_TRUE(loaded->methods[0]->has(MethodInfo::kHasCompiledCode));

    std::vector<uint8_t> wrongDigest = reference;
    wrongDigest[23] ^= 1;
    std::vector<uint8_t> longer = reference;
    longer.push_back(0);
    std::vector<uint8_t> wrongVersion = reference;
    wrongVersion[0] = 0x10;
    wrongVersion[2] = 0x2E; // 46.16, a real version, but not a reference
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int error;
    } cases[] = {
        {"3 bytes", {0, 0, 0}, 1107},
        {"25 bytes", longer, 1107},
        {"wrong digest", wrongDigest, 1107},
        {"24 bytes of version 46.16", wrongVersion, 1107},
        {"a whole block without binding record", app, 1107},
        {"major 48 minor 16", {0x10, 0, 0x30, 0}, 1042},
        // A reference to a block with a native method: loaded code has none.
        {"a block with natives", block.reference(), 1079},
    };
    const int32_t methodsBefore = core->methodCount;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(testing::errorOf([&] { load(c.bytes); }), c.error);
    }
    EXPECT_EQ(core->methodCount, methodsBefore); // a refusal leaves nothing behind
    try {
        load({0x10, 0, 0x30, 0});
    } catch (const VerifyError& e) {
        EXPECT_NE(std::string(e.what()).find("major_version=48 minor_version=16"), std::string::npos)
            << e.what();
    }
}

// The sequences of a VM core: one library over the builtin domain, a second
// one in a domain over it inside a pseudo call-stack entry, then the
// application by its reference.
TEST_F(BindingTest, LibrariesBindInSequenceAndTheApplicationByItsReference) {
    Block second;
    static const char* const kPackages[] = {"lib.versioned", nullptr};
    const AotLibraryBlock library2{&second.info, kPackages, second.natives, second.classes, kMethodCount, 2};
    Domain* over = Domain::create(core, pool->domain.get());
    PoolObject* player = BlockNativeInfo::bindLibrary(core, library2, over, "[playerglobal.qbc]");
    EXPECT_TRUE(player->isBuiltin);
    EXPECT_EQ(player->methods[kNative]->entry(), reinterpret_cast<const void*>(&aotA_n));
    EXPECT_EQ(player->methods[kNative]->thunk(), &invokeAtomOfReceiver);
    EXPECT_EQ(core->callStack, nullptr); // the pseudo entry is left
    EXPECT_TRUE(core->isVersionedUri(library.str("lib.versioned")));

    // A table that names an index beyond the record's count binds nothing.
    Block third;
    const AotLibraryBlock bad{&third.info, nullptr, third.natives, third.classes, kNative, 2};
    EXPECT_EQ(testing::errorOf(
                  [&] { BlockNativeInfo::bindLibrary(core, bad, Domain::create(core, over), "[bad]"); }),
              1107);
    EXPECT_EQ(core->callStack, nullptr);
}

TEST_F(BindingTest, SignaturesAreBuiltOnFirstUseAndRebuiltWithTheSameAnswers) {
    MethodInfo* d1 = method(kD1);
    EXPECT_EQ(d1->signatureRef(), nullptr);
    auto answers = [&] {
        MethodSignature* s = d1->getMethodSignature();
        return std::vector<uintptr_t>{uintptr_t(s->returnType()),
                                      uintptr_t(s->receiverType()),
                                      s->paramCount(),
                                      s->optionalCount(),
                                      s->restOffset(),
                                      s->maxStack,
                                      s->localCount,
                                      s->frameSize,
                                      s->isNative,
                                      s->allowsExtraArgs};
    };
    const std::vector<uintptr_t> first = answers();
    EXPECT_EQ(first[1], uintptr_t(typeA())); // the declarer is the receiver type
    EXPECT_EQ(first[2], 0u);
    EXPECT_EQ(first[4], 8u); // the receiver's slot
    ASSERT_NE(d1->signatureRef(), nullptr);
    EXPECT_EQ(d1->getMethodSignature(), d1->getMethodSignature()); // cached

    core->signatureCache()->flush();
    testing::collectScrubbed(gc);
    testing::collectScrubbed(gc);
    EXPECT_EQ(answers(), first);
    EXPECT_NE(d1->signatureRef()->get<MethodSignature>(), nullptr);

    // A method the VM makes: returns void, an empty frame.
    MethodInfo* made = MethodInfo::makeSynthesizedInit(pool, typeA());
    MethodSignature* s = made->getMethodSignature();
    EXPECT_EQ(s->returnType(), core->builtinTraits(QvmCore::kTraitsVoid));
    EXPECT_EQ(s->receiverType(), typeA());
    EXPECT_EQ(s->maxStack, 2u);
    EXPECT_EQ(s->localCount, 1u);
}

TEST_F(BindingTest, TypedParametersOptionalValuesAndTheClosureRule) {
    MethodSignature* typed = method(kTyped)->getMethodSignature();
    EXPECT_EQ(typed->returnType(), core->builtinTraits(QvmCore::kTraitsInt));
    EXPECT_EQ(typed->receiverType(), core->builtinTraits(QvmCore::kTraitsObject)); // no declarer
    ASSERT_EQ(typed->paramCount(), 2u);
    EXPECT_EQ(typed->paramType(1), core->builtinTraits(QvmCore::kTraitsNumber));
    EXPECT_EQ(typed->requiredParamCount(), 1u);
    EXPECT_EQ(typed->optionalValue(0), intToAtom(3));
    EXPECT_EQ(typed->restOffset(), 3 * MethodSignature::kSlotSize);
    EXPECT_FALSE(typed->allowsExtraArgs);

    ReaderToplevel throwing;
    MethodInfo* fn2 = method(kFn2);
    fn2->resolveAsFunction(&throwing, nullptr);
    auto check2 = [&](MethodSignature* s) {
        EXPECT_EQ(s->optionalCount(), 2u);
        EXPECT_EQ(s->requiredParamCount(), 0u);
        EXPECT_EQ(s->optionalValue(0), undefinedAtom);
        EXPECT_EQ(s->optionalValue(1), undefinedAtom);
        EXPECT_TRUE(s->allowsExtraArgs);
    };
    check2(fn2->getMethodSignature());
    EXPECT_EQ(fn2->optionalCount(), 2u);
    // Rebuilt without a toplevel: the same answers.
    check2(fn2->buildSignature(nullptr));

    MethodInfo* fn0 = method(kFn0);
    fn0->resolveAsFunction(&throwing, nullptr);
    EXPECT_TRUE(fn0->getMethodSignature()->allowsExtraArgs);
    EXPECT_EQ(fn0->getMethodSignature()->optionalCount(), 0u);

    // A method of a class is no function closure.
    EXPECT_EQ(testing::errorOf([&] { method(kD1)->resolveAsFunction(&throwing, nullptr); }), 1107);
}

TEST_F(BindingTest, DisplayNames) {
    auto name = [](MethodInfo* m) { return PoolObject::textOf(m->name()); };
    EXPECT_EQ(name(method(kACinit)), "A$cinit");
    EXPECT_EQ(name(method(kAInit)), "A");
    EXPECT_EQ(name(method(kGetX)), "A/get x");
    EXPECT_EQ(name(method(kD1)), "A/d1");
    EXPECT_EQ(name(method(kMain)), "global$init");
    EXPECT_EQ(PoolObject::textOf(method(kD1)->buildName(nullptr, false)), "d1");
    core->settings.keepMethodNames = 0;
    EXPECT_EQ(name(method(kD1)), "MethodInfo-" + std::to_string(int(kD1)));
    EXPECT_TRUE(method(kACinit)->isTraitsInit());
    EXPECT_FALSE(method(kD1)->isTraitsInit());
}

TEST_F(BindingTest, ASecondDeclarerIsRefusedAndTheFirstStays) {
    MethodInfo* d1 = method(kD1);
    library.console().clear();
    core->settings.verboseFlags = VMSettings::kVerboseParse | VMSettings::kVerboseBuiltins;
    EXPECT_TRUE(d1->setDeclaringTraits(typeA())); // the same one again
    EXPECT_FALSE(d1->setDeclaringTraits(pool->classes[1]));
    core->settings.verboseFlags = 0;
    EXPECT_EQ(d1->declaringTraits(), typeA());
    EXPECT_NE(library.console().find("WARNING: method A/d1 was already bound to A\n"), std::string::npos)
        << library.console();
}

TEST_F(BindingTest, MultinamePatterns) {
    String* x = library.str("x");
    String* y = library.str("y");
    Namespace* pub = core->internNamespace(library.str(""), Namespace::kPublic, 0);
    Namespace* lib = core->internNamespace(library.str("lib"), Namespace::kPublic, 0);
    Namespace* libPrivate = Namespace::create(gc, undefinedAtom, library.str("lib"), Namespace::kPrivate, 0);
    Multiname anyName;
    Multiname anyAttribute;
    anyAttribute.setFlags(Multiname::kAttribute);
    Multiname xAnyNs(x, nullptr, true);
    Multiname xPub(x, pub, true);
    Multiname xLib(x, lib, true);
    Multiname xLibPrivate(x, libPrivate, true);
    Multiname yLib(y, lib, true);
    Multiname xAttrLib(x, lib, true);
    xAttrLib.setFlags(xAttrLib.flags() | Multiname::kAttribute);
    NamespaceSet* set = NamespaceSet::create(gc, 2);
    set->setNs(0, pub);
    set->setNs(1, lib);
    Multiname xSet(x, set);

    const struct {
        const char* what;
        const Multiname* pattern;
        const Multiname* name;
        bool matches;
    } cases[] = {
        {"any name, any attribute kind equal", &anyName, &xLib, true},
        {"any name, no name given", &anyName, nullptr, true},
        {"any name is no attribute", &anyName, &xAttrLib, false},
        {"any attribute", &anyAttribute, &xAttrLib, true},
        {"same name, any namespace", &xAnyNs, &xLib, true},
        {"other name", &xAnyNs, &yLib, false},
        {"a name needs one", &xLib, nullptr, false},
        {"same namespace", &xLib, &xLib, true},
        {"other URI", &xPub, &xLib, false},
        {"same URI, other kind", &xLibPrivate, &xLib, false},
        {"in the pattern's set", &xSet, &xLib, true},
        {"not in the pattern's set", &xSet, &xLibPrivate, false},
        {"the name's first namespace of its set", &xLib, &xSet, false},
        {"the set's first is public", &xPub, &xSet, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Multiname::matches(c.pattern, c.name), c.matches);
    }
}

} // namespace
} // namespace qvmplus::aotfixture
