#include "api/net/URLStreamObject.h"

#include <algorithm>
#include <cctype>

#include "api/net/URLRequestObject.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "api/system/shared/UrlAccessError.h"
#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "gc/SystemAlloc.h"
#include "player/content/PlayerCodeContext.h"
#include "player/core/ContentLoads.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventBuilders.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/SamplerMarkerScope.h"
#include "player/core/TypedEvents.h"
#include "player/core/UrlSecurity.h"
#include "player/foundation/CTFileManager.h"
#include "player/foundation/CTGlobals.h"
#include "player/legacy/RequestHeaders.h"
#include "player/legacy/ScriptObject.h"
#include "player/media/ChunkedByteQueue.h"
#include "player/media/FileByteQueue.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "vm/classes/ArrayObject.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/DataIO.h"
#include "vm/classes/DataIONativesImpl.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

// The received bytes: a data input over a byte queue, in memory or (with
// the disk cache) over a temporary file. While held (a redirect's check
// is pending) nothing is readable.
class URLStreamInput : public DataInput {
public:
    URLStreamInput(Toplevel* toplevel, bool fileBacked) : fileBacked(fileBacked), toplevel_(toplevel) {
        if (fileBacked)
            queue = std::make_unique<player::FileByteQueue>();
        else
            queue = std::make_unique<player::ChunkedByteQueue>();
    }
    Toplevel* toplevel() const override { return toplevel_; }
    uint32_t available() override { return held ? 0 : uint32_t(queue->available()); }
    void read(void* dst, uint32_t n) override {
        if (held || uint32_t(queue->available()) < n) throwEOFError();
        if (uint32_t(queue->read(dst, int(n), false)) != n) throwEOFError();
    }

    std::unique_ptr<player::ByteQueue> queue;
    bool held = false;
    const bool fileBacked;

private:
    Toplevel* toplevel_;
};

namespace {

// The stream's loader: the core loader's checks plus the refusal of a
// URL of a forbidden (script) protocol, which a redirect may name. What
// the loader refused on its own URL rules ends the load with "ioError";
// a refusal of the requester's policy check with "securityError".
class URLStreamLoadingClient : public player::UrlStreamLoader {
public:
    using UrlStreamLoader::UrlStreamLoader;
    bool validateUrl(const std::string& text) override {
        if (isCancelled() || refused()) return UrlStreamLoader::validateUrl(text);
        if (player::isScriptingUrl(text) || player::hasDotDotSegment(text, true)) {
            refusedByUrl = true;
            if (player_)
                player_->tracing().debuggerUrlEvent(player::PlayerTracing::kUrlEventDotDot, text,
                                                    security().context ? security().context->urlText()
                                                                       : std::string());
            refuse();
            return false;
        }
        return UrlStreamLoader::validateUrl(text);
    }

    player::CorePlayer* player_ = nullptr;
    bool refusedByUrl = false;
    // A signed library the cache holds: the load reads it in place of the
    // network.
    struct CachedLibraryStart : player::UrlStreamProvider {
        // The file is read whole and let go again (its bytes are the
        // library's, not the stream's): the load ends as finished, or as
        // failed when the file cannot be read.
        bool start(player::UrlStreamLoader& loader) override {
            uint32_t length = 0;
            char* bytes = files ? player::readWholeFile(files, path.c_str(), &length) : nullptr;
            if (!bytes) {
                loader.postFailed(0);
                return true;
            }
            HXgc::systemFree(bytes);
            loader.postFinished();
            return true;
        }
        player::CTFileManager* files = nullptr;
        std::string path;
    } cachedLibrary;
};

player::PlayerQvmCore* playerCoreOf(ScriptObject* object) {
    return dynamic_cast<player::PlayerQvmCore*>(object->core());
}

// The URL the response came from: the reported one, else where a
// followed redirect led, else the request's.
std::string responseUrlOf(const player::UrlStreamLoader& loader) {
    if (!loader.responseUrl().empty()) return loader.responseUrl();
    if (!loader.request().finalUrl().empty()) return loader.request().finalUrl();
    return loader.url().url();
}

} // namespace

URLStreamObject::URLStreamObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype) {
    // The player's settings may keep every stream's bytes on disk.
    player::PlayerQvmCore* core = playerCoreOf(this);
    player::CorePlayer* player = core ? core->player() : nullptr;
    diskCacheEnabled_ =
        player && player->globals() && player->globals()->settings.urlStreamDiskCacheEnable != 0;
}

URLStreamObject::~URLStreamObject() {
    endLoad();
}

ScriptObject* URLStreamObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(URLStreamObject)))
        URLStreamObject(cls->ivtable(), cls->prototype());
}

bool URLStreamObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) request_.trace(gc);
    return more;
}

bool URLStreamObject::playerAlive() {
    player::PlayerQvmCore* core = playerCoreOf(this);
    player::CorePlayer* player = core ? core->player() : nullptr;
    return player && !player->isShutDown();
}

// ---- Loads

URLStreamObject::RequestParts URLStreamObject::readRequest(ScriptObject* object) {
    RequestParts parts;
    auto* request = dynamic_cast<URLRequestObject*>(object);
    if (!request) toplevel()->raiseNullArgumentError("request");
    // The request's own operations: the URL with GET data, the body, the
    // header block (2096 for a refused name or value, 2145 past 8,191
    // characters) and the transfer settings.
    URLRequestObject::LoadParts load = request->fillLoadRequest();
    parts.url = load.url;
    parts.method = load.method;
    if (request->isGet()) parts.method = "GET";
    if (request->isPost()) parts.method = "POST";
    parts.body = std::move(load.body);
    // Every request carries a user agent: its own or, from the defaults,
    // the built-in one.
    parts.hasUserAgent = true;
    parts.userAgent = load.userAgent;
    parts.options = std::move(load.options);
    parts.headers = load.streamHeaders;
    parts.cachedLibrary = load.cachedLibrary;
    parts.alwaysSendContentType = parts.options.alwaysSendContentType;
    return parts;
}

void URLStreamObject::load(ScriptObject* request) {
    endLoad();
    Toplevel* t = toplevel();
    if (!request) t->raiseNullArgumentError("request");
    player::PlayerQvmCore* core = playerCoreOf(this);
    player::CorePlayer* player = core ? core->player() : nullptr;
    auto* context = dynamic_cast<player::PlayerCodeContext*>(this->core()->currentCodeContext());
    player::SecurityContext* caller = context ? context->securityContext : nullptr;
    if (!caller) t->raiseOfClassIndex(Toplevel::kClassError, 2000);
    RequestParts parts = readRequest(request);
    const std::string url = parts.url;
    if (player) {
        const int32_t verdict =
            player->urlChecks().classifyUrl(url, caller, player::PlayerUrlChecks::kUrlKindLoad, false);
        if (verdict != player::PlayerUrlChecks::kUrlAllowed)
            player::throwUrlAccessError(t, verdict, "URLStream.load", caller->urlText(), url);
    }
    if (!player || player->isShutDown()) return;

    bytesLoaded_ = bytesTotal_ = 0;
    completeSeen_ = false;
    lengthKnown_ = false;
    savedStatus_ = -1;
    savedRequestUrl_.clear();
    savedResponseUrl_.clear();
    callerUrl_ = caller->urlText();
    memoryLimit_ = int64_t(player->globals()->settings.urlStreamMemoryLimitKB) * 1024;
    auto* client = new URLStreamLoadingClient(player->async().asyncManager(), &player->async(), this);
    client->player_ = player;
    client->setSecurity(player, player::UrlStreamSecurity{caller, 1});
    loader_ = client;
    request_ = request;
    reportsRedirects_ = willTrigger(core->internStaticLatin1("httpResponseStatus"));
    input_ = std::make_unique<URLStreamInput>(t, diskCacheEnabled_);
    input_->objectEncoding = objectEncoding_;
    input_->endian = endian_;
    if (!pin_) pin_ = new ScriptObjectPin(this);
    std::unique_ptr<player::RequestRecord> record;
    const std::string userAgent = parts.hasUserAgent ? parts.userAgent : player->userAgent();
    // The stored credentials of the URL's host and port answer that
    // origin's challenge (the platform stream offers them to no other).
    player::UrlStreamRequest::Options options = std::move(parts.options);
    options.alwaysSendContentType = parts.alwaysSendContentType;
    options.method = parts.method;
    player::UrlStreamProvider* provider = player->loading().loads().provider();
    if (!parts.cachedLibrary.empty()) {
        client->cachedLibrary.files = player->fileManager();
        client->cachedLibrary.path = parts.cachedLibrary;
        provider = &client->cachedLibrary;
    }
    if (!client->startRequest(provider, player::UrlResolution(url), 0, 0, record, userAgent, parts.body,
                              parts.headers, std::move(options))) {
        // A request that cannot start fails on a later tick, as a load that
        // started and failed does.
        client->postFailed(0);
    }
    player->loading().addStartedLoad(client);
}

void URLStreamObject::releaseLoader() {
    player::UrlStreamLoader* loader = loader_;
    loader_ = nullptr;
    if (!loader) return;
    savedStatus_ = loader->request().httpStatus();
    savedRequestUrl_ = loader->request().firstUrl().url();
    savedResponseUrl_ = responseUrlOf(*loader);
    player::PlayerQvmCore* core = playerCoreOf(this);
    player::CorePlayer* player = core ? core->player() : nullptr;
    // A player that shut down cancelled every stream itself.
    if (player && !player->isShutDown()) {
        auto& started = player->loading().loads().started();
        started.erase(std::remove(started.begin(), started.end(), loader), started.end());
        loader->markRequestDone();
        loader->cancel();
    }
    // The object may go once nothing reports to it any more.
    ScriptObjectPin* pin = pin_;
    pin_ = nullptr;
    delete pin;
}

void URLStreamObject::endLoad() {
    releaseLoader();
    input_.reset();
    request_ = nullptr;
    savedStatus_ = -1;
}

void URLStreamObject::close() {
    opened();
    endLoad();
}

// ---- Events

void URLStreamObject::dispatchHttpStatus() {
    player::PlayerQvmCore* core = playerCoreOf(this);
    if (!core) return;
    int32_t status = savedStatus_;
    std::string requested = savedRequestUrl_, response = savedResponseUrl_;
    if (loader_) {
        status = loader_->request().httpStatus();
        requested = loader_->request().firstUrl().url();
        response = responseUrlOf(*loader_);
    }
    if (!loader_ && status < 0) return;
    // Where the request was redirected to, for another request's
    // useRedirectedURL.
    if (auto* request = dynamic_cast<URLRequestObject*>(request_.get());
        request && !response.empty() && response != requested)
        request->setRedirectTarget(response);
    player::SamplerMarkerScope marker(core, "[io]");
    dispatchHTTPStatusEvent(this, core->internStaticLatin1("httpStatus"), false, false, status,
                            requested.c_str(), response.c_str());
}

void URLStreamObject::dispatchProgress() {
    player::PlayerQvmCore* core = playerCoreOf(this);
    if (!core) return;
    player::SamplerMarkerScope marker(core, "[io]");
    dispatchProgressEvent(this, core->internStaticLatin1("progress"), false, false,
                          uint64_t(uint32_t(bytesLoaded_)), uint64_t(uint32_t(bytesTotal_)));
}

void URLStreamObject::urlStreamOpened(player::UrlStreamLoader& loader) {
    if (&loader != loader_ || !playerAlive()) return;
    player::PlayerQvmCore* core = playerCoreOf(this);
    player::SamplerMarkerScope marker(core, "[io]");
    dispatchSimpleEvent(this, core->internStaticLatin1("open"), false, false);
}

void URLStreamObject::urlStreamResponse(player::UrlStreamLoader& loader) {
    if (&loader != loader_ || !playerAlive()) return;
    const std::string requested = loader.request().firstUrl().url();
    const std::string response = responseUrlOf(loader);
    player::SamplerMarkerScope marker(playerCoreOf(this), "[io]");
    reportHTTPStatusToScript(this, loader.httpStatus(), requested.c_str(), response.c_str(),
                             loader.responseHeaders().c_str());
}

void URLStreamObject::urlStreamData(player::UrlStreamLoader& loader, const uint8_t* data, int32_t length) {
    if (&loader != loader_ || !input_ || length <= 0 || !playerAlive()) return;
    // Without a known length the input in memory stops at its limit: the
    // load ends as failed, what arrived before stays readable.
    if (!input_->fileBacked && !lengthKnown_ && int64_t(input_->queue->available()) + length > memoryLimit_) {
        urlStreamFailed(loader, 0);
        return;
    }
    if (!input_->queue->append(data, length)) {
        if (!input_->fileBacked) {
            urlStreamFailed(loader, 0);
            return;
        }
        // The disk cache's file took no more: the load ends with an
        // "ioError" of no text, what was written before still readable.
        releaseLoader();
        player::PlayerQvmCore* core = playerCoreOf(this);
        player::SamplerMarkerScope marker(core, "[io]");
        IOErrorEventArgs args;
        args.type = core->internStaticLatin1("ioError");
        args.text = core->emptyString();
        args.errorID = kStreamError;
        dispatchTypedEvent(this, args);
        return;
    }
    bytesLoaded_ += length;
    if (!input_->held) dispatchProgress();
}

void URLStreamObject::urlStreamSizeKnown(player::UrlStreamLoader& loader, int32_t total) {
    if (&loader != loader_ || !input_) return;
    lengthKnown_ = total >= 0;
    bytesTotal_ = total < 0 ? 0 : total;
    input_->queue->setLimit(bytesTotal_);
    if (bytesLoaded_ != 0 && playerAlive()) dispatchProgress();
}

void URLStreamObject::urlStreamRedirected(player::UrlStreamLoader& loader, int32_t status,
                                          const std::string& url) {
    if (&loader != loader_ || !input_ || !playerAlive()) return;
    // What the new URL sends stays unannounced and unreadable until its
    // check allows it.
    input_->held = true;
    if (!reportsRedirects_) return;
    const std::string requested = loader.request().firstUrl().url();
    player::PlayerQvmCore* core = playerCoreOf(this);
    player::SamplerMarkerScope marker(core, "[io]");
    dispatchHTTPStatusEvent(this, core->internStaticLatin1("httpStatus"), false, false, status,
                            requested.c_str(), url.c_str());
}

void URLStreamObject::urlStreamRedirectAllowed(player::UrlStreamLoader& loader) {
    if (&loader != loader_ || !input_ || !input_->held || !playerAlive()) return;
    input_->held = false;
    if (input_->available() > 0) dispatchProgress();
    // A listener may have closed the stream or started another load.
    if (&loader == loader_ && completeSeen_) finishData();
}

void URLStreamObject::urlStreamFinished(player::UrlStreamLoader& loader) {
    if (&loader != loader_ || !playerAlive()) return;
    completeSeen_ = true;
    if (input_ && input_->held) return;
    finishData();
}

void URLStreamObject::finishData() {
    if (completeSuppressed_) {
        releaseLoader();
        return;
    }
    dispatchHttpStatus();
    releaseLoader();
    player::PlayerQvmCore* core = playerCoreOf(this);
    player::SamplerMarkerScope marker(core, "[io]");
    dispatchSimpleEvent(this, core->internStaticLatin1("complete"), false, false);
}

void URLStreamObject::urlStreamFailed(player::UrlStreamLoader& loader, int32_t status) {
    if (&loader != loader_) return;
    player::PlayerQvmCore* core = playerCoreOf(this);
    player::CorePlayer* player = core ? core->player() : nullptr;
    if (!player || player->isShutDown()) return;
    if (status > 0) loader.request().setHttpStatus(status);
    const bool policyRefusal = loader.refused() && !static_cast<URLStreamLoadingClient&>(loader).refusedByUrl;
    const bool headersRefused = loader.headersRefused();
    const std::string target = loader.url().url();
    if (player->closing() || player->quitting().contentError()) {
        releaseLoader();
        return;
    }
    dispatchHttpStatus();
    releaseLoader();
    player::SamplerMarkerScope marker(core, "[io]");
    if (policyRefusal) {
        dispatchSecurityErrorEvent(this, headersRefused ? kHeadersRefusedError : kLoadRefusedError,
                                   core->internFromUTF8(callerUrl_.c_str(), -1),
                                   core->internFromUTF8(target.c_str(), -1));
        return;
    }
    // The event's text is the URL that failed.
    IOErrorEventArgs args;
    args.type = core->internStaticLatin1("ioError");
    args.text = core->internFromUTF8(target.c_str(), -1);
    args.errorID = kStreamError;
    dispatchTypedEvent(this, args);
}

// ---- Reading

URLStreamInput& URLStreamObject::opened() {
    if (!input_) toplevel()->raiseIOError(kStreamNotOpenError);
    return *input_;
}

bool URLStreamObject::get_connected() {
    // A disk-cached input stays readable, but is no longer connected, once
    // its load ended.
    return input_ && !(input_->fileBacked && !loader_);
}

uint32_t URLStreamObject::get_bytesAvailable() {
    return opened().available();
}

void URLStreamObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    URLStreamInput& in = opened();
    if (!bytes) toplevel()->raiseNullArgumentError("bytes");
    in.readBytes(bytes->byteArray(), offset, length);
}

String* URLStreamObject::readMultiByte(uint32_t length, String* charSet) {
    if (!charSet) toplevel()->raiseNullArgumentError("charSet");
    return opened().readMultiByte(length, charSet);
}

void URLStreamObject::set_objectEncoding(uint32_t encoding) {
    if (encoding != 0 && encoding != 3)
        toplevel()->raiseArgumentErrorNamed(errorids::kParameterNotAcceptedValueError, "objectEncoding");
    objectEncoding_ = encoding;
    if (input_) input_->objectEncoding = encoding;
}

String* URLStreamObject::get_endian() {
    return endian_ == DataIOBase::kLittleEndian ? core()->kstr_littleEndian : core()->kstr_bigEndian;
}

void URLStreamObject::set_endian(String* type) {
    if (!type) toplevel()->raiseNullArgumentError("String");
    if (String::equals(type, core()->kstr_bigEndian))
        endian_ = DataIOBase::kBigEndian;
    else if (String::equals(type, core()->kstr_littleEndian))
        endian_ = DataIOBase::kLittleEndian;
    else
        toplevel()->raiseArgumentErrorNamed(errorids::kParameterNotAcceptedValueError, "type");
    if (input_) input_->endian = endian_;
}

template class DataReadNatives<URLStreamObject>;

} // namespace qvmplus
