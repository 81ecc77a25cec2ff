#include "api/net/SocketObject.h"

#include "api/system/shared/ApiRoutines.h"
#include "api/system/shared/ScriptObjectPin.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/EventBuilders.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/SamplerMarkerScope.h"
#include "player/core/TimerObject.h"
#include "player/core/TypedEvents.h"
#include "player/foundation/ContentVersions.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "vm/bytecode/Traits.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/classes/DataIONativesImpl.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/errors/ErrorIds.h"
#include "vm/runtime/Toplevel.h"
#include "vm/runtime/VTable.h"

namespace qvmplus {

namespace {

player::PlayerQvmCore* socketCoreOf(ScriptObject* object) {
    return dynamic_cast<player::PlayerQvmCore*>(object->core());
}

player::CorePlayer* socketPlayerOf(ScriptObject* object) {
    player::PlayerQvmCore* core = socketCoreOf(object);
    return core ? core->player() : nullptr;
}

std::string socketUtf8(String* s) {
    return s ? std::string(UTF8StringCopy(s).c_str()) : std::string();
}

String* socketText(ScriptObject* object, const std::string& text) {
    return object->core()->stringFromUTF8(text.data(), int32_t(text.size()));
}

} // namespace

SocketObject::SocketObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype) {}

SocketObject::~SocketObject() {
    stream_.reset();
    ScriptObjectPin* pin = pin_;
    pin_ = nullptr;
    delete pin;
}

ScriptObject* SocketObject::createFor(ClassClosure* cls) {
    return new (allocate(cls->ivtable(), sizeof(SocketObject)))
        SocketObject(cls->ivtable(), cls->prototype());
}

std::string SocketObject::className() {
    Traits* t = traits();
    return t && t->name ? socketUtf8(t->name.get()) : std::string("Socket");
}

// ---- The stream

player::SocketStream& SocketObject::opened() {
    if (!stream_) toplevel()->raiseIOError(kInvalidSocketError);
    return *stream_;
}

void SocketObject::detachStream() {
    std::unique_ptr<player::SocketStream> stream = std::move(stream_);
    if (stream) {
        failed_ = stream->failure();
        stream->detach();
    }
    // Nothing reports to the object any more: it may go with its last
    // reference.
    ScriptObjectPin* pin = pin_;
    pin_ = nullptr;
    delete pin;
}

void SocketObject::makeStream(bool secure) {
    detachStream();
    player::CorePlayer* player = socketPlayerOf(this);
    if (!player) return;
    stream_ = std::make_unique<player::SocketStream>(player, securityContext_, toplevel(), this, secure);
    stream_->endian = endian_;
    stream_->objectEncoding = objectEncoding_;
    if (!pin_) pin_ = new ScriptObjectPin(this);
}

void SocketObject::open(const std::string& host, int32_t port, bool retry) {
    failed_ = false;
    makeStream(false);
    if (!stream_) return;
    if (player::ScriptPlayer* file = player::currentScriptPlayer(toplevel())) stream_->setContentFile(file);
    stream_->connect(host, port, retry);
}

bool SocketObject::attachConnected(int fd) {
    player::CorePlayer* player = socketPlayerOf(this);
    if (!securityContext_ && player) securityContext_ = player::currentSecurityContext(toplevel());
    failed_ = false;
    makeStream(false);
    if (!stream_ || !stream_->adoptConnected(fd)) {
        detachStream();
        return false;
    }
    return true;
}

// ---- Connecting and closing

void SocketObject::internalConnect(String* host, int32_t port) {
    Toplevel* t = toplevel();
    securityContext_ = player::currentSecurityContext(t);
    player::CorePlayer* player = socketPlayerOf(this);
    connectStarting();
    detachStream();
    if (player && player->urlChecks().allowNetworkingText() == "none")
        t->raiseOfClassIndex(Toplevel::kClassSecurityError, kNetworkingNoneError,
                             socketText(this, securityContext_->urlText()),
                             socketText(this, className() + ".connect"), socketText(this, "none"));
    if (uint32_t(port) >= 65536) t->raiseOfClassIndex(Toplevel::kClassSecurityError, kInvalidPortError);
    std::string target = socketUtf8(host);
    host_ = target;
    // No host: the host the calling content came from.
    if (target.empty()) target = securityContext_->url.host();
    if (securityContext_->sandboxType() == player::kSandboxLocalWithFile)
        t->raiseOfClassIndex(Toplevel::kClassSecurityError, kLocalWithFileError);
    open(target, port, false);
}

void SocketObject::internalClose() {
    opened().closeGracefully();
    detachStream();
}

bool SocketObject::get_connected() {
    return stream_ && stream_->connected();
}

void SocketObject::flush() {
    opened().flush();
}

uint32_t SocketObject::get_bytesAvailable() {
    return opened().available();
}

uint32_t SocketObject::get_bytesPending() {
    return opened().bytesPending();
}

bool SocketObject::didFailureOccur() {
    if (!stream_) return failed_;
    stream_->setTimedOut();
    return stream_->failure();
}

String* SocketObject::internalGetSecurityErrorMessage(String* host, int32_t port) {
    player::SecurityContext* context = player::currentSecurityContext(toplevel());
    const std::string target = socketUtf8(host) + ":" + std::to_string(port);
    String* args[2] = {socketText(this, context->urlText()), socketText(this, target)};
    player::PlayerQvmCore* core = socketCoreOf(this);
    return core ? core->formatErrorMessage(kSandboxViolationError, args, 2) : nullptr;
}

bool SocketObject::wasCalledByAppContent(String* version) {
    if (!securityContext_ || securityContext_->sandboxType() != player::kSandboxApplication) return false;
    if (!version || version->length() == 0) return true;
    player::CorePlayer* player = socketPlayerOf(this);
    return socketUtf8(version) == "nimbra2.0" && player && player->application().apiLevel() > 7;
}

void SocketObject::OnError() {
    streamFailed();
}

void SocketObject::internalWatchTimer(ScriptObject* timer) {
    timeoutTimer_ = timer;
}

bool SocketObject::gcTrace(HXgc::GC* gc, size_t cursor) {
    const bool more = EventDispatcherObject::gcTrace(gc, cursor);
    if (cursor == 0) timeoutTimer_.trace(gc);
    return more;
}

void SocketObject::stopTimeoutTimer() {
    if (auto* timer = dynamic_cast<TimerObject*>(timeoutTimer_.get())) timer->stop();
}

// ---- Reading and writing

void SocketObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    if (!bytes) toplevel()->raiseNullArgumentError("bytes");
    opened().readBytes(bytes->byteArray(), offset, length);
}

void SocketObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length) {
    if (!bytes) toplevel()->raiseNullArgumentError("bytes");
    opened().writeBytes(bytes->byteArray(), offset, length);
}

String* SocketObject::readMultiByte(uint32_t length, String* charSet) {
    if (!charSet) toplevel()->raiseNullArgumentError("charSet");
    return opened().readMultiByte(length, charSet);
}

void SocketObject::writeMultiByte(String* value, String* charSet) {
    if (!value) toplevel()->raiseNullArgumentError("value");
    if (!charSet) toplevel()->raiseNullArgumentError("charSet");
    opened().writeMultiByte(value, charSet);
}

void SocketObject::writeUTF(String* value) {
    if (!value) toplevel()->raiseNullArgumentError("value");
    opened().writeUTF(value);
}

void SocketObject::writeUTFBytes(String* value) {
    if (!value) toplevel()->raiseNullArgumentError("value");
    opened().writeUTFBytes(value);
}

void SocketObject::writeObject(Atom value) {
    opened().writeObject(value);
}

void SocketObject::set_objectEncoding(uint32_t encoding) {
    if (encoding != 0 && encoding != 3)
        toplevel()->raiseArgumentErrorNamed(errorids::kParameterNotAcceptedValueError, "objectEncoding");
    objectEncoding_ = encoding;
    if (stream_) stream_->objectEncoding = encoding;
}

String* SocketObject::get_endian() {
    return endian_ == DataIOBase::kLittleEndian ? core()->kstr_littleEndian : core()->kstr_bigEndian;
}

void SocketObject::set_endian(String* type) {
    if (!type) toplevel()->raiseNullArgumentError("endian");
    if (String::equals(type, core()->kstr_bigEndian))
        endian_ = DataIOBase::kBigEndian;
    else if (String::equals(type, core()->kstr_littleEndian))
        endian_ = DataIOBase::kLittleEndian;
    else
        toplevel()->raiseArgumentErrorNamed(errorids::kParameterNotAcceptedValueError, "type");
    if (stream_) stream_->endian = endian_;
}

// ---- The stream's reports

void SocketObject::streamConnected() {
    player::PlayerQvmCore* core = socketCoreOf(this);
    if (!core) return;
    stopTimeoutTimer();
    player::SamplerMarkerScope marker(core, "[connectEvent]");
    dispatchSimpleEvent(this, core->internStaticLatin1("connect"), false, false);
}

void SocketObject::streamData(int32_t count) {
    player::PlayerQvmCore* core = socketCoreOf(this);
    if (!core) return;
    dispatchProgressEvent(this, core->internStaticLatin1("socketData"), false, false,
                          uint64_t(uint32_t(count)), 0);
}

void SocketObject::streamClosed() {
    player::PlayerQvmCore* core = socketCoreOf(this);
    player::SocketStream* reporting = stream_.get();
    if (core) dispatchSimpleEvent(this, core->internStaticLatin1("close"), false, false);
    // A listener may have connected again: only the stream that closed goes.
    if (stream_.get() == reporting) detachStream();
}

void SocketObject::streamOutputProgress(uint32_t pending, uint32_t total) {
    player::CorePlayer* player = socketPlayerOf(this);
    player::PlayerQvmCore* core = socketCoreOf(this);
    if (!player || !core || player->rootContentVersion() < player::contentversion::kSocketOutputProgress)
        return;
    dispatchProgressEvent(this, core->internStaticLatin1("outputProgress"), false, false, pending, total);
}

void SocketObject::streamFailed() {
    stopTimeoutTimer();
    player::PlayerQvmCore* core = socketCoreOf(this);
    player::SocketStream* reporting = stream_.get();
    if (core) {
        String* message = core->formatErrorMessage(kSocketError, nullptr, 0);
        const std::string text = socketUtf8(message) + " URL: " + host_;
        IOErrorEventArgs args;
        args.type = core->internStaticLatin1("ioError");
        args.text = socketText(this, text);
        args.errorID = kSocketError;
        dispatchTypedEvent(this, args);
    }
    if (stream_.get() == reporting) detachStream();
}

void SocketObject::streamHostRefused(const std::string& first, const std::string& second) {
    stopTimeoutTimer();
    player::PlayerQvmCore* core = socketCoreOf(this);
    player::SocketStream* reporting = stream_.get();
    if (core)
        dispatchSecurityErrorEvent(this, kSandboxViolationError, socketText(this, first),
                                   socketText(this, second));
    if (stream_.get() == reporting) detachStream();
}

void SocketObject::streamAbandoned() {
    detachStream();
}

void SocketObject::streamReopen(const std::string& host, int32_t port) {
    open(host, port, true);
}

template class DataReadNatives<SocketObject>;
template class DataWriteNatives<SocketObject>;

} // namespace qvmplus
