#include "vm/bytecode/QbcReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vm/bytecode/AotBlockReference.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/core/PackedInteger.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/qbcformat/QbcFormat.h"

namespace qvmplus {

namespace {

// Restores the core's builtin types when a read fails, so that a failed
// first block leaves the core as it was.
struct BuiltinsGuard {
    QvmCore* core;
    QvmCore::BuiltinTraitsSnapshot saved;
    bool committed = false;
    explicit BuiltinsGuard(QvmCore* c) : core(c), saved(c->builtinTraitsSnapshot()) {}
    ~BuiltinsGuard() {
        if (!committed) core->restoreBuiltinTraits(saved);
    }
};

void writeLine(QvmCore* core, const std::string& line) {
    core->console.writeCString(line.c_str());
    core->console.writeCString("\n");
}

std::string text(const String* s) {
    return PoolObject::textOf(s);
}

std::string display(const Multiname& m) {
    return PoolObject::displayName(m);
}

// Decimal, at most 10 digits, no leading zero, below 0xFFFFFFFF.
bool toArrayIndex(std::string_view s, uint32_t& out) {
    if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return false;
    uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + uint64_t(c - '0');
    }
    if (n >= 0xFFFFFFFFu) return false;
    out = uint32_t(n);
    return true;
}

} // namespace

int QbcReader::checkVersion(const ScriptBuffer& buffer, uint32_t& version) {
    version = 0;
    if (buffer.size < 4) return kCorruptQbcError;
    std::memcpy(&version, buffer.data, 4);
    if (version == 0 || version == qbc::kVersion46_16 || version == qbc::kVersion47_12) return 0;
    return kNotQbcFileError;
}

QbcReader::QbcReader(QvmCore* core, ScriptBuffer buffer, ReaderToplevel* toplevel, Domain* domain,
                     const BlockNativeInfo* binding)
    : core_(core), buffer_(std::move(buffer)), in_(buffer_.data, buffer_.size), toplevel_(toplevel),
      domain_(domain), binding_(binding) {}

void QbcReader::fail(int id, std::vector<std::string> args) {
    toplevel_->raiseError(VerifyError::kVerifyError, id, std::move(args));
}

bool QbcReader::verboseOn() const {
    return (core_->settings.verboseFlags & VMSettings::kVerboseParse) != 0;
}

std::string QbcReader::entryLine(size_t sectionStart, size_t entryStart, const std::string& text) const {
    return "    " + std::to_string(entryStart - sectionStart) + ":" + text;
}

void QbcReader::verbose(const std::string& line) {
    if (verboseOn()) writeLine(core_, line);
}

// The core's public namespace for the pool's API version.
Namespace* QbcReader::publicNamespace() {
    return core_->internNamespace(core_->kstr_empty, Namespace::kPublic,
                                  QvmCore::apiVersionFor(pool_->apiVersion(), core_->apiSeries()));
}

PoolObject* QbcReader::readBlock(QvmCore* core, ScriptBuffer buffer, ReaderToplevel* toplevel, Domain* domain,
                                 const BlockNativeInfo* binding, int32_t apiVersion) {
    static ReaderToplevel throwing;
    if (!toplevel) toplevel = &throwing;
    uint32_t version = 0;
    int error = checkVersion(buffer, version);
    if (buffer.size >= 4 && (core->settings.verboseFlags & VMSettings::kVerboseParse))
        writeLine(core,
                  "major=" + std::to_string(version >> 16) + " minor=" + std::to_string(version & 0xFFFF));
    if (error == kNotQbcFileError)
        toplevel->raiseError(VerifyError::kVerifyError, kNotQbcFileError,
                             {std::to_string(version >> 16), std::to_string(version & 0xFFFF)});
    if (error) toplevel->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});

    if (binding) {
        QbcReader reader(core, std::move(buffer), toplevel, domain, binding);
        BuiltinsGuard guard(core);
        PoolObject* pool = reader.parse(apiVersion);
        if (!pool) toplevel->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
        // The block has read completely: its definitions become visible.
        if (domain) {
            // The first definition of a name in the chain stays: a child
            // domain cannot replace its base's.
            auto inChain = [&](auto member, const DefinitionTable::Key& k) {
                for (const Domain* d : domain->levels())
                    if ((d->table().*member).count(k)) return true;
                return false;
            };
            for (auto& [k, t] : pool->pendingDomain.types)
                if (!inChain(&DefinitionTable::types, k)) domain->table().types.emplace(k, t);
            for (auto& [k, m] : pool->pendingDomain.scripts)
                if (!inChain(&DefinitionTable::scripts, k)) domain->table().scripts.emplace(k, m);
        }
        pool->pendingDomain.clear();
        pool->methodIdBase = core->methodCount;
        core->methodCount += int32_t(pool->methods.size());
        core->addPool(pool);
        guard.committed = true;
        return pool;
    }

    // Loaded content may only name a compiled-in block: exactly 24 bytes,
    // version 0 and the digest of one of the core's application blocks.
    AotBlockDigest digest;
    if (!AotBlockReference::parse(buffer.data, buffer.size, digest))
        toplevel->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
    for (const AotBlockInfo* aot : core->aotBlocks) {
        if (aot->digest != digest) continue;
        BlockNativeInfo compiled(core, nullptr, aot, 0, 0);
        PoolObject* pool = readBlock(core, ScriptBuffer::inPlace(aot->bytecode, aot->bytecodeLength),
                                     toplevel, domain, &compiled, apiVersion);
        attachDebugInfo(pool);
        return pool;
    }
    toplevel->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
}

PoolObject* QbcReader::parse(int32_t apiVersion) {
    readConstantPools(apiVersion);
    PoolObject* pool = pool_;
    readMethodInfos();
    readMetadataInfos();
    if (!readInstanceInfos()) return nullptr;
    if (!core_->builtinTraits(QvmCore::kTraitsClass)) {
        bindBuiltinInstanceTypes();
        readClassInfos();
        bindBuiltinClassTypes();
    } else {
        readClassInfos();
    }
    if (!readScriptInfos()) return nullptr;
    readMethodBodies();
    // Binding errors surface while the block loads: every class's bindings
    // are built once without types. A block whose bindings are known to be
    // sound skips the pass; getBindings builds the same tables when asked.
    const VMSettings& settings = core_->settings;
    const bool checked = binding_ && binding_->bindingsChecked() && !settings.verifyAll &&
                         !settings.verifyOnly && !(settings.verboseFlags & VMSettings::kVerboseTraits);
    if (toplevel_ && !checked)
        for (Traits* c : pool_->classes) {
            c->itraits->checkBindings(toplevel_);
            c->checkBindings(toplevel_);
        }
    return pool;
}

uint32_t QbcReader::readLongVarU32() {
    // A cursor that failed answers 0, as its reads do.
    if (in_.failed() && !in_.atEnd()) return 0;
    const uint8_t* start = in_.current();
    // Two bytes: most indices of a large block.
    if (in_.remaining() >= 2 && start[0] >= 0x80 && start[1] < 0x80) {
        in_.skip(2);
        return (start[0] & 0x7Fu) | uint32_t(start[1]) << 7;
    }
    const uint8_t* p = start;
    uint64_t value;
    if (!PackedInteger::readU30Checked(p, in_.data() + in_.size(), value)) corrupt();
    in_.skip(size_t(p - start));
    return uint32_t(value);
}

double QbcReader::readDouble() {
    if (!in_.fits(8)) corrupt();
    double d;
    std::memcpy(&d, in_.bytes(8), 8);
    return d;
}

Namespace* QbcReader::readNamespaceIndex() {
    uint32_t i = readU30();
    if (i == 0) return nullptr;
    if (i >= pool_->namespaces.size())
        fail(kCpoolIndexOutOfRangeError, {std::to_string(i), std::to_string(pool_->namespaces.size())});
    return pool_->namespaces[i];
}

uint32_t QbcReader::readTypeName() {
    uint32_t i = readU30();
    if (i >= pool_->multinameCount())
        fail(kCpoolIndexOutOfRangeError, {std::to_string(i), std::to_string(pool_->multinameCount())});
    return i;
}

uint32_t QbcReader::readTraitName(Multiname& out, bool withName) {
    uint32_t i = readU30();
    pool_->multinameAt(i, out, toplevel_, withName);
    return i;
}

Namespace* QbcReader::singleNamespace(const Multiname& name) {
    Namespace* ns = name.namespaceCount() ? name.namespaceAt(0) : nullptr;
    if (!ns) fail(kIllegalNamespaceError);
    return ns;
}

MethodInfo* QbcReader::methodAt(uint32_t index) {
    if (index >= methodNameIndex_.size())
        fail(kMethodInfoExceedsCountError, {std::to_string(index), std::to_string(methodNameIndex_.size())});
    if (index >= pool_->methods.size() || !pool_->methods[index])
        fail(kMethodInfoBeforeDefinitionError, {std::to_string(index)});
    return pool_->methods[index];
}

std::string QbcReader::methodDisplayName(const MethodInfo* m) const {
    uint32_t s = methodNameIndex_[m->index()];
    if (s == 0 || s >= pool_->stringCount()) return "?()";
    return text(pool_->stringAt(s)) + "()";
}

void QbcReader::readConstantPools(int32_t apiVersion) {
    pool_ = PoolObject::create(core_, buffer_, apiVersion);
    pool_->domain = domain_;
    pool_->isBuiltin = binding_->hasNatives();
    pool_->aotInfo = binding_->blockInfo();
    if (pool_->aotInfo) {
        pool_->definitionNameIndices.assign(pool_->aotInfo->definitionNameIndices.begin(),
                                            pool_->aotInfo->definitionNameIndices.end());
        // Made with the pool: compiled calls then test no missing table.
        pool_->ensureCallSites();
    }
    pool_->verboseFlags = core_->settings.verboseFlags;
    // The very bytes the translator wrote: their entries are where its
    // layout says (a listing, or a verifying run, walks and checks them all
    // the same).
    if (pool_->aotInfo && buffer_.data == pool_->aotInfo->bytecode &&
        buffer_.size == pool_->aotInfo->bytecodeLength && !verboseOn() && !core_->settings.verifyAll &&
        !core_->settings.verifyOnly)
        layout_ = &pool_->aotInfo->layout;
    traitNamesChecked_ = layout_ != nullptr;
    if (!in_.seek(4)) corrupt();

    uint32_t count = readU30();
    checkCount(count);
    size_t section = in_.position();
    for (uint32_t i = 1; i < count; i++) {
        checkInside();
        size_t at = in_.position();
        int32_t v = int32_t(readVarU32());
        pool_->ints.push_back(v);
        if (verboseOn())
            verbose(entryLine(section, at, "cpool_int[" + std::to_string(i) + "]=int " + std::to_string(v)));
    }
    count = readU30();
    checkCount(count);
    section = in_.position();
    for (uint32_t i = 1; i < count; i++) {
        checkInside();
        size_t at = in_.position();
        uint32_t v = readVarU32();
        pool_->uints.push_back(v);
        if (verboseOn())
            verbose(
                entryLine(section, at, "cpool_uint[" + std::to_string(i) + "]=uint " + std::to_string(v)));
    }
    count = readU30();
    checkCount(count);
    section = in_.position();
    for (uint32_t i = 1; i < count; i++) {
        checkInside();
        size_t at = in_.position();
        double d = readDouble();
        pool_->doubles.push_back(d);
        if (verboseOn()) {
            char text[40];
            std::snprintf(text, sizeof text, "%.17g", d);
            verbose(entryLine(section, at, "cpool_double[" + std::to_string(i) + "]=double " + text));
        }
    }

    count = readU30();
    checkCount(count);
    pool_->makeStringTable(count);
    section = in_.position();
    const size_t textStart = in_.position();
    const std::span<const uint32_t> laidOutStrings =
        laidOut(&AotBlockLayout::strings, &AotBlockLayout::stringsEnd, count ? count - 1 : 0);
    for (uint32_t i = 0; i < laidOutStrings.size(); i++) pool_->setStringPosition(i + 1, laidOutStrings[i]);
    for (uint32_t i = laidOutStrings.empty() ? 1 : count; i < count; i++) {
        size_t lengthPos = in_.position();
        uint32_t length = 0;
        bool bad = in_.atEnd();
        if (!bad) {
            length = readVarU32();
            bad = length >= 0x40000000 || length >= in_.remaining();
        }
        if (bad) {
            pool_->clearStrings();
            corrupt();
        }
        pool_->setStringPosition(i, uint32_t(lengthPos));
        if (verboseOn())
            verbose(entryLine(section, lengthPos,
                              "cpool_string[" + std::to_string(i) + "]=utf8 " +
                                  std::string(reinterpret_cast<const char*>(in_.current()), length)));
        in_.skip(length);
    }
    pool_->setStringTextRange(uint32_t(textStart), uint32_t(in_.position()));
    const uint32_t stringCount = pool_->stringCount();

    count = readU30();
    checkCount(count);
    section = in_.position();
    for (uint32_t i = 1; i < count; i++) {
        checkInside();
        size_t at = in_.position();
        uint8_t kindByte = readU8();
        Namespace::Kind kind;
        switch (kindByte) {
        case qbc::nskind::Private:
            kind = Namespace::kPrivate;
            break;
        case qbc::nskind::Namespace:
        case qbc::nskind::PackageNamespace:
            kind = Namespace::kPublic;
            break;
        case qbc::nskind::PackageInternal:
            kind = Namespace::kPackageInternal;
            break;
        case qbc::nskind::Protected:
            kind = Namespace::kProtected;
            break;
        case qbc::nskind::Explicit:
            kind = Namespace::kExplicit;
            break;
        case qbc::nskind::StaticProtected:
            kind = Namespace::kStaticProtected;
            break;
        default:
            fail(kCpoolEntryWrongTypeError, {std::to_string(i)});
        }
        uint32_t nameIndex = readU30();
        if (nameIndex >= stringCount)
            fail(kCpoolIndexOutOfRangeError, {std::to_string(nameIndex), std::to_string(stringCount)});
        Namespace* ns;
        if (kind == Namespace::kPrivate) {
            // Every private entry is a namespace of its own.
            ns = core_->internNamespace(nameIndex ? pool_->stringAt(nameIndex) : core_->kstr_empty, kind, 0);
        } else if (nameIndex == 0) {
            // The namespace of the undefined value, at the running code's version.
            ns = core_->canonicalNamespace(core_->namespaceFromAtom(undefinedAtom, kind));
        } else {
            String* uri = pool_->stringAt(nameIndex);
            int32_t version = 0;
            // A version mark is a last code point U+E294..U+E2B6.
            const bool marked = core_->stripApiVersionMark(&uri, &version);
            if (kind == Namespace::kPublic && !pool_->isBuiltin)
                version = apiVersion;
            else if (kind == Namespace::kPublic && !marked && core_->isVersionedUri(uri))
                version = QvmCore::kApiVmInternal;
            // The version number is stored as the version it stands for in
            // the core's series.
            ns = core_->internNamespace(uri, kind, QvmCore::apiVersionFor(version, core_->apiSeries()));
        }
        pool_->addNamespace(ns);
        if (verboseOn())
            verbose(entryLine(section, at,
                              "cpool_ns[" + std::to_string(i) + "]=" + qbc::constantKindListing(kindByte) +
                                  " " + text(ns->uri())));
    }

    count = readU30();
    checkCount(count);
    section = in_.position();
    for (uint32_t i = 1; i < count; i++) {
        checkInside();
        size_t at = in_.position();
        uint32_t members = readU30();
        checkCount(members);
        std::vector<Namespace*> list;
        list.reserve(members);
        for (uint32_t k = 0; k < members; k++) {
            Namespace* ns = readNamespaceIndex();
            if (!ns) fail(kIllegalNamespaceError);
            list.push_back(ns);
        }
        NamespaceSet* set = NamespaceSet::create(core_->gc(), int32_t(members));
        for (uint32_t k = 0; k < members; k++) {
            set->setNs(int32_t(k), list[k]);
            if (list[k]->kind() == Namespace::kPublic && list[k]->uri()->length() == 0)
                set->setContainsAnyPublicNamespace();
        }
        if (verboseOn()) {
            std::string line = "cpool_ns_set[" + std::to_string(i) + "]=namespaceset [";
            for (size_t k = 0; k < list.size(); k++) line += (k ? ", " : "") + text(list[k]->uri());
            verbose(entryLine(section, at, line + "]"));
        }
        pool_->addNamespaceSet(set);
    }

    count = readU30();
    checkCount(count);
    pool_->multinameOffsets.reserve(count ? count : 1);
    const uint32_t setCount = uint32_t(pool_->namespaceSets.size());
    auto readSetIndex = [&] {
        uint32_t s = readU30();
        if (s == 0 || s >= setCount)
            fail(kCpoolIndexOutOfRangeError, {std::to_string(s), std::to_string(setCount)});
    };
    auto readName = [&] {
        uint32_t s = readU30();
        if (s >= stringCount)
            fail(kCpoolIndexOutOfRangeError, {std::to_string(s), std::to_string(stringCount)});
    };
    const std::span<const uint32_t> laidOutNames =
        laidOut(&AotBlockLayout::multinames, &AotBlockLayout::multinamesEnd, count ? count - 1 : 0);
    for (uint32_t position : laidOutNames) pool_->multinameOffsets.push_back(position - 4);
    for (uint32_t i = laidOutNames.empty() ? 1 : count; i < count; i++) {
        checkInside();
        pool_->multinameOffsets.push_back(uint32_t(in_.position() - 4));
        uint8_t kind = readU8();
        switch (kind) {
        case qbc::mnkind::QName:
        case qbc::mnkind::QNameA:
            readNamespaceIndex();
            readName();
            break;
        case qbc::mnkind::RTQName:
        case qbc::mnkind::RTQNameA:
            readName();
            break;
        case qbc::mnkind::RTQNameL:
        case qbc::mnkind::RTQNameLA:
            break;
        case qbc::mnkind::Multiname:
        case qbc::mnkind::MultinameA:
            readName();
            readSetIndex();
            break;
        case qbc::mnkind::MultinameL:
        case qbc::mnkind::MultinameLA:
            readSetIndex();
            break;
        case qbc::mnkind::TypeName: {
            uint32_t base = readU30();
            if (base == 0 || base >= count)
                fail(kCpoolIndexOutOfRangeError, {std::to_string(base), std::to_string(count)});
            if (readU30() != 1) corrupt();
            uint32_t param = readU30();
            if (param >= count)
                fail(kCpoolIndexOutOfRangeError, {std::to_string(param), std::to_string(count)});
            break;
        }
        default:
            fail(kCpoolEntryWrongTypeError, {std::to_string(i)});
        }
    }
    checkTypenameCycles();
    // Listed once all entries are known, since a typename names later ones.
    for (uint32_t i = 1; verboseOn() && i < pool_->multinameCount(); i++) {
        Multiname mn;
        pool_->decodeMultiname(pool_->multinameOffsets[i], mn);
        verbose("    " + std::to_string(pool_->multinameOffsets[i]) + ":cpool_mn[" + std::to_string(i) +
                "]=" + qbc::constantKindListing(pool_->base()[pool_->multinameOffsets[i]]) + " " +
                display(mn));
    }
}

void QbcReader::checkTypenameCycles() {
    const uint8_t* base = pool_->base();
    const uint32_t count = pool_->multinameCount();
    auto isTypename = [&](uint32_t i) {
        return i != 0 && base[pool_->multinameOffsets[i]] == qbc::mnkind::TypeName;
    };
    // The operands of a typename entry, checked while reading.
    auto operands = [&](uint32_t i, uint32_t& baseIndex, uint32_t& param) {
        const uint8_t* p = base + pool_->multinameOffsets[i] + 1;
        auto u30 = [&] { return PackedInteger::readU30(p); };
        baseIndex = u30();
        u30();
        param = u30();
    };
    // Chains are followed once: an index whose chain is known to end stops
    // the walk, so a long chain costs linear time.
    enum : uint8_t { kUnseen, kOnPath, kEnds };
    std::vector<uint8_t> state(count, kUnseen);
    std::vector<uint32_t> path;
    for (uint32_t i = 1; i < count; i++) {
        if (!isTypename(i)) continue;
        uint32_t b, param;
        operands(i, b, param);
        if (isTypename(b)) corrupt();
        path.clear();
        while (isTypename(param) && state[param] != kEnds) {
            if (state[param] == kOnPath) corrupt();
            state[param] = kOnPath;
            path.push_back(param);
            uint32_t nb;
            operands(param, nb, param);
        }
        for (uint32_t p : path) state[p] = kEnds;
    }
}

void QbcReader::readMethodInfos() {
    uint32_t count = readU30();
    checkCount(count ? count : 1);
    pool_->methods.assign(count, nullptr);
    methodNameIndex_.assign(count, 0);
    const bool keepNames = core_->settings.keepMethodNames != 0;
    if (keepNames) pool_->methodNames.assign(count ? count : 1, 0);
    verbose("method_count=" + std::to_string(count));
    // Natives bind to their table entry (none: refused), other methods to
    // their compiled code and its invoker, or to nothing.
    auto make = [&](uint32_t i, uint32_t start, uint32_t nameIndex, uint8_t flags) {
        const NativeMethodEntry* record = nullptr;
        NativeMethodEntry bound;
        const void* code = nullptr;
        if (flags & MethodInfo::kNative) {
            if (binding_->nativeMethodFor(bound, i)) {
                record = &bound;
            } else if (core_->settings.verifyOnly) {
                pool_->isBuiltin = true;
            } else {
                fail(kNativeMethodInLoadedCodeError);
            }
        } else if (binding_->compiledCodeFor(bound, code, i)) {
            record = &bound;
        }
        MethodInfo* m = MethodInfo::create(int(i), pool_, start, flags, record);
        pool_->addMethod(i, m);
        if (code) m->markCompiled(code);
        methodNameIndex_[i] = nameIndex;
        if (keepNames) pool_->methodNames[i] = int32_t(nameIndex);
    };
    const std::span<const AotMethodHeader> headers =
        laidOut(&AotBlockLayout::methods, &AotBlockLayout::methodsEnd, count);
    for (uint32_t i = 0; i < headers.size(); i++)
        make(i, headers[i].position, headers[i].name(), headers[i].flags());
    if (!headers.empty()) return;
    const size_t section = in_.position();
    for (uint32_t i = 0; i < count; i++) {
        uint32_t start = uint32_t(in_.position());
        uint32_t paramCount = readU30();
        readTypeName();
        for (uint32_t k = 0; k < paramCount; k++) readTypeName();
        uint32_t nameIndex = readU30();
        uint8_t flags = readU8();
        make(i, start, nameIndex, flags);
        if (flags & MethodInfo::kHasOptional) {
            uint32_t options = readU30();
            if (options == 0 || options > paramCount) corrupt();
            for (uint32_t k = 0; k < options; k++) {
                readU30();
                readU8();
            }
        }
        if (flags & MethodInfo::kHasParamNames)
            for (uint32_t k = 0; k < paramCount; k++) readU30();
        if (verboseOn())
            verbose(entryLine(section, start, "method[" + std::to_string(i) + "]") +
                    "\n        param_count=" + std::to_string(paramCount) +
                    "\n        name_index=" + std::to_string(nameIndex) +
                    (nameIndex && nameIndex < pool_->stringCount()
                         ? " \"" + text(pool_->stringAt(nameIndex)) + "\""
                         : std::string()) +
                    "\n        flags=" + std::to_string(flags));
    }
}

void QbcReader::readMetadataInfos() {
    uint32_t count = readU30();
    checkCount(count);
    metadataCount_ = count;
    needsDxnsName_ = core_->kstr_NeedsDxns;
    verbose("metadata_count=" + std::to_string(count));
    for (uint32_t i = 0; i < count; i++) {
        pool_->metadataPositions.push_back(uint32_t(in_.position()));
        uint32_t name = readU30();
        if (name == 0 || name >= pool_->stringCount())
            fail(kCpoolIndexOutOfRangeError, {std::to_string(name), std::to_string(pool_->stringCount())});
        metadataNames_.push_back(pool_->stringAt(name));
        uint32_t items = readU30();
        for (uint64_t k = 0; k < uint64_t(items) * 2; k++) readU30();
    }
}

bool QbcReader::readInstanceInfos() {
    uint32_t count = readU30();
    classCount_ = count;
    if (count == 0) return true;
    checkCount(count);
    pool_->classes.assign(count, nullptr);
    instances_.reserve(count);
    verbose("class_count=" + std::to_string(count));
    for (uint32_t i = 0; i < count; i++) {
        uint32_t start = uint32_t(in_.position());
        Multiname name;
        readTraitName(name);
        Namespace* ns = singleNamespace(name);
        String* className = name.getName();
        Traits* base = pool_->resolveTypeByIndex(readU30(), toplevel_, false);
        if (base && (base->isFinal() || base == core_->builtinTraits(QvmCore::kTraitsClass) ||
                     (!pool_->isBuiltin && base == core_->builtinTraits(QvmCore::kTraitsFunction)))) {
            verbose(text(className) + " can't extend final class " + base->displayName());
            fail(kExtendFinalClassError, {display(name)});
        }
        if (base && base->isInterface()) fail(kCannotExtendError, {display(name), base->displayName()});
        uint8_t flags = readU8();
        Namespace* protectedNs = (flags & qbc::instanceflag::ProtectedNs) ? readNamespaceIndex() : nullptr;
        uint32_t interfaceCount = readU30();
        if (interfaceCount > 0x0FFFFFFF) corrupt();
        std::vector<Traits*> interfaces;
        for (uint32_t k = 0; k < interfaceCount; k++) {
            uint32_t index = readU30();
            Traits* t = pool_->resolveTypeByIndex(index, toplevel_, false);
            if (!t || t == PoolObject::kAmbiguous || !t->isInterface()) {
                Multiname in;
                if (index && index < pool_->multinameCount())
                    pool_->decodeMultiname(pool_->multinameOffsets[index], in);
                fail(kCannotImplementError, {display(name), display(in)});
            }
            interfaces.push_back(t);
        }
        MethodInfo* iinit = methodAt(readU30());

        uint32_t nativeSize = QvmCore::kScriptObjectSize, slotOffset = 0;
        const NativeClassEntry* rec = binding_->nativeClass(i);
        if (rec && rec->instanceSize) {
            nativeSize = rec->instanceSize;
            slotOffset = rec->instanceSlotsOffset;
        } else {
            for (Traits* t = base; t; t = t->base())
                if (t->nativeSize() > nativeSize) {
                    nativeSize = t->nativeSize();
                    break;
                }
        }
        Traits* itraits =
            readTraits(nativeSize, slotOffset, base, ns, className, nullptr, start,
                       (flags & qbc::instanceflag::Interface) ? Traits::kInterface : Traits::kInstance,
                       protectedNs, (flags & qbc::instanceflag::Final) != 0);
        itraits->setInterfaces(std::move(interfaces));
        // Slots an ancestor of this block lays past its native part must not
        // lie under the extra native fields of this class's instances.
        if (rec && rec->instanceSize)
            for (Traits* t = base; t && t->pool() == pool_ && !t->isResolved(); t = t->base())
                t->slotFloor = std::max<uint32_t>(t->slotFloor, rec->instanceSize);
        if (!base && !core_->builtinTraits(QvmCore::kTraitsObject)) {
            itraits->builtinType = BUILTIN_object;
            core_->setBuiltinTraits(QvmCore::kTraitsObject, itraits);
        }
        if (!(flags & qbc::instanceflag::Sealed)) itraits->flags |= Traits::kDynamic;
        if (iinit->declaringTraits())
            fail(kAlreadyBoundError, {methodDisplayName(iinit), iinit->declaringTraits()->displayName()});
        iinit->setDeclaringTraits(itraits);
        itraits->init = iinit;
        instances_.push_back(itraits);
        DomainRegistry::addNamedInstanceType(pool_, itraits->name, ns, itraits);
        if (verboseOn())
            verbose("    " + std::to_string(start) + ":instance[" + std::to_string(i) + "] " + display(name) +
                    (base ? " extends " + base->displayName() : std::string()) + " interface_count=" +
                    std::to_string(interfaceCount) + " iinit_index=" + std::to_string(iinit->index()));
    }
    return true;
}

void QbcReader::bindBuiltinInstanceTypes() {
    // Every instance type of the first block with a builtin name gets its
    // code; those the VM reads by slot are entered in the core's slots.
    // A builtin name in a named package may be internal to it (the vector
    // families): those match by package as well.
    struct Row {
        const char* name;
        const char* uri;
        uint8_t code;
        QvmCore::BuiltinTraitsSlot slot;
    };
    static const Row rows[] = {
#define BUILTIN_CLASS(id, code, Slot, name, uri, classSlot, qlc)                                             \
    {name, uri, BUILTIN_##id, QvmCore::kTraits##Slot},
#include "vm/qbcformat/BuiltinTypes.def"
    };
    for (Traits* t : instances_) {
        if (!t->ns) continue;
        const bool isPublic = t->ns->kind() == Namespace::kPublic;
        if (!isPublic && t->ns->kind() != Namespace::kPackageInternal) continue;
        for (const Row& r : rows) {
            if (!t->name->matchesLatin1(r.name, int32_t(std::strlen(r.name)))) continue;
            if (!isPublic) {
                const size_t uriLength = std::strlen(r.uri);
                String* uri = t->ns->uri();
                if (uriLength == 0 || !uri || !uri->matchesLatin1(r.uri, int32_t(uriLength))) continue;
            }
            t->builtinType = r.code;
            if (r.code != BUILTIN_object || !core_->builtinTraits(r.slot)) core_->setBuiltinTraits(r.slot, t);
        }
    }
    // The typed vectors are known by the names type application gives them
    // (their class types follow, being named after them); the block's own
    // names stay the keys of their definitions.
    const struct {
        QvmCore::BuiltinTraitsSlot slot;
        String* name;
    } vectorNames[] = {{QvmCore::kTraitsVectorDouble, core_->kstr_vector_number},
                       {QvmCore::kTraitsVectorInt, core_->kstr_vector_int},
                       {QvmCore::kTraitsVectorUint, core_->kstr_vector_uint},
                       {QvmCore::kTraitsVectorObject, core_->kstr_vector_object}};
    for (const auto& v : vectorNames)
        if (Traits* t = core_->builtinTraits(v.slot); t && t->pool() == pool_) t->name = v.name;
    // void has no class of its own; it is a named type of the first block.
    Traits* v = Traits::make(pool_, nullptr, 0, 0, 0, Traits::kInstance);
    v->name = core_->kstr_void;
    v->ns = publicNamespace();
    v->builtinType = BUILTIN_void;
    v->flags = Traits::kFinal;
    core_->setBuiltinTraits(QvmCore::kTraitsVoid, v);
    pool_->pendingDomain.types.set(DefinitionTable::key(v->name, v->ns), v);
    // The type of the null constant: no name a block can refer to.
    Traits* n = Traits::make(pool_, nullptr, 0, 0, 0, Traits::kInstance);
    n->name = core_->kstr_null;
    n->builtinType = BUILTIN_null;
    n->flags = Traits::kFinal | Traits::kResolved;
    core_->setBuiltinTraits(QvmCore::kTraitsNull, n);
}

void QbcReader::bindBuiltinClassTypes() {
    struct Row {
        QvmCore::BuiltinTraitsSlot instance, klass;
    };
    static const Row rows[] = {
#define BUILTIN_CLASS(id, code, Slot, name, uri, classSlot, qlc) CLASS_TYPE_ROW_##classSlot(Slot)
#define CLASS_TYPE_ROW_Y(Slot) {QvmCore::kTraits##Slot, QvmCore::kTraits##Slot##Class},
#define CLASS_TYPE_ROW_N(Slot)
#include "vm/qbcformat/BuiltinTypes.def"
#undef CLASS_TYPE_ROW_Y
#undef CLASS_TYPE_ROW_N
    };
    // Found through the instance types the first block defined (a class the
    // block lacks leaves its slot empty).
    for (const Row& r : rows) {
        Traits* it = core_->builtinTraits(r.instance);
        if (!it || it->pool() != pool_) continue;
        for (Traits* c : pool_->classes)
            if (c && c->itraits == it) core_->setBuiltinTraits(r.klass, c);
    }
}

void QbcReader::readClassInfos() {
    for (uint32_t i = 0; i < classCount_; i++) {
        uint32_t start = uint32_t(in_.position());
        MethodInfo* cinit = methodAt(readU30());
        Traits* itraits = instances_[i];
        const NativeClassEntry* rec = binding_->nativeClass(i);
        uint32_t size = QvmCore::kClassClosureSize, offset = QvmCore::kClassClosureSize;
        if (rec && rec->classSize) {
            size = rec->classSize;
            offset = rec->classSlotsOffset;
        }
        String* className =
            core_->internStringObject(core_->joinStrings(itraits->name, core_->oneCharString('$')));
        Traits* ctraits =
            readTraits(size, offset, core_->builtinTraits(QvmCore::kTraitsClass), itraits->ns, className,
                       nullptr, start, Traits::kClass, itraits->protectedNamespace, true);
        if (rec) {
            if (rec->customConstruct) ctraits->flags |= Traits::kCustomConstruct;
            if (rec->restrictedInheritance) itraits->flags |= Traits::kRestrictedInheritance;
            if (rec->abstractBase) itraits->flags |= Traits::kAbstractBase;
            // Class creation makes the class object through the entry's factory.
            ctraits->nativeClass = rec;
        }
        if (cinit->declaringTraits())
            fail(kAlreadyBoundError, {methodDisplayName(cinit), cinit->declaringTraits()->displayName()});
        cinit->setDeclaringTraits(ctraits);
        cinit->mark(MethodInfo::kStaticInit);
        ctraits->init = cinit;
        ctraits->itraits = itraits;
        ctraits->flags |= Traits::kDynamic;
        // Compiled code's interface calls on instances go through the
        // class's lookup of the block's descriptor; every VTable made from
        // the instance type copies it.
        if (pool_->aotInfo && i < pool_->aotInfo->interfaceLookups.size())
            itraits->interfaceLookup = pool_->aotInfo->interfaceLookups[i];
        pool_->setClass(i, ctraits);
        if (verboseOn())
            verbose("    " + std::to_string(start) + ":class[" + std::to_string(i) + "] " +
                    text(itraits->ns->uri()) + "::" + text(itraits->name) +
                    " cinit_index=" + std::to_string(cinit->index()));
    }
}

bool QbcReader::readScriptInfos() {
    uint32_t count = readU30();
    if (count == 0) return true;
    checkCount(count);
    verbose("script_count=" + std::to_string(count));
    pool_->scripts.assign(count, nullptr);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t start = uint32_t(in_.position());
        MethodInfo* init = methodAt(readU30());
        if (init->declaringTraits())
            fail(kAlreadyBoundError, {methodDisplayName(init), init->declaringTraits()->displayName()});
        Traits* straits = readTraits(QvmCore::kScriptObjectSize, QvmCore::kScriptObjectSize,
                                     core_->builtinTraits(QvmCore::kTraitsObject), publicNamespace(),
                                     core_->kstr_global, init, start, Traits::kScript, nullptr, true);
        straits->flags |= Traits::kDynamic;
        init->setDeclaringTraits(straits);
        init->mark(MethodInfo::kStaticInit);
        straits->init = init;
        pool_->setScript(i, straits);
        if (verboseOn())
            verbose("    " + std::to_string(start) + ":script[" + std::to_string(i) +
                    "] init_index=" + std::to_string(init->index()));
    }
    return true;
}

void QbcReader::readMethodBodies() {
    uint32_t count = readU30();
    if (count == 0) return;
    verbose("bodies_count=" + std::to_string(count));
    for (uint32_t i = 0; i < count; i++) {
        MethodInfo* m = methodAt(readU30());
        uint32_t bodyPosition = uint32_t(in_.position());
        for (int k = 0; k < 4; k++) readU30(); // max_stack, local_count, scope depths
        uint32_t codeLength = readU30();
        if (codeLength >= in_.remaining()) corrupt();
        in_.skip(codeLength);
        uint32_t exceptionCount = readU30();
        if (exceptionCount) m->mark(MethodInfo::kHasExceptions);
        for (uint32_t k = 0; k < exceptionCount; k++) {
            readU30();
            readU30();
            readU30();
            readTypeName();
            uint32_t nameIndex = readU30();
            if (nameIndex && nameIndex >= pool_->multinameCount())
                fail(kCpoolIndexOutOfRangeError,
                     {std::to_string(nameIndex), std::to_string(pool_->multinameCount())});
        }
        const uint32_t traitsPosition = uint32_t(in_.position());
        const bool keepNames = core_->settings.keepMethodNames != 0;
        auto readActivation = [&] {
            String* activationName = nullptr;
            if (keepNames) {
                const std::string n = methodDisplayName(m);
                activationName = core_->internFromUTF8(n.data(), int32_t(n.size()));
            }
            return readTraits(QvmCore::kScriptObjectSize, QvmCore::kScriptObjectSize, nullptr,
                              keepNames ? publicNamespace() : nullptr, activationName, nullptr,
                              traitsPosition, Traits::kActivation, nullptr, true);
        };
        if (m->has(MethodInfo::kNoNativeBinding)) {
            if (m->declaringTraits() && m->declaringTraits()->isInterface())
                fail(kInterfaceMethodBodyError, {methodDisplayName(m)});
        } else if (!m->has(MethodInfo::kNeedActivation) && exceptionCount == 0) {
            // A method bound to compiled code keeps its body only for what
            // the code reads of it: its activation's traits, its handlers.
            fail(kNativeMethodBodyError, {methodDisplayName(m)});
        }
        if (m->bodyPosition()) fail(kDuplicateMethodBodyError, {methodDisplayName(m)});
        m->setBodyPosition(bodyPosition);
        size_t save = in_.position();
        uint32_t traitCount = readU30();
        in_.seek(save);
        if (m->has(MethodInfo::kNeedActivation) || traitCount > 0) {
            m->setActivationTraits(readActivation());
        } else {
            readU30();
        }
    }
}

Traits* QbcReader::readTraits(uint32_t nativeSize, uint32_t nativeSlotOffset, Traits* base, Namespace* ns,
                              String* name, MethodInfo* script, uint32_t position, uint8_t positionKind,
                              Namespace* protectedNamespace, bool final) {
    uint32_t countPosition = uint32_t(in_.position());
    uint32_t count = readU30();
    checkCount(count);
    if (positionKind == Traits::kInterface && base)
        fail(kCannotExtendError, {text(name), base->displayName()});
    Traits* traits =
        Traits::make(pool_, base, nativeSize, nativeSlotOffset, position, Traits::PositionKind(positionKind));
    traits->ns = ns;
    traits->name = name;
    traits->protectedNamespace = protectedNamespace;
    traits->traitCountPosition = countPosition;
    std::vector<MethodInfo*> methods;
    methods.reserve(count < 128 ? count : 128);
    const bool listing = verboseOn();
    if (listing) verbose("        trait_count=" + std::to_string(count));
    for (uint32_t t = 0; t < count; t++) {
        // A class's trait names are only checked here, and read when its
        // bindings are built; a script's define its names here. The
        // translator's own bytes had theirs checked when it read them.
        Multiname traitName;
        uint32_t nameIndex;
        if (traitNamesChecked_ && !script && !listing) {
            nameIndex = readU30();
        } else {
            nameIndex = readTraitName(traitName, script || listing);
            singleNamespace(traitName);
        }
        uint8_t tag = readU8();
        const qbc::TraitKind kind = qbc::traitKindOf(tag);
        if (kind == qbc::TraitKind::Function || kind > qbc::TraitKind::Const)
            fail(kUnsupportedTraitsKindError, {std::to_string(int(kind))});
        const bool isFinal = (tag & qbc::traitTagBit(qbc::traitattr::Final)) != 0;
        const bool isOverride = (tag & qbc::traitTagBit(qbc::traitattr::Override)) != 0;
        uint32_t classIndex = 0, methodIndex = 0;
        std::string line;
        if (listing)
            line = std::string("            ") + qbc::traitKindName(kind) + " name=" + display(traitName);
        switch (kind) {
        case qbc::TraitKind::Slot:
        case qbc::TraitKind::Const: {
            uint32_t slot = readU30();
            uint32_t type = readTypeName();
            uint32_t value = readU30();
            if (value) readU8();
            if (listing) {
                Multiname tn;
                if (type) pool_->decodeMultiname(pool_->multinameOffsets[type], tn);
                line += " slot_id=" + std::to_string(slot) + " value_index=" + std::to_string(value) +
                        " type=" + display(tn);
            }
            break;
        }
        case qbc::TraitKind::Class:
            readU30();
            classIndex = readU30();
            if (listing) line += " slot_id=0";
            break;
        default: {
            uint32_t disp = readU30();
            methodIndex = readU30();
            if (listing)
                line += " disp_id=" + std::to_string(disp) +
                        " (ignored) method_index=" + std::to_string(methodIndex) +
                        " attr=" + (isFinal ? "final" : "virtual") + (isOverride ? "|override" : "");
            break;
        }
        }
        if (listing) verbose(line);
        uint32_t metadataPosition = 0;
        bool needsDxns = false;
        int64_t execPolicy = -1;
        if (tag & qbc::traitTagBit(qbc::traitattr::Metadata)) {
            metadataPosition = uint32_t(in_.position());
            uint32_t metaCount = readU30();
            for (uint32_t k = 0; k < metaCount; k++) {
                uint32_t index = readU30();
                if (index >= metadataCount_) corrupt();
                if (metadataNames_[index] == needsDxnsName_) needsDxns = true;
                if (metadataNames_[index] == core_->kstr_ExecPolicy) execPolicy = index;
            }
        }
        if (kind == qbc::TraitKind::Slot || kind == qbc::TraitKind::Const || kind == qbc::TraitKind::Class) {
            if (script) defineScriptName(traitName, script);
            if (kind == qbc::TraitKind::Class) {
                if (classIndex >= classCount_)
                    fail(kClassInfoExceedsCountError,
                         {std::to_string(classIndex), std::to_string(classCount_)});
                Traits* ctraits = pool_->classes[classIndex];
                if (!ctraits) fail(kClassInfoBeforeDefinitionError, {std::to_string(classIndex)});
                if (!script) {
                    if (metadataPosition) ctraits->metadataPosition = metadataPosition;
                } else {
                    defineTraitsNameInSet(traitName, ctraits->itraits);
                    ctraits->itraits->metadataPosition = metadataPosition;
                }
            }
        } else {
            MethodInfo* m = methodAt(methodIndex);
            if (core_->settings.keepMethodNames) pool_->methodNames[methodIndex] = -int32_t(nameIndex);
            methods.push_back(m);
            if (kind == qbc::TraitKind::Getter) m->mark(MethodInfo::kGetter);
            if (kind == qbc::TraitKind::Setter) m->mark(MethodInfo::kSetter);
            if (isFinal || final) m->mark(MethodInfo::kFinal);
            if (isOverride) m->mark(MethodInfo::kOverride);
            if (needsDxns) m->mark(MethodInfo::kNeedsDxns);
            if (execPolicy >= 0) applyExecPolicy(pool_->metadataPositions[size_t(execPolicy)], m);
            if (script) defineScriptName(traitName, script);
        }
    }
    if (final) traits->flags |= Traits::kFinal;
    for (MethodInfo* m : methods)
        if (!m->setDeclaringTraits(traits)) corrupt();
    traits->touched();
    traits->methods = std::move(methods);
    return traits;
}

void QbcReader::defineScriptName(const Multiname& name, MethodInfo* script) {
    const Namespace* s = name.namespaceAt(0);
    if (s->kind() == Namespace::kPrivate) {
        pool_->named.scripts.set(DefinitionTable::key(name.getName(), s), script);
        return;
    }
    pool_->pendingDomain.scripts.emplace(DefinitionTable::key(name.getName(), s), script);
}

void QbcReader::defineTraitsNameInSet(const Multiname& name, Traits* traits) {
    const Namespace* s = name.namespaceAt(0);
    if (s->kind() == Namespace::kPrivate) return;
    pool_->pendingDomain.types.emplace(DefinitionTable::key(name.getName(), s), traits);
}

void QbcReader::applyExecPolicy(uint32_t metadataPosition, MethodInfo* method) {
    size_t save = in_.position();
    if (!in_.seek(metadataPosition)) corrupt();
    readU30();
    uint32_t items = readU30();
    std::vector<uint32_t> keys, values;
    for (uint32_t k = 0; k < items; k++) keys.push_back(readU30());
    for (uint32_t k = 0; k < items; k++) values.push_back(readU30());
    in_.seek(save);
    for (uint32_t k = 0; k < items; k++) {
        if (keys[k] >= pool_->stringCount() || values[k] >= pool_->stringCount()) corrupt();
        if (pool_->stringAt(keys[k]) != core_->kstr_OSR) continue;
        String* value = pool_->stringAt(values[k]);
        uint32_t n;
        if (havePolicy_ && value == policyValue_) {
            n = policyNumber_;
        } else {
            if (!toArrayIndex(text(value), n)) corrupt();
            policyValue_ = value;
            policyNumber_ = n;
            havePolicy_ = true;
        }
        if (core_->settings.osrEnabled && !method->has(MethodInfo::kNative)) {
            if (core_->settings.verboseFlags & VMSettings::kVerboseExecPolicy)
                writeLine(core_, "execpolicy OSR=" + std::to_string(n) + " (" +
                                     std::to_string(method->index()) + ") " + methodDisplayName(method));
            method->setOsrThreshold(n);
        }
    }
}

} // namespace qvmplus
