// The reader's behaviour beyond the error rows: compiled-block references,
// registration on success only, lazy strings, namespaces, type resolution,
// default values, method names, execution policy and compiled methods.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "gc/GCRoot.h"
#include "gc/GCWeakRef.h"

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"

namespace qvmplus {
namespace {

using testing::LoadedLibrary;
using testing::text;

using Loaded = testing::TestBlock;
using testing::errorOf;

// Compiled code the reader only records (never runs): an address of the
// executable, since the method code table holds offsets within it.
const char kCode = 0;

uint32_t multinameIndex(const PoolObject& pool, std::string_view name, bool typeName = false) {
    const auto& mns = pool.precomputedMultinames();
    for (uint32_t i = 1; i < mns.count(); i++)
        if (mns[i].getName() && text(mns[i].getName()) == name && mns[i].isParameterizedType() == typeName)
            return i;
    return 0;
}

const char* kMain = R"(
.method @main
  .body
    getlocal0
    pushscope
    returnvoid
.end
)";

TEST(QbcReader, LibraryBindsBuiltinTypes) {
    LoadedLibrary lib;
    Traits* object = lib.core.builtin(QvmCore::kTraitsObject);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->name, lib.str("Object"));
    EXPECT_EQ(object->builtinType, 13);
    EXPECT_EQ(lib.core.builtin(QvmCore::kTraitsClass)->name, lib.str("Class"));
    EXPECT_EQ(lib.core.builtin(QvmCore::kTraitsVoid)->builtinType, 23);
    const std::vector<PoolObject*> pools = lib.core.livePools();
    ASSERT_EQ(pools.size(), 1u);
    EXPECT_EQ(lib.core.methodCount, int32_t(pools[0]->methods.size()));
    // Script traits register the class names in the domain.
    EXPECT_EQ(lib.builtinDomain->findType(lib.str("Function"), lib.core.publicNs(QvmCore::kApiVmInternal)),
              lib.core.builtin(QvmCore::kTraitsFunction));
}

TEST(QbcReader, FailedFirstBlockLeavesCoreUnbound) {
    testing::TestVm vm;
    testing::ReaderCore& core = vm.core();
    Domain* domain = Domain::create(&core);
    AotBlockInfo info;
    BlockNativeInfo binding(&info);
    auto bytes =
        qasm::Assembler::assemble(std::string(testing::kLibrarySource) + ".body @main\n returnvoid\n.end\n");
    EXPECT_EQ(errorOf([&] {
                  QbcReader::readBlock(&core, ScriptBuffer::inPlace(bytes.data(), bytes.size()), nullptr,
                                       domain, &binding, QvmCore::kApiVmInternal);
              }),
              1121);
    for (int32_t slot = 0; slot < QvmCore::kBuiltinTraitsCount; slot++)
        EXPECT_EQ(core.builtin(QvmCore::BuiltinTraitsSlot(slot)), nullptr) << slot;
    EXPECT_TRUE(domain->table().empty());
    EXPECT_TRUE(core.livePools().empty());
    EXPECT_EQ(core.methodCount, 0);
}

TEST(QbcReader, DefinitionsRegisteredOnlyWhenTheBlockReads) {
    LoadedLibrary lib;
    const std::string block = std::string(kMain) + R"(
.class @a "A"
  extends "Object"
.end
.script
  init @main
  class "A" id 1 @a
  slot "x" id 2 : "int"
.end
)";
    Domain* failed = Domain::create(&lib.core, lib.builtinDomain);
    auto bad = qasm::Assembler::assemble(block + ".body @main\n returnvoid\n.end\n");
    EXPECT_EQ(errorOf([&] {
                  AotBlockInfo info;
                  BlockNativeInfo binding(&info);
                  QbcReader::readBlock(&lib.core, ScriptBuffer::inPlace(bad.data(), bad.size()), nullptr,
                                       failed, &binding, 10);
              }),
              1121);
    EXPECT_TRUE(failed->table().empty());

    Loaded ok(lib, block);
    Namespace* pub = lib.core.publicNs(10);
    Traits* a = ok.domain->findType(lib.str("A"), pub);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->base(), lib.core.builtin(QvmCore::kTraitsObject));
    EXPECT_EQ(ok.domain->table().scripts.count(DefinitionTable::key(lib.str("x"), pub)), 1u);
    EXPECT_EQ(ok.domain->table().scripts.at(DefinitionTable::key(lib.str("A"), pub)),
              ok.pool->scripts[0]->init);
    EXPECT_EQ(ok.pool->classes[0]->itraits, a);
    EXPECT_EQ(ok.pool->classes[0]->name, lib.str("A$"));
}

TEST(QbcReader, CompiledBlockReference) {
    LoadedLibrary lib;
    auto bytes = qasm::Assembler::assemble(R"(
.method @main
  flags need_activation
  .body
    returnvoid
.end
.script
  init @main
.end
)");
    AotBlockInfo info;
    for (int i = 0; i < 20; i++) info.digest[i] = uint8_t(i * 7 + 1);
    info.bytecode = bytes.data();
    info.bytecodeLength = bytes.size();
    const AotMethodCode methods[] = {{&kCode, nullptr}};
    info.methodCode = methods;
    lib.core.aotBlocks.push_back(&info);

    std::vector<uint8_t> ref = testing::referenceTo(info);
    Domain* domain = Domain::create(&lib.core, lib.builtinDomain);
    auto pool = QbcReader::readBlock(&lib.core, ScriptBuffer::inPlace(ref.data(), ref.size()), nullptr,
                                     domain, nullptr, 10);
    ASSERT_EQ(pool->scripts.size(), 1u);
    EXPECT_EQ(pool->buffer().data, bytes.data()); // read in place
    EXPECT_EQ(pool->aotInfo, &info);
    MethodInfo* main = pool->methods[0];
    EXPECT_TRUE(main->has(MethodInfo::kHasCompiledCode));
    EXPECT_TRUE(main->has(MethodInfo::kNative));
    EXPECT_FALSE(main->has(MethodInfo::kNoNativeBinding));

    auto read = [&](std::vector<uint8_t> b) {
        return errorOf([&] {
            QbcReader::readBlock(&lib.core, ScriptBuffer::copyOf(b.data(), b.size()), nullptr, domain,
                                 nullptr, 10);
        });
    };
    std::vector<uint8_t> wrong = ref;
    wrong[23] ^= 1;
    EXPECT_EQ(read(wrong), 1107);
    EXPECT_EQ(read(bytes), 1107); // a full block without binding record
    std::vector<uint8_t> longer = ref;
    longer.push_back(0);
    EXPECT_EQ(read(longer), 1107);
}

TEST(QbcReader, CompiledMethodBodiesNeedActivation) {
    LoadedLibrary lib;
    const std::string text = std::string(R"(
.method @f
  flags need_activation
  .body
  .trait slot "v" id 1
    returnvoid
.end
)") + testing::scriptDefining({}, "  method \"f\" disp 1 @f\n");
    auto bytes = qasm::Assembler::assemble(text);
    AotBlockInfo info;
    const AotMethodCode both[] = {{&kCode, nullptr}, {}};
    info.methodCode = both;
    BlockNativeInfo binding(&info);
    Domain* domain = Domain::create(&lib.core, lib.builtinDomain);
    auto pool = QbcReader::readBlock(&lib.core, ScriptBuffer::inPlace(bytes.data(), bytes.size()), nullptr,
                                     domain, &binding, 10);
    ASSERT_NE(pool->methods[0]->activationTraits(), nullptr);
    EXPECT_EQ(pool->methods[0]->activationTraits()->positionKind(), Traits::kActivation);

    // main is compiled too, and its body has no NEED_ACTIVATION.
    const AotMethodCode first[] = {{&kCode, nullptr}};
    info.methodCode = first;
    Domain* other = Domain::create(&lib.core, lib.builtinDomain);
    auto plain = qasm::Assembler::assemble(testing::scriptDefining({}));
    EXPECT_EQ(errorOf([&] {
                  QbcReader::readBlock(&lib.core, ScriptBuffer::inPlace(plain.data(), plain.size()), nullptr,
                                       other, &binding, 10);
              }),
              1067);
}

TEST(QbcReader, StringsDecodeLazilyIntoInternedStrings) {
    LoadedLibrary lib;
    Loaded b(lib, std::string(".string \"h\\u{E9}llo\" \"h\\u{E9}llo\" \"unused\"\n") +
                      testing::scriptDefining({}));
    const PoolObject& pool = *b.pool;
    ASSERT_GE(pool.stringCount(), 4u);
    // Until asked for, an entry is the position of the string in the block.
    const ConstantStringContainer* table = pool.stringTable();
    EXPECT_TRUE(table->isPosition(table->entry(1)));
    String* s = pool.stringAt(1);
    EXPECT_EQ(text(s), "h\u00E9llo");
    EXPECT_FALSE(table->isPosition(table->entry(1)));
    EXPECT_EQ(pool.stringAt(1), s);
    EXPECT_TRUE(s->isInterned());
    // Equal texts are one interned String.
    EXPECT_EQ(pool.stringAt(2), s);
    EXPECT_EQ(pool.stringAt(0), lib.core.kstr_empty);
    EXPECT_TRUE(table->isPosition(table->entry(3)));
}

TEST(QbcReader, Namespaces) {
    LoadedLibrary lib;
    Loaded b(lib, std::string(R"(
.namespace private "p"
.namespace private "p"
.namespace package "a.b"
.namespace internal "a.b"
.namespace package "v\u{E296}"
.namespace internal "w\u{E297}"
.namespace namespace *
)") + testing::scriptDefining({}),
             7);
    const auto& ns = b.pool->namespaces;
    ASSERT_GE(ns.size(), 8u);
    EXPECT_NE(ns[1], ns[2]);
    EXPECT_EQ(ns[1]->uri(), lib.str("p"));
    EXPECT_EQ(ns[1]->kind(), Namespace::kPrivate);
    EXPECT_TRUE(ns[1]->isPrivate());
    EXPECT_EQ(ns[3], lib.core.ns("a.b", Namespace::kPublic, 7));
    EXPECT_EQ(ns[4]->kind(), Namespace::kPackageInternal);
    // A loaded block's public namespaces get the pool's version (number 7,
    // version 8 in series 0); the mark goes.
    EXPECT_EQ(ns[5]->uri(), lib.str("v"));
    EXPECT_EQ(ns[5]->apiVersion(), 8);
    EXPECT_EQ(ns[6]->uri(), lib.str("w"));
    EXPECT_EQ(ns[6]->apiVersion(), 3);
    EXPECT_EQ(ns[7]->uri(), lib.str("undefined"));
    // Made from the undefined value, at the running code's version number.
    EXPECT_EQ(ns[7]->apiVersion(), lib.core.currentApiVersion());
}

// A namespace's version number, from the pool or a mark, is stored as the
// version it stands for in the core's series; the running code (version 10
// here) does not see a name of a later version.
TEST(QbcReader, NamespaceVersionNumbersAreStoredAsTheSeriesMapsThem) {
    struct Case {
        int32_t series, poolVersion;
        int32_t pub, marked2, marked1, unmarked;
        bool pubVisible;
    };
    constexpr int32_t kInternal = QvmCore::kApiVmInternal;
    const Case cases[] = {
        {0, 2, 3, 3, 1, 0, true},
        {0, 12, 13, 3, 1, 0, false},
        {1, 1, kInternal, 2, kInternal, 0, false},
        {1, 2, 2, 2, kInternal, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "series " << c.series << " pool version " << c.poolVersion);
        LoadedLibrary lib(HXgc::GCConfig(), c.series);
        Loaded b(lib, std::string(R"(
.namespace package "a.b"
.namespace internal "w\u{E296}"
.namespace internal "x\u{E295}"
.namespace protected "y"
)") + testing::scriptDefining({}),
                 c.poolVersion);
        const auto& ns = b.pool->namespaces;
        ASSERT_GE(ns.size(), 5u);
        EXPECT_EQ(ns[1]->apiVersion(), c.pub);
        EXPECT_EQ(ns[1], lib.core.ns("a.b", Namespace::kPublic, c.poolVersion));
        EXPECT_EQ(ns[2]->uri(), lib.str("w"));
        EXPECT_EQ(ns[2]->apiVersion(), c.marked2);
        EXPECT_EQ(ns[3]->apiVersion(), c.marked1);
        EXPECT_EQ(ns[4]->apiVersion(), c.unmarked);
        EXPECT_EQ(lib.core.isNamespaceVisible(ns[1]), c.pubVisible);
    }
}

TEST(QbcReader, BuiltinBlocksVersionUnmarkedVersionedUris) {
    // Series 1 stores version number 1 as the VM's own version.
    for (int32_t series : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "series " << series);
        LoadedLibrary lib(HXgc::GCConfig(), series);
        static const char* const versioned[] = {"lib.v", nullptr};
        lib.core.addVersionedUris(versioned);
        auto bytes = qasm::Assembler::assemble(std::string(R"(
.namespace package "lib.v"
.namespace package "lib.plain"
.namespace package "lib.v\u{E295}"
.method @n
  flags native
.end
)") + testing::scriptDefining({}));
        AotBlockInfo info;
        testing::NativeBinding native(&info, {0});
        BlockNativeInfo& binding = native.binding;
        Domain* domain = Domain::create(&lib.core, lib.builtinDomain);
        auto pool = QbcReader::readBlock(&lib.core, ScriptBuffer::inPlace(bytes.data(), bytes.size()),
                                         nullptr, domain, &binding, 5);
        ASSERT_TRUE(pool->isBuiltin);
        EXPECT_EQ(pool->namespaces[1]->apiVersion(), QvmCore::kApiVmInternal);
        EXPECT_EQ(pool->namespaces[2]->apiVersion(), 0);
        EXPECT_EQ(pool->namespaces[3]->apiVersion(), series == 0 ? 1 : QvmCore::kApiVmInternal);
        EXPECT_EQ(pool->namespaces[3]->uri(), lib.str("lib.v"));
    }
}

TEST(QbcReader, ResolvesTypesAndVectors) {
    LoadedLibrary lib;
    Loaded b(lib, std::string(R"(
.class @c "C"
  extends "Object"
  slot "vi" id 1 : typename("Vector", "int")
  slot "vc" id 2 : typename("Vector", "C")
  slot "va" id 3 : typename("Vector", *)
.end
)") + kMain + ".script\n init @main\n class \"C\" id 1 @c\n.end\n");
    PoolObject& pool = *b.pool;
    EXPECT_EQ(pool.resolveTypeByIndex(0, nullptr, false), nullptr);
    const auto& mns = pool.precomputedMultinames();
    std::vector<Traits*> vectors;
    for (uint32_t i = 1; i < mns.count(); i++)
        if (mns[i].isParameterizedType()) vectors.push_back(pool.resolveTypeByIndex(i, nullptr, false));
    ASSERT_EQ(vectors.size(), 3u);
    EXPECT_EQ(vectors[0], lib.core.builtin(QvmCore::kTraitsVectorInt));
    ASSERT_NE(vectors[1], nullptr);
    EXPECT_EQ(vectors[1]->name, lib.str("Vector.<C>"));
    EXPECT_EQ(vectors[2], lib.core.builtin(QvmCore::kTraitsVectorObject));
    for (uint32_t i = 1; i < mns.count(); i++)
        if (mns[i].isParameterizedType() && vectors[1] == pool.resolveTypeByIndex(i, nullptr, false))
            vectors.pop_back();
    EXPECT_EQ(vectors.size(), 2u) << "Vector.<C> is made once";

    ReaderToplevel toplevel;
    uint32_t voidIndex = 0;
    Loaded v(
        lib,
        std::string(".multiname qname(package \"\", \"void\")\n.multiname qname(package \"\", \"Nope\")\n") +
            testing::scriptDefining({}));
    voidIndex = multinameIndex(*v.pool, "void");
    ASSERT_NE(voidIndex, 0u);
    EXPECT_EQ(v.pool->resolveTypeByIndex(voidIndex, &toplevel, true), lib.core.builtin(QvmCore::kTraitsVoid));
    EXPECT_EQ(errorOf([&] { v.pool->resolveTypeByIndex(voidIndex, &toplevel, false); }), 1022);
    EXPECT_EQ(errorOf([&] { v.pool->resolveTypeByIndex(multinameIndex(*v.pool, "Nope"), &toplevel, false); }),
              1014);
    EXPECT_EQ(v.pool->resolveTypeByIndex(multinameIndex(*v.pool, "Nope"), nullptr, false), nullptr);
    EXPECT_NE(lib.console().find("class not found: Nope"), std::string::npos);
}

TEST(QbcReader, AmbiguousNameInSet) {
    LoadedLibrary lib;
    Loaded b(lib, std::string(R"(
.class @a qname(package "x", "T")
  extends "Object"
.end
.class @b qname(package "y", "T")
  extends "Object"
.end
.multiname multiname("T", [package "x", package "y"])
)") + testing::scriptDefining({}));
    ReaderToplevel toplevel;
    uint32_t i = 0;
    const auto& mns = b.pool->precomputedMultinames();
    for (uint32_t k = 1; k < mns.count(); k++)
        if (mns[k].isNsset()) i = k;
    ASSERT_NE(i, 0u);
    EXPECT_EQ(b.pool->resolveTypeByIndex(i, nullptr, false), PoolObject::kAmbiguous);
    try {
        b.pool->resolveTypeByIndex(i, &toplevel, false);
        ADD_FAILURE();
    } catch (const VerifyError& e) {
        EXPECT_EQ(e.id(), 1008);
        EXPECT_EQ(e.errorClass(), VerifyError::kReferenceError);
    }
}

TEST(QbcReader, DefaultValues) {
    LoadedLibrary lib;
    Loaded b(lib, std::string(".double 1.5\n.int 268435456\n.string \"s\"\n") + testing::scriptDefining({}));
    PoolObject& pool = *b.pool;
    ReaderToplevel toplevel;
    Traits* number = lib.core.builtin(QvmCore::kTraitsNumber);
    Traits* intType = lib.core.builtin(QvmCore::kTraitsInt);
    Traits* function = lib.core.builtin(QvmCore::kTraitsFunction);
    EXPECT_EQ(pool.legalDefaultValue(&toplevel, 0, 0, number), lib.core.nanAtom());
    EXPECT_EQ(pool.legalDefaultValue(&toplevel, 0, 0, nullptr), undefinedAtom);
    EXPECT_EQ(pool.legalDefaultValue(&toplevel, 0, 0, intType), intToAtom(0));
    // 2^28 needs a box; the same box comes back the next time.
    const Atom big = pool.legalDefaultValue(&toplevel, 1, 0x03, intType);
    ASSERT_TRUE(atomIsDouble(big));
    EXPECT_EQ(atomGetDouble(big), 268435456.0);
    EXPECT_EQ(pool.legalDefaultValue(&toplevel, 1, 0x03, intType), big);
    EXPECT_EQ(errorOf([&] { pool.legalDefaultValue(&toplevel, 1, 0x06, intType); }), 1102);
    EXPECT_EQ(atomGetDouble(pool.legalDefaultValue(&toplevel, 1, 0x06, number)), 1.5);
    EXPECT_EQ(pool.legalDefaultValue(&toplevel, 0x0C, 0x0C, function), nullObjectAtom);
    EXPECT_EQ(errorOf([&] { pool.legalDefaultValue(&toplevel, 1, 0x01, function); }), 1102);
    const Atom s = pool.legalDefaultValue(&toplevel, 1, 0x01, nullptr);
    ASSERT_TRUE(atomIsString(s));
    EXPECT_EQ(text(static_cast<String*>(atomPtr(s))), "s");
    EXPECT_EQ(errorOf([&] { pool.legalDefaultValue(&toplevel, 1, 0x02, nullptr); }), 1107);
    EXPECT_EQ(errorOf([&] { pool.legalDefaultValue(&toplevel, 99, 0x03, nullptr); }), 1032);
    EXPECT_EQ(pool.legalDefaultValue(nullptr, 99, 0x03, nullptr), undefinedAtom);
}

TEST(QbcReader, MethodNamesAndExecPolicy) {
    LoadedLibrary lib;
    lib.core.settings.keepMethodNames = 1;
    lib.core.settings.osrEnabled = 1;
    lib.core.settings.verboseFlags = VMSettings::kVerboseExecPolicy;
    Loaded b(lib, std::string(R"(
.metadata @p "ExecPolicy" "OSR"="17"
.method @f
  name "f"
.end
.method @g
.end
.class @c qname(package "pkg", "C")
  extends "Object"
  method qname(package "pkg", "run") disp 1 @f metadata @p
  method "go" disp 2 @g metadata @p
.end
)") + testing::scriptDefining({}));
    EXPECT_EQ(text(b.pool->methodNameAt(0)), "pkg::run");
    EXPECT_EQ(text(b.pool->methodNameAt(1)), "go");
    EXPECT_EQ(b.pool->methods[0]->osrThreshold(), 17u);
    EXPECT_TRUE(b.pool->methods[1]->has(MethodInfo::kHasOsrThreshold));
    EXPECT_NE(lib.console().find("execpolicy OSR=17 (0) f()"), std::string::npos);
    EXPECT_FALSE(b.pool->methods[0]->has(MethodInfo::kFinal));
}

// The verbose-only rules over the methods of a read block: ids (the
// method's index plus its pool's method-id base) alone, in ranges or open
// ranges, exact names, and patterns that match anywhere in a name.
TEST(QbcReader, VerboseOnlyRulesChooseMethodsByIdNameAndPattern) {
    const char* names[] = {"Foo/bar", "Baz", "Bazooka", "qux", "other"};
    std::string block;
    for (int i = 0; i < 5; i++)
        block += ".method @m" + std::to_string(i) + "\n  name \"" + names[i] + "\"\n.end\n";
    block += testing::scriptDefining({});
    struct Case {
        std::function<std::string(int32_t base)> rules;
        std::vector<int> chosen;
        std::vector<std::string> lines;
    };
    const auto id = [](int32_t base, int i) { return std::to_string(base + i); };
    const Case cases[] = {
        {[&](int32_t b) { return id(b, 3) + ",Foo/bar,%^Baz%"; },
         {0, 1, 2, 3},
         {"methods processed in the range @3-@3", "methods with a name that exactly matches 'Foo/bar'",
          "methods with names matching '^Baz'"}},
        // A lone id at the end of the text: that method and every later one.
        {[&](int32_t b) { return id(b, 2); }, {2, 3, 4}, {"methods processed in the range @2-"}},
        {[&](int32_t b) { return id(b, 1) + "-" + id(b, 3); },
         {1, 2, 3},
         {"methods processed in the range @1-@3"}},
        {[&](int32_t b) { return "-" + id(b, 1); }, {0, 1}, {"methods processed in the range -@1"}},
        {[&](int32_t b) { return id(b, 3) + "-,\"other\""; },
         {3, 4},
         {"methods processed in the range @3-", "methods with a name that exactly matches 'other'"}},
        {[&](int32_t) { return "%Baz$%,%oo%"; },
         {0, 1, 2},
         {"methods with names matching 'Baz$'", "methods with names matching 'oo'"}},
        // A pattern that does not compile matches nothing and says why.
        {[&](int32_t) { return "%(%"; },
         {},
         {"methods with names matching '*** REGULAR EXPRESSION PARSE ERROR *** : missing closing parenthesis "
          "in : ('"}},
    };
    for (const Case& c : cases) {
        LoadedLibrary lib;
        lib.core.settings.keepMethodNames = 1;
        Loaded b(lib, block);
        const int32_t base = std::max(b.pool->methodIdBase, 0);
        const std::string rules = c.rules(base);
        lib.core.settings.verboseFlags = VMSettings::kVerboseVerify;
        lib.core.settings.verboseOnly = rules.c_str();
        lib.console().clear();
        std::vector<int> chosen;
        for (int i = 0; i < 5; i++)
            if (lib.core.isVerboseFor(VMSettings::kVerboseVerify, b.pool->methods[uint32_t(i)]))
                chosen.push_back(i);
        EXPECT_EQ(chosen, c.chosen) << rules;
        std::string expected;
        for (std::string line : c.lines) {
            for (size_t at; (at = line.find('@')) != std::string::npos;)
                line.replace(at, 2, id(base, line[at + 1] - '0'));
            expected += "verbose only for " + line + "\n";
        }
        EXPECT_EQ(lib.console(), expected) << rules;
        // Another flag than the ones on: no method.
        EXPECT_FALSE(lib.core.isVerboseFor(VMSettings::kVerboseParse, b.pool->methods[0])) << rules;
    }
}

TEST(QbcReader, VerboseListing) {
    LoadedLibrary lib;
    lib.core.settings.verboseFlags = VMSettings::kVerboseParse;
    Loaded b(lib, std::string(
                      ".int -5 7\n.namespace package \"p.q\"\n.multiname typename(\"Vector\", \"int\")\n") +
                      kMain + ".script\n init @main\n slot \"x\" id 1 : \"int\"\n.end\n");
    const std::string& out = lib.console();
    EXPECT_EQ(out.rfind("major=46 minor=16\n", 0), 0u);
    // Offsets count from the section's first entry; -5 takes five bytes.
    EXPECT_NE(out.find("    0:cpool_int[1]=int -5\n    5:cpool_int[2]=int 7\n"), std::string::npos) << out;
    EXPECT_NE(out.find("cpool_ns[1]=namespace p.q\n"), std::string::npos) << out;
    EXPECT_NE(out.find("]=typename Vector\n"), std::string::npos) << out;
    EXPECT_NE(out.find("            slot name=x slot_id=1 value_index=0 type=int\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("method_count=1\n"), std::string::npos);
    EXPECT_NE(out.find("script_count=1\n"), std::string::npos);
}

} // namespace
} // namespace qvmplus

namespace qvmplus {
namespace {

TEST(QbcReader, BlocksNothingUsesAnyMoreAreFreed) {
    // Content that reads block after block and lets each go: the core lists
    // the pools it read without keeping them, so the collector frees them
    // (and what they hold: domains, types, methods) and the list with them.
    LoadedLibrary lib;
    const std::string source = ".string \"block\"\n" + testing::scriptDefining({});
    const std::vector<uint8_t> bytes = qasm::Assembler::assemble(source);
    constexpr size_t kBlocks = 300;
    std::vector<void*> read(kBlocks, nullptr); // weak references to the pools
    HXgc::GCRoot root(lib.vm.gc(), read.data(), uint32_t(read.size() * sizeof(void*)));
    for (size_t i = 0; i < kBlocks; i++) {
        AotBlockInfo info;
        BlockNativeInfo binding(&info);
        PoolObject* pool =
            QbcReader::readBlock(&lib.core, ScriptBuffer::copyOf(bytes.data(), bytes.size()), nullptr,
                                 Domain::create(&lib.core, lib.builtinDomain), &binding, 10);
        ASSERT_NE(pool, nullptr);
        read[i] = HXgc::GC::weakRefFor(pool);
    }
    testing::collectFromRoots(lib.vm.gc());
    size_t alive = 0;
    for (void* ref : read) alive += static_cast<HXgc::GCWeakRef*>(ref)->referent() != nullptr;
    EXPECT_EQ(alive, 0u);
    // The library's pool stays: the core's builtin types hold it.
    EXPECT_EQ(lib.core.livePools().size(), 1u);
    // A block still in use stays listed, and lives.
    Loaded kept(lib, source);
    testing::collectFromRoots(lib.vm.gc());
    const std::vector<PoolObject*> pools = lib.core.livePools();
    ASSERT_EQ(pools.size(), 2u);
    EXPECT_EQ(pools[1], kept.pool);
    EXPECT_EQ(text(kept.pool->stringAt(1)), "block");
}

TEST(QbcReader, StringTableIsTracedInSlicesAndPositionsAreNeverFollowed) {
    LoadedLibrary lib;
    std::string strings = ".string";
    for (int i = 0; i < 1200; i++) strings += " \"s" + std::to_string(i) + "\"";
    Loaded b(lib, strings + "\n" + testing::scriptDefining({}));
    const ConstantStringContainer* table = b.pool->stringTable();
    ASSERT_GT(table->count(), 1100u);
    // Decode one string in each slice of 500; the others stay positions.
    void* slots[3] = {};
    HXgc::GCRoot root(lib.vm.gc(), slots, sizeof slots);
    const uint32_t picked[3] = {3, 700, 1150};
    for (int k = 0; k < 3; k++) slots[k] = HXgc::GC::weakRefFor(b.pool->stringAt(picked[k]));
    testing::collectFromRoots(lib.vm.gc());
    for (int k = 0; k < 3; k++) {
        auto* s = static_cast<String*>(static_cast<HXgc::GCWeakRef*>(slots[k])->referent());
        ASSERT_NE(s, nullptr) << "entry " << picked[k] << " was not traced";
        EXPECT_EQ(b.pool->stringAt(picked[k]), s);
        EXPECT_EQ(text(s), "s" + std::to_string(picked[k] - 1));
    }
    EXPECT_TRUE(table->isPosition(table->entry(4)));
    EXPECT_TRUE(table->isPosition(table->entry(1000)));
    EXPECT_EQ(text(b.pool->stringAt(1000)), "s999");
}

} // namespace
} // namespace qvmplus
