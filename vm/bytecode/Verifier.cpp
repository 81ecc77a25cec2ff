#include "vm/bytecode/Verifier.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bytes/ByteOrder.h"
#include "vm/bytecode/CodeWriter.h"
#include "vm/bytecode/InstructionPool.h"
#include "vm/bytecode/InstructionPrinter.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/ScopeWriter.h"
#include "vm/bytecode/Traits.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/ExceptionHandlerTable.h"
#include "vm/core/Namespace.h"
#include "vm/core/PackedInteger.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VerifyError.h"
#include "vm/qbcformat/Opcodes.h"

namespace qvmplus {

namespace {

constexpr const char* kSeparator = "------------------------------------\n";

// Reads a u30 of the block outside the code (handler table), inside the buffer.
bool readBufferU30(const uint8_t*& p, const uint8_t* end, uint32_t& out) {
    uint64_t r;
    if (!PackedInteger::readU30Checked(p, end, r)) return false;
    out = uint32_t(r);
    return true;
}

Verifier::Types findTypes(QvmCore* core) {
    Verifier::Types t;
    t.object = core->builtinTraits(QvmCore::kTraitsObject);
    t.klass = core->builtinTraits(QvmCore::kTraitsClass);
    t.function = core->builtinTraits(QvmCore::kTraitsFunction);
    t.array = core->builtinTraits(QvmCore::kTraitsArray);
    t.boolean = core->builtinTraits(QvmCore::kTraitsBoolean);
    t.intType = core->builtinTraits(QvmCore::kTraitsInt);
    t.uintType = core->builtinTraits(QvmCore::kTraitsUint);
    t.number = core->builtinTraits(QvmCore::kTraitsNumber);
    t.string = core->builtinTraits(QvmCore::kTraitsString);
    t.namespaceType = core->builtinTraits(QvmCore::kTraitsNamespace);
    t.voidType = core->builtinTraits(QvmCore::kTraitsVoid);
    t.nullType = core->builtinTraits(QvmCore::kTraitsNull);
    t.math = core->builtinTraits(QvmCore::kTraitsMath);
    t.vectorObject = core->builtinTraits(QvmCore::kTraitsVectorObject);
    t.vectorInt = core->builtinTraits(QvmCore::kTraitsVectorInt);
    t.vectorUint = core->builtinTraits(QvmCore::kTraitsVectorUint);
    t.vectorDouble = core->builtinTraits(QvmCore::kTraitsVectorDouble);
    return t;
}

} // namespace

Verifier::Verifier(MethodInfo* method, ReaderToplevel* toplevel, QbcEnv* env, HXgc::GC* gc, bool secondTry)
    : method_(method), pool_(method->pool()), core_(pool_->core()), toplevel_(toplevel), env_(env), gc_(gc),
      signature_(method, toplevel), types_(findTypes(core_)), secondTry_(secondTry) {
    verbose_ = core_->isVerboseFor(kVerboseVerify, method);
    (void)pool_->precomputedMultinames();
}

Verifier::~Verifier() {
    delete state_;
    freeBlocks();
}

void Verifier::freeBlocks() {
    for (auto& [pc, s] : blocks_) delete s;
    blocks_.clear();
    worklist_ = nullptr;
}

FrameState* Verifier::blockStateAt(const uint8_t* pc) const {
    auto it = std::lower_bound(blocks_.begin(), blocks_.end(), pc,
                               [](const auto& e, const uint8_t* p) { return e.first < p; });
    return it != blocks_.end() && it->first == pc ? it->second : nullptr;
}

ScopeTypeChain* Verifier::declaringScope() const {
    if (Traits* t = method_->declaringTraits()) return t->declaringScope;
    return method_->declaringScope.get();
}

void Verifier::trace(const std::string& text) {
    core_->console.writeCString(text.c_str());
}

// ---------------------------------------------------------------------------
// Driver

namespace {

// The verifier's pool as the instruction printer sees it.
class PrinterPool : public InstructionPool {
public:
    explicit PrinterPool(PoolObject* pool) : pool_(pool) {}
    uint32_t stringCount() const override { return pool_->stringCount(); }
    uint32_t intCount() const override { return uint32_t(pool_->ints.size()); }
    uint32_t uintCount() const override { return uint32_t(pool_->uints.size()); }
    uint32_t doubleCount() const override { return uint32_t(pool_->doubles.size()); }
    uint32_t namespaceCount() const override { return uint32_t(pool_->namespaces.size()); }
    uint32_t multinameCount() const override { return pool_->multinameCount(); }
    uint32_t methodCount() const override { return uint32_t(pool_->methods.size()); }
    uint32_t classCount() const override { return uint32_t(pool_->classes.size()); }
    int32_t intAt(uint32_t i) const override { return pool_->ints[i]; }
    uint32_t uintAt(uint32_t i) const override { return pool_->uints[i]; }
    double doubleAt(uint32_t i) const override { return pool_->doubles[i]; }
    void writeString(PrintWriter& w, uint32_t i) const override { w.writeString(pool_->stringAt(i)); }
    void writeNamespaceUri(PrintWriter& w, uint32_t i) const override {
        if (Namespace* ns = pool_->namespaces[i]) w.writeString(ns->uri());
    }
    void writeMultiname(PrintWriter& w, uint32_t i) const override {
        pool_->precomputedMultinames()[i].writeDisplay(w, Multiname::kFull);
    }
    void writeClassName(PrintWriter& w, uint32_t i) const override {
        Traits* c = pool_->classes[i];
        if (c && c->itraits) w.writeString(c->itraits->name);
    }
    bool writeMethodName(PrintWriter& w, uint32_t i) const override {
        String* name = pool_->methodNameAt(i);
        if (!name) return false;
        w.writeString(name);
        return true;
    }

private:
    PoolObject* pool_;
};

// The pseudo frame "[verify]" on the core's call stack while a method is
// verified (linked only when a sampler names it). Left by a throw too, so
// that the core never points at a dead entry.
struct VerifyFrame {
    CallStackEntry entry;
    explicit VerifyFrame(QvmCore* core) { entry.enterPseudo(core, core->pseudoFrameName("[verify]")); }
    ~VerifyFrame() { entry.exit(); }
};

} // namespace

void Verifier::checkMethod(CodeWriter* callerWriter) {
    VerifyFrame frame(core_);
    if (!method_->bodyPosition())
        toplevel_->raiseError(VerifyError::kVerifyError, kNotImplementedError, {methodName()});
    ScopeTypeChain* declarer = method_->declaringScope.get();
    if (!method_->declaringTraits() && !(declarer && declarer->traits()))
        reportFailure(kVerifyUnreferencedMethodError);
    if (verbose_) trace("\ntypecheck " + methodName() + "\n");

    // First pass: type check, to a writer of our own.
    secondPass_ = false;
    CodeWriter plain;
    writer_ = &plain;
    readBodyHeader();
    checkLimits();
    readHandlers();
    initialState();
    if (verbose_) {
        trace(scopeText("outer-scope", declaringScope()));
        trace(stateText("", state_));
    }
    writer_->beginMethod(state_, code_, this);
    if (codeLength_ > 0 && code_[0] == OP_label)
        reachBlock(code_ - 1, code_, false);
    else
        checkBlock(code_);
    while (worklist_) {
        FrameState* s = worklist_;
        worklist_ = s->nextPending;
        s->nextPending = nullptr;
        s->pending = 0;
        checkBlock(enterBlock(s));
    }
    writer_->endMethod(state_);
    delete state_;
    state_ = nullptr;

    // Second pass: every block once, in address order, to the caller's chain.
    ScopeWriter scopes(callerWriter, method_, toplevel_, this);
    writer_ = &scopes;
    if (verbose_) trace("\nverify " + methodName() + "\n");
    secondPass_ = true;
    readBodyHeader();
    checkLimits();
    initialState();
    writer_->beginMethod(state_, code_, this);
    const uint8_t* end = code_;
    if (!isBlockStart(code_)) end = checkBlock(code_);
    for (size_t i = 0; i < blocks_.size(); i++) {
        const uint8_t* start = enterBlock(blocks_[i].second);
        if (start < end) reportFailure(kInvalidBranchTargetError);
        end = checkBlock(start);
    }
    state_->pc = code_ + codeLength_;
    writer_->endMethod(state_);
    writer_ = nullptr;
}

void Verifier::readBodyHeader() {
    const ScriptBuffer& buf = pool_->buffer();
    const uint8_t* p = buf.data + method_->bodyPosition();
    const uint8_t* end = buf.data + buf.size;
    uint32_t v[5];
    for (uint32_t& x : v)
        if (!readBufferU30(p, end, x)) toplevel_->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
    if (v[0] >= (1u << 30) || v[1] >= (1u << 30) || v[4] > size_t(end - p))
        toplevel_->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
    maxStack_ = int(v[0]);
    localCount_ = int(v[1]);
    int64_t scope = int64_t(v[3]) - int64_t(v[2]);
    if (scope < 0 || scope >= (1 << 30))
        toplevel_->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
    maxScope_ = int(scope);
    codeLength_ = int(v[4]);
    code_ = p;
    codeEnd_ = p + codeLength_;
}

void Verifier::checkLimits() {
    int64_t size = int64_t(localCount_) + maxScope_ + maxStack_;
    size = (size + 1) & ~int64_t(1);
    if (size >= (1 << 28)) toplevel_->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
    frameSize_ = int(size);
}

void Verifier::readHandlers() {
    if (ExceptionHandlerTable* table = method_->exceptions()) {
        // Verified before: the table stands; only the range is worked out again.
        for (int32_t i = 0; i < table->count(); i++) {
            const uint8_t* from = code_ + table->handler(i).from;
            const uint8_t* to = code_ + table->handler(i).to;
            if (!handlerStart_ || from < handlerStart_) handlerStart_ = from;
            if (!handlerEnd_ || to > handlerEnd_) handlerEnd_ = to;
        }
        return;
    }
    const ScriptBuffer& buf = pool_->buffer();
    const uint8_t* p = codeEnd_;
    const uint8_t* end = buf.data + buf.size;
    uint32_t count;
    if (!readBufferU30(p, end, count)) reportFailure(kCorruptQbcError);
    if (count > 214748365u) reportFailure(kIllegalExceptionHandlerError);
    if (count == 0) return;
    if (count > size_t(end - p)) reportFailure(kCorruptQbcError);
    ExceptionHandlerTable* table = ExceptionHandlerTable::create(gc_, int32_t(count));
    for (uint32_t i = 0; i < count; i++) {
        uint32_t from, to, target, typeIndex, nameIndex;
        if (!readBufferU30(p, end, from) || !readBufferU30(p, end, to) || !readBufferU30(p, end, target))
            reportFailure(kCorruptQbcError);
        uint32_t typePosition = uint32_t(p - buf.data);
        if (!readBufferU30(p, end, typeIndex) || !readBufferU30(p, end, nameIndex))
            reportFailure(kCorruptQbcError);
        Traits* type = typeIndex ? typeName(typeIndex) : nullptr;
        const Multiname* name = nullptr;
        if (nameIndex) {
            name = &multinameOperand(nameIndex);
            if (name->isAttribute() || name->isRuntimeName() || name->isRuntimeNamespace() ||
                !name->getName() || !hasNamespace(*name))
                reportFailure(kCorruptQbcError);
        }
        if (verbose_)
            trace("            exception[" + std::to_string(i) + "] from=" + std::to_string(from) + " to=" +
                  std::to_string(to) + " target=" + std::to_string(target) + " type=" + typeText(type) +
                  " name=" + (name ? PoolObject::displayName(*name) : std::string("(none)")) + "\n");
        if (!(from <= to && to <= target && target < uint32_t(codeLength_)))
            reportFailure(kIllegalExceptionHandlerError);
        if (!handlerStart_ || code_ + from < handlerStart_) handlerStart_ = code_ + from;
        if (!handlerEnd_ || code_ + to > handlerEnd_) handlerEnd_ = code_ + to;
        ExceptionHandlerTable::Handler& h = table->handler(int32_t(i));
        h.exceptionType = type;
        h.scopeType = name ? Traits::makeCatchTraits(toplevel_, pool_, typePosition, name->getName(),
                                                     name->namespaceAt(0))
                           : types_.object;
        h.target = int32_t(target);
        h.from = int32_t(from);
        h.to = int32_t(to);
    }
    method_->setExceptions(table);
}

void Verifier::initialState() {
    const int params = signature_.paramCount();
    if (localCount_ < params + 1) toplevel_->raiseError(VerifyError::kVerifyError, kCorruptQbcError, {});
    Traits* declarer = method_->declaringTraits();
    if (!(declarer && declarer->init == method_) && !declaringScope())
        reportFailure(kUnknownScopeError, methodName());
    delete state_;
    state_ = new FrameState(method_, frameSize_, localCount_, localCount_ + maxScope_);
    state_->pc = code_;
    for (int i = 0; i <= params; i++) state_->setType(i, signature_.paramType(i), i == 0);
    int next = params + 1;
    if (method_->has(MethodInfo::kNeedRest) || method_->has(MethodInfo::kNeedArguments)) {
        if (next >= localCount_) reportFailure(kInvalidRegisterError, std::to_string(next));
        state_->setType(next, types_.array, true);
    }
}

const uint8_t* Verifier::enterBlock(FrameState* saved) {
    state_->assign(saved);
    state_->pc = saved->pc;
    if (verbose_) trace(stateText(("B" + std::to_string(saved->pc - code_) + ":").c_str(), state_));
    writer_->beginBlock(state_);
    return saved->pc;
}

void Verifier::reachBlock(const uint8_t* from, const uint8_t* target, bool catchEdge) {
    if (secondPass_) return;
    if (target < code_ || target >= codeEnd_) reportFailure(kInvalidBranchTargetError);
    FrameState* t = blockStateAt(target);
    if (from >= target && !t && *target != OP_label) reportFailure(kInvalidBranchTargetError);
    bool changed;
    if (t) {
        changed = mergeInto(t);
    } else {
        if (!blocks_.empty() && from < target) {
            auto it = std::lower_bound(blocks_.begin(), blocks_.end(), target,
                                       [](const auto& e, const uint8_t* p) { return e.first < p; });
            if (it != blocks_.begin()) {
                FrameState* b = std::prev(it)->second;
                if (from < b->pc && !b->pending) {
                    b->nextPending = worklist_;
                    worklist_ = b;
                    b->pending = 1;
                    if (verbose_)
                        trace(std::string(kSeparator) + "RE-QUEUE B" + std::to_string(b->pc - code_) + ":\n");
                }
            }
        }
        t = new FrameState(method_, frameSize_, localCount_, localCount_ + maxScope_);
        t->pc = target;
        auto it = std::lower_bound(blocks_.begin(), blocks_.end(), target,
                                   [](const auto& e, const uint8_t* p) { return e.first < p; });
        blocks_.insert(it, {target, t});
        t->assign(state_);
        changed = true;
        if (verbose_)
            trace(std::string(kSeparator) +
                  stateText(("MERGE FIRST B" + std::to_string(target - code_) + ":").c_str(), t) +
                  kSeparator);
    }
    if (from >= target && !t->backwardTarget) {
        t->backwardTarget = 1;
        changed = true;
    }
    if (catchEdge && !t->catchTarget) {
        t->catchTarget = 1;
        changed = true;
    }
    if (!changed || t->pending) return;
    FrameState** link = &worklist_;
    while (*link && (*link)->pc < t->pc) link = &(*link)->nextPending;
    t->nextPending = *link;
    *link = t;
    t->pending = 1;
}

bool Verifier::mergeInto(FrameState* target) {
    if (verbose_) {
        trace(std::string(kSeparator) +
              stateText(("MERGE CURRENT " + std::to_string(state_->pc - code_) + ":").c_str(), state_) +
              stateText(("MERGE TARGET B" + std::to_string(target->pc - code_) + ":").c_str(), target));
    }
    if (state_->stackDepth != target->stackDepth)
        reportFailure(kStackDepthUnbalancedError, std::to_string(state_->stackDepth),
                      std::to_string(target->stackDepth));
    if (state_->scopeDepth != target->scopeDepth)
        reportFailure(kScopeDepthUnbalancedError, std::to_string(state_->scopeDepth),
                      std::to_string(target->scopeDepth));
    bool changed = false;
    const int end = state_->stackBase + state_->stackDepth;
    const int deadScope = state_->scopeBase + state_->scopeDepth;
    for (int i = 0; i < end; i++) {
        if (i >= deadScope && i < state_->stackBase) continue;
        const FrameSlot& cur = state_->value(i);
        FrameSlot& dst = target->value(i);
        if (cur.isWith != dst.isWith)
            reportFailure(kCannotReconcileTypesError, typeText(dst.type), typeText(cur.type));
        Traits* t = commonSupertype(dst.type, cur.type, types_.nullType);
        uint8_t nn = dst.notNull && cur.notNull;
        if (t != dst.type || nn != dst.notNull) changed = true;
        dst.type = t;
        dst.notNull = nn;
    }
    if (verbose_)
        trace(stateText(("AFTER MERGE B" + std::to_string(target->pc - code_) + ":").c_str(), target) +
              kSeparator);
    return changed;
}

Traits* Verifier::commonSupertype(Traits* t1, Traits* t2, const Traits* nullType) {
    if (t1 == t2) return t1;
    Traits* p = t1 ? t1 : t2;
    Traits* q = t1 ? t2 : nullptr;
    if (p == nullType && q && !Traits::isMachineType(q)) return q;
    if (q == nullType && !Traits::isMachineType(p)) return p;
    // The nearest base of q that is also a base of p; interfaces play no part.
    for (Traits* a = q; a; a = a->base())
        for (Traits* b = p; b; b = b->base())
            if (a == b) return a;
    return nullptr;
}

[[noreturn]] void Verifier::reportFailure(int id, std::string a1, std::string a2, std::string a3) {
    std::vector<std::string> args;
    if (!a1.empty() || !a2.empty() || !a3.empty()) args.push_back(a1);
    if (!a2.empty() || !a3.empty()) args.push_back(a2);
    if (!a3.empty()) args.push_back(a3);
    if (!verbose_ && !secondTry_) {
        // Run the method again with the trace on, so the console shows how
        // the failing state came about; whatever that run raises is dropped.
        const uint32_t savedFlags = core_->settings.verboseFlags;
        core_->settings.verboseFlags |= kVerboseVerify;
        // An exception frame catches what a script-raising toplevel throws;
        // a plain reader toplevel's VerifyError is caught here too.
        try {
            TryFrame frame(core_);
            frame.setKind(TryFrame::kCatchAll);
            try {
                Verifier again(method_, toplevel_, env_, gc_, true);
                again.verbose_ = true;
                again.handlerStart_ = handlerStart_;
                again.handlerEnd_ = handlerEnd_;
                CodeWriter plain;
                again.checkMethod(&plain);
            } catch (const ScriptThrow&) {
                frame.resumeAfterThrow();
            }
        } catch (...) {
        }
        core_->settings.verboseFlags = savedFlags;
    }
    if (core_->settings.verifyOnly) {
        // The verify-only tool ends at the first failure.
        std::fprintf(stderr, "VERIFY FAILED: %s\n", VerifyError::compose(id, args).c_str());
        std::exit(1);
    }
    toplevel_->raiseError(VerifyError::kVerifyError, id, std::move(args));
}

// ---------------------------------------------------------------------------
// Trace text

std::string Verifier::typeText(const Traits* t) const {
    if (!t) return "*";
    return t->displayName();
}

std::string Verifier::stateText(const char* label, const FrameState* s) const {
    std::string out = label;
    if (out.size() < 23) out.append(23 - out.size(), ' ');
    auto entry = [&](const FrameSlot& v) {
        std::string e = typeText(v.type);
        if (v.notNull && !isNumeric(v.type) && v.type != types_.boolean && v.type != types_.nullType &&
            v.type != types_.voidType)
            e += "~";
        return e;
    };
    out += "[";
    for (int i = 0; i < localCount_; i++) out += (i ? " " : "") + entry(s->value(i));
    out += "] {";
    for (int i = 0; i < s->scopeDepth; i++) out += (i ? " " : "") + entry(s->scopeValue(i));
    out += "} (";
    int first = s->stackDepth > 20 ? s->stackDepth - 20 : 0;
    if (first) out += "..." + std::to_string(s->stackBase + first) + ": ";
    for (int i = first; i < s->stackDepth; i++) out += (i > first ? " " : "") + entry(s->stackValue(i));
    out += ")";
    if (s->backwardTarget) out += " B";
    if (s->catchTarget) out += " E";
    return out + "\n";
}

std::string Verifier::scopeText(const char* name, const ScopeTypeChain* chain) const {
    std::string out = std::string("  ") + name + " = ";
    if (!chain || chain->fullSize() == 0) return out + "null\n";
    out += "[";
    for (int32_t i = 0; i < chain->fullSize(); i++) {
        Traits* t = chain->scopeTraitsAt(i);
        out += (i ? " " : "") + (t ? t->displayName() : std::string("*!"));
    }
    return out + "]\n";
}

// ---------------------------------------------------------------------------
// The block loop

uint32_t Verifier::readU30(const uint8_t*& p, bool sizeChecked) {
    uint64_t r;
    if (!PackedInteger::readU30Checked(p, codeEnd_, r)) reportFailure(kCodeSizeExceededError);
    if (sizeChecked && r >= (1u << 30)) reportFailure(kCorruptQbcError);
    return uint32_t(r);
}

Verifier::Operands Verifier::decode(const uint8_t* pc, uint8_t op) {
    Operands o;
    const uint8_t* p = pc + 1;
    o.imm8 = p < codeEnd_ ? *p : 0;
    int n = opcodeInfo(op).operandCount;
    const bool checked = op != OP_pushshort;
    if (op == OP_debug || op == OP_pushbyte) {
        if (p >= codeEnd_) reportFailure(kCodeSizeExceededError);
        p++;
        n--;
    }
    uint32_t* out[2] = {&o.op1, &o.op2};
    int k = 0;
    if (n > 0) {
        if (op >= 0x0C && op <= 0x1B) {
            if (codeEnd_ - p < 3) reportFailure(kCodeSizeExceededError);
            o.op1 = uint32_t(bytes::signExtend24(bytes::loadLe24(p)));
            p += 3;
        } else {
            o.op1 = readU30(p, checked);
        }
        k = 1;
        n--;
    }
    if (op == OP_debug && n > 0) {
        if (p >= codeEnd_) reportFailure(kCodeSizeExceededError);
        p++;
        n--;
    }
    if (n > 0 && k < 2) {
        *out[k] = readU30(p, checked);
        n--;
    }
    if (p > codeEnd_) reportFailure(kCodeSizeExceededError);
    o.next = p;
    return o;
}

void Verifier::exceptionEdges(const uint8_t* pc) {
    ExceptionHandlerTable* table = method_->exceptions();
    if (!table) return;
    // The handler receives the exception on an emptied operand stack.
    if (maxStack_ < 1) reportFailure(kStackOverflowError);
    const int offset = int(pc - code_);
    for (int32_t i = 0; i < table->count(); i++) {
        const ExceptionHandlerTable::Handler& h = table->handler(i);
        if (offset < h.from || offset >= h.to) continue;
        const int stackDepth = state_->stackDepth, scopeDepth = state_->scopeDepth;
        const FrameSlot bottom = state_->stackValue(0);
        state_->stackDepth = 0;
        state_->scopeDepth = 0;
        state_->push(h.exceptionType, notNullByType(h.exceptionType));
        reachBlock(pc, code_ + h.target, true);
        state_->pop();
        state_->stackDepth = stackDepth;
        state_->scopeDepth = scopeDepth;
        if (stackDepth > 0) state_->stackValue(0) = bottom;
        catchReachable_ = true;
    }
}

const uint8_t* Verifier::checkBlock(const uint8_t* start) {
    const bool loopHead = state_->backwardTarget;
    state_->backwardTarget = 0;
    state_->catchTarget = 0;
    const uint8_t* pc = start;
    for (;;) {
        if (pc >= codeEnd_) reportFailure(kFallOffEndOfMethodError);
        writer_->beforeInstruction(state_, pc);
        const uint8_t op = *pc;
        const OpcodeInfo& info = opcodeInfo(op);
        if (!info.isInstruction())
            reportFailure(kIllegalOpcodeError, methodName(), std::to_string(op), std::to_string(pc - code_));
        state_->pc = pc;
        if (pc != start && (op == OP_label || isBlockStart(pc))) {
            reachBlock(pc - 1, pc, false);
            return pc;
        }
        if (handlerStart_ && pc >= handlerStart_ && pc < handlerEnd_ &&
            (info.canThrow || (pc == start && loopHead)))
            exceptionEdges(pc);
        const Operands o = decode(pc, op);
        if (verbose_) {
            trace("  " + std::to_string(pc - code_) + ":");
            PrinterPool printerPool(pool_);
            InstructionPrinter::printInstruction(core_->console, pc, codeEnd_, op, int32_t(pc - code_),
                                                 printerPool);
            trace("\n");
        }
        if (const uint8_t* after = verifyInstruction(pc, op, o)) return after;
        writer_->instructionDone(state_, pc, op);
        if (verbose_) trace(stateText("", state_));
        pc = o.next;
    }
}

// ---------------------------------------------------------------------------
// Rule helpers

bool Verifier::isNumeric(const Traits* t) const {
    return t && (t->builtinType == BUILTIN_int || t->builtinType == BUILTIN_number ||
                 t->builtinType == BUILTIN_uint);
}

bool Verifier::notNullByType(const Traits* t) const {
    return t && (isNumeric(t) || t->builtinType == BUILTIN_boolean);
}

void Verifier::checkStack(int pops, int pushes) {
    if (state_->stackDepth < pops) reportFailure(kStackUnderflowError);
    if (int64_t(state_->stackDepth) - pops + pushes > maxStack_) reportFailure(kStackOverflowError);
}

void Verifier::checkRegister(uint32_t r) {
    if (r >= uint32_t(localCount_)) reportFailure(kInvalidRegisterError, std::to_string(r));
}

void Verifier::checkNullAt(int i) {
    FrameSlot& v = state_->value(i);
    if (v.notNull) return;
    writer_->checkNull(state_, i);
    v.notNull = 1;
}

void Verifier::coerceAt(int i, Traits* t) {
    writer_->coerce(state_, i, t);
    FrameSlot& v = state_->value(i);
    v.type = t;
    v.isWith = 0;
}

void Verifier::exactType(int d, Traits* t) {
    Traits* have = state_->peek(d).type;
    if (have != t) reportFailure(kIllegalOperandTypeError, typeText(have), typeText(t));
}

void Verifier::checkPoolIndex(uint32_t i, uint32_t count) {
    if (i < 1 || i >= count)
        reportFailure(kCpoolIndexOutOfRangeError, std::to_string(i), std::to_string(count));
}

void Verifier::checkMethodIndex(uint32_t i) {
    if (i >= pool_->methods.size())
        reportFailure(kMethodInfoExceedsCountError, std::to_string(i), std::to_string(pool_->methods.size()));
}

void Verifier::checkClassIndex(uint32_t i) {
    if (i >= pool_->classes.size())
        reportFailure(kClassInfoExceedsCountError, std::to_string(i), std::to_string(pool_->classes.size()));
}

Traits* Verifier::typeName(uint32_t index) {
    checkPoolIndex(index, pool_->multinameCount());
    Traits* t = pool_->resolveTypeByIndex(index, toplevel_, true);
    if (t == PoolObject::kAmbiguous)
        toplevel_->raiseError(VerifyError::kReferenceError, kAmbiguousBindingError,
                              {PoolObject::displayName(multinameOperand(index))});
    if (!t) reportFailure(kClassNotFoundError, PoolObject::displayName(multinameOperand(index)));
    return t;
}

void Verifier::pushGlobalScope() {
    ScopeTypeChain* chain = declaringScope();
    if (chain && chain->size() > 0) {
        state_->push(chain->scopeTraitsAt(0), true);
    } else {
        if (state_->scopeDepth == 0) reportFailure(kScopeObjectOutOfBoundsError, "0");
        state_->push(state_->scopeValue(0));
    }
}

// ---------------------------------------------------------------------------
// Instruction rules

const uint8_t* Verifier::verifyInstruction(const uint8_t* pc, uint8_t op, const Operands& o) {
    FrameState* s = state_;
    CodeWriter* w = writer_;
    const Types& T = types_;
    auto plain = [&](Traits* t) { w->opPlain(s, pc, op, t); };
    auto one = [&](uint32_t x, Traits* t) { w->opWithIndex(s, pc, op, x, t); };
    auto branchTo = [&](int32_t offset) { reachBlock(pc, o.next + offset, false); };
    auto binaryTo = [&](Traits* operandType, Traits* result) {
        checkStack(2, 1);
        coerceAt(s->sp() - 1, operandType);
        coerceAt(s->sp(), operandType);
        plain(nullptr);
        s->pop(2);
        pushTypeNotNullByType(result);
    };
    auto unaryTo = [&](Traits* t, Traits* event) {
        checkStack(1, 1);
        coerceAt(s->sp(), t);
        plain(event);
    };

    switch (op) {
    case OP_bkpt:
    case OP_nop:
    case OP_bkptline:
    case OP_timestamp:
        w->opPlain(s, pc, OP_nop, nullptr);
        break;
    case OP_label:
    case OP_debugline:
        plain(nullptr);
        break;
    case OP_debug:
        if (o.imm8 == 1) checkPoolIndex(o.op1, pool_->stringCount());
        plain(nullptr);
        break;
    case OP_debugfile:
        checkPoolIndex(o.op1, pool_->stringCount());
        plain(nullptr);
        break;

    // Control flow
    case OP_ifnlt:
    case OP_ifnle:
    case OP_ifngt:
    case OP_ifnge:
    case OP_ifeq:
    case OP_ifne:
    case OP_iflt:
    case OP_ifle:
    case OP_ifgt:
    case OP_ifge:
    case OP_ifstricteq:
    case OP_ifstrictne:
        checkStack(2, 0);
        one(o.op1, nullptr);
        s->pop(2);
        branchTo(int32_t(o.op1));
        break;
    case OP_iftrue:
    case OP_iffalse:
        checkStack(1, 0);
        coerceAt(s->sp(), T.boolean);
        one(o.op1, nullptr);
        s->pop(1);
        branchTo(int32_t(o.op1));
        break;
    case OP_jump:
        one(o.op1, nullptr);
        branchTo(int32_t(o.op1));
        w->instructionDone(s, pc, op);
        return o.next;
    case OP_lookupswitch: {
        checkStack(1, 0);
        exactType(1, T.intType);
        plain(nullptr);
        s->pop(1);
        reachBlock(pc, pc + int32_t(o.op1), false);
        const uint8_t* table = o.next;
        uint64_t cases = uint64_t(o.op2) + 1;
        if (cases * 3 > uint64_t(codeEnd_ - table)) reportFailure(kCodeSizeExceededError);
        for (uint64_t i = 0; i < cases; i++) {
            const uint8_t* e = table + 3 * i;
            reachBlock(pc, pc + bytes::signExtend24(bytes::loadLe24(e)), false);
        }
        w->instructionDone(s, pc, op);
        return table + 3 * cases;
    }
    case OP_throw:
        checkStack(1, 0);
        plain(nullptr);
        s->pop(1);
        w->instructionDone(s, pc, op);
        return o.next;
    case OP_returnvoid:
        plain(nullptr);
        w->instructionDone(s, pc, op);
        return o.next;
    case OP_returnvalue:
        checkStack(1, 0);
        coerceAt(s->sp(), signature_.returnType());
        plain(nullptr);
        s->pop(1);
        w->instructionDone(s, pc, op);
        return o.next;

    // Scope stack
    case OP_pushscope:
    case OP_pushwith: {
        checkStack(1, 0);
        if (s->scopeDepth + 1 > maxScope_) reportFailure(kScopeStackOverflowError);
        if (op == OP_pushscope) {
            ScopeTypeChain* chain = declaringScope();
            int size = chain ? chain->size() : 0;
            if (chain && chain->fullSize() > size + s->scopeDepth) {
                Traits* expected = chain->scopeTraitsAt(size + s->scopeDepth);
                Traits* have = s->stackTop().type;
                if (!have || !have->isSubtypeOf(expected))
                    reportFailure(kIllegalOperandTypeError, typeText(have), typeText(expected));
            }
        }
        checkNullAt(s->sp());
        one(uint32_t(localCount_ + s->scopeDepth), nullptr);
        Traits* t = s->stackTop().type;
        s->pop(1);
        FrameSlot& e = s->scopeValue(s->scopeDepth);
        e = FrameSlot{t, 1, uint8_t(op == OP_pushwith)};
        if (op == OP_pushwith && s->withBase == -1) s->withBase = s->scopeDepth;
        s->scopeDepth++;
        break;
    }
    case OP_popscope:
        if (s->scopeDepth < 1) reportFailure(kScopeStackUnderflowError);
        s->scopeDepth--;
        plain(nullptr);
        if (s->withBase >= s->scopeDepth) s->withBase = -1;
        break;
    case OP_getglobalscope:
        checkStack(0, 1);
        plain(nullptr);
        pushGlobalScope();
        break;
    case OP_getscopeobject:
        checkStack(0, 1);
        if (int(o.imm8) >= s->scopeDepth) reportFailure(kScopeObjectOutOfBoundsError, std::to_string(o.imm8));
        one(o.imm8, nullptr);
        s->push(s->scopeValue(int(o.imm8)));
        break;
    case OP_getouterscope: {
        checkStack(0, 1);
        ScopeTypeChain* chain = declaringScope();
        if (!chain || chain->size() == 0) reportFailure(kScopeObjectOutOfBoundsError, std::to_string(o.op1));
        if (o.op1 >= uint32_t(chain->size()))
            toplevel_->raiseError(VerifyError::kVerifyError, kScopeObjectOutOfBoundsError, {});
        Traits* t = chain->scopeTraitsAt(int32_t(o.op1));
        one(o.op1, t);
        s->push(t, true);
        break;
    }
    case OP_dxns:
        if (!method_->has(MethodInfo::kSetsDxns)) reportFailure(kSetDefaultXmlNamespaceError, methodName());
        checkPoolIndex(o.op1, pool_->stringCount());
        plain(nullptr);
        break;
    case OP_dxnslate:
        checkStack(1, 0);
        if (!method_->has(MethodInfo::kSetsDxns)) reportFailure(kSetDefaultXmlNamespaceError, methodName());
        plain(nullptr);
        s->pop(1);
        break;

    // Iteration
    case OP_nextname:
    case OP_nextvalue:
        checkStack(2, 1);
        exactType(1, T.intType);
        plain(nullptr);
        s->pop(2);
        s->push(nullptr, false);
        break;
    case OP_hasnext:
        checkStack(2, 1);
        exactType(1, T.intType);
        plain(nullptr);
        s->pop(2);
        pushTypeNotNullByType(T.intType);
        break;
    case OP_hasnext2: {
        checkStack(0, 1);
        checkRegister(o.op1);
        checkRegister(o.op2);
        if (o.op1 == o.op2) reportFailure(kHasNext2RegistersError);
        Traits* have = s->value(int(o.op2)).type;
        if (have != T.intType) reportFailure(kIllegalOperandTypeError, typeText(have), typeText(T.intType));
        plain(nullptr);
        s->setType(int(o.op1), nullptr, false);
        pushTypeNotNullByType(T.boolean);
        break;
    }

    // Constants
    case OP_pushnull:
        checkStack(0, 1);
        plain(T.nullType);
        s->push(T.nullType, false);
        break;
    case OP_pushundefined:
        checkStack(0, 1);
        plain(T.voidType);
        s->push(T.voidType, false);
        break;
    case OP_pushbyte:
    case OP_pushshort:
    case OP_pushint:
        checkStack(0, 1);
        if (op == OP_pushint) checkPoolIndex(o.op1, uint32_t(pool_->ints.size()));
        plain(T.intType);
        s->push(T.intType, true);
        break;
    case OP_pushtrue:
    case OP_pushfalse:
        checkStack(0, 1);
        plain(T.boolean);
        s->push(T.boolean, true);
        break;
    case OP_pushnan:
        checkStack(0, 1);
        plain(T.number);
        s->push(T.number, true);
        break;
    case OP_pushstring:
        checkStack(0, 1);
        checkPoolIndex(o.op1, pool_->stringCount());
        plain(T.string);
        (void)pool_->stringAt(o.op1);
        s->push(T.string, true);
        break;
    case OP_pushuint:
        checkStack(0, 1);
        checkPoolIndex(o.op1, uint32_t(pool_->uints.size()));
        plain(T.uintType);
        s->push(T.uintType, true);
        break;
    case OP_pushdouble:
        checkStack(0, 1);
        checkPoolIndex(o.op1, uint32_t(pool_->doubles.size()));
        plain(T.number);
        s->push(T.number, true);
        break;
    case OP_pushnamespace:
        checkStack(0, 1);
        checkPoolIndex(o.op1, uint32_t(pool_->namespaces.size()));
        plain(T.namespaceType);
        s->push(T.namespaceType, pool_->namespaces[o.op1] != nullptr);
        break;

    // Operand stack
    case OP_pop:
        checkStack(1, 0);
        plain(nullptr);
        s->pop(1);
        break;
    case OP_dup:
        checkStack(1, 2);
        plain(nullptr);
        s->push(s->stackTop());
        break;
    case OP_swap: {
        checkStack(2, 2);
        plain(nullptr);
        FrameSlot a = s->peek(1), b = s->peek(2);
        s->peek(1) = FrameSlot{b.type, b.notNull, 0};
        s->peek(2) = FrameSlot{a.type, a.notNull, 0};
        break;
    }

    // Registers
    case OP_getlocal:
    case OP_getlocal0:
    case OP_getlocal1:
    case OP_getlocal2:
    case OP_getlocal3: {
        uint32_t r = op == OP_getlocal ? o.op1 : uint32_t(op - OP_getlocal0);
        checkStack(0, 1);
        checkRegister(r);
        plain(nullptr);
        s->push(s->value(int(r)));
        break;
    }
    case OP_setlocal:
    case OP_setlocal0:
    case OP_setlocal1:
    case OP_setlocal2:
    case OP_setlocal3: {
        uint32_t r = op == OP_setlocal ? o.op1 : uint32_t(op - OP_setlocal0);
        checkStack(1, 0);
        checkRegister(r);
        plain(nullptr);
        const FrameSlot top = s->stackTop();
        s->setType(int(r), top.type, top.notNull);
        s->pop(1);
        break;
    }
    case OP_kill:
        checkRegister(o.op1);
        plain(nullptr);
        s->setType(int(o.op1), nullptr, false);
        break;
    case OP_inclocal:
    case OP_declocal:
        checkRegister(o.op1);
        coerceAt(int(o.op1), T.number);
        plain(T.number);
        break;
    case OP_inclocal_i:
    case OP_declocal_i:
        checkRegister(o.op1);
        coerceAt(int(o.op1), T.intType);
        plain(nullptr);
        break;

    // Domain memory
    case OP_li8:
    case OP_li16:
        if (o.next < codeEnd_ && *o.next == (op == OP_li8 ? OP_sxi8 : OP_sxi16)) {
            checkStack(1, 1);
            coerceAt(s->sp(), T.intType);
            w->opPlain(s, pc, op == OP_li8 ? OP_lix8 : OP_lix16, nullptr);
            s->setType(s->sp(), T.intType, true);
            break;
        }
        [[fallthrough]];
    case OP_li32:
    case OP_lf32:
    case OP_lf64: {
        checkStack(1, 1);
        coerceAt(s->sp(), T.intType);
        plain(nullptr);
        Traits* r = op == OP_lf32 || op == OP_lf64 ? T.number : T.intType;
        s->setType(s->sp(), r, notNullByType(r));
        break;
    }
    case OP_si8:
    case OP_si16:
    case OP_si32:
    case OP_sf32:
    case OP_sf64:
        checkStack(2, 0);
        coerceAt(s->sp() - 1, op == OP_sf32 || op == OP_sf64 ? T.number : T.intType);
        coerceAt(s->sp(), T.intType);
        plain(nullptr);
        s->pop(2);
        break;
    case OP_sxi1:
    case OP_sxi8:
    case OP_sxi16:
        checkStack(1, 1);
        coerceAt(s->sp(), T.intType);
        plain(nullptr);
        s->setType(s->sp(), T.intType, true);
        break;

    // Object creation
    case OP_newfunction:
        checkStack(0, 1);
        checkMethodIndex(o.op1);
        one(o.op1, T.function);
        s->push(T.function, true);
        break;
    case OP_newobject: {
        uint64_t pairs = o.op1;
        if (pairs * 2 > uint64_t(s->stackDepth)) reportFailure(kStackUnderflowError);
        checkStack(int(pairs * 2), 1);
        for (uint32_t k = 0; k < o.op1; k++) exactType(int(2 * k + 2), T.string);
        plain(nullptr);
        s->pop(int(pairs * 2));
        s->push(T.object, true);
        break;
    }
    case OP_newarray:
        if (o.op1 > uint32_t(s->stackDepth)) reportFailure(kStackUnderflowError);
        checkStack(int(o.op1), 1);
        plain(nullptr);
        s->pop(int(o.op1));
        s->push(T.array, true);
        break;
    case OP_newactivation: {
        checkStack(0, 1);
        if (!method_->has(MethodInfo::kNeedActivation)) reportFailure(kNewActivationWithoutFlagError);
        Traits* act = method_->activationTraits();
        if (act) act->resolveWithSupertypes(toplevel_);
        plain(act);
        s->push(act, true);
        break;
    }
    case OP_newclass: {
        checkStack(1, 1);
        checkClassIndex(o.op1);
        coerceAt(s->sp(), T.klass);
        Traits* ctraits = pool_->classes[o.op1];
        one(o.op1, ctraits);
        s->setType(s->sp(), ctraits, true);
        break;
    }
    case OP_newcatch: {
        checkStack(0, 1);
        ExceptionHandlerTable* table = method_->exceptions();
        if (!table || o.op1 >= uint32_t(table->count())) reportFailure(kCorruptQbcError);
        plain(nullptr);
        s->push(table->handler(int32_t(o.op1)).scopeType, true);
        break;
    }
    case OP_applytype:
        if (o.op1 >= uint32_t(s->stackDepth)) reportFailure(kStackUnderflowError);
        checkStack(int(o.op1) + 1, 1);
        plain(nullptr);
        s->pop(int(o.op1) + 1);
        s->push(nullptr, true);
        break;

    // Calls without name lookup
    case OP_call:
        if (uint64_t(o.op1) + 2 > uint64_t(s->stackDepth)) reportFailure(kStackUnderflowError);
        checkStack(int(o.op1) + 2, 1);
        one(o.op1, nullptr);
        s->pop(int(o.op1) + 2);
        s->push(nullptr, false);
        break;
    case OP_construct: {
        if (uint64_t(o.op1) + 1 > uint64_t(s->stackDepth)) reportFailure(kStackUnderflowError);
        checkStack(int(o.op1) + 1, 1);
        Traits* ctor = s->peek(int(o.op1) + 1).type;
        Traits* r = ctor ? ctor->itraits.get() : nullptr;
        one(o.op1, nullptr);
        s->pop(int(o.op1) + 1);
        s->push(r, true);
        break;
    }

    // Conversions and coercions
    case OP_convert_s:
    case OP_esc_xelem:
    case OP_esc_xattr:
        checkStack(1, 1);
        plain(nullptr);
        s->setType(s->sp(), T.string, true);
        break;
    case OP_convert_i:
    case OP_coerce_i:
    case OP_convert_u:
    case OP_coerce_u:
    case OP_convert_d:
    case OP_coerce_d:
    case OP_convert_b:
    case OP_coerce_b:
    case OP_coerce_s:
    case OP_coerce_o: {
        Traits* t = op == OP_convert_i || op == OP_coerce_i   ? T.intType
                    : op == OP_convert_u || op == OP_coerce_u ? T.uintType
                    : op == OP_convert_d || op == OP_coerce_d ? T.number
                    : op == OP_convert_b || op == OP_coerce_b ? T.boolean
                    : op == OP_coerce_s                       ? T.string
                                                              : T.object;
        checkStack(1, 1);
        plain(t);
        s->setType(s->sp(), t, s->stackTop().notNull);
        break;
    }
    case OP_coerce_a:
        checkStack(1, 1);
        plain(nullptr);
        s->setType(s->sp(), nullptr, s->stackTop().notNull);
        break;
    case OP_convert_o:
    case OP_checkfilter:
        checkStack(1, 1);
        checkNullAt(s->sp());
        plain(nullptr);
        break;
    case OP_coerce: {
        checkStack(1, 1);
        Traits* t = typeName(o.op1);
        plain(t);
        s->setType(s->sp(), t, s->stackTop().notNull);
        break;
    }
    case OP_astype: {
        checkStack(1, 1);
        Traits* t = typeName(o.op1);
        Traits* have = s->stackTop().type;
        bool base = false;
        if (have && !Traits::isMachineType(t) && !Traits::isMachineType(have))
            for (Traits* b = have; b; b = b->base())
                if (b == t) base = true;
        if (have == t || base) break;
        plain(t);
        Traits* r = Traits::isMachineType(t) ? T.object : t;
        s->setType(s->sp(), r, notNullByType(r));
        break;
    }
    case OP_astypelate: {
        checkStack(2, 1);
        Traits* cls = s->stackTop().type;
        Traits* r = cls ? cls->itraits.get() : nullptr;
        if (cls && (!r || Traits::isMachineType(r))) r = T.object;
        plain(r);
        s->pop(2);
        pushTypeNotNullByType(r);
        break;
    }

    // Arithmetic, logic and comparison
    case OP_negate:
    case OP_increment:
    case OP_decrement:
        unaryTo(T.number, T.number);
        break;
    case OP_increment_i:
    case OP_decrement_i:
    case OP_negate_i:
    case OP_bitnot:
        unaryTo(T.intType, nullptr);
        break;
    case OP_not:
        checkStack(1, 1);
        coerceAt(s->sp(), T.boolean);
        plain(T.boolean);
        s->setType(s->sp(), T.boolean, true);
        break;
    case OP_typeof:
        checkStack(1, 1);
        plain(nullptr);
        s->setType(s->sp(), T.string, true);
        break;
    case OP_add: {
        checkStack(2, 1);
        const FrameSlot a = s->peek(2), b = s->peek(1);
        Traits* r;
        if ((a.type == T.string && a.notNull) || (b.type == T.string && b.notNull))
            r = T.string;
        else if (a.type && b.type && isNumeric(a.type) && isNumeric(b.type))
            r = T.number;
        else
            r = T.object;
        plain(r);
        s->pop(2);
        s->push(r, true);
        break;
    }
    case OP_subtract:
    case OP_multiply:
    case OP_divide:
    case OP_modulo:
        checkStack(2, 1);
        coerceAt(s->sp() - 1, T.number);
        coerceAt(s->sp(), T.number);
        plain(T.number);
        s->pop(2);
        pushTypeNotNullByType(T.number);
        break;
    case OP_lshift:
    case OP_rshift:
    case OP_bitand:
    case OP_bitor:
    case OP_bitxor:
    case OP_add_i:
    case OP_subtract_i:
    case OP_multiply_i:
        binaryTo(T.intType, T.intType);
        break;
    case OP_urshift:
        binaryTo(T.intType, T.uintType);
        break;
    case OP_equals:
    case OP_strictequals:
    case OP_instanceof:
    case OP_istypelate:
        checkStack(2, 1);
        plain(nullptr);
        s->pop(2);
        pushTypeNotNullByType(T.boolean);
        break;
    case OP_lessthan:
    case OP_lessequals:
    case OP_greaterthan:
    case OP_greaterequals: {
        checkStack(2, 1);
        Traits* a = s->peek(2).type;
        Traits* b = s->peek(1).type;
        if (a && b && isNumeric(a) != isNumeric(b)) coerceAt(isNumeric(a) ? s->sp() : s->sp() - 1, T.number);
        plain(T.boolean);
        s->pop(2);
        pushTypeNotNullByType(T.boolean);
        break;
    }
    case OP_istype: {
        checkStack(1, 1);
        Traits* t = typeName(o.op1);
        plain(t);
        s->pop(1);
        pushTypeNotNullByType(T.boolean);
        break;
    }
    case OP_in:
        checkStack(2, 1);
        checkNullAt(s->sp());
        plain(nullptr);
        s->pop(2);
        pushTypeNotNullByType(T.boolean);
        break;

    default:
        verifyNameInstruction(pc, op, o);
        break;
    }
    return nullptr;
}

} // namespace qvmplus
