// Bringing a VM core from empty to running script code: the builtin block
// bound into its domain, the builtin Toplevel built (Object and Class made
// by hand, since no script can run before they exist, then the main script
// run, which creates the other core classes), and every later block turned
// into a block environment with one script environment per script, whose
// entry script runs inside an exception frame.
//
// These are the core's start-up operations; they live on this floor, above
// the class library, because they read blocks, build object-model tables and
// call the generated builtin block's natives, none of which the core's own
// floor may name.
#pragma once

#include <cstdint>
#include <span>

#include "vm/bytecode/PoolObject.h"
#include "vm/core/Atom.h"

namespace qvmplus {

class BlockNativeInfo;
class CodeContext;
class CompatibilityFlags;
class Domain;
class DomainEnv;
class MethodInfo;
class QbcEnv;
class QvmCore;
class ScriptEnv;
class Toplevel;
class Traits;
struct AotBlockInfo;
struct AotLibraryBlock;

// Makes the code context of a block environment; an embedder's maker may
// make its own subclass. The context must live as long as the core.
class CodeContextMaker {
public:
    virtual ~CodeContextMaker() = default;
    virtual CodeContext* makeCodeContext(QvmCore* core, DomainEnv* env, CompatibilityFlags* flags) = 0;
};

class CoreStartup {
public:
    // The API version library blocks are read under.
    static constexpr int32_t kLibraryApiVersion = 34;
    // The builtin block's class count (its manifest's slots).
    static constexpr uint32_t kBuiltinClassCount = 57;

    // Makes the execution manager and the debugger of the given level, the
    // builtin domain, reads the builtin block into it (core->builtinPool) and
    // marks its methods builtin.
    static void initBuiltinPool(QvmCore* core, const AotLibraryBlock& builtin, int32_t debuggerLevel);
    // Reads a compiled-in block described by its record into domain, with
    // the library API version.
    static PoolObject* loadLibraryBlock(QvmCore* core, const BlockNativeInfo& record, Domain* domain);
    // Reads a block and tells the debugger, when there is one, with tag.
    static PoolObject* loadBuiltinBlock(QvmCore* core, ScriptBuffer buffer, Toplevel* toplevel,
                                        Domain* domain, const BlockNativeInfo* record, int32_t apiVersion,
                                        int32_t tag);
    // Builds the builtin Toplevel over the builtin pool (the core's own
    // createToplevel makes the object); maker null: contexts of the base kind.
    // The error classes are made at once, or with errorClassesOnFirstUse
    // when the first error is raised (or a script names one): a program that
    // raises none starts without them. That needs a host whose stack policy
    // keeps room below the limit for building an error (HostStackGuard's).
    static Toplevel* initBuiltinToplevel(QvmCore* core, CodeContextMaker* maker = nullptr,
                                         bool errorClassesOnFirstUse = false);
    // One script environment per script of the block, registered with the
    // block's domain environment; answers the entry (last) script's.
    static ScriptEnv* makeScriptEnvs(QvmCore* core, Toplevel* toplevel, QbcEnv* env);
    // One script's table, scope chain and environment.
    static ScriptEnv* makeScriptEnv(QvmCore* core, Toplevel* toplevel, QbcEnv* env, Traits* script);
    // Gives a script initializer's activation its compiled initializer and
    // resolves the types it declares.
    static void prepareScriptInit(QvmCore* core, Toplevel* toplevel, MethodInfo* init);
    // Reads a content block into domain and makes its script environments;
    // VerifyError 1047 for a block without scripts. Without a record the
    // bytes must be the 24-byte reference of a compiled-in block; with one
    // (a record without natives) a whole block is read.
    static ScriptEnv* loadBlock(QvmCore* core, ScriptBuffer buffer, Toplevel* toplevel, Domain* domain,
                                CodeContext* context, int32_t apiVersion,
                                const BlockNativeInfo* record = nullptr);
    // Runs an entry script inside an exception frame; its error propagates,
    // unless the core's worker is finishing (then the answer is 0).
    static Atom runEntryScript(QvmCore* core, ScriptEnv* env);
    // Makes the environments of a read pool and runs its entry script.
    static Atom runBlock(QvmCore* core, PoolObject* pool, Toplevel* toplevel, CodeContext* context);
    // Reads a block into the domain of context's domain environment and runs it.
    static Atom loadAndRunBlock(QvmCore* core, ScriptBuffer buffer, Toplevel* toplevel,
                                const BlockNativeInfo* record, CodeContext* context, int32_t apiVersion,
                                int32_t tag);
    // Reads and runs every block of the application's compiled-block table;
    // answers how many ran.
    static int32_t runCompiledAppBlocks(QvmCore* core, Toplevel* toplevel, CodeContext* context,
                                        std::span<const AotBlockInfo* const> blocks);

    // The domain environment start-up made or was told of for a domain
    // (null when none), so that later blocks read into that domain run in it.
    static DomainEnv* domainEnvOf(QvmCore* core, Domain* domain);
    static void rememberDomainEnv(QvmCore* core, DomainEnv* env);
    // Holds a managed object as long as the core lives (a library's block
    // environment, which keeps its script environments).
    static void keepForCoreLife(QvmCore* core, const void* managed);
    // A code context of the base kind for env, kept as long as the core.
    static CodeContext* makeCodeContext(QvmCore* core, DomainEnv* env, CompatibilityFlags* flags);
};

} // namespace qvmplus
