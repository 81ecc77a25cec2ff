#include "api/net/DatagramSocketObject.h"

#include <atomic>
#include <functional>

#include "api/system/ComponentFactory.h"
#include "api/system/shared/ApiRoutines.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/EventBuilders.h"
#include "player/core/PlayerApplication.h"
#include "player/core/PlayerAsync.h"
#include "player/core/PlayerQvmCore.h"
#include "player/foundation/NetworkASync.h"
#include "player/foundation/NetworkASyncMessageImpl.h"
#include "vm/classes/ByteArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ClassManifestBase.h"
#include "vm/runtime/Toplevel.h"

namespace qvmplus {

namespace {

// A report of the service, run where the player delivers its messages.
class RelayedWork : public player::NetworkASyncMessageImpl {
public:
    explicit RelayedWork(std::function<void()> work) : work_(std::move(work)) {}
    void deliver(player::NetworkASync*) override { work_(); }

private:
    std::function<void()> work_;
};

// Stays until its owner has closed the service (so that the receive thread
// never posts through a relay the reaper deleted), even once the player
// closing cancelled it.
class Relay : public player::NetworkASync {
public:
    using NetworkASync::NetworkASync;
    bool isDisposable() const override { return ownerGone_.load() && NetworkASync::isDisposable(); }
    void ownerGone() { ownerGone_.store(true); }

private:
    std::atomic<bool> ownerGone_{false};
};

player::PlayerQvmCore* datagramCoreOf(ScriptObject* object) {
    return dynamic_cast<player::PlayerQvmCore*>(object->core());
}

} // namespace

DatagramSocketObject::DatagramSocketObject(VTable* ivtable, ScriptObject* prototype)
    : EventDispatcherObject(ivtable, prototype) {
    captureStackTrace();
    player::PlayerQvmCore* core = datagramCoreOf(this);
    player::CorePlayer* player = core ? core->player() : nullptr;
    if (player) relay_ = new Relay(asyncOf(*player).asyncManager(), &asyncOf(*player));
    player::NetworkASync* relay = relay_;
    DatagramSocketService::Poster post = [relay](std::function<void()> work) {
        if (relay) relay->postCompletion(new RelayedWork(std::move(work)));
    };
    player::ScriptPlayer* file = player::currentScriptPlayer(toplevel());
    service_ = player::ComponentFactory::of(player).createDatagramSocketSupport(
        &events_, std::move(post), file ? file->contentVersion() : 0);
}

DatagramSocketObject::~DatagramSocketObject() {
    if (service_) service_->close();
    service_.reset();
    // Reports still queued are dropped with the relay.
    if (player::NetworkASync* relay = relay_) {
        relay_ = nullptr;
        relay->cancel();
        static_cast<Relay*>(relay)->ownerGone();
    }
}

ScriptObject* DatagramSocketObject::createFor(ClassClosure* cls) {
    auto* object = new (allocate(cls->ivtable(), sizeof(DatagramSocketObject)))
        DatagramSocketObject(cls->ivtable(), cls->prototype());
    // 2000 without a caller, 3205 outside the application and runtime
    // sandboxes: the object made is garbage then, and its destruction
    // closes its service.
    player::checkApplicationSandbox(cls->toplevel());
    return object;
}

bool DatagramSocketClass::get_isSupported() {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    player::CorePlayer* player = core ? core->player() : nullptr;
    return player && applicationOf(*player).apiLevel() > 30;
}

namespace {

std::string datagramText(String* s) {
    return s ? std::string(UTF8StringCopy(s).c_str()) : std::string();
}

} // namespace

void DatagramSocketObject::check(DatagramSocketService::Error error) {
    Toplevel* t = toplevel();
    switch (error) {
    case DatagramSocketService::kNone:
        return;
    case DatagramSocketService::kInvalidSocket:
    case DatagramSocketService::kSocketError:
        t->raiseIOError(error);
    case DatagramSocketService::kInvalidPort:
    case DatagramSocketService::kOutOfBounds:
        t->raiseRangeError(error);
    case DatagramSocketService::kInvalidParameter:
        t->raiseArgumentError(error);
    case DatagramSocketService::kNullArgument:
        t->raiseNullArgumentError("bytes");
    case DatagramSocketService::kSendWhenConnected:
        t->raiseIllegalOperationError(error);
    default:
        t->raiseIOError(DatagramSocketService::kSocketError);
    }
}

void DatagramSocketObject::bind(int32_t localPort, String* localAddress) {
    check(service_->bind(localPort, datagramText(localAddress)));
}

void DatagramSocketObject::connect(String* remoteAddress, int32_t remotePort) {
    check(service_->connect(datagramText(remoteAddress), remotePort));
}

void DatagramSocketObject::receive() {
    check(service_->receive());
}

void DatagramSocketObject::close() {
    check(service_->close());
}

void DatagramSocketObject::send(ByteArrayObject* bytes, uint32_t offset, uint32_t length, String* address,
                                int32_t port) {
    check(service_->send(bytes ? bytes->byteArray().data() : nullptr,
                         bytes ? bytes->byteArray().getLength() : 0, bytes != nullptr, offset, length,
                         datagramText(address), port));
}

String* DatagramSocketObject::get_localAddress() {
    std::string text;
    if (!service_ || !service_->localAddress(&text)) return nullptr;
    return core()->stringFromUTF8(text.data(), int32_t(text.size()));
}

String* DatagramSocketObject::get_remoteAddress() {
    std::string text;
    if (!service_ || !service_->remoteAddress(&text)) return nullptr;
    return core()->stringFromUTF8(text.data(), int32_t(text.size()));
}

void DatagramSocketObject::data(const std::string& srcAddress, int srcPort, const std::string& dstAddress,
                                int dstPort, const uint8_t* bytes, int length) {
    player::PlayerQvmCore* core = datagramCoreOf(this);
    // A datagram of no bytes is no message; one that arrived before a
    // close is not told after it.
    if (!core || length <= 0 || !service_ || !service_->bound()) return;
    auto text = [&](const std::string& s) { return core->stringFromUTF8(s.data(), int32_t(s.size())); };
    auto* payload = static_cast<ByteArrayObject*>(
        toplevel()->builtinClasses()->classAt(Toplevel::kClassByteArray)->constructNoArgs());
    if (length > 0) payload->byteArray().write(bytes, uint32_t(length));
    payload->byteArray().setPosition(0);
    dispatchDatagramSocketDataEvent(this, core->internStaticLatin1("data"), false, false, text(srcAddress),
                                    srcPort, text(dstAddress), dstPort, payload);
}

void DatagramSocketObject::ioError(int32_t errorId, const char* text) {
    player::PlayerQvmCore* core = datagramCoreOf(this);
    if (!core) return;
    dispatchIOErrorEvent(this, core->internStaticLatin1("ioError"), false, false, errorId, text);
}

void DatagramSocketObject::closed() {
    player::PlayerQvmCore* core = datagramCoreOf(this);
    if (!core) return;
    dispatchSimpleEvent(this, core->internStaticLatin1("close"), false, false);
}

} // namespace qvmplus
