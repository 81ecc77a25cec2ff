// The legacy loading natives: the XML tokenizer behind the legacy XML
// parser (class id 300), the variable loader's load, send, send-and-load
// and decode (301), and the asynchronous URL access check (15).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/URLRequest.h"
#include "player/core/UrlSecurity.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/XmlTokenizer.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/LegacyTextEscapes.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/RequestHeaders.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptObjectHandle.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/VariableIterator.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/UrlResolution.h"

namespace player {

namespace legacyloads {

constexpr uint32_t kXmlTokensClass = 300, kVariableLoaderClass = 301, kUrlAccessCheckClass = 15;
// The request flags of a load whose response goes into an object.
constexpr uint32_t kTargetAsText = URLRequest::kTargetAsText, kIntoObject = URLRequest::kPolicyCheckFirst;
constexpr uint32_t kVariableFlags = kVarHidden | kVarPermanent;

CorePlayer* loadsCoreOf(LegacyNativeCall& call) {
    return dynamic_cast<CorePlayer*>(call.player);
}

// ---- XML tokens

void legacyXmlTokens(LegacyPlayer& base, LegacyNativeCall& call) {
    CorePlayer* player = loadsCoreOf(call);
    if (!player || call.argumentCount != 3) return;
    ScriptObject* target = call.argument(1).unboxed().asObject();
    if (!target) return;
    SecurityContextScope scope;
    if (ScriptObject* self = call.thisAtom.unboxed().asObject())
        if (self->securityContext())
            scope.enter(player, const_cast<SecurityContext*>(self->securityContext()));
    const std::string text = player->atomToText(call.argument(0));
    const int32_t version = base.rootContentVersion();
    XmlTokenizer tokenizer;
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    tokenizer.setInput(copy.data(), version, player->codePageFlag() ? 1 : 0, 1,
                       player->atomToBoolean(call.argument(2)) ? 1 : 0);
    for (int32_t i = 0;; ++i) {
        XmlToken token;
        const int code = tokenizer.nextToken(&token);
        if (code != kXmlOk) {
            makeIntAtom(&call.result, code == kXmlEnd ? 0 : code, &base);
            return;
        }
        RCScriptAtom made(ScriptAtom::newObject(&base));
        RCScriptAtom attributes(ScriptAtom::newObject(&base));
        ScriptObject* object = made.get().asObject();
        ScriptObject* attrs = attributes.get().asObject();
        if (!object || !attrs) {
            makeIntAtom(&call.result, kXmlOutOfMemory, &base);
            return;
        }
        object->setNumberVariable("type", token.type);
        object->setVariableByName("value",
                                  ScriptAtom::fromCString(token.text ? token.text : "", &base, version));
        object->setVariableByName("empty", ScriptAtom::fromBool(token.emptyElement));
        // The tokenizer lists the last attribute first: set in the tag's
        // order.
        std::vector<const XmlAttribute*> list;
        for (const XmlAttribute* a = token.attributes; a; a = a->next) list.push_back(a);
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            attrs->setVariableByName((*it)->name, ScriptAtom::fromCString((*it)->value, &base, version));
        object->setVariableByName("attrs", attributes.get());
        target->setVariable(base.intToNameAtom(i), made.get());
    }
}

// ---- The variable loader

// The loader object's text form: its enumerable variables URL-encoded in
// the order they were set (what the loader class's text form gives); a
// value that is no object by its text.
std::string variablesText(CorePlayer& player, ScriptAtom self) {
    ScriptObject* object = self.unboxed().asObject();
    if (!object) return player.atomToText(self);
    std::string out;
    VariableIterator variables(object);
    while (ScriptVariable* slot = variables.next()) {
        if (slot->flags() & kVarHidden) continue;
        const ScriptAtom value = slot->value.unboxed();
        if (value.isObject() && ScriptObject::isFunctionAtom(value)) continue;
        if (!out.empty()) out += '&';
        out += escapeUrlBytes(player.atomToText(ScriptAtom::fromStringRep(slot->name())));
        out += '=';
        out += escapeUrlBytes(player.atomToText(slot->value));
    }
    return out;
}

void prepareReceiver(LegacyPlayer& player, ScriptObject* receiver) {
    receiver->setVariableByName("loaded", ScriptAtom::fromBool(false), kVariableFlags);
    receiver->setVariableByName("_bytesLoaded", ScriptAtom::fromInt(0, player.collector()), kVariableFlags);
    receiver->setVariableByName("_bytesTotal", ScriptAtom::undefined(), kVariableFlags);
}

// A request waiting for its policy check; released with the check when the
// player goes first.
class VariablesCheck : public SecurityCheckRequest {
public:
    using SecurityCheckRequest::SecurityCheckRequest;
    ~VariablesCheck() override {
        if (request) request->release();
    }
    URLRequest* request = nullptr;
    CorePlayer* corePlayer = nullptr;
};

void legacyVariableLoader(LegacyPlayer& base, LegacyNativeCall& call) {
    CorePlayer* player = loadsCoreOf(call);
    if (!player) return;
    const uintptr_t index = call.nativeData;
    if (index == 3) {
        ScriptObject* self = call.thisAtom.unboxed().asObject();
        if (!self || call.argumentCount < 1) return;
        const std::string text = player->atomToText(call.argument(0));
        player->setVariablesFromUrlEncoded(self, text.c_str(), player->codePageFlag(),
                                           base.rootContentVersion(), false, false);
        return;
    }
    if (index > 2 || call.argumentCount < 1) return;
    ScriptAtom::setBool(&call.result, false);
    const std::string url = player->atomToText(call.argument(0));
    // A function URL would run code in the loader's name.
    if (startsWithIgnoringAsciiCase(url, "asfunction:")) return;
    bool post = true;
    if (index >= 1 && call.argumentCount >= 3 &&
        equalsNoCase(player->atomToText(call.argument(2)).c_str(), "GET"))
        post = false;
    ScriptObject* receiver = nullptr;
    if (index == 2) {
        receiver = call.argument(1).unboxed().asObject();
        if (!receiver) return;
    }
    ScriptObject* self = call.thisAtom.unboxed().asObject();
    auto request = std::make_unique<URLRequest>(player, url);
    std::string headers;
    bool multipart = false, customHeaders = false;
    std::vector<std::string> headerNames;
    if (index >= 1) {
        const std::string text = variablesText(*player, call.thisAtom);
        if (post) {
            if (!self) return;
            ScriptAtom type = ScriptAtom::undefined();
            player->getScopedVariableNamed(self, "contentType", &type, 0, nullptr);
            const std::string contentType =
                type.unboxed().asString() ? player->atomToText(type) : std::string();
            ScriptVariable* custom = self->findVariableNamed("_customHeaders");
            ScriptObject* list = custom ? custom->value.unboxed().asObject() : nullptr;
            headers = buildRequestHeaders(contentType.empty() ? nullptr : contentType.c_str(), list, nullptr,
                                          nullptr, nullptr);
            // Every line after the content type is a header script added.
            for (size_t at = headers.find("\r\n"); at != std::string::npos;
                 at = headers.find("\r\n", at + 2)) {
                const size_t colon = headers.find(':', at + 2);
                if (colon != std::string::npos) headerNames.push_back(headers.substr(at + 2, colon - at - 2));
            }
            customHeaders = !headerNames.empty();
            multipart = !contentType.empty() &&
                        isRestrictedMultipartBody(contentType.c_str(), text.c_str(), int(text.size()));
            request->data = text;
            request->headers = headers;
        } else {
            request->url = url + "?" + text;
        }
    }
    if (index == 2) {
        request->flags = kTargetAsText | kIntoObject;
    } else if (index == 1) {
        const ScriptAtom window = call.argument(1).unboxed();
        if (call.argumentCount >= 2 && !window.isNull() && !window.isUndefined())
            request->target = player->atomToText(window);
        else
            request->flags = kTargetAsText;
    } else {
        request->flags = kTargetAsText | kIntoObject;
        receiver = self;
    }
    if (receiver) {
        prepareReceiver(base, receiver);
        request->setTargetObject(receiver);
    }
    request->securityContext = const_cast<SecurityContext*>(player->currentSecurityContext());
    if ((customHeaders || multipart) && request->securityContext) {
        auto* check = new VariablesCheck(player, request->securityContext, completeLegacyVarsRequest,
                                         request->securityContext->urlText(), request->url, std::string(),
                                         std::string(), 1, multipart, customHeaders);
        if (customHeaders) check->headerNames = headerNames;
        check->request = request.release();
        check->corePlayer = player;
        player->checkUrlSecurity(check);
    } else {
        player->queueUrlRequest(request.release());
    }
    ScriptAtom::setBool(&call.result, true);
}

// ---- The URL access check

// The check remembers its object by a handle: the object may go before
// the answer comes.
class AccessCheck : public SecurityCheckRequest {
public:
    using SecurityCheckRequest::SecurityCheckRequest;
    CorePlayer* corePlayer = nullptr;
    ScriptObjectHandle* handle = nullptr;
    std::unique_ptr<HXgc::GCRoot> root;
    std::string url;
    SecurityContext* context = nullptr;
};

void reportUrlAccess(SecurityCheckRequest* request, int result) {
    auto* pending = static_cast<AccessCheck*>(request);
    CorePlayer& player = *pending->corePlayer;
    ScriptObject* object = pending->handle ? pending->handle->resolve(&player, true) : nullptr;
    if (!object) return;
    SecurityContextScope scope(&player, pending->context);
    QuillonStack& stack = player.operandStack();
    const size_t depth = stack.size();
    stack.push(ScriptAtom::fromCString(pending->url.c_str(), &player, player.rootContentVersion()));
    if (player.callMethodByName(object, nullptr, result == 1 ? "onResolveSuccess" : "onResolveFailure", 1))
        player.runPendingActions();
    while (stack.size() > depth) stack.pop();
}

void legacyUrlAccessCheck(LegacyPlayer&, LegacyNativeCall& call) {
    CorePlayer* player = loadsCoreOf(call);
    if (!player || call.nativeData != 0 || !call.argument(0).unboxed().asString()) return;
    ScriptObject* self = call.thisAtom.unboxed().asObject();
    if (!self || !self->securityContext()) return;
    auto* context = const_cast<SecurityContext*>(self->securityContext());
    const std::string url = player->atomToText(call.argument(0));
    auto* check = new AccessCheck(player, context, reportUrlAccess, context->urlText(), url, std::string(),
                                  std::string(), 1, true, false);
    check->corePlayer = player;
    check->url = url;
    check->context = context;
    check->handle = self->handle(player);
    check->root = std::make_unique<HXgc::GCRoot>(player->collector(), &check->handle, sizeof check->handle);
    player->checkUrlSecurity(check);
}

} // namespace legacyloads

void completeLegacyVarsRequest(SecurityCheckRequest* check, int result) {
    auto* pending = static_cast<legacyloads::VariablesCheck*>(check);
    URLRequest* request = pending->request;
    pending->request = nullptr;
    if (!request) return;
    if (result == 1) {
        pending->corePlayer->queueUrlRequest(request);
        return;
    }
    // Refused: the receiver hears of no data, once.
    if (ScriptObject* receiver = request->targetObject()) {
        CorePlayer& player = *pending->corePlayer;
        QuillonStack& stack = player.operandStack();
        const size_t depth = stack.size();
        stack.push(ScriptAtom::undefined());
        if (player.callMethodByName(receiver, nullptr, "onData", 1)) player.runPendingActions();
        while (stack.size() > depth) stack.pop();
    }
    request->release();
}

void CorePlayer::deliverLoadedText(ScriptPlayer* file, const std::string* text) {
    ScriptObject* object = file ? file->loadTarget().unboxed().asObject() : nullptr;
    if (!object) return;
    RCScriptAtom held(ScriptAtom::fromObjectPointer(object));
    QuillonStack& stack = operandStack();
    const size_t depth = stack.size();
    ScriptAtom handler = ScriptAtom::undefined();
    const bool hasHandler = getScopedVariableNamed(object, "onData", &handler, 0, nullptr) &&
                            ScriptObject::isFunctionAtom(handler.unboxed());
    constexpr uint8_t kXmlObjectKind = 25;
    if (hasHandler || object->kind() == kXmlObjectKind) {
        stack.push(text ? ScriptAtom::fromCString(text->c_str(), this, rootContentVersion())
                        : ScriptAtom::undefined());
        if (callMethodByName(object, nullptr, "onData", 1)) runPendingActions();
    } else {
        // What the variable loader's own onData does.
        if (text) {
            setVariablesFromUrlEncoded(object, text->c_str(), codePageFlag(), rootContentVersion(), false,
                                       false);
            object->setVariableByName("loaded", ScriptAtom::fromBool(true), legacyloads::kVariableFlags);
        }
        stack.push(ScriptAtom::fromBool(text != nullptr));
        if (callMethodByName(object, nullptr, "onLoad", 1)) runPendingActions();
    }
    while (stack.size() > depth) stack.pop();
}

bool legacyLoadNativesRegistered() {
    return registerLegacyNativeHandler(legacyloads::kXmlTokensClass, legacyloads::legacyXmlTokens) &&
           registerLegacyNativeHandler(legacyloads::kVariableLoaderClass,
                                       legacyloads::legacyVariableLoader) &&
           registerLegacyNativeHandler(legacyloads::kUrlAccessCheckClass, legacyloads::legacyUrlAccessCheck);
}

} // namespace player
