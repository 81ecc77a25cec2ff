// Reads one QBC block into a PoolObject: checks the version and the structure
// of every section, records where constants, signatures, metadata and bodies
// lie, creates the methods and the types of classes, scripts and activations,
// and binds methods to native code or compiled code through the block's
// binding record. Definitions reach the domain and the core only when the
// whole block has read: a failed read leaves nothing registered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcName.h"
#include "vm/bytecode/VerifyError.h"

namespace qvmplus {

class BlockNativeInfo;
class Domain;
class LoaderCore;
class MethodInfo;
class Traits;

class QbcReader {
public:
    // Reads a block with its binding record, or without one a 24-byte
    // reference to a compiled-in block. Raises VerifyError through toplevel
    // (a plain throwing one when none is given).
    static std::shared_ptr<PoolObject> readBlock(LoaderCore* core, ScriptBuffer buffer, ReaderToplevel* toplevel,
                                                 Domain* domain, const BlockNativeInfo* binding, int32_t apiVersion);

    // 1107 for fewer than 4 bytes, 1042 for an unknown version word, else 0.
    static int checkVersion(const ScriptBuffer& buffer, uint32_t& version);

private:
    QbcReader(LoaderCore* core, ScriptBuffer buffer, ReaderToplevel* toplevel, Domain* domain,
              const BlockNativeInfo* binding);

    std::shared_ptr<PoolObject> parse(int32_t apiVersion);
    void readConstantPools(int32_t apiVersion);
    void checkTypenameCycles();
    void readMethodInfos();
    void readMetadataInfos();
    bool readInstanceInfos();
    void readClassInfos();
    bool readScriptInfos();
    void readMethodBodies();
    Traits* readTraits(uint32_t nativeSize, uint32_t nativeSlotOffset, Traits* base, const QbcNamespace* ns,
                       const std::string& name, MethodInfo* script, uint32_t position, uint8_t positionKind,
                       const QbcNamespace* protectedNamespace, bool final);
    void applyExecPolicy(uint32_t metadataPosition, MethodInfo* method);
    void bindBuiltinInstanceTypes();

    // Registration of a script trait's name (private names stay in the pool).
    void defineScriptName(const QbcMultiname& name, MethodInfo* script);
    void defineTraitsNameInSet(const QbcMultiname& name, Traits* traits);

    [[noreturn]] void fail(int id, std::vector<std::string> args = {});
    [[noreturn]] void corrupt() { fail(1107); }

    void checkInside() {
        if (pos_ >= end_) corrupt();
    }
    uint32_t bytesLeft() const { return pos_ < end_ ? uint32_t(end_ - pos_) : 0; }
    void checkCount(uint64_t count) {
        if (count > bytesLeft()) corrupt();
    }
    uint8_t readU8() {
        checkInside();
        return data_[pos_++];
    }
    uint32_t readVarU32();
    uint32_t readU30() {
        uint32_t v = readVarU32();
        if (v >= 0x40000000) corrupt();
        return v;
    }
    double readDouble();
    const QbcNamespace* readNamespaceIndex();
    uint32_t readTypeName();
    uint32_t readTraitName(QbcMultiname& out);
    MethodInfo* methodAt(uint32_t index);
    std::string methodDisplayName(const MethodInfo* m) const;
    const QbcNamespace* singleNamespace(const QbcMultiname& name);
    void verbose(const std::string& line);
    bool verboseOn() const;
    std::string entryLine(size_t sectionStart, size_t entryStart, const std::string& text) const;

    LoaderCore* core_;
    ScriptBuffer buffer_;
    const uint8_t* data_;
    size_t pos_ = 0;
    size_t end_;
    ReaderToplevel* toplevel_;
    Domain* domain_;
    const BlockNativeInfo* binding_;
    std::shared_ptr<PoolObject> poolOwner_;
    PoolObject* pool_ = nullptr;
    std::vector<Traits*> instances_;
    std::vector<std::string_view> metadataNames_;
    std::vector<uint32_t> methodNameIndex_;
    uint32_t classCount_ = 0;
    uint32_t metadataCount_ = 0;
    std::string_view policyValue_;
    bool havePolicy_ = false;
    uint32_t policyNumber_ = 0;
};

}  // namespace qvmplus
