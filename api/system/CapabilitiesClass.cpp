#include "api/system/CapabilitiesClass.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "api/system/CapabilitiesService.h"
#include "api/system/PlayerToplevel.h"
#include "api/system/shared/ApiRoutines.h"
#include "gc/SystemAlloc.h"
#include "player/core/PlayerLegacy.h"
#include "player/core/PlayerQvmCore.h"
#include "player/core/PlayerSecurity.h"
#include "player/foundation/StringRep16.h"
#include "player/legacy/ScriptObject.h"
#include "player/legacy/ScriptVariable.h"
#include "player/security/SecurityContextScope.h"
#include "vm/classes/ArrayClass.h"
#include "vm/classes/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/UTF8StringCopy.h"

namespace player {

namespace {

// The default service: "hasPrinting" from the legacy object, the kind the
// host reports.
class LegacyCapabilitiesService : public CapabilitiesService {
public:
    LegacyCapabilitiesService(qvmplus::CapabilitiesClass* owner, int32_t kind) : owner_(owner), kind_(kind) {}
    bool hasPrinting() override {
        const ScriptAtom value = owner_->legacyProperty("hasPrinting");
        return value.kind() == ScriptAtom::kBoolean && value.booleanValue();
    }
    int32_t touchscreenKind() override { return kind_; }

private:
    qvmplus::CapabilitiesClass* owner_;
    int32_t kind_;
};

} // namespace

std::unique_ptr<CapabilitiesService>
ToplevelHost::createCapabilitiesService(qvmplus::CapabilitiesClass* owner) {
    return std::make_unique<LegacyCapabilitiesService>(owner, touchscreenKind());
}

} // namespace player

namespace qvmplus {

namespace {

// The value of a step of the path when it is a legacy object.
player::ScriptObject* legacyObjectIn(player::ScriptObject* object, const char* name) {
    player::ScriptVariable* slot = object ? object->findVariableNamed(name) : nullptr;
    return slot ? slot->value.unboxed().asObject() : nullptr;
}

String* stringOfLegacy(QvmCore* core, player::StringRep16* text) {
    return core->stringFromUTF16(text->chars(), text->length());
}

bool legacyBoolean(player::ScriptAtom value) {
    return value.kind() == player::ScriptAtom::kBoolean && value.booleanValue();
}

double legacyNumber(player::ScriptAtom value) {
    const uint32_t kind = value.kind();
    return kind == player::ScriptAtom::kInteger || kind == player::ScriptAtom::kNumber
               ? value.unboxed().toNumberFast()
               : 0.0;
}

} // namespace

CapabilitiesClass::CapabilitiesClass(VTable* cvtable) : ClassClosure(cvtable, createPlainInstance) {
    makePlainPrototype();
    if (auto* toplevel = dynamic_cast<player::PlayerToplevel*>(this->toplevel()))
        service_ = toplevel->host()->createCapabilitiesService(this);
}

CapabilitiesClass::~CapabilitiesClass() {
    service_.reset();
}

player::CorePlayer* CapabilitiesClass::player() const {
    auto* core = dynamic_cast<player::PlayerQvmCore*>(this->core());
    return core ? core->player() : nullptr;
}

player::ScriptAtom CapabilitiesClass::legacyProperty(const char* name) {
    player::SecurityContext* context = player::currentSecurityContext(toplevel());
    player::CorePlayer* player = this->player();
    if (!player) return player::ScriptAtom::undefined();
    player::SecurityContextScope scope(player::securityOf(player), context);
    player::ScriptObject* system = legacyObjectIn(legacyOf(*player).globalObject(true), "System");
    player::ScriptObject* capabilities = legacyObjectIn(system, "capabilities");
    player::ScriptVariable* slot = capabilities ? capabilities->findVariableNamed(name) : nullptr;
    return slot ? slot->value.unboxed() : player::ScriptAtom::undefined();
}

#define CAPABILITY_BOOLEAN(name)                                                                             \
    bool CapabilitiesClass::get_##name() {                                                                   \
        return legacyBoolean(legacyProperty(#name));                                                         \
    }
#define CAPABILITY_STRING(name)                                                                              \
    String* CapabilitiesClass::get_##name() {                                                                \
        player::StringRep16* text = legacyProperty(#name).asString();                                        \
        return text ? stringOfLegacy(core(), text) : nullptr;                                                \
    }
#define CAPABILITY_NUMBER(name)                                                                              \
    double CapabilitiesClass::get_##name() {                                                                 \
        return legacyNumber(legacyProperty(#name));                                                          \
    }
#include "api/system/CapabilitiesProperties.def"
#undef CAPABILITY_BOOLEAN
#undef CAPABILITY_STRING
#undef CAPABILITY_NUMBER

uint32_t CapabilitiesClass::get__internal() {
    return uint32_t(doubleToInt32(legacyNumber(legacyProperty("_internal"))));
}

ArrayObject* CapabilitiesClass::get_languages() {
    const player::ScriptAtom value = legacyProperty("languages");
    player::ScriptObject* list = value.asObject();
    if (!list || list->kind() != player::kArrayKind) return nullptr;
    ArrayObject* result = static_cast<ArrayClass*>(toplevel()->arrayClass())->newArray();
    const int32_t length = list->arrayLength();
    for (int32_t i = 0; i < length; i++) {
        player::ScriptAtom element = player::ScriptAtom::undefined();
        list->getElement(i, &element);
        player::StringRep16* text = element.unboxed().asString();
        if (!text) continue;
        const Atom atom = stringOfLegacy(core(), text)->atom();
        result->push(&atom, 1);
    }
    return result;
}

bool CapabilitiesClass::get_hasPrinting() {
    return service_ && service_->hasPrinting();
}

String* CapabilitiesClass::get_touchscreenType() {
    const int32_t kind = service_ ? service_->touchscreenKind() : player::CapabilitiesService::kNoTouchscreen;
    return core()->internStaticLatin1(player::CapabilitiesService::touchscreenTypeName(kind));
}

bool CapabilitiesClass::hasMultiChannelAudio(String*) {
    return false;
}

std::string CapabilitiesClass::defaultUserAgent(Toplevel* toplevel) {
    std::string language;
    auto* playerToplevel = dynamic_cast<player::PlayerToplevel*>(toplevel);
    ClassClosure* cls =
        playerToplevel ? playerToplevel->playerClassNamed("vantel.system:Capabilities") : nullptr;
    if (cls) {
        const Atom languages =
            toplevel->getPublicProperty(cls->atom(), toplevel->core()->internStaticLatin1("languages"));
        if (ScriptObject* list = QvmCore::atomToScriptObject(languages)) {
            const Atom first = ArrayObject::getIntProperty(list, 0);
            if (String* text = atomIsString(first) ? static_cast<String*>(atomPtr(first)) : nullptr)
                language = UTF8StringCopy(text).c_str();
        }
    }
    std::vector<char> text(std::strlen(kUserAgentFormat) + language.size() + 1);
    std::snprintf(text.data(), text.size(), kUserAgentFormat, language.c_str());
    return text.data();
}

} // namespace qvmplus
