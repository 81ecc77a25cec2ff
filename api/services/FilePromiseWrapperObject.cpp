#include "api/services/FilePromiseWrapperObject.h"

#include <utility>

#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"

namespace qvmplus {

namespace {

FilePromiseWrapperObject::Observer& observer() {
    static FilePromiseWrapperObject::Observer o;
    return o;
}

void tell(FilePromiseWrapperObject* wrapper, const std::string& line) {
    if (observer()) observer()(wrapper, line);
}

std::string textOf(String* s) {
    return s ? std::string(UTF8StringCopy(s).c_str()) : std::string("null");
}

} // namespace

ScriptObject* FilePromiseWrapperObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(FilePromiseWrapperObject)))
        FilePromiseWrapperObject(cls->ivtable(), cls->prototype());
}

bool FilePromiseWrapperObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = ScriptObject::gcTrace(gc, cursor);
    if (cursor == 0)
        for (auto& entry : entries_) entry.trace(gc);
    return more;
}

void FilePromiseWrapperObject::setObserver(Observer o) {
    observer() = std::move(o);
}

void FilePromiseWrapperObject::nativeInitMethodClosures(ScriptObject* open, ScriptObject* close,
                                                        ScriptObject* reportError, ScriptObject* relativePath,
                                                        ScriptObject* isAsync) {
    ScriptObject* given[5] = {open, close, reportError, relativePath, isAsync};
    int count = 0;
    for (int i = 0; i < 5; ++i) {
        entries_[i] = given[i];
        count += given[i] ? 1 : 0;
    }
    tell(this, "init " + std::to_string(count));
}

void FilePromiseWrapperObject::nativeOnDataSourceEvent(String* type) {
    tell(this, "event " + textOf(type));
}

void FilePromiseWrapperObject::nativeOnDataSourceProgress(int32_t bytesLoaded, int32_t bytesTotal) {
    tell(this, "progress " + std::to_string(bytesLoaded) + " " + std::to_string(bytesTotal));
}

void FilePromiseWrapperObject::nativeOnDataSourceIOError(String* text, int32_t errorID, ScriptObject*) {
    tell(this, "ioError " + textOf(text) + " " + std::to_string(errorID));
}

void FilePromiseWrapperObject::nativeOnDataSourceSecurityError(String* text, int32_t errorID, ScriptObject*) {
    tell(this, "securityError " + textOf(text) + " " + std::to_string(errorID));
}

void FilePromiseWrapperObject::nativeOnHTTPStatus(int32_t status, ScriptObject*) {
    tell(this, "httpStatus " + std::to_string(status));
}

} // namespace qvmplus
