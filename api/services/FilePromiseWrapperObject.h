// The native half of the clipboard's wrapper of a file promise. This device
// writes no promised files: the wrapper keeps the five entry points it is
// given and does nothing with what the data source reports, beyond telling
// the observer a test may install.
#pragma once

#include <functional>
#include <string>

#include "gc/GCMember.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace qvmplus {

class String;

class FilePromiseWrapperObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // Hears each native call as one line ("init 5", "event open",
    // "progress 1 0", "ioError TEXT 2032", ...) with its wrapper; none by
    // default.
    using Observer = std::function<void(FilePromiseWrapperObject*, const std::string&)>;
    static void setObserver(Observer observer);

    void nativeInitMethodClosures(ScriptObject* open, ScriptObject* close, ScriptObject* reportError,
                                  ScriptObject* relativePath, ScriptObject* isAsync);
    void nativeOnDataSourceEvent(String* type);
    void nativeOnDataSourceProgress(int32_t bytesLoaded, int32_t bytesTotal);
    void nativeOnDataSourceIOError(String* text, int32_t errorID, ScriptObject* event);
    void nativeOnDataSourceSecurityError(String* text, int32_t errorID, ScriptObject* event);
    void nativeOnHTTPStatus(int32_t status, ScriptObject* event);

    // The bound entry points, in the order given: open, close, reportError,
    // relativePath, isAsync.
    ScriptObject* entryPoint(int index) const {
        return index >= 0 && index < 5 ? entries_[index].get() : nullptr;
    }

private:
    HXgc::GCRCMember<ScriptObject> entries_[5];
};

class FilePromiseWrapperClass : public ClassClosure {
public:
    explicit FilePromiseWrapperClass(VTable* cvtable)
        : ClassClosure(cvtable, FilePromiseWrapperObject::createFor) {}
};

} // namespace qvmplus
