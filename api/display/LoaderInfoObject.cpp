#include "api/display/LoaderInfoObject.h"

#include <cmath>

#include "api/display/ApplicationDomainObject.h"
#include "api/display/DisplayObject.h"
#include "api/display/LoaderObject.h"
#include "api/system/SandboxBridge.h"
#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/UrlAccessError.h"
#include "player/content/PlayerCodeContext.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptPlayerHandle.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/TypedEvents.h"
#include "player/display/CharacterRecord.h"
#include "player/display/SObject.h"
#include "player/foundation/ContentVersions.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "vm/bytecode/DomainEnv.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kLoaderInfoDefinitionError = 2119;
constexpr int32_t kBytesAccessError = 2121;
constexpr int32_t kBridgeRefusedError = 3206;

const char* contentTypeOfKind(int32_t kind) {
    switch (kind) {
    case player::ScriptPlayer::kMovieOrText:
        return "application/x-brightfell-vantel";
    case player::ScriptPlayer::kJpeg:
        return "image/jpeg";
    case player::ScriptPlayer::kPng:
        return "image/png";
    case player::ScriptPlayer::kGif:
        return "image/gif";
    case player::ScriptPlayer::kJpegXr:
        return "image/jpegxr";
    case player::ScriptPlayer::kQtf:
        return "image/qtf";
    default:
        return nullptr;
    }
}

String* contextUrl(QvmCore* core, player::SecurityContext* context) {
    return context ? core->internFromUTF8(context->urlText().c_str(), -1) : nullptr;
}

} // namespace

ScriptObject* LoaderInfoObject::createFor(ClassClosure* cls) {
    auto* info = new (allocate(cls->ivtable(), sizeof(LoaderInfoObject)))
        LoaderInfoObject(cls->ivtable(), cls->prototype());
    // The dispatcher both sides of a load may share.
    auto* core = dynamic_cast<player::PlayerQvmCore*>(cls->core());
    if (ClassClosure* dispatcher =
            core ? core->playerClass(cls->toplevel(), "vantel.events:EventDispatcher") : nullptr) {
        Atom argv[2] = {dispatcher->atom(), nullObjectAtom};
        info->sharedEvents_ = QvmCore::atomToScriptObject(dispatcher->construct(1, argv));
    }
    return info;
}

LoaderInfoObject* LoaderInfoObject::create(Toplevel* toplevel) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(toplevel->core());
    ClassClosure* cls = core ? core->playerClass(toplevel, "vantel.display:LoaderInfo") : nullptr;
    if (!cls) return nullptr;
    return dynamic_cast<LoaderInfoObject*>(cls->constructNoArgs());
}

LoaderInfoObject::~LoaderInfoObject() {
    releaseFile();
    loader_.clear();
    content_.clear();
    domain_.clear();
    sharedEvents_.clear();
    uncaughtErrorEvents_.clear();
    contextParameters_.clear();
    parentBridge_.clear();
    childBridge_.clear();
}

bool LoaderInfoObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        loader_.trace(gc);
        content_.trace(gc);
        domain_.trace(gc);
        sharedEvents_.trace(gc);
        uncaughtErrorEvents_.trace(gc);
        contextParameters_.trace(gc);
        parentBridge_.trace(gc);
        childBridge_.trace(gc);
    }
    return more;
}

void LoaderInfoObject::releaseFile() {
    if (handle_) handle_->release();
    handle_ = nullptr;
}

void LoaderInfoObject::attachFile(player::ScriptPlayer* file) {
    player::ScriptPlayerHandle* handle = file ? file->handle() : nullptr;
    if (handle) handle->retain();
    releaseFile();
    handle_ = handle;
}

void LoaderInfoObject::attach(player::ScriptPlayer* file, LoaderObject* loader, DisplayObject* content,
                              ApplicationDomainObject* domain, bool ready) {
    attachFile(file);
    loader_ = loader;
    content_ = content;
    ready_ = ready;
    domain_ = domain;
    uncaughtErrorEvents_.clear();
    parentBridge_.clear();
    childBridge_.clear();
    parentBridgeOwner_ = childBridgeOwner_ = nullptr;
    if (ready)
        if (player::ScriptPlayer* f = contentFile()) fill(f);
}

void LoaderInfoObject::reset() {
    width_ = height_ = frameRate_ = 0;
    qvfVersion_ = quillonVersion_ = 0;
    contentKind_ = 0;
    contextParameters_.clear();
    domain_.clear();
    content_.clear();
    childBridge_.clear();
    childBridgeOwner_ = nullptr;
    ready_ = false;
    completeSent_ = false;
    isQvf_ = false;
    releaseFile();
}

void LoaderInfoObject::setContent(DisplayObject* content) {
    content_ = content;
}

void LoaderInfoObject::setApplicationDomain(ApplicationDomainObject* domain) {
    domain_ = domain;
}

void LoaderInfoObject::setContextParameters(ScriptObject* parameters) {
    contextParameters_ = parameters;
}

player::ScriptPlayer* LoaderInfoObject::contentFile() {
    if (handle_) {
        if (player::ScriptPlayer* file = handle_->player()) return file;
        // The file is gone: the loader's content stands in for it.
        releaseFile();
        if (auto* loader = dynamic_cast<LoaderObject*>(loader_.get())) {
            content_ = loader->currentContent();
            loader_.clear();
        }
    }
    auto* content = dynamic_cast<DisplayObject*>(content_.get());
    player::SObject* node = content ? content->node() : nullptr;
    return node && node->character ? node->character->owner : nullptr;
}

void LoaderInfoObject::fill(player::ScriptPlayer* file) {
    const int32_t kind = file->dataKind();
    contentKind_ = contentTypeOfKind(kind) ? kind : 0;
    if (kind == player::ScriptPlayer::kMovieOrText) {
        isQvf_ = true;
        qvfVersion_ = uint32_t(file->contentVersion());
        quillonVersion_ = file->madeForQl3() ? 3 : 2;
        // The right and bottom edges: the frame's origin is not subtracted.
        width_ = double(file->frameRect().xmax / 20);
        height_ = double(file->frameRect().ymax / 20);
        frameRate_ = file->frameRate();
        return;
    }
    if (!contentKind_) return;
    auto* loader = dynamic_cast<LoaderObject*>(loader_.get());
    if (!loader) return;
    isQvf_ = false;
    DisplayObject* content = loader->currentContent();
    content_ = content;
    if (content) {
        width_ = content->get_width();
        height_ = content->get_height();
    }
}

void LoaderInfoObject::markReady() {
    ready_ = true;
    player::ScriptPlayer* file = contentFile();
    if (!file) return;
    fill(file);
    dispatchLoadEvent(LoaderInfoObject::kEventInit);
    if (!loader_.get() && file->isLoadComplete()) markLoaded();
}

void LoaderInfoObject::markLoaded() {
    if (!ready_ || completeSent_) return;
    completeSent_ = true;
    dispatchLoadEvent(LoaderInfoObject::kEventComplete);
}

void LoaderInfoObject::dispatchLoadEvent(int32_t constant) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    if (!core) return;
    dispatchTypedEvent(this, EventArgs{.type = core->constant(constant)});
}

void LoaderInfoObject::dispatchProgress(uint32_t loaded, uint32_t total) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    if (!core) return;
    dispatchTypedEvent(this, ProgressEventArgs{.type = core->constant(kEventProgress),
                                               .bytesLoaded = double(loaded),
                                               .bytesTotal = double(total)});
}

void LoaderInfoObject::dispatchIOError(int32_t errorId, String* text) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    if (!core) return;
    IOErrorEventArgs args;
    args.type = core->constant(kEventIOError);
    if (text) args.text = text;
    args.errorID = errorId;
    dispatchTypedEvent(this, args);
}

// ---- Checks

void LoaderInfoObject::requireReady() {
    if (!ready_) toplevel()->raiseOfClassIndex(Toplevel::kClassError, kNotReadyError);
}

void LoaderInfoObject::requireContentFile() {
    requireReady();
    if (!isQvf_) toplevel()->raiseOfClassIndex(Toplevel::kClassError, kNotContentFileError);
}

player::SecurityContext* LoaderInfoObject::callerContext() {
    auto* context = dynamic_cast<player::PlayerCodeContext*>(core()->currentCodeContext());
    return context ? context->securityContext : nullptr;
}

player::SecurityContext* LoaderInfoObject::loadingContext() {
    if (auto* loader = dynamic_cast<DisplayObject*>(loader_.get())) return loader->creatorContext();
    return callerContext();
}

player::SecurityContext* LoaderInfoObject::loadedContext() {
    if (auto* loader = dynamic_cast<LoaderObject*>(loader_.get())) {
        if (DisplayObject* content = loader->currentContent()) return content->creatorContext();
        // Until its root becomes the loader's content (while its document
        // class is being constructed, say) the loading file stands for it.
        player::ScriptPlayer* file = loader->contentFile();
        return file && handle_ && handle_->player() == file ? file->securityContext() : nullptr;
    }
    return callerContext();
}

void LoaderInfoObject::checkCallerAccess(player::SecurityContext* target, const char* name) {
    player::SecurityContext* caller = callerContext();
    if (!caller || !target || caller == target) return;
    const int32_t verdict = player::SecurityContext::accessResultTo(caller, target);
    if (verdict == 1) return;
    // Media of another site names what its policy files lacked.
    if (verdict >= 3)
        player::throwUrlAccessError(toplevel(), verdict, name, caller->urlText(), target->urlText());
    QvmCore* c = core();
    toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, DisplayObject::kSandboxViolationError,
                                  c->internFromUTF8(name, -1), contextUrl(c, caller), contextUrl(c, target));
}

// ---- Natives

ScriptObject* LoaderInfoObject::getLoaderInfoByDefinition(Atom object) {
    (void)object;
    // Only a debugger may ask which file defined an object; none attaches
    // to this player.
    return nullptr;
}

String* LoaderInfoObject::get_loaderURL() {
    return contextUrl(core(), loadingContext());
}

String* LoaderInfoObject::get_url() {
    player::SecurityContext* loaded = loadedContext();
    if (!loaded) return nullptr;
    if (!get_isURLInaccessible()) return contextUrl(core(), loaded);
    // Only the site's root of an inaccessible URL is told: never its path,
    // query or fragment.
    const std::string root = player::scriptSiteRoot(loaded->urlText());
    return root.empty() ? core()->kstr_empty : core()->internFromUTF8(root.c_str(), -1);
}

bool LoaderInfoObject::get_isURLInaccessible() {
    player::SecurityContext* caller = callerContext();
    if (!contentFile() || !caller) return true;
    player::SecurityContext* loaded = loadedContext();
    if (!loaded) return true;
    return loaded != caller && player::SecurityContext::accessResultTo(caller, loaded) != 1;
}

uint32_t LoaderInfoObject::get_bytesLoaded() {
    player::ScriptPlayer* file = contentFile();
    return file ? uint32_t(std::max(file->bytesPushed(), 0)) : 0;
}

uint32_t LoaderInfoObject::get_bytesTotal() {
    player::ScriptPlayer* file = contentFile();
    return file ? uint32_t(std::max(file->bytesTotal(), 0)) : 0;
}

ApplicationDomainObject* LoaderInfoObject::get_applicationDomain() {
    player::SecurityContext* caller = callerContext();
    if (!domain_) {
        // Content of another security domain than its loader's was given a
        // domain of its own, not the one its load asked for.
        player::ScriptPlayer* file = loader_.get() ? contentFile() : nullptr;
        auto* env = file ? static_cast<DomainEnv*>(file->contentDomainEnv()) : nullptr;
        auto* c = dynamic_cast<player::PlayerQvmCore*>(core());
        auto* domains = env && c ? dynamic_cast<ApplicationDomainClass*>(
                                       c->playerClass(toplevel(), "vantel.system:ApplicationDomain"))
                                 : nullptr;
        if (domains) domain_ = domains->wrap(file->securityContext(), env);
    }
    if (!domain_ || !caller || !domain_->ownerContext()) return nullptr;
    if (player::SecurityContext::canAccess(caller, domain_->ownerContext(), 1)) return domain_.get();
    QvmCore* c = core();
    toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, kLoaderInfoDefinitionError,
                                  contextUrl(c, caller), contextUrl(c, domain_->ownerContext()));
}

uint32_t LoaderInfoObject::get_qvfVersion() {
    requireContentFile();
    return qvfVersion_;
}

uint32_t LoaderInfoObject::get_quillonVersion() {
    requireContentFile();
    return quillonVersion_;
}

double LoaderInfoObject::get_frameRate() {
    requireContentFile();
    return frameRate_;
}

int32_t LoaderInfoObject::get_width() {
    requireReady();
    return int32_t(std::trunc(width_));
}

int32_t LoaderInfoObject::get_height() {
    requireReady();
    return int32_t(std::trunc(height_));
}

String* LoaderInfoObject::get_contentType() {
    const char* type = contentTypeOfKind(contentKind_);
    return type ? core()->internStaticLatin1(type) : nullptr;
}

bool LoaderInfoObject::get_sameDomain() {
    requireReady();
    player::SecurityContext* loading = loadingContext();
    player::SecurityContext* loaded = loadedContext();
    return loading && loaded && loading->domain() == loaded->domain();
}

bool LoaderInfoObject::get_parentAllowsChild() {
    requireReady();
    player::SecurityContext* loading = loadingContext();
    player::SecurityContext* loaded = loadedContext();
    return loading && loaded && player::SecurityContext::canAccess(loaded, loading, 1);
}

bool LoaderInfoObject::get_childAllowsParent() {
    requireReady();
    player::SecurityContext* loading = loadingContext();
    player::SecurityContext* loaded = loadedContext();
    return loading && loaded &&
           (loading == loaded || player::SecurityContext::accessResultTo(loading, loaded) == 1);
}

ScriptObject* LoaderInfoObject::get_loader() {
    player::SecurityContext* loading = loadingContext();
    if (!callerContext() || !loading) return nullptr;
    checkCallerAccess(loading, "LoaderInfo.loader");
    return loader_.get();
}

ScriptObject* LoaderInfoObject::get_content() {
    if (!callerContext()) return nullptr;
    if (auto* loader = dynamic_cast<LoaderObject*>(loader_.get())) {
        DisplayObject* content = loader->currentContent();
        if (content) checkCallerAccess(content->creatorContext(), "LoaderInfo.content");
        return content;
    }
    return content_.get();
}

ByteArrayObject* LoaderInfoObject::get_bytes() {
    player::ScriptPlayer* file = contentFile();
    if (!file) return nullptr;
    auto* loader = dynamic_cast<LoaderObject*>(loader_.get());
    if (loader && !loader->policyGranted()) {
        // Refused as an event, not an error.
        if (auto* c = dynamic_cast<player::PlayerQvmCore*>(core())) {
            String* args[3] = {get_loaderURL(), get_url(), c->kstr_empty};
            for (String*& arg : args)
                if (!arg) arg = c->kstr_empty;
            SecurityErrorEventArgs event;
            event.type = c->constant(kEventSecurityError);
            event.text = c->formatErrorMessage(kBytesAccessError, args, 3);
            event.errorID = kBytesAccessError;
            dispatchTypedEvent(this, event);
        }
        return nullptr;
    }
    Toplevel* t = toplevel();
    auto* bytes = static_cast<ByteArrayObject*>(
        t->builtinClasses()->classAt(Toplevel::kClassByteArray)->constructNoArgs());
    const uint8_t* data = file->reader().data();
    if (data && file->dataLimit() > 0) bytes->byteArray().write(data, uint32_t(file->dataLimit()));
    bytes->byteArray().setPosition(0);
    return bytes;
}

Atom LoaderInfoObject::_getArgs() {
    player::ScriptPlayer* root = player::currentScriptPlayer(toplevel());
    const int rootVersion = root ? root->contentVersion() : 0;
    if (contextParameters_ && rootVersion >= player::contentversion::kLoaderContextParameters)
        return contextParameters_->atom();
    if (player::ScriptPlayer* file = contentFile())
        if (void* parameters = file->parametersObject())
            return static_cast<ScriptObject*>(parameters)->atom();
    return undefinedAtom;
}

// ---- Sandbox bridges

Atom LoaderInfoObject::bridgeAnswer(ScriptObject* bridge, player::SecurityContext* owner) {
    if (!bridge) return nullObjectAtom;
    if (callerContext() == owner) return bridge->atom();
    auto* context = dynamic_cast<player::PlayerCodeContext*>(core()->currentCodeContext());
    Toplevel* caller = context && context->domainEnv ? context->domainEnv->toplevel() : nullptr;
    return player::SandboxBridgeObject::bridgeFor(caller ? caller : toplevel(), bridge);
}

ScriptObject* LoaderInfoObject::bridgeValue(Atom door) {
    if (atomIsNull(door) || atomIsUndefined(door)) return nullptr;
    if (!atomIsObject(door))
        toplevel()->raiseOfClassIndex(Toplevel::kClassArgumentError, kInvalidParameterError);
    return QvmCore::atomToScriptObject(door);
}

void LoaderInfoObject::raiseBridgeRefused(const char* property) {
    QvmCore* c = core();
    toplevel()->raiseOfClassIndex(Toplevel::kClassSecurityError, kBridgeRefusedError,
                                  contextUrl(c, callerContext()) ? contextUrl(c, callerContext())
                                                                 : c->kstr_empty,
                                  c->internStaticLatin1(property));
}

void LoaderInfoObject::set_parentSandboxBridge(Atom door) {
    player::SecurityContext* caller = callerContext();
    auto* loader = dynamic_cast<DisplayObject*>(loader_.get());
    player::SecurityContext* loading = loader ? loader->creatorContext() : nullptr;
    if (!caller || !loading || !player::SecurityContext::canAccess(caller, loading, 1))
        raiseBridgeRefused("parentSandboxBridge");
    parentBridge_ = bridgeValue(door);
    parentBridgeOwner_ = caller;
}

void LoaderInfoObject::set_childSandboxBridge(Atom door) {
    player::SecurityContext* caller = callerContext();
    auto* content = dynamic_cast<DisplayObject*>(content_.get());
    auto* loader = dynamic_cast<LoaderObject*>(loader_.get());
    DisplayObject* shown = loader ? loader->currentContent() : nullptr;
    const auto mayAccess = [&](DisplayObject* object) {
        player::SecurityContext* owner = object ? object->creatorContext() : nullptr;
        return caller && owner && player::SecurityContext::canAccess(caller, owner, 1);
    };
    if (!mayAccess(content) && !mayAccess(shown)) raiseBridgeRefused("childSandboxBridge");
    childBridge_ = bridgeValue(door);
    childBridgeOwner_ = caller;
}

} // namespace qvmplus
