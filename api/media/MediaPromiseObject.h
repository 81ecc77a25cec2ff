// The native half of vantel.media:MediaPromise: what the platform sets when
// it hands over a picture or a clip (its relative path, its media type,
// the URI of its file and its media stream; a string not set reads null).
#pragma once

#include <memory>
#include <string>

#include "api/media/InputMediaStreamObject.h"
#include "gc/GCMember.h"
#include "player/core/EventBuilders.h"
#include "player/core/EventDispatcherObject.h"
#include "vm/runtime/ClassClosure.h"

namespace player {
class MediaDataSource;
}

namespace qvmplus {

class MediaPromiseObject : public EventDispatcherObject, public MediaPromiseSetter {
public:
    using EventDispatcherObject::EventDispatcherObject;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    void setMedia(std::string relativePath, std::string mediaType, std::string uri,
                  InputMediaStreamObject* stream);
    void setPromisedFile(String* uri, String* mediaType, String* relativePath) override;
    // A stream that is no InputMediaStream leaves the promise without one.
    void setPromisedStream(ScriptObject* stream, String* mediaType) override;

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

// A new object of a player class, constructed without arguments in the
// toplevel of `near`; null when the construction fails (its error is
// reported as uncaught).
ScriptObject* constructPlayerObject(EventDispatcherObject* near, const char* className);
// A new InputMediaStream over the source; null when none can be made.
InputMediaStreamObject* newMediaStream(EventDispatcherObject* near,
                                       std::unique_ptr<player::MediaDataSource> source);

} // namespace qvmplus
