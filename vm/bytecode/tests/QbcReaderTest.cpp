// The reader's behaviour beyond the error rows: compiled-block references,
// registration on success only, lazy strings, namespaces, type resolution,
// default values, method names, execution policy and compiled methods.
#include <gtest/gtest.h>

#include <cmath>

#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/tests/ReaderTestSupport.h"

namespace qvmplus {
namespace {

using testing::LoadedLibrary;

struct Loaded {
    std::vector<uint8_t> bytes;
    Domain domain;
    AotBlockInfo info;
    BlockNativeInfo binding{&info};
    std::shared_ptr<PoolObject> pool;

    Loaded(LoadedLibrary& lib, const std::string& text, int32_t api = 10) : domain(&lib.builtinDomain) {
        bytes = qasm::Assembler::assemble(text);
        pool = QbcReader::readBlock(&lib.core, ScriptBuffer::copyOf(bytes.data(), bytes.size()), nullptr, &domain,
                                    &binding, api);
    }
};

int errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VerifyError& e) {
        return e.id();
    }
    return 0;
}

uint32_t multinameIndex(const PoolObject& pool, std::string_view name, bool typeName = false) {
    const auto& mns = pool.precomputedMultinames();
    for (uint32_t i = 1; i < mns.size(); i++)
        if (mns[i].hasName && mns[i].name == name && mns[i].isParameterized() == typeName) return i;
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
    ASSERT_NE(lib.core.builtins.object, nullptr);
    EXPECT_EQ(lib.core.builtins.object->name, "Object");
    EXPECT_EQ(lib.core.builtins.object->builtinType, 13);
    EXPECT_EQ(lib.core.builtins.klass->name, "Class");
    EXPECT_EQ(lib.core.builtins.voidType->builtinType, 23);
    EXPECT_EQ(lib.core.methodCount, int32_t(lib.core.pools[0]->methods.size()));
    // Script traits register the class names in the domain.
    EXPECT_EQ(lib.builtinDomain.findType("Function", lib.core.publicNamespace(34)), lib.core.builtins.function);
}

TEST(QbcReader, FailedFirstBlockLeavesCoreUnbound) {
    LoaderCore core;
    Domain domain;
    AotBlockInfo info;
    BlockNativeInfo binding(&info);
    auto bytes = qasm::Assembler::assemble(std::string(testing::kLibrarySource) + ".body @main\n returnvoid\n.end\n");
    EXPECT_EQ(errorOf([&] {
                  QbcReader::readBlock(&core, ScriptBuffer::inPlace(bytes.data(), bytes.size()), nullptr, &domain,
                                       &binding, 34);
              }),
              1121);
    EXPECT_EQ(core.builtins.object, nullptr);
    EXPECT_EQ(core.builtins.klass, nullptr);
    EXPECT_TRUE(domain.table().empty());
    EXPECT_TRUE(core.pools.empty());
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
    Domain failed(&lib.builtinDomain);
    auto bad = qasm::Assembler::assemble(block + ".body @main\n returnvoid\n.end\n");
    EXPECT_EQ(errorOf([&] {
                  AotBlockInfo info;
                  BlockNativeInfo binding(&info);
                  QbcReader::readBlock(&lib.core, ScriptBuffer::inPlace(bad.data(), bad.size()), nullptr, &failed,
                                       &binding, 10);
              }),
              1121);
    EXPECT_TRUE(failed.table().empty());

    Loaded ok(lib, block);
    const QbcNamespace* pub = lib.core.publicNamespace(10);
    Traits* a = ok.domain.findType("A", pub);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->base(), lib.core.builtins.object);
    EXPECT_EQ(ok.domain.table().scripts.count(DefinitionTable::key("x", pub)), 1u);
    EXPECT_EQ(ok.domain.table().scripts.at(DefinitionTable::key("A", pub)), ok.pool->scripts[0]->init);
    EXPECT_EQ(ok.pool->classes[0]->itraits, a);
    EXPECT_EQ(ok.pool->classes[0]->name, "A$");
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
    info.length = bytes.size();
    const void* code = &info;
    info.compiledCode = {code};
    lib.core.aotBlocks.push_back(&info);

    std::vector<uint8_t> ref(24, 0);
    std::copy(info.digest.begin(), info.digest.end(), ref.begin() + 4);
    Domain domain(&lib.builtinDomain);
    auto pool = QbcReader::readBlock(&lib.core, ScriptBuffer::inPlace(ref.data(), ref.size()), nullptr, &domain,
                                     nullptr, 10);
    ASSERT_EQ(pool->scripts.size(), 1u);
    EXPECT_EQ(pool->buffer().data, bytes.data());  // read in place
    EXPECT_EQ(pool->aotInfo, &info);
    EXPECT_EQ(info.scriptTraits[0], pool->scripts[0]);
    MethodInfo* main = pool->methods[0];
    EXPECT_TRUE(main->has(MethodInfo::kHasCompiledCode));
    EXPECT_TRUE(main->has(MethodInfo::kNative));
    EXPECT_FALSE(main->has(MethodInfo::kNoNativeBinding));

    auto read = [&](std::vector<uint8_t> b) {
        return errorOf([&] {
            QbcReader::readBlock(&lib.core, ScriptBuffer::copyOf(b.data(), b.size()), nullptr, &domain, nullptr, 10);
        });
    };
    std::vector<uint8_t> wrong = ref;
    wrong[23] ^= 1;
    EXPECT_EQ(read(wrong), 1107);
    EXPECT_EQ(read(bytes), 1107);  // a full block without binding record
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
)") + kMain + ".script\n init @main\n method \"f\" disp 1 @f\n.end\n";
    auto bytes = qasm::Assembler::assemble(text);
    AotBlockInfo info;
    info.compiledCode = {&info, nullptr};
    BlockNativeInfo binding(&info);
    Domain domain(&lib.builtinDomain);
    auto pool = QbcReader::readBlock(&lib.core, ScriptBuffer::inPlace(bytes.data(), bytes.size()), nullptr, &domain,
                                     &binding, 10);
    ASSERT_NE(pool->methods[0]->activationTraits(), nullptr);
    EXPECT_EQ(info.activationTraits[0], pool->methods[0]->activationTraits());
    EXPECT_EQ(pool->methods[0]->activationTraits()->positionKind(), Traits::kActivation);

    // main is compiled too, and its body has no NEED_ACTIVATION.
    info.compiledCode = {&info};
    Domain other(&lib.builtinDomain);
    auto plain = qasm::Assembler::assemble(std::string(kMain) + ".script\n init @main\n.end\n");
    EXPECT_EQ(errorOf([&] {
                  QbcReader::readBlock(&lib.core, ScriptBuffer::inPlace(plain.data(), plain.size()), nullptr, &other,
                                       &binding, 10);
              }),
              1067);
}

TEST(QbcReader, StringsDecodeLazilyInPlace) {
    LoadedLibrary lib;
    Loaded b(lib, std::string(".string \"hello\" \"hello\"\n") + kMain + ".script\n init @main\n.end\n");
    const PoolObject& pool = *b.pool;
    ASSERT_GE(pool.stringCount(), 3u);
    std::string_view s = pool.stringAt(1);
    EXPECT_EQ(s, "hello");
    EXPECT_EQ(pool.stringAt(1).data(), s.data());
    EXPECT_GE(reinterpret_cast<const uint8_t*>(s.data()), pool.buffer().data);
    EXPECT_LT(reinterpret_cast<const uint8_t*>(s.data()), pool.buffer().data + pool.buffer().size);
    EXPECT_EQ(pool.stringAt(2), "hello");
    EXPECT_EQ(pool.stringAt(0), "");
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
)") + kMain + ".script\n init @main\n.end\n", 7);
    const auto& ns = b.pool->namespaces;
    ASSERT_GE(ns.size(), 8u);
    EXPECT_NE(ns[1], ns[2]);
    EXPECT_EQ(ns[1]->uri, "p");
    EXPECT_EQ(ns[1]->kind, QbcNamespace::kPrivate);
    EXPECT_EQ(ns[3], lib.core.canonicalNamespace("a.b", QbcNamespace::kPublic, 7));
    EXPECT_EQ(ns[4]->kind, QbcNamespace::kPackageInternal);
    // A loaded block's public namespaces get the pool's version; the mark goes.
    EXPECT_EQ(ns[5]->uri, "v");
    EXPECT_EQ(ns[5]->apiVersion, 7);
    EXPECT_EQ(ns[6]->uri, "w");
    EXPECT_EQ(ns[6]->apiVersion, 3);
    EXPECT_EQ(ns[7]->uri, "undefined");
}

TEST(QbcReader, BuiltinBlocksVersionUnmarkedVersionedUris) {
    LoadedLibrary lib;
    lib.core.versionedUris.insert("lib.v");
    auto bytes = qasm::Assembler::assemble(std::string(R"(
.namespace package "lib.v"
.namespace package "lib.plain"
.namespace package "lib.v\u{E295}"
.method @n
  flags native
.end
)") + kMain + ".script\n init @main\n.end\n");
    AotBlockInfo info;
    BlockNativeInfo binding(&info);
    binding.nativeMethods[0] = NativeMethodRecord{};
    Domain domain(&lib.builtinDomain);
    auto pool = QbcReader::readBlock(&lib.core, ScriptBuffer::inPlace(bytes.data(), bytes.size()), nullptr, &domain,
                                     &binding, 5);
    ASSERT_TRUE(pool->isBuiltin);
    EXPECT_EQ(pool->namespaces[1]->apiVersion, 34);
    EXPECT_EQ(pool->namespaces[2]->apiVersion, 0);
    EXPECT_EQ(pool->namespaces[3]->apiVersion, 1);
    EXPECT_EQ(pool->namespaces[3]->uri, "lib.v");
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
    for (uint32_t i = 1; i < mns.size(); i++)
        if (mns[i].isParameterized()) vectors.push_back(pool.resolveTypeByIndex(i, nullptr, false));
    ASSERT_EQ(vectors.size(), 3u);
    EXPECT_EQ(vectors[0], lib.core.builtins.vectorInt);
    ASSERT_NE(vectors[1], nullptr);
    EXPECT_EQ(vectors[1]->name, "Vector.<C>");
    EXPECT_EQ(vectors[2], lib.core.builtins.vectorObject);
    for (uint32_t i = 1; i < mns.size(); i++)
        if (mns[i].isParameterized() && vectors[1] == pool.resolveTypeByIndex(i, nullptr, false)) vectors.pop_back();
    EXPECT_EQ(vectors.size(), 2u) << "Vector.<C> is made once";

    ReaderToplevel toplevel;
    uint32_t voidIndex = 0;
    Loaded v(lib, std::string(".multiname qname(package \"\", \"void\")\n.multiname qname(package \"\", \"Nope\")\n") + kMain + ".script\n init @main\n.end\n");
    voidIndex = multinameIndex(*v.pool, "void");
    ASSERT_NE(voidIndex, 0u);
    EXPECT_EQ(v.pool->resolveTypeByIndex(voidIndex, &toplevel, true), lib.core.builtins.voidType);
    EXPECT_EQ(errorOf([&] { v.pool->resolveTypeByIndex(voidIndex, &toplevel, false); }), 1022);
    EXPECT_EQ(errorOf([&] { v.pool->resolveTypeByIndex(multinameIndex(*v.pool, "Nope"), &toplevel, false); }), 1014);
    EXPECT_EQ(v.pool->resolveTypeByIndex(multinameIndex(*v.pool, "Nope"), nullptr, false), nullptr);
    EXPECT_NE(lib.core.console.find("class not found: Nope"), std::string::npos);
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
)") + kMain + ".script\n init @main\n.end\n");
    ReaderToplevel toplevel;
    uint32_t i = 0;
    const auto& mns = b.pool->precomputedMultinames();
    for (uint32_t k = 1; k < mns.size(); k++)
        if (mns[k].isNamespaceSet()) i = k;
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
    Loaded b(lib, std::string(".double 1.5\n.int 268435456\n.string \"s\"\n") + kMain + ".script\n init @main\n.end\n");
    PoolObject& pool = *b.pool;
    ReaderToplevel toplevel;
    const auto& bi = lib.core.builtins;
    QbcValue nan = pool.legalDefaultValue(&toplevel, 0, 0, bi.number);
    EXPECT_EQ(nan.kind, QbcValue::kDouble);
    EXPECT_TRUE(std::isnan(nan.d));
    EXPECT_EQ(pool.legalDefaultValue(&toplevel, 0, 0, nullptr).kind, QbcValue::kUndefined);
    EXPECT_EQ(pool.legalDefaultValue(&toplevel, 0, 0, bi.intType).kind, QbcValue::kInt);
    EXPECT_EQ(pool.legalDefaultValue(&toplevel, 1, 0x03, bi.intType).i, 268435456);
    EXPECT_EQ(errorOf([&] { pool.legalDefaultValue(&toplevel, 1, 0x06, bi.intType); }), 1102);
    EXPECT_EQ(pool.legalDefaultValue(&toplevel, 1, 0x06, bi.number).d, 1.5);
    EXPECT_EQ(pool.legalDefaultValue(&toplevel, 0x0C, 0x0C, bi.function).kind, QbcValue::kNull);
    EXPECT_EQ(errorOf([&] { pool.legalDefaultValue(&toplevel, 1, 0x01, bi.function); }), 1102);
    EXPECT_EQ(errorOf([&] { pool.legalDefaultValue(&toplevel, 1, 0x02, nullptr); }), 1107);
    EXPECT_EQ(errorOf([&] { pool.legalDefaultValue(&toplevel, 99, 0x03, nullptr); }), 1032);
    EXPECT_EQ(pool.legalDefaultValue(nullptr, 99, 0x03, nullptr).kind, QbcValue::kUndefined);
}

TEST(QbcReader, MethodNamesAndExecPolicy) {
    LoadedLibrary lib;
    lib.core.keepMethodNames = true;
    lib.core.osrEnabled = true;
    lib.core.verboseFlags = LoaderCore::kVerboseExecPolicy;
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
)") + kMain + ".script\n init @main\n.end\n");
    EXPECT_EQ(b.pool->methodNameAt(0), "pkg::run");
    EXPECT_EQ(b.pool->methodNameAt(1), "go");
    EXPECT_EQ(b.pool->methods[0]->osrThreshold(), 17u);
    EXPECT_TRUE(b.pool->methods[1]->has(MethodInfo::kHasOsrThreshold));
    EXPECT_NE(lib.core.console.find("execpolicy OSR=17 (0) f()"), std::string::npos);
    EXPECT_FALSE(b.pool->methods[0]->has(MethodInfo::kFinal));
}

TEST(QbcReader, VerboseListing) {
    LoadedLibrary lib;
    lib.core.verboseFlags = LoaderCore::kVerboseParse;
    Loaded b(lib, std::string(".int -5 7\n.namespace package \"p.q\"\n.multiname typename(\"Vector\", \"int\")\n") + kMain +
                      ".script\n init @main\n slot \"x\" id 1 : \"int\"\n.end\n");
    const std::string& out = lib.core.console;
    EXPECT_EQ(out.rfind("major=46 minor=16\n", 0), 0u);
    // Offsets count from the section's first entry; -5 takes five bytes.
    EXPECT_NE(out.find("    0:cpool_int[1]=int -5\n    5:cpool_int[2]=int 7\n"), std::string::npos) << out;
    EXPECT_NE(out.find("cpool_ns[1]=namespace p.q\n"), std::string::npos) << out;
    EXPECT_NE(out.find("]=typename Vector\n"), std::string::npos) << out;
    EXPECT_NE(out.find("            slot name=x slot_id=1 value_index=0 type=int\n"), std::string::npos) << out;
    EXPECT_NE(out.find("method_count=1\n"), std::string::npos);
    EXPECT_NE(out.find("script_count=1\n"), std::string::npos);
}

}  // namespace
}  // namespace qvmplus
