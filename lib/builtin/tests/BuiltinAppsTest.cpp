// Applications over the real builtin block: each notes its cases as
// "name=value;" in its global out, which the tests compare with a table.
// The interface lookup functions the block supplies are checked on the
// block's own classes.
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "builtin_data_app.h"
#include "builtin_proxy_app.h"
#include "vm/boot/CoreStartup.h"
#include "vm/boot/tests/BootTestSupport.h"
#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/classes/DictionaryClass.h"
#include "vm/core/WeakKeyHashtable.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {
namespace {

using Cases = std::vector<std::pair<std::string, std::string>>;

class BuiltinAppsTest : public BootTest {
public:
    void SetUp() override {
        BootTest::SetUp();
        core->aotBlocks.push_back(&aot::builtin_proxy_app::blockInfo);
        core->aotBlocks.push_back(&aot::builtin_data_app::blockInfo);
    }

    // Runs the block and reads its public global local.
    Atom run(const uint8_t* reference, const char* local) {
        domain = Domain::create(core, core->builtinDomain);
        const int32_t id = errorOf(
            [&] { BuiltinCore::loadAndRun(core, toplevel(), reference, AotBlockReference::kSize, domain); });
        EXPECT_EQ(id, 0) << message();
        return globalOf(local);
    }
    Atom globalOf(const char* local) {
        DomainEnv* env = CoreStartup::domainEnvOf(core, domain);
        const Multiname m = name(local);
        ScriptEnv* script = env ? DomainRegistry::scriptEnvByMultinameInDomainEnv(env, m) : nullptr;
        if (!script || !script->global()) return undefinedAtom;
        return read(script->global()->atom(), m);
    }
    // The notes of out, by name.
    std::map<std::string, std::string> notes(Atom out) {
        std::map<std::string, std::string> m;
        const std::string s = text(out);
        size_t at = 0;
        while (at < s.size()) {
            const size_t end = s.find(';', at);
            const std::string item = s.substr(at, end - at);
            const size_t eq = item.find('=');
            m[item.substr(0, eq)] = eq == std::string::npos ? "" : item.substr(eq + 1);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return m;
    }
    void expectCases(const std::map<std::string, std::string>& got, const Cases& want) {
        for (const auto& [key, value] : want) {
            const auto it = got.find(key);
            if (it == got.end()) {
                ADD_FAILURE() << "no note " << key;
                continue;
            }
            EXPECT_EQ(it->second, value) << key;
        }
    }
    struct Raises {
        const char* check;
        int32_t id;
        const char* errorClass;
    };
    // Calls each function of the block's checks object: each raises the
    // error of its row, of that class.
    void expectRaises(const std::vector<Raises>& rows) {
        const Atom checks = globalOf("checks");
        ASSERT_TRUE(atomIsObject(checks) && !atomIsNull(checks));
        for (const Raises& row : rows) {
            const Atom f = read(checks, name(row.check));
            ASSERT_TRUE(atomIsObject(f) && !atomIsNull(f)) << row.check;
            const auto [id, thrown] = call(f);
            EXPECT_EQ(id, row.id) << row.check;
            if (id && row.errorClass) {
                EXPECT_EQ(thrown, row.errorClass) << row.check;
            }
        }
    }
    // Calls a function of the block: the error number it raised (0 for
    // none) and the class name of what it threw.
    std::pair<int32_t, std::string> call(Atom f) {
        TryFrame frame(core);
        try {
            Atom argv[1] = {undefinedAtom};
            static_cast<ScriptObject*>(atomPtr(f))->call(0, argv);
        } catch (const ScriptThrow&) {
            frame.resumeAfterThrow();
            ScriptException* e = core->currentException;
            lastThrown = e->atom(); // no collection runs before the test reads it
            Traits* t = atomIsObject(e->atom()) && !atomIsNull(e->atom())
                            ? toplevel()->traitsOfAtom(e->atom())
                            : nullptr;
            if (t && t->name) return {thrownErrorId(e), textOf(t->name)};
            // An error the core raised by number carries its class as a code.
            static const char* const kClasses[] = {"",
                                                   "Error",
                                                   "ArgumentError",
                                                   "DefinitionError",
                                                   "EvalError",
                                                   "RangeError",
                                                   "ReferenceError",
                                                   "SecurityError",
                                                   "SyntaxError",
                                                   "TypeError",
                                                   "URIError",
                                                   "VerifyError",
                                                   "UninitializedError",
                                                   "IOError",
                                                   "MemoryError",
                                                   "IllegalOperationError",
                                                   "EOFError"};
            const int32_t c = e->errorClass();
            return {e->errorId(), c > 0 && c < int32_t(std::size(kClasses)) ? kClasses[c] : ""};
        }
        return {0, std::string()};
    }
    // Calls a check that returns a value.
    std::string callCheck(const char* check) {
        const Atom f = read(globalOf("checks"), name(check));
        Atom argv[1] = {undefinedAtom};
        Atom r = undefinedAtom;
        EXPECT_EQ(errorOf([&] { r = static_cast<ScriptObject*>(atomPtr(f))->call(0, argv); }), 0) << check;
        return text(r);
    }
    // The method-table word a builtin class's lookup gives an interface
    // method id (dispatch id + 1, 0 for none).
    uint32_t lookup(uint32_t classIndex, uint32_t id) {
        ClassClosure* c = toplevel()->builtinClasses()->classAt(classIndex);
        VTable::InterfaceLookupFunction f = c->ivtable()->interfaceLookup();
        EXPECT_NE(f, nullptr) << classIndex;
        return f ? f(id) : 0;
    }
    // The method-table word of a public instance member (a getter's, a
    // setter's when setter is set).
    uint32_t word(uint32_t classIndex, const char* member, bool setter = false) {
        ClassClosure* c = toplevel()->builtinClasses()->classAt(classIndex);
        const uint32_t b = toplevel()->lookupBinding(c->ivtable()->traits(), name(member));
        EXPECT_NE(binding::kindOf(b), binding::kNone) << member;
        return binding::idOf(b) + (setter ? 1 : 0) + 1;
    }

    Domain* domain = nullptr;
    Atom lastThrown = undefinedAtom;
};

TEST_F(BuiltinAppsTest, ProxyHooksAndDictionaries) {
    const Atom out = run(aot::builtin_proxy_app::blockReference, "out");
    expectCases(notes(out), {
                                {"get", "got QName"},
                                // An int index goes by index: the hook gets its text.
                                {"getIndex", "got text 3"},
                                {"call", "called QName/2"},
                                {"attr", "attr QName"},
                                {"isAttributePlain", "false"},
                                {"dictionaryJSON", "Dictionary"},
                                {"prototypeNames", "0"},
                            });
    // The constructor's flag reaches the key table.
    for (const auto& [global, weak] : {std::pair{"strong", false}, std::pair{"weak", true}}) {
        const Atom d = globalOf(global);
        ASSERT_TRUE(atomIsObject(d) && !atomIsNull(d)) << global;
        auto* dict = dynamic_cast<DictionaryObject*>(static_cast<ScriptObject*>(atomPtr(d)));
        ASSERT_NE(dict, nullptr) << global;
        EXPECT_EQ(dict->getTable()->hasWeakKeys(), weak) << global;
    }
    // The default hooks raise through Error.throwError, which formats its
    // text with String's replace: until String has it, throwError itself
    // fails with 1006 and the hooks' numbers cannot be seen.
    if (call(read(globalOf("checks"), name("throwError"))).first == 1006)
        GTEST_SKIP() << "Error.throwError does not work yet (String has no replace)";
    const char* const ioe = "IllegalOperationError";
    expectRaises({
        {"set", 2089, ioe},
        {"has", 2091, ioe},
        {"delete", 2092, ioe},
        {"descendants", 2093, ioe},
        {"forIn", 2105, ioe},
        {"directSet", 2089, ioe},
        {"directNextValue", 2107, ioe},
        {"forInName", 2106, ioe},
        {"forEachValue", 2107, ioe},
        {"getDefault", 2088, ioe},
        {"callDefault", 2090, ioe},
    });
    // Without a debugger the message is the number; the name is Error's.
    ASSERT_EQ(call(read(globalOf("checks"), name("set"))).first, 2089);
    const Atom thrown = lastThrown;
    EXPECT_EQ(text(read(thrown, name("message"))), "Error #2089");
    EXPECT_EQ(text(read(thrown, name("name"))), "Error");
}

TEST_F(BuiltinAppsTest, ByteArraysEncodingInterfacesAndLocks) {
    const Atom out = run(aot::builtin_data_app::blockReference, "out");
    expectCases(notes(out), {
                                {"length", "35"},
                                {"readBoolean", "true"},
                                {"readByte", "-2"},
                                {"readShort", "-3"},
                                {"readInt", "-4"},
                                {"readUnsignedInt", "4294967280"},
                                {"readFloat", "1.5"},
                                {"readDouble", "2.25"},
                                {"readUTF", "ab"},
                                {"readUTFBytes", "cd"},
                                {"readBytes", "yz"},
                                {"readUnsignedByte", "200"},
                                {"readUnsignedShort", "65000"},
                                {"atEnd", "0"},
                                {"compressDefaultIsZlib", "true"},
                                {"uncompressDefault", "true"},
                                {"deflateIsDeflate", "true"},
                                {"inflate", "true"},
                                {"bomToString", "ab"},
                                {"byteArrayJSON", "ByteArray"},
                                {"prototypeNames", "0"},
                                {"encodings", "0,3,3"},
                                {"algorithms", "zlib,deflate,lzma"},
                                {"graph", "g,3,two,7"},
                                {"graphShared", "true"},
                                {"graphSelf", "true"},
                                {"encodingThroughBoth", "0,0"},
                                {"endianThroughBoth", "littleEndian,littleEndian"},
                                {"readObjectThrough", "r"},
                                {"availableAtEnd", "0"},
                                {"availableAfterRewind", "true"},
                                {"externalized", "42,p/true/258/littleEndian,2"},
                                {"dynamicWriter", "1,two,false"},
                                {"writerCleared", "true"},
                                {"mutexSupported", "false"},
                                {"conditionSupported", "false"},
                            });
    expectRaises({
        {"upperCaseName", 2058, "IOError"},
        {"nullName", 2007, "TypeError"},
        {"unknownUncompress", 2058, "IOError"},
        {"newMutex", 1520, "Error"},
        {"newCondition", 1519, "Error"},
        {"casMisaligned", 1506, "RangeError"},
        {"casOutsideMemory", 1506, "RangeError"},
    });
    // A refused name leaves the content as it was.
    EXPECT_EQ(callCheck("keptText"), "keep");
}

TEST_F(BuiltinAppsTest, InterfaceLookupsOfTheBlocksClasses) {
    const uint32_t kByteArray = Toplevel::kClassByteArray, kInput = Toplevel::kClassObjectInput,
                   kOutput = Toplevel::kClassObjectOutput, kDynamic = Toplevel::kClassDynamicPropertyOutput;
    // A byte array answers both interfaces with the same accessors.
    EXPECT_EQ(lookup(kByteArray, 15), word(kByteArray, "objectEncoding"));
    EXPECT_EQ(lookup(kByteArray, 31), word(kByteArray, "objectEncoding"));
    EXPECT_EQ(lookup(kByteArray, 18), word(kByteArray, "endian", true));
    EXPECT_EQ(lookup(kByteArray, 34), word(kByteArray, "endian", true));
    EXPECT_EQ(lookup(kByteArray, 13), word(kByteArray, "bytesAvailable"));
    EXPECT_EQ(lookup(kByteArray, 14), word(kByteArray, "readObject"));
    EXPECT_EQ(lookup(kByteArray, 0), word(kByteArray, "readBytes"));
    EXPECT_EQ(lookup(kByteArray, 19), word(kByteArray, "writeBytes"));
    EXPECT_EQ(lookup(kByteArray, 35), 0u);
    // Each stream answers its own interface only.
    EXPECT_EQ(lookup(kOutput, 19), word(kOutput, "writeBytes"));
    EXPECT_EQ(lookup(kOutput, 34), word(kOutput, "endian", true));
    EXPECT_EQ(lookup(kOutput, 18), 0u);
    EXPECT_EQ(lookup(kOutput, 0), 0u);
    EXPECT_EQ(lookup(kInput, 14), word(kInput, "readObject"));
    EXPECT_EQ(lookup(kInput, 18), word(kInput, "endian", true));
    EXPECT_EQ(lookup(kInput, 19), 0u);
    EXPECT_EQ(lookup(kDynamic, 35), word(kDynamic, "writeDynamicProperty"));
    for (uint32_t id : {0u, 18u, 19u, 34u, 36u, 38u, 1000u}) EXPECT_EQ(lookup(kDynamic, id), 0u) << id;
}

} // namespace
} // namespace qvmplus
