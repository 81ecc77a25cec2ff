#include "player/net/rtmp/RemotingCall.h"

#include <algorithm>
#include <cstdlib>

#include "bytes/ByteOrder.h"
#include "player/core/CorePlayer.h"
#include "player/core/URLRequest.h"
#include "player/legacy/Qmf0Stream.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/net/rtmp/NetConnection.h"
#include "player/net/rtmp/NetConnectionSupport.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"

namespace player {

using namespace netsupport;

namespace {

void putText(std::vector<uint8_t>& out, const std::string& text) {
    const size_t n = std::min<size_t>(text.size(), 0xFFFF);
    bytes::appendBe16(out, n);
    out.insert(out.end(), text.begin(), text.begin() + std::ptrdiff_t(n));
}

// A u16-length text of the reply; false past its end.
bool readText(RecordStream& stream, int32_t end, std::string* out) {
    const uint16_t n = stream.readU16();
    if (stream.overran() || stream.position() + int64_t(n) > end) {
        stream.markOverran();
        return false;
    }
    out->assign(reinterpret_cast<const char*>(stream.take(n)), n);
    return true;
}

} // namespace

RemotingCall::RemotingCall(const std::string& url, CorePlayer* player, ScriptObject* connectionObject,
                           NetConnection* connection)
    : player_(player), connection_(connection), url_(url) {
    connectionObject_.set(ScriptAtom::fromObjectPointer(connectionObject));
    version_ = uint16_t(connection ? connection->encodingQuery() : 0);
}

RemotingCall::~RemotingCall() {
    // The carrier of a post still under way forgets the batch.
    if (carrier_ && ConnectionCallSink::of(carrier_) == this) {
        carrier_->setNativeData(0);
        carrier_->setNativeFinalizer(nullptr);
    }
    carrier_ = nullptr;
}

void RemotingCall::setHeader(const char* name, bool mustUnderstand, const uint8_t* value, int32_t length) {
    if (!name || closed_) return;
    auto existing = std::find_if(headers_.begin(), headers_.end(),
                                 [&](const Entry& e) { return equalsIgnoringAsciiCase(e.name, name); });
    if (!value) {
        if (existing != headers_.end()) headers_.erase(existing);
        return;
    }
    Entry entry;
    entry.name = name;
    entry.bytes.push_back(mustUnderstand ? 1 : 0);
    bytes::appendBe32(entry.bytes, size_t(std::max(length, 0)));
    entry.bytes.insert(entry.bytes.end(), value, value + std::max(length, 0));
    if (existing != headers_.end())
        *existing = std::move(entry);
    else
        headers_.push_back(std::move(entry));
}

void RemotingCall::addBody(const char* target, const char* response, const uint8_t* value, int32_t length) {
    if (!target || closed_ || bodyCount_ == 0xFFFF) return;
    Entry entry;
    entry.target = target;
    entry.response = response ? response : "";
    entry.bytes.assign(value, value + std::max(length, 0));
    totalBodyBytes_ += entry.bytes.size();
    bodies_.push_back(std::move(entry));
    ++bodyCount_;
}

std::vector<uint8_t> RemotingCall::buildEnvelope() const {
    std::vector<uint8_t> out;
    out.reserve(totalBodyBytes_ + 6 + bodies_.size() * 8);
    bytes::appendBe16(out, version_);
    bytes::appendBe16(out, headers_.size());
    for (const Entry& header : headers_) {
        putText(out, header.name);
        out.insert(out.end(), header.bytes.begin(), header.bytes.end());
    }
    bytes::appendBe16(out, bodyCount_);
    for (const Entry& body : bodies_) {
        putText(out, body.target);
        putText(out, body.response);
        bytes::appendBe32(out, body.bytes.size());
        out.insert(out.end(), body.bytes.begin(), body.bytes.end());
    }
    return out;
}

void RemotingCall::carrierFinalized(ScriptObject* object, uintptr_t data) {
    auto* call = static_cast<RemotingCall*>(reinterpret_cast<ConnectionCallSink*>(data));
    if (object) object->setNativeData(0);
    if (!call) return;
    call->carrier_ = nullptr;
    if (call->connection_ && call->connection_->hasRemotingCall(call)) {
        call->connection_->removeRemotingCall(call);
        delete call;
    }
}

void RemotingCall::send() {
    if (!player_ || !connection_ || bodyCount_ == 0) return;
    ScriptObject* owner = connectionObject();
    SecurityContext* context = owner ? const_cast<SecurityContext*>(owner->securityContext()) : nullptr;
    auto* request = new URLRequest(player_, url_);
    request->flags = kRequestKind;
    {
        SecurityContextScope scope(securityOf(player_), context);
        ScriptObject* carrier = player_->legacy().createScriptObject(ScriptObject::kMinimumCapacity);
        if (!carrier) {
            request->release();
            return;
        }
        carrier->setKind(kCarrierKind);
        carrier->setNativeFinalizer(carrierFinalized);
        carrier->setNativeData(reinterpret_cast<uintptr_t>(static_cast<ConnectionCallSink*>(this)));
        carrier_ = carrier;
        request->setTargetObject(carrier);
    }
    const std::vector<uint8_t> envelope = buildEnvelope();
    request->data = std::string(envelope.begin(), envelope.end());
    bodies_.clear();
    bodyCount_ = 0;
    totalBodyBytes_ = 0;
    ++outstanding_;
    request->securityContext = context;
    if (!player_->urlRequests().queueUrlRequest(request)) return;
    if (closed_) return;
    // The next calls go into a fresh batch with the same headers.
    RemotingCall* successor = connection_->makeRemotingCall(url_, owner);
    successor->headers_ = headers_;
    connection_->addRemotingCall(successor);
}

void RemotingCall::close() {
    if (closed_) return;
    // What was collected still goes, but no fresh batch follows a closed
    // one: calls after the close go nowhere.
    closed_ = true;
    if (bodyCount_ > 0) send();
    reportStatus("status", "", "", "");
}

void RemotingCall::reportStatus(const char* level, const char* code, const char* description,
                                const char* details) {
    if (!player_) return;
    ScriptObject* owner = connectionObject();
    SecurityContextScope scope(securityOf(player_),
                               owner ? const_cast<SecurityContext*>(owner->securityContext()) : nullptr);
    RCScriptAtom info(ScriptAtom::newObject(&player_->legacy()));
    ScriptObject* object = info.get().asObject();
    if (!object) return;
    object->setStringVariable("level", level);
    object->setStringVariable("code", code);
    if (description) object->setStringVariable("description", description);
    if (details) object->setStringVariable("details", details);
    dispatch("onStatus", info.get(), 0);
}

bool RemotingCall::callNamed(ScriptObject* receiver, const char* method, const ScriptAtom* arguments,
                             int32_t count) {
    return player_ && callFunctionOf(*player_, receiver, method, arguments, count, nullptr);
}

bool RemotingCall::dispatch(const std::string& target, ScriptAtom value, int32_t mode) {
    if (target.empty() || !player_) return false;
    CorePlayer& player = *player_;
    const size_t slash = target.rfind('/');
    std::string path, method = target;
    bool hasPath = false;
    if (slash != std::string::npos) {
        hasPath = true;
        path = slash == 0 ? std::string("/") : target.substr(0, slash);
        method = target.substr(slash + 1);
    }
    int32_t kind = 0;
    if (method == "onResult") {
        kind = 1;
    } else if (method == "onError") {
        kind = 2;
    } else if (method == "onStatus") {
        kind = 3;
        if (ScriptObject* object = value.unboxed().asObject())
            if (ScriptVariable* level = object->findVariableNamed("level"))
                if (level->value.unboxed().isStringLike() &&
                    player.legacy().atomToText(level->value) == "error")
                    kind = 2;
    }
    ScriptObject* owner = connectionObject();
    ScriptObject* receiver = owner;
    RCScriptAtom hold;
    if (hasPath) {
        const SecurityContext* context = owner ? owner->securityContext() : nullptr;
        receiver = path[0] == '/' ? player.legacy().findTargetObject(path.c_str())
                                  : player.legacy().findTargetObject(owner, path.c_str(), 0, context);
        if (!receiver) {
            const size_t last = path.rfind('/');
            const char* digits = path.c_str() + (last == std::string::npos ? 0 : last + 1);
            char* end = nullptr;
            const unsigned long id = std::strtoul(digits, &end, 10);
            if (id != 0 && end && *end == '\0' && id <= 0xFFFFFFFFul && connection_) {
                receiver = connection_->responders().find(uint32_t(id));
                if (processingBodies_) answered_.push_back(int64_t(id));
            }
        }
    }
    if (receiver) hold.set(ScriptAtom::fromObjectPointer(receiver));
    std::vector<RCScriptAtom> elements;
    std::vector<ScriptAtom> arguments;
    if (mode == 0 || kind != 0) {
        arguments.push_back(value);
    } else if (ScriptObject* array = value.unboxed().asObject(); array && array->kind() == 7) {
        // Every element is an argument; a length no call could take (a
        // sparse array's high index) refuses the body.
        constexpr int32_t kMostArguments = 65536;
        const int32_t n = array->arrayLength();
        if (n < 0 || n > kMostArguments) {
            player.logLine("Refused the remoting body of \"" + target + "\": an array of " +
                           std::to_string(n) + " elements for its arguments\n");
            return false;
        }
        elements = std::vector<RCScriptAtom>(size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            ScriptAtom element = ScriptAtom::undefined();
            array->getElement(i, &element);
            elements[size_t(i)].set(element);
            arguments.push_back(elements[size_t(i)].get());
        }
        array->setArrayLength(0, false);
    }
    if (receiver && callNamed(receiver, method.c_str(), arguments.data(), int32_t(arguments.size())))
        return true;
    if (kind != 2) return false;
    if (callNamed(owner, "onStatus", &value, 1)) return true;
    return callNamed(systemObject(player), "onStatus", &value, 1);
}

int32_t RemotingCall::readHeader(Qmf0Stream& reader, int32_t end) {
    RecordStream& stream = reader.stream();
    const int32_t start = stream.position();
    std::string name;
    if (!readText(stream, end, &name)) return -1;
    const bool mustUnderstand = stream.readU8() != 0;
    stream.readU32();
    RCScriptAtom value;
    if (stream.overran() || !reader.readValue(value.slot(), true) || reader.overflow()) return -1;
    if (!dispatch(name, value.get(), 0) && mustUnderstand) {
        reportStatus("error", "Client.Header.MustUnderstand", name.c_str(), "");
        return -1;
    }
    return stream.position() - start;
}

int32_t RemotingCall::readBody(Qmf0Stream& reader, int32_t end) {
    RecordStream& stream = reader.stream();
    const int32_t start = stream.position();
    std::string target, response;
    bool whole = readText(stream, end, &target) && readText(stream, end, &response);
    if (whole) stream.readU32();
    RCScriptAtom value;
    if (whole) whole = !stream.overran() && reader.readValue(value.slot(), true) && !reader.overflow();
    if (!whole) {
        reportStatus("error", "Client.Data.UnderFlow", "", "");
        return -1;
    }
    dispatch(target, value.get(), 1);
    return stream.position() - start;
}

bool RemotingCall::processResponse(const uint8_t* data, int32_t length) {
    if (length <= 6 || !player_ || !data) return true;
    if (outstanding_ > 0) --outstanding_;
    if (player_->closing()) return true;
    const uint16_t version = bytes::loadBe16(data);
    if (version > uint16_t(connection_ ? connection_->encodingQuery() : 0)) {
        reportStatus("error", "NetConnection.Call.BadVersion", "", "");
    } else {
        ScriptObject* owner = connectionObject();
        SecurityContextScope scope(securityOf(player_),
                                   owner ? const_cast<SecurityContext*>(owner->securityContext()) : nullptr);
        Qmf0Stream reader(data, length, &player_->legacy(), 0);
        RecordStream& stream = reader.stream();
        stream.moveTo(2);
        const uint16_t headerCount = stream.readU16();
        bool failed = false;
        for (uint16_t i = 0; i < headerCount && stream.remaining() > 0 && !stream.overran() && !failed; ++i)
            failed = readHeader(reader, length) < 0;
        if (!failed && stream.remaining() > 0 && !stream.overran()) {
            const uint16_t bodyCount = stream.readU16();
            answered_.clear();
            processingBodies_ = true;
            for (uint16_t i = 0; i < bodyCount && stream.remaining() > 0 && !stream.overran(); ++i)
                if (readBody(reader, length) < 0) break;
            processingBodies_ = false;
            if (connection_)
                for (int64_t id : answered_) connection_->responders().remove(uint32_t(id));
            answered_.clear();
        }
    }
    if (closed_ && outstanding_ == 0 && connection_) {
        connection_->removeRemotingCall(this);
        delete this;
        return false;
    }
    return true;
}

void RemotingCall::callData(const uint8_t* data, int32_t length) {
    if (!data || length <= 0) return;
    response_.insert(response_.end(), data, data + length);
}

void RemotingCall::callFinished() {
    std::vector<uint8_t> reply;
    reply.swap(response_);
    processResponse(reply.data(), int32_t(reply.size()));
}

void RemotingCall::callFailed(int32_t httpStatus) {
    response_.clear();
    if (outstanding_ > 0) --outstanding_;
    const std::string description =
        httpStatus > 0 ? "HTTP: Status " + std::to_string(httpStatus) : std::string("HTTP: Failed");
    const std::string details = connection_ ? connection_->uri() : std::string();
    reportStatus("error", "NetConnection.Call.Failed", description.c_str(), details.c_str());
}

void RemotingCall::callRefused(const std::string& requester, const std::string& url) {
    response_.clear();
    if (outstanding_ > 0) --outstanding_;
    if (refusalHeard(requester, url)) return;
    reportStatus("error", "NetConnection.Call.Prohibited", nullptr, nullptr);
}

} // namespace player
