#include "tools/qbcfile/BlockReader.h"

#include "tools/qbcfile/ByteInput.h"
#include "tools/qbcfile/CodeDecoder.h"
#include "tools/qbcfile/CodeFlow.h"

#include <algorithm>

#include <string>

namespace qbc {

namespace {

using std::to_string;

bool isNamespaceKind(uint8_t k) {
    return k == nskind::Private || k == nskind::Namespace ||
           (k >= nskind::PackageNamespace && k <= nskind::StaticProtected);
}

bool validUtf8(const std::string& s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        uint8_t c = uint8_t(s[i]);
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (!len || i + len > n) return false;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < len; k++) {
            uint8_t d = uint8_t(s[i + k]);
            if ((d >> 6) != 2) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Traits lists are read with their owner's kind, for the checks that depend
// on where a trait stands.
enum class Owner { Instance, Interface, Class, Script, Activation };

class Reader {
public:
    Reader(std::span<const uint8_t> bytes, const ReadOptions& options) : in_(bytes), options_(options) {}

    Block run();

private:
    ByteInput in_;
    ReadOptions options_;
    Block b_;
    bool builtin_ = false;
    uint32_t stringCount_ = 0, nsCount_ = 0, setCount_ = 0, mnCount_ = 0, intCount_ = 0, uintCount_ = 0,
             doubleCount_ = 0, methodCount_ = 0, metadataCount_ = 0, classCount_ = 0;
    uint32_t classesDefined_ = 0;
    std::vector<int> methodOwner_;      // traits id a method is bound to, -1 none
    std::vector<bool> interfaceMethod_; // bound as a trait of an interface
    std::vector<bool> hasBody_;
    int traitsId_ = 0;

    [[noreturn]] void fail(int id, const std::string& m) { in_.fail(id, m); }
    [[noreturn]] void failAt(size_t at, int id, const std::string& m) { in_.failAt(at, id, m); }

    uint32_t count(const char* what) {
        size_t at = in_.pos();
        uint32_t n = in_.u30();
        if (n > in_.left())
            failAt(at, errorid::kCorruptQbcError,
                   std::string(what) + " count " + to_string(n) + " exceeds the " + to_string(in_.left()) +
                       " bytes left");
        return n;
    }
    void inside() {
        if (in_.atEnd()) fail(errorid::kCorruptQbcError, "pool entry starts at the end of the block");
    }
    uint32_t index(uint32_t limit, bool zeroOk, const char* what) {
        size_t at = in_.pos();
        uint32_t i = in_.u30();
        if (i == 0 && zeroOk) return 0;
        if (i == 0 || i >= limit)
            failAt(at, errorid::kCpoolIndexOutOfRangeError,
                   "Cpool index " + to_string(i) + " is out of range " + to_string(limit) + " (" + what +
                       ")");
        return i;
    }
    uint32_t methodIndex(const char* what) {
        size_t at = in_.pos();
        uint32_t i = in_.u30();
        if (i >= methodCount_)
            failAt(at, errorid::kMethodInfoExceedsCountError,
                   "Method_info " + to_string(i) + " exceeds method_count=" + to_string(methodCount_) + " (" +
                       what + ")");
        return i;
    }
    // String indices the VM does not check at load: checked in strict mode only.
    void strictString(uint32_t i, size_t at, const char* what) {
        if (options_.strict && i >= stringCount_)
            failAt(at, kStrictCheck,
                   std::string(what) + " string index " + to_string(i) + " is out of range " +
                       to_string(stringCount_));
    }
    void strictValue(uint32_t index, uint8_t kind, size_t at, const char* what);

    void readPools();
    void checkTypeNames();
    void readMethods();
    void readMetadata();
    void readInstances();
    void readClasses();
    void readScripts();
    void readBodies();
    uint32_t traitName(const char* what);
    std::vector<Trait> readTraits(Owner owner);
    void bindInitializer(uint32_t method, size_t at);
    void checkShape(const MethodBody& body, const MethodInfo& m, size_t at);
};

// Strict reading: the code decodes into whole instructions, its control flow
// is consistent, and the body's counts cover what the code uses.
void Reader::checkShape(const MethodBody& body, const MethodInfo& m, size_t at) {
    std::string where = "body of method " + to_string(body.method) + ": ";
    std::string problem = CodeDecoder::checkCode(body.code);
    if (!problem.empty()) failAt(at, kStrictCheck, where + problem);
    CodeShape shape = CodeFlow::analyze(b_, body);
    if (!shape.problem.empty()) failAt(at, kStrictCheck, where + shape.problem);
    uint32_t params = uint32_t(m.paramTypes.size()) + 1;
    if (m.flags & (methodflag::NeedRest | methodflag::NeedArguments)) params++;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) failAt(at, kStrictCheck, where + what);
    };
    check(body.maxStack >= shape.maxStack, "max_stack " + to_string(body.maxStack) + " is below the " +
                                               to_string(shape.maxStack) + " values the code uses");
    check(body.maxScopeDepth >= body.initScopeDepth, "max_scope_depth is below init_scope_depth");
    check(body.maxScopeDepth - std::min(body.maxScopeDepth, body.initScopeDepth) >= shape.maxScope,
          "max_scope_depth " + to_string(body.maxScopeDepth) + " leaves room for fewer than the " +
              to_string(shape.maxScope) + " scope entries the code pushes");
    check(body.localCount >= params && body.localCount >= shape.registers,
          "local_count " + to_string(body.localCount) + " is below the " +
              to_string(std::max(params, shape.registers)) + " registers the signature and the code need");
}

void Reader::strictValue(uint32_t index, uint8_t kind, size_t at, const char* what) {
    if (!options_.strict || index == 0) return;
    uint32_t limit = 0;
    switch (kind) {
    case valuekind::Utf8:
        limit = stringCount_;
        break;
    case valuekind::Int:
        limit = intCount_;
        break;
    case valuekind::UInt:
        limit = uintCount_;
        break;
    case valuekind::Double:
        limit = doubleCount_;
        break;
    case valuekind::False:
    case valuekind::True:
    case valuekind::Null:
        return;
    default:
        if (isNamespaceKind(kind)) {
            limit = nsCount_;
            break;
        }
        failAt(at, kStrictCheck, std::string(what) + " has unknown value kind " + to_string(kind));
    }
    if (index >= limit)
        failAt(at, kStrictCheck,
               std::string(what) + " value index " + to_string(index) + " is out of range " +
                   to_string(limit));
}

void Reader::readPools() {
    intCount_ = count("int pool");
    for (uint32_t i = 1; i < intCount_; i++) {
        inside();
        b_.ints.push_back(in_.s32());
    }
    uintCount_ = count("uint pool");
    for (uint32_t i = 1; i < uintCount_; i++) {
        inside();
        b_.uints.push_back(in_.u32());
    }
    doubleCount_ = count("double pool");
    for (uint32_t i = 1; i < doubleCount_; i++) {
        inside();
        b_.doubles.push_back(in_.d64());
    }
    uint32_t strings = count("string pool");
    stringCount_ = strings ? strings : 1;
    for (uint32_t i = 1; i < strings; i++) {
        size_t at = in_.pos();
        uint32_t len = in_.u30();
        if (size_t(len) >= in_.left())
            failAt(at, errorid::kCorruptQbcError,
                   "string " + to_string(i) + " of " + to_string(len) +
                       " bytes reaches the end of the block");
        const char* p = reinterpret_cast<const char*>(in_.data().data() + in_.pos());
        b_.strings.emplace_back(p, len);
        in_.skip(len);
        if (options_.strict && !validUtf8(b_.strings.back()))
            failAt(at, kStrictCheck, "string " + to_string(i) + " is not valid UTF-8");
    }
    nsCount_ = count("namespace pool");
    for (uint32_t i = 1; i < nsCount_; i++) {
        inside();
        size_t at = in_.pos();
        Namespace ns;
        ns.kind = in_.u8();
        if (!isNamespaceKind(ns.kind))
            failAt(at, errorid::kCpoolEntryWrongTypeError,
                   "Cpool entry " + to_string(i) + " is wrong type (namespace kind " + to_string(ns.kind) +
                       ")");
        ns.name = index(stringCount_, true, "namespace name");
        b_.namespaces.push_back(ns);
    }
    setCount_ = count("namespace-set pool");
    for (uint32_t i = 1; i < setCount_; i++) {
        inside();
        NamespaceSet set;
        uint32_t n = count("namespace-set member");
        for (uint32_t k = 0; k < n; k++) {
            size_t at = in_.pos();
            uint32_t m = in_.u30();
            if (m == 0)
                failAt(at, errorid::kIllegalNamespaceError,
                       "Illegal value for namespace (member 0 of set " + to_string(i) + ")");
            if (m >= nsCount_)
                failAt(at, errorid::kCpoolIndexOutOfRangeError,
                       "Cpool index " + to_string(m) + " is out of range " + to_string(nsCount_) +
                           " (namespace-set member)");
            set.namespaces.push_back(m);
        }
        b_.namespaceSets.push_back(std::move(set));
    }
    mnCount_ = count("multiname pool");
    for (uint32_t i = 1; i < mnCount_; i++) {
        inside();
        size_t at = in_.pos();
        Multiname m;
        m.kind = in_.u8();
        switch (m.kind) {
        case mnkind::QName:
        case mnkind::QNameA:
            m.ns = index(nsCount_, true, "multiname namespace");
            m.name = index(stringCount_, true, "multiname name");
            break;
        case mnkind::RTQName:
        case mnkind::RTQNameA:
            m.name = index(stringCount_, true, "multiname name");
            break;
        case mnkind::RTQNameL:
        case mnkind::RTQNameLA:
            break;
        case mnkind::Multiname:
        case mnkind::MultinameA:
            m.name = index(stringCount_, true, "multiname name");
            m.nsSet = index(setCount_, false, "multiname namespace set");
            break;
        case mnkind::MultinameL:
        case mnkind::MultinameLA:
            m.nsSet = index(setCount_, false, "multiname namespace set");
            break;
        case mnkind::TypeName: {
            m.base = index(mnCount_, false, "typename base");
            size_t cat = in_.pos();
            uint32_t n = in_.u30();
            if (n != 1)
                failAt(cat, errorid::kCorruptQbcError, "typename has " + to_string(n) + " parameters, not 1");
            m.params.push_back(index(mnCount_, true, "typename parameter"));
            break;
        }
        default:
            failAt(at, errorid::kCpoolEntryWrongTypeError,
                   "Cpool entry " + to_string(i) + " is wrong type (multiname kind " + to_string(m.kind) +
                       ")");
        }
        b_.multinames.push_back(std::move(m));
    }
    checkTypeNames();
}

// A typename's base must not be a typename, and its chain of parameters must
// not come back to an entry already met. Each entry has one parameter, so
// marking the entries whose chains are known to end keeps this linear.
void Reader::checkTypeNames() {
    auto isTypeName = [&](uint32_t i) {
        return i >= 1 && i < mnCount_ && b_.multiname(i).kind == mnkind::TypeName;
    };
    std::vector<uint8_t> state(mnCount_, 0); // 1: on the chain being followed, 2: chain ends
    for (uint32_t i = 1; i < mnCount_; i++) {
        const Multiname& m = b_.multiname(i);
        if (m.kind != mnkind::TypeName) continue;
        if (isTypeName(m.base))
            fail(errorid::kCorruptQbcError,
                 "typename " + to_string(i) + " has the typename " + to_string(m.base) + " as base");
        std::vector<uint32_t> chain;
        uint32_t p = m.params[0];
        while (isTypeName(p) && state[p] != 2) {
            if (state[p] == 1)
                fail(errorid::kCorruptQbcError, "typename " + to_string(i) + " has a cycle of parameters");
            state[p] = 1;
            chain.push_back(p);
            p = b_.multiname(p).params[0];
        }
        for (uint32_t c : chain) state[c] = 2;
    }
}

void Reader::readMethods() {
    methodCount_ = count("method");
    methodOwner_.assign(methodCount_, -1);
    interfaceMethod_.assign(methodCount_, false);
    hasBody_.assign(methodCount_, false);
    for (uint32_t i = 0; i < methodCount_; i++) {
        MethodInfo m;
        uint32_t params = count("parameter");
        m.returnType = index(mnCount_, true, "return type");
        for (uint32_t k = 0; k < params; k++) m.paramTypes.push_back(index(mnCount_, true, "parameter type"));
        size_t nameAt = in_.pos();
        m.name = in_.u30();
        strictString(m.name, nameAt, "method name");
        m.flags = in_.u8();
        if (m.flags & methodflag::HasOptional) {
            size_t at = in_.pos();
            uint32_t n = in_.u30();
            if (n < 1 || n > params)
                failAt(at, errorid::kCorruptQbcError,
                       "method " + to_string(i) + " has " + to_string(n) + " optional values for " +
                           to_string(params) + " parameters");
            for (uint32_t k = 0; k < n; k++) {
                size_t vat = in_.pos();
                OptionalValue v;
                v.index = in_.u30();
                v.kind = in_.u8();
                strictValue(v.index, v.kind, vat, "optional value");
                m.options.push_back(v);
            }
        }
        if (m.flags & methodflag::HasParamNames)
            for (uint32_t k = 0; k < params; k++) {
                size_t at = in_.pos();
                m.paramNames.push_back(in_.u30());
                strictString(m.paramNames.back(), at, "parameter name");
            }
        if (m.flags & methodflag::Native) builtin_ = true;
        b_.methods.push_back(std::move(m));
    }
    if (options_.builtin) builtin_ = *options_.builtin;
}

void Reader::readMetadata() {
    metadataCount_ = count("metadata");
    for (uint32_t i = 0; i < metadataCount_; i++) {
        Metadata md;
        md.name = index(stringCount_, false, "metadata name");
        uint32_t n = count("metadata item");
        md.items.resize(n);
        for (auto& it : md.items) {
            size_t at = in_.pos();
            it.key = in_.u30();
            strictString(it.key, at, "metadata key");
        }
        for (auto& it : md.items) {
            size_t at = in_.pos();
            it.value = in_.u30();
            strictString(it.value, at, "metadata value");
        }
        b_.metadata.push_back(std::move(md));
    }
}

// Names of classes and traits: a qualified name with a name and a namespace
// (or, in a block with native code, a namespace-set name with a name).
uint32_t Reader::traitName(const char* what) {
    size_t at = in_.pos();
    uint32_t i = in_.u30();
    if (i == 0 || i >= mnCount_)
        failAt(at, errorid::kCpoolIndexOutOfRangeError,
               "Cpool index " + to_string(i) + " is out of range " + to_string(mnCount_) + " (" + what + ")");
    const Multiname& m = b_.multiname(i);
    bool ok = (m.kind == mnkind::QName && m.ns != 0 && m.name != 0) ||
              (builtin_ && m.kind == mnkind::Multiname && m.name != 0);
    if (!ok)
        failAt(at, errorid::kCpoolEntryWrongTypeError,
               "Cpool entry " + to_string(i) + " is wrong type (" + what +
                   " must be a qualified name with a name and a namespace)");
    if (m.kind == mnkind::Multiname && b_.nsSet(m.nsSet).namespaces.empty())
        failAt(at, errorid::kIllegalNamespaceError,
               std::string("Illegal value for namespace (") + what + " " + to_string(i) +
                   " has an empty namespace set)");
    return i;
}

void Reader::bindInitializer(uint32_t method, size_t at) {
    if (methodOwner_[method] >= 0)
        failAt(at, errorid::kAlreadyBoundError,
               "Function " + to_string(method) + " has already been bound to a type");
    methodOwner_[method] = traitsId_;
}

std::vector<Trait> Reader::readTraits(Owner owner) {
    int id = ++traitsId_;
    std::vector<Trait> traits;
    uint32_t n = count("trait");
    for (uint32_t i = 0; i < n; i++) {
        Trait t;
        t.name = traitName("trait name");
        size_t tagAt = in_.pos();
        uint8_t tag = in_.u8();
        uint8_t kind = tag & kTraitKindMask;
        if (kind == uint8_t(TraitKind::Function) || kind > uint8_t(TraitKind::Const))
            failAt(tagAt, errorid::kUnsupportedTraitsKindError, "Unsupported traits kind=" + to_string(kind));
        t.kind = TraitKind(kind);
        t.attributes = tag >> kTraitAttributeShift;
        switch (t.kind) {
        case TraitKind::Slot:
        case TraitKind::Const: {
            t.slotId = in_.u30();
            t.typeName = index(mnCount_, true, "slot type");
            size_t vat = in_.pos();
            t.valueIndex = in_.u30();
            if (t.valueIndex) t.valueKind = in_.u8();
            strictValue(t.valueIndex, t.valueKind, vat, "slot value");
            break;
        }
        case TraitKind::Class: {
            t.slotId = in_.u30();
            size_t at = in_.pos();
            t.index = in_.u30();
            if (t.index >= classCount_)
                failAt(at, errorid::kClassInfoExceedsCountError,
                       "ClassInfo " + to_string(t.index) + " exceeds class_count=" + to_string(classCount_));
            if (t.index >= classesDefined_)
                failAt(at, errorid::kClassInfoBeforeDefinitionError,
                       "ClassInfo-" + to_string(t.index) + " is referenced before definition");
            break;
        }
        default: { // method, getter, setter
            t.slotId = in_.u30();
            size_t at = in_.pos();
            t.index = methodIndex("trait method");
            int& o = methodOwner_[t.index];
            if (o >= 0 && o != id)
                failAt(at, errorid::kCorruptQbcError,
                       "method " + to_string(t.index) + " is a trait of two types");
            o = id;
            if (owner == Owner::Interface) interfaceMethod_[t.index] = true;
            break;
        }
        }
        if (t.attributes & traitattr::Metadata) {
            uint32_t m = count("trait metadata");
            for (uint32_t k = 0; k < m; k++) {
                size_t at = in_.pos();
                uint32_t md = in_.u30();
                if (md >= metadataCount_)
                    failAt(at, errorid::kCorruptQbcError,
                           "metadata index " + to_string(md) +
                               " is not below metadata_count=" + to_string(metadataCount_));
                t.metadata.push_back(md);
            }
            t.attributes &= ~traitattr::Metadata;
            if (t.metadata.empty()) t.attributes |= traitattr::Metadata; // keep an empty list's flag
        }
        traits.push_back(std::move(t));
    }
    return traits;
}

void Reader::readInstances() {
    classCount_ = count("class");
    for (uint32_t i = 0; i < classCount_; i++) {
        Instance in;
        in.name = traitName("class name");
        in.superName = index(mnCount_, true, "base class name");
        in.flags = in_.u8();
        if (in.flags & instanceflag::ProtectedNs)
            in.protectedNs = index(nsCount_, true, "protected namespace");
        size_t cat = in_.pos();
        uint32_t n = in_.u30();
        if (n > 0x0FFFFFFF || n > in_.left())
            failAt(cat, errorid::kCorruptQbcError, "interface count " + to_string(n) + " is too large");
        for (uint32_t k = 0; k < n; k++) {
            size_t at = in_.pos();
            uint32_t t = index(mnCount_, true, "interface name");
            if (t == 0)
                failAt(at, errorid::kCannotImplementError,
                       "class " + to_string(i) + " cannot implement interface index 0");
            in.interfaces.push_back(t);
        }
        size_t iat = in_.pos();
        in.iinit = methodIndex("iinit");
        bool isInterface = in.flags & instanceflag::Interface;
        in.traits = readTraits(isInterface ? Owner::Interface : Owner::Instance);
        bindInitializer(in.iinit, iat);
        b_.instances.push_back(std::move(in));
    }
}

void Reader::readClasses() {
    for (uint32_t i = 0; i < classCount_; i++) {
        Class c;
        size_t at = in_.pos();
        c.cinit = methodIndex("cinit");
        c.traits = readTraits(Owner::Class);
        bindInitializer(c.cinit, at);
        b_.classes.push_back(std::move(c));
        classesDefined_ = i + 1;
    }
}

void Reader::readScripts() {
    uint32_t n = count("script");
    for (uint32_t i = 0; i < n; i++) {
        Script s;
        size_t at = in_.pos();
        s.init = methodIndex("script init");
        s.traits = readTraits(Owner::Script);
        bindInitializer(s.init, at);
        b_.scripts.push_back(std::move(s));
    }
}

void Reader::readBodies() {
    uint32_t n = count("method body");
    for (uint32_t i = 0; i < n; i++) {
        MethodBody body;
        size_t mat = in_.pos();
        body.method = methodIndex("method body");
        body.maxStack = in_.u30();
        body.localCount = in_.u30();
        body.initScopeDepth = in_.u30();
        body.maxScopeDepth = in_.u30();
        size_t lat = in_.pos();
        uint32_t len = in_.u30();
        if (size_t(len) >= in_.left())
            failAt(lat, errorid::kCorruptQbcError,
                   "code of " + to_string(len) + " bytes reaches the end of the block");
        size_t codeAt = in_.pos();
        body.code.assign(in_.data().begin() + codeAt, in_.data().begin() + codeAt + len);
        in_.skip(len);
        uint32_t ne = count("exception");
        for (uint32_t k = 0; k < ne; k++) {
            size_t eat = in_.pos();
            ExceptionInfo e;
            e.from = in_.u30();
            e.to = in_.u30();
            e.target = in_.u30();
            e.type = index(mnCount_, true, "exception type");
            e.varName = index(mnCount_, true, "exception variable name");
            if (options_.strict && !(e.from <= e.to && e.to <= e.target && e.target < len))
                failAt(eat, errorid::kIllegalExceptionHandlerError,
                       "exception handler " + to_string(k) + " has range " + to_string(e.from) + ".." +
                           to_string(e.to) + " and target " + to_string(e.target) + " in code of " +
                           to_string(len) + " bytes");
            body.exceptions.push_back(e);
        }
        const MethodInfo& m = b_.methods[body.method];
        if (interfaceMethod_[body.method])
            failAt(mat, errorid::kInterfaceMethodBodyError,
                   "Interface method " + to_string(body.method) + " has illegal method body");
        if (hasBody_[body.method])
            failAt(mat, errorid::kDuplicateMethodBodyError,
                   "Method " + to_string(body.method) + " has a duplicate method body");
        if ((m.flags & methodflag::Native) && !(m.flags & methodflag::NeedActivation))
            failAt(mat, errorid::kNativeMethodBodyError,
                   "Native method " + to_string(body.method) + " has illegal method body");
        hasBody_[body.method] = true;
        body.traits = readTraits(Owner::Activation);
        if (options_.strict) checkShape(body, m, codeAt);
        b_.bodies.push_back(std::move(body));
    }
}

Block Reader::run() {
    if (in_.size() < 4)
        fail(errorid::kCorruptQbcError, "a block needs at least 4 bytes, it has " + to_string(in_.size()));
    uint16_t minor = in_.u16(), major = in_.u16();
    b_.version = uint32_t(major) << 16 | minor;
    if (b_.version == 0)
        in_.failAt(0, errorid::kCorruptQbcError,
                   "version word 0 marks a compiled-block reference, not a block");
    if (b_.version != kVersion46_16 && b_.version != kVersion47_12)
        in_.failAt(0, errorid::kNotQbcFileError,
                   "Not an QBC file.  major_version=" + to_string(major) +
                       " minor_version=" + to_string(minor) + ".");
    readPools();
    readMethods();
    readMetadata();
    readInstances();
    readClasses();
    readScripts();
    readBodies();
    b_.trailing.assign(in_.data().begin() + std::min(in_.pos(), in_.size()), in_.data().end());
    return std::move(b_);
}

} // namespace

Block BlockReader::read(std::span<const uint8_t> bytes, const ReadOptions& options) {
    Reader r(bytes, options);
    return r.run();
}

std::optional<std::array<uint8_t, 20>> BlockReader::readReference(std::span<const uint8_t> bytes) {
    if (bytes.size() != 24 || bytes[0] || bytes[1] || bytes[2] || bytes[3]) return std::nullopt;
    std::array<uint8_t, 20> id;
    std::copy(bytes.begin() + 4, bytes.end(), id.begin());
    return id;
}

} // namespace qbc
