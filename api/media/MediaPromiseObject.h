// The native half of vantel.media:MediaPromise: what the platform sets when
// it hands over a picture or a clip (its relative path, its media type,
// the URI of its file, empty when it is no file, and its media stream).
#pragma once

#include <string>

#include "api/media/InputMediaStreamObject.h"
#include "gc/GCMember.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class MediaPromiseObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    void setMedia(std::string relativePath, std::string mediaType, std::string uri,
                  InputMediaStreamObject* stream);

    String* get_relativePath();
    String* get_mediaType();
    String* getURI();
    InputMediaStreamObject* getMediaStreamObject() const { return stream_.get(); }

private:
    std::string relativePath_;
    std::string mediaType_;
    std::string uri_;
    HXgc::GCRCMember<InputMediaStreamObject> stream_;
};

class MediaPromiseClass : public ClassClosure {
public:
    explicit MediaPromiseClass(VTable* cvtable) : ClassClosure(cvtable, MediaPromiseObject::createFor) {}
};

} // namespace qvmplus
