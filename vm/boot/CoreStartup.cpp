#include "vm/boot/CoreStartup.h"

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "gc/GC-inline.h"
#include "gc/GCFinalizedObject.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/DomainRegistry.h"
#include "vm/bytecode/MethodInfo.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/bytecode/QbcReader.h"
#include "vm/bytecode/ScopeTypeChain.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/Aggregate.h"
#include "vm/classes/Isolate.h"
#include "vm/classes/WorkerSafepointScope.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/CodeContext.h"
#include "vm/core/Debugger.h"
#include "vm/core/QCache.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/BaseExecMgr.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/ExecMgr.h"
#include "vm/runtime/MethodEnv.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

// What start-up keeps per core beside the core's own fields: the code
// contexts it made (unmanaged; block environments refer to them).
class StartupState : public HXgc::GCFinalizedObject {
public:
    static StartupState* of(QvmCore* core) {
        if (HXgc::GCTraceableBase* mine = core->extension(QvmCore::Extension::kStartup))
            return static_cast<StartupState*>(mine);
        void* p =
            core->gc()->allocate(sizeof(StartupState), HXgc::GC::kZero | HXgc::GC::kFinalize |
                                                           HXgc::GC::kContainsPointers | HXgc::GC::kExact);
        auto* made = new (p) StartupState();
        core->setExtension(QvmCore::Extension::kStartup, made);
        return made;
    }
    bool gcTrace(HXgc::GC* gc, size_t) override {
        for (const auto& [domain, env] : domainEnvs) {
            gc->tracePointer(domain);
            gc->tracePointer(env);
        }
        for (const void* p : kept) gc->tracePointer(p);
        return false;
    }

    std::vector<std::unique_ptr<CodeContext>> contexts;
    // The environment start-up made for each domain blocks are read into.
    std::vector<std::pair<Domain*, DomainEnv*>> domainEnvs;
    // Managed objects held for the core's life (library block environments).
    std::vector<const void*> kept;
};

// Left however the work ends: a refusal may travel as a plain C++ exception.
struct PseudoFrame {
    CallStackEntry entry;
    ~PseudoFrame() { entry.exit(); }
};

class BaseContextMaker : public CodeContextMaker {
public:
    CodeContext* makeCodeContext(QvmCore* core, DomainEnv* env, CompatibilityFlags* flags) override {
        return CoreStartup::makeCodeContext(core, env, flags);
    }
};

// The worker isolate the core belongs to, in the state given (or any).
Isolate* isolateOf(QvmCore* core) {
    return Isolate::currentOf(core);
}
int32_t isolateState(Isolate* isolate) {
    return isolate && isolate->aggregate() ? isolate->aggregate()->queryState(isolate) : 0;
}

// A started worker runs before its first script code does.
void markRunning(QvmCore* core) {
    Isolate* isolate = isolateOf(core);
    if (isolateState(isolate) == Isolate::kInitializing)
        isolate->aggregate()->stateTransition(isolate, Isolate::kRunning);
}

void runInitializer(Toplevel* toplevel, MethodEnv* init, ScriptObject* receiver) {
    if (!init) return;
    Atom argv[1] = {receiver->atom()};
    toplevel->invokeEnv(init, 0, argv);
}

void markBuiltin(MethodInfo* m) {
    if (m) m->mark(MethodInfo::kBuiltin);
}

void registerScriptEnvs(QbcEnv* env, const std::vector<std::pair<MethodInfo*, ScriptEnv*>>& list) {
    if (DomainEnv* domainEnv = env->domainEnv())
        DomainRegistry::addNamedScriptEnvs(env->pool(), domainEnv, list);
}

} // namespace

void CoreStartup::rememberDomainEnv(QvmCore* core, DomainEnv* env) {
    StartupState::of(core)->domainEnvs.emplace_back(env->domain(), env);
}

void CoreStartup::keepForCoreLife(QvmCore* core, const void* managed) {
    StartupState::of(core)->kept.push_back(managed);
}

DomainEnv* CoreStartup::domainEnvOf(QvmCore* core, Domain* domain) {
    for (const auto& [d, env] : StartupState::of(core)->domainEnvs)
        if (d == domain) return env;
    return nullptr;
}

CodeContext* CoreStartup::makeCodeContext(QvmCore* core, DomainEnv* env, CompatibilityFlags* flags) {
    auto& contexts = StartupState::of(core)->contexts;
    contexts.push_back(std::make_unique<CodeContext>(env, flags));
    return contexts.back().get();
}

// ---- The builtin block

void CoreStartup::initBuiltinPool(QvmCore* core, const AotLibraryBlock& builtin, int32_t debuggerLevel) {
    (void)ExecMgr::of(core);
    core->initDebugger(debuggerLevel);
    core->builtinDomain = Domain::create(core);
    BlockNativeInfo record(core, builtin.versionedPackages, builtin.blockInfo, builtin.nativeMethodCount,
                           builtin.nativeClassCount);
    // A table naming an index beyond its counts binds nothing.
    if ((builtin.nativeClasses && !record.indexNativeClasses(builtin.nativeClasses)) ||
        (builtin.nativeMethods && !record.indexNativeMethods(builtin.nativeMethods, builtin.nativeBase)))
        Toplevel::create(core)->raiseVerifyError(kCorruptQbcError);
    // The builtin block is the one compiled into this executable, whose
    // bindings bind (BuiltinStartupTest reads it with the check).
    record.markBindingsChecked();
    PoolObject* pool = loadLibraryBlock(core, record, core->builtinDomain);
    core->builtinPool = pool;
    for (MethodInfo* m : pool->methods) markBuiltin(m);
    for (Traits* c : pool->classes)
        if (c) markBuiltin(c->init);
    for (Traits* s : pool->scripts)
        if (s) markBuiltin(s->init);
}

PoolObject* CoreStartup::loadLibraryBlock(QvmCore* core, const BlockNativeInfo& record, Domain* domain) {
    const AotBlockInfo* info = record.blockInfo();
    return loadBuiltinBlock(core, ScriptBuffer::inPlace(info->bytecode, info->bytecodeLength), nullptr,
                            domain, &record, kLibraryApiVersion, 0);
}

PoolObject* CoreStartup::loadBuiltinBlock(QvmCore* core, ScriptBuffer buffer, Toplevel* toplevel,
                                          Domain* domain, const BlockNativeInfo* record, int32_t apiVersion,
                                          int32_t tag) {
    PoolObject* pool = QbcReader::readBlock(core, buffer, toplevel, domain, record, apiVersion);
    if (Debugger* debugger = core->debugger()) debugger->blockRead(pool, buffer.data, buffer.size, tag);
    return pool;
}

Toplevel* CoreStartup::initBuiltinToplevel(QvmCore* core, CodeContextMaker* maker,
                                           bool errorClassesOnFirstUse) {
    BaseContextMaker baseMaker;
    if (!maker) maker = &baseMaker;
    HXgc::GC* gc = core->gc();
    PoolObject* pool = core->builtinPool;
    if (!pool || pool->scripts.size() == 0) Toplevel::create(core)->raiseVerifyError(kNoEntryPointError);

    DomainEnv* domainEnv = DomainEnv::create(core, core->builtinDomain, nullptr);
    CodeContext* context = maker->makeCodeContext(core, domainEnv, core->defaultCompatibilityFlags());
    QbcEnv* qbcEnv = QbcEnv::create(core, pool, context);
    Toplevel* toplevel = core->createToplevel(qbcEnv);
    domainEnv->setToplevel(toplevel);

    // Seen by a sampler only, which names it.
    PseudoFrame pseudo;
    pseudo.entry.enterPseudo(core, core->pseudoFrameName("[newclass]"));

    Namespace* dxns = core->callFrames ? core->currentDefaultXmlNamespace() : core->publicNamespace();
    if (!dxns) dxns = core->publicNamespace();

    Traits* S = pool->scripts[pool->scripts.size() - 1];
    Traits* O = core->builtinTraits(QvmCore::kTraitsObjectClass);
    Traits* C = core->builtinTraits(QvmCore::kTraitsClassClass);
    if (!O || !C || !O->itraits || !C->itraits) toplevel->raiseVerifyError(kCorruptQbcError);
    Traits* Oi = O->itraits;
    Traits* Ci = C->itraits;

    VTable* oivt = VTable::create(core, Oi, nullptr, toplevel);
    VTable* civt = VTable::create(core, Ci, oivt, toplevel);
    VTable* ovt = VTable::create(core, O, civt, toplevel);
    ovt->setIvtable(oivt);
    VTable* cvt = VTable::create(core, C, civt, toplevel);
    cvt->setIvtable(civt);
    VTable* svt = VTable::create(core, S, oivt, toplevel);

    // The scopes the main script's class creation would give Object and Class.
    ScopeTypeChain* sTypes = S->declaringScope.get();
    if (!sTypes) {
        sTypes = ScopeTypeChain::build(gc, S, nullptr, nullptr, 0, nullptr, nullptr);
        S->declaringScope = sTypes;
    }
    const ScopeTypeChain::Entry globalOnly[] = {{S, false}};
    const ScopeTypeChain::Entry globalAndObject[] = {{S, false}, {O, false}};
    ScopeTypeChain* oTypes = ScopeTypeChain::build(gc, O, nullptr, globalOnly, 1, nullptr, nullptr);
    ScopeTypeChain* oiTypes = ScopeTypeChain::build(gc, Oi, oTypes, nullptr, 0, O, nullptr);
    ScopeTypeChain* cTypes = ScopeTypeChain::build(gc, C, nullptr, globalAndObject, 2, nullptr, nullptr);
    ScopeTypeChain* ciTypes = ScopeTypeChain::build(gc, Ci, cTypes, nullptr, 0, C, nullptr);
    O->declaringScope = oTypes;
    Oi->declaringScope = oiTypes;
    C->declaringScope = cTypes;
    Ci->declaringScope = ciTypes;
    ScopeChain* sScope = ScopeChain::make(gc, svt, qbcEnv, sTypes, nullptr, dxns);
    ScopeChain* oScope = ScopeChain::make(gc, ovt, qbcEnv, oTypes, nullptr, dxns);
    ScopeChain* oiScope = ScopeChain::make(gc, oivt, qbcEnv, oiTypes, nullptr, dxns);
    ScopeChain* cScope = ScopeChain::make(gc, cvt, qbcEnv, cTypes, nullptr, dxns);
    ScopeChain* ciScope = ScopeChain::make(gc, civt, qbcEnv, ciTypes, nullptr, dxns);

    oivt->resolveWithScope(oiScope);
    civt->resolveWithScope(ciScope);
    ovt->resolveWithScope(oScope);
    cvt->resolveWithScope(cScope);

    // Object and Class by their native factories (plain ones without).
    auto make = [&](Traits* ct, VTable* vt) {
        const NativeClassEntry* native = ct->nativeClass;
        ClassClosure* c = native && native->createClassClosure ? native->createClassClosure(vt)
                                                               : ClassClosure::makeDefaultClassObject(vt);
        if (!c->prototype()) c->makePlainPrototype();
        c->linkPrototypeConstructor();
        return c;
    };
    ClassClosure* objectClass = make(O, ovt);
    toplevel->setObjectClass(objectClass);
    ClassClosure* classClass = make(C, cvt);
    toplevel->setClassClass(classClass);
    objectClass->setDelegate(classClass->prototype());
    classClass->prototype()->setDelegate(objectClass->prototype());
    classClass->setDelegate(classClass->prototype());

    // The main script's environment owns the global object; its table's
    // initializer is that environment (no second one is bound for it).
    ScriptEnv* mainEnv = ScriptEnv::create(gc, S->init, sScope);
    if (S->init && S->init->index() >= 0 && uint32_t(S->init->index()) < qbcEnv->methodSlotCount() &&
        !qbcEnv->methodAt(uint32_t(S->init->index())))
        qbcEnv->setMethodAt(uint32_t(S->init->index()), mainEnv);
    svt->setInit(mainEnv);
    ScriptObject* global = mainEnv->initGlobal();

    oScope->storeScope(0, global->atom());
    oiScope->storeScope(0, global->atom());
    oiScope->storeScope(1, objectClass->atom());
    cScope->storeScope(0, global->atom());
    cScope->storeScope(1, objectClass->atom());
    ciScope->storeScope(0, global->atom());
    ciScope->storeScope(1, objectClass->atom());
    ciScope->storeScope(2, classClass->atom());

    const VMSettings& settings = core->settings;
    const bool runNow = !settings.verifyOnly && !settings.verifyAll;
    BaseExecMgr::initSlotDefaults(toplevel, objectClass);
    BaseExecMgr::initSlotDefaults(toplevel, classClass);
    if (runNow) {
        markRunning(core);
        runInitializer(toplevel, ovt->init(), objectClass);
        runInitializer(toplevel, cvt->init(), classClass);
    }

    prepareScriptInit(core, toplevel, S->init);
    std::vector<std::pair<MethodInfo*, ScriptEnv*>> list;
    list.emplace_back(S->init, mainEnv);
    for (uint32_t i = 0; i + 1 < pool->scripts.size(); i++) {
        Traits* t = pool->scripts[i];
        list.emplace_back(t->init, makeScriptEnv(core, toplevel, qbcEnv, t));
    }
    registerScriptEnvs(qbcEnv, list);

    ClassManifestBase* manifest = ClassManifestBase::create(gc, uint32_t(pool->classes.size()), mainEnv);
    toplevel->setBuiltinScriptEnv(mainEnv);
    toplevel->setBuiltinClasses(manifest);
    manifest->storeClassIfEmpty(0, objectClass);
    manifest->storeClassIfEmpty(1, classClass);

    if (runNow) {
        runInitializer(toplevel, mainEnv, global);
        if (manifest->classCount() > uint32_t(Toplevel::kClassError)) {
            if (!errorClassesOnFirstUse) manifest->classAt(Toplevel::kClassError);
            toplevel->raiseErrorsAsObjects();
        }
    }
    ExecMgr::of(core)->verifyAllHook(toplevel, qbcEnv);
    if (settings.verifyAll) {
        runInitializer(toplevel, ovt->init(), objectClass);
        runInitializer(toplevel, cvt->init(), classClass);
        runInitializer(toplevel, mainEnv, global);
    }
    rememberDomainEnv(core, domainEnv);
    return toplevel;
}

// ---- Script environments

ScriptEnv* CoreStartup::makeScriptEnvs(QvmCore* core, Toplevel* toplevel, QbcEnv* env) {
    PoolObject* pool = env->pool();
    const uint32_t count = uint32_t(pool->scripts.size());
    if (count == 0) toplevel->raiseVerifyError(kNoEntryPointError);
    std::vector<std::pair<MethodInfo*, ScriptEnv*>> list;
    list.reserve(count);
    Traits* entry = pool->scripts[count - 1];
    ScriptEnv* entryEnv = makeScriptEnv(core, toplevel, env, entry);
    list.emplace_back(entry->init, entryEnv);
    for (uint32_t i = 0; i + 1 < count; i++) {
        Traits* t = pool->scripts[i];
        list.emplace_back(t->init, makeScriptEnv(core, toplevel, env, t));
    }
    registerScriptEnvs(env, list);
    ExecMgr::of(core)->verifyAllHook(toplevel, env);
    return entryEnv;
}

ScriptEnv* CoreStartup::makeScriptEnv(QvmCore* core, Toplevel* toplevel, QbcEnv* env, Traits* script) {
    HXgc::GC* gc = core->gc();
    ClassClosure* objectClass = toplevel->objectClass();
    VTable* vtable = VTable::create(core, script, objectClass ? objectClass->ivtable() : nullptr, toplevel);
    ScopeTypeChain* types = script->declaringScope.get();
    if (!types) {
        types = ScopeTypeChain::build(gc, script, nullptr, nullptr, 0, nullptr, nullptr);
        script->declaringScope = types;
    }
    ScopeChain* scope = ScopeChain::forScript(gc, types, vtable, env);
    ScriptEnv* scriptEnv = ScriptEnv::create(gc, script->init, scope);
    MethodInfo* init = script->init;
    if (init && init->index() >= 0 && uint32_t(init->index()) < env->methodSlotCount() &&
        !env->methodAt(uint32_t(init->index())))
        env->setMethodAt(uint32_t(init->index()), scriptEnv);
    vtable->setInit(scriptEnv);
    prepareScriptInit(core, toplevel, init);
    return scriptEnv;
}

void CoreStartup::prepareScriptInit(QvmCore* core, Toplevel* toplevel, MethodInfo* init) {
    (void)core;
    if (!init) return;
    if (init->has(MethodInfo::kNeedActivation)) {
        Traits::ensureActivationInit(init);
        if (Traits* activation = init->activationTraits()) activation->resolveWithSupertypes(toplevel);
    }
    if (Traits* declarer = init->declaringTraits()) declarer->ensureActivationInits();
}

// ---- Content blocks

ScriptEnv* CoreStartup::loadBlock(QvmCore* core, ScriptBuffer buffer, Toplevel* toplevel, Domain* domain,
                                  CodeContext* context, int32_t apiVersion, const BlockNativeInfo* record) {
    PoolObject* pool = QbcReader::readBlock(core, buffer, toplevel, domain, record, apiVersion);
    if (Debugger* debugger = core->debugger()) debugger->blockRead(pool, buffer.data, buffer.size, 0);
    if (pool->scripts.size() == 0) toplevel->raiseVerifyError(kNoEntryPointError);
    return makeScriptEnvs(core, toplevel, QbcEnv::create(core, pool, context));
}

Atom CoreStartup::runEntryScript(QvmCore* core, ScriptEnv* env) {
    WorkerSafepointScope safepoints(core);
    ScriptObject* global = env->global() ? env->global() : env->initGlobal();
    TryFrame frame(core);
    frame.setKind(TryFrame::kCleanup);
    try {
        Atom argv[1] = {global->atom()};
        const Atom result = env->toplevel()->invokeEnv(env, 0, argv);
        frame.leave();
        return result;
    } catch (const ScriptThrow&) {
        frame.resumeAfterThrow();
        // A worker being stopped ends its scripts quietly.
        if (isolateState(isolateOf(core)) == Isolate::kTerminating) return 0;
        safepoints.leave();
        core->throwException(core->currentException);
    }
}

Atom CoreStartup::runBlock(QvmCore* core, PoolObject* pool, Toplevel* toplevel, CodeContext* context) {
    if (pool->scripts.size() == 0) toplevel->raiseVerifyError(kNoEntryPointError);
    ScriptEnv* entry = makeScriptEnvs(core, toplevel, QbcEnv::create(core, pool, context));
    return runEntryScript(core, entry);
}

Atom CoreStartup::loadAndRunBlock(QvmCore* core, ScriptBuffer buffer, Toplevel* toplevel,
                                  const BlockNativeInfo* record, CodeContext* context, int32_t apiVersion,
                                  int32_t tag) {
    Domain* domain = context && context->domainEnv ? context->domainEnv->domain() : core->builtinDomain;
    PoolObject* pool = QbcReader::readBlock(core, buffer, toplevel, domain, record, apiVersion);
    if (Debugger* debugger = core->debugger()) debugger->blockRead(pool, buffer.data, buffer.size, tag);
    return runBlock(core, pool, toplevel, context);
}

int32_t CoreStartup::runCompiledAppBlocks(QvmCore* core, Toplevel* toplevel, CodeContext* context,
                                          std::span<const AotBlockInfo* const> blocks) {
    Domain* domain = context && context->domainEnv ? context->domainEnv->domain() : core->builtinDomain;
    int32_t ran = 0;
    for (const AotBlockInfo* info : blocks) {
        BlockNativeInfo record(info);
        const ScriptBuffer buffer = ScriptBuffer::inPlace(info->bytecode, info->bytecodeLength);
        PoolObject* pool = QbcReader::readBlock(core, buffer, toplevel, domain, &record, core->apiVersion());
        if (Debugger* debugger = core->debugger()) {
            debugger->blockRead(pool, buffer.data, buffer.size, 0);
            QbcReader::attachDebugInfo(pool);
        }
        runBlock(core, pool, toplevel, context);
        ran++;
    }
    return ran;
}

} // namespace qvmplus
