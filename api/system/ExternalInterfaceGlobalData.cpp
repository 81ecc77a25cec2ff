#include "api/system/ExternalInterfaceGlobalData.h"

#include <memory>
#include <string>
#include <utility>

#include "api/system/ExternalCallbackNode.h"
#include "api/system/shared/ApiRoutines.h"
#include "escapes/XmlEscapes.h"
#include "gc/RCObject.h"
#include "player/content/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/ScriptDeadlineScope.h"
#include "player/legacy/QuillonStack.h"
#include "player/security/SecurityContext.h"
#include "player/telemetry/TelemetrySpan.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/QvmCore.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/UTF8StringCopy.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace player {

namespace {

constexpr int32_t kHostAccessError = 2060;

std::string utf8Of(qvmplus::String* text) {
    qvmplus::UTF8StringCopy copy(text);
    return std::string(copy.c_str(), size_t(copy.length));
}

// The support script: the page's encoders of its own values as value XML.
// Property names and strings are escaped, so any name reads back.
constexpr const char kSupportScript[] = R"js(function __vantel__arrayToXML(obj) {
    var s = "<array>";
    for (var i = 0; i < obj.length; i++) {
        s += "<property id=\"" + i + "\">" + __vantel__toXML(obj[i]) + "</property>";
    }
    return s + "</array>";
}
function __vantel__argumentsToXML(obj, index) {
    var s = "<arguments>";
    for (var i = index; i < obj.length; i++) {
        s += __vantel__toXML(obj[i]);
    }
    return s + "</arguments>";
}
function __vantel__objectToXML(obj) {
    var s = "<object>";
    for (var prop in obj) {
        s += "<property id=\"" + __vantel__escapeXML(prop) + "\">" + __vantel__toXML(obj[prop]) + "</property>";
    }
    return s + "</object>";
}
function __vantel__escapeXML(s) {
    return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;").replace(/'/g, "&apos;");
}
function __vantel__toXML(value) {
    var type = typeof value;
    if (type == "string") {
        return "<string>" + __vantel__escapeXML(value) + "</string>";
    } else if (type == "undefined") {
        return "<undefined/>";
    } else if (type == "number") {
        return "<number>" + value + "</number>";
    } else if (value == null) {
        return "<null/>";
    } else if (type == "boolean") {
        return value ? "<true/>" : "<false/>";
    } else if (value instanceof Date) {
        return "<date>" + value.getTime() + "</date>";
    } else if (value instanceof Array) {
        return __vantel__arrayToXML(value);
    } else if (type == "object") {
        return __vantel__objectToXML(value);
    } else {
        return "<null/>";
    }
}
)js";

} // namespace

// ---- Records

ExternalCallbackNode::ExternalCallbackNode(CorePlayer* owner, std::string callbackName,
                                           SecurityContext* registeredBy)
    : HXgc::GCRoot(owner->legacy().collector()), player(owner), name(std::move(callbackName)),
      context(registeredBy) {}

ExternalCallbackNode::~ExternalCallbackNode() {
    context = nullptr;
}

void ExternalCallbackNode::release() {
    if (--holds_ == 0) delete this;
}

ScriptExternalCallback::ScriptExternalCallback(CorePlayer* owner, std::string callbackName,
                                               SecurityContext* registeredBy, qvmplus::ScriptObject* closure,
                                               bool nullFunction)
    : ExternalCallbackNode(owner, std::move(callbackName), registeredBy), closure_(closure),
      nullFunction_(nullFunction) {
    if (closure_) HXgc::RCObject::incrementRef(closure_);
}

ScriptExternalCallback::~ScriptExternalCallback() {
    qvmplus::ScriptObject* closure = closure_;
    closure_ = nullptr;
    if (closure) HXgc::RCObject::decrementRef(closure);
}

std::optional<std::string> ScriptExternalCallback::invoke(const std::string& request,
                                                          qvmplus::ArrayObject* args) {
    if (!closure_) return std::nullopt;
    TelemetrySpan span(player->tracing().telemetry(), ".ql.externalinterfacecallback");
    qvmplus::QvmCore* core = closure_->core();
    qvmplus::Atom argv[3] = {qvmplus::nullObjectAtom,
                             core->stringFromUTF8(request.data(), int32_t(request.size()))->atom(),
                             args ? args->atom() : qvmplus::nullObjectAtom};
    const qvmplus::Atom result = closure_->call(2, argv);
    if (qvmplus::atomIsNull(result) || qvmplus::atomIsUndefined(result)) return std::nullopt;
    return utf8Of(stringOfAtom(closure_->toplevel(), result));
}

LegacyExternalCallback::LegacyExternalCallback(CorePlayer* owner, std::string callbackName,
                                               SecurityContext* registeredBy, ScriptAtom target,
                                               ScriptPlayer* content)
    : ExternalCallbackNode(owner, std::move(callbackName), registeredBy), target_(target), content_(content) {
    ScriptAtom::retain(target_);
}

LegacyExternalCallback::~LegacyExternalCallback() {
    const ScriptAtom target = target_;
    target_ = ScriptAtom::undefined();
    ScriptAtom::release(target);
    content_ = nullptr;
}

std::optional<std::string> LegacyExternalCallback::invoke(const std::string& request, qvmplus::ArrayObject*) {
    ScriptObject* function = target_.asObject();
    if (!function) return std::nullopt;
    QuillonStack& stack = player->legacy().operandStack();
    const uint32_t depth = stack.size();
    stack.push(ScriptAtom::fromCString(request.c_str(), &player->legacy(), player->rootContentVersion()));
    if (player->legacy().callMethodByName(function, content_ ? content_->rootTimeline() : nullptr, "", 1))
        player->legacy().runPendingActions();
    std::optional<std::string> text;
    if (stack.size() > depth) text = player->legacy().atomToText(stack.pop());
    while (stack.size() > depth) stack.pop();
    return text;
}

// ---- The registry

ExternalInterfaceGlobalData* ExternalInterfaceGlobalData::existing(CorePlayer* player) {
    return player ? dynamic_cast<ExternalInterfaceGlobalData*>(
                        player->services().get(PlayerServiceSlot::externalInterface))
                  : nullptr;
}

ExternalInterfaceGlobalData* ExternalInterfaceGlobalData::of(CorePlayer* player) {
    if (ExternalInterfaceGlobalData* data = existing(player)) return data;
    auto data = std::make_unique<ExternalInterfaceGlobalData>(player);
    ExternalInterfaceGlobalData* made = data.get();
    player->services().set(PlayerServiceSlot::externalInterface, std::move(data));
    return made;
}

ExternalInterfaceGlobalData::Registration ExternalInterfaceGlobalData::add(ExternalCallbackNode* node,
                                                                           SecurityContext** holder) {
    ExternalCallbackNode** link = &callbacks_;
    while (*link && (*link)->name != node->name) link = &(*link)->next;
    HostContainer* page = player_->hostContainer();
    if (!*link) {
        node->next = callbacks_;
        callbacks_ = node;
        if (page) page->callbackAdded(node->name);
        return Registration::kAdded;
    }
    ExternalCallbackNode* old = *link;
    if (!SecurityContext::canAccess(node->context, old->context, 1)) {
        if (holder) *holder = old->context;
        node->release();
        return Registration::kRefused;
    }
    node->next = old->next;
    *link = node;
    old->next = nullptr;
    old->release();
    if (page) page->callbackAdded(node->name);
    return Registration::kReplaced;
}

ExternalCallbackNode* ExternalInterfaceGlobalData::find(const std::string& name) const {
    for (ExternalCallbackNode* node = callbacks_; node; node = node->next)
        if (node->name == name) return node;
    return nullptr;
}

std::vector<std::string> ExternalInterfaceGlobalData::names() const {
    std::vector<std::string> out;
    for (ExternalCallbackNode* node = callbacks_; node; node = node->next) out.push_back(node->name);
    return out;
}

size_t ExternalInterfaceGlobalData::size() const {
    size_t n = 0;
    for (ExternalCallbackNode* node = callbacks_; node; node = node->next) n++;
    return n;
}

std::optional<std::string> ExternalInterfaceGlobalData::invoke(const std::string& name,
                                                               const std::string& request) {
    ExternalCallbackNode* node = find(name);
    if (!node) return std::nullopt;
    auto* core = dynamic_cast<PlayerQvmCore*>(player_->vmCore());
    node->hold();
    std::optional<std::string> result;
    if (core) {
        // The page's call is a run of script like any other: a callback
        // that never returns ends in the script time limit's error.
        ScriptDeadlineScope deadline(core);
        qvmplus::TryFrame frame(core);
        try {
            result = node->invoke(request, nullptr);
        } catch (const qvmplus::ScriptThrow& thrown) {
            frame.resumeAfterThrow();
            auto* script = dynamic_cast<ScriptExternalCallback*>(node);
            qvmplus::Toplevel* toplevel =
                script && script->closure() ? script->closure()->toplevel() : nullptr;
            core->deliverUncaughtError(thrown.exception, node->context, toplevel, nullptr);
        }
    } else {
        result = node->invoke(request, nullptr);
    }
    node->release();
    return result;
}

void ExternalInterfaceGlobalData::contentUnloaded(ScriptPlayer* file) {
    for (ExternalCallbackNode** link = &callbacks_; *link;) {
        auto* legacy = dynamic_cast<LegacyExternalCallback*>(*link);
        if (legacy && legacy->content() == file) {
            *link = legacy->next;
            legacy->next = nullptr;
            legacy->release();
        } else {
            link = &(*link)->next;
        }
    }
}

void ExternalInterfaceGlobalData::clear() {
    while (ExternalCallbackNode* node = callbacks_) {
        callbacks_ = node->next;
        node->next = nullptr;
        node->release();
    }
}

// ---- What reaches the page

void checkHostAccess(qvmplus::Toplevel* toplevel, CorePlayer* player, SecurityContext* caller) {
    if (player->urlChecks().canAccessHostPage(caller, false)) return;
    int32_t status = 0;
    SecurityContext* page = player->urlChecks().securityContextForUrl(status, false);
    const std::string callerUrl = caller ? caller->urlText() : std::string();
    const std::string pageUrl = status == 0 && page ? page->urlText() : std::string("<unknown>");
    qvmplus::QvmCore* core = toplevel->core();
    toplevel->raiseOfClassIndex(qvmplus::Toplevel::kClassSecurityError, kHostAccessError,
                                core->stringFromUTF8(callerUrl.data(), int32_t(callerUrl.size())),
                                core->stringFromUTF8(pageUrl.data(), int32_t(pageUrl.size())));
}

namespace {

bool passes(CorePlayer* player, SecurityContext* caller, qvmplus::Toplevel* raising) {
    if (raising) {
        checkHostAccess(raising, player, caller);
        return true;
    }
    return player->urlChecks().canAccessHostPage(caller, false);
}

// Restores the calling-the-host flag however the evaluation ends.
class CallingHostScope {
public:
    explicit CallingHostScope(CorePlayer* player) : player_(player), saved_(player->callingHost()) {
        player_->setCallingHost(true);
    }
    ~CallingHostScope() { player_->setCallingHost(saved_); }
    CallingHostScope(const CallingHostScope&) = delete;
    CallingHostScope& operator=(const CallingHostScope&) = delete;

private:
    CorePlayer* player_;
    bool saved_;
};

} // namespace

std::optional<std::string> evaluateInHost(CorePlayer* player, SecurityContext* caller,
                                          const std::string& text, qvmplus::Toplevel* raising) {
    if (text.empty() || !passes(player, caller, raising)) return std::nullopt;
    HostContainer* page = player->hostContainer();
    if (!page) return std::nullopt;
    CallingHostScope scope(player);
    return page->evaluate(text);
}

std::optional<std::string> callOutToHost(CorePlayer* player, SecurityContext* caller,
                                         const std::string& request) {
    if (request.empty() || !passes(player, caller, nullptr)) return std::nullopt;
    HostContainer* page = player->hostContainer();
    return page ? page->callOut(request) : std::nullopt;
}

void installSupportScript(CorePlayer* player, SecurityContext* caller, qvmplus::Toplevel* raising) {
    ExternalInterfaceGlobalData* data = ExternalInterfaceGlobalData::of(player);
    if (data->installed()) return;
    (void)evaluateInHost(player, caller, kSupportScript, raising);
    data->setInstalled();
}

// ---- The legacy handler's texts

std::string escapeExternalXml(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 10);
    escapes::appendXmlEscaped(out, escapes::XmlEscapeKind::kSpecial, text.data(), text.size());
    return out;
}

std::string unescapeExternalXml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&')
            for (const escapes::XmlEscape& e : escapes::kXmlEscapes) {
                if (!e.special) continue;
                const size_t length = std::char_traits<char>::length(e.reference);
                if (text.compare(i, length, e.reference) == 0) {
                    out += e.unit;
                    i += length;
                    replaced = true;
                    break;
                }
            }
        if (!replaced) out += text[i++];
    }
    return out;
}

std::string quoteExternalScript(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + text.size() / 20);
    for (size_t i = 0; i < text.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // U+2028 and U+2029 end a line in the page's script language.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
             static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\'':
            out += "\\'";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

} // namespace player
