// The native half of vantel.display:LoaderInfo: what is known of one loaded
// piece of content (the application's root file, or what a Loader loads)
// and the target of its load's events. The content file is followed through
// its counted handle while it lives; once it is gone the content stands in
// for it. The properties about the content answer once the information is
// ready (2099 before), the content-file ones only for content files (2098).
#pragma once

#include <cstdint>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "player/core/PlayerConstants.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class ScriptPlayer;
class ScriptPlayerHandle;
class SecurityContext;
} // namespace player

namespace qvmplus {

class ApplicationDomainObject;
class ByteArrayObject;
class DisplayObject;
class LoaderObject;
class String;

class LoaderInfoObject : public EventDispatcherObject {
public:
    static constexpr int32_t kNotReadyError = 2099;
    static constexpr int32_t kNotContentFileError = 2098;
    static constexpr int32_t kDomainAccessError = 2119;
    // The player's constant strings of the load's events.
    enum LoadEvent : int32_t {
        kEventComplete = player::playerConstant("complete"),
        kEventInit = player::playerConstant("init"),
        kEventIOError = player::playerConstant("ioError"),
        kEventProgress = player::playerConstant("progress"),
        kEventSecurityError = player::playerConstant("securityError"),
        kEventUnload = player::playerConstant("unload"),
        kEventOpen = player::playerConstant("open"),
        kEventHttpStatus = player::playerConstant("httpStatus"),
        kEventAsyncError = player::playerConstant("asyncError"),
    };

    LoaderInfoObject(VTable* ivtable, ScriptObject* delegate) : EventDispatcherObject(ivtable, delegate) {}
    ~LoaderInfoObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // A new information object of the player library of toplevel.
    static LoaderInfoObject* create(Toplevel* toplevel);

    // Binds the information to a load: the content file's handle (may be
    // null), the loader (null for the root content), the content and the
    // domain; clears the uncaught-error dispatcher. When ready, the
    // information is filled from the file at once.
    void attach(player::ScriptPlayer* file, LoaderObject* loader, DisplayObject* content,
                ApplicationDomainObject* domain, bool ready);
    void attachFile(player::ScriptPlayer* file);
    // Forgets what a load told it, for the next one.
    void reset();
    // The content is ready: fill in what the file says and send "init"
    // (then "complete" when the root content has already arrived whole).
    void markReady();
    // The root content arrived whole: "complete" once, after "init" (at
    // once when ready, else when it becomes ready).
    void markLoaded();
    bool ready() const { return ready_; }
    void setContent(DisplayObject* content);
    void setApplicationDomain(ApplicationDomainObject* domain);
    ApplicationDomainObject* applicationDomain() const { return domain_.get(); }
    void setContextParameters(ScriptObject* parameters);
    // The live content file, null once it is gone (the content then stands
    // in for it).
    player::ScriptPlayer* contentFile();

    // Events of the load on this object.
    void dispatchLoadEvent(int32_t constant);
    void dispatchProgress(uint32_t loaded, uint32_t total);
    void dispatchIOError(int32_t errorId, String* text);

    // ---- Natives
    static ScriptObject* getLoaderInfoByDefinition(Atom object);
    String* get_loaderURL();
    String* get_url();
    bool get_isURLInaccessible();
    uint32_t get_bytesLoaded();
    uint32_t get_bytesTotal();
    ApplicationDomainObject* get_applicationDomain();
    uint32_t get_qvfVersion();
    uint32_t get_quillonVersion();
    double get_frameRate();
    int32_t get_width();
    int32_t get_height();
    String* get_contentType();
    ScriptObject* get_sharedEvents() { return sharedEvents_.get(); }
    bool get_sameDomain();
    bool get_childAllowsParent();
    bool get_parentAllowsChild();
    ScriptObject* get_loader();
    ScriptObject* get_content();
    ByteArrayObject* get_bytes();
    Atom _getArgs();
    ScriptObject* _getUncaughtErrorEvents() { return uncaughtErrorEvents_.get(); }
    void _setUncaughtErrorEvents(ScriptObject* value) { uncaughtErrorEvents_ = value; }
    // The objects the two sides of a load expose to each other: to code of
    // the context that set one the object itself, to other code a bridge.
    Atom get_parentSandboxBridge() { return bridgeAnswer(parentBridge_.get(), parentBridgeOwner_); }
    void set_parentSandboxBridge(Atom door);
    Atom get_childSandboxBridge() { return bridgeAnswer(childBridge_.get(), childBridgeOwner_); }
    void set_childSandboxBridge(Atom door);

private:
    Atom bridgeAnswer(ScriptObject* bridge, player::SecurityContext* owner);
    // The object a bridge setter stores (2004 for what is no object).
    ScriptObject* bridgeValue(Atom door);
    [[noreturn]] void raiseBridgeRefused(const char* property);
    void requireReady();
    void requireContentFile();
    void fill(player::ScriptPlayer* file);
    // The context of the code that loaded the content and that of the
    // content itself (the caller's, for the root content).
    player::SecurityContext* loadingContext();
    player::SecurityContext* loadedContext();
    player::SecurityContext* callerContext();
    // The security error of the caller's verdict toward target, unless it
    // is allowed (name: the property).
    void checkCallerAccess(player::SecurityContext* target, const char* name);
    void releaseFile();

    player::ScriptPlayerHandle* handle_ = nullptr;
    HXgc::GCRCMember<ScriptObject> loader_;
    HXgc::GCRCMember<ScriptObject> content_;
    HXgc::GCRCMember<ApplicationDomainObject> domain_;
    HXgc::GCRCMember<ScriptObject> sharedEvents_;
    HXgc::GCRCMember<ScriptObject> uncaughtErrorEvents_;
    HXgc::GCRCMember<ScriptObject> contextParameters_;
    HXgc::GCRCMember<ScriptObject> parentBridge_;
    HXgc::GCRCMember<ScriptObject> childBridge_;
    player::SecurityContext* parentBridgeOwner_ = nullptr;
    player::SecurityContext* childBridgeOwner_ = nullptr;
    double width_ = 0;
    double height_ = 0;
    double frameRate_ = 0;
    uint32_t qvfVersion_ = 0;
    uint32_t quillonVersion_ = 0;
    // The file's data kind when filled, 0 before.
    int32_t contentKind_ = 0;
    bool ready_ = false;
    bool completeSent_ = false;
    bool isQvf_ = false;
    bool constructed_ = false;
};

class LoaderInfoClass : public ClassClosure {
public:
    explicit LoaderInfoClass(VTable* cvtable) : ClassClosure(cvtable, LoaderInfoObject::createFor) {
        makePlainPrototype();
    }
    ScriptObject* getLoaderInfoByDefinition(Atom object) {
        return LoaderInfoObject::getLoaderInfoByDefinition(object);
    }
};

} // namespace qvmplus
