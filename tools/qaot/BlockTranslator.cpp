#include "tools/qaot/BlockTranslator.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "gc/GC.h"
#include "gc/GCAutoEnter.h"
#include "gc/GCHeap.h"
#include "gc/HeapEnterFrame.h"
#include "tools/qaot/BlockEmitter.h"
#include "tools/qaot/MethodTranslator.h"
#include "tools/qbcfile/BlockDigest.h"
#include "tools/qbcfile/BlockReader.h"
#include "tools/qbcfile/BlockWriter.h"
#include "tools/qbcfile/FormatError.h"
#include "vm/bytecode/AotBlockInfo.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/bytecode/TraitsBindings.h"
#include "vm/bytecode/Verifier.h"
#include "vm/core/Multiname.h"
#include "vm/core/NonGCOutputStream.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/VerifyError.h"
#include "vm/qbcformat/Opcodes.h"

namespace qvmplus::qaot {

namespace {

// A core that only reads and verifies: no toplevels, nothing runs.
class TranslatorCore : public QvmCore {
public:
    explicit TranslatorCore(HXgc::GC* gc) : QvmCore(gc, 0) {}
    Toplevel* createToplevel(QbcEnv*) override { return nullptr; }
    int32_t apiVersion() override { return 10; }
    void interrupt(Toplevel*, int32_t) override {}
    void stackOverflow(Toplevel*) override {}
};

// The verifier's trace of a failing method goes nowhere: the error says it.
class Discard : public NonGCOutputStream {
public:
    void write(const char*) override {}
    void writeN(const char*, size_t) override {}
};

// A collector and core on the page heap, entered by this thread.
class Vm {
public:
    Vm() {
        HXgc::GCHeapConfig config;
        config.initialPages = 1024;
        HXgc::GCHeap::init(config);
        frame_.emplace();
        gc_ = new HXgc::GC(HXgc::GCHeap::instance(), HXgc::GCConfig());
        scope_.emplace(gc_);
        core_ = new TranslatorCore(gc_);
        core_->setConsoleStream(&discard_);
        core_->settings.keepMethodNames = 1;
    }
    ~Vm() {
        delete core_;
        scope_.reset();
        delete gc_;
        frame_.reset();
        HXgc::GCHeap::destroy();
    }
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;
    TranslatorCore& core() { return *core_; }
    HXgc::GC* gc() { return gc_; }

private:
    Discard discard_;
    std::optional<HXgc::HeapEnterFrame> frame_;
    HXgc::GC* gc_ = nullptr;
    std::optional<HXgc::GCAutoEnter> scope_;
    TranslatorCore* core_ = nullptr;
};

// A block's compiled-block descriptor and a binding record naming its
// native methods (without code: nothing runs here).
struct Binding {
    AotBlockInfo info;
    std::vector<AotNativeMethod> natives;
    // The classes whose class object is a C++ class of its own: a call of
    // such a class is left to the class object, never read as a coercion.
    std::vector<NativeClassEntry> classes;
    std::unique_ptr<BlockNativeInfo> binding;
    std::vector<uint8_t> bytes;

    explicit Binding(const std::vector<uint8_t>& block) : bytes(block) {
        uint32_t count = 0, classCount = 0;
        try {
            const qbc::Block model = qbc::BlockReader::read(bytes);
            for (uint32_t i = 0; i < model.methods.size(); i++)
                if (model.methods[i].flags & MethodInfo::kNative) {
                    natives.push_back(AotNativeMethod(nullptr, 0, nullptr, int32_t(i)));
                    count = i + 1;
                }
            for (uint32_t c : BlockEmitter::classesWithOwnObject(model)) {
                NativeClassEntry e;
                e.classId = int32_t(c);
                e.ownClassObject = 1;
                classes.push_back(e);
            }
            if (!classes.empty()) classCount = uint32_t(model.classes.size());
        } catch (const qbc::FormatError&) {
            // The VM's reader says what is wrong with it.
        }
        natives.push_back(AotNativeMethod{});
        classes.push_back(NativeClassEntry{});
        binding = std::make_unique<BlockNativeInfo>(nullptr, nullptr, &info, count, classCount);
        binding->indexNativeMethods(natives.data());
        binding->indexNativeClasses(classes.data());
    }
};

bool readyToVerify(MethodInfo* m) {
    if (Traits* t = m->declaringTraits()) return t->declaringScope != nullptr;
    return m->declaringScope.get() && m->declaringScope.get()->traits();
}

std::string identifier(const std::string& stem) {
    std::string s;
    for (char c : stem) s += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : '_';
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) s = "b_" + s;
    return s;
}

// The headers every translated file includes.
const char* const kPreludeHeaders[] = {
    "gc/GC.h",
    "vm/bytecode/AotBlockInfo.h",
    "vm/bytecode/BlockNativeInfo.h",
    "vm/bytecode/MethodInfo.h",
    "vm/bytecode/MethodSignature.h",
    "vm/bytecode/PoolObject.h",
    "vm/bytecode/QbcEnv.h",
    "vm/bytecode/Traits.h",
    "vm/bytecode/TraitsBindings.h",
    "vm/classes/AotFunctionCalls.h",
    "vm/classes/AotVectorAccess.h",
    "vm/core/Atom.h",
    "vm/core/Multiname.h",
    "vm/core/Namespace.h",
    "vm/core/QvmCore.h",
    "vm/core/String.h",
    "vm/core/TryFrame.h",
    "vm/errors/ErrorIds.h",
    "vm/runtime/AotDispatch.h",
    "vm/runtime/AotFrames.h",
    "vm/runtime/AotObjectHelpers.h",
    "vm/runtime/AotPropertyAccess.h",
    "vm/runtime/AotValueHelpers.h",
    "vm/runtime/BindingHelpers.h",
    "vm/runtime/DomainMemory.h",
    "vm/runtime/MethodEnv.h",
    "vm/runtime/ScopeChain.h",
    "vm/runtime/ScriptObject.h",
    "vm/runtime/SparseRunTable.h",
    "vm/runtime/Toplevel.h",
    "vm/runtime/VTable.h",
};

std::string prelude() {
    std::string s = "#include <cmath>\n#include <cstdint>\n#include <cstring>\n\n";
    for (const char* h : kPreludeHeaders) s += std::string("#") + "include \"" + h + "\"\n";
    return s;
}

// The block as the executable keeps it: the bodies of compiled methods go
// (their code replaces them) but for those that need an activation, whose
// body record carries the activation's traits, and those with handlers,
// whose exception table gives each catch scope its type. Where its entries
// lie goes into the descriptor's layout.
std::vector<uint8_t> stripped(qbc::Block model, const std::vector<bool>& compiled, DescriptorTables& tables) {
    std::erase_if(model.bodies, [&](const qbc::MethodBody& b) {
        return b.method < compiled.size() && compiled[b.method] && b.method < model.methods.size() &&
               !(model.methods[b.method].flags & MethodInfo::kNeedActivation) && b.exceptions.empty();
    });
    qbc::BlockLayout layout;
    std::vector<uint8_t> bytes = qbc::BlockWriter::write(model, layout);
    tables.stringPositions = layout.strings;
    tables.stringsEnd = layout.stringsEnd;
    tables.multinamePositions = layout.multinames;
    tables.multinamesEnd = layout.multinamesEnd;
    tables.methodHeaders.clear();
    tables.methodsEnd = layout.methodsEnd;
    for (const qbc::BlockLayout::Method& m : layout.methods) {
        if (m.name >= (1u << 24)) {
            // No room for the name beside the flags: the reader walks them.
            tables.methodHeaders.clear();
            break;
        }
        tables.methodHeaders.emplace_back(m.position, m.name << 8 | m.flags);
    }
    return bytes;
}

// The Vector.<T> types the block's pool names, one entry per type, each
// keyed by its element type: any type, the pool name of the class, or the
// entry of an element type that is itself a vector.
std::vector<VectorTypeEntry> vectorTypesOf(PoolObject* pool, ReaderToplevel* toplevel) {
    std::vector<VectorTypeEntry> entries;
    std::vector<uint32_t> parameters;
    for (uint32_t i = 1; i < pool->multinameCount(); i++) {
        Multiname m;
        pool->decodeMultiname(pool->multinameOffsets[i], m);
        if (!m.isParameterizedType()) continue;
        Traits* t = nullptr;
        try {
            t = pool->resolveTypeByIndex(i, toplevel, false);
        } catch (const VerifyError&) {
            // A name no code may use: the verifier refuses code that does.
            continue;
        }
        if (!t || std::any_of(entries.begin(), entries.end(),
                              [t](const VectorTypeEntry& e) { return e.type == t; }))
            continue;
        entries.push_back(VectorTypeEntry{t, i, 0, 0});
        parameters.push_back(m.typeParameter());
    }
    for (size_t k = 0; k < entries.size(); k++) {
        const uint32_t p = parameters[k];
        if (p == 0) continue; // any type
        Multiname m;
        pool->decodeMultiname(pool->multinameOffsets[p], m);
        int64_t inner = -1;
        if (m.isParameterizedType()) {
            Traits* t = pool->resolveTypeByIndex(p, toplevel, false);
            for (size_t j = 0; j < entries.size() && inner < 0; j++)
                if (entries[j].type == t) inner = int64_t(j);
        }
        entries[k].key = inner >= 0 ? 2 : 1;
        entries[k].keyIndex = inner >= 0 ? uint32_t(inner) : p;
    }
    return entries;
}

struct Translated {
    int index;
    std::string declaration;
    std::string definition;
    uint32_t codeLength = 0;
};

} // namespace

// One unsigned 30-bit operand at p, moved past it; false past end.
bool readOperandU30(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
    v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (p >= end) return false;
        const uint8_t b = *p++;
        v |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

// The first operand of the instruction at p and where the next starts;
// false for bytes that are no instruction or run past end.
bool nextInstruction(const uint8_t*& p, const uint8_t* end, uint32_t& operand) {
    const OpcodeInfo& info = opcodeInfo(*p);
    if (!info.isInstruction()) return false;
    const uint8_t* q = p + 1;
    uint32_t v = 0, count = 0;
    operand = 0;
    switch (info.form) {
    case OperandForm::NONE:
        break;
    case OperandForm::U8:
        if (q >= end) return false;
        operand = *q++;
        break;
    case OperandForm::U30:
        if (!readOperandU30(q, end, operand)) return false;
        break;
    case OperandForm::U30_U30:
        if (!readOperandU30(q, end, operand) || !readOperandU30(q, end, v)) return false;
        break;
    case OperandForm::S24:
        q += 3;
        break;
    case OperandForm::SWITCH:
        q += 3;
        if (!readOperandU30(q, end, count)) return false;
        q += 3 * (uint64_t(count) + 1);
        break;
    case OperandForm::DEBUG:
        q += 1;
        if (!readOperandU30(q, end, v)) return false;
        q += 1;
        if (!readOperandU30(q, end, v)) return false;
        break;
    }
    if (q > end) return false;
    p = q;
    return true;
}

namespace {

// Each function expression a class initializer stores as a property of
// the prototype (newfunction, then setproperty of the name): seen with the
// name and the function's method index; false when the code does not read.
template <class Seen>
bool prototypeFunctions(PoolObject* pool, MethodInfo* cinit, Seen&& seen) {
    if (!cinit || !cinit->bodyPosition()) return false;
    const ScriptBuffer& buf = pool->buffer();
    const uint8_t* p = buf.data + cinit->bodyPosition();
    const uint8_t* const end = buf.data + buf.size;
    uint32_t header[5];
    for (uint32_t& x : header)
        if (!readOperandU30(p, end, x)) return false;
    if (header[4] > size_t(end - p)) return false;
    const uint8_t* const codeEnd = p + header[4];
    int64_t made = -1;
    while (p < codeEnd) {
        const uint8_t op = *p;
        uint32_t operand;
        if (!nextInstruction(p, codeEnd, operand)) return false;
        if (op == OP_setproperty && made >= 0 && operand < pool->multinameOffsets.size()) {
            Multiname mn;
            pool->decodeMultiname(pool->multinameOffsets[operand], mn);
            if (mn.getName()) seen(mn.getName(), made);
        }
        made = op == OP_newfunction ? int64_t(operand) : -1;
    }
    return true;
}

// The imported block's Function class, its class initializer's stores of
// function expressions as the prototype's call and apply, and the id of
// the instance method named apply that both forward to; and the Array
// class's prototype push and pop.
void findPrototypeCall(PoolObject* pool, BlockContext& context) {
    bool functionSeen = false, arraySeen = false;
    for (Traits* c : pool->classes) {
        if (!c || !c->itraits) continue;
        if (c->itraits->builtinType == BUILTIN_array && !arraySeen) {
            arraySeen = true;
            prototypeFunctions(pool, c->init.get(), [&](String* name, int64_t made) {
                if (name->matchesLatin1("push", 4))
                    context.arrayPushMethod = made;
                else if (name->matchesLatin1("pop", 3))
                    context.arrayPopMethod = made;
            });
            continue;
        }
        if (c->itraits->builtinType != BUILTIN_function || functionSeen) continue;
        functionSeen = true;
        TraitsBindings* const tb = c->itraits->getBindings();
        if (!tb) continue;
        // The native apply: the instance method of that name.
        String* const apply = pool->core()->internStaticLatin1("apply");
        const uint32_t b = tb->lookupNameThroughBases(apply);
        if (binding::kindOf(b) != binding::kMethod) continue;
        prototypeFunctions(pool, c->init.get(), [&](String* name, int64_t made) {
            if (name->matchesLatin1("call", 4)) {
                context.prototypeCallMethod = made;
                context.nativeApplyId = binding::idOf(b);
            } else if (name->matchesLatin1("apply", 5)) {
                context.prototypeApplyMethod = made;
            }
        });
        // Apply's record only serves beside call's, whose native it shares.
        if (context.prototypeCallMethod < 0) context.prototypeApplyMethod = -1;
    }
}

} // namespace

Result BlockTranslator::translate(const std::vector<std::vector<uint8_t>>& imports,
                                  const std::vector<uint8_t>& block, const std::string& name, int parts,
                                  bool keepGoing, const std::vector<std::string>& nativeHeaders, bool natives,
                                  bool interruptChecks) {
    Result result;
    Vm vm;
    TranslatorCore& core = vm.core();
    std::vector<std::unique_ptr<Binding>> bindings;
    PoolObject* pool = nullptr;
    Domain* builtinDomain = Domain::create(&core);
    BlockContext context;
    context.interruptChecks = interruptChecks;
    try {
        for (const std::vector<uint8_t>& bytes : imports) {
            bindings.push_back(std::make_unique<Binding>(bytes));
            Binding& b = *bindings.back();
            PoolObject* imported =
                QbcReader::readBlock(&core, ScriptBuffer::copyOf(b.bytes.data(), b.bytes.size()), nullptr,
                                     builtinDomain, b.binding.get(), QvmCore::kApiVmInternal);
            if (imported) context.interfaceIds.addPool(imported);
            if (imported && bindings.size() == 1) findPrototypeCall(imported, context);
        }
    } catch (const VerifyError& e) {
        result.errors.push_back(std::string("cannot read an imported block: ") + e.what());
        return result;
    }
    try {
        bindings.push_back(std::make_unique<Binding>(block));
        Binding& b = *bindings.back();
        Domain* domain = imports.empty() ? builtinDomain : Domain::create(&core, builtinDomain);
        pool = QbcReader::readBlock(&core, ScriptBuffer::copyOf(b.bytes.data(), b.bytes.size()), nullptr,
                                    domain, b.binding.get(), QvmCore::kApiVmInternal);
    } catch (const VerifyError& e) {
        result.errors.push_back(std::string("cannot read the block: ") + e.what());
        return result;
    }
    context.interfaceIds.addPool(pool);
    for (MethodInfo* m : pool->methods)
        if (m && m->has(MethodInfo::kNative)) context.scriptOnly = false;
    {
        ReaderToplevel names;
        context.vectorTypes = vectorTypesOf(pool, &names);
    }

    // Methods in the order a running program reaches them: each script's
    // initializer first, a class's methods once the code creating it has.
    for (Traits* script : pool->scripts)
        if (script && !script->declaringScope)
            script->declaringScope =
                ScopeTypeChain::build(vm.gc(), script, nullptr, nullptr, 0, nullptr, script);
    std::vector<MethodInfo*> waiting;
    for (MethodInfo* m : pool->methods)
        if (m && m->bodyPosition() && !m->has(MethodInfo::kNative)) waiting.push_back(m);
    ReaderToplevel toplevel;
    std::vector<Translated> done;
    for (bool progress = true; progress && !waiting.empty();) {
        progress = false;
        std::vector<MethodInfo*> still;
        for (MethodInfo* m : waiting) {
            if (!readyToVerify(m)) {
                still.push_back(m);
                continue;
            }
            progress = true;
            auto writer =
                std::make_unique<MethodTranslator>(m, &toplevel, "m" + std::to_string(m->index()), &context);
            try {
                Verifier v(m, &toplevel, nullptr, vm.gc());
                v.checkMethod(writer.get());
                if (writer->wantsPlainScopes()) {
                    writer = std::make_unique<MethodTranslator>(m, &toplevel,
                                                                "m" + std::to_string(m->index()), &context);
                    writer->setBaseScopeRuns(false);
                    Verifier again(m, &toplevel, nullptr, vm.gc());
                    again.checkMethod(writer.get());
                }
                if (!writer->failure().empty()) {
                    result.errors.push_back(writer->failure());
                    result.untranslated++;
                    continue;
                }
                done.push_back(Translated{m->index(), writer->declaration(), writer->definition(),
                                          uint32_t(v.codeLength())});
                result.codeBytes += size_t(v.codeLength());
            } catch (const VerifyError& e) {
                writer->abandon();
                result.errors.push_back("method " + m->displayName() + ": " + e.what());
                result.verifyFailed = true;
            }
        }
        waiting.swap(still);
    }
    for (MethodInfo* m : waiting)
        result.errors.push_back("method " + m->displayName() +
                                ": never reached (its class or function is never made)");
    // Construction sites call their class's initializer by name where it
    // was translated too, with the form the site expects; a short
    // initializer so called is inlined into the sites of its file.
    std::map<int, size_t> byIndex;
    for (size_t d = 0; d < done.size(); d++) byIndex[done[d].index] = d;
    std::set<size_t> calledByName;
    const auto pointerTypeOf = [&](uint32_t index) {
        const auto it = byIndex.find(int(index));
        if (it == byIndex.end()) return std::string();
        calledByName.insert(it->second);
        return BlockEmitter::pointerTypeOf(done[it->second].declaration);
    };
    std::set<size_t> callers;
    for (size_t d = 0; d < done.size(); d++)
        if (done[d].definition.find(kInitCallOpen) != std::string::npos) {
            callers.insert(d);
            done[d].definition = resolveInitializerCalls(done[d].definition, pointerTypeOf);
        }
    constexpr uint32_t kInlinedInitializerBytes = 48;
    for (const size_t d : calledByName) {
        Translated& t = done[d];
        const size_t at = t.definition.find("\n" + t.declaration + " {");
        // Only an initializer that constructs nothing by name itself, so
        // that no inlined call is ever recursive.
        if (t.codeLength > kInlinedInitializerBytes || callers.count(d) || at == std::string::npos) continue;
        // The function stays out of line too (tables and other files take
        // its address), which the attribute warns of.
        t.definition.insert(at + 1, "#pragma GCC diagnostic push\n#pragma GCC diagnostic ignored "
                                    "\"-Wattributes\"\n[[gnu::always_inline]] ");
        t.definition += "#pragma GCC diagnostic pop\n";
    }
    result.methods = int(done.size());
    if (!result.errors.empty() && (!keepGoing || result.verifyFailed || !waiting.empty())) return result;

    DescriptorTables tables;
    uint32_t methodCount = uint32_t(pool->methods.size());
    try {
        // Every activation whose slots do not all start as a zero-filled
        // slot reads (untyped undefined, Object null, Number NaN, constant
        // values) gets an initializer that stores their initial values,
        // appended after the block's methods: the same values, found the
        // same way, as the VM stores into an object of a type that has no
        // initializer of its own.
        struct Stores : InitVisitor {
            QvmCore* core = nullptr;
            std::string lines;
            bool byRuntime = false; // a value only the run time can make
            void visitValue(Atom value, uint32_t slot, Traits*) override {
                std::string v;
                if (value == undefinedAtom)
                    v = "undefinedAtom";
                else if (value == nullObjectAtom)
                    v = "nullObjectAtom";
                else if (value == nullStringAtom)
                    v = "nullStringAtom";
                else if (value == nullNamespaceAtom)
                    v = "nullNamespaceAtom";
                else if (value == trueAtom || value == falseAtom)
                    v = value == trueAtom ? "trueAtom" : "falseAtom";
                else if (atomIsIntptr(value))
                    v = "intToAtom(" + std::to_string(atomGetInt(value)) + ")";
                else if (value == core->nanAtom())
                    v = "env->core()->nanAtom()";
                else {
                    byRuntime = true; // the run time stores every slot
                    return;
                }
                lines += "    receiver->storeSlotCoerced(" + std::to_string(slot) + ", " + v + ");\n";
            }
        };
        const size_t translated = done.size();
        for (size_t d = 0; d < translated; d++) {
            MethodInfo* m = pool->methods[size_t(done[d].index)];
            if (!m->has(MethodInfo::kNeedActivation)) continue;
            Traits* a = m->activationTraits();
            if (!a) continue;
            a->resolveWithSupertypes(&toplevel);
            Stores stores;
            stores.core = &core;
            a->visitInitialValues(&stores, &toplevel, a->getBindings());
            if (stores.lines.empty()) continue;
            const uint32_t index = methodCount++;
            tables.activationInits.emplace_back(uint32_t(m->index()), index);
            const std::string fn = "m" + std::to_string(index);
            const std::string decl = "Atom " + fn + "(ScriptObject* receiver, MethodEnv* env)";
            std::string def = "// " + m->displayName() + " activation_generated_init (method " +
                              std::to_string(index) + ")\n" + decl + " {\n";
            def += "    ScriptCallFrame callFrame;\n    aotPushCallFrame(env, &callFrame);\n";
            // A String or boxed Number constant comes from the block's pool at
            // run time, with the others, as the VM finds them.
            def += stores.byRuntime ? "    aotInitInstanceSlots(env, receiver);\n" : stores.lines;
            def += "    aotPopCallFrame(env, &callFrame);\n    return undefinedAtom;\n}\n";
            done.push_back(Translated{int(index), decl, def});
        }
        // Each class with interfaces among its supertypes maps their
        // methods' ids to its own methods' table words (dispatch id + 1).
        tables.interfaceLookups.resize(pool->classes.size());
        for (size_t c = 0; c < pool->classes.size(); c++) {
            Traits* ct = pool->classes[c];
            Traits* it = ct ? ct->itraits.get() : nullptr;
            if (!it || it->isInterface()) continue;
            it->resolveWithSupertypes(&toplevel);
            TraitsBindings* cb = it->getBindings();
            std::map<uint32_t, uint32_t> map;
            for (Traits* t : it->secondarySupertypes()) {
                if (!t) break;
                if (!t->isInterface()) continue;
                t->resolveWithSupertypes(&toplevel);
                TraitsBindings* ib = t->getBindings();
                if (!ib->typesValid) continue;
                auto add = [&](uint32_t interfaceDispatch, uint32_t classWord) {
                    MethodInfo* im =
                        interfaceDispatch < ib->methods.size() ? ib->methods[interfaceDispatch] : nullptr;
                    const int64_t id = context.interfaceIds.idOf(im);
                    if (id < 0) return;
                    if (classWord > 0xFFFF || id > 0x7FFF)
                        throw std::runtime_error("class " + it->displayName() +
                                                 ": an interface table beyond 16-bit entries");
                    map[uint32_t(id)] = classWord;
                };
                for (const auto& [key, e] : ib->table) {
                    const uint32_t iid = binding::idOf(e.binding);
                    const uint32_t b = cb->lookupThroughBases(e.name, e.ns);
                    const uint32_t cid = binding::idOf(b);
                    if (binding::kindOf(e.binding) == binding::kMethod &&
                        binding::kindOf(b) == binding::kMethod)
                        add(iid, cid + 1);
                    if (binding::hasGetter(e.binding) && binding::hasGetter(b)) add(iid, cid + 1);
                    if (binding::hasSetter(e.binding) && binding::hasSetter(b)) add(iid + 1, cid + 2);
                }
            }
            tables.interfaceLookups[c].assign(map.begin(), map.end());
        }
    } catch (const VerifyError& e) {
        result.errors.push_back(std::string("cannot lay out the block's tables: ") + e.what());
        result.verifyFailed = true;
        return result;
    } catch (const std::runtime_error& e) {
        result.errors.push_back(e.what());
        result.verifyFailed = true;
        return result;
    }
    tables.staticMultinames = context.staticNames;
    tables.definitionNames = context.definitionNames;
    tables.callSiteCount = context.callSites;
    tables.nameSiteCount = context.nameSites;
    tables.functionSiteCount = context.functionSites;
    tables.layoutRunCount = context.layoutRuns;
    for (const VectorTypeEntry& e : context.vectorTypes)
        tables.vectorTypes.push_back({e.key, e.keyIndex, e.typeName, e.type->displayName()});

    std::sort(done.begin(), done.end(),
              [](const Translated& a, const Translated& b) { return a.index < b.index; });
    const std::string ns = "qvmplus::aot::" + identifier(name);
    const std::string header = identifier(name) + ".h";
    std::string h =
        "// Compiled methods of the block " + name + ", written by qaot.\n#pragma once\n\n" + prelude();
    h += "\nnamespace " + ns + " {\n\n";
    h += "using namespace qvmplus;\n\n";
    for (const Translated& t : done) h += BlockEmitter::named(ns, t.declaration) + ";\n";
    h += "\n" + BlockEmitter::declarations(ns);
    h += "\n} // namespace " + ns + "\n";
    result.files.push_back(Output{header, h});
    std::vector<CompiledMethod> compiled;
    std::vector<bool> hasCode(methodCount);
    for (const Translated& t : done) {
        compiled.push_back(CompiledMethod{uint32_t(t.index), t.declaration});
        hasCode[size_t(t.index)] = true;
    }
    qbc::Block model;
    try {
        model = qbc::BlockReader::read(block);
    } catch (const qbc::FormatError& e) {
        result.errors.push_back(std::string("cannot strip the block: ") + e.what());
        result.files.clear();
        return result;
    }
    if (natives) {
        std::vector<std::string> nativeErrors;
        const std::string text = BlockEmitter::natives(header, ns, model, nativeHeaders, nativeErrors);
        if (!nativeErrors.empty()) {
            result.errors.insert(result.errors.end(), nativeErrors.begin(), nativeErrors.end());
            result.verifyFailed = true; // not a gap of the translator: nothing is written
            result.files.clear();
            return result;
        }
        result.files.push_back(Output{identifier(name) + "-natives.cpp", text});
    }
    const std::vector<uint8_t> kept = stripped(std::move(model), hasCode, tables);
    result.files.push_back(Output{identifier(name) + "-block.cpp",
                                  BlockEmitter::descriptor(header, ns, kept, methodCount, compiled, tables)});
    const std::vector<uint8_t> reference =
        qbc::BlockWriter::writeReference(qbc::blockDigest(kept.data(), kept.size()));
    result.files.push_back(
        Output{identifier(name) + ".ref", std::string(reference.begin(), reference.end())});
    // The parts hold consecutive functions of about equal text, not equal
    // counts: a block's few large methods beside many small closures would
    // otherwise leave one part as slow to compile as the whole.
    parts = std::max(1, parts);
    size_t total = 0;
    for (const auto& m : done) total += m.definition.size();
    size_t next = 0, written = 0;
    for (int k = 0; k < parts; k++) {
        std::string c = "// Compiled methods of the block " + name + ", part " + std::to_string(k + 1) +
                        " of " + std::to_string(parts) + ", written by qaot.\n";
        c += "#include \"" + header + "\"\n\n";
        c += "namespace " + ns + " {\n";
        const size_t goal = total * size_t(k + 1) / size_t(parts);
        while (next < done.size() && (k + 1 == parts || written < goal)) {
            c += "\n" + done[next].definition;
            written += done[next].definition.size();
            next++;
        }
        c += "\n} // namespace " + ns + "\n";
        result.files.push_back(Output{identifier(name) + "-" + std::to_string(k) + ".cpp", c});
    }
    return result;
}

namespace {

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

int BlockTranslator::run(const Options& options, std::string& diagnostics) {
    std::vector<std::vector<uint8_t>> imports;
    for (const std::string& path : options.imports) {
        imports.emplace_back();
        if (!readFile(path, imports.back())) {
            diagnostics += "qaot: cannot read " + path + "\n";
            return 1;
        }
    }
    std::vector<uint8_t> block;
    if (!readFile(options.input, block)) {
        diagnostics += "qaot: cannot read " + options.input + "\n";
        return 1;
    }
    const std::string name =
        options.name.empty() ? std::filesystem::path(options.input).stem().string() : options.name;
    Result r = translate(imports, block, name, options.parts, options.keepGoing, options.nativeHeaders,
                         !options.noNatives, !options.noInterruptChecks);
    const std::string level = r.files.empty() ? "" : "warning: ";
    for (const std::string& e : r.errors) diagnostics += "qaot: " + options.input + ": " + level + e + "\n";
    if (r.files.empty()) return 1;
    std::error_code ec;
    std::filesystem::create_directories(options.outputDir, ec);
    for (const Output& f : r.files) {
        const std::filesystem::path path = std::filesystem::path(options.outputDir) / f.path;
        // Leave a file with the same bytes alone, so that builds stay quiet.
        std::vector<uint8_t> old;
        if (readFile(path.string(), old) && std::string(old.begin(), old.end()) == f.text) continue;
        const std::filesystem::path tmp = path.string() + ".tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << f.text;
            if (!out) {
                diagnostics += "qaot: cannot write " + tmp.string() + "\n";
                return 1;
            }
        }
        std::filesystem::rename(tmp, path, ec);
        if (ec) {
            diagnostics += "qaot: cannot write " + path.string() + ": " + ec.message() + "\n";
            return 1;
        }
    }
    if (options.keepGoing)
        diagnostics += "qaot: " + options.input + ": " + std::to_string(r.methods) + " methods translated, " +
                       std::to_string(r.untranslated) + " not\n";
    return 0;
}

std::string BlockTranslator::sharedHeaders() {
    // The descriptor's and the thunks' own on top of the prelude of the
    // methods' header.
    return "// The headers of translated blocks, written by qaot.\n#include <bit>\n"
           "#include <concepts>\n#include <type_traits>\n" +
           prelude() + "#include \"vm/runtime/ClassClosure.h\"\n";
}

} // namespace qvmplus::qaot
