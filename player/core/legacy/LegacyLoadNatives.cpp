// The legacy loading natives: the XML tokenizer behind the legacy XML
// parser (class id 300), the variable loader's load, send, send-and-load
// and decode (301), the clip loader (112: loads into levels and clips,
// heard by the loader's listener methods through the stream) and the
// asynchronous URL access check (15).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "player/content/ScriptPlayer.h"
#include "player/content/ScriptThread.h"
#include "player/core/ContentLoads.h"
#include "player/core/CorePlayer.h"
#include "player/core/ObjectSecurityCheck.h"
#include "player/core/URLRequest.h"
#include "player/core/UrlEncoded.h"
#include "player/core/UrlSecurity.h"
#include "player/core/legacy/LegacyPlayerNatives.h"
#include "player/display/SObject.h"
#include "player/foundation/CStringUtils.h"
#include "player/foundation/ContentVersions.h"
#include "player/foundation/VantelString.h"
#include "player/foundation/XmlTokenizer.h"
#include "player/legacy/LegacyDisplayView.h"
#include "player/legacy/LegacyNativeCall.h"
#include "player/legacy/LegacyNativeTable.h"
#include "player/legacy/LegacyTextEscapes.h"
#include "player/legacy/QuillonStack.h"
#include "player/legacy/RequestHeaders.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/legacy/VariableIterator.h"
#include "player/security/SecurityCheckRequest.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"
#include "player/security/UrlResolution.h"

namespace player {

namespace legacyloads {

constexpr uint32_t kXmlTokensClass = 300, kVariableLoaderClass = 301, kUrlAccessCheckClass = 15,
                   kClipLoaderClass = 112;
constexpr uint8_t kClipLoaderKind = 22;
// The request flags of a load whose response goes into an object.
constexpr uint32_t kTargetAsText = URLRequest::kTargetAsText, kIntoObject = URLRequest::kPolicyCheckFirst;
constexpr uint32_t kVariableFlags = kVarHidden | kVarPermanent;

CorePlayer* loadsCoreOf(LegacyNativeCall& call) {
    return PlayerLegacy::playerOf(call.player);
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
            scope.enter(securityOf(player), const_cast<SecurityContext*>(self->securityContext()));
    const std::string text = player->legacy().atomToText(call.argument(0));
    const int32_t version = base.rootContentVersion();
    XmlTokenizer tokenizer;
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    tokenizer.setInput(copy.data(), version, player->legacy().codePageFlag() ? 1 : 0, 1,
                       player->legacy().atomToBoolean(call.argument(2)) ? 1 : 0);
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
    if (!object) return player.legacy().atomToText(self);
    std::string out;
    VariableIterator variables(object);
    while (ScriptVariable* slot = variables.next()) {
        if (slot->flags() & kVarHidden) continue;
        const ScriptAtom value = slot->value.unboxed();
        if (value.isObject() && ScriptObject::isFunctionAtom(value)) continue;
        if (!out.empty()) out += '&';
        out += escapeUrlBytes(player.legacy().atomToText(ScriptAtom::fromStringRep(slot->name())));
        out += '=';
        out += escapeUrlBytes(player.legacy().atomToText(slot->value));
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
        const std::string text = player->legacy().atomToText(call.argument(0));
        player->setVariablesFromUrlEncoded(self, text.c_str(), player->legacy().codePageFlag(),
                                           base.rootContentVersion(), false, false);
        return;
    }
    if (index > 2 || call.argumentCount < 1) return;
    ScriptAtom::setBool(&call.result, false);
    const std::string url = player->legacy().atomToText(call.argument(0));
    // A function URL would run code in the loader's name.
    if (startsWithIgnoringAsciiCase(url, "asfunction:")) return;
    bool post = true;
    if (index >= 1 && call.argumentCount >= 3 &&
        equalsNoCase(player->legacy().atomToText(call.argument(2)).c_str(), "GET"))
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
            player->legacy().getScopedVariableNamed(self, "contentType", &type, 0, nullptr);
            const std::string contentType =
                type.unboxed().asString() ? player->legacy().atomToText(type) : std::string();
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
            request->target = player->legacy().atomToText(window);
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
    request->securityContext = const_cast<SecurityContext*>(player->legacy().currentSecurityContext());
    if ((customHeaders || multipart) && request->securityContext) {
        auto* check =
            new VariablesCheck(securityOf(player), request->securityContext, completeLegacyVarsRequest,
                               request->securityContext->urlText(), request->url, std::string(),
                               std::string(), 1, multipart, customHeaders);
        if (customHeaders) check->headerNames = headerNames;
        check->request = request.release();
        check->corePlayer = player;
        player->urlChecks().checkUrlSecurity(check);
    } else {
        player->urlRequests().queueUrlRequest(request.release());
    }
    ScriptAtom::setBool(&call.result, true);
}

// ---- The URL access check

using AccessCheck = ObjectSecurityCheck;

void reportUrlAccess(SecurityCheckRequest* request, int result) {
    auto* pending = static_cast<AccessCheck*>(request);
    CorePlayer& player = *pending->corePlayer;
    ScriptObject* object = pending->object();
    if (!object) return;
    SecurityContextScope scope(&player.security(), pending->context);
    QuillonStack& stack = player.legacy().operandStack();
    const size_t depth = stack.size();
    stack.push(ScriptAtom::fromCString(pending->url.c_str(), &player.legacy(), player.rootContentVersion()));
    if (player.legacy().callMethodByName(object, nullptr,
                                         result == 1 ? "onResolveSuccess" : "onResolveFailure", 1))
        player.legacy().runPendingActions();
    while (stack.size() > depth) stack.pop();
}

void legacyUrlAccessCheck(LegacyPlayer&, LegacyNativeCall& call) {
    CorePlayer* player = loadsCoreOf(call);
    if (!player || call.nativeData != 0 || !call.argument(0).unboxed().asString()) return;
    ScriptObject* self = call.thisAtom.unboxed().asObject();
    if (!self || !self->securityContext()) return;
    auto* context = const_cast<SecurityContext*>(self->securityContext());
    const std::string url = player->legacy().atomToText(call.argument(0));
    auto* check = new AccessCheck(securityOf(player), context, reportUrlAccess, context->urlText(), url,
                                  std::string(), std::string(), 1, true, false);
    check->hold(player, self, url, context);
    player->urlChecks().checkUrlSecurity(check);
}

// ---- The clip loader

// A clip load's client: the loader object (counted and rooted while the
// request lives), the target as given and the level (-1 for a clip).
class LegacyClipLoaderClient : public UrlRequestLoader {
public:
    LegacyClipLoaderClient(CorePlayer* player, ScriptObject* loader) : loader_(loader) {
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(loader_));
        root_ = std::make_unique<HXgc::GCRoot>(player->legacy().collector(), &loader_, sizeof loader_);
    }
    ~LegacyClipLoaderClient() override {
        if (loader_) ScriptAtom::release(ScriptAtom::fromObjectPointer(loader_));
        loader_ = nullptr;
        root_.reset();
    }
    ScriptObject* listener() const override { return loader_; }
    void release() override { delete this; }

    std::string target;
    int32_t level = -1;

private:
    ScriptObject* loader_;
    std::unique_ptr<HXgc::GCRoot> root_;
};

// The root content's context may be reached by the caller: only then may a
// load replace a level.
bool mayScriptRoot(CorePlayer& player) {
    auto* caller = const_cast<SecurityContext*>(player.legacy().currentSecurityContext());
    ScriptPlayer* root = player.rootPlayer();
    SecurityContext* target = root ? root->securityContext() : nullptr;
    return caller && target && (caller == target || SecurityContext::canAccess(caller, target, 0));
}

// A clip loader's target as the request takes it: a clip by its slash
// path, a level number as "_levelN", a path text normalised. False for
// anything else, and for a level the caller may not replace.
bool clipTarget(CorePlayer& player, LegacyNativeCall& call, ScriptAtom value, std::string& target,
                int32_t* level, bool checkRoot) {
    const ScriptAtom plain = value.unboxed();
    *level = -1;
    if (plain.asHandle() || plain.isObject()) {
        SObject* node = ScriptAtom::toDisplayNode(value, &player.legacy());
        LegacyDisplayView* view = player.legacy().displayView();
        ScriptThread* timeline = node && view ? view->timelineOf(node) : nullptr;
        if (!timeline || view->nodeOf(timeline) != node) return false;
        std::string dotted;
        if (!player.legacy().targetPathOf(dotted, timeline, '.', 0)) return false;
        if (checkRoot && player.legacy().parseLevelTarget(dotted.c_str(), false) >= 0 &&
            !mayScriptRoot(player))
            return false;
        return player.legacy().targetPathOf(target, timeline, '/', 0);
    }
    if (plain.asString()) {
        target = player.legacy().atomToText(value);
        uint32_t flags = 0x40;
        player.legacy().normalizeLegacyTarget(target, call.caller, &flags);
        const int32_t n = player.legacy().parseLevelTarget(target.c_str(), false);
        if (n >= 0) {
            if (checkRoot && !mayScriptRoot(player)) return false;
            *level = n;
        }
        return !target.empty();
    }
    if (plain.kind() == ScriptAtom::kInteger || plain.kind() == ScriptAtom::kNumber) {
        if (checkRoot && !mayScriptRoot(player)) return false;
        *level = player.legacy().atomToInt32(value);
        target.clear();
        LegacyPlayer::appendLevelName(target, *level);
        return true;
    }
    return false;
}

void queueLegacyClipRequest(SecurityCheckRequest* check, int result);

class ClipCheck : public SecurityCheckRequest {
public:
    using SecurityCheckRequest::SecurityCheckRequest;
    ~ClipCheck() override {
        if (request) request->release();
    }
    URLRequest* request = nullptr;
    CorePlayer* corePlayer = nullptr;
};

void queueLegacyClipRequest(SecurityCheckRequest* check, int result) {
    auto* pending = static_cast<ClipCheck*>(check);
    URLRequest* request = pending->request;
    pending->request = nullptr;
    if (!request) return;
    if (result == 1)
        pending->corePlayer->urlRequests().queueUrlRequest(request);
    else
        request->release();
}

// The content file a progress target names, or null.
ScriptPlayer* progressFile(CorePlayer& player, LegacyNativeCall& call, ScriptAtom value) {
    LegacyDisplayView* view = player.legacy().displayView();
    if (!view) return nullptr;
    const ScriptAtom plain = value.unboxed();
    ScriptThread* timeline = nullptr;
    if (plain.asHandle() || plain.isObject()) {
        SObject* node = ScriptAtom::toDisplayNode(value, &player.legacy());
        timeline = node ? view->timelineOf(node) : nullptr;
    } else {
        std::string path;
        if (plain.asString()) {
            path = player.legacy().atomToText(value);
            uint32_t flags = 0x40;
            player.legacy().normalizeLegacyTarget(path, call.caller, &flags);
        } else if (plain.kind() == ScriptAtom::kInteger || plain.kind() == ScriptAtom::kNumber) {
            LegacyPlayer::appendLevelName(path, player.legacy().atomToInt32(value));
        }
        // A level is its content file, whether or not its timeline runs yet.
        const int32_t level = path.empty() ? -1 : player.legacy().parseLevelTarget(path.c_str(), false);
        if (level == 0) return player.rootPlayer();
        if (level > 0) return player.loading().loads().findLevel(level);
        if (!path.empty())
            timeline = player.legacy().resolveTargetChecked(call.caller, path.c_str(), 0,
                                                            player.legacy().currentSecurityContext());
    }
    return timeline ? timeline->owner() : nullptr;
}

void legacyClipLoader(LegacyPlayer& base, LegacyNativeCall& call) {
    CorePlayer* player = loadsCoreOf(call);
    ScriptObject* self = call.thisAtom.unboxed().asObject();
    if (!player || !self) return;
    const uintptr_t index = call.nativeData;
    if (index == 0) {
        if (!call.construct) return;
        self->setKind(kClipLoaderKind);
        RCScriptAtom listeners(ScriptAtom::newArray(&base));
        if (ScriptObject* list = listeners.get().asObject())
            list->setElement(0, ScriptAtom::fromObjectPointer(self));
        self->setVariableByName("_listeners", listeners.get(), kVariableFlags);
        if (base.rootContentVersion() >= contentversion::kCheckPolicyFile)
            self->setVariableByName("checkPolicyFile", ScriptAtom::fromBool(false), kVariableFlags);
        base.debuggerObjectCreated(self);
        return;
    }
    if (self->kind() != kClipLoaderKind) return;
    switch (index) {
    case 100: {
        ScriptAtom::setBool(&call.result, false);
        if (call.argumentCount < 2 || !call.argument(0).unboxed().asString()) return;
        const std::string url = player->legacy().atomToText(call.argument(0));
        if (startsWithIgnoringAsciiCase(url, "asfunction:")) return;
        std::string target;
        int32_t level = -1;
        if (!clipTarget(*player, call, call.argument(1), target, &level, true)) return;
        auto request = std::make_unique<URLRequest>(player, url);
        // A clip, not a window, takes what a path names.
        request->flags = kTargetAsText | (level < 0 ? uint32_t(URLRequest::kTargetIsClip) : 0u);
        request->target = target;
        auto* client = new LegacyClipLoaderClient(player, self);
        client->target = target;
        client->level = level;
        request->loader = client;
        request->securityContext = const_cast<SecurityContext*>(player->legacy().currentSecurityContext());
        ScriptVariable* check = self->findVariableNamed("checkPolicyFile");
        if (check && player->legacy().atomToBoolean(check->value) && request->securityContext) {
            auto* policy = new ClipCheck(securityOf(player), request->securityContext, queueLegacyClipRequest,
                                         request->securityContext->urlText(), url, std::string(),
                                         std::string(), 1, true, false);
            policy->request = request.release();
            policy->corePlayer = player;
            player->urlChecks().checkUrlSecurity(policy);
        } else {
            player->urlRequests().queueUrlRequest(request.release());
        }
        ScriptAtom::setBool(&call.result, true);
        return;
    }
    case 101: {
        RCScriptAtom made(ScriptAtom::newObject(&base));
        ScriptObject* out = made.get().asObject();
        if (!out) return;
        if (ScriptPlayer* file =
                call.argumentCount >= 1 ? progressFile(*player, call, call.argument(0)) : nullptr) {
            const int32_t loaded = file->bytesPushed(), total = file->bytesTotal();
            out->setNumberVariable("bytesLoaded", loaded < 0 ? 0 : loaded);
            out->setNumberVariable("bytesTotal", total < 0 ? 0 : total);
        }
        base.setClassPrototype(out, "Object", false);
        ScriptAtom::assignCounted(&call.result, made.get());
        return;
    }
    case 102: {
        ScriptAtom::setBool(&call.result, false);
        std::string target;
        int32_t level = -1;
        if (call.argumentCount < 1 || !clipTarget(*player, call, call.argument(0), target, &level, false))
            return;
        auto request = std::make_unique<URLRequest>(player, std::string());
        request->flags = kTargetAsText;
        request->target = target;
        request->securityContext = const_cast<SecurityContext*>(player->legacy().currentSecurityContext());
        player->urlRequests().queueUrlRequest(request.release());
        ScriptAtom::setBool(&call.result, true);
        return;
    }
    default:
        return;
    }
}

} // namespace legacyloads

void completeLegacyVarsRequest(SecurityCheckRequest* check, int result) {
    auto* pending = static_cast<legacyloads::VariablesCheck*>(check);
    URLRequest* request = pending->request;
    pending->request = nullptr;
    if (!request) return;
    if (result == 1) {
        pending->corePlayer->urlRequests().queueUrlRequest(request);
        return;
    }
    // Refused: the receiver hears of no data, once.
    if (ScriptObject* receiver = request->targetObject()) {
        CorePlayer& player = *pending->corePlayer;
        QuillonStack& stack = player.legacy().operandStack();
        const size_t depth = stack.size();
        stack.push(ScriptAtom::undefined());
        if (player.legacy().callMethodByName(receiver, nullptr, "onData", 1))
            player.legacy().runPendingActions();
        while (stack.size() > depth) stack.pop();
    }
    request->release();
}

void PlayerContentHost::deliverLoadedText(ScriptPlayer* file, const std::string* text) {
    ScriptObject* object = file ? file->loadTarget().unboxed().asObject() : nullptr;
    if (!object) return;
    RCScriptAtom held(ScriptAtom::fromObjectPointer(object));
    QuillonStack& stack = player_.legacy().operandStack();
    const size_t depth = stack.size();
    ScriptAtom handler = ScriptAtom::undefined();
    const bool hasHandler = player_.legacy().getScopedVariableNamed(object, "onData", &handler, 0, nullptr) &&
                            ScriptObject::isFunctionAtom(handler.unboxed());
    constexpr uint8_t kXmlObjectKind = 25;
    if (hasHandler || object->kind() == kXmlObjectKind) {
        stack.push(
            text ? ScriptAtom::fromCString(text->c_str(), &player_.legacy(), player_.rootContentVersion())
                 : ScriptAtom::undefined());
        if (player_.legacy().callMethodByName(object, nullptr, "onData", 1))
            player_.legacy().runPendingActions();
    } else {
        // What the variable loader's own onData does.
        if (text) {
            player_.setVariablesFromUrlEncoded(object, text->c_str(), player_.legacy().codePageFlag(),
                                               player_.rootContentVersion(), false,
                                               player_.loading().codePageRuns());
            object->setVariableByName("loaded", ScriptAtom::fromBool(true), legacyloads::kVariableFlags);
        }
        stack.push(ScriptAtom::fromBool(text != nullptr));
        if (player_.legacy().callMethodByName(object, nullptr, "onLoad", 1))
            player_.legacy().runPendingActions();
    }
    while (stack.size() > depth) stack.pop();
}

std::string PlayerContentHost::convertLegacyText(ScriptPlayer* /*player*/, const std::string& text,
                                                 bool urlDecode) {
    if (!player_.legacy().codePageFlag()) return text;
    std::string bytes = text;
    if (urlDecode) {
        VantelString decoded;
        const int32_t version = player_.rootContentVersion();
        for (const char* at = text.c_str(); *at;)
            at = decodeUrlEncodedChar(at, decoded, version, true, false, true, false);
        bytes = decoded.c_str();
    }
    player_.loading().setCodePageRuns();
    return codePageTextAsUtf8(bytes);
}

bool legacyLoadNativesRegistered() {
    return registerLegacyNativeHandler(legacyloads::kXmlTokensClass, legacyloads::legacyXmlTokens) &&
           registerLegacyNativeHandler(legacyloads::kVariableLoaderClass,
                                       legacyloads::legacyVariableLoader) &&
           registerLegacyNativeHandler(legacyloads::kUrlAccessCheckClass,
                                       legacyloads::legacyUrlAccessCheck) &&
           registerLegacyNativeHandler(legacyloads::kClipLoaderClass, legacyloads::legacyClipLoader);
}

} // namespace player
