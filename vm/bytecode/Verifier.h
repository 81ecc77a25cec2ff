// Checks one method body by abstract interpretation over the static types of
// its registers, scope stack and operand stack. The first pass follows the
// control flow with a worklist of blocks, merging states where paths join,
// until nothing changes; the second visits every reachable block once, in
// address order, and reports each instruction with the frame before it to a
// chain of code writers (a scope writer in front of the caller's writer).
// Malformed or unsafe code raises a VerifyError; a failure re-runs the
// method once with the trace on, so the console shows where it went wrong.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vm/bytecode/CodegenDriver.h"
#include "vm/bytecode/FrameState.h"
#include "vm/bytecode/VerifierSignature.h"
#include "vm/core/Multiname.h"

namespace HXgc {
class GC;
}

namespace qvmplus {

class CodeWriter;
class MethodInfo;
class PoolObject;
class QvmCore;
class QbcEnv;
class ReaderToplevel;
class ScopeTypeChain;
class Traits;

class Verifier : public CodegenDriver {
public:
    // The verifier's category of the core's verbose flags.
    static constexpr uint32_t kVerboseVerify = 0x20000000;

    // env may be null (verifying ahead of time, with no environments): then
    // every method index of the pool may be called directly. gc is the
    // collector that holds scope chains and handler tables.
    Verifier(MethodInfo* method, ReaderToplevel* toplevel, QbcEnv* env, HXgc::GC* gc, bool secondTry = false);
    ~Verifier() override;
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    // Verifies the method; the writer sees the second pass only. Raises a
    // VerifyError (through the toplevel) on failure.
    void checkMethod(CodeWriter* writer);

    [[noreturn]] void reportFailure(int id, std::string a1 = {}, std::string a2 = {}, std::string a3 = {});

    // Transfer of control from the instruction at from to target.
    void reachBlock(const uint8_t* from, const uint8_t* target, bool catchEdge);
    const uint8_t* enterBlock(FrameState* saved);
    const uint8_t* checkBlock(const uint8_t* start);

    // The merge of two types where control flow joins (null: any).
    static Traits* commonSupertype(Traits* t1, Traits* t2, const Traits* nullType);

    // CodegenDriver
    const uint8_t* handlerRangeStart() const override { return handlerStart_; }
    const uint8_t* handlerRangeEnd() const override { return handlerEnd_; }
    bool isBlockStart(const uint8_t* pc) const override { return blockStateAt(pc) != nullptr; }
    int blockCount() const override { return int(blocks_.size()); }
    bool catchReachable() const override { return catchReachable_; }
    FrameState* blockStateAt(const uint8_t* pc) const override;

    MethodInfo* method() const { return method_; }
    ReaderToplevel* toplevel() const { return toplevel_; }
    HXgc::GC* gc() const { return gc_; }
    bool verbose() const { return verbose_; }
    const uint8_t* codeStart() const { return code_; }
    int codeLength() const { return codeLength_; }
    // The declaring scope chain of the method (null: none).
    ScopeTypeChain* declaringScope() const;
    // Verbose output of a scope type chain: "  name = [T1 T2]\n" or "null\n".
    std::string scopeText(const char* name, const ScopeTypeChain* chain) const;
    // Appends verbose output to the core's console.
    void trace(const std::string& text);
    // The display name of the method being verified.
    std::string methodName() const { return signature_.displayName(); }

    // The builtin types the rules name.
    struct Types {
        Traits* object = nullptr;
        Traits* klass = nullptr;
        Traits* function = nullptr;
        Traits* array = nullptr;
        Traits* boolean = nullptr;
        Traits* intType = nullptr;
        Traits* uintType = nullptr;
        Traits* number = nullptr;
        Traits* string = nullptr;
        Traits* namespaceType = nullptr;
        Traits* voidType = nullptr;
        Traits* nullType = nullptr;
        Traits* math = nullptr;
        Traits* vectorObject = nullptr;
        Traits* vectorInt = nullptr;
        Traits* vectorUint = nullptr;
        Traits* vectorDouble = nullptr;
    };
    const Types& types() const { return types_; }

private:
    struct Operands {
        uint32_t imm8 = 0;
        uint32_t op1 = 0;
        uint32_t op2 = 0;
        const uint8_t* next = nullptr;
    };

    void readBodyHeader();
    void checkLimits();
    void readHandlers();
    void initialState();
    bool mergeInto(FrameState* target);
    void exceptionEdges(const uint8_t* pc);
    Operands decode(const uint8_t* pc, uint8_t op);
    uint32_t readU30(const uint8_t*& p, bool sizeChecked);
    // Applies the rule of one instruction; returns the address after it when
    // the instruction ends the block, else null.
    const uint8_t* verifyInstruction(const uint8_t* pc, uint8_t op, const Operands& o);
    void freeBlocks();

    // Rule helpers.
    void checkStack(int pops, int pushes);
    void checkRegister(uint32_t r);
    void checkNullAt(int i);
    void coerceAt(int i, Traits* t);
    void exactType(int d, Traits* t);
    void checkPoolIndex(uint32_t i, uint32_t count);
    void checkMethodIndex(uint32_t i);
    void checkClassIndex(uint32_t i);
    Traits* typeName(uint32_t index);
    bool isNumeric(const Traits* t) const;
    bool notNullByType(const Traits* t) const;
    std::string typeText(const Traits* t) const;
    std::string stateText(const char* label, const FrameState* s) const;
    void pushGlobalScope();
    void pushTypeNotNullByType(Traits* t) { state_->push(t, notNullByType(t)); }

    // Names and early binding.
    const Multiname& multinameOperand(uint32_t index);
    static int runtimeParts(const Multiname& mn);
    static bool hasNamespace(const Multiname& mn);
    static std::string nameText(const Multiname& mn);
    static bool canBind(const Multiname& mn);
    void checkRuntimeParts(const Multiname& mn, int below);
    uint32_t lookupBinding(Traits* t, const Multiname& mn);
    Traits* typeOfBinding(Traits* t, uint32_t b);
    MethodInfo* methodOfBinding(Traits* t, uint32_t dispatchId);
    const VerifierSignature& signatureOf(MethodInfo* m);
    void coerceArguments(MethodInfo* m, uint32_t argc);
    Traits* coerceSuperReceiver(int index);
    Traits* slotTypeChecked(Traits* t, uint32_t slot);
    void rejectAttributeCall(const Multiname& mn);
    bool bindsName(Traits* t, const Multiname& mn);
    void resolveFindProperty(const uint8_t* pc, uint8_t op, const Multiname& mn, uint32_t index);
    void verifyGetProperty(const uint8_t* pc, const Multiname& mn, int n, uint32_t index);
    void verifyCallProperty(const uint8_t* pc, uint8_t op, const Multiname& mn, uint32_t index,
                            uint32_t argc);
    bool bindCallToMethod(const uint8_t* pc, uint8_t op, const Multiname& mn, Traits* t, uint32_t b,
                          uint32_t argc);
    bool bindCallToClass(const uint8_t* pc, uint8_t op, Traits* t, uint32_t b, uint32_t argc);
    uint32_t pickFastPath(Traits* owner, const Multiname& mn, uint32_t b, uint32_t argc, bool isMath);
    void verifySetProperty(const uint8_t* pc, uint8_t op, const Multiname& mn, uint32_t index);
    bool isPublicRuntimeName(const Multiname& mn) const;
    bool vectorElementTypes() const;
    void verifyNameInstruction(const uint8_t* pc, uint8_t op, const Operands& o);

    MethodInfo* method_;
    PoolObject* pool_;
    QvmCore* core_;
    ReaderToplevel* toplevel_;
    QbcEnv* env_;
    HXgc::GC* gc_;
    VerifierSignature signature_;
    Types types_;

    const uint8_t* code_ = nullptr;
    const uint8_t* codeEnd_ = nullptr;
    int codeLength_ = 0;
    int maxStack_ = 0;
    int localCount_ = 0;
    int maxScope_ = 0;
    int frameSize_ = 0;
    const uint8_t* handlerStart_ = nullptr;
    const uint8_t* handlerEnd_ = nullptr;

    CodeWriter* writer_ = nullptr;
    FrameState* worklist_ = nullptr;
    // Saved block states, sorted by address.
    std::vector<std::pair<const uint8_t*, FrameState*>> blocks_;
    FrameState* state_ = nullptr;
    bool secondPass_ = false;
    bool catchReachable_ = false;
    bool verbose_ = false;
    bool secondTry_;
    std::unordered_map<MethodInfo*, std::unique_ptr<VerifierSignature>> signatures_;
};

} // namespace qvmplus
