// Reads one QBC block into a PoolObject: checks the version and the structure
// of every section, records where constants, signatures, metadata and bodies
// lie, creates the methods and the types of classes, scripts and activations,
// and binds methods to native code or compiled code through the block's
// binding record. The bytes of a compiled block read in place are not walked
// where its descriptor's layout says where their entries lie. Definitions
// reach the domain and the core only when the whole block has read: a failed
// read leaves nothing registered.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bytes/ByteCursor.h"
#include "vm/bytecode/AotBlockInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/core/Multiname.h"
#include "vm/core/VerifyError.h"

namespace qvmplus {

class BlockNativeInfo;
class Domain;
class MethodInfo;
class Namespace;
class QvmCore;
class String;
class Traits;

class QbcReader {
public:
    // Reads a block with its binding record, or without one a 24-byte
    // reference to a compiled-in block. Raises VerifyError through toplevel
    // (a plain throwing one when none is given).
    // The pool is kept by the core from then on.
    static PoolObject* readBlock(QvmCore* core, ScriptBuffer buffer, ReaderToplevel* toplevel, Domain* domain,
                                 const BlockNativeInfo* binding, int32_t apiVersion);

    // 1107 for fewer than 4 bytes, 1042 for an unknown version word, else 0.
    static int checkVersion(const ScriptBuffer& buffer, uint32_t& version);
    // Describes a compiled-in block with debug information to the core's
    // debugger (QbcReaderDebug.cpp): nothing without a debugger or a table.
    static void attachDebugInfo(PoolObject* pool);

private:
    QbcReader(QvmCore* core, ScriptBuffer buffer, ReaderToplevel* toplevel, Domain* domain,
              const BlockNativeInfo* binding);

    PoolObject* parse(int32_t apiVersion);
    void readConstantPools(int32_t apiVersion);
    void checkTypenameCycles();
    void readMethodInfos();
    void readMetadataInfos();
    bool readInstanceInfos();
    void readClassInfos();
    bool readScriptInfos();
    void readMethodBodies();
    Traits* readTraits(uint32_t nativeSize, uint32_t nativeSlotOffset, Traits* base, Namespace* ns,
                       String* name, MethodInfo* script, uint32_t position, uint8_t positionKind,
                       Namespace* protectedNamespace, bool final);
    void applyExecPolicy(uint32_t metadataPosition, MethodInfo* method);
    void bindBuiltinInstanceTypes();
    // The class object types of the builtin classes the VM reads by slot.
    void bindBuiltinClassTypes();

    // Registration of a script trait's name (private names stay in the pool).
    void defineScriptName(const Multiname& name, MethodInfo* script);
    void defineTraitsNameInSet(const Multiname& name, Traits* traits);

    [[noreturn]] void fail(int id, std::vector<std::string> args = {});
    [[noreturn]] void corrupt() { fail(kCorruptQbcError); }

    void checkInside() {
        if (in_.atEnd()) corrupt();
    }
    uint32_t bytesLeft() const { return uint32_t(in_.remaining()); }
    void checkCount(uint64_t count) {
        if (count > bytesLeft()) corrupt();
    }
    uint8_t readU8() {
        checkInside();
        return in_.u8();
    }
    [[gnu::always_inline]] uint32_t readVarU32() {
        // Most values of a block fit one byte.
        uint8_t b;
        return in_.takeBelow(0x80, b) ? b : readLongVarU32();
    }
    [[gnu::noinline]] uint32_t readLongVarU32();
    uint32_t readU30() {
        uint32_t v = readVarU32();
        if (v >= 0x40000000) corrupt();
        return v;
    }
    // The table of the translator's layout for the section being read when
    // it has one entry per entry of the section: the cursor moves to the
    // section's end (its end field) and the table is answered. Otherwise
    // nothing, and the section is walked.
    template <class T>
    std::span<const T> laidOut(std::span<const T> AotBlockLayout::*table, uint32_t AotBlockLayout::*end,
                               uint32_t entries) {
        if (!layout_ || entries == 0 || (layout_->*table).size() != entries) return {};
        if (!in_.seek(layout_->*end)) corrupt();
        return layout_->*table;
    }
    double readDouble();
    Namespace* readNamespaceIndex();
    uint32_t readTypeName();
    uint32_t readTraitName(Multiname& out, bool withName = true);
    MethodInfo* methodAt(uint32_t index);
    std::string methodDisplayName(const MethodInfo* m) const;
    Namespace* singleNamespace(const Multiname& name);
    Namespace* publicNamespace();
    void verbose(const std::string& line);
    bool verboseOn() const;
    std::string entryLine(size_t sectionStart, size_t entryStart, const std::string& text) const;

    QvmCore* core_;
    ScriptBuffer buffer_;
    // The block, read once through; a read past its end raises the corrupt
    // block error before the cursor is asked.
    bytes::ByteCursor in_;
    ReaderToplevel* toplevel_;
    Domain* domain_;
    const BlockNativeInfo* binding_;
    // The translator's layout of the bytes being read, when they are its own.
    const AotBlockLayout* layout_ = nullptr;
    // Those bytes' class trait names are not checked again (verifying runs
    // check them).
    bool traitNamesChecked_ = false;
    PoolObject* pool_ = nullptr;
    // Filled into the pool's class table as the class infos are read.
    std::vector<Traits*> instances_;
    std::vector<String*> metadataNames_;
    String* needsDxnsName_ = nullptr;
    std::vector<uint32_t> methodNameIndex_;
    uint32_t classCount_ = 0;
    uint32_t metadataCount_ = 0;
    String* policyValue_ = nullptr;
    bool havePolicy_ = false;
    uint32_t policyNumber_ = 0;
};

} // namespace qvmplus
