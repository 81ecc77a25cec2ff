// The native half of vantel.external:ExtensionContext: the bridge between
// script code and the native functions one loaded extension hands a
// context. Creating a context runs the extension's context initializer;
// a call looks its function up by name and calls it inside a call scope
// that keeps every value handed to native code (and every one it makes)
// valid until the call returns, then checks what native code returned and
// left acquired; disposing runs the context finalizer once. Native code
// holds an ExtensionNativeContext, which it may test and post status
// events through from any thread; the process-wide table of live handles
// tells it whether the context is still undisposed.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class NativeExtension;
}

namespace qvmplus {

class ArrayObject;
class BitmapDataObject;
class ByteArrayObject;
class ExtensionNativeContext;

class ExtensionContextObject : public EventDispatcherObject {
public:
    ExtensionContextObject(VTable* ivtable, ScriptObject* delegate);
    // A context collected undisposed has its finalizer run later on the
    // main thread, never from inside the collector.
    ~ExtensionContextObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    Atom _call(String* name, ArrayObject* arguments);
    void dispose();
    bool _disposed() const { return disposed_; }

#define THIN_VALUE(member, constant, field)                                                                  \
    Atom get##member() const {                                                                               \
        return field.get();                                                                                  \
    }                                                                                                        \
    void set##member(Atom value) {                                                                           \
        field = value;                                                                                       \
    }
#define THIN_ROW_ExtensionContext(member, kind, constant, operation) THIN_##kind(member, constant, operation)
#include "api/ThinAccessors.def"
#undef THIN_VALUE

    // ---- Creation (the class's native)
    void create(player::NativeExtension* extension, String* contextType);

    // ---- The C interface, during a call
    // The context whose call scope is innermost on this thread, or null.
    static ExtensionContextObject* current();
    bool holdsHandle(Atom value) const;
    void admitHandle(Atom value);
    // A buffer of the innermost call frame holding text.
    const std::string& keepText(std::string text);
    void acquireByteArray(ByteArrayObject* bytes) {
        acquiredByteArrays_.push_back(bytes);
    }
    bool releaseByteArray(ByteArrayObject* bytes);
    void acquireBitmap(BitmapDataObject* bitmap) {
        acquiredBitmaps_.push_back(bitmap);
    }
    bool releaseBitmap(BitmapDataObject* bitmap);
    ExtensionNativeContext* nativeContext() const {
        return native_;
    }
    // The handle was deleted (the player went).
    void nativeGone() {
        native_ = nullptr;
    }

    // ---- A status event posted by native code (main thread)
    void statusPosted(const std::string& code, const std::string& level);

private:
    struct FunctionRecord {
        void* function;
        void* data;
    };

    void enterCall();
    // strict: 3503 when bitmaps had to be released or byte arrays are
    // still acquired.
    void leaveCall(bool strict);
    void admitArgument(Atom value);
    bool isValidReturn(Atom value) const;
    void registerFunction(String* name, void* function, void* data);
    bool playerUsable() const;

    player::NativeExtension* extension_ = nullptr;
    bool creating_ = false;
    bool disposed_ = false;
    HXgc::GCAtomSlot quillonData_;
    std::unordered_map<String*, FunctionRecord> functions_;
    int32_t callDepth_ = 0;
    std::vector<Atom> callHandles_;
    ExtensionNativeContext* native_ = nullptr;
    std::vector<std::vector<std::string>> callFrames_;
    std::vector<BitmapDataObject*> acquiredBitmaps_;
    std::vector<ByteArrayObject*> acquiredByteArrays_;
};

class ExtensionContextClass : public ClassClosure {
public:
    explicit ExtensionContextClass(VTable* cvtable)
        : ClassClosure(cvtable, ExtensionContextObject::createFor) {}

    // A new context of the extension, or null when no extension has the id
    // or its initialisation failed.
    ScriptObject* _createExtensionContext(String* extensionId, String* contextType);
    // 2007 for a null id, 1508 for one no extension has.
    String* _getExtensionDirectory(String* extensionId);
};

} // namespace qvmplus
