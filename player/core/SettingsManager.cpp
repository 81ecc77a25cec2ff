#include "player/core/SettingsManager.h"

#include "gc/GCRoot.h"
#include "player/core/CorePlayer.h"
#include "player/foundation/CTGlobals.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/DomainMatch.h"
#include "player/security/SandboxPolicy.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextScope.h"

namespace player {

// The root holder: one counted reference to the root settings object.
struct SettingsManager::Root : HXgc::GCRoot {
    explicit Root(HXgc::GC* gc) : HXgc::GCRoot(gc, &object, sizeof object) {}
    ~Root() override {
        if (object) ScriptAtom::release(ScriptAtom::fromObjectPointer(object));
    }
    ScriptObject* object = nullptr;
};

namespace {

ScriptAtom settingAnswerAtom(const SettingAnswer& answer) {
    switch (answer.kind) {
    case SettingAnswer::Kind::Bool:
        return ScriptAtom::fromBool(answer.value != 0);
    case SettingAnswer::Kind::Int:
        return ScriptAtom::fromInt(answer.value, nullptr);
    case SettingAnswer::Kind::Null:
        break;
    }
    return ScriptAtom::null();
}

SettingAnswer settingAnswerOf(ScriptAtom value) {
    const ScriptAtom v = value.unboxed();
    SettingAnswer answer;
    if (v.kind() == ScriptAtom::kBoolean) {
        answer.kind = SettingAnswer::Kind::Bool;
        answer.value = v.word() == ScriptAtom::kTrueWord ? 1 : 0;
    } else if (v.kind() == ScriptAtom::kInteger) {
        answer.kind = SettingAnswer::Kind::Int;
        answer.value = v.intValue();
    }
    return answer;
}

} // namespace

SettingsManager::SettingsManager(CorePlayer* player) : player_(player) {}

SettingsManager::~SettingsManager() = default;

bool SettingsManager::hasStore() const {
    return root_ && root_->object;
}

void SettingsManager::ensureRoot() {
    if (!root_) root_ = std::make_unique<Root>(player_->legacy().collector());
    if (!root_->object) {
        root_->object = player_->legacy().createScriptObject(8);
        ScriptAtom::retain(ScriptAtom::fromObjectPointer(root_->object));
    }
}

void SettingsManager::clearStore() {
    root_.reset();
}

std::string SettingsManager::domainNameOf(const SecurityContext* context) {
    // Deriving it uses the content's exact-settings flag, which locks it.
    return domainText(context->effectiveUrl(), const_cast<SecurityContext*>(context), false);
}

template <class Body>
void SettingsManager::inSettingsScope(Body&& body) {
    SettingsScope scope(securityOf(player_));
    const bool framesEnabled = player_->framesEnabled();
    player_->setFramesEnabled(true);
    QuillonStack& stack = player_->legacy().operandStack();
    const uint32_t top = stack.size();
    body();
    while (stack.size() > top) stack.pop();
    player_->setFramesEnabled(framesEnabled);
}

ScriptObject* SettingsManager::domainObject(const SecurityContext* context, bool create) {
    ensureRoot();
    const std::string domain = context ? domainNameOf(context) : std::string("*");
    const ScriptAtom domainName =
        player_->legacy().textToNameAtom(domain.c_str(), player_->rootContentVersion());
    ScriptObject* root = root_->object;
    if (ScriptVariable* slot = root->findVariable(domainName)) {
        const ScriptAtom value = slot->value.unboxed();
        if (ScriptObject* object = value.asObject()) return object;
    }
    if (!create) return nullptr;
    ScriptObject* object = player_->legacy().createScriptObject(8);
    root->setVariable(domainName, ScriptAtom::fromObjectPointer(object));
    return object;
}

ScriptAtom SettingsManager::getSetting(const SecurityContext* context, const char* name) {
    ScriptAtom result = ScriptAtom::undefined();
    inSettingsScope([&] {
        if (context) {
            SettingAnswer answer;
            if (SandboxPolicy* policy = context->domainPolicy())
                if (policy->answerSetting(context, name, answer)) {
                    result = settingAnswerAtom(answer);
                    return;
                }
        }
        ScriptObject* domain = domainObject(context, false);
        if (!domain) return;
        if (ScriptVariable* slot = domain->findVariable(player_->legacy().nameToAtom(name)))
            result = slot->value.unboxed();
    });
    return result;
}

void SettingsManager::setSetting(const SecurityContext* context, const char* name, ScriptAtom value,
                                 bool force) {
    inSettingsScope([&] {
        if (context)
            if (SandboxPolicy* policy = context->domainPolicy())
                if (policy->storeSetting(context, name, settingAnswerOf(value), force)) return;
        ScriptObject* domain = domainObject(context, true);
        const ScriptAtom key = player_->legacy().nameToAtom(name);
        if (force || !domain->findVariable(key)) domain->setVariable(key, value);
    });
}

void SettingsManager::ensureDefaults() {
    const bool debugger = player_->globals()->settings.debuggerEnabled != 0;
    auto text = [&](const char* t) { return player_->legacy().nameToAtom(t); };
    auto store = [&](const char* name, ScriptAtom value) {
        ensureRoot();
        setSetting(nullptr, name, value, false);
    };
#define SETTING_NUMBER(name, value) store(name, player_->legacy().numberToAtom(value));
#define SETTING_BOOL(name, value) store(name, ScriptAtom::fromBool(value));
#define SETTING_TEXT(name, value) store(name, text(value));
#define SETTING_OBJECT(name)                                                                                 \
    store(name, ScriptAtom::fromObjectPointer(player_->legacy().createScriptObject(4)));
#define DEBUGGER_SETTING_BOOL(name, value)                                                                   \
    if (debugger) SETTING_BOOL(name, value)
#define DEBUGGER_SETTING_TEXT(name, value)                                                                   \
    if (debugger) SETTING_TEXT(name, value)
#include "player/core/SettingsDefaults.def"
#undef SETTING_NUMBER
#undef SETTING_BOOL
#undef SETTING_TEXT
#undef SETTING_OBJECT
#undef DEBUGGER_SETTING_BOOL
#undef DEBUGGER_SETTING_TEXT
}

std::string SettingsManager::getStringSetting(const char* name) {
    ensureDefaults();
    return player_->legacy().atomToText(getSetting(nullptr, name));
}

int32_t SettingsManager::getIntSetting(const char* name) {
    ensureDefaults();
    return player_->legacy().atomToInt32(getSetting(nullptr, name));
}

bool SettingsManager::getBoolSetting(const char* name) {
    ensureDefaults();
    return player_->legacy().atomToBoolean(getSetting(nullptr, name));
}

void SettingsManager::setValueSetting(const char* name, ScriptAtom value) {
    ensureRoot();
    setSetting(nullptr, name, value, true);
}

void SettingsManager::setNumberSetting(const char* name, double value) {
    setValueSetting(name, player_->legacy().numberToAtom(value));
}

void SettingsManager::setIntSetting(const char* name, int32_t value) {
    setValueSetting(name, ScriptAtom::fromInt(value, player_->legacy().collector()));
}

void SettingsManager::setBoolSetting(const char* name, bool value) {
    setValueSetting(name, ScriptAtom::fromBool(value));
}

int32_t SettingsManager::storageLimitFor(const SecurityContext*, const void*) const {
    static constexpr int32_t kLimits[] = {-2, 0, 10 * 1024, 100 * 1024, 1024 * 1024, 10 * 1024 * 1024};
    const CTGlobals* globals = player_ ? player_->globals() : nullptr;
    const int32_t level = globals ? globals->settings.localStorageLimit : 0;
    return level >= 0 && level <= 5 ? kLimits[level] : -2;
}

} // namespace player
