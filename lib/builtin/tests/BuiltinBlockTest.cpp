// The generated builtin block as the VM receives it: its classes at the
// manifest's indexes, every native bound to a thunk, a sane split between
// compiled, native and neither, and the declarations of the root classes,
// MethodClosure, Math and the main script.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "builtin.h"
#include "tools/qbcfile/Block.h"
#include "tools/qbcfile/BlockReader.h"
#include "vm/qbcformat/QbcFormat.h"
#include "vm/runtime/Toplevel.h"

namespace {

namespace aot = qvmplus::aot::builtin;

struct ManifestRow {
    int index;
    const char* name;
    const char* package;
    int script;
};

const ManifestRow kManifest[] = {
#define BUILTIN_CLASS_ENTRY(index, Id, name, package, script, ClassType, InstanceType)                       \
    {index, name, package, script},
#include "vm/qbcformat/BuiltinClasses.def"
};

const qbc::Block& block() {
    static const qbc::Block b = qbc::BlockReader::read(
        std::span<const uint8_t>(aot::blockInfo.bytecode, aot::blockInfo.bytecodeLength));
    return b;
}

std::string str(uint32_t i) {
    return i ? block().string(i) : std::string();
}

// A URI without its API version mark (one code unit from U+E294 on, three
// bytes of UTF-8, at the end).
std::string unversioned(std::string uri) {
    if (uri.size() >= 3 && uint8_t(uri[uri.size() - 3]) == 0xEE) uri.resize(uri.size() - 3);
    return uri;
}

// "kind uri" of a multiname's namespace, e.g. "package vantel.net", "private".
std::string nsOf(uint32_t multiname) {
    const qbc::Multiname& m = block().multiname(multiname);
    if (!m.ns) return "?";
    const qbc::Namespace& ns = block().ns(m.ns);
    switch (ns.kind) {
    case qbc::nskind::PackageNamespace:
        return "package " + unversioned(str(ns.name));
    case qbc::nskind::PackageInternal:
        return "internal " + str(ns.name);
    case qbc::nskind::Private:
        return "private";
    case qbc::nskind::Protected:
        return "protected";
    case qbc::nskind::StaticProtected:
        return "static protected";
    default:
        return "namespace " + str(ns.name);
    }
}

std::string nameOf(uint32_t multiname) {
    return multiname ? str(block().multiname(multiname).name) : "*";
}

std::string qlNamespaceUri() {
    for (const qbc::Trait& t : block().scripts.back().traits)
        if (nameOf(t.name) == "QL3") return str(block().ns(t.valueIndex).name);
    return "";
}

int classIndex(const std::string& name) {
    for (size_t i = 0; i < block().instances.size(); i++)
        if (nameOf(block().instances[i].name) == name) return int(i);
    return -1;
}

// A trait as the tests compare it: "kind name [namespace]".
std::string describe(const qbc::Trait& t) {
    static const char* const kKinds[] = {"slot", "method", "getter", "setter", "class", "function", "const"};
    return std::string(kKinds[size_t(t.kind)]) + " " + nameOf(t.name) + " [" + nsOf(t.name) + "]";
}

std::vector<std::string> describeAll(const std::vector<qbc::Trait>& traits) {
    std::vector<std::string> out;
    for (const qbc::Trait& t : traits) out.push_back(describe(t));
    return out;
}

const qbc::Trait& trait(const std::vector<qbc::Trait>& traits, const std::string& name, qbc::TraitKind kind) {
    for (const qbc::Trait& t : traits)
        if (nameOf(t.name) == name && t.kind == kind) return t;
    static const qbc::Trait none;
    ADD_FAILURE() << "no " << name;
    return none;
}

bool isNative(uint32_t method) {
    return (block().methods.at(method).flags & qbc::methodflag::Native) != 0;
}

bool hasMetadata(const qbc::Trait& t, const std::string& name, const std::string& value = "") {
    for (uint32_t m : t.metadata) {
        const qbc::Metadata& md = block().metadata.at(m);
        if (str(md.name) != name) continue;
        if (value.empty()) return true;
        for (const qbc::MetadataItem& it : md.items)
            if (str(it.value) == value) return true;
    }
    return false;
}

TEST(BuiltinBlock, ClassesAreAtTheManifestsIndexes) {
    const qbc::Block& b = block();
    ASSERT_EQ(b.instances.size(), std::size(kManifest));
    ASSERT_EQ(b.instances.size(), size_t(qvmplus::Toplevel::kBuiltinClassCount));
    ASSERT_EQ(b.scripts.size(), 22u);
    std::vector<int> scriptOf(b.instances.size(), -1);
    for (size_t s = 0; s < b.scripts.size(); s++)
        for (const qbc::Trait& t : b.scripts[s].traits)
            if (t.kind == qbc::TraitKind::Class) scriptOf.at(t.index) = int(s);
    for (const ManifestRow& row : kManifest) {
        SCOPED_TRACE(row.name);
        const qbc::Instance& in = b.instances.at(size_t(row.index));
        EXPECT_EQ(nameOf(in.name), row.name);
        const std::string ns = nsOf(in.name);
        EXPECT_EQ(ns == "private" ? "" : ns.substr(ns.find(' ') + 1), row.package) << ns;
        EXPECT_EQ(scriptOf[size_t(row.index)], row.script);
    }
    // The numbers native code relies on.
    const std::pair<int, const char*> kFixed[] = {
        {qvmplus::Toplevel::kClassObject, "Object"},
        {qvmplus::Toplevel::kClassNamespace, "Namespace"},
        {qvmplus::Toplevel::kClassArray, "Array"},
        {qvmplus::Toplevel::kClassVectorObject, "Vector$object"},
        {qvmplus::Toplevel::kClassMethodClosure, "MethodClosure"},
        {qvmplus::Toplevel::kClassError, "Error"},
        {qvmplus::Toplevel::kClassTypeError, "TypeError"},
        {qvmplus::Toplevel::kClassEOFError, "EOFError"},
        {qvmplus::Toplevel::kClassQName, "QName"},
        {qvmplus::Toplevel::kClassByteArray, "ByteArray"},
        {qvmplus::Toplevel::kClassDynamicPropertyOutput, "DynamicPropertyOutput"},
    };
    const int kIndexes[] = {0, 3, 9, 11, 15, 17, 24, 32, 39, 54, 56};
    for (size_t i = 0; i < std::size(kFixed); i++) {
        EXPECT_EQ(kFixed[i].first, kIndexes[i]) << kFixed[i].second;
        EXPECT_EQ(nameOf(b.instances.at(size_t(kIndexes[i])).name), kFixed[i].second);
    }
    // Interfaces have no base; every class's base comes before it.
    for (size_t i = 0; i < b.instances.size(); i++) {
        const qbc::Instance& in = b.instances[i];
        if (in.flags & qbc::instanceflag::Interface) {
            EXPECT_EQ(in.superName, 0u) << i;
            continue;
        }
        if (i == 0) {
            EXPECT_EQ(in.superName, 0u);
            continue;
        }
        const int base = classIndex(nameOf(in.superName));
        EXPECT_GE(base, 0) << i;
        EXPECT_LT(base, int(i)) << i;
    }
}

TEST(BuiltinBlock, EveryNativeHasAThunk) {
    const qbc::Block& b = block();
    std::set<int32_t> declared, bound;
    for (size_t i = 0; i < b.methods.size(); i++)
        if (isNative(uint32_t(i))) declared.insert(int32_t(i));
    for (const qvmplus::AotNativeMethod* e = aot::libraryBlock.nativeMethods; e->methodId != -1; e++) {
        EXPECT_NE(e->thunk, 0) << e->methodId;
        EXPECT_TRUE(bound.insert(e->methodId).second) << "bound twice: " << e->methodId;
    }
    EXPECT_EQ(declared, bound);
    EXPECT_GT(declared.size(), 50u);
    EXPECT_EQ(aot::libraryBlock.nativeMethodCount, b.methods.size());
    EXPECT_EQ(aot::libraryBlock.nativeClassCount, b.instances.size());
    EXPECT_EQ(aot::libraryBlock.blockInfo, &aot::blockInfo);

    // The classes with native metadata, each once; Object, Math and ByteArray among them.
    std::set<int32_t> classes;
    for (const qvmplus::NativeClassEntry* c = aot::libraryBlock.nativeClasses; c->classId != -1; c++) {
        EXPECT_LT(c->classId, int32_t(b.instances.size()));
        EXPECT_TRUE(classes.insert(c->classId).second) << c->classId;
        EXPECT_GT(c->classSize, 0) << c->classId;
    }
    for (int32_t c : {0, 1, 2, 3, 15, 16, 17, 24, 54}) EXPECT_TRUE(classes.count(c)) << c;
    for (int32_t c : {40, 41, 44, 45, 46, 52, 53}) EXPECT_FALSE(classes.count(c)) << "interface " << c;
}

TEST(BuiltinBlock, CompiledNativeAndNeitherAreApart) {
    const qbc::Block& b = block();
    // The translator appends the activation initialisers it generates after
    // the block's own methods; each of those has code.
    ASSERT_GE(aot::blockInfo.methodCode.size(), b.methods.size());
    for (size_t i = b.methods.size(); i < aot::blockInfo.methodCode.size(); i++) {
        EXPECT_NE(aot::blockInfo.code(uint32_t(i)), nullptr) << i;
        EXPECT_NE(aot::blockInfo.invoker(uint32_t(i)), nullptr) << i;
    }
    std::set<uint32_t> withBody;
    for (const qbc::MethodBody& body : b.bodies) withBody.insert(body.method);
    std::set<uint32_t> interfaceMethods;
    for (const qbc::Instance& in : b.instances)
        if (in.flags & qbc::instanceflag::Interface) {
            interfaceMethods.insert(in.iinit);
            for (const qbc::Trait& t : in.traits) interfaceMethods.insert(t.index);
        }
    size_t compiled = 0, native = 0, neither = 0;
    for (uint32_t i = 0; i < b.methods.size(); i++) {
        SCOPED_TRACE(str(b.methods[i].name));
        if (isNative(i)) {
            native++;
            EXPECT_EQ(aot::blockInfo.code(i), nullptr);
            EXPECT_FALSE(withBody.count(i));
        } else if (aot::blockInfo.code(i)) {
            compiled++;
            EXPECT_NE(aot::blockInfo.invoker(i), nullptr);
            EXPECT_FALSE(interfaceMethods.count(i));
            // The stripped block keeps a compiled body only for its activation's traits.
            if (withBody.count(i)) {
                EXPECT_TRUE(b.methods[i].flags & qbc::methodflag::NeedActivation);
            }
        } else {
            neither++;
            // Only interface methods have no code at all (the block is
            // translated without refusals).
            EXPECT_TRUE(interfaceMethods.count(i));
            EXPECT_FALSE(withBody.count(i));
        }
    }
    EXPECT_EQ(compiled + native + neither, b.methods.size());
    EXPECT_EQ(interfaceMethods.size() >= 19 + 16, true);
    // Initialisers that use no native call are compiled: Object's, Class's,
    // Math's and MethodClosure's, and scripts 0 to 2 and the main script.
    for (const char* c : {"Object", "Class", "Math", "MethodClosure", "Namespace"}) {
        const qbc::Class& cls = b.classes.at(size_t(classIndex(c)));
        EXPECT_NE(aot::blockInfo.code(cls.cinit), nullptr) << c;
    }
    for (size_t s : {size_t(0), size_t(1), size_t(2), size_t(21)})
        EXPECT_NE(aot::blockInfo.code(b.scripts[s].init), nullptr) << "script " << s;
}

// Whether every page of size bytes at p is its file's page, never written by
// this process: a page the loader relocated is a private copy.
bool unwrittenFilePages(const void* p, size_t size) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const int fd = open("/proc/self/pagemap", O_RDONLY);
    if (fd < 0) {
        ADD_FAILURE() << "cannot read /proc/self/pagemap";
        return false;
    }
    const uintptr_t begin = reinterpret_cast<uintptr_t>(p), end = begin + size;
    bool unwritten = true;
    for (uintptr_t a = begin & ~(page - 1); a < end && unwritten; a += page) {
        // Read first, so the page is present.
        (void)*reinterpret_cast<const volatile char*>(std::max(a, begin));
        uint64_t entry = 0;
        if (pread(fd, &entry, sizeof entry, off_t(a / page * sizeof entry)) != off_t(sizeof entry)) {
            ADD_FAILURE() << "cannot read the page map entry of " << a;
            unwritten = false;
        }
        // Bit 63: present; bit 61: a file page (a private copy is not).
        unwritten = unwritten && (entry >> 63 & 1) && (entry >> 61 & 1);
    }
    close(fd);
    return unwritten;
}

// The tables of functions a start-up reads (the method code, the activations'
// initializers, the native methods) hold offsets, not addresses: a start-up
// reads them in place and writes none of their pages.
TEST(BuiltinBlock, TheTablesOfFunctionsAreReadOnlyPagesOfTheFile) {
    const qvmplus::AotBlockInfo& info = aot::blockInfo;
    EXPECT_TRUE(unwrittenFilePages(info.methodCode.data(), info.methodCode.size_bytes()));
    EXPECT_TRUE(unwrittenFilePages(info.activationInits.data(), info.activationInits.size_bytes()));
    size_t natives = 1;
    for (const qvmplus::AotNativeMethod* e = aot::libraryBlock.nativeMethods; e->methodId != -1; e++)
        natives++;
    EXPECT_TRUE(
        unwrittenFilePages(aot::libraryBlock.nativeMethods, natives * sizeof(qvmplus::AotNativeMethod)));
    // What an offset gives lies in this executable's text, a file page too.
    const void* code = info.code(block().scripts[0].init);
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(unwrittenFilePages(code, 1));
}

TEST(BuiltinBlock, ObjectDeclarations) {
    const qbc::Block& b = block();
    const qbc::Instance& in = b.instances[0];
    EXPECT_EQ(in.superName, 0u);
    EXPECT_FALSE(in.flags & (qbc::instanceflag::Sealed | qbc::instanceflag::Final));
    const std::string ql = "namespace " + qlNamespaceUri();
    EXPECT_EQ(describeAll(in.traits), (std::vector<std::string>{"method isPrototypeOf [" + ql + "]",
                                                                "method hasOwnProperty [" + ql + "]",
                                                                "method propertyIsEnumerable [" + ql + "]"}));
    for (const qbc::Trait& t : in.traits) EXPECT_FALSE(isNative(t.index)) << describe(t);

    const std::vector<qbc::Trait>& statics = b.classes[0].traits;
    EXPECT_EQ(describeAll(statics), (std::vector<std::string>{
                                        "const length [package ]",
                                        "method _hasOwnProperty [private]",
                                        "method _propertyIsEnumerable [private]",
                                        "method _setPropertyIsEnumerable [static protected]",
                                        "method _isPrototypeOf [private]",
                                        "method _toString [private]",
                                        "method _dontEnumPrototype [static protected]",
                                        "method init [internal ]",
                                        "method _init [package ]",
                                    }));
    const qbc::Trait& length = statics[0];
    EXPECT_EQ(nameOf(length.typeName), "int");
    ASSERT_EQ(length.valueKind, qbc::valuekind::Int);
    EXPECT_EQ(b.ints.at(length.valueIndex - 1), 1);
    for (size_t i = 1; i < statics.size(); i++) {
        EXPECT_TRUE(statics[i].attributes & qbc::traitattr::Final) << describe(statics[i]);
        EXPECT_EQ(isNative(statics[i].index), i <= 5) << describe(statics[i]);
    }
    const qbc::Trait& init = statics.back();
    EXPECT_TRUE(hasMetadata(init, "API", "694"));
    EXPECT_TRUE(b.methods[init.index].flags & qbc::methodflag::NeedActivation);
}

TEST(BuiltinBlock, ClassFunctionAndNamespaceDeclarations) {
    const qbc::Block& b = block();
    const std::string ql = "namespace " + qlNamespaceUri();
    auto lengthOf = [&](int cls) {
        const qbc::Trait& t = trait(b.classes.at(size_t(cls)).traits, "length", qbc::TraitKind::Const);
        return t.valueKind == qbc::valuekind::Int ? b.ints.at(t.valueIndex - 1) : -1;
    };

    // Class: a final native getter prototype; length 1.
    EXPECT_EQ(describeAll(b.instances[1].traits), (std::vector<std::string>{"getter prototype [package ]"}));
    EXPECT_TRUE(b.instances[1].traits[0].attributes & qbc::traitattr::Final);
    EXPECT_TRUE(isNative(b.instances[1].traits[0].index));
    EXPECT_EQ(lengthOf(1), 1);

    // Function: every instance member native; createEmptyFunction compiled.
    EXPECT_EQ(describeAll(b.instances[2].traits),
              (std::vector<std::string>{"getter prototype [package ]", "setter prototype [package ]",
                                        "getter length [package ]", "method call [" + ql + "]",
                                        "method apply [" + ql + "]"}));
    for (const qbc::Trait& t : b.instances[2].traits) EXPECT_TRUE(isNative(t.index)) << describe(t);
    EXPECT_TRUE(b.methods[trait(b.instances[2].traits, "call", qbc::TraitKind::Method).index].flags &
                qbc::methodflag::NeedRest);
    EXPECT_EQ(lengthOf(2), 1);
    const qbc::Trait& empty = trait(b.classes[2].traits, "createEmptyFunction", qbc::TraitKind::Method);
    EXPECT_TRUE(empty.attributes & qbc::traitattr::Final);
    EXPECT_TRUE(hasMetadata(empty, "cppcall"));
    EXPECT_TRUE(hasMetadata(empty, "API", "694"));
    EXPECT_FALSE(isNative(empty.index));
    EXPECT_TRUE(b.methods[empty.index].flags & qbc::methodflag::NeedActivation);
    EXPECT_EQ(nameOf(b.methods[empty.index].returnType), "Function");

    // Namespace: sealed and final; native prefix and uri, compiled QL3 methods;
    // its length is an untyped 2.
    const qbc::Instance& ns = b.instances[3];
    EXPECT_TRUE(ns.flags & qbc::instanceflag::Sealed);
    EXPECT_TRUE(ns.flags & qbc::instanceflag::Final);
    EXPECT_EQ(describeAll(ns.traits),
              (std::vector<std::string>{"getter prefix [package ]", "getter uri [package ]",
                                        "method valueOf [" + ql + "]", "method toString [" + ql + "]"}));
    EXPECT_TRUE(isNative(ns.traits[0].index));
    EXPECT_TRUE(isNative(ns.traits[1].index));
    EXPECT_FALSE(isNative(ns.traits[2].index));
    EXPECT_FALSE(isNative(ns.traits[3].index));
    EXPECT_EQ(b.methods[ns.iinit].paramTypes.size(), 2u);
    const qbc::Trait& nsLength = trait(b.classes[3].traits, "length", qbc::TraitKind::Const);
    EXPECT_EQ(nsLength.typeName, 0u);
    EXPECT_EQ(lengthOf(3), 2);

    // MethodClosure: private to the main script, a final sealed Function
    // whose prototype accessors are compiled overrides.
    const qbc::Instance& mc = b.instances[15];
    EXPECT_EQ(nsOf(mc.name), "private");
    EXPECT_EQ(nameOf(mc.superName), "Function");
    EXPECT_TRUE(mc.flags & qbc::instanceflag::Final);
    EXPECT_EQ(describeAll(mc.traits),
              (std::vector<std::string>{"getter prototype [package ]", "setter prototype [package ]"}));
    for (const qbc::Trait& t : mc.traits) {
        EXPECT_TRUE(t.attributes & qbc::traitattr::Override);
        EXPECT_FALSE(isNative(t.index));
    }
}

TEST(BuiltinBlock, MathDeclarations) {
    const qbc::Block& b = block();
    const int math = classIndex("Math");
    ASSERT_EQ(math, 16);
    EXPECT_TRUE(b.instances[16].flags & qbc::instanceflag::Final);
    EXPECT_TRUE(b.instances[16].traits.empty());
    // The constants, bit for bit, in slot order.
    const std::pair<const char*, uint64_t> kConstants[] = {
        {"E", 0x4005BF0A8B145769},       {"LN10", 0x40026BB1BBB55516},  {"LN2", 0x3FE62E42FEFA39EF},
        {"LOG10E", 0x3FDBCB7B1526E50E},  {"LOG2E", 0x3FF71547652B82FE}, {"PI", 0x400921FB54442D18},
        {"SQRT1_2", 0x3FE6A09E667F3BCD}, {"SQRT2", 0x3FF6A09E667F3BCD}, {"NegInfinity", 0xFFF0000000000000},
    };
    const std::vector<qbc::Trait>& statics = b.classes[16].traits;
    ASSERT_GE(statics.size(), std::size(kConstants));
    for (size_t i = 0; i < std::size(kConstants); i++) {
        const qbc::Trait& t = statics[i];
        SCOPED_TRACE(kConstants[i].first);
        EXPECT_EQ(t.kind, qbc::TraitKind::Const);
        EXPECT_EQ(nameOf(t.name), kConstants[i].first);
        EXPECT_EQ(nameOf(t.typeName), "Number");
        ASSERT_EQ(t.valueKind, qbc::valuekind::Double);
        EXPECT_EQ(std::bit_cast<uint64_t>(b.doubles.at(t.valueIndex - 1)), kConstants[i].second);
    }
    EXPECT_EQ(nsOf(statics[8].name), "private");
    // Every method is a final native, in this order.
    std::vector<std::string> methods;
    for (size_t i = std::size(kConstants); i < statics.size(); i++) {
        EXPECT_TRUE(isNative(statics[i].index)) << describe(statics[i]);
        EXPECT_TRUE(statics[i].attributes & qbc::traitattr::Final) << describe(statics[i]);
        methods.push_back(nameOf(statics[i].name));
    }
    EXPECT_EQ(methods, (std::vector<std::string>{"_min", "_max",  "abs",   "acos", "asin",  "atan",  "ceil",
                                                 "cos",  "exp",   "floor", "log",  "round", "sin",   "sqrt",
                                                 "tan",  "atan2", "pow",   "max",  "min",   "random"}));
    // max and min: two optional Numbers (negative and positive infinity), then the rest.
    for (const char* name : {"max", "min"}) {
        const qbc::MethodInfo& m = b.methods[trait(statics, name, qbc::TraitKind::Method).index];
        EXPECT_TRUE(m.flags & qbc::methodflag::NeedRest) << name;
        ASSERT_EQ(m.options.size(), 2u) << name;
        for (const qbc::OptionalValue& o : m.options) {
            ASSERT_EQ(o.kind, qbc::valuekind::Double);
            EXPECT_EQ(b.doubles.at(o.index - 1), std::string(name) == "max"
                                                     ? -std::numeric_limits<double>::infinity()
                                                     : std::numeric_limits<double>::infinity());
        }
    }
}

// The names of a script's slots (constants, variables and classes), in slot order.
std::vector<std::string> slotNames(const qbc::Script& s) {
    std::vector<std::string> out;
    for (const qbc::Trait& t : s.traits)
        if (t.kind == qbc::TraitKind::Slot || t.kind == qbc::TraitKind::Const ||
            t.kind == qbc::TraitKind::Class)
            out.push_back(nameOf(t.name));
    return out;
}

TEST(BuiltinBlock, GlobalSlotsAreInTheirFixedOrder) {
    const qbc::Block& b = block();
    EXPECT_EQ(slotNames(b.scripts[21]), (std::vector<std::string>{"QL3",
                                                                  "Object",
                                                                  "Class",
                                                                  "Function",
                                                                  "MethodClosure",
                                                                  "Namespace",
                                                                  "Boolean",
                                                                  "Number",
                                                                  "int",
                                                                  "uint",
                                                                  "String",
                                                                  "Array",
                                                                  "NaN",
                                                                  "Infinity",
                                                                  "undefined",
                                                                  "extendsXml",
                                                                  "implementsXml",
                                                                  "constructorXml",
                                                                  "constantXml",
                                                                  "variableXml",
                                                                  "accessorXml",
                                                                  "methodXml",
                                                                  "parameterXml",
                                                                  "metadataXml",
                                                                  "argXml",
                                                                  "typeXml",
                                                                  "factoryXml",
                                                                  "HIDE_NSURI_METHODS",
                                                                  "INCLUDE_BASES",
                                                                  "INCLUDE_INTERFACES",
                                                                  "INCLUDE_VARIABLES",
                                                                  "INCLUDE_ACCESSORS",
                                                                  "INCLUDE_METHODS",
                                                                  "INCLUDE_METADATA",
                                                                  "INCLUDE_CONSTRUCTOR",
                                                                  "INCLUDE_TRAITS",
                                                                  "USE_ITRAITS",
                                                                  "HIDE_OBJECT",
                                                                  "VANTEL10_FLAGS"}));
    EXPECT_EQ(slotNames(b.scripts[1]), (std::vector<std::string>{"Vector", "Vector$object", "Vector$int",
                                                                 "Vector$uint", "Vector$double"}));
    EXPECT_EQ(slotNames(b.scripts[3]),
              (std::vector<std::string>{"Error", "DefinitionError", "EvalError", "RangeError",
                                        "ReferenceError", "SecurityError", "SyntaxError", "TypeError",
                                        "URIError", "VerifyError", "UninitializedError", "ArgumentError",
                                        "IOError", "EOFError", "MemoryError", "IllegalOperationError"}));
    EXPECT_EQ(slotNames(b.scripts[10]), (std::vector<std::string>{"vantel_proxy", "Proxy"}));
    EXPECT_EQ(slotNames(b.scripts[18]),
              (std::vector<std::string>{"CompressionAlgorithm", "IDataInput2", "IDataOutput2", "ByteArray"}));
}

TEST(BuiltinBlock, MainScriptAndClassAliasDeclarations) {
    const qbc::Block& b = block();
    const std::vector<qbc::Trait>& global = b.scripts[21].traits;
    EXPECT_FALSE(qlNamespaceUri().empty());
    const qbc::Trait& nan = trait(global, "NaN", qbc::TraitKind::Const);
    ASSERT_EQ(nan.valueKind, qbc::valuekind::Double);
    EXPECT_TRUE(std::isnan(b.doubles.at(nan.valueIndex - 1)));
    const qbc::Trait& inf = trait(global, "Infinity", qbc::TraitKind::Const);
    ASSERT_EQ(inf.valueKind, qbc::valuekind::Double);
    EXPECT_EQ(b.doubles.at(inf.valueIndex - 1), std::numeric_limits<double>::infinity());
    EXPECT_EQ(trait(global, "undefined", qbc::TraitKind::Const).valueIndex, 0u);

    // The description flags of package qvmplus, and the combination of them.
    const std::pair<const char*, uint32_t> kFlags[] = {
        {"HIDE_NSURI_METHODS", 1}, {"INCLUDE_BASES", 2},         {"INCLUDE_INTERFACES", 4},
        {"INCLUDE_VARIABLES", 8},  {"INCLUDE_ACCESSORS", 16},    {"INCLUDE_METHODS", 32},
        {"INCLUDE_METADATA", 64},  {"INCLUDE_CONSTRUCTOR", 128}, {"INCLUDE_TRAITS", 256},
        {"USE_ITRAITS", 512},      {"HIDE_OBJECT", 1024},        {"VANTEL10_FLAGS", 1535},
    };
    std::map<std::string, uint32_t> flags;
    for (const auto& [name, value] : kFlags) {
        const qbc::Trait& t = trait(global, name, qbc::TraitKind::Const);
        EXPECT_EQ(nsOf(t.name), "package qvmplus") << name;
        ASSERT_EQ(t.valueKind, qbc::valuekind::UInt) << name;
        flags[name] = b.uints.at(t.valueIndex - 1);
        EXPECT_EQ(flags[name], value) << name;
    }
    EXPECT_EQ(flags["VANTEL10_FLAGS"] & flags["USE_ITRAITS"], 0u);

    // The package functions of the top level are natives.
    for (const char* f :
         {"compatibilityFix", "decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent", "isNaN",
          "isFinite", "parseInt", "parseFloat", "escape", "unescape", "isXMLName"}) {
        const qbc::Trait& t = trait(global, f, qbc::TraitKind::Method);
        EXPECT_EQ(nsOf(t.name), "package ") << f;
        EXPECT_TRUE(isNative(t.index)) << f;
    }
    EXPECT_TRUE(hasMetadata(trait(global, "compatibilityFix", qbc::TraitKind::Method), "API", "694"));

    // Script 0: the two class-alias natives of vantel.net; script 1: the
    // vector classes (their slots are checked with the other scripts').
    EXPECT_EQ(describeAll(b.scripts[0].traits),
              (std::vector<std::string>{"method registerClassAlias [package vantel.net]",
                                        "method getClassByAlias [package vantel.net]"}));
    for (const qbc::Trait& t : b.scripts[0].traits) EXPECT_TRUE(isNative(t.index));
    for (const qbc::Trait& t : b.scripts[1].traits) EXPECT_EQ(t.kind, qbc::TraitKind::Class);
    EXPECT_EQ(describeAll(b.scripts[2].traits), (std::vector<std::string>{"class Math [package ]"}));
}

TEST(BuiltinBlock, DataInterfacesFixTheirMethodOrder) {
    const qbc::Block& b = block();
    auto methodsOf = [&](const char* name) {
        std::vector<std::string> out;
        for (const qbc::Trait& t : b.instances.at(size_t(classIndex(name))).traits)
            out.push_back((t.kind == qbc::TraitKind::Getter   ? "get "
                           : t.kind == qbc::TraitKind::Setter ? "set "
                                                              : "") +
                          nameOf(t.name));
        return out;
    };
    EXPECT_EQ(methodsOf("IDataInput"),
              (std::vector<std::string>{"readBytes", "readBoolean", "readByte", "readUnsignedByte",
                                        "readShort", "readUnsignedShort", "readInt", "readUnsignedInt",
                                        "readFloat", "readDouble", "readMultiByte", "readUTF", "readUTFBytes",
                                        "get bytesAvailable", "readObject", "get objectEncoding",
                                        "set objectEncoding", "get endian", "set endian"}));
    EXPECT_EQ(methodsOf("IDataOutput"),
              (std::vector<std::string>{"writeBytes", "writeBoolean", "writeByte", "writeShort", "writeInt",
                                        "writeUnsignedInt", "writeFloat", "writeDouble", "writeMultiByte",
                                        "writeUTF", "writeUTFBytes", "writeObject", "get objectEncoding",
                                        "set objectEncoding", "get endian", "set endian"}));
    EXPECT_EQ(methodsOf("IDynamicPropertyOutput"), (std::vector<std::string>{"writeDynamicProperty"}));
    for (const char* i : {"IDataInput2", "IDataOutput2"}) {
        const qbc::Instance& in = b.instances.at(size_t(classIndex(i)));
        EXPECT_TRUE(in.traits.empty()) << i;
        EXPECT_EQ(in.interfaces.size(), 1u) << i;
    }
}

} // namespace

namespace {

// The names of the instance methods in dispatch order, with "*" after the
// compiled ones.
std::string methodsOf(const qbc::Instance& in) {
    std::string out;
    for (const qbc::Trait& t : in.traits) {
        if (t.kind != qbc::TraitKind::Method) continue;
        out += (out.empty() ? "" : " ") + nameOf(t.name) + (isNative(t.index) ? "" : "*");
    }
    return out;
}

} // namespace

TEST(BuiltinBlock, TheXmlClassesDeclareTheirMethodsInDispatchOrder) {
    const qbc::Block& b = block();
    const qbc::Instance& xml = b.instances[size_t(classIndex("XML"))];
    EXPECT_FALSE(xml.flags & qbc::instanceflag::Sealed);
    EXPECT_TRUE(xml.flags & qbc::instanceflag::Final);
    EXPECT_EQ(
        methodsOf(xml),
        "hasOwnProperty propertyIsEnumerable toString addNamespace appendChild attribute attributes child "
        "childIndex children comments contains copy descendants elements hasComplexContent "
        "hasSimpleContent inScopeNamespaces insertChildAfter insertChildBefore length* localName name "
        "_namespace namespace* namespaceDeclarations nodeKind normalize parent processingInstructions "
        "prependChild removeNamespace replace setChildren setLocalName setName setNamespace text "
        "toXMLString notification setNotification toJSON* valueOf*");
    const qbc::Trait& ns = trait(xml.traits, "namespace", qbc::TraitKind::Method);
    EXPECT_TRUE(b.methods[ns.index].flags & qbc::methodflag::NeedArguments);

    const qbc::Instance& list = b.instances[size_t(classIndex("XMLList"))];
    EXPECT_EQ(classIndex("XMLList"), 38);
    EXPECT_FALSE(list.flags & qbc::instanceflag::Sealed);
    EXPECT_EQ(methodsOf(list),
              "hasOwnProperty propertyIsEnumerable toString valueOf* attribute attributes child children "
              "comments contains copy descendants elements hasComplexContent hasSimpleContent length name "
              "normalize parent processingInstructions text toXMLString addNamespace appendChild childIndex "
              "inScopeNamespaces insertChildAfter insertChildBefore nodeKind _namespace namespace* localName "
              "namespaceDeclarations prependChild removeNamespace replace setChildren setLocalName setName "
              "setNamespace toJSON*");

    const qbc::Instance& qname = b.instances[size_t(classIndex("QName"))];
    EXPECT_TRUE(qname.flags & qbc::instanceflag::Sealed);
    EXPECT_EQ(describeAll(qname.traits)[0], "getter localName [package ]");
    EXPECT_EQ(methodsOf(qname), "valueOf* toString*");
}

namespace {

// compiled / native / neither of one kind of method.
struct Split {
    size_t compiled = 0, native = 0, neither = 0;
    size_t total() const { return compiled + native + neither; }
    bool operator==(const Split&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Split& s) {
    return os << "{" << s.compiled << ", " << s.native << ", " << s.neither << "}";
}

} // namespace

// The block's classes, methods and natives counted from the built block, by
// kind of method, against the figures of the declarations this library
// follows: 57 classes, 22 scripts, 1,096 methods of which 631 compiled, 419
// native and 46 without code, and one native more: RegExp's _setPattern,
// with which a subclass's instance initializer sets the pattern it passes
// to super(). The one difference the toolchain makes: the activation
// initialiser (of Error's throwError) is generated by the translator after
// the block's own methods, so the block holds 1,096 and the method table
// 1,097. Method indexes are the compiler's own.
TEST(BuiltinBlock, CountsAgainstTheDeclarations) {
    const qbc::Block& b = block();
    EXPECT_EQ(b.instances.size(), 57u);
    EXPECT_EQ(b.classes.size(), 57u);
    EXPECT_EQ(b.scripts.size(), 22u);
    EXPECT_EQ(b.methods.size(), 1097u);
    EXPECT_EQ(aot::blockInfo.methodCode.size(), 1098u);

    enum Kind { kClassInit, kScriptInit, kInstanceInit, kClosure, kOther, kKinds };
    std::vector<int> kind(b.methods.size(), kClosure);
    auto traitMethods = [&](const std::vector<qbc::Trait>& traits) {
        for (const qbc::Trait& t : traits)
            if (t.kind == qbc::TraitKind::Method || t.kind == qbc::TraitKind::Getter ||
                t.kind == qbc::TraitKind::Setter || t.kind == qbc::TraitKind::Function)
                kind.at(t.index) = kOther;
    };
    for (const qbc::Instance& in : b.instances) traitMethods(in.traits);
    for (const qbc::Class& c : b.classes) traitMethods(c.traits);
    for (const qbc::Script& s : b.scripts) traitMethods(s.traits);
    for (const qbc::Instance& in : b.instances) kind.at(in.iinit) = kInstanceInit;
    for (const qbc::Class& c : b.classes) kind.at(c.cinit) = kClassInit;
    for (const qbc::Script& s : b.scripts) kind.at(s.init) = kScriptInit;

    Split split[kKinds];
    for (uint32_t i = 0; i < b.methods.size(); i++) {
        Split& s = split[kind[i]];
        if (isNative(i))
            s.native++;
        else if (aot::blockInfo.code(i))
            s.compiled++;
        else
            s.neither++;
    }
    const size_t activations = aot::blockInfo.methodCode.size() - b.methods.size();

    EXPECT_EQ(split[kClassInit], (Split{57, 0, 0}));
    EXPECT_EQ(split[kScriptInit], (Split{22, 0, 0}));
    EXPECT_EQ(split[kInstanceInit], (Split{50, 0, 7}));
    EXPECT_EQ(split[kClosure], (Split{274, 0, 0}));
    EXPECT_EQ(activations, 1u);
    EXPECT_EQ(split[kOther], (Split{228, 420, 39}));
    // The activation initialiser belongs to throwError; with it the block
    // has 632 compiled methods, 420 natives and 46 without code.
    std::vector<std::string> owners;
    for (size_t i = 0; i < aot::blockInfo.activationInits.size(); i++)
        if (aot::blockInfo.activationInits[i].methodIndex >= 0) {
            owners.push_back(str(b.methods.at(i).name));
            EXPECT_EQ(aot::blockInfo.activationInits[i].methodIndex, 1097);
        }
    EXPECT_EQ(owners, std::vector<std::string>{"Error/throwError"});
    size_t compiled = activations, native = 0, neither = 0;
    for (const Split& s : split) {
        compiled += s.compiled;
        native += s.native;
        neither += s.neither;
    }
    EXPECT_EQ(compiled, 632u);
    EXPECT_EQ(native, 420u);
    EXPECT_EQ(neither, 46u);
}
