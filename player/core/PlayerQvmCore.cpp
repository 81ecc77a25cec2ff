#include "player/core/PlayerQvmCore.h"
#include "player/core/ContentRandomSeed.h"

#include "vm/core/Sampler.h"

#include <algorithm>
#include <thread>

#include "builtin.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/ConsoleStream.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerCompatibilityFlags.h"
#include "player/core/PlayerErrorTexts.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/SamplerMarkerScope.h"
#include "player/core/TelemetryMemorySampler.h"
#include "player/display/DisplayList.h"
#include "player/foundation/CTGlobals.h"
#include "player/security/SecurityContext.h"
#include "vm/boot/CoreStartup.h"
#include "vm/bytecode/BlockNativeInfo.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/QbcEnv.h"
#include "vm/classes/ClassHooks.h"
#include "vm/core/CodeContext.h"
#include "vm/core/Debugger.h"
#include "vm/core/Sampler.h"
#include "vm/core/StringBuffer.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace player {

using qvmplus::String;
using qvmplus::Toplevel;

namespace {

// The player's debugger: the VM's own, with the player's hooks empty.
class PlayerDebugger : public qvmplus::Debugger {
public:
    static PlayerDebugger* create(qvmplus::QvmCore* core, int32_t level) {
        return new (core->gc()->allocate(sizeof(PlayerDebugger), kAllocFlags)) PlayerDebugger(core, level);
    }
    bool filterException(qvmplus::ScriptException*, bool) override { return false; }
    void enterDebugger() override {}

private:
    PlayerDebugger(qvmplus::QvmCore* core, int32_t level) : Debugger(core, level) {}
};

const char* const kPlayerConstantTexts[PlayerQvmCore::kConstantCount] = {
#define PLAYER_CONSTANT(index, text) text,
#include "player/core/PlayerConstants.def"
#undef PLAYER_CONSTANT
};

} // namespace

PlayerQvmCore::PlayerQvmCore(CorePlayer* player, HXgc::GC* gc, bool createDebugger,
                             const PlayerLibrary* library, PlayerToplevelFactory* factory)
    : QvmCore(gc, 0), player_(player), library_(library), factory_(factory), createDebugger_(createDebugger) {
    remakeDefaultCompatibilityFlags();
    // What the configuration asks of the VM: the verbose outputs, limited to
    // the methods its rules name, the execution mode and (once the console
    // can show its report) the sizes of the bindings, metadata and method
    // signature caches.
    const CTGlobals* globals = player ? player->globals() : nullptr;
    if (globals) {
        const VMCoreSettings& vm = globals->settings.vm;
        settings.verboseFlags = vm.verboseBits;
        verboseOnly_ = vm.verboseOnly;
        settings.verboseOnly = verboseOnly_.empty() ? nullptr : verboseOnly_.c_str();
        settings.runMode = vm.executionMode;
    }
    if (library_)
        for (size_t i = 0; i < library_->classNames.size(); i++)
            classIds_.emplace(library_->classNames[i], int32_t(i));
    retainedLoaders_.emplace(gc, kRetainedLoadersCapacity);
    toplevelList_.emplace(gc, 4);
    playerEnvs_.emplace(gc, 4);
    playerManifests_.emplace(gc, 4);
    pendingEntries_.emplace(gc, 4);
    pendingConstruction_.emplace(gc, 16);
    pendingFrameScripts_.emplace(gc, 16);
    currentTargets_.emplace(gc, 4);
    tablePair_ = std::make_unique<TablePair>(gc);
    contentContexts_ = std::make_unique<ContentContexts>(gc);
    for (auto& table : tablePair_->tables) table = qvmplus::HeapHashtable::create(gc, 2);
    for (int32_t i = 0; i < kConstantCount; i++) strings_[i] = internStaticLatin1(kPlayerConstantTexts[i]);
    // The collector's budget never drops below 768 pages of 4 KB.
    gc->policy.setLowerLimit(std::max<uint32_t>(gc->policy.lowerLimitPages, 768));
    consoleStream_ = ConsoleStream::create(gc, player);
    setConsoleStream(consoleStream_);
    if (globals) {
        const VMCoreSettings& vm = globals->settings.vm;
        setCacheSize(CacheSizes{vm.cacheSizeBindings, vm.cacheSizeMetadata, vm.cacheSizeMethods});
    }
    qvmplus::installClassHooks();
    qvmplus::CoreStartup::initBuiltinPool(this, qvmplus::aot::builtin::libraryBlock, createDebugger ? 1 : 0);
    // The configured trace level is the debugger's for its file target.
    if (qvmplus::Debugger* d = debugger(); d && globals)
        d->setTraceLevel(qvmplus::Debugger::kTraceFile, globals->settings.vm.traceLevel);
    loadPlayerPool();
    if (player && player->globals() && player->globals()->samplingAllowed) setSampler(newSampler());
    // The alive token: one managed byte that weak references watch.
    aliveToken_ = gc->allocate(1, 0);
    // The watchdog of the script deadline, suspended with the player's
    // other threads.
    watchdog_.start(&PlayerQvmCore::watchdogEntry, this, TSafeThread::kModeNormal, "ScriptTimeout",
                    player ? &player->scriptClock().threadList() : nullptr);
    // The telemetry sampler its configuration asks for; the player's
    // telemetry starts it with detailed metrics.
    if (PlayerTelemetry* telemetry = player ? player->tracing().playerTelemetry() : nullptr) {
        if (telemetry->allocationTracesConfigured())
            adoptTelemetrySampler(new TelemetryMemorySampler(this));
        else if (telemetry->stackSamplerConfigured())
            adoptTelemetrySampler(new TelemetrySampler(this));
        telemetry->setCoreReady(this);
    }
}

void PlayerQvmCore::adoptTelemetrySampler(TelemetrySampler* sampler) {
    setTelemetrySampler(nullptr);
    telemetrySampler_.reset(sampler);
    setTelemetrySampler(sampler);
}

qvmplus::Sampler* PlayerQvmCore::newSampler() {
    // The player's own pseudo frames, after the VM's.
    static const char* const kPlayerPseudoFrames[] = {"[qvf]",
                                                      "[update-screen]",
                                                      "[render]",
                                                      "[pre-render]",
                                                      "[qvm1]",
                                                      "[qbc-decode]",
                                                      "[parse-query-string]",
                                                      "[mouseEvent]",
                                                      "[enter-frame]",
                                                      "[io]",
                                                      "[focusEvent]",
                                                      "[keyboardEvent]",
                                                      "[textEvent]",
                                                      "[openEvent]",
                                                      "[progressEvent]",
                                                      "[stageEvent]",
                                                      "[fullScreenEvent]",
                                                      "[fullScreenInteractiveAcceptedEvent]",
                                                      "[enterFrameEvent]",
                                                      "[activateEvent]",
                                                      "[all-complete]",
                                                      "[builtins]",
                                                      "[playerglobal.qbc]",
                                                      "[execute-queued]",
                                                      "[connectEvent]"};
    auto* sampler = new qvmplus::Sampler(this);
    sampler->setSamplingSettings(true, false);
    sampler->registerBuiltinPseudoFrames();
    for (const char* name : kPlayerPseudoFrames) sampler->addPseudoFrameName(name);
    return sampler;
}

void PlayerQvmCore::setNotificationStyles(qvmplus::ScriptObject* styles) {
    if (!cached_) cached_ = std::make_unique<CachedObjects>(gc());
    cached_->notificationStyles = styles;
}

void PlayerQvmCore::emptySecondTable() {
    // A new empty table in place of the old, which the collector frees with
    // the atoms it held.
    tablePair_->tables[1] = qvmplus::HeapHashtable::create(gc(), 2);
}

PlayerQvmCore::~PlayerQvmCore() {
    stopWatchdog();
    if (PlayerTelemetry* telemetry = player_ ? player_->tracing().playerTelemetry() : nullptr)
        telemetry->coreGone(this);
    if (telemetrySampler_) adoptTelemetrySampler(nullptr);
    // Weak references to the token clear: objects that outlive the core
    // see that it is gone.
    if (aliveToken_) {
        gc()->free(aliveToken_);
        aliveToken_ = nullptr;
    }
    apiHook_ = nullptr;
    destroying_ = true;
    while (LegacyMovieLink* m = legacyMovies_.get()) {
        legacyMovies_.set(m->next.get());
        m->next.set(nullptr);
        m->coreGone();
    }
    toplevels_.clear();
    toplevelList_.reset();
    playerEnvs_.reset();
    playerManifests_.reset();
    pendingEntries_.reset();
    pendingConstruction_.reset();
    pendingFrameScripts_.reset();
    currentTargets_.reset();
    retainedLoaders_.reset();
    storeCountedObject(nativeApplication_, nullptr);
    storeCountedObject(loginCredentials_, nullptr);
    storeCountedString(applicationId_, nullptr);
    storeCountedString(publisherId_, nullptr);
    storeCountedString(runtimeVersion_, nullptr);
    setConsoleStream(static_cast<qvmplus::GCOutputStream*>(nullptr));
}

void PlayerQvmCore::loadPlayerPool() {
    if (!library_ || !library_->block) return;
    SamplerMarkerScope marker(this, "[playerglobal.qbc]");
    playerDomain_ = qvmplus::Domain::create(this, builtinDomain);
    playerPool_ =
        qvmplus::BlockNativeInfo::bindLibrary(this, *library_->block, playerDomain_, "[playerglobal.qbc]");
}

qvmplus::DomainEnv* PlayerQvmCore::bindPlayerPool(Toplevel* toplevel) {
    // The library's scripts get environments of their own in every
    // toplevel, so that each domain's classes are its toplevel's.
    qvmplus::DomainEnv* base = toplevel->domainEnv();
    if (!playerPool_) {
        playerManifests_->add(nullptr);
        return base;
    }
    qvmplus::DomainEnv* env = qvmplus::DomainEnv::create(this, playerDomain_, base);
    env->setToplevel(toplevel);
    qvmplus::CodeContext* context =
        qvmplus::CoreStartup::makeCodeContext(this, env, defaultCompatibilityFlags());
    qvmplus::QbcEnv* blockEnv = qvmplus::QbcEnv::create(this, playerPool_, context);
    qvmplus::CoreStartup::keepForCoreLife(this, blockEnv);
    qvmplus::ScriptEnv* entry = qvmplus::CoreStartup::makeScriptEnvs(this, toplevel, blockEnv);
    playerManifests_->add(
        qvmplus::ClassManifestBase::create(gc(), uint32_t(playerPool_->classes.size()), entry));
    return env;
}

qvmplus::ClassClosure* PlayerQvmCore::playerClass(Toplevel* toplevel, const char* qualifiedName) {
    const auto found = classIds_.find(qualifiedName);
    return playerClassAt(toplevel, found == classIds_.end() ? -1 : found->second);
}

qvmplus::ClassClosure* PlayerQvmCore::playerClassAt(Toplevel* toplevel, int32_t id) {
    if (id < 0) return nullptr;
    for (uint32_t i = 0; i < toplevelList_->length(); i++) {
        if (toplevelList_->get(i) != toplevel) continue;
        qvmplus::ClassManifestBase* manifest = playerManifests_->get(i);
        return manifest ? manifest->classAt(uint32_t(id)) : nullptr;
    }
    return nullptr;
}

qvmplus::DomainEnv* PlayerQvmCore::playerDomainEnv(Toplevel* toplevel) const {
    for (uint32_t i = 0; i < toplevelList_->length(); i++)
        if (toplevelList_->get(i) == toplevel) return playerEnvs_->get(i);
    return nullptr;
}

// ---- Virtual operations

Toplevel* PlayerQvmCore::createToplevel(qvmplus::QbcEnv* env) {
    return factory_ ? factory_->createToplevel(this, env) : Toplevel::create(this, env);
}

int32_t PlayerQvmCore::apiVersion() {
    return apiVersion_;
}

qvmplus::Debugger* PlayerQvmCore::createDebugger(int32_t level) {
    return createDebugger_ ? PlayerDebugger::create(this, level) : nullptr;
}

qvmplus::CompatibilityFlags* PlayerQvmCore::makeCompatibilityFlags(int32_t level) {
    auto* flags = new (gc()->allocate(sizeof(PlayerCompatibilityFlags), 0)) PlayerCompatibilityFlags();
    flags->initForLevel(level);
    return flags;
}

int32_t PlayerQvmCore::messageLanguage() {
    const int32_t language = PlayerErrorTexts::languageIndex("en");
    return language < 0 ? 0 : language;
}

void PlayerQvmCore::purgeUnmarkedInterned() {
    QvmCore::purgeUnmarkedInterned();
    detachUnmarkedLegacyMovies();
}

// ---- Toplevels and the stage

Toplevel* PlayerQvmCore::toplevelForPlayer(ScriptPlayer* file) {
    Toplevel* toplevel = toplevelOfDomain(file);
    if (randomSeed != 0 && !rootSeeded_ && toplevel && player_ && file == player_->rootPlayer()) {
        rootSeeded_ = true;
        seedContentRandomSources(toplevel, randomSeed);
    }
    return toplevel;
}

Toplevel* PlayerQvmCore::toplevelOfDomain(ScriptPlayer* file) {
    SecurityContext* context = file ? file->securityContext() : nullptr;
    const SandboxDomain* domain = context ? context->currentDomain : nullptr;
    auto known = toplevels_.find(domain);
    if (known != toplevels_.end()) return toplevelList_->get(known->second);

    SamplerMarkerScope marker(this, "[builtins]");
    Toplevel* toplevel = factory_ ? factory_->makeToplevel(this, file) : nullptr;
    qvmplus::DomainEnv* env = nullptr;
    if (toplevel) {
        qvmplus::CodeContext* context = factory_->codeContextOf(toplevel);
        env = context ? context->domainEnv : toplevel->builtinBlockEnv()->domainEnv();
        playerManifests_->add(factory_->classManifestOf(toplevel));
    } else {
        toplevel = qvmplus::CoreStartup::initBuiltinToplevel(this);
        env = bindPlayerPool(toplevel);
    }
    toplevels_[domain] = toplevelList_->length();
    toplevelList_->add(toplevel);
    playerEnvs_->add(env);
    // The main stage comes with the first toplevel of content that is not
    // the runtime's own.
    if (!firstStage() && !(domain && domain->trusted)) createStage(toplevel, file);
    return toplevel;
}

qvmplus::ScriptObject* PlayerQvmCore::createStage(Toplevel* toplevel, ScriptPlayer* file) {
    if (!factory_) return nullptr;
    nodeForConstruction_ = file ? static_cast<void*>(file->displayList()) : nullptr;
    qvmplus::ScriptObject* stage = nullptr;
    try {
        stage = factory_->constructStage(this, toplevel);
    } catch (...) {
        nodeForConstruction_ = nullptr;
        throw;
    }
    nodeForConstruction_ = nullptr;
    noteStageConstructed(stage);
    return stage;
}

qvmplus::ScriptObject* PlayerQvmCore::constructStageOver(Toplevel* toplevel, DisplayList* list) {
    qvmplus::ClassClosure* cls = playerClass(toplevel, "vantel.display:Stage");
    if (!list || !list->rootNode() || !cls) return nullptr;
    setNodeForConstruction(list->rootNode());
    qvmplus::Atom argv[1] = {qvmplus::nullObjectAtom};
    return atomToScriptObject(cls->construct(0, argv));
}

void PlayerQvmCore::noteStageConstructed(qvmplus::ScriptObject* stage) {
    if (stage && !firstStage()) firstStage_ = stage;
}

// ---- Small state

void PlayerQvmCore::linkLegacyMovie(LegacyMovieLink* movie) {
    movie->next = legacyMovies_;
    legacyMovies_.set(movie);
}

void PlayerQvmCore::unlinkLegacyMovie(LegacyMovieLink* movie) {
    HiddenPointer<LegacyMovieLink>* link = &legacyMovies_;
    while (LegacyMovieLink* m = link->get()) {
        if (m == movie) {
            link->set(m->next.get());
            return;
        }
        link = &m->next;
    }
}

void PlayerQvmCore::detachUnmarkedLegacyMovies() {
    // A movie wrapper the collector did not mark lets go of its node.
    HiddenPointer<LegacyMovieLink>* link = &legacyMovies_;
    while (LegacyMovieLink* m = link->get()) {
        if (!HXgc::GC::isMarked(m->wrapper())) {
            link->set(m->next.get());
            m->next.set(nullptr);
            m->detachFromNode();
            continue;
        }
        link = &m->next;
    }
}

void PlayerQvmCore::releaseLoader(qvmplus::ScriptObject* loader) {
    const int32_t i = retainedLoaders_->indexOf(loader);
    if (i >= 0) retainedLoaders_->removeAt(uint32_t(i));
}

void PlayerQvmCore::storeCountedString(String*& field, String* value) {
    if (value) HXgc::RCObject::incrementRef(value);
    if (field) HXgc::RCObject::decrementRef(field);
    field = value;
}

void PlayerQvmCore::storeCountedObject(qvmplus::ScriptObject*& field, qvmplus::ScriptObject* value) {
    if (value) HXgc::RCObject::incrementRef(value);
    if (field) HXgc::RCObject::decrementRef(field);
    field = value;
}

} // namespace player
