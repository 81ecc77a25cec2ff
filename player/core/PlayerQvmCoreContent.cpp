// The blocks of content files and the classes of their symbols: a block
// named by reference is read into the file's domain, its entry script
// queued until the frame's symbol classes are linked; every error is
// reported as uncaught.
#include <algorithm>
#include <cstdint>
#include <string>

#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptLoader.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/content/SymbolClassMap.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventBuilders.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/PlayerConstants.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/ScriptDeadlineScope.h"
#include "player/core/ToplevelFonts.h"
#include "player/display/CharacterRecord.h"
#include "player/display/DisplayList.h"
#include "player/display/SObject.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/ScriptObject.h"
#include "player/security/SecurityContext.h"
#include "vm/boot/CoreStartup.h"
#include "vm/bytecode/Domain.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/bytecode/PoolObject.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ByteArray.h"
#include "vm/classes/ObjectClass.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptEnv.h"
#include "vm/runtime/Toplevel.h"

namespace player {

namespace {

constexpr int32_t kContentRootClassError = 2023;
constexpr int32_t kContentInvalidDataError = 2136;
// The kinds of character a class may be linked to: 0 to 7, 9, 10, 12, 13.
constexpr uint32_t kLinkableCharacterKinds = 0x36FF;

bool linkableCharacterKind(int32_t kind) {
    return kind >= 0 && kind <= 13 && (kLinkableCharacterKinds >> kind) & 1;
}

SecurityContext* rootSecurityContext(ScriptPlayer* file) {
    return file ? file->securityContext() : nullptr;
}

} // namespace

qvmplus::DomainEnv* PlayerQvmCore::contentDomainEnv(ScriptPlayer* file) {
    if (auto* env = static_cast<qvmplus::DomainEnv*>(file->contentDomainEnv())) return env;
    qvmplus::Toplevel* toplevel = toplevelForPlayer(file);
    qvmplus::DomainEnv* base = playerDomainEnv(toplevel);
    if (!base) base = toplevel->domainEnv();
    qvmplus::DomainEnv* env =
        qvmplus::DomainEnv::create(this, qvmplus::Domain::create(this, base->domain()), base);
    env->setToplevel(toplevel);
    file->setContentDomainEnv(env);
    return env;
}

void PlayerQvmCore::loadContentBlock(ScriptPlayer* file, const uint8_t* data, int32_t length, bool runEntry) {
    if (!file || length < 0) return;
    qvmplus::Toplevel* toplevel = toplevelForPlayer(file);
    PlayerCodeContext* context = nullptr;
    qvmplus::TryFrame frame(this);
    frame.setKind(qvmplus::TryFrame::kOutermost);
    try {
        qvmplus::DomainEnv* env = contentDomainEnv(file);
        context = file->newCodeContext();
        if (!context) return;
        contentContexts_->current.emplace_back(context);
        context->domainEnv = env;
        static const uint8_t kNoBytes = 0;
        qvmplus::ScriptEnv* entry = qvmplus::CoreStartup::loadBlock(
            this, qvmplus::ScriptBuffer::copyOf(data ? data : &kNoBytes, size_t(length)), toplevel,
            env->domain(), context, apiVersion());
        frame.leave();
        if (runEntry) pendingEntries_->add(entry);
    } catch (const qvmplus::ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        reportUncaughtError(thrown.exception, context ? context->securityContext : rootSecurityContext(file),
                            toplevel);
    }
}

PlayerCodeContext* PlayerQvmCore::fileCodeContext(ScriptPlayer* file) {
    if (!file) return nullptr;
    PlayerCodeContext* context = nullptr;
    auto& current = contentContexts_->current;
    for (auto it = current.rbegin(); it != current.rend() && !context; ++it)
        if ((*it)->player == file &&
            (!(*it)->securityContext || (*it)->securityContext == file->securityContext()))
            context = it->get();
    if (!context) {
        context = file->newCodeContext();
        if (!context) return nullptr;
        current.emplace_back(context);
        context->domainEnv = contentDomainEnv(file);
    }
    // A block read before the file's security step ran took no context.
    if (!context->securityContext) context->securityContext = file->securityContext();
    return context;
}

void PlayerQvmCore::retireCodeContexts(ScriptPlayer* file) {
    auto& current = contentContexts_->current;
    auto& retired = contentContexts_->retired;
    auto kept = current.begin();
    for (auto& context : current) {
        if (context->player == file)
            retired.push_back(std::move(context));
        else
            *kept++ = std::move(context);
    }
    current.erase(kept, current.end());
}

PlayerQvmCore::ContentContexts::ContentContexts(HXgc::GC* gc) : HXgc::GCRoot(gc, true) {}
PlayerQvmCore::ContentContexts::~ContentContexts() = default;

bool PlayerQvmCore::ContentContexts::gcTrace(HXgc::GC* gc, size_t) {
    // Flags may also be the core's default or a file's own unmanaged ones.
    for (const auto* list : {&current, &retired})
        for (const auto& context : *list)
            gc->traceConservativePointer(uintptr_t(context->compatibilityFlags));
    return false;
}

bool PlayerQvmCore::bindSymbolClass(ScriptPlayer* file, CharacterRecord* character,
                                    const std::string& className) {
    if (!file) return false;
    qvmplus::Toplevel* toplevel = toplevelForPlayer(file);
    SecurityContext* security = rootSecurityContext(file);
    qvmplus::TryFrame frame(this);
    frame.setKind(qvmplus::TryFrame::kOutermost);
    try {
        qvmplus::DomainEnv* env = contentDomainEnv(file);
        SymbolClassMap* map = file->symbolClassMap();
        if (!map) {
            map = file->ensureSymbolClassMap(toplevel);
            if (factory_) factory_->addSymbolOwner(toplevel, file);
        }
        qvmplus::ClassClosure* found =
            factory_ ? factory_->findClassByName(toplevel, env, className) : nullptr;
        if (!found)
            toplevel->raiseReferenceErrorForName(qvmplus::kVariableNotDefinedError,
                                                 stringFromUTF8(className.c_str(), -1));
        if (character) {
            if (!linkableCharacterKind(character->kind)) {
                if (player_) player_->quitting().flagContentError();
                qvmplus::String* url = stringFromUTF8(file->url().url().c_str(), -1);
                qvmplus::ClassClosure* invalid = playerClass(toplevel, "vantel.errors:InvalidQVFError");
                if (!invalid) toplevel->raiseError1(kContentInvalidDataError, url);
                raiseErrorWithArgs(invalid, kContentInvalidDataError, &url, 1);
            }
            if (map) map->link(character, found, found->itraits());
        } else {
            // The root's class is a Sprite.
            qvmplus::ClassClosure* sprite = nullptr;
            {
                qvmplus::TryFrame lookup(this);
                lookup.setKind(qvmplus::TryFrame::kCatchAll);
                try {
                    sprite = factory_ ? factory_->findClassByName(toplevel, env, "vantel.display.Sprite")
                                      : nullptr;
                    lookup.leave();
                } catch (const qvmplus::ScriptThrow&) {
                    lookup.resumeAfterThrow();
                    sprite = nullptr;
                }
            }
            // A player made without the display API's library has no Sprite:
            // there any class may be the document class.
            if (sprite && !found->itraits()->isSubtypeOf(sprite->itraits())) {
                if (player_) player_->quitting().flagContentError();
                qvmplus::String* name = stringFromUTF8(found->itraits()->qualifiedClassName().c_str(), -1);
                raiseErrorWithArgs(toplevel->builtinClasses()->classAt(qvmplus::Toplevel::kClassTypeError),
                                   kContentRootClassError, &name, 1);
            }
            file->setRootClass(found);
        }
        frame.leave();
        return true;
    } catch (const qvmplus::ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        reportUncaughtError(thrown.exception, security, toplevel);
        return false;
    }
}

CharacterRecord* PlayerQvmCore::characterForClass(ScriptPlayer* file, const std::string& className) {
    SymbolClassMap* map = file ? file->symbolClassMap() : nullptr;
    qvmplus::Toplevel* toplevel = map ? toplevelForPlayer(file) : nullptr;
    if (!toplevel || !factory_) return nullptr;
    qvmplus::TryFrame lookup(this);
    lookup.setKind(qvmplus::TryFrame::kCatchAll);
    try {
        qvmplus::ClassClosure* found = factory_->findClassByName(toplevel, contentDomainEnv(file), className);
        lookup.leave();
        return found ? map->characterForTraits(found->itraits()) : nullptr;
    } catch (const qvmplus::ScriptThrow&) {
        lookup.resumeAfterThrow();
        return nullptr;
    }
}

void PlayerQvmCore::runPendingEntryScripts() {
    // The queued entries are taken one at a time from the front, so that
    // entries queued while they run wait for the next call.
    uint32_t count = pendingEntries_->length();
    if (count == 0) return;
    ScriptDeadlineScope deadline(this);
    for (; count > 0 && !pendingEntries_->isEmpty(); count--) {
        qvmplus::ScriptEnv* entry = pendingEntries_->removeFirst();
        if (entry->global()) continue;
        qvmplus::TryFrame frame(this);
        frame.setKind(qvmplus::TryFrame::kOutermost);
        try {
            qvmplus::CoreStartup::runEntryScript(this, entry);
            frame.leave();
        } catch (const qvmplus::ScriptThrow& thrown) {
            frame.resumeAfterThrow();
            reportUncaughtError(thrown.exception, nullptr, nullptr);
        }
    }
}

qvmplus::ScriptObject* PlayerQvmCore::readPlacementMetadata(qvmplus::Toplevel* toplevel, const uint8_t* data,
                                                            int32_t length) {
    if (!toplevel || !data || length <= 0) return nullptr;
    qvmplus::TryFrame frame(this);
    frame.setKind(qvmplus::TryFrame::kOutermost);
    try {
        qvmplus::ByteArray bytes(toplevel);
        bytes.write(data, uint32_t(length));
        bytes.setPosition(0);
        bytes.objectEncoding = 3;
        const qvmplus::Atom value = bytes.readObject();
        frame.leave();
        return qvmplus::atomIsObject(value) ? atomToScriptObject(value) : nullptr;
    } catch (const qvmplus::ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        reportUncaughtError(thrown.exception, nullptr, toplevel);
        return nullptr;
    }
}

// ---- The content files' side

namespace {
PlayerQvmCore* contentCoreOf(qvmplus::QvmCore* core) {
    return dynamic_cast<PlayerQvmCore*>(core);
}
} // namespace

CharacterRecord* PlayerContentHost::characterForClass(ScriptPlayer* player, const std::string& name) {
    PlayerQvmCore* core = contentCoreOf(player_.vmCore_);
    return core ? core->characterForClass(player, name) : nullptr;
}

CharacterRecord* PlayerContentHost::registeredFont(ScriptPlayer* player, const std::string& className,
                                                   bool form4) {
    auto* fonts = dynamic_cast<ToplevelFonts*>(player ? toplevelForPlayer(player) : nullptr);
    return fonts ? fonts->registeredFontDefinition(className, form4) : nullptr;
}

qvmplus::Toplevel* PlayerLoading::toplevelForPlayer(ScriptPlayer* player) {
    PlayerQvmCore* core = contentCoreOf(player_.vmCore_);
    return core ? core->toplevelForPlayer(player) : nullptr;
}

bool PlayerContentHost::takeParameterText(std::string& text) {
    return player_.loading_.takeParameterText(text);
}

bool PlayerLoading::takeParameterText(std::string& text) {
    if (!hasParameterText_) return false;
    text = std::move(parameterText_);
    parameterText_.clear();
    hasParameterText_ = false;
    return true;
}

void* PlayerContentHost::newParametersObject(ScriptPlayer* player) {
    qvmplus::Toplevel* toplevel = toplevelForPlayer(player);
    // A legacy file has no domain of its own: its parameters live in the
    // root content's.
    if (!toplevel && player_.rootMovie_ && player_.rootMovie_ != player)
        toplevel = toplevelForPlayer(player_.rootMovie_);
    if (!toplevel) return nullptr;
    return static_cast<qvmplus::ObjectClass*>(toplevel->objectClass())->newObject();
}

void PlayerContentHost::setVariables(ScriptPlayer& player, const ContentVariables& vars, int version) {
    (void)version;
    // A variables load fills its target; a movie its root object, which
    // only legacy script reads.
    ScriptObject* legacy = nullptr;
    const ScriptAtom target = player.loadTarget();
    if (target.kind() == ScriptAtom::kObject)
        legacy = target.asObject();
    else if (!player.usesQL3())
        if (LegacyDisplayView* view = player.rootTimeline() ? player_.legacy().displayView() : nullptr)
            legacy = view->objectOf(player.rootTimeline());
    if (legacy)
        for (const auto& [name, value] : vars) legacy->setStringVariable(name.c_str(), value.c_str());
    if (target.kind() == ScriptAtom::kObject || !player_.vmCore_) return;
    auto* parameters = static_cast<qvmplus::ScriptObject*>(player.parametersObject());
    if (!parameters) return;
    for (const auto& [name, value] : vars) {
        qvmplus::String* key = player_.vmCore_->internFromUTF8(name.data(), int32_t(name.size()));
        qvmplus::String* text = player_.vmCore_->internFromUTF8(value.data(), int32_t(value.size()));
        if (key && text) parameters->setPropertyByName(key->atom(), text->atom());
    }
}

void PlayerContentHost::deleteParameter(ScriptPlayer& player, const std::string& name) {
    if (!player_.vmCore_) return;
    auto* parameters = static_cast<qvmplus::ScriptObject*>(player.parametersObject());
    qvmplus::String* key = player_.vmCore_->internFromUTF8(name.data(), int32_t(name.size()));
    if (parameters && key) parameters->deletePropertyByName(key->atom());
}

qvmplus::PoolObject* PlayerContentHost::playerClassPool() {
    PlayerQvmCore* core = contentCoreOf(player_.vmCore_);
    return core ? core->playerPool() : nullptr;
}

void PlayerContentHost::loadContentBlock(ScriptPlayer* player, const uint8_t* data, int32_t length,
                                         bool runNow) {
    if (PlayerQvmCore* core = contentCoreOf(player_.vmCore_))
        core->loadContentBlock(player, data, length, runNow);
}

bool PlayerContentHost::bindSymbolClass(ScriptPlayer* player, const std::string& className,
                                        CharacterRecord* character) {
    PlayerQvmCore* core = contentCoreOf(player_.vmCore_);
    return core && core->bindSymbolClass(player, character, className);
}

namespace {

// The script object of a file's root when that root is a child of the
// stage; a root not built yet hears of its load when it is ready.
qvmplus::EventDispatcherObject* stageChildRootObject(ScriptPlayer* player) {
    ScriptThread* timeline = player ? player->rootTimeline() : nullptr;
    SObject* root = timeline ? timeline->rootNode() : nullptr;
    DisplayList* list = root ? root->displayList() : nullptr;
    if (!list || !root->parent || root->parent != list->root()) return nullptr;
    return dynamic_cast<qvmplus::EventDispatcherObject*>(
        static_cast<qvmplus::ScriptObject*>(root->getScriptObject()));
}

} // namespace

void PlayerContentHost::nodeLoadComplete(ScriptPlayer* player, bool success) {
    if (qvmplus::EventDispatcherObject* dispatcher = stageChildRootObject(player))
        dispatcher->rootContentLoaded(success);
}

void PlayerContentHost::rootLoadFailed(ScriptPlayer* player) {
    PlayerQvmCore* core = contentCoreOf(player_.vmCore_);
    auto* window = core ? dynamic_cast<qvmplus::EventDispatcherObject*>(core->firstWindow()) : nullptr;
    if (!window || !player) return;
    const std::string& url = player->url().url();
    qvmplus::String* text = core->internFromUTF8(url.data(), int32_t(url.size()));
    // 2036 when the stream had opened, 2035 when it never did.
    qvmplus::dispatchIOErrorEventWithText(window, core->constant(playerConstant("ioError")), text,
                                          player->opened() ? 2036 : 2035);
}

void PlayerContentHost::enterPseudoFrame(const char* name) {
    if (PlayerQvmCore* core = contentCoreOf(player_.vmCore_)) core->enterContentMarker(name);
}

void PlayerContentHost::leavePseudoFrame() {
    if (PlayerQvmCore* core = contentCoreOf(player_.vmCore_)) core->leaveContentMarker();
}

bool PlayerContentHost::hasApplicationDomain(ScriptPlayer* player) {
    return player && player->contentDomainEnv() != nullptr;
}

void PlayerContentHost::forgetCurrentLoad(ScriptPlayer* player) {
    if (!player) return;
    ScriptPlayer* fallback = player == player_.rootMovie_ ? nullptr : player_.rootMovie_;
    PlayerLegacy& legacy = player_.legacy();
    if (legacy.executingMovie() == player) legacy.setExecutingMovie(fallback);
    if (legacy.actionMovie() == player) legacy.setActionMovie(fallback);
}

void PlayerContentHost::dispatchNodeProgress(ScriptPlayer* player) {
    // Only QL3 content has a loader information to tell.
    if (!player_.vmCore_ || !player || !player->usesQL3()) return;
    if (qvmplus::EventDispatcherObject* dispatcher = stageChildRootObject(player))
        dispatcher->rootContentProgress();
}

void PlayerContentHost::addStreamSoundTimeline(ScriptThread* timeline) {
    player_.sounds().addStreamSoundTimeline(timeline);
}

void PlayerContentHost::removeStreamSoundTimeline(ScriptThread* timeline) {
    player_.sounds().removeStreamSoundTimeline(timeline);
}

void* PlayerContentHost::decodePlacementMetadata(ScriptPlayer* player, const uint8_t* data, int32_t length) {
    PlayerQvmCore* core = contentCoreOf(player_.vmCore_);
    return core ? core->readPlacementMetadata(core->toplevelForPlayer(player), data, length) : nullptr;
}

void PlayerContentHost::runPendingClassInits(ScriptPlayer* /*player*/) {
    if (PlayerQvmCore* core = contentCoreOf(player_.vmCore_)) core->runPendingEntryScripts();
}

void PlayerContentHost::queueNodeForConstruction(SObject* node) {
    if (PlayerQvmCore* core = contentCoreOf(player_.vmCore_)) core->queueNodeForConstruction(node);
}

void PlayerContentHost::queueLoaderInit(ScriptPlayer* player) {
    if (player) player_.loading().loads().addLoaderInit(player);
}

void PlayerLoading::runLoaderInits() {
    for (ScriptPlayer* file : loads().takeLoaderInits()) {
        // A file gone, or let go of by its loader, completes nothing.
        if (!loads().holdsFile(file)) continue;
        if (file->damaged())
            file->reportDamage();
        else if (ScriptLoader* loader = file->loader())
            loader->completeInit();
    }
}

void PlayerDisplayHost::constructNodeObject(SObject* node) {
    if (PlayerQvmCore* core = contentCoreOf(player_.vmCore_)) core->queuePlacedNode(node);
}

void* PlayerDisplayHost::createLegacyMovieObject(SObject* node) {
    PlayerQvmCore* core = contentCoreOf(player_.vmCore_);
    return core ? core->createLegacyMovieObject(node) : nullptr;
}

void PlayerContentHost::queueFrameScripts(SObject* node) {
    if (PlayerQvmCore* core = contentCoreOf(player_.vmCore_)) core->queueTimelineForFrameScripts(node);
}

void PlayerDisplayHost::clearFromFrameScripts(SObject* node) {
    if (PlayerQvmCore* core = contentCoreOf(player_.vmCore_)) core->clearQueuedSubtree(node);
}

bool PlayerContentHost::hasFrameScripts(SObject* node) {
    auto* object = node ? static_cast<qvmplus::ScriptObject*>(node->getScriptObject()) : nullptr;
    auto* dispatcher = dynamic_cast<qvmplus::EventDispatcherObject*>(object);
    return dispatcher && dispatcher->hasFrameScriptForCurrentFrame();
}

} // namespace player
