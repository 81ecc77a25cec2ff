#include "api/services/ExtensionContextObject.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "api/display/BitmapDataObject.h"
#include "api/services/ExtensionInterface.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventBuilders.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/ReportingUncaught.h"
#include "player/foundation/NativeExtension.h"
#include "player/foundation/NetworkASync.h"
#include "player/foundation/NetworkASyncMessageImpl.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

constexpr int32_t kNoSuchFunctionError = 3500;
constexpr int32_t kDisposedError = 3501;
constexpr int32_t kInvalidReturnError = 3502;
constexpr int32_t kInvalidStateError = 3503;

player::PlayerQvmCore* extensionCoreOf(ScriptObject* object) {
    return dynamic_cast<player::PlayerQvmCore*>(object->core());
}

// The handles of undisposed contexts, which native code may test from any
// thread. Posting holds the lock too, so a handle is never deleted while a
// thread posts through it.
std::mutex& liveLock() {
    static std::mutex lock;
    return lock;
}
std::unordered_set<const void*>& liveContexts() {
    static std::unordered_set<const void*> table;
    return table;
}

// The contexts whose call scope is open on this thread, innermost last.
thread_local std::vector<ExtensionContextObject*> callStack;

// Integers, booleans, undefined and the null of every kind pass as they
// are; everything else is a handle.
bool isPrimitive(Atom value) {
    return (value & ~Atom(7)) == 0 || atomIsIntptr(value) || atomIsBoolean(value) || atomIsUndefined(value);
}

} // namespace

// The handle native code holds for a context. It lives until the context is
// disposed (or its deferred finalization ran), and the manager deletes it
// once cancelled.
class ExtensionNativeContext : public player::NetworkASync {
public:
    ExtensionNativeContext(player::CorePlayer* player, ExtensionContextObject* owner)
        : NetworkASync(player->async().asyncManager(), &player->async()), owner_(owner) {
        std::lock_guard<std::mutex> hold(liveLock());
        liveContexts().insert(this);
    }
    // Deleted by the manager once cancelled (also when the player goes with
    // the context still undisposed): the context learns its handle is gone.
    ~ExtensionNativeContext() override {
        forget();
        if (owner_) owner_->nativeGone();
    }

    // Disposed: out of the live table and cancelled; nothing it posts is
    // delivered any more.
    void retire() {
        forget();
        owner_ = nullptr;
        cancel();
    }
    ExtensionContextObject* owner() const { return owner_; }
    void ownerGone() { owner_ = nullptr; }

    // From any thread.
    bool post(player::NetworkASyncMessageImpl* message) {
        std::lock_guard<std::mutex> hold(liveLock());
        if (!liveContexts().count(this)) {
            message->release();
            return false;
        }
        postCompletion(message);
        return true;
    }

private:
    void forget() {
        std::lock_guard<std::mutex> hold(liveLock());
        liveContexts().erase(this);
    }

    ExtensionContextObject* owner_;
};

namespace {

class StatusMessage : public player::NetworkASyncMessageImpl {
public:
    StatusMessage(std::string code, std::string level) : code_(std::move(code)), level_(std::move(level)) {}
    void deliver(player::NetworkASync* target) override {
        if (ExtensionContextObject* owner = static_cast<ExtensionNativeContext*>(target)->owner())
            owner->statusPosted(code_, level_);
    }

private:
    std::string code_;
    std::string level_;
};

// The finalizer of a context that was collected undisposed, run on the
// main thread after the collection.
class DeferredFinalization : public player::NetworkASyncMessageImpl {
public:
    explicit DeferredFinalization(player::NativeExtension* extension) : extension_(extension) {}
    void deliver(player::NetworkASync* target) override {
        auto* native = static_cast<ExtensionNativeContext*>(target);
        if (extension_->isInitialized()) extension_->finalizeContext(native);
        native->retire();
    }

private:
    player::NativeExtension* extension_;
};

} // namespace

// ---- The class

ScriptObject* ExtensionContextClass::_createExtensionContext(String* extensionId, String* contextType) {
    player::PlayerQvmCore* core = extensionCoreOf(this);
    player::CorePlayer* player = core ? core->player() : nullptr;
    if (!player || !extensionId) return nullptr;
    player::NativeExtension* extension =
        player::findNativeExtension(player->globals(), UTF8StringCopy(extensionId).c_str());
    if (!extension || !extension->ensureInitialized()) return nullptr;
    auto* context = static_cast<ExtensionContextObject*>(constructNoArgs());
    context->create(extension, contextType);
    return context;
}

String* ExtensionContextClass::_getExtensionDirectory(String* extensionId) {
    if (!extensionId) toplevel()->raiseNullArgumentError("extensionID");
    player::PlayerQvmCore* core = extensionCoreOf(this);
    player::CorePlayer* player = core ? core->player() : nullptr;
    player::NativeExtension* extension =
        player ? player::findNativeExtension(player->globals(), UTF8StringCopy(extensionId).c_str())
               : nullptr;
    if (!extension) toplevel()->raiseArgumentErrorNamed(kInvalidArgumentValueError, "extensionID");
    const char* folder = extension->folderText();
    return this->core()->stringFromUTF8(folder, int32_t(std::strlen(folder)));
}

// ---- The instance

ExtensionContextObject::ExtensionContextObject(VTable* ivtable, ScriptObject* delegate)
    : EventDispatcherObject(ivtable, delegate) {}

ExtensionContextObject::~ExtensionContextObject() {
    // Inside the collector no native code runs and nothing managed is made:
    // the finalizer of an undisposed context is posted to run afterwards.
    if (ExtensionNativeContext* native = native_) {
        const bool finalizeLater = !disposed_ && extension_ && extension_->isInitialized() && playerUsable();
        native_ = nullptr;
        native->ownerGone();
        if (finalizeLater)
            native->postCompletion(new DeferredFinalization(extension_));
        else
            native->retire();
    }
    disposed_ = true;
    functions_.clear();
    callHandles_.clear();
    callFrames_.clear();
    acquiredBitmaps_.clear();
    acquiredByteArrays_.clear();
}

ScriptObject* ExtensionContextObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(ExtensionContextObject)))
        ExtensionContextObject(cls->ivtable(), cls->prototype());
}

bool ExtensionContextObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) {
        quillonData_.trace(gc);
        for (Atom handle : callHandles_) gc->traceAtom(handle);
        for (const auto& entry : functions_) gc->tracePointer(entry.first);
        for (ByteArrayObject* bytes : acquiredByteArrays_) gc->tracePointer(bytes);
        for (BitmapDataObject* bitmap : acquiredBitmaps_) gc->tracePointer(bitmap);
    }
    return more;
}

bool ExtensionContextObject::playerUsable() const {
    // The handle is cancelled once the player closes or goes.
    return native_ && !native_->isCancelled() && native_->player();
}

void ExtensionContextObject::create(player::NativeExtension* extension, String* contextType) {
    creating_ = true;
    extension_ = extension;
    player::PlayerQvmCore* core = extensionCoreOf(this);
    native_ = new ExtensionNativeContext(core->player(), this);
    uint32_t count = 0;
    const player::NativeFunctionEntry* functions = nullptr;
    const std::string type = contextType ? std::string(UTF8StringCopy(contextType).c_str()) : std::string();
    enterCall();
    extension_->initializeContext(type.c_str(), native_, &count, &functions);
    leaveCall(false);
    for (uint32_t i = 0; i < count && functions; ++i) {
        const char* name = functions[i].name ? functions[i].name : "";
        registerFunction(
            this->core()->internStringObject(this->core()->stringFromUTF8(name, int32_t(std::strlen(name)))),
            functions[i].function, functions[i].functionData);
    }
    creating_ = false;
}

void ExtensionContextObject::registerFunction(String* name, void* function, void* data) {
    // The first registration of a name wins.
    functions_.emplace(name, FunctionRecord{function, data});
}

ExtensionContextObject* ExtensionContextObject::current() {
    return callStack.empty() ? nullptr : callStack.back();
}

void ExtensionContextObject::enterCall() {
    if (callDepth_ == 0) callHandles_.clear();
    ++callDepth_;
    callFrames_.emplace_back();
    callStack.push_back(this);
}

void ExtensionContextObject::leaveCall(bool strict) {
    if (--callDepth_ == 0) callHandles_.clear();
    callFrames_.pop_back();
    const bool bitmapsLeft = !acquiredBitmaps_.empty();
    for (BitmapDataObject* bitmap : acquiredBitmaps_) bitmap->unlock(nullptr);
    acquiredBitmaps_.clear();
    if (!callStack.empty()) callStack.pop_back();
    if (strict && (bitmapsLeft || !acquiredByteArrays_.empty()))
        toplevel()->raiseIllegalOperationError(kInvalidStateError);
}

void ExtensionContextObject::admitArgument(Atom value) {
    if (!isPrimitive(value)) admitHandle(value);
}

void ExtensionContextObject::admitHandle(Atom value) {
    if (!holdsHandle(value)) callHandles_.push_back(value);
}

bool ExtensionContextObject::holdsHandle(Atom value) const {
    return std::find(callHandles_.begin(), callHandles_.end(), value) != callHandles_.end();
}

bool ExtensionContextObject::isValidReturn(Atom value) const {
    return isPrimitive(value) || holdsHandle(value);
}

const std::string& ExtensionContextObject::keepText(std::string text) {
    if (callFrames_.empty()) callFrames_.emplace_back();
    callFrames_.back().push_back(std::move(text));
    return callFrames_.back().back();
}

bool ExtensionContextObject::releaseByteArray(ByteArrayObject* bytes) {
    auto at = std::find(acquiredByteArrays_.begin(), acquiredByteArrays_.end(), bytes);
    if (at == acquiredByteArrays_.end()) return false;
    acquiredByteArrays_.erase(at);
    return true;
}

bool ExtensionContextObject::releaseBitmap(BitmapDataObject* bitmap) {
    auto at = std::find(acquiredBitmaps_.begin(), acquiredBitmaps_.end(), bitmap);
    if (at == acquiredBitmaps_.end()) return false;
    acquiredBitmaps_.erase(at);
    bitmap->unlock(nullptr);
    return true;
}

Atom ExtensionContextObject::_call(String* name, ArrayObject* arguments) {
    Toplevel* t = toplevel();
    if (disposed_) t->raiseIllegalOperationError(kDisposedError);
    String* interned = name ? core()->internStringObject(name) : nullptr;
    auto found = interned ? functions_.find(interned) : functions_.end();
    if (found == functions_.end()) t->raiseArgumentError1(kNoSuchFunctionError, name);
    const FunctionRecord record = found->second;
    enterCall();
    std::vector<NNEObject> words;
    try {
        const uint32_t n = arguments ? arguments->getLength() : 0;
        for (uint32_t i = 0; i < n; ++i) {
            const Atom value = arguments->getPropertyByIndex(i);
            admitArgument(value);
            words.push_back((value & ~Atom(7)) == 0 ? 0 : value);
        }
    } catch (...) {
        leaveCall(false);
        throw;
    }
    const NNEObject result = reinterpret_cast<NNEFunction>(record.function)(
        native_, record.data, uint32_t(words.size()), words.empty() ? nullptr : words.data());
    if (result == 0) {
        leaveCall(true);
        return nullObjectAtom;
    }
    const bool valid = isValidReturn(result);
    leaveCall(true);
    if (!valid) t->raiseIllegalOperationError(kInvalidReturnError);
    return result;
}

void ExtensionContextObject::dispose() {
    if (disposed_) return;
    if (extension_ && extension_->isInitialized() && playerUsable()) {
        enterCall();
        extension_->finalizeContext(native_);
        leaveCall(false);
    }
    if (ExtensionNativeContext* native = native_) {
        native_ = nullptr;
        native->retire();
    }
    disposed_ = true;
}

void ExtensionContextObject::statusPosted(const std::string& code, const std::string& level) {
    runReportingUncaught(this, [&](player::PlayerQvmCore* core) {
        dispatchStatusEvent(this, core->internStaticLatin1("status"), false, false,
                            core->stringFromUTF8(code.data(), int32_t(code.size())),
                            core->stringFromUTF8(level.data(), int32_t(level.size())));
    });
}

} // namespace qvmplus

// ---- The C interface

using qvmplus::Atom;
using qvmplus::ExtensionContextObject;

namespace {

ExtensionContextObject* callingContext() {
    return ExtensionContextObject::current();
}

// A value native code names: one handed to it or made by it in a call that
// is still open.
bool knownValue(ExtensionContextObject* context, NNEObject value) {
    return value != 0 && context->holdsHandle(Atom(value));
}

} // namespace

extern "C" {

int32_t nneGetInt32(NNEObject value, int32_t* out) {
    if (!out) return NNE_INVALID_ARGUMENT;
    if (!qvmplus::atomIsIntptr(Atom(value))) return NNE_TYPE_MISMATCH;
    *out = int32_t(intptr_t(value) >> 3);
    return NNE_OK;
}

int32_t nneNewInt32(int32_t value, NNEObject* out) {
    ExtensionContextObject* context = callingContext();
    if (!context) return NNE_NO_CALL;
    if (!out) return NNE_INVALID_ARGUMENT;
    const Atom made = context->core()->intToAtom(value);
    if (!qvmplus::atomIsIntptr(made)) context->admitHandle(made);
    *out = made;
    return NNE_OK;
}

int32_t nneGetText(NNEObject value, uint32_t* length, const uint8_t** text) {
    ExtensionContextObject* context = callingContext();
    if (!context) return NNE_NO_CALL;
    if (!length || !text) return NNE_INVALID_ARGUMENT;
    if (!knownValue(context, value)) return NNE_INVALID_OBJECT;
    if (!qvmplus::atomIsString(Atom(value))) return NNE_TYPE_MISMATCH;
    auto* string = static_cast<qvmplus::String*>(qvmplus::atomPtr(Atom(value)));
    const std::string& kept = context->keepText(qvmplus::UTF8StringCopy(string).c_str());
    *length = uint32_t(kept.size());
    *text = reinterpret_cast<const uint8_t*>(kept.c_str());
    return NNE_OK;
}

int32_t nneNewText(uint32_t length, const uint8_t* text, NNEObject* out) {
    ExtensionContextObject* context = callingContext();
    if (!context) return NNE_NO_CALL;
    if (!out || (!text && length)) return NNE_INVALID_ARGUMENT;
    qvmplus::String* made =
        context->core()->stringFromUTF8(reinterpret_cast<const char*>(text), int32_t(length));
    const Atom atom = made->atom();
    context->admitHandle(atom);
    *out = atom;
    return NNE_OK;
}

int32_t nneAcquireByteArray(NNEObject value, uint32_t* length, uint8_t** bytes) {
    ExtensionContextObject* context = callingContext();
    if (!context) return NNE_NO_CALL;
    if (!length || !bytes) return NNE_INVALID_ARGUMENT;
    if (!knownValue(context, value) || !qvmplus::atomIsObject(Atom(value))) return NNE_INVALID_OBJECT;
    auto* object = dynamic_cast<qvmplus::ByteArrayObject*>(qvmplus::QvmCore::atomToScriptObject(Atom(value)));
    if (!object) return NNE_TYPE_MISMATCH;
    context->acquireByteArray(object);
    *length = object->byteArray().getLength();
    *bytes = object->byteArray().data();
    return NNE_OK;
}

int32_t nneReleaseByteArray(NNEObject value) {
    ExtensionContextObject* context = callingContext();
    if (!context) return NNE_NO_CALL;
    auto* object =
        qvmplus::atomIsObject(Atom(value))
            ? dynamic_cast<qvmplus::ByteArrayObject*>(qvmplus::QvmCore::atomToScriptObject(Atom(value)))
            : nullptr;
    return object && context->releaseByteArray(object) ? NNE_OK : NNE_ILLEGAL_STATE;
}

int32_t nneAcquireBitmap(NNEObject value, uint32_t* width, uint32_t* height) {
    ExtensionContextObject* context = callingContext();
    if (!context) return NNE_NO_CALL;
    if (!width || !height) return NNE_INVALID_ARGUMENT;
    if (!knownValue(context, value) || !qvmplus::atomIsObject(Atom(value))) return NNE_INVALID_OBJECT;
    auto* bitmap =
        dynamic_cast<qvmplus::BitmapDataObject*>(qvmplus::QvmCore::atomToScriptObject(Atom(value)));
    if (!bitmap) return NNE_TYPE_MISMATCH;
    bitmap->lock();
    context->acquireBitmap(bitmap);
    *width = uint32_t(bitmap->get_width());
    *height = uint32_t(bitmap->get_height());
    return NNE_OK;
}

int32_t nneReleaseBitmap(NNEObject value) {
    ExtensionContextObject* context = callingContext();
    if (!context) return NNE_NO_CALL;
    auto* bitmap =
        qvmplus::atomIsObject(Atom(value))
            ? dynamic_cast<qvmplus::BitmapDataObject*>(qvmplus::QvmCore::atomToScriptObject(Atom(value)))
            : nullptr;
    return bitmap && context->releaseBitmap(bitmap) ? NNE_OK : NNE_ILLEGAL_STATE;
}

int32_t nnePostStatusEvent(NNEContext context, const uint8_t* code, const uint8_t* level) {
    if (!context || !code || !level) return NNE_INVALID_ARGUMENT;
    auto* native = static_cast<qvmplus::ExtensionNativeContext*>(context);
    {
        std::lock_guard<std::mutex> hold(qvmplus::liveLock());
        if (!qvmplus::liveContexts().count(native)) return NNE_ILLEGAL_STATE;
    }
    return native->post(new qvmplus::StatusMessage(reinterpret_cast<const char*>(code),
                                                   reinterpret_cast<const char*>(level)))
               ? NNE_OK
               : NNE_ILLEGAL_STATE;
}

int32_t nneIsLiveContext(NNEContext context) {
    std::lock_guard<std::mutex> hold(qvmplus::liveLock());
    return qvmplus::liveContexts().count(context) ? 1 : 0;
}
}
