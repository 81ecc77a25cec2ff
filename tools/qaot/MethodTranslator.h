// The last code writer of the verifier's chain for qaot: it turns the
// verified pass of one method body into one C++ function of the compiled
// form. Every frame index (register, scope entry, operand-stack entry) is a
// set of typed C++ locals, one per native kind the verifier's states give
// it; where control joins, values move into the kinds of the saved state.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "vm/bytecode/CodeWriter.h"

namespace qvmplus {

class MethodInfo;
class PoolObject;
class ReaderToplevel;
class Traits;
class TraitsBindings;

namespace qaot {

// A method the translator cannot express (an instruction whose run-time
// support does not exist yet, a type it cannot name at run time).
class Unsupported : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A construction site's direct call of its class's initializer is written
// between these markers, "@@init<index>:<function pointer type>@@|" and
// "|@@", before the site's indirect call; only the block knows which
// methods are translated, so it resolves them (resolveInitializerCalls).
inline constexpr const char* kInitCallOpen = "@@init";
inline constexpr const char* kInitCallClose = "|@@";

// code with each marked direct call kept (markers gone) when
// pointerTypeOf(index) names the marked type, else removed with its
// markers; pointerTypeOf gives "" for a method that is not translated.
std::string resolveInitializerCalls(const std::string& code,
                                    const std::function<std::string(uint32_t)>& pointerTypeOf);

// The first operand of the instruction at p and where the next starts;
// false for bytes that are no instruction or run past end.
bool nextInstruction(const uint8_t*& p, const uint8_t* end, uint32_t& operand);
// One unsigned 30-bit operand at p, moved past it; false past end.
bool readOperandU30(const uint8_t*& p, const uint8_t* end, uint32_t& v);

// The native form of a value of a static type.
enum class Kind : uint8_t { Atom, Int, Uint, Number, Boolean, String, Namespace, Object };

// The global ids of interface methods, shared by every block: the blocks
// are numbered in the order they are read (imports first), each block's
// interfaces in class order and their methods in declaration order, so a
// block translated with the same imports always gives the same ids.
class InterfaceIds {
public:
    void addPool(PoolObject* pool);
    // -1 for a method that is no interface method.
    int64_t idOf(const MethodInfo* m) const;

private:
    std::map<const MethodInfo*, uint32_t> ids_;
    uint32_t next_ = 0;
};

// What the methods of one block share: the interface-method ids, and the
// block's lists of the names its compiled code uses (for the static name
// records) and finds as definitions (for the definition cache), each in
// first-use order.
// One Vector.<T> type the block names (an entry of the block's
// specialised-vector table): the type, its pool multiname, and its element
// type's key (AotVectorType::Key: 0 any type, 1 a pool multiname, 2 another
// entry).
struct VectorTypeEntry {
    Traits* type = nullptr;
    uint32_t typeName = 0;
    uint8_t key = 0;
    uint32_t keyIndex = 0;
};

// The method whose closures a function value is seen to be: a function
// expression's (bound false) or a method read from an object as a value
// (bound true). A guess its call sites check before they rely on it.
struct FunctionGuess {
    MethodInfo* method = nullptr;
    bool bound = false;
    // Two different guesses met (a slot stored from both, a method
    // returning both): no guess.
    bool mixed = false;
    void meet(const FunctionGuess& g) {
        if (mixed) return;
        if (!method) {
            *this = g;
        } else if (g.mixed || g.method != method || g.bound != bound) {
            mixed = true;
            method = nullptr;
        }
    }
    bool known() const { return method && !mixed; }
};

struct BlockContext {
    InterfaceIds interfaceIds;
    // The functions each fixed slot was seen to be stored (a type's slot
    // by number), and those each method was seen to return, from the
    // methods translated so far.
    std::map<std::pair<const Traits*, uint32_t>, FunctionGuess> slotFunctions;
    std::map<const MethodInfo*, FunctionGuess> returnedFunctions;
    // The function the imported builtin block stores as Function's
    // prototype call (its method index in that block, -1 when not found)
    // and the dispatch id of the native apply it forwards to.
    int64_t prototypeCallMethod = -1;
    uint32_t nativeApplyId = 0;
    // The same for the prototype's apply, which forwards to that native too.
    int64_t prototypeApplyMethod = -1;
    // The functions the Array class stores as its prototype's push and pop
    // (method indices in that block, -1 when not found): a site calling
    // one of them on a plain Array runs the Array's own (aotCallArrayMethodAt).
    int64_t arrayPushMethod = -1;
    int64_t arrayPopMethod = -1;
    std::vector<uint32_t> staticNames;
    std::vector<uint32_t> definitionNames;
    std::vector<VectorTypeEntry> vectorTypes;
    // How many call sites record their callee (CallSiteCache.h): each
    // such site takes the next number.
    uint32_t callSites = 0;
    // How many sites cache plain Objects' properties by run-time names
    // (AotNameCache): each such site takes the next number.
    uint32_t nameSites = 0;
    // The sites that call function values through a record of the last one.
    uint32_t functionSites = 0;
    // The runs of property sites on one receiver that share one proof of
    // its layout (AotLayoutRun): each takes the next number.
    uint32_t layoutRuns = 0;
    // Method entries and loop back-edges poll the core's interrupt word.
    bool interruptChecks = true;
    // No method of the block is native: a block with natives may declare
    // native instance data for any of its classes, so only a block of
    // script alone lays out its classes' fields where the translator can
    // see them.
    bool scriptOnly = true;
    // The entry of a type in vectorTypes, or -1.
    int64_t vectorTypeOf(const Traits* t) const;
    // The position of a multiname index in a list, added when new.
    static uint32_t slotOf(std::vector<uint32_t>& list, uint32_t multinameIndex);
};

class MethodTranslator : public CodeWriter {
public:
    // functionName: the C++ name of the compiled function; context (optional)
    // the block's shared lists.
    MethodTranslator(MethodInfo* method, ReaderToplevel* toplevel, std::string functionName,
                     BlockContext* context = nullptr);

    // The function's definition (valid after endMethod), and its declaration.
    const std::string& definition() const { return definition_; }
    const std::string& declaration() const { return declaration_; }

    static Kind kindOf(const Traits* t);
    // Whether t has slots whose declared default is not what a zero-filled
    // slot holds.
    bool hasInitialValues(Traits* t, std::set<uint32_t>* slots = nullptr);
    static const char* cType(Kind k);

    void opPlain(FrameState* state, const uint8_t* pc, uint8_t opcode, Traits* type) override {
        guarded([&] { handleOpPlain(state, pc, opcode, type); });
    }
    void opWithIndex(FrameState* state, const uint8_t* pc, uint8_t opcode, uint32_t operand,
                     Traits* type) override {
        guarded([&] { handleOpWithIndex(state, pc, opcode, operand, type); });
    }
    void opWithTwoOperands(FrameState* state, const uint8_t* pc, uint8_t opcode, uint32_t operand1,
                           uint32_t operand2, Traits* type) override {
        guarded([&] { handleOpWithTwoOperands(state, pc, opcode, operand1, operand2, type); });
    }
    void opCall(FrameState* state, const uint8_t* pc, uint8_t opcode, MethodInfo* method, uint32_t dispatchId,
                uint32_t argc, Traits* resultType) override {
        guarded([&] { handleOpCall(state, pc, opcode, method, dispatchId, argc, resultType); });
    }
    void opNip(FrameState* state, const uint8_t* pc, uint32_t count) override {
        guarded([&] { handleOpNip(state, pc, count); });
    }
    void checkNull(FrameState* state, int index) override {
        guarded([&] { handleCheckNull(state, index); });
    }
    void coerce(FrameState* state, int index, Traits* type) override {
        guarded([&] { handleCoerce(state, index, type); });
    }
    void beginMethod(FrameState* state, const uint8_t* codeStart, CodegenDriver* driver) override {
        guarded([&] { handleBeginMethod(state, codeStart, driver); });
    }
    void endMethod(FrameState* state) override {
        guarded([&] { handleEndMethod(state); });
    }
    void beginBlock(FrameState* state) override {
        guarded([&] { handleBeginBlock(state); });
    }
    void instructionDone(FrameState* state, const uint8_t* pc, uint8_t opcode) override {
        guarded([&] { handleInstructionDone(state, pc, opcode); });
    }
    void beforeInstruction(FrameState* state, const uint8_t* pc) override {
        guarded([&] { handleBeforeInstruction(state, pc); });
    }
    // The first translation failure; the verifier's pass goes on (its scope
    // writer still gives later methods their scopes), writing nothing more.
    const std::string& failure() const { return failure_; }
    // A class made over its bases' class objects (the scopes a class
    // definition pushes: every base from the root down) takes those from
    // its base's own scopes instead of reading each again, so that what a
    // class emits does not repeat what its bases did. When the verifier's
    // types do not bear out such a run, the method asks to be translated
    // again with every scope read written out (setBaseScopeRuns(false)).
    void setBaseScopeRuns(bool on) { baseScopeRunsOn_ = on; }
    bool wantsPlainScopes() const { return wantsPlainScopes_; }

private:
    void handleOpPlain(FrameState*, const uint8_t* pc, uint8_t opcode, Traits* type);
    void handleOpWithIndex(FrameState*, const uint8_t* pc, uint8_t opcode, uint32_t operand, Traits* type);
    void handleOpWithTwoOperands(FrameState*, const uint8_t* pc, uint8_t opcode, uint32_t operand1,
                                 uint32_t operand2, Traits* type);
    void handleOpCall(FrameState*, const uint8_t* pc, uint8_t opcode, MethodInfo* method, uint32_t dispatchId,
                      uint32_t argc, Traits* resultType);
    void handleOpNip(FrameState*, const uint8_t* pc, uint32_t count);
    void handleCheckNull(FrameState*, int index);
    // The null check of the value at index when it is the last line written:
    // taken back (answered, to be written where the access's fast path
    // fails, which proves the value an object), or empty when it is not.
    std::string takeNullCheck(int index);
    void handleCoerce(FrameState*, int index, Traits* type);
    void handleBeginMethod(FrameState*, const uint8_t* codeStart, CodegenDriver*);
    void handleEndMethod(FrameState*);
    void handleBeginBlock(FrameState*);
    void handleInstructionDone(FrameState*, const uint8_t* pc, uint8_t opcode);
    void handleBeforeInstruction(FrameState*, const uint8_t* pc);
    template <class F>
    void guarded(F f) {
        if (!failure_.empty()) return;
        try {
            f();
        } catch (const Unsupported& e) {
            failure_ = e.what();
        }
    }

    struct Slot {
        Kind kind;
        Traits* type;
    };
    using Kinds = std::vector<Slot>;

    // The variable of frame index i in kind k (marked used).
    std::string var(int i, Kind k);
    std::string var(int i) { return var(i, slots_[size_t(i)].kind); }
    // The expression e of kind from as kind to. coercing: the language's
    // coercion to type (checked); otherwise a move between kinds of a value
    // known to be of the target type already.
    std::string convert(const std::string& e, Kind from, Kind to, Traits* fromType, Traits* toType,
                        bool coercing);
    std::string box(const std::string& e, Kind k);
    // The language's coercion of frame index i to type (of kind to).
    std::string coerced(int index, Kind to, Traits* type);
    // An expression giving type at run time.
    std::string typeRef(Traits* t);
    // Emits moves from the current slots to the saved state of target.
    void transitionTo(const uint8_t* target);
    // A forward edge carrying a number into a block whose merged value is
    // of any type and whose first instruction makes it a number again: the
    // edge converts it straight to that form and enters after the
    // conversion (false: nothing written, the edge goes the usual way).
    bool numericEntry(const uint8_t* from, const uint8_t* target);
    // The interrupt polls: whether they are written, whether the
    // instruction at pc may jump backwards (a loop's back-edge), and the
    // poll itself.
    bool interruptChecks() const { return !context_ || context_->interruptChecks; }
    bool hasBackEdge(const uint8_t* pc) const;
    void pollInterrupt();
    // The coerce_a at coerce ends a block whose next one converts the value
    // to an int or uint as numericEntry takes it.
    bool intMergeAhead(const uint8_t* coerce);
    // blockEntry: to is the saved state of a block being entered, where
    // registers dead there are left unconverted.
    void transition(const Kinds& from, const FrameState* to, int toStackDepth, int toScopeDepth,
                    bool blockEntry = false);
    // Fills liveAt_ for the method's code.
    void computeLiveRegisters(int codeLength);
    // Whether the rest parameter's register is only read, never written:
    // its Array is then made at the first read that needs one, not on entry.
    bool restOnlyRead(int codeLength) const;
    // After a read of the rest register (next is the instruction after it):
    // the read of its length or of an element by index that takes it, else
    // null.
    const uint8_t* restViewRead(const uint8_t* next) const;
    // That read: from the values themselves while there is no Array.
    bool restViewAccess(uint32_t nameIndex, Traits* type);
    // The call of apply that takes the pending rest values themselves.
    bool applyRestValues(MethodInfo* callee, uint32_t dispatchId, uint32_t argc, Traits* resultType);
    Kinds kindsOf(const FrameState* s) const;
    void line(const std::string& text);
    void label(int32_t offset);
    std::string gotoLabel(int32_t offset);
    int32_t offsetOf(const uint8_t* pc) const { return int32_t(pc - code_); }
    [[noreturn]] void unsupported(const std::string& what);
    std::string methodName() const;

    // Stack model of the instruction being written.
    int top() const { return sp_; }
    std::string pop(Kind k);
    void push(Kind k, Traits* t, const std::string& e);
    std::string atomAt(int i);
    std::string numberAt(int i);
    void binaryNumeric(uint8_t op);
    // +, - and * of two int or uint operands (and ++, -- of one) whose
    // result the next instruction converts to int or uint: done in machine
    // integers, with the Number's result (the wrap of ToInt32) preserved;
    // false (nothing emitted) when the operands or the next instruction
    // do not allow it.
    bool intArithmetic(const uint8_t* pc, uint8_t op);
    void compare(uint8_t op, bool forBranch, const std::string& target);
    std::string comparison(uint8_t op, int left, int right);
    void branch(uint8_t op, const uint8_t* pc, int32_t offset);
    void returnWith(const std::string& e);
    // staticIndex: a method of this block by index (callstatic), else -1.
    // getproperty of `length` on a receiver statically a typed vector: the
    // list's length read in place; false for anything else.
    bool vectorLengthRead(uint32_t nameIndex, Traits* type);
    // The function value in the fixed slot the receiver's known class binds
    // the name to, read in place as a ScriptObject* expression (null for a
    // value that is no object); empty when there is no such slot.
    std::string slotFunctionRead(int receiver, uint32_t nameIndex);
    // The binding of the fixed name nameIndex on a receiver of a known
    // class, with that class's bindings; kAmbiguous when there is none to
    // trust.
    uint32_t classBindingOf(int receiver, uint32_t nameIndex, TraitsBindings*& tb);
    // The slot (its type and number) slotFunctionRead reads for the name on
    // the receiver; false when it reads none.
    bool functionSlotOf(int receiver, uint32_t nameIndex, const Traits*& type, uint32_t& slot);
    // The direct call (aotDirectFunctionEnv, AotFunctionCalls.h) of the
    // closures guess names, for argc arguments above receiver recv with the
    // function value fn and the receiver atom object; the result an atom.
    // Empty when the method cannot be called so from here.
    std::string directFunctionCall(const FunctionGuess& guess, int recv, uint32_t argc, const std::string& fn,
                                   const std::string& object, const std::string& result);
    // A method read as a value from the receiver (a method binding of its
    // class): the method; null for anything else.
    MethodInfo* methodValueOf(int receiver, uint32_t nameIndex);
    // f.call(receiver, arguments...) on a function value guessed to be a
    // closure of one method: the lines of its direct call, as the
    // prototype's call would run it (the prototype's call still the
    // builtin one), before the general call's lines; empty when it cannot
    // be called so from here.
    bool callsPrototypeCall(uint32_t nameIndex);
    // The builtin block's method index of the Array prototype's push or
    // pop that a late-bound call of nameIndex with argc arguments on the
    // value at recv may find; -1 when the site cannot be such a call.
    int64_t arrayMethodCalled(int recv, uint32_t nameIndex, uint32_t argc);
    bool callsPrototypeApply(uint32_t nameIndex);
    // One value passed on to a direct call: its variable and its slot.
    struct PassedValue {
        std::string name;
        Slot slot;
    };
    std::string directPrototypeCall(const FunctionGuess& guess, int recv,
                                    const std::vector<PassedValue>& values, int64_t prototypeMethod,
                                    uint32_t site, const std::string& result);
    std::string directPrototypeCall(const FunctionGuess& guess, int recv, uint32_t argc, uint32_t site,
                                    const std::string& result);
    // The function values on the operand stack (by frame index) that the
    // translator knows, as the instructions that pushed them left them
    // (kept through coercions and while nothing pops them; a block's start
    // forgets them all).
    std::map<int, FunctionGuess> guesses_;
    int guessMadeAt_ = -1;
    void guessFunction(int at, const FunctionGuess& g) {
        guesses_[at] = g;
        guessMadeAt_ = at;
    }
    const FunctionGuess* guessedFunction(int at) const {
        const auto it = guesses_.find(at);
        return it != guesses_.end() && it->second.known() ? &it->second : nullptr;
    }
    void callKnown(MethodInfo* callee, uint32_t dispatchId, uint32_t argc, Traits* resultType, bool interface,
                   int64_t staticIndex = -1);
    void throwSites(const uint8_t* pc);
    void constructSuper(uint32_t argc, Traits* base);
    // constructprop of a class read from a slot of a typed receiver: a site
    // that calls the recorded initializer directly. False when the site
    // does not qualify (nothing emitted).
    bool constructKnown(uint32_t nameIndex, uint32_t argc, Traits* classType);
    // The argument for omitted optional parameter k of m, in form pk.
    std::string optionalArgument(MethodInfo* m, uint32_t k, Kind pk, Traits* pt);
    // The getter (or setter) that the known class of the receiver in stack
    // slot receiver binds the name to, its dispatch id in id; null when
    // the class is not known or binds no such accessor.
    MethodInfo* accessorOf(int receiver, uint32_t nameIndex, bool setter, uint32_t& id);
    // getproperty of a getter the receiver's known class binds: a call of
    // the getter as callmethod makes it. False when nothing was emitted.
    bool getterCall(uint32_t nameIndex, Traits* resultType);
    // setproperty of a setter the receiver's known class binds, the same
    // way, its result dropped.
    bool setterCall(uint32_t nameIndex);
    std::string multinameConst(uint32_t index);
    // Emits, inside an open block, this method's scope values and a type
    // slot per value for a creation helper; gives the helper's arguments
    // "types, count, withCount, values".
    std::string scopeArguments(const FrameState* state, int count = -1);
    // The runs of base-class scope reads in this method's code (see
    // setBaseScopeRuns): each run's first and last offsets (its last is
    // the read of the base itself, written as usual) by the first, and the
    // number of scopes each class creation takes from its base.
    void findBaseScopeRuns();
    std::map<int32_t, int32_t> baseScopeRunAt_;
    // Runs of property sites of known names with nothing between them
    // that can run script or change a table (findLayoutRuns): the first
    // site proves the receiver's layout once for all of the run's names
    // (AotLayoutRun), the others read and write their slots while the
    // receiver is that one and nothing since could have run script.
    // A value on the operand stack read from slot `slot` of the scope
    // object at stack entry `scope` (or the global object,
    // kGlobalScopeEntry), in the stretch `epoch` of its run: a
    // stretch ends where anything but the run's sites and its arithmetic may
    // run script or store a slot. Two reads of one slot in one stretch of a
    // run whose proof still holds (nothing ran script since) read one value.
    static constexpr int kGlobalScopeEntry = -2;
    // A value read from local register `slot` (SlotRead::scope), its epoch
    // the register's generation: a store of the register starts a new one.
    static constexpr int kLocalRegister = -3;
    struct SlotRead {
        int scope = -1;
        uint32_t slot = 0;
        uint32_t epoch = 0;
        // runScriptMark_ when read: a scope slot read before a site or a
        // conversion may hold another object after it, where the proofs
        // made before are forgotten but not one made after.
        uint32_t mark = 0;
        bool operator==(const SlotRead& o) const {
            return scope == o.scope && slot == o.slot && epoch == o.epoch;
        }
    };
    // One receiver's proof in a run: a run whose sites read or write
    // properties of several values proves each of them on its own.
    struct LayoutProof {
        // The names of the sites written with this proof, in that order:
        // the ones it checks.
        std::vector<uint32_t> used;
        // Where the proved receiver was read from (see SlotRead), when a
        // local register or a scope object's slot.
        std::optional<SlotRead> provedFrom;
        // Nothing that may run script came between that read and the
        // proof: a later read of the same place, in the same stretch, is
        // the proved object while the proof holds.
        bool readJustBefore = false;
        // The run went on into another block since the proof was made: the
        // names it checks are fixed (a name first met there, on one of the
        // paths only, is left to its site).
        bool sealed = false;
    };
    static constexpr size_t kMaxRunProofs = 4;
    struct LayoutRun {
        // Where its code starts (the first instruction after what ended the
        // run before), its first site and its last.
        int32_t start = -1;
        int32_t first = -1;
        int32_t last = -1;
        // The pool multiname of each name, in first-use order.
        std::vector<uint32_t> names;
        // The proofs made so far, in the order their first sites were
        // written.
        std::vector<LayoutProof> proofs;
        // Code that may run script was written inside the run: its later
        // sites each take their own path.
        bool dead = false;
    };
    std::vector<LayoutRun> layoutRuns_;
    // A site's run and the position of its name there, by offset.
    std::map<int32_t, std::pair<int, int>> layoutSiteAt_;
    // Each run by where its code starts.
    std::map<int32_t, int> runAt_;
    // The run whose sites the current instruction lies between, or -1.
    int activeRun_ = -1;
    int32_t runPc_ = -1;
    // The current instruction is a site of that run not yet written as one.
    bool runSiteOwed_ = false;
    // The run whose proof the current + forgets itself, or -1.
    int addInRun_ = -1;
    // Operand-stack entries inside a run known to hold no object.
    std::set<int> primitiveAt_;
    // Operand-stack entries inside a run holding a scope object (its
    // entry) or a value read from a scope object's slot.
    std::map<int, int> scopeAt_;
    std::map<int, SlotRead> slotReadAt_;
    uint32_t runEpoch_ = 0;
    // Counts the instructions of a run that may run script without ending
    // the stretch (the sites and the conversions that forget the proofs
    // instead).
    uint32_t runScriptMark_ = 0;
    int epochRun_ = -1;
    int spBefore_ = 0;
    // What the current instruction's code pushed: a scope object (its
    // stack entry and scope entry), a slot of one read.
    std::pair<int, int> pendingScope_{-1, -1};
    std::optional<std::pair<int, SlotRead>> pendingRead_;
    void trackRunSlotReads(uint8_t op);
    void findLayoutRuns();
    void finishLayoutRuns();
    std::string runLocal(int run, size_t proof, const std::string& what) const;
    // A statement forgetting every proof the run has made so far.
    std::string forgetRunProofs(int run) const;
    // Generations of the local registers inside a run (see kLocalRegister).
    std::map<uint32_t, uint32_t> registerGeneration_;
    uint32_t nextGeneration_ = 0;
    // Before an instruction's code inside a run: ends the run where the
    // code may run script, and where only an object operand's conversion
    // could, forgets the proof when one is met.
    void layoutRunGate(uint8_t op);
    void layoutRunCoerceGate(int index, Kind to);
    void forgetLayoutRun(const std::string& when);
    void endLayoutRun();
    // The site at pc written with its run's proof: false when pc is no such
    // site (or its run ended).
    bool layoutRunSite(bool set, const std::string& result, const std::vector<std::string>& generic,
                       int receiverAt);
    std::map<int32_t, int> baseScopesAt_;
    bool baseScopeRunsOn_ = true;
    bool wantsPlainScopes_ = false;
    int32_t quietUntil_ = -1;
    size_t quietFrom_ = 0;
    size_t quietLabels_ = 0;
    // Pushes the global object (the outermost scope).
    void pushGlobalScope();
    // The catch variable's multiname index of a handler (0: none) and the
    // block position its scope type is known by.
    void catchName(uint32_t handler, uint32_t& nameIndex, uint32_t& position);
    // Emits the values [first, first + count) as 8-byte slots with their
    // argument-type descriptor (typed: the byte-string form, for more than
    // eight); gives "descriptor, values".
    std::string valueList(int first, int count, bool& typed);
    // How slot of objectType is stored; false when it cannot be told.
    bool slotStorage(Traits* objectType, uint32_t slot, Kind& kind);
    // The offset of slot of an object whose type is objectType or a subtype
    // (subtypes keep their base's slot layout): looked up once per call of
    // the method, at the first access, and kept in a local.
    std::string slotOffset(const std::string& object, uint32_t slot, Traits* objectType);
    // A receiver slot whose offset is known when the method is translated,
    // by the local that holds it: its site record, the slot and the offset.
    struct KnownSlotOffset {
        uint32_t site, slot, offset;
    };
    using KnownSlotOffsets = std::map<std::string, KnownSlotOffset>;
    // The lookups of the receiver's slot offsets made after its null check.
    // Those of constants (the known offsets, by local) are left out.
    std::string receiverSlotOffsets(const std::string& indent,
                                    const KnownSlotOffsets* constants = nullptr) const;
    // The lookups of the receiver's slot offsets in l made plain reads of
    // their locals: after receiverSlotOffsets those are set (never 0).
    // With only, just those of its locals (constants from the start).
    void readReceiverSlotOffsets(std::string& l, const KnownSlotOffsets* only = nullptr) const;
    // The runtime parts a multiname takes from the stack (namespace, name);
    // -1 for an index that names none.
    int runtimeParts(uint32_t index, bool& ns, bool& name);
    // Pops the runtime parts; gives the lines that bind them into mn.
    std::string popRuntimeParts(bool ns, bool name);
    // getproperty / setproperty by a numeric run-time name through the
    // index entry points; false (nothing emitted) when the name or the
    // multiname does not allow it.
    // resultType: the verifier's type of a read's result.
    bool indexAccess(bool set, uint32_t index, Traits* resultType);
    // For an index access on an object of vectorType with a numeric
    // index: the element's native type of an inline access ("int32_t",
    // "uint32_t", "double", or "Atom" for the objects family, reads only),
    // or empty when the receiver's type has none.
    static std::string vectorElementType(const Traits* vectorType, bool set);
    // Per numeric vector access site, its element type: the site may keep
    // a local view of the vector. finishViews decides whether the method
    // keeps them, writes each site's final form and gives the views'
    // declarations (empty when none are kept).
    std::vector<std::string> viewTypes_;
    std::set<size_t> viewSites_; // the line opening each site's block
    std::string finishViews();
    // A new binding cache of a site: its record in the pool, or without a
    // block a local of the method (an expression of its address).
    std::string bindingCache();
    // A run-time name site's cache of plain Objects' own properties.
    std::string nameCache();
    void lines(const std::string& text);
    // Whether the multiname has exactly parts runtime parts, a name only.
    bool nameFits(uint32_t index, int parts);

    MethodInfo* method_;
    PoolObject* pool_;
    BlockContext* context_ = nullptr;
    ReaderToplevel* toplevel_;
    std::string name_;
    CodegenDriver* driver_ = nullptr;
    const uint8_t* code_ = nullptr;
    int registers_ = 0;
    int scopeBase_ = 0;
    int stackBase_ = 0;
    Kinds slots_;
    int sp_ = -1;
    int scopeDepth_ = 0;
    bool fallsThrough_ = false;
    bool inBlockStart_ = false;
    const uint8_t* pc_ = nullptr;
    Kind returnKind_ = Kind::Atom;
    Traits* returnType_ = nullptr;
    bool hasHandlers_ = false;
    // The rest parameter's register when its Array waits for a read that
    // needs it (restOnlyRead), else -1; at a read, the line that makes the
    // Array unless the call after it takes the values, and the stack slot
    // the read pushed.
    int deferredRest_ = -1;
    int64_t restArrayLine_ = -1;
    int restArraySlot_ = -1;
    // A rest read whose length or element read comes at restViewPc_, the
    // rest register's value at restViewAt_ on the stack.
    const uint8_t* restViewPc_ = nullptr;
    int restViewAt_ = -1;
    int codeLength_ = 0;
    // The call that may take the values, and the coercion before it.
    const uint8_t* restCallPc_ = nullptr;
    // The array literal made by the instruction before (f.apply(r, [a, b])):
    // its frame index, its lines and its elements' variables, kept while the
    // next instruction is at arrayLiteralCallPc_.
    int arrayLiteralSlot_ = -1;
    size_t arrayLiteralFrom_ = 0;
    size_t arrayLiteralTo_ = 0;
    const uint8_t* arrayLiteralCallPc_ = nullptr;
    std::vector<PassedValue> arrayLiteralValues_;
    const uint8_t* restCoercePc_ = nullptr;
    // Some call of the method is a direct call of itself (callKnown): such
    // calls hand the callee the globals the caller's definition locals
    // hold, through a body function that takes them (handleEndMethod).
    bool selfCalls_ = false;
    // The method has a back-edge (a loop): its entry reads the pool once.
    bool loops_ = false;
    // A constructor's declared slot defaults: the line that stores them
    // (-1: none), the slots they cover, and the stores of the body's first
    // straight run that put a number into the new instance before anything
    // can read it or run other code, by offset, each with the Number slot
    // its translation fills in place (-1: none). When the stores cover
    // every default, the defaults' line goes (handleEndMethod): the
    // zero-filled slots of the instance hold valid doubles meanwhile.
    int64_t initSlotsLine_ = -1;
    // The receiver's null check (-1: none) and its type: in a method with
    // loops the offsets of the receiver's slots are looked up right after
    // it, so that loops read them as known values.
    int64_t receiverCheckLine_ = -1;
    Traits* receiverType_ = nullptr;
    std::set<uint32_t> initSlots_;
    std::map<int32_t, int64_t> initStoreSites_;
    void findEarlyInitStores(uint32_t codeLength);
    // The signature's parameter list, and the same names as arguments.
    std::string params_;
    std::string forwardArgs_;
    bool returns_ = false; // some path returns
    std::string sourceFile_;
    int64_t sourceLine_ = -1;

    std::vector<std::string> lines_;
    // Where each instruction's lines and each block label start in lines_
    // (true: a label), for the entry without a call frame.
    std::vector<std::pair<size_t, bool>> segments_;
    // The body of the method's entry without a call frame: the paths from
    // its start that only compute on locals run there and return, the
    // others end in tailCall, a call of the whole method, which starts
    // again (those paths have no effect to repeat). Empty when no such path
    // reaches a return.
    std::string frameFreeEntry(const std::string& tailCall) const;
    // The offset slot k of objects of type t has in every VM core, as this
    // block's layout gives it: t and its bases up to Object are classes of
    // this block without natives, in a block without natives (which the
    // caller tests). 0 when it cannot be known here.
    uint32_t knownSlotOffset(Traits* t, uint32_t k) const;
    // Line index of each label, and the labels some jump names.
    std::map<int32_t, size_t> labels_;
    std::set<int32_t> usedLabels_;
    std::set<std::string> used_;
    // The sum just pushed stays a Number for the conversion that follows.
    bool fusedNumber_ = false;
    // An int result just pushed (int arithmetic whose Number result is
    // converted to int or uint at once) stays an int for that conversion.
    bool fusedInt_ = false;
    // Per frame index, the int or uint form an operand had before this
    // instruction coerced it to Number (its old local still holds it).
    std::map<int, Kind> intOperands_;
    // Operands made Numbers from any value in the instruction being translated.
    std::set<int> atomOperands_;
    uint32_t bindingCaches_ = 0;
    uint32_t nameCaches_ = 0;
    // The static name records the method reads (their locals).
    std::set<uint32_t> staticNameLocals_;
    // Per instruction offset, the registers live before it (empty map:
    // all live).
    std::map<int32_t, std::vector<bool>> liveAt_;
    // The locals keeping slot offsets, per (object type, slot).
    std::map<std::pair<Traits*, uint32_t>, std::string> slotOffsetLocals_;
    // The call-site record that keeps each offset local's offset for the
    // block's later calls (only with a block context).
    std::map<std::string, uint32_t> slotOffsetSites_;
    // Locals keeping the globals of the definition-cache slots the method reads.
    std::set<std::string> definitionLocals_;
    // Offsets of the blocks entered after their first conversion by numericEntry.
    std::set<int32_t> numericEntries_;
    // The instruction just translated left a number where its type says any
    // value, for the merge after it.
    bool numberToMerge_ = false;
    // The offset of the bitwise operator that reads an int left by
    // intArithmetic under its other operand, and that operand's slot.
    std::pair<int32_t, int> intUnder_{-1, 0};
    // The remainder of two ints just pushed as a Number (binaryNumeric),
    // for an index access right after it (a[i % n]): the offset of that
    // instruction, the remainder's slot and the two ints' locals.
    struct IntRemainder {
        int32_t next = -1;
        int slot = 0;
        std::string a, b;
    };
    IntRemainder intRemainder_;
    // The remainder of a value by an int (aotModuloAtomInt) for the
    // instruction right after it, which boxes it as an atom in one step
    // (a dynamic property written with (o.x + o.y) % m): that instruction's
    // offset, the remainder's slot and the fused form.
    struct AtomRemainder {
        int32_t next = -1;
        int slot = 0;
        std::string atom;
    };
    AtomRemainder atomRemainder_;
    // The product of two ints kept exact (a local ipK) for the + or - two
    // instructions on whose int result is all that is read ((s * 31 + t) &
    // m): that instruction's offset, the product's slot, and the local.
    struct IntProduct {
        int32_t next = -1;
        int slot = 0;
        std::string local;
    };
    IntProduct intProduct_;
    uint32_t intProductLocals_ = 0;
    void keepIntProduct(const uint8_t* pc);
    // Slot i holds an int: as an int, or as the Number it was made for the
    // operator from an int.
    bool isIntOperand(int i) const;
    // Past the instruction at `at` when it pushes an int (a constant, or a
    // local register holding an int); null otherwise.
    const uint8_t* pastIntPush(const uint8_t* at) const;
    // Exception sites: the slots at each throwing instruction in a handler
    // range, grouped by what the catch must do for them.
    std::map<std::string, std::vector<int32_t>> catchCases_;
    std::vector<std::string> catchOrder_;
    std::string failure_;
    std::string definition_;
    std::string declaration_;
};

} // namespace qaot
} // namespace qvmplus
