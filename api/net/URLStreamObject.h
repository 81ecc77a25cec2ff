// The native half of vantel.net:URLStream: one load of a URLRequest at a
// time through the player's URL stream loader, its bytes kept in an
// in-memory input that the data-input readers read as they arrive. The
// loader's reports become "open", "httpResponseStatus", "progress",
// "httpStatus", "complete", "ioError" and "securityError". After
// "complete" or "ioError" the bytes stay readable until close or the next
// load. A redirect holds the input (nothing announced or readable) until
// the new URL's check allows it. A response of unknown length stops
// growing the input at the memory limit of the settings
// (URLStreamMemoryLimitKB): the load ends with "ioError" 2032, what
// arrived before it still readable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/core/EventDispatcherObject.h"
#include "player/core/UrlStreamLoader.h"
#include "vm/classes/DataIONatives.h"
#include "vm/runtime/ClassClosure.h"

namespace qvmplus {

class ByteArrayObject;
class URLStreamInput;
class ScriptObjectPin;

class URLStreamObject : public EventDispatcherObject,
                        public player::UrlStreamClient,
                        public DataReadNatives<URLStreamObject> {
public:
    static constexpr int32_t kStreamNotOpenError = 2029;
    static constexpr int32_t kStreamError = 2032;
    static constexpr int32_t kLoadRefusedError = 2048;
    static constexpr int32_t kHeadersRefusedError = 2170;

    URLStreamObject(VTable* ivtable, ScriptObject* prototype);
    ~URLStreamObject() override;
    static ScriptObject* createFor(ClassClosure* cls);
    bool gcTrace(HXgc::GC* gc, size_t cursor) override;

    // ---- Natives
    bool get_connected();
    void load(ScriptObject* request);
    void close();
    uint32_t get_bytesAvailable();
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    String* readMultiByte(uint32_t length, String* charSet);
    uint32_t get_objectEncoding() const { return objectEncoding_; }
    void set_objectEncoding(uint32_t encoding);
    String* get_endian();
    void set_endian(String* type);
    bool get_diskCacheEnabled() const { return diskCacheEnabled_; }
    double get_position() const { return 0; }
    void set_position(double) {}
    double get_length() const { return 0; }
    void stop() {}

    // ---- player::UrlStreamClient: the reports of the current load
    void urlStreamOpened(player::UrlStreamLoader& loader) override;
    void urlStreamData(player::UrlStreamLoader& loader, const uint8_t* data, int32_t length) override;
    void urlStreamSizeKnown(player::UrlStreamLoader& loader, int32_t total) override;
    void urlStreamFinished(player::UrlStreamLoader& loader) override;
    void urlStreamFailed(player::UrlStreamLoader& loader, int32_t status) override;
    void urlStreamResponse(player::UrlStreamLoader& loader) override;
    void urlStreamRedirected(player::UrlStreamLoader& loader, int32_t status,
                             const std::string& url) override;
    void urlStreamRedirectAllowed(player::UrlStreamLoader& loader) override;

private:
    friend class DataReadNatives<URLStreamObject>;
    URLStreamInput& dataReader() { return opened(); }
    // The input, after IOError 2029 when no stream is open.
    URLStreamInput& opened();
    // Detaches and releases the loader and the input; no event.
    void endLoad();
    // Lets go of the loader once its stream ended, keeping its response
    // for a later "httpStatus".
    void releaseLoader();
    void dispatchHttpStatus();
    void dispatchProgress();
    // The end of the data once nothing is held: "httpStatus" and "complete"
    // unless completion is suppressed.
    void finishData();
    // Reads the request's members into the text forms the loader sends.
    struct RequestParts {
        std::string url;
        std::string method;
        std::string headers;
        bool alwaysSendContentType = false;
        std::vector<uint8_t> body;
        bool hasUserAgent = false;
        std::string userAgent;
        player::UrlStreamRequest::Options options;
        std::string cachedLibrary;
    };
    RequestParts readRequest(ScriptObject* request);
    bool playerAlive();

    std::unique_ptr<URLStreamInput> input_;
    player::UrlStreamLoader* loader_ = nullptr;
    uint32_t endian_ = 0;
    uint32_t objectEncoding_ = 3;
    int32_t bytesLoaded_ = 0;
    int32_t bytesTotal_ = 0;
    bool completeSeen_ = false;
    bool diskCacheEnabled_ = false;
    bool completeSuppressed_ = false;
    bool lengthKnown_ = false;
    // Whether the load began with an "httpResponseStatus" listener: a
    // redirect is then reported by an "httpStatus" event of its own.
    bool reportsRedirects_ = false;
    int32_t savedStatus_ = -1;
    std::string savedRequestUrl_;
    std::string savedResponseUrl_;
    std::string callerUrl_;
    // What the input of a response of unknown length may hold, from the
    // player's settings at load.
    int64_t memoryLimit_ = 0;
    HXgc::GCRCMember<ScriptObject> request_;
    // Keeps the object alive while its loader may still report.
    ScriptObjectPin* pin_ = nullptr;
};
extern template class DataReadNatives<URLStreamObject>;

class URLStreamClass : public ClassClosure {
public:
    explicit URLStreamClass(VTable* cvtable) : ClassClosure(cvtable, URLStreamObject::createFor) {}
};

} // namespace qvmplus
