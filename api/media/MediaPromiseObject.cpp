#include "api/media/MediaPromiseObject.h"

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

String* MediaPromiseObject::get_relativePath() {
    return core()->internFromUTF8(relativePath_.data(), int32_t(relativePath_.size()));
}

String* MediaPromiseObject::get_mediaType() {
    return core()->internFromUTF8(mediaType_.data(), int32_t(mediaType_.size()));
}

String* MediaPromiseObject::getURI() {
    return core()->internFromUTF8(uri_.data(), int32_t(uri_.size()));
}

} // namespace qvmplus
