#include "api/media/MediaPromiseObject.h"

#include "player/core/PlayerQvmCore.h"
#include "player/media/MediaBuffer.h"
#include "vm/core/ScriptException.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

ScriptObject* MediaPromiseObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(MediaPromiseObject)))
        MediaPromiseObject(cls->ivtable(), cls->prototype());
}

bool MediaPromiseObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) stream_.trace(gc);
    return more;
}

void MediaPromiseObject::setMedia(std::string relativePath, std::string mediaType, std::string uri,
                                  InputMediaStreamObject* stream) {
    relativePath_ = std::move(relativePath);
    mediaType_ = std::move(mediaType);
    uri_ = std::move(uri);
    stream_ = stream;
}

namespace {

std::string textOf(String* s) {
    return s ? std::string(UTF8StringCopy(s).c_str()) : std::string();
}

} // namespace

void MediaPromiseObject::setPromisedFile(String* uri, String* mediaType, String* relativePath) {
    setMedia(textOf(relativePath), textOf(mediaType), textOf(uri), nullptr);
}

void MediaPromiseObject::setPromisedStream(ScriptObject* stream, String* mediaType) {
    setMedia("", textOf(mediaType), "", dynamic_cast<InputMediaStreamObject*>(stream));
}

namespace {

String* storedString(QvmCore* core, const std::string& text) {
    return text.empty() ? nullptr : core->internFromUTF8(text.data(), int32_t(text.size()));
}

} // namespace

String* MediaPromiseObject::get_relativePath() {
    return storedString(core(), relativePath_);
}

String* MediaPromiseObject::get_mediaType() {
    return storedString(core(), mediaType_);
}

String* MediaPromiseObject::getURI() {
    return storedString(core(), uri_);
}

ScriptObject* constructPlayerObject(EventDispatcherObject* near, const char* className) {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(near->core());
    if (!core) return nullptr;
    ClassClosure* cls = core->playerClass(near->toplevel(), className);
    if (!cls) return nullptr;
    TryFrame frame(core);
    try {
        Atom argv[1] = {nullObjectAtom};
        return QvmCore::atomToScriptObject(cls->construct(0, argv));
    } catch (const ScriptThrow& thrown) {
        frame.resumeAfterThrow();
        core->reportUncaughtErrorFor(thrown.exception, near);
        return nullptr;
    }
}

InputMediaStreamObject* newMediaStream(EventDispatcherObject* near,
                                       std::unique_ptr<player::MediaDataSource> source) {
    auto* stream =
        dynamic_cast<InputMediaStreamObject*>(constructPlayerObject(near, "vantel.media:InputMediaStream"));
    if (stream && !stream->attachMediaSource(std::move(source))) return nullptr;
    return stream;
}

} // namespace qvmplus
