#include "player/net/sockets/XmlSocket.h"

#include <cmath>
#include <cstring>

#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "gc/SystemAlloc.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/foundation/CTGlobals.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/TextEncodings.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/ScriptAtom.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/UrlResolution.h"

namespace player {

namespace {

enum : uintptr_t { kConnect = 0, kSend = 1, kClose = 2 };

ScriptObject* receiverOf(CorePlayer& player, ScriptAtom atom) {
    const ScriptAtom value = atom.unboxed();
    if (!value.isObject()) return nullptr;
    return player.legacy().atomToObject(value);
}

void releaseAttachment(ScriptObject* object, uintptr_t data);

// Calls a method of the object by name with the values pushed, then runs
// what the call queued.
void callWith(CorePlayer& player, ScriptObject* object, const char* name,
              std::initializer_list<ScriptAtom> args) {
    QuillonStack& stack = player.legacy().operandStack();
    const size_t depth = stack.size();
    for (const ScriptAtom& a : args) stack.push(a);
    if (player.legacy().callMethodByName(object, nullptr, name, int32_t(args.size())))
        player.legacy().runPendingActions();
    while (stack.size() > depth) stack.pop();
}

} // namespace

// ---- Links

XmlSocketObjectLink::XmlSocketObjectLink(HXgc::GC* gc, ScriptObject* object)
    : HXgc::GCRoot(gc), ref_(object ? HXgc::GC::weakRefFor(object) : nullptr) {}

ScriptObject* XmlSocketObjectLink::object() const {
    return ref_ ? static_cast<ScriptObject*>(ref_->referent()) : nullptr;
}

// ---- The service

XmlSocket::XmlSocket(CorePlayer* player) : player_(player) {}

XmlSocket::~XmlSocket() {
    shutdown();
}

XmlSocket* XmlSocket::install(CorePlayer* player) {
    auto service = std::make_unique<XmlSocket>(player);
    XmlSocket* raw = service.get();
    player->services().set(PlayerServiceSlot::xmlSockets, std::move(service));
    return raw;
}

XmlSocket* XmlSocket::of(CorePlayer* player) {
    return player ? dynamic_cast<XmlSocket*>(player->services().get(PlayerServiceSlot::xmlSockets)) : nullptr;
}

int XmlSocket::rootContentVersion() const {
    return player_->rootContentVersion();
}

bool XmlSocket::usesCodePage() const {
    return player_->legacy().codePageFlag();
}

bool XmlSocket::isResettingContent() const {
    return player_->loading().resettingContent();
}

bool XmlSocket::enterPlayer() {
    return !player_->closing() && !player_->quitting().contentError();
}

void XmlSocket::shutdown() {
    shutDown_ = true;
    timeouts_.clear();
}

namespace {
// Filled before any player exists (the table is read-only from then on).
const bool kXmlSocketRowFilled = registerLegacyNativeHandler(XmlSocket::kClassId, XmlSocket::natives);
} // namespace

void XmlSocket::natives(LegacyPlayer& legacy, LegacyNativeCall& call) {
    (void)kXmlSocketRowFilled;
    auto* player = PlayerLegacy::playerOf(&legacy);
    XmlSocket* sockets = of(player);
    if (!sockets || sockets->shutDown_) return;
    ScriptObject* object = receiverOf(*player, call.thisAtom);
    if (!object) return;
    switch (call.nativeData) {
    case kConnect:
        if (call.argumentCount != 2) return;
        call.result = ScriptAtom::fromBool(sockets->connect(object, call));
        break;
    case kSend:
        sockets->send(object, call);
        break;
    case kClose:
        sockets->close(object);
        break;
    default:
        break;
    }
}

XmlSocketAttachment* XmlSocket::attachmentOf(ScriptObject* object, bool make) {
    if (object->nativeData() && object->nativeBlock() &&
        object->nativeBlock()->releaseRoutine == releaseAttachment)
        return reinterpret_cast<XmlSocketAttachment*>(object->nativeData());
    if (!make) return nullptr;
    auto* attachment = new XmlSocketAttachment;
    object->setNativeFinalizer(releaseAttachment);
    object->setNativeData(reinterpret_cast<uintptr_t>(attachment));
    return attachment;
}

namespace {
// The object died: its connection closes and goes, a check it waited for
// is left to complete into nothing.
void releaseAttachment(ScriptObject*, uintptr_t data) {
    auto* attachment = reinterpret_cast<XmlSocketAttachment*>(data);
    if (!attachment) return;
    if (attachment->connection) attachment->connection->detachObject();
    if (attachment->check) attachment->check->object.reset();
    delete attachment;
}
} // namespace

void XmlSocket::detachConnection(XmlSocketAttachment* attachment) {
    if (!attachment || !attachment->connection) return;
    XmlSocketConnection* connection = attachment->connection;
    attachment->connection = nullptr;
    if (attachment->kind == XmlSocketAttachment::kConnection)
        attachment->kind = XmlSocketAttachment::kNothing;
    connection->detachObject();
}

void XmlSocket::abandonCheck(XmlSocketAttachment* attachment) {
    if (!attachment || !attachment->check) return;
    attachment->check->object.reset();
    attachment->check = nullptr;
    if (attachment->kind == XmlSocketAttachment::kCheck) attachment->kind = XmlSocketAttachment::kNothing;
}

XmlSocketTimeout* XmlSocket::timeoutFor(ScriptObject* object) {
    for (XmlSocketTimeout& t : timeouts_)
        if (t.object && t.object->object() == object) return &t;
    return nullptr;
}

int32_t XmlSocket::timeoutOf(ScriptObject* object) {
    ScriptVariable* slot = object->findVariableNamed("timeout");
    if (!slot) return kDefaultTimeoutMs;
    const double value = player_->legacy().atomToNumber(slot->value, false);
    if (std::isnan(value)) return kDefaultTimeoutMs;
    if (value < 0 || value > kLongestTimeoutMs) return kLongestTimeoutMs;
    if (value < kShortestTimeoutMs) return kShortestTimeoutMs;
    return int32_t(value);
}

// ---- connect, send, close

bool XmlSocket::connect(ScriptObject* object, LegacyNativeCall& call) {
    XmlSocketAttachment* attachment = attachmentOf(object, false);
    detachConnection(attachment);
    const double number = player_->legacy().atomToNumber(call.argument(1), false);
    const int32_t port =
        std::isnan(number) ? 0 : int32_t(std::fmax(std::fmin(number, 2147483647.0), -2147483648.0));
    if (port > 65535) return false;
    auto* context = const_cast<SecurityContext*>(object->securityContext());
    if (!context) return false;
    std::string host;
    const ScriptAtom hostAtom = call.argument(0).unboxed();
    if (!hostAtom.isNull() && !hostAtom.isUndefined()) host = player_->legacy().atomToText(hostAtom);
    if (host.empty()) host = context->url.host();
    if (player_->urlChecks().classifyUrl("http://" + host, context, PlayerUrlChecks::kUrlKindLoad, false) !=
        PlayerUrlChecks::kUrlAllowed)
        return false;
    if (!timeoutFor(object)) {
        XmlSocketTimeout record;
        record.deadline = uint32_t(player_->clockMs()) + uint32_t(timeoutOf(object));
        record.object = std::make_unique<XmlSocketObjectLink>(player_->legacy().collector(), object);
        timeouts_.push_back(std::move(record));
    }
    startCheck(object, host, port, 0, SocketAddress());
    return true;
}

void XmlSocket::startCheck(ScriptObject* object, const std::string& host, int32_t port, int32_t origin,
                           const SocketAddress& tried) {
    XmlSocketAttachment* attachment = attachmentOf(object, true);
    abandonCheck(attachment);
    auto* context = const_cast<SecurityContext*>(object->securityContext());
    std::string canonical = canonicalIpText(host);
    if (canonical.empty()) canonical = host;
    const std::string target = "xmlsocket://" + canonical + ":" + std::to_string(port);
    const int32_t mode = context->usesCurrentDomain() || port < 1024 ? 1 : 2;
    auto* check = new XmlSocketCheck;
    check->object = std::make_unique<XmlSocketObjectLink>(player_->legacy().collector(), object);
    check->host = host;
    check->port = port;
    check->addressOrigin = origin;
    check->triedAddress = tried;
    auto* request = new SecurityCheckRequest(securityOf(player_), context, checkDone, context->urlText(),
                                             target, context->effectiveUrlText(),
                                             host + ":" + std::to_string(port), mode, true, false);
    request->addressOrigin = origin;
    request->userData = check;
    const ConfigSettings& settings = player_->globals()->settings;
    if (settings.disableSockets) {
        bool listed = false;
        for (const DomainListNode* n = settings.enableSocketsTo.head(); n; n = n->next)
            if (equalsIgnoringAsciiCase(n->text.c_str(), host)) listed = true;
        if (!listed) {
            delete request;
            delete check;
            reportOutcome(object, false);
            return;
        }
    }
    attachment->kind = XmlSocketAttachment::kCheck;
    attachment->check = check;
    player_->urlChecks().checkUrlSecurity(request);
}

void XmlSocket::checkDone(SecurityCheckRequest* request, int result) {
    auto* check = static_cast<XmlSocketCheck*>(request->userData);
    request->userData = nullptr;
    std::unique_ptr<XmlSocketCheck> owned(check);
    auto* player = PlayerSecurity::playerOf(request->player());
    XmlSocket* sockets = of(player);
    ScriptObject* object = check && check->object ? check->object->object() : nullptr;
    if (!sockets || !object) return;
    SecurityContextScope scope(securityOf(player), const_cast<SecurityContext*>(object->securityContext()));
    if (XmlSocketAttachment* attachment = sockets->attachmentOf(object, false)) {
        if (attachment->check == check) attachment->check = nullptr;
        if (attachment->kind == XmlSocketAttachment::kCheck) attachment->kind = XmlSocketAttachment::kNothing;
    }
    if (check->cancelled) return;
    if (result != 1) {
        sockets->reportOutcome(object, false);
        return;
    }
    SocketAddress resolved;
    if (!request->targetAddress.empty())
        resolved.setRaw(request->targetAddress.data(), int(request->targetAddress.size()));
    if (!resolved.isValid()) {
        sockets->open(object, SocketAddress(), check->host, check->port, 3);
    } else if (!check->triedAddress.isValid() || !SocketAddress::equals(check->triedAddress, resolved)) {
        sockets->open(object, SocketAddress::copyFrom(resolved, check->port), check->host, check->port,
                      request->addressOrigin);
    } else {
        sockets->reportOutcome(object, false);
    }
}

void XmlSocket::open(ScriptObject* object, const SocketAddress& address, const std::string& host,
                     int32_t port, int32_t origin) {
    XmlSocketAttachment* attachment = attachmentOf(object, true);
    detachConnection(attachment);
    auto* connection = new XmlSocketConnection(this, object, host, port, origin);
    attachment->kind = XmlSocketAttachment::kConnection;
    attachment->connection = connection;
    if (!connection->open(address)) detachConnection(attachment);
}

void XmlSocket::send(ScriptObject* object, LegacyNativeCall& call) {
    XmlSocketAttachment* attachment = attachmentOf(object, false);
    XmlSocketConnection* connection = attachment ? attachment->connection : nullptr;
    if (!connection || (connection->state() != PlayerSocket::kConnectingByAddress &&
                        connection->state() != PlayerSocket::kConnected))
        return;
    const bool codePage =
        player_->rootContentVersion() >= contentversion::kUnicodeText && player_->legacy().codePageFlag();
    for (int32_t i = 0; i < call.argumentCount; ++i) {
        const std::string text = player_->legacy().atomToText(call.argument(i));
        if (codePage) {
            char* native = utf8ToNativeCodePage(text.c_str(), 0);
            if (!native) break;
            connection->queueSend(native, int(std::strlen(native)));
            HXgc::systemFreeIfSet(native);
        } else {
            connection->queueSend(text.data(), int(text.size()));
        }
    }
    const char zero = 0;
    connection->queueSend(&zero, 1);
    if (connection->state() == PlayerSocket::kConnected) connection->flushSendQueue();
}

void XmlSocket::close(ScriptObject* object) {
    XmlSocketAttachment* attachment = attachmentOf(object, false);
    if (!attachment || !attachment->connection) return;
    detachConnection(attachment);
}

// ---- Outcomes and callbacks

void XmlSocket::reportOutcome(ScriptObject* object, bool success) {
    if (shutDown_ || player_->closing()) return;
    for (auto it = timeouts_.begin(); it != timeouts_.end(); ++it) {
        ScriptObject* held = it->object ? it->object->object() : nullptr;
        if (!held) {
            it = timeouts_.erase(it);
            if (it == timeouts_.end()) break;
            continue;
        }
        if (held != object) continue;
        if (!success && !it->failed) {
            // A failure is told only once the deadline has passed.
            it->failed = true;
            return;
        }
        timeouts_.erase(it);
        callOnConnect(object, success);
        return;
    }
}

void XmlSocket::checkTimeouts() {
    if (shutDown_ || player_->closing()) return;
    const uint32_t now = uint32_t(player_->clockMs());
    std::vector<ScriptObject*> expired;
    for (auto it = timeouts_.begin(); it != timeouts_.end();) {
        ScriptObject* object = it->object ? it->object->object() : nullptr;
        if (!object) {
            it = timeouts_.erase(it);
            continue;
        }
        if (int32_t(it->deadline - now) < 0) {
            it->expired = true;
            it->failed = true;
            expired.push_back(object);
        }
        ++it;
    }
    for (ScriptObject* object : expired) {
        if (XmlSocketAttachment* attachment = attachmentOf(object, false)) {
            if (attachment->check) attachment->check->cancelled = true;
            abandonCheck(attachment);
            detachConnection(attachment);
        }
        reportOutcome(object, false);
    }
}

void XmlSocket::retryResolved(ScriptObject* object, const std::string& host, int32_t port) {
    XmlSocketAttachment* attachment = attachmentOf(object, false);
    SocketAddress tried;
    if (attachment && attachment->connection) tried = attachment->connection->targetAddress();
    detachConnection(attachment);
    startCheck(object, host, port, 1, tried);
}

void XmlSocket::callOnConnect(ScriptObject* object, bool success) {
    SecurityContextScope scope(securityOf(player_), const_cast<SecurityContext*>(object->securityContext()));
    callWith(*player_, object, "onConnect", {ScriptAtom::fromBool(success)});
}

void XmlSocket::callOnData(ScriptObject* object, const char* text, int length) {
    if (player_->closing()) return;
    SecurityContextScope scope(securityOf(player_), const_cast<SecurityContext*>(object->securityContext()));
    const std::string message(text, size_t(length));
    ScriptAtom value =
        ScriptAtom::fromCString(message.c_str(), &player_->legacy(), player_->rootContentVersion());
    callWith(*player_, object, "onData", {value});
    ScriptAtom::release(&value);
}

void XmlSocket::callOnClose(ScriptObject* object) {
    if (player_->closing()) return;
    SecurityContextScope scope(securityOf(player_), const_cast<SecurityContext*>(object->securityContext()));
    callWith(*player_, object, "onClose", {});
}

// ---- The connection

XmlSocketConnection::XmlSocketConnection(XmlSocket* sockets, ScriptObject* object, const std::string& host,
                                         int32_t port, int32_t origin)
    : XmlSocketPeer(sockets->player()->async().asyncManager(), &sockets->player()->async(), sockets, nullptr,
                    0, nullptr),
      sockets_(sockets),
      object_(std::make_unique<XmlSocketObjectLink>(sockets->player()->legacy().collector(), object)),
      host_(host), port_(port), origin_(origin) {
    setTarget(this);
    setMessageLimit(sockets->messageLimit());
}

XmlSocketConnection::~XmlSocketConnection() = default;

bool XmlSocketConnection::open(const SocketAddress& address) {
    if (address.isValid()) {
        target_ = address;
        return connectAddress(address, host_.c_str(), port_) != 0;
    }
    return connect(host_.c_str(), port_) != 0;
}

void XmlSocketConnection::detachObject() {
    object_.reset();
    setTarget(nullptr);
    if (state() != kClosed)
        setState(kClosed);
    else
        cancel();
}

void XmlSocketConnection::deliverMessage(const char* text, int length) {
    ScriptObject* object = object_ ? object_->object() : nullptr;
    if (object) enterPlayer(*sockets_->player(), [&] { sockets_->callOnData(object, text, length); });
}

void XmlSocketConnection::messageTooLong() {
    // The close reports "onClose" to the object.
    if (state() != kClosed) setState(kClosed);
}

void XmlSocketConnection::onStateChanged(int32_t from, int32_t to) {
    (void)from;
    ScriptObject* object = object_ ? object_->object() : nullptr;
    if (!object) return;
    CorePlayer* player = sockets_->player();
    if (to == kConnected) {
        connected_ = true;
        enterPlayer(*player, [&] { sockets_->reportOutcome(object, true); });
        return;
    }
    if (to != kClosed) return;
    if (!connected_) {
        // Never connected: a cached address gets one more try, resolved
        // afresh; any other failure is the outcome.
        if (origin_ == 2) {
            const std::string host = host_;
            const int32_t port = port_;
            enterPlayer(*player, [&] { sockets_->retryResolved(object, host, port); });
        } else {
            enterPlayer(*player, [&] { sockets_->reportOutcome(object, false); });
        }
        return;
    }
    // The peer closed (or the message grew too long): the object hears it
    // once, and the connection is done.
    object_.reset();
    setTarget(nullptr);
    enterPlayer(*player, [&] {
        if (XmlSocketAttachment* attachment = sockets_->attachmentOf(object, false)) {
            if (attachment->connection == this) {
                attachment->connection = nullptr;
                attachment->kind = XmlSocketAttachment::kNothing;
            }
        }
        sockets_->callOnClose(object);
    });
}

} // namespace player
